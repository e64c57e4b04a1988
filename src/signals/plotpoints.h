#pragma once

#include <cstdint>

namespace kel {

class TSignal;
class TplotMap;

// Point lookups shared by the plot drawing, value texts and plot measurements.

// The plot map sequence whose points plot series Series shows: a decoded signal compiles
// one sequence per series, a plain signal compiles the first series' sequence for all four.
int PlotMapSeries(TSignal &Signal, int Series);

// Moves Index to the point of map series MapSeries at Index, else the one before it, else the
// one after it; makes MapSeries the map's current series. False when the series has none.
bool SeekPlotPoint(TplotMap &Map, int MapSeries, int &Index, uint8_t &Slice);

// The value plot series Series shows at Time: the point at or before Time, or between it and
// the next point when the series interpolates. False when no point lies at or before Time;
// with TagRules also when an interpolating series has no point after Time.
bool PlotSeriesValueAt(TSignal &Signal, int Series, int64_t Time, bool TagRules, int64_t &Value);

} // namespace kel
