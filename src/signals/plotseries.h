#pragma once

#include "core/tcolor.h"

#include <QString>
#include <cstdint>

namespace kel {

// Colours of the plot value tags: box and text.
extern TColor PlotTagColor;
extern TColor PlotTagFontColor;

// One plot series of a signal shown as a plot. The defaults are those of a new signal's
// first series; TPlotSeriesRec::Default gives those of series 0..3.
struct TPlotSeriesRec
{
    QString name = QStringLiteral("Series 1");
    int32_t bits = 8;
    int64_t zeroOffset = 0;
    int32_t basePosition = 0; // pixel row of the zero line, stored by each drawing
    bool interpolate = false;
    TColor color = 0x000000;
    double gain = 1.0;
    int32_t verticalOffset = 0; // percent of the row height
    bool showBaseLine = true;
    bool enabled = true;
    uint8_t signFormat = 0; // 0 unsigned, 1 two's complement, 2 sign and magnitude, 3 offset
    int32_t fieldSelection = 0;
    int32_t sliceSelection = 0;
    bool sync = true;
    QString sequence;         // plot sequence text; empty reads as "P"
    uint8_t compileState = 0; // 0 not compiled, 1 compiled, 2 error (not stored)
    QString compileError;
    QString expectedTokens;

    static TPlotSeriesRec Default(int Series);
};

inline TPlotSeriesRec TPlotSeriesRec::Default(int Series)
{
    static constexpr TColor colors[4] = {0x000000, 0x0000FF, 0x008000, 0xFF0000};
    TPlotSeriesRec rec;
    rec.name = QStringLiteral("Series %1").arg(Series + 1);
    rec.color = colors[Series & 3];
    rec.enabled = Series == 0;
    return rec;
}

} // namespace kel
