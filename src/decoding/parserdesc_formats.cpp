/*
 * Turns one field-format line of a decoder's description into a TFieldInfoRecord and a list of bit
 * slices. ParseFieldFormat splits the line at commas, checks the two colours, then walks the
 * template in the fourth field character by character, gathering literal text and the three texts
 * of each brace pair. At a closing brace AddSlice checks those texts and appends a slice that
 * carries the literal text before it. The lookup tables have to be filled beforehand, since a
 * slice naming an undefined table is refused.
 */
#include "core/utils_colornames.h"
#include "core/utils_text.h"
#include "decoding/parserdesc.h"

namespace kel {

using detail::LineMessage;

namespace {

// Bits count from 0, so slices can cover the 48 value bits of a parsed record.
constexpr int32_t kMaxBit = 47;
constexpr int32_t kMaxTableWidth = 14;
constexpr int32_t kMaxDataWidth = 32;

// The three texts between a pair of braces.
struct TSliceText
{
    QString table;
    QString high;
    QString low;
};

// Checks one closed slice and appends it; the message names the first failing check.
bool AddSlice(const QString &prefix, const TSliceText &s, const TLookupTables &tables,
              TSliceFormats &slices, const char *&error, QString &tableError)
{
    // The table text decides the kind of slice: empty or negative gives a data slice, zero or
    // above a lookup slice.
    bool ok = true;
    int32_t table = -1;
    if (!s.table.isEmpty()) {
        table = s.table.toInt(&ok);
        if (!ok) {
            error = "Table number is NOT A NUMBER in FORMAT DESCRIPTION ";
        } else if (table >= 0 && !IsLookupTableDefined(tables, table)) {
            tableError = QStringLiteral("Table number ") + s.table +
                         QStringLiteral(" undefined in FORMAT DESCRIPTION ");
        }
    }
    int32_t low = 0;
    const char *lowError = nullptr;
    if (!s.low.isEmpty()) {
        bool lowOk = false;
        low = s.low.toInt(&lowOk);
        if (!lowOk) {
            lowError = "Bit slice Lowbit NOT A NUMBER in FORMAT DESCRIPTION ";
        } else if (low < 0) {
            lowError = "Bit slice Lowbit < 0 in FORMAT DESCRIPTION  ";
        } else if (low > kMaxBit) {
            lowError = "Bit slice Lowbit > 47 in FORMAT DESCRIPTION  ";
        }
    }
    // The low bit is checked even after a table failure, and its message then replaces the
    // table's.
    if (lowError != nullptr) {
        error = lowError;
        tableError.clear();
    }
    // Both must be empty on entry, or a leftover message would refuse a good slice.
    if (error != nullptr || !tableError.isEmpty()) {
        return false;
    }

    const bool isTable = table >= 0;
    // Without a high bit the slice takes the widest range from low, cut at bit 47: a table slice
    // from bit 40 would end at 53, so it becomes 40 to 47.
    int32_t high = std::min(low + (isTable ? kMaxTableWidth - 1 : kMaxDataWidth - 1), kMaxBit);
    if (!s.high.isEmpty()) {
        bool highOk = false;
        high = s.high.toInt(&highOk);
        if (!highOk) {
            error = "Bit slice Highbit NOT A NUMBER in FORMAT DESCRIPTION ";
        } else if (high < 0) {
            error = "Bit slice Highbit < 0 in FORMAT DESCRIPTION  ";
        } else if (high > kMaxBit) {
            error = "Bit slice Highbit > 47 in FORMAT DESCRIPTION  ";
        } else if (high < low) {
            error = "Bit slice Highbit < Lowbit in FORMAT DESCRIPTION ";
        }
        if (error != nullptr) {
            return false;
        }
    }
    // Both ends count: {3%13:0} is 14 bits wide and just fits a table slice, {3%14:0} does not.
    const int32_t width = high - low + 1;
    if (isTable && width > kMaxTableWidth) {
        error = "Slice bit count exceeds lookup table index limit (14bits) in FORMAT DESCRIPTION  ";
        return false;
    }
    if (!isTable && width > kMaxDataWidth) {
        error = "Slice bit count exceeds DATA slice limit (32bits) in FORMAT DESCRIPTION  ";
        return false;
    }
    slices.push_back(MakeSliceFormat(prefix, low, width, table));
    return true;
}

} // namespace

bool ParseFieldFormat(int32_t n, const QString &line, const TLookupTables &tables,
                      TFieldInfoRecord &format, TSliceFormats &slices, QString &message)
{
    QStringList f;
    if (SplitText(line, QLatin1Char(','), FORMAT_LINE_FIELDS, f) < FORMAT_LINE_FIELDS) {
        message = LineMessage("Fewer than 4 parameters in FORMAT DESCRIPTION ", n, line);
        return false;
    }
    const int32_t bg = ColorFromText(f[1]);
    if (bg < -1) {
        message = LineMessage("BGColor parameter invalid in FORMAT DESCRIPTION ", n, line);
        return false;
    }
    const int32_t fg = ColorFromText(f[2]);
    if (fg < -1) {
        message = LineMessage("FontColor parameter invalid in FORMAT DESCRIPTION ", n, line);
        return false;
    }
    // A failure above leaves format and slices untouched; a bad slice below returns false with
    // format filled and the earlier slices kept.
    format.name = f[0];
    format.bgColor = bg;
    format.textColor = fg;
    format.brushStyle = 0;
    format.radix = FIELDRADIX_SIGNAL;
    format.formatIndex = n;
    slices.clear();

    // Outside braces text is literal. Inside, "%" ends the table number and ":" the high bit;
    // what was read before a ":" without "%" is the high bit, a lone number is a table.
    enum
    {
        Table,
        High,
        Low
    } field = Table;
    bool inBraces = false;
    QString prefix;
    TSliceText s;
    for (const QChar c : f[3]) {
        if (!inBraces) {
            if (c == QLatin1Char('{')) {
                inBraces = true;
                field = Table;
                s = TSliceText();
            } else {
                prefix += c;
            }
            continue;
        }
        if (c == QLatin1Char('}')) {
            const char *error = nullptr;
            QString tableError;
            if (!AddSlice(prefix, s, tables, slices, error, tableError)) {
                message = LineMessage(error != nullptr ? QString::fromLatin1(error) : tableError, n,
                                      line);
                return false;
            }
            prefix.clear();
            inBraces = false;
        } else if (c == QLatin1Char('%') && field == Table) {
            field = High;
        } else if (c == QLatin1Char(':') && field != Low) {
            // In {7:0} the 7 was first collected as a table; the colon moves it to the high bit,
            // giving data bits 7 to 0.
            if (field == Table) {
                s.high = s.table;
                s.table.clear();
            }
            field = Low;
        } else {
            // A repeated "%" or ":" lands here as part of a number, which AddSlice then refuses as
            // not numeric.
            QString &target = field == Table ? s.table : (field == High ? s.high : s.low);
            target += c;
        }
    }
    if (inBraces) {
        slices.push_back(TSliceFormat()); // an unfinished slice leaves an empty one
    } else if (!prefix.isEmpty()) {
        // Text after the last brace has no bits of its own, so it gets a slice of width 0 without
        // a table.
        slices.push_back(MakeSliceFormat(prefix, 0, 0, -1));
    }
    return true;
}

} // namespace kel
