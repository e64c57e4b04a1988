/*
 * Turns row heights and column widths into grid positions, and pixel positions back into rows and
 * columns. The row functions walk the heights from the top, so their cost grows with the row
 * number. Callers own the vectors: hit testing writes the left edges it lays out, and resizing
 * writes widths, while the other functions only read.
 */
#include "windows/linegrid.h"

#include <algorithm>
#include <cmath>

namespace kel {

TGridPage ComputeGridPage(int32_t GridHeight, int32_t RowHeight)
{
    TGridPage page;
    if (GridHeight <= 0 || RowHeight <= 0)
        return page;
    // Rounding and the correction below together round up: 90/20 gives 4, raised to 5 because 80
    // falls short, while 110/20 already gives 6. Both are partial pages.
    int32_t rows = static_cast<int32_t>(std::nearbyint(double(GridHeight) / RowHeight));
    if (int64_t(rows) * RowHeight == GridHeight) {
        page.PartialRow = false;
    } else {
        page.PartialRow = true;
        if (int64_t(rows) * RowHeight < GridHeight)
            ++rows;
    }
    page.RowsPerPage = std::max(rows, 1);
    const int32_t half = page.RowsPerPage / 2;
    // Six full rows give offset 3, but six with a cut last row give 2, and five give 1. A single
    // row would give -1, hence the floor at 0.
    page.CenterRowOffset =
        std::max(0, (page.RowsPerPage % 2 == 1 || page.PartialRow) ? half - 1 : half);
    return page;
}

int32_t GridRowEdge(const std::vector<TRowDat> &Rows, int32_t Row, bool Top)
{
    if (Row < 0 || Rows.empty())
        return 0;
    Row = std::min<int32_t>(Row, static_cast<int32_t>(Rows.size()) - 1);
    int32_t edge = 0;
    for (int32_t i = 0; i < Row; ++i)
        edge += Rows[i].height;
    return Top ? edge : edge + Rows[Row].height;
}

int32_t GridRowAtPixel(const std::vector<TRowDat> &Rows, int32_t Pixel)
{
    if (Pixel <= 0 || Rows.empty())
        return 0;
    int32_t bottom = 0;
    for (size_t i = 0; i < Rows.size(); ++i) {
        bottom += Rows[i].height;
        // A pixel exactly on an edge belongs to the row above: with heights 10 and 20, pixel 10 is
        // row 0 and 11 is row 1.
        if (bottom >= Pixel)
            return static_cast<int32_t>(i);
    }
    return static_cast<int32_t>(Rows.size()) - 1;
}

int32_t VisibleColumnsWidth(const std::vector<TcolDat> &Columns)
{
    int64_t total = 0;
    for (const TcolDat &c : Columns)
        if (c.visible)
            total += std::max(c.width, 0);
    // Summed in 64 bits and capped at half the range, so two such totals can still be added in
    // int32_t.
    return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX / 2));
}

int32_t DivCeil(int32_t Num, int32_t Den)
{
    if (Den <= 0)
        return 0;
    // Division truncates toward zero, which already rounds a negative quotient up: -7/2 is -3,
    // while 7/2 needs the added 1 to reach 4.
    return Num <= 0 ? Num / Den : (Num + Den - 1) / Den;
}

TColumnHit HitTestColumns(std::vector<TcolDat> &Columns, int32_t Gx)
{
    TColumnHit hit;
    int32_t x = 0;
    for (size_t i = 0; i < Columns.size(); ++i) {
        TcolDat &c = Columns[i];
        if (!c.visible)
            continue;
        c.left = x;
        const int32_t right = c.left + c.width;
        // Grips are tested before the body, since a grip pixel such as 48 in a column spanning 0
        // to 50 would also match the body test.
        if (c.sizable && c.rightgrip && Gx >= right - 3 && Gx <= right) {
            hit.Column = static_cast<int32_t>(i);
            hit.OnGrip = true;
            return hit;
        }
        if (c.sizable && !c.rightgrip && Gx >= c.left - 2 && Gx <= c.left + 1) {
            hit.Column = static_cast<int32_t>(i);
            hit.OnGrip = true;
            return hit;
        }
        if (Gx < right) {
            hit.Column = static_cast<int32_t>(i);
            return hit;
        }
        x = right;
    }
    return hit;
}

bool ApplyColumnWidth(std::vector<TcolDat> &Columns, int32_t Col, int32_t Width, int32_t Unit)
{
    if (Col < 0 || Col >= static_cast<int32_t>(Columns.size()))
        return false;
    TcolDat &c = Columns[Col];
    if (!c.sizable && !c.autowidth)
        return false;
    const int32_t old = c.width;
    c.width = std::min(std::max({Width, Unit, c.minwidth}), MaxGridExtent);
    if (c.linked >= 0 && c.linked < static_cast<int32_t>(Columns.size()) && c.linked != Col) {
        TcolDat &l = Columns[c.linked];
        // Uses the clamped width, not the requested one. Growing 80 to 100 takes a linked 60 down
        // to 40, or to 50 if that is its minimum.
        l.width = std::max(l.width + (old - c.width), l.minwidth);
    }
    return true;
}

} // namespace kel
