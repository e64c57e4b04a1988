/*
 * Checks one option line of a decoder's description and turns it into a TCfgRecord with the
 * option's default values. ParseOptionLine splits the line, looks up the kind word and lets a
 * temporary TOptionReader check the fields and fill a local record, which reaches the caller only
 * when every check has passed. The reader's methods return null for success or the text of the
 * failing check, to which ParseOptionLine adds the line number and the line. Values are stored as
 * 32-bit words, with 64-bit ones split in two.
 */
#include "core/radixparse.h"
#include "core/radixtypes.h"
#include "core/utils_text.h"
#include "decoding/parserdesc.h"

#include <bit>

namespace kel {

using detail::IntOr;
using detail::LineMessage;

namespace {

struct TKindWord
{
    const char *word;
    uint8_t kind;
};

// The words must be lower case here, because the word from the line is lowered before the
// comparison.
const TKindWord kKinds[] = {
    {"combo", OPT_COMBO},
    {"radio", OPT_RADIO},
    {"checkbox", OPT_CHECKBOX},
    {"edit", OPT_EDIT},
    {"chanselect", OPT_CHANSELECT},
    {"slider", OPT_SLIDER},
    {"spinner", OPT_SPINNER},
    {"timeedit", OPT_TIMEEDIT},
    {"chandatselect", OPT_CHANDATSELECT},
    {"chanclkselect", OPT_CHANCLKSELECT},
    {"editcombo", OPT_EDITCOMBO},
};

// One bit per possible channel; the 64-bit 1 keeps the shift from being done in 32 bits.
constexpr int64_t kMaxChannelMask = (int64_t(1) << OPTION_MAX_CHANNELS) - 1;

// Appends the low half first, the order in which SetMaskValue in parserkit.h puts a mask together
// again. A value of -1 gives two words of 0xFFFFFFFF.
void PushInt64(TValArray &values, int64_t v)
{
    values.push_back(uint32_t(uint64_t(v)));
    values.push_back(uint32_t(uint64_t(v) >> 32));
}

// BoolTextValue returns a plain number as it is and -1 for unreadable text, so the sign alone
// tells whether the text was understood.
bool IsBoolWord(const QString &text)
{
    return BoolTextValue(text) >= 0;
}

// The default of an edit-combo, typed in any radix.
int64_t ReadEditComboDefault(const QString &text)
{
    QString s = text;
    Tcformattype radix = cfDec;
    return ParseValueText(s, radix, INT64_MAX);
}

// The checks of one option kind. f holds the fields (f[0] caption, f[1] kind word, f[2]
// default, parameters from f[3]); a non-null result is the failing check's message.
class TOptionReader
{
public:
    // Keeps references to the fields and the record, so both must outlive the reader.
    TOptionReader(const QStringList &fields, int32_t maxChannels, TCfgRecord &record)
        : f(fields), m_maxChannels(maxChannels), r(record)
    {}

