#include "signals/exportrows.h"

#include "core/LAData.h"
#include "core/capturescale.h"
#include "core/numberformat.h"
#include "core/shellglobals.h"
#include "coreui/animateman.h"
#include "signals/signaltypes.h"

#include <algorithm>
#include <limits>

namespace kel {

namespace {

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// Room for any 64-bit decimal with sign, a decimal point and one decimal.
constexpr int kNumberRoom = 24;

// Writes the decimal digits of Value so that they end at End; returns the first character.
char16_t *decimalBackwards(char16_t *End, uint64_t Value)
{
    do {
        *--End = char16_t(u'0' + Value % 10);
        Value /= 10;
    } while (Value != 0);
    return End;
}

uint64_t magnitude(int64_t Value)
{
    return Value < 0 ? uint64_t(0) - uint64_t(Value) : uint64_t(Value);
}

// The decimal text of Value into Buf (kNumberRoom characters); returns its length, the text
// starting at Buf + kNumberRoom - length.
int decimalText(char16_t *Buf, int64_t Value)
{
    char16_t *end = Buf + kNumberRoom;
    char16_t *p = decimalBackwards(end, magnitude(Value));
    if (Value < 0)
        *--p = u'-';
    return int(end - p);
}

// The time text of Ticks into Buf, as decimalText.
int timeText(char16_t *Buf, int64_t Ticks)
{
    if (TimeScale < 2)
        return decimalText(Buf, Ticks);
    // ticks / scale with one decimal, rounded half away from zero, in integer arithmetic.
    const __int128 scaled = __int128(Ticks) * 10;
    const __int128 scale = TimeScale;
    __int128 tenths = (scaled < 0 ? -scaled : scaled);
    tenths = (tenths * 2 + scale) / (scale * 2);
    char16_t *end = Buf + kNumberRoom;
    char16_t *p = end;
    *--p = char16_t(u'0' + int(tenths % 10));
    *--p = NumberFormat().DecimalSeparator.isEmpty() ? u'.'
                                                     : NumberFormat().DecimalSeparator[0].unicode();
    p = decimalBackwards(p, uint64_t(tenths / 10));
    if (scaled < 0 && tenths != 0)
        *--p = u'-';
    return int(end - p);
}

int decimalLength(int64_t Value)
{
    char16_t buf[kNumberRoom];
    return decimalText(buf, Value);
}

int64_t satAdd(int64_t A, int64_t B)
{
    int64_t r;
    return __builtin_add_overflow(A, B, &r) ? (B > 0 ? kMax : kMin) : r;
}

int64_t satSub(int64_t A, int64_t B)
{
    int64_t r;
    return __builtin_sub_overflow(A, B, &r) ? (B > 0 ? kMin : kMax) : r;
}

int64_t satMul(int64_t A, int64_t B)
{
    int64_t r;
    return __builtin_mul_overflow(A, B, &r) ? ((A < 0) != (B < 0) ? kMin : kMax) : r;
}

// (To - From) div Step without overflow, 0 when To is not after From.
int64_t stepsBetween(int64_t From, int64_t To, int64_t Step)
{
    if (To <= From)
        return 0;
    const __int128 n = (__int128(To) - __int128(From)) / Step;
    return n > kMax ? kMax : int64_t(n);
}

// Shows "Calculating Export Size" while the size pass walks the transitions: in the capture
// status window when one is open, else in a wait window of its own, closed on leaving.
class TSizeStatus
{
public:
    TSizeStatus()
    {
        TAniman *a = Animan();
        if (!a)
            return;
        if (CaptureStatusId != 0)
            a->SetText(CaptureStatusId, stInfoLine, text(), false);
        else
            m_waitId = a->Open(skWait, 500, 10, 0, text(), QString());
    }
    ~TSizeStatus()
    {
        if (m_waitId != 0 && Animan())
            Animan()->Close(m_waitId, 500);
    }
    TSizeStatus(const TSizeStatus &) = delete;
    TSizeStatus &operator=(const TSizeStatus &) = delete;

