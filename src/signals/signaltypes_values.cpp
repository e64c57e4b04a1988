#include "signals/signaltypes.h"

#include "core/LAData.h"

#include <QImage>
#include <QPainter>

namespace kel {

// Values, edges and index navigation of the base signal.

void TSignal::SampleToText(int32_t Radix, QString &Text, int64_t Sample)
{
    Text =
        Ignored ? QStringLiteral("Ignored") : QString::number(SampleToValue(Sample), 16).toUpper();
}

int64_t TSignal::GetValueAt(int64_t Time)
{
    return 0;
}

void TSignal::GetValueTextAt(QString &Text, int64_t Time)
{
    Text = Ignored ? QStringLiteral("Ignored") : QString();
}

void TSignal::FormatValueAtTime(int32_t Radix, bool Prefixed, QString &Text, int64_t Time)
{
    Text.clear();
}

bool TSignal::GetValuesAround(int32_t Shift, int32_t Count, std::vector<int64_t> &Values,
                              std::vector<int64_t> &Times, int64_t Centre, int64_t Step)
{
    return false;
}

bool TSignal::GetValueTextsAround(int32_t Shift, int32_t Count, QStringList &Lines,
                                  std::vector<int64_t> &Times, int64_t Centre)
{
    return false;
}

void TSignal::GetDecodedTextAt(int32_t Radix, int32_t Column, QString &Text, int64_t Time)
{
    Text.clear();
}

int64_t TSignal::GetFirstEdgeTime()
{
    return CaptureFirstTime;
}

void TSignal::SkipEdges(int32_t Kind, int32_t Count, int64_t &EndTime, int64_t &Time)
{
    EndTime = CaptureFirstTime;
}

int64_t TSignal::FindEdge(int32_t Direction, int64_t Time)
{
    return Time;
}

bool TSignal::FindPattern(int32_t Direction, int64_t &FoundTime, int64_t &Duration, int32_t &Index,
                          int64_t From)
{
    return false;
}

int32_t TSignal::GetIndexCount(int32_t Level)
{
    const TLADataBuff *buffer = Buffer();
    return buffer ? buffer->Count : 0;
}

int64_t TSignal::GetIndexTime(int32_t Index, int32_t Level, bool Clamp)
{
    return NoValue;
}

int32_t TSignal::GetIndexAtTime(int32_t Level, bool Clamp, int64_t Time)
{
    return 0;
}

void TSignal::StepBack(int32_t &Index, int32_t Count, int32_t Level) {}

void TSignal::StepForward(int32_t &Index, int32_t Count, int32_t Level) {}

void TSignal::GetIndexesAround(int32_t Shift, int32_t CentreRow, std::vector<int32_t> &Indexes,
                               std::vector<int64_t> &Times, int32_t Count, int32_t Level,
                               int64_t Centre)
{
    Indexes.assign(static_cast<size_t>(std::max(0, Count)), -1);
    Times.assign(static_cast<size_t>(std::max(0, Count)), NoValue);
}

int32_t TSignal::FindIndexEntry(int64_t Time)
{
    return 0;
}

void TSignal::GetPreviewRange(int64_t &First, int64_t &PreviewEnd, bool &ProcessNow,
                              int32_t &LastIndex)
{
    First = 0;
    PreviewEnd = 0;
    LastIndex = 0;
}

bool TSignal::ExtendPreviewRange(bool Reprocess, int64_t Time)
{
    ProcessingLimit = 0;
    PreviewProcessedTo = -1;
    PreviewLimit = 0;
    return false;
}

void TSignal::DrawNoDataMessage(const QRect &Rect, QPainter &Canvas) {}

void TSignal::DrawRowMessage(const QRect &Rect, QPainter &Canvas, const QString &Text) {}

void TSignal::DrawPreview(QImage &Bitmap, const TWaveDrawParams &Params, const QRect &Rect) {}

} // namespace kel
