#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace kel {

// One piece of a field's display template: literal text, then (width > 0) a slice of the
// field value shown as a number or, with a lookup table, as that table's text.
struct TSliceFormat
{
    QString prefix;
    int64_t mask = 0;         // the slice's bits in place
    int32_t shift = 0;        // the slice's low bit
    int32_t width = 0;        // 0 for a text-only slice
    int32_t lookupTable = -1; // negative for a data slice
};
using TSliceFormats = std::vector<TSliceFormat>;

// Radix of a decoded field: 0 hex, 1 decimal, 2 binary, 3 octal, 4 ASCII, 5 the signal's.
constexpr uint8_t FIELDRADIX_SIGNAL = 5;

// How one field format of a decoder is shown. Colours are TColor values, -1 for the row's
// default colour.
struct TFieldInfoRecord
{
    QString name;
    QString text; // the formatted value, filled when a record is shown
    int32_t textColor = -1;
    int32_t bgColor = -1;
    uint8_t brushStyle = 0; // 0 = solid
    uint8_t radix = FIELDRADIX_SIGNAL;
    int32_t formatIndex = 0;
    std::vector<int32_t> dataSlices; // indexes of the slices with a width above 0
};

// Decoder lookup tables: table number -> texts by index; missing entries are empty.
using TLookupTables = std::vector<QStringList>;

// A slice of `width` bits from bit `low`, shown with `prefix` in front.
TSliceFormat MakeSliceFormat(const QString &prefix, int32_t low, int32_t width,
                             int32_t lookupTable);

// A table is defined when it exists and has at least one entry.
bool IsLookupTableDefined(const TLookupTables &tables, int32_t table);

} // namespace kel
