#include "signals/plot.h"

#include <QStringList>

namespace kel {

namespace {

enum Token : uint16_t
{
    TokOpen = 1 << 0,
    TokCount = 1 << 1,
    TokStar = 1 << 2,
    TokPoint = 1 << 3,
    TokSkip = 1 << 4,
    TokStop = 1 << 5,
    TokEnd = 1 << 6,
    TokCloseSquare = 1 << 7,
    TokCloseCurly = 1 << 8,
    TokCloseRound = 1 << 9,
};

constexpr uint16_t kJump = 0xC000;
constexpr uint16_t kLoopBack = 0x4000;
constexpr uint16_t kCounterLoad = 0x8000;
constexpr int kMaxLevels = 8;
constexpr int kMaxRepeat = 2047;

uint16_t jumpTo(size_t target)
{
    return static_cast<uint16_t>(kJump | (target & 0xFF));
}

uint16_t loopBack(size_t target, int level)
{
    return static_cast<uint16_t>(kLoopBack | ((level & 7) << 8) | (target & 0xFF));
}

uint16_t counterLoad(int count, int level)
{
    return static_cast<uint16_t>(kCounterLoad | ((level & 7) << 11) | (count & 0x7FF));
}

uint16_t tokenCode(size_t next, bool point, int series)
{
    return static_cast<uint16_t>((point ? (1 << (8 + series)) : 0) | (next & 0xFF));
}

uint16_t closerToken(QChar c)
{
    return c == u']' ? TokCloseSquare : c == u'}' ? TokCloseCurly : TokCloseRound;
}

// Single-use compiler of one sequence text into codes.
class SequenceCompiler
{
public:
    SequenceCompiler(std::vector<uint16_t> &codes, uint16_t &expected, int series)
        : m_codes(codes), m_expected(expected), m_series(series)
    {}

    // Returns an empty text on success, else the message without the position prefix and
    // the failing 1-based position in *position (0 for the end of the text).
    QString run(const QString &text, int *position);

private:
    enum class Last
    {
        Nothing,
        Token,
        GroupEnd,
        Counted
    };

    void expectAfterUnit(bool afterCount);
    bool tooLong() const { return m_codes.size() > size_t(TplotMap::MaxCodes - 1); }