    // The record's kind must be set before this call, since Channels reads it from there. The line
    // may have as few as two fields, so each case checks the count before it reads a fixed index.
    const char *Read(uint8_t kind)
    {
        switch (kind) {
        case OPT_COMBO:
            return Choice("ComboBox type options require >= 5 parameters in OPTION ",
                          "DEFAULT Combo Index parameter is OUT OF RANGE in OPTION ");
        case OPT_RADIO:
            return Choice("Radio type options require >= 5 parameters in OPTION ",
                          "Default Radio Index parameter OUT OF RANGE in OPTION ");
        case OPT_CHECKBOX:
            if (f.size() != 3) {
                return "CheckBox type options require 3 parameters in OPTION ";
            }
            if (!IsBoolWord(f[2])) {
                return "Checked parameter must be (TRUE,FALSE,YES,NO,1 or 0) in OPTION ";
            }
            r.values = {uint32_t(BoolTextValue(f[2]))};
            return nullptr;
        case OPT_EDIT:
            // Every field from the default on becomes a value, and unreadable text counts as 0. A
            // line with only caption and kind gives no values.
            for (int i = 2; i < f.size(); ++i) {
                r.values.push_back(uint32_t(IntOr(f[i], 0)));
            }
            return nullptr;
        case OPT_TIMEEDIT: {
            if (f.size() != 3) {
                return "TimeEdit type options require 3 parameters in OPTION ";
            }
            bool ok = false;
            const int64_t t = f[2].toLongLong(&ok);
            // An unreadable time does not refuse the line; it is stored as 0.
            PushInt64(r.values, ok ? t : 0);
            return nullptr;
        }
        case OPT_EDITCOMBO: {
            if (f.size() < 6) {
                return "EditComboBox type options require >= 6 parameters in OPTION ";
            }
            const int32_t unit = IntOr(f[3], -1);
            // The choices start at f[4], so a line of 6 fields has two of them and accepts 0 or 1.
            // Unreadable text arrives as -1 and fails here too.
            if (unit < 0 || unit >= f.size() - 4) {
                return "DEFAULT Combo Index parameter is OUT OF RANGE in OPTION ";
            }
            PushInt64(r.values, ReadEditComboDefault(f[2]));
            r.values.push_back(uint32_t(unit));
            return nullptr;
        }
        case OPT_SLIDER:
            return Range("Slider type options require 6 parameters in OPTION ",
                         "MAX must be greater than MIN in OPTION ");
        case OPT_SPINNER:
            return Range("Spinner type options require 6 parameters in OPTION ",
                         "MIN/MAX parameters have an INVALID RANGE in OPTION ");
        case OPT_CHANSELECT:
            if (f.size() < 7) {
                return "Channel Select type options require 7 parameters in OPTION ";
            }
            return Channels(true, false);
        case OPT_CHANDATSELECT:
            if (f.size() < 9) {
                return "Clock Select type options require 9 parameters in OPTION ";
            }
            return Channels(true, true);
        case OPT_CHANCLKSELECT:
            if (f.size() < 10) {
                return "Clock Select type options require 10 parameters in OPTION ";
            }
            if (!IsBoolWord(f[7])) {
                return "SHOW ClockEdge parameter must be (TRUE,FALSE,YES,NO,1 or 0) in OPTION ";
            }
            if (!IsBoolWord(f[8])) {
                return "Clock Mode parameter must be (?) in OPTION ";
            }
            if (!IsBoolWord(f[9])) {
                return "Tsu parameter must be (?) in OPTION ";
            }
            return Channels(false, false);
        default:
            return nullptr;
        }
    }

private:
    // Handles the kinds that pick one entry from a list. The entries start at f[3], so 5 fields
    // give two entries and a default of 0 or 1.
    const char *Choice(const char *countError, const char *defaultError)
    {
        if (f.size() < 5) {
            return countError;
        }
        const int32_t index = IntOr(f[2], -1);
        if (index < 0 || index >= f.size() - 3) {
            return defaultError;
        }
        r.values = {uint32_t(index)};
        return nullptr;
    }

    // Handles a number with limits, given as default, minimum, maximum, increment and an optional
    // radix.
    const char *Range(const char *countError, const char *rangeError)
    {
        if (f.size() < 6) {
            return countError;
        }
        const int32_t min = IntOr(f[3], 0);
        const int32_t max = IntOr(f[4], 0);
        if (min >= max) {
            return rangeError;
        }
        bool incOk = false;
        const int32_t inc = f[5].toInt(&incOk);
        // The span is computed in 64 bits because it can exceed 32: from -2147483648 to 2147483647
        // it is 4294967295.
        if (!incOk || int64_t(inc) > int64_t(max) - min) {
            return "INCREMENT parameter is OUT OF RANGE in OPTION ";
        }
        // The radix is only checked, in any letter case; it is not put into the record.
        if (f.size() >= 7) {
            const QString radix = f[6].toUpper();
            if (!radix.isEmpty() && radix != QLatin1String("HEX") &&
                radix != QLatin1String("DEC")) {
                return "DisplayRadix parameter is OUT OF RANGE in OPTION ";
            }
        }
        bool defOk = false;
        const int32_t def = f[2].toInt(&defOk);
        if (!defOk || def < min || def > max) {
            return "DEFAULT parameter is OUT OF RANGE in OPTION ";
        }
        // A negative default keeps its bit pattern, so -1 is stored as 4294967295 and comes back
        // when read as signed.
        r.values = {uint32_t(def)};
        return nullptr;
    }