    // Lets the status window appear and move during a long walk.
    void Pump()
    {
        if (TAniman *a = Animan())
            a->SetText(m_waitId != 0 ? m_waitId : CaptureStatusId, stInfoLine, text(), true);
    }

private:
    static QString text() { return QStringLiteral("Calculating Export Size"); }
    int32_t m_waitId = 0;
};

// One pass over the rows of an export.
class TExportRun
{
public:
    TExportRun(TSignal &Signal, const TLADataBuff &Buffer, int64_t Mask,
               const TExportLayout &Layout, TExportColumns &Columns, int32_t Zoom, bool Exporting,
               bool &Abort)
        : S(Signal), B(Buffer), Mask(Mask), L(Layout), C(Columns), Zoom(std::max(Zoom, 1)),
          Exporting(Exporting), Abort(Abort), Row(Signal.ExportRow)
    {
        if (Row.capacity() < 256)
            Row.reserve(256);
        appendTime(ZoomText, this->Zoom);
    }

    void Execute(int64_t From, int64_t Stop, int64_t Limit)
    {
        setUp(From, Stop, Limit);
        buildHeader();
        if (!Exporting) {
            sizePass(Stop);
            return;
        }
        emitRow(Cur);
        if (Abort)
            return;
        if (L.StepMode)
            stepRows(Stop);
        else
            transitionRows(Stop);
    }

private:
    static void appendTime(QString &Row, int64_t Ticks) { AppendExportTime(Row, Ticks); }

    void setUp(int64_t From, int64_t Stop, int64_t Limit)
    {
        if (L.StepMode) {
            Cur = From == kMin ? From : satSub(From, Zoom);
            Index = B.IndexOfTime(Cur);
        } else {
            Cur = B.PrevEdge(Index, Mask, From);
        }
        State = B.StateAt(Cur) & Mask;
        if (!L.StepMode)
            return;
        const int64_t end = S.ExampleMode ? Limit : Stop;
        TimeWidth = L.DeltaTime ? int(ZoomText.size())
                                : std::max(decimalLength(Cur), decimalLength(end)) +
                                      (TimeScale > 1 ? 2 : 0);
        // Rows come every step and at every transition, so the line numbers are counted
        // over both; the in-place rewrite then always fits its column.
        const int64_t steps = stepsBetween(Cur, end, Zoom);
        const int64_t transitions =
            B.CountEdges(B.IndexOfTime(Cur), B.IndexOfTime(std::max(Cur, end)), Mask);
        LineWidth = decimalLength(satAdd(steps, transitions));
    }

    void padTo(qsizetype Start, int Width)
    {
        const qsizetype w = Row.size() - Start;
        if (w < Width)
            Row.resize(Start + Width, u' ');
    }

    void appendPadded(const QString &Text, int Width)
    {
        const qsizetype start = Row.size();
        Row.append(Text);
        if (L.StepMode)
            padTo(start, Width);
    }

    void buildHeader()
    {
        Row.resize(0);
        bool lead = false;
        if (L.LineNumbers) {
            appendPadded(QStringLiteral("Line#"), LineWidth);
            lead = true;
        }
        if (L.TimeStamp) {
            if (lead)
                Row.append(L.Separator);
            appendPadded(QStringLiteral("Time"), TimeWidth);
            lead = true;
        }
        C.AppendNames(Row, L.Separator, lead);
    }

    // A complete data row at time T with State; with Prefix false only the values (the size
    // pass of the transition rows measures the rest without building it).
    void buildRow(int64_t T, int64_t RowState, bool Prefix)
    {
        Row.resize(0);
        bool lead = false;
        if (L.LineNumbers) {
            if (Prefix) {
                AppendDecimal(Row, LineNo);
                if (L.StepMode)
                    padTo(0, LineWidth);
                lead = true;
            }
            ++LineNo;
        }
        if (L.TimeStamp && Prefix) {
            if (lead)
                Row.append(L.Separator);
            const qsizetype start = Row.size();
            if (L.StepMode) {
                if (L.DeltaTime)
                    Row.append(ZoomText);
                else
                    appendTime(Row, T);
                padTo(start, TimeWidth);
            } else {
                appendTime(Row, L.DeltaTime ? satSub(T, PrevTime) : T);
            }
            lead = true;
        }
        C.AppendValues(Row, RowState, L.Separator, lead);
        PrevTime = T;
    }

    // Copies Len characters to Column and pads them with blanks to Width; false when they
    // do not fit.
    bool writeField(qsizetype Column, const char16_t *Text, int Len, int Width)
    {
        if (Len > Width || Column + Width > Row.size())
            return false;
        QChar *d = Row.data() + Column;
        for (int k = 0; k < Len; ++k)
            d[k] = QChar(Text[k]);
        for (int k = Len; k < Width; ++k)
            d[k] = u' ';
        return true;
    }