    std::vector<uint16_t> &m_codes;
    uint16_t &m_expected;
    int m_series;
    int m_level = 0;
    struct Group
    {
        size_t first;
        uint16_t closer;
    };
    Group m_stack[kMaxLevels]{};
    Last m_last = Last::Nothing;
    size_t m_lastToken = 0;
    size_t m_closedFirst = 0;
    int m_closedLevel = 0;
};

void SequenceCompiler::expectAfterUnit(bool afterCount)
{
    if (m_level > 0) {
        m_expected = m_stack[m_level - 1].closer | TokOpen | TokCount | TokPoint | TokSkip;
    } else {
        m_expected = TokOpen | TokCount | TokPoint | TokSkip | TokStop | TokEnd;
        if (!afterCount)
            m_expected |= TokStar;
    }
    // A count applies to the unit just written; a second count would have no unit.
    if (afterCount)
        m_expected &= ~TokCount;
}

QString SequenceCompiler::run(const QString &text, int *position)
{
    m_expected = TokOpen | TokPoint | TokSkip;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        *position = static_cast<int>(i + 1);
        if (c == u' ' || c == u',')
            continue;

        uint16_t token = 0;
        if (c == u'(' || c == u'[' || c == u'{')
            token = TokOpen;
        else if (c == u')' || c == u']' || c == u'}')
            token = closerToken(c);
        else if (c.isDigit() && c.unicode() < 128)
            token = TokCount;
        else if (c == u'*')
            token = TokStar;
        else if (c == u'P' || c == u'p')
            token = TokPoint;
        else if (c == u'S' || c == u's')
            token = TokSkip;
        else if (c == u'.')
            token = TokStop;
        else
            return QStringLiteral("Illegal Character: ") + c;

        if (!(m_expected & token))
            return QStringLiteral("Found: '") + c + QStringLiteral("', Expecting: ");
        if (tooLong())
            return QStringLiteral("More than %1 codes").arg(TplotMap::MaxCodes);

        switch (token) {
        case TokOpen:
            if (m_level >= kMaxLevels)
                return QStringLiteral("Greater than 8 nested groups");
            m_stack[m_level] = {m_codes.size(), closerToken(c == u'('   ? u')'
                                                            : c == u'[' ? u']'
                                                                        : u'}')};
            ++m_level;
            m_codes.push_back(jumpTo(m_codes.size() + 1));
            m_expected = TokOpen | TokPoint | TokSkip;
            m_last = Last::Nothing;
            break;
        case TokCloseSquare:
        case TokCloseCurly:
        case TokCloseRound:
            m_closedFirst = m_stack[m_level - 1].first;
            m_closedLevel = m_level;
            m_codes.push_back(jumpTo(m_codes.size() + 1));
            --m_level;
            m_last = Last::GroupEnd;
            expectAfterUnit(false);
            break;
        case TokPoint:
        case TokSkip:
            m_lastToken = m_codes.size();
            m_codes.push_back(tokenCode(m_codes.size() + 1, token == TokPoint, m_series));
            m_last = Last::Token;
            expectAfterUnit(false);
            break;
        case TokCount: {
            int count = 0;
            for (;; ++i) {
                *position = static_cast<int>(i + 1);
                count = count * 10 + (text[i].unicode() - u'0');
                if (count > kMaxRepeat)
                    return QStringLiteral("Group Repeat Count > 2047");
                if (i + 1 >= text.size() || !text[i + 1].isDigit() || text[i + 1].unicode() >= 128)
                    break;
            }
            // A count of 0 would load a counter that is decremented before it is tested
            // and so run the body 65,536 times.
            if (count == 0)
                return QStringLiteral("Group Repeat Count < 1");
            if (m_last == Last::GroupEnd) {
                m_codes[m_closedFirst] = counterLoad(count, m_closedLevel);
                m_codes.back() = loopBack(m_closedFirst + 1, m_closedLevel);
            } else if (m_last == Last::Token) {
                if (m_level >= kMaxLevels)
                    return QStringLiteral("Greater than 8 nested groups");
                if (m_codes.size() + 2 > size_t(TplotMap::MaxCodes - 1))
                    return QStringLiteral("More than %1 codes").arg(TplotMap::MaxCodes);
                const size_t at = m_lastToken;
                const uint16_t token = m_codes[at];
                const int level = m_level + 1;
                m_codes[at] = counterLoad(count, level);
                m_codes.push_back(static_cast<uint16_t>((token & 0xFF00) | ((at + 2) & 0xFF)));
                m_codes.push_back(loopBack(at + 1, level));
            }
            m_last = Last::Counted;
            expectAfterUnit(true);
            break;
        }
        case TokStar:
            if (m_last == Last::GroupEnd)
                m_codes.push_back(jumpTo(m_closedFirst + 1));
            else
                m_codes[m_lastToken] =
                    static_cast<uint16_t>((m_codes[m_lastToken] & 0xFF00) | (m_lastToken & 0xFF));
            m_expected = TokEnd;
            break;
        case TokStop:
            m_codes.push_back(tokenCode(m_codes.size(), false, m_series));
            m_expected = TokEnd;
            break;
        }
    }
    *position = 0;
    if (!(m_expected & TokEnd))
        return QStringLiteral("Open Group.  Expecting: ");
    if (tooLong())
        return QStringLiteral("More than %1 codes").arg(TplotMap::MaxCodes);
    m_codes.push_back(jumpTo(0));
    return {};
}

} // namespace

void TplotMap::SetSequenceCount(int n)
{
    m_sequences.clear();
    m_sequences.resize(static_cast<size_t>(std::max(0, n)));
}

void TplotMap::SetNeedsRebuild(bool flag)
{
    if (flag)
        ResetPoints(0);
    m_needsRebuild = flag;
}

bool TplotMap::Compile(int Index, const QString &Text, bool ResetAtFrame, uint8_t RecordKind,
                       uint8_t OutputValue)
{
    if (Index < 0 || Index >= SequenceCount())
        return false;
    TPlotSeq &seq = m_sequences[static_cast<size_t>(Index)];
    seq.codes.clear();
    seq.position = 0;
    seq.resetAtFrame = ResetAtFrame;
    seq.recordKind = RecordKind;
    seq.outputValue = OutputValue;
    seq.active = true;
    m_errorText.clear();

    int position = 0;
    SequenceCompiler compiler(seq.codes, m_expectedTokens, Index);
    QString error = compiler.run(Text.isEmpty() ? QStringLiteral("P") : Text, &position);
    if (error.isEmpty())
        return true;

    if (error.endsWith(QStringLiteral("Expecting: ")))
        error += GetExpectedTokens();
    m_errorText =
        position > 0 ? QStringLiteral("Error at position %1: ").arg(position) + error : error;
    seq.codes.assign(1, 0); // a skip that resumes at itself: no points
    return false;
}

