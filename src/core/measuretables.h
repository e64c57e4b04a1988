#pragma once

// The measurement-item and signal-kind tables, filled by the shell; TTimeSpanItem carries the
// availability and the text and outline colours.

#include <QString>
#include <cstdint>
#include <vector>

namespace kel {

// One row of the measurement-item table: Id equals the row index; bit k of KindMask set
// means the item applies to signal kind k (0 Boolean, 1 bus, 2 decoded, 3..6 plots 1..4).
struct TMeasureItem
{
    uint8_t Id = 0;
    QString Symbol;
    QString Name;
    uint8_t KindMask = 0;
};

// One signal kind with the ascending ids of the measurement items that apply to it.
struct TMeasureCatDat
{
    QString Name;
    uint8_t Kind = 0;
    std::vector<int32_t> Items;
};

// The program-wide tables, filled by the application shell at start-up.
inline std::vector<TMeasureItem> TMMitems;
inline std::vector<TMeasureCatDat> MeasureCategories;

// Sets the item list of category Row to the ids of the items whose mask has the bit of
// the category's kind; nothing for a row out of range.
void BuildKindItemList(int32_t Row);

} // namespace kel