    // A step row inside a run: the previous row with its line number and absolute time
    // rewritten in place.
    void repeatRow(int64_t T)
    {
        char16_t buf[kNumberRoom];
        bool fits = true;
        if (L.LineNumbers) {
            const int n = decimalText(buf, LineNo);
            fits = writeField(0, buf + kNumberRoom - n, n, LineWidth);
        }
        if (fits && L.TimeStamp && !L.DeltaTime) {
            const int n = timeText(buf, T);
            fits =
                writeField(L.LineNumbers ? LineWidth + 1 : 0, buf + kNumberRoom - n, n, TimeWidth);
        }
        if (!fits) {
            buildRow(T, State, true);
            return;
        }
        if (L.LineNumbers)
            ++LineNo;
        PrevTime = T;
    }

    void emitRow(int64_t T)
    {
        if (S.ExampleMode) {
            if (S.OnShowExample)
                S.OnShowExample(T, Abort);
            else
                Abort = true;
        } else if (Exporting) {
            if (S.OnExportRow)
                S.OnExportRow(T, Abort);
            else
                Abort = true;
        }
    }

    // Rows at the transitions after the start of the run holding From.
    void transitionRows(int64_t Stop)
    {
        PrevTime = Cur;
        for (;;) {
            int64_t n = 0, s = 0;
            B.StepNextChange(Index, n, s, Mask);
            if (n == PrevTime)
                return;
            if (n > Stop) {
                buildRow(Stop, State, true);
                emitRow(Stop);
                return;
            }
            buildRow(n, s, true);
            State = s;
            emitRow(n);
            if (Abort || n >= Stop)
                return;
        }
    }

    // Rows every zoom step and at every transition.
    void stepRows(int64_t Stop)
    {
        int64_t t = Cur;
        bool built = false;
        for (;;) {
            int64_t n = 0, s = 0;
            B.StepNextChange(Index, n, s, Mask);
            if (n > Stop) {
                n = Stop;
                s = State;
            }
            if (n <= t)
                return;
            while (t < satSub(n, Zoom)) {
                t += Zoom;
                if (built)
                    repeatRow(t);
                else
                    buildRow(t, State, true);
                built = true;
                emitRow(t);
                if (Abort)
                    return;
            }
            buildRow(n, s, true);
            built = true;
            State = s;
            t = n;
            emitRow(n);
            if (Abort || n >= Stop)
                return;
        }
    }

    void sizePass(int64_t Stop)
    {
        int64_t estimate = Row.size();
        if (L.StepMode) {
            buildRow(satAdd(Cur, Zoom), State, true);
            estimate += (int64_t(Row.size()) + 2) * stepsBetween(Cur, Stop, Zoom);
        } else {
            estimate += transitionBytes(Stop);
        }
        bool local = false;
        if (S.OnExportRow)
            S.OnExportRow(estimate, local);
        else
            Abort = true;
    }

    // What the transition rows up to Stop take, line ends included: the first row's value
    // text stands for every row's.
    int64_t transitionBytes(int64_t Stop)
    {
        TSizeStatus status;
        const int32_t entries = B.Count;
        int64_t total = 0;
        int64_t valueLength = -1;
        PrevTime = Cur;
        char16_t buf[kNumberRoom];
        for (uint32_t rows = 1;; ++rows) {
            int64_t n = 0, s = 0;
            B.StepNextChange(Index, n, s, Mask);
            if (n == PrevTime)
                break;
            const bool last = n >= Stop;
            if (n > Stop) {
                n = Stop;
                s = State;
            }
            const int64_t rowNo = LineNo;
            if (L.TimeStamp)
                total += timeText(buf, L.DeltaTime ? satSub(n, PrevTime) : n) + 1;
            if (valueLength < 0) {
                buildRow(n, s, false);
                valueLength = Row.size();
            }
            total += valueLength + 2;
            if (L.LineNumbers) {
                total += decimalText(buf, rowNo) + 1;
                LineNo = rowNo + 1;
            }
            PrevTime = n;
            State = s;
            if (last)
                break;
            if ((rows & 0xFFFFF) == 0) {
                status.Pump();
                // Events handled meanwhile may have replaced the capture: stop the walk.
                if (S.Buffer() != &B || B.Count != entries)
                    break;
            }
        }
        return total;
    }

