#pragma once

#include <QString>
#include <cstdint>

namespace kel {

// Measurement ids, shared with the application's measurement item table.
enum TMeasureId : uint8_t
{
    MM_TIMEPERIOD = 0,
    MM_PERIODFREQUENCY = 1,
    MM_TRANSITIONCOUNT = 2,
    MM_TRANSITIONFREQUENCY = 3,
    MM_DURATIONAVERAGE = 4,
    MM_DURATIONMIN = 5,
    MM_DURATIONMAX = 6,
    MM_DURATIONHIGH = 7,
    MM_DURATIONHIGHMIN = 8,
    MM_DURATIONHIGHMAX = 9,
    MM_DURATIONLOW = 10,
    MM_DURATIONLOWMIN = 11,
    MM_DURATIONLOWMAX = 12,
    MM_DUTYHIGH = 13,
    MM_DUTYLOW = 14,
    MM_DUTYHIGHLOW = 15,
    MM_VALUEAVERAGE = 16,
    MM_VALUEMAXMIN = 17,
    MM_VALUELOWEST = 18,
    MM_VALUEHIGHEST = 19,
    MM_FIELDCOUNT = 20,
    MM_FRAMECOUNT = 21,
    MM_FIELDFREQUENCY = 22,
    MM_FRAMEFREQUENCY = 23,
    MM_FRAMEDURATIONMIN = 24,
    MM_FRAMEDURATIONMAX = 25,
    MM_FRAMEDURATIONAVERAGE = 26,
    MM_AMPLITUDE = 27,
    MM_CYCLEMIN2MAX = 28,
    MM_CYCLECOUNT = 29,
    MM_CYCLEPERIOD = 30,
    MM_CYCLEPERIODMIN = 31,
    MM_CYCLEPERIODMAX = 32,
    MM_CYCLEFREQUENCY = 33,
    MM_CYCLEFREQUENCYMIN = 34,
    MM_CYCLEFREQUENCYMAX = 35,
    MM_CYCLEHIGH = 36,
    MM_CYCLELOW = 37,
    MM_CYCLEOVER = 38,
    MM_CYCLEUNDER = 39,
    MM_PERIODBEGIN = 40,
    MM_PERIODEND = 41,
};

constexpr int32_t MeasureItemCount = 42;

// Source kinds of a measurement (ComputeMeasurement's Source) and their bits in
// MeasureItemSources: 0 Boolean, 1 bus, 2 decoded, 3..6 plot series 1..4.
enum : uint8_t
{
    MSRC_BOOLEAN = 0,
    MSRC_BUS = 1,
    MSRC_DECODED = 2,
    MSRC_PLOT1 = 3,
};

// The measurement name of an id ("Time Period" .. "Period End"); empty outside 0..41.
QString MeasureItemName(int32_t Id);
// The set of source kinds an id applies to, one bit per kind; 0 outside 0..41.
uint8_t MeasureItemSources(int32_t Id);

} // namespace kel
