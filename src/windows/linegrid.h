#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace kel {

// One column of a line grid.
struct TcolDat
{
    bool sizable = false;   // the user may resize it; its width is persisted
    bool rightgrip = true;  // the grip is the right edge (else the left edge)
    bool autowidth = false; // copied from AutoWidth when initialised
    bool hideable = false;  // its visibility is persisted
    bool visible = true;
    bool optpersist = false; // the option byte is persisted
    int32_t minwidth = 0;    // resize bound, default of a stored width
    int32_t linked = -1;     // resizing changes this column by the opposite amount
    int32_t left = 0;        // x inside the grid, recorded while painting
    int32_t width = 0;
    uint8_t option = 0; // meaning belongs to the window class
    QString text;
};

// One row of a per-row grid.
struct TRowDat
{
    bool sizable = true;
    int32_t top = 0; // recorded while painting
    int32_t height = 0;
    int32_t minheight = 0;
};

// Widths and heights read from a project are limited to this, so a damaged value cannot
// make the grid or its back buffer huge.
constexpr int32_t MaxGridExtent = 16384;

// Page arithmetic of a uniform grid: rows that fit GridHeight (halves rounded to even, one
// more when the rounded count falls short), whether the last row is cut, and the row
// offset of the page centre.
struct TGridPage
{
    int32_t RowsPerPage = 1;
    bool PartialRow = false;
    int32_t CenterRowOffset = 0;
};
TGridPage ComputeGridPage(int32_t GridHeight, int32_t RowHeight);

// Per-row geometry. Top edge (Top) or bottom edge of Row: the sum of the heights of the
// rows before it (plus its own); past the end the last row counts; 0 for a negative row.
int32_t GridRowEdge(const std::vector<TRowDat> &Rows, int32_t Row, bool Top);
// The first row whose bottom edge is at or below Pixel; the last row past all rows; 0 for
// Pixel <= 0 or no rows.
int32_t GridRowAtPixel(const std::vector<TRowDat> &Rows, int32_t Pixel);
// Total width of the visible columns.
int32_t VisibleColumnsWidth(const std::vector<TcolDat> &Columns);
// Integer division rounded up (Den > 0).
int32_t DivCeil(int32_t Num, int32_t Den);

// Column hit test at grid x Gx (scroll offset included), with the columns' left edges
// laid out from 0: the column under it, and whether it is on a sizable column's grip
// (right grip right-3..right, left grip left-2..left+1).
struct TColumnHit
{
    int32_t Column = -1;
    bool OnGrip = false;
};
TColumnHit HitTestColumns(std::vector<TcolDat> &Columns, int32_t Gx);

// The width a resize gives column Col (never below Unit or its minimum), and the
// opposite change of its linked column (never below that column's minimum). False when
// the column may not be resized.
bool ApplyColumnWidth(std::vector<TcolDat> &Columns, int32_t Col, int32_t Width, int32_t Unit);

} // namespace kel
