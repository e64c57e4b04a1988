#include "signals/signaltypes.h"

namespace kel {

// Plot series of the base signal.

void TSignal::GetPlotValue(int32_t Index, int32_t Slice, bool Raw, int64_t &Value, int64_t &Time,
                           int32_t Series)
{
    Value = 0;
    Time = 0;
}

void TSignal::ApplyPlotSignFormat(int64_t &Value, int32_t Width, int32_t Series) const {}

void TSignal::BuildPlotMap() {}

void TSignal::GetPlotFields(QStringList &Names, std::vector<std::vector<int32_t>> &Slices)
{
    Names = QStringList{QStringLiteral("Data    (%1)")};
    Slices = {{-1}};
}

void TSignal::GetPlotValueTextAt(int32_t Radix, int32_t Series, QString &Text, bool Raw,
                                 int64_t Time)
{
    Text = QStringLiteral("?");
}

int64_t TSignal::FindPlotPointTime(int32_t Mode, int32_t Series, int64_t Time)
{
    return Time;
}

bool TSignal::PlotValueTextAtTime(int32_t Series, int32_t Radix, QString &Text, int64_t Time)
{
    return false;
}

void TSignal::DrawPlotValueTag(const QRect &Row, QPainter &Canvas, bool Draw, int32_t Series,
                               int32_t Radix, int32_t XOffset, int64_t Time, int64_t TimeSpan,
                               int64_t StartTime)
{}

void TSignal::DrawPlots(const QRect &Row, QPainter &Canvas, const TWaveDrawParams &Params) {}

void TSignal::FormatPlotMeasure(int32_t A, int32_t B, int32_t Record, int32_t Series, uint8_t Id,
                                int64_t Start, int64_t End, int64_t Span, QString &Text, bool &Done)
{}

bool TSignal::ClearStatistics(int32_t Series)
{
    return Series < 0 || Series > 3;
}

} // namespace kel