    // Shared by the three channel kinds. Callers must check the field count first, as f[6], and
    // f[8] for the data kind, are read here without a test.
    const char *Channels(bool checkShowFlags, bool dataKind)
    {
        if (checkShowFlags) {
            if (!IsBoolWord(f[5])) {
                return "SHOWINVERT parameter must be (TRUE,FALSE,YES,NO,1 or 0) in OPTION ";
            }
            if (!IsBoolWord(f[6])) {
                return "SHOWIGNORE parameter must be (TRUE,FALSE,YES,NO,1 or 0) in OPTION ";
            }
        }
        if (dataKind) {
            if (!IsBoolWord(f[7])) {
                return "SHOWCLKSYNC parameter must be (TRUE,FALSE,YES,NO,1 or 0) in OPTION ";
            }
            if (!IsBoolWord(f[8])) {
                return "CLKSYNC parameter must be (TRUE,FALSE,YES,NO,1 or 0) in OPTION ";
            }
        }
        const int32_t min = IntOr(f[3], -1);
        if (min < 0 || min > OPTION_MAX_CHANNELS) {
            return "MIN parameter OUT OF RANGE in OPTION ";
        }
        // An empty maximum means no limit of its own, while unreadable text turns into -1 and is
        // refused.
        const int32_t max = f[4].isEmpty() ? OPTION_MAX_CHANNELS : IntOr(f[4], -1);
        if (max < 0 || max > OPTION_MAX_CHANNELS) {
            return "MAX parameter OUT OF RANGE in OPTION ";
        }
        if (min > max) {
            return "MIN > MAX in OPTION ";
        }
        // -1 stands for a line without a default mask; it may also be written out and is exempt
        // from the range check.
        int64_t mask = -1;
        if (!f[2].isEmpty()) {
            bool ok = false;
            mask = f[2].toLongLong(&ok);
            if (!ok || (mask != -1 && (mask < 0 || mask > kMaxChannelMask))) {
                return "DEFAULT parameter OUT OF RANGE in OPTION ";
            }
        }
        r.minBits = min;
        // Asking for more channels than there are is no error: a maximum of 8 with 4 available
        // becomes 4.
        r.maxBits = std::min(max, m_maxChannels);
        const uint32_t flags = BoolTextValue(f[6]) == 1 ? 2u : 0u;
        // The flags take index 0 so that the mask halves land at 1 and 2, where SetMaskValue
        // expects them. Extra values for the data and clock kinds follow from index 3.
        r.values = {flags};
        PushInt64(r.values, mask);
        if (r.kind == OPT_CHANDATSELECT) {
            r.values.push_back(uint32_t(BoolTextValue(f[8])));
        } else if (r.kind == OPT_CHANCLKSELECT) {
            // The clock kind stores these two in reverse of their order in the line: f[9] at index
            // 3, then f[8] at index 4.
            r.values.push_back(uint32_t(IntOr(f[9], 0)));
            r.values.push_back(uint32_t(IntOr(f[8], 0)));
        }
        // Counts the set bits: a mask of 5 gives 2, and the -1 of an empty default gives 64.
        r.selectedCount = std::popcount(uint64_t(mask));
        return nullptr;
    }

    const QStringList &f;
    int32_t m_maxChannels;
    TCfgRecord &r;
};

} // namespace

bool ParseOptionLine(int32_t n, const QString &line, int32_t maxChannels, TCfgRecord &record,
                     QString &message)
{
    // Reset first, so that after a failure the caller holds an empty record and nothing of an
    // earlier line.
    record = TCfgRecord();
    QStringList f;
    if (SplitText(line, QLatin1Char(','), OPTION_LINE_FIELDS, f) < 2) {
        message = LineMessage("Too few parameters in OPTION ", n, line);
        return false;
    }
    const QString word = f[1].toLower();
    // 0 marks a word that was not found, so no entry of kKinds may use 0 as its kind.
    uint8_t kind = 0;
    for (const TKindWord &k : kKinds) {
        if (word == QLatin1String(k.word)) {
            kind = k.kind;
        }
    }
    if (kind == 0) {
        message = LineMessage(QStringLiteral("Unknown option type (") + word +
                                  QStringLiteral(") in OPTION "),
                              n, line);
        return false;
    }
    TCfgRecord r;
    r.name = f[0];
    r.kind = kind;
    if (const char *error = TOptionReader(f, maxChannels, r).Read(kind)) {
        message = LineMessage(error, n, line);
        return false;
    }
    record = std::move(r);
    return true;
}

} // namespace kel