    TSignal &S;
    const TLADataBuff &B;
    const int64_t Mask;
    const TExportLayout &L;
    TExportColumns &C;
    const int32_t Zoom;
    const bool Exporting;
    bool &Abort;
    QString &Row;
    QString ZoomText;

    int32_t Index = 0;
    int64_t Cur = 0;
    int64_t State = 0;
    int64_t PrevTime = 0;
    int64_t LineNo = 0;
    int LineWidth = 0;
    int TimeWidth = 0;
};

} // namespace

QChar ExportSeparatorChar(int32_t Kind)
{
    switch (Kind) {
    case 1:
        return u'=';
    case 2:
        return QChar(9);
    default:
        return u',';
    }
}

void AppendDecimal(QString &Row, int64_t Value)
{
    char16_t buf[kNumberRoom];
    const int n = decimalText(buf, Value);
    Row.append(reinterpret_cast<const QChar *>(buf + kNumberRoom - n), n);
}

void AppendExportTime(QString &Row, int64_t Ticks)
{
    char16_t buf[kNumberRoom];
    const int n = timeText(buf, Ticks);
    Row.append(reinterpret_cast<const QChar *>(buf + kNumberRoom - n), n);
}

void AppendHexDigits(QString &Row, uint64_t Value, int32_t Width)
{
    char16_t buf[16];
    char16_t *end = buf + 16;
    char16_t *p = end;
    do {
        *--p = char16_t(u"0123456789ABCDEF"[Value & 0xF]);
        Value >>= 4;
    } while (Value != 0);
    const qsizetype digits = end - p;
    if (Width > digits)
        Row.resize(Row.size() + (Width - digits), u'0');
    Row.append(reinterpret_cast<const QChar *>(p), digits);
}

void AppendBinaryDigits(QString &Row, uint64_t Value, int32_t Digits)
{
    if (Digits <= 0) {
        Row.append(QChar(0x2026));
        return;
    }
    const qsizetype start = Row.size();
    Row.resize(start + Digits);
    QChar *d = Row.data() + start;
    for (int32_t k = Digits - 1; k >= 0; --k) {
        d[k] = (Value & 1) ? u'1' : u'0';
        Value >>= 1;
    }
}

void WriteExportRows(TSignal &Signal, int64_t Mask, const TExportLayout &Layout,
                     TExportColumns &Columns, int32_t Zoom, bool Exporting, int64_t From,
                     int64_t Stop, int64_t Limit, bool &Abort)
{
    const TLADataBuff *buffer = Signal.Buffer();
    if (!buffer || buffer->Count <= 0 || (Exporting && Abort))
        return;
    TExportRun run(Signal, *buffer, Mask, Layout, Columns, Zoom, Exporting, Abort);
    run.Execute(From, Stop, Limit);
}

void WriteExportMessage(TSignal &Signal, const QString &Text, bool &Abort)
{
    Signal.ExportRow.resize(0);
    Signal.ExportRow.append(QStringLiteral("!-"));
    Signal.ExportRow.append(Text);
    Signal.ExportRow.append(QStringLiteral(" -!"));
    if (Signal.OnExportRow) {
        int64_t t = 0;
        Signal.OnExportRow(t, Abort);
    }
    Abort = true;
}

void RunExportExample(TSignal &Signal, int64_t Mask, bool StepMode, bool &Abort, int32_t Zoom,
                      int64_t LineCount, int64_t To, int64_t From)
{
    struct TExampleFlag
    {
        bool &Flag;
        explicit TExampleFlag(bool &F) : Flag(F) { Flag = true; }
        ~TExampleFlag() { Flag = false; }
    } flag(Signal.ExampleMode);

    Zoom = std::max(Zoom, 1);
    int64_t end = From;
    if (StepMode) {
        end = satAdd(From, satMul(std::max<int64_t>(LineCount - 1, 0), Zoom));
    } else if (const TLADataBuff *b = Signal.Buffer()) {
        end = b->PrevEdgeTime(Mask, From);
        for (int64_t k = 0; k < LineCount; ++k) {
            const int64_t next = b->NextEdgeTime(Mask, end);
            if (next == end)
                break;
            end = next;
        }
        Zoom = 1;
    }
    if (end > To)
        end = To;
    Signal.ExportData(Zoom, true, From, end, To, Abort);
}

} // namespace kel
