#pragma once

#include "signals/fieldformat.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace kel {

// Checks of a decoder's self-description lines: lookup tables, field formats and option
// lines. Each check stops at the first bad line and gives a message made of the message text,
// the line number, ": " and the whole line.

// Option kind codes of the option records.
enum : uint8_t
{
    OPT_COMBO = 1,
    OPT_RADIO = 2,
    OPT_CHECKBOX = 3,
    OPT_EDIT = 4,
    OPT_CHANSELECT = 5,
    OPT_SLIDER = 6,
    OPT_SPINNER = 7,
    OPT_TIMEEDIT = 8,
    OPT_CHANDATSELECT = 9,
    OPT_CHANCLKSELECT = 10,
    OPT_EDITCOMBO = 11,
};

using TValArray = std::vector<uint32_t>;

// The value of one decoder option, as built from its option line.
struct TCfgRecord
{
    QString name;
    uint8_t kind = 0;
    int32_t minBits = 0;
    int32_t maxBits = 0;
    int32_t selectedCount = 0;
    TValArray values;
};

// Caps on the number of comma-separated fields per kind of line.
constexpr int LOOKUP_LINE_FIELDS = 3;
constexpr int FORMAT_LINE_FIELDS = 4;
constexpr int OPTION_LINE_FIELDS = 35;

constexpr int32_t LOOKUP_MAX_TABLES = 32;
constexpr int32_t LOOKUP_MAX_ENTRIES = 4096;
// Channel options may select at most this many channels.
constexpr int32_t OPTION_MAX_CHANNELS = 48;

// 1 for "true"/"yes", 0 for "false"/"no" (any case), else the integer value, -1 when the
// text is not an integer.
int32_t BoolTextValue(const QString &text);

// Stores one lookup-table line into tables; false with message on a bad line.
bool ParseLookupTableLine(int32_t n, const QString &line, TLookupTables &tables, QString &message);
// Checks and stores every line in order; on the first bad line the tables are emptied.
bool ParseLookupTableLines(const QStringList &lines, TLookupTables &tables, QString &message);

// Reads field-format line n into format and its slices; slices of tables must name tables
// already defined.
bool ParseFieldFormat(int32_t n, const QString &line, const TLookupTables &tables,
                      TFieldInfoRecord &format, TSliceFormats &slices, QString &message);

// Reads option line n into record (left empty on failure). maxChannels is the channel count
// of the current capture mode; channel options never allow more.
bool ParseOptionLine(int32_t n, const QString &line, int32_t maxChannels, TCfgRecord &record,
                     QString &message);

namespace detail {
// The message of a failed check: text, line number, ": ", the line.
QString LineMessage(const char *text, int32_t n, const QString &line);
QString LineMessage(const QString &text, int32_t n, const QString &line);
// The integer value of a text, or fallback when it is not one.
int32_t IntOr(const QString &text, int32_t fallback);
} // namespace detail

} // namespace kel
