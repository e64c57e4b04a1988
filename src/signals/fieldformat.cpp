#include "signals/fieldformat.h"

namespace kel {

TSliceFormat MakeSliceFormat(const QString &prefix, int32_t low, int32_t width, int32_t lookupTable)
{
    TSliceFormat s;
    s.prefix = prefix;
    s.shift = low;
    s.width = width;
    s.lookupTable = lookupTable < 0 ? -1 : lookupTable;
    const uint64_t bits = width >= 64 ? ~uint64_t(0) : (uint64_t(1) << width) - 1;
    s.mask = width > 0 ? int64_t(bits << low) : 0;
    return s;
}

bool IsLookupTableDefined(const TLookupTables &tables, int32_t table)
{
    return table >= 0 && table < int32_t(tables.size()) && !tables[size_t(table)].isEmpty();
}

} // namespace kel
