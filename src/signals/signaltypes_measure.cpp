#include "signals/signaltypes.h"

namespace kel {

// Measurements of the base signal.

bool TSignal::ComputeValueStats(int32_t Record, int64_t From, int64_t To)
{
    return false;
}

bool TSignal::ComputeTransitionCount(int32_t Record, int64_t From, int64_t To)
{
    return false;
}

bool TSignal::ComputeDurationStats(int32_t Record, int64_t From, int64_t To)
{
    return false;
}

bool TSignal::ComputeCycleMinMax(int32_t Record, int64_t From, int64_t To)
{
    return false;
}

void TSignal::ComputeMeasurement(int32_t A, int32_t B, int64_t T1, int64_t T2, int64_t Mask,
                                 uint8_t Source, uint8_t Id, int32_t Record, bool &Done,
                                 QString &Text, int64_t &MarkTime)
{
    Done = false;
    MarkTime = std::numeric_limits<int64_t>::min();
}

void TSignal::FormatBoolMeasure(int32_t A, int32_t B, int64_t Start, int64_t End, int64_t Span,
                                uint8_t Id, int64_t Mask, int32_t Record, bool &Done, QString &Text,
                                int64_t &MarkTime)
{}

void TSignal::FormatBusMeasure(int32_t A, int32_t B, int64_t Start, int64_t End, int64_t Span,
                               uint8_t Id, int64_t Mask, int32_t Record, bool &Done, QString &Text,
                               int64_t &MarkTime)
{}

void TSignal::FormatParsedMeasure(int32_t A, int32_t B, int64_t Start, int64_t End, int64_t Span,
                                  uint8_t Id, int64_t Mask, int32_t Record, bool &Done,
                                  QString &Text, int64_t &MarkTime)
{
    Done = false;
}

int32_t TSignal::QuickMeasureAt(int64_t &T1, QString &Text, int64_t &T3, int64_t &T2, int64_t Range,
                                int64_t Time)
{
    return 0;
}

int32_t TSignal::GetQuickMeasureCount()
{
    return 0;
}

void TSignal::GetQuickMeasureText(int32_t Record, int32_t ItemId, QString &Text, int64_t From,
                                  int64_t To)
{
    Text = QStringLiteral("None Available");
}

int32_t TSignal::GetQuickMeasureId(int32_t Index)
{
    return -1;
}

void TSignal::ClearMeasurements(int32_t Record, bool All) {}

} // namespace kel