QString TplotMap::GetExpectedTokens() const
{
    static const struct
    {
        uint16_t bit;
        const char *name;
    } names[] = {
        {TokCloseSquare, "']'"},    {TokCloseCurly, "'}'"},
        {TokCloseRound, "')'"},     {TokPoint, "'P'"},
        {TokSkip, "'S'"},           {TokOpen, "'[' or '{' or '('"},
        {TokCount, "Repeat-Count"}, {TokStar, "'*'"},
        {TokStop, "'.'"},           {TokEnd, "END"},
    };
    QStringList parts;
    for (const auto &n : names)
        if (m_expectedTokens & n.bit)
            parts << QString::fromLatin1(n.name);
    return parts.join(QStringLiteral(" or "));
}

void TplotMap::ResetPoints(int n)
{
    m_points.assign(static_cast<size_t>(std::max(0, n)), 0);
    m_recordCounter = 0;
    for (TPlotSeq &seq : m_sequences)
        seq.position = 0;
}

void TplotMap::execute(TPlotSeq &seq, int series)
{
    if (seq.codes.empty())
        return;
    // Every loop body holds a token, so a record is consumed within a bounded number of
    // codes; the limit only guards against a damaged code list.
    for (size_t steps = 0; steps <= 4 * seq.codes.size() + 16; ++steps) {
        if (seq.position >= seq.codes.size())
            seq.position = 0;
        const uint16_t code = seq.codes[seq.position];
        if (code < kLoopBack) {
            if ((code & 0x0F00) && m_recordCounter >= 0 && m_recordCounter < BufferSize())
                m_points[static_cast<size_t>(m_recordCounter)] |= static_cast<uint8_t>(1 << series);
            seq.position = static_cast<uint8_t>(code & 0xFF);
            return;
        }
        if (code < kCounterLoad) {
            uint16_t &counter = seq.counters[(code >> 8) & 7];
            --counter;
            seq.position = counter == 0 ? static_cast<uint8_t>(seq.position + 1)
                                        : static_cast<uint8_t>(code & 0xFF);
        } else if (code < kJump) {
            seq.counters[(code >> 11) & 7] = code & 0x7FF;
            ++seq.position;
        } else {
            seq.position = static_cast<uint8_t>(code & 0xFF);
        }
    }
}

void TplotMap::Step(uint8_t RecordKind, bool FrameStart, bool Candidate)
{
    if (FrameStart)
        for (TPlotSeq &seq : m_sequences)
            if (seq.resetAtFrame)
                seq.position = 0;
    if (FrameStart || Candidate) {
        for (size_t s = 0; s < m_sequences.size(); ++s) {
            TPlotSeq &seq = m_sequences[s];
            if (seq.active && seq.recordKind == RecordKind)
                execute(seq, static_cast<int>(s));
        }
    }
    ++m_recordCounter;
}

bool TplotMap::IsPoint(int Series, int Index) const
{
    return Series >= 0 && Series < 8 && Index >= 0 && Index < BufferSize() &&
           (m_points[static_cast<size_t>(Index)] & (1 << Series));
}

uint8_t TplotMap::currentValue() const
{
    return m_currentSeries < m_sequences.size() ? m_sequences[m_currentSeries].outputValue : 0;
}

bool TplotMap::FindPoint(int Series, int &Index, uint8_t &Value)
{
    Value = 0;
    if (Index < 0 || Index >= BufferSize() || Series < 0 || Series >= SequenceCount())
        return false;
    m_currentSeries = static_cast<uint8_t>(Series);
    m_currentSeriesMask = static_cast<uint8_t>(1 << Series);
    Value = currentValue();
    if (m_points[static_cast<size_t>(Index)] & m_currentSeriesMask)
        return true;
    if (PrevPoint(Index, Value))
        return true;
    int probe = Index;
    return NextPoint(probe, Value);
}

bool TplotMap::NextPoint(int &Index, uint8_t &Value) const
{
    Value = currentValue();
    for (int i = std::max(Index + 1, 0); i < BufferSize(); ++i) {
        if (m_points[static_cast<size_t>(i)] & m_currentSeriesMask) {
            Index = i;
            return true;
        }
    }
    return false;
}

bool TplotMap::PrevPoint(int &Index, uint8_t &Value) const
{
    Value = currentValue();
    for (int i = std::min(Index - 1, BufferSize() - 1); i >= 0; --i) {
        if (m_points[static_cast<size_t>(i)] & m_currentSeriesMask) {
            Index = i;
            return true;
        }
    }
    return false;
}

int TplotMap::CountPoints(int Series, int &From, uint8_t &Value, int &To)
{
    if (!FindPoint(Series, From, Value) || !FindPoint(Series, To, Value))
        return 0;
    if (To < From)
        return 0;
    int count = 0;
    for (int i = From; i <= To; ++i)
        count += (m_points[static_cast<size_t>(i)] & m_currentSeriesMask) ? 1 : 0;
    return count;
}

} // namespace kel
