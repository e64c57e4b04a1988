#include "core/measuretables.h"

namespace kel {

void BuildKindItemList(int32_t Row)
{
    if (Row < 0 || Row >= static_cast<int32_t>(MeasureCategories.size()))
        return;
    TMeasureCatDat &cat = MeasureCategories[static_cast<size_t>(Row)];
    cat.Items.clear();
    if (cat.Kind > 7)
        return;
    for (const TMeasureItem &item : TMMitems)
        if (item.KindMask & (1u << cat.Kind))
            cat.Items.push_back(item.Id);
}

} // namespace kel
