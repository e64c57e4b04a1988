#include "core/LAData.h"
#include "core/cfgclass.h"
#include "core/channelmodes.h"

#include <QDateTime>
#include <algorithm>

namespace kel {

namespace {

const QString KeyChannelMode = QStringLiteral("CHMode");
const QString KeySampleCount = QStringLiteral("SampleCount");
const QString KeyTriggerSample = QStringLiteral("TriggerSample");
const QString KeyFetchDate = QStringLiteral("FetchDate");

// Milliseconds from 1899-12-30 00:00 local time to now.
int64_t nowSinceDateEpoch()
{
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    const QDateTime now = QDateTime::currentDateTime();
    return epoch.msecsTo(now) + int64_t(now.offsetFromUtc()) * 1000;
}

} // namespace

void TLADataBuff::SaveToCfg(Tcfg &Target) const
{
    for (int ch = 0; ch < kModeChannels; ++ch)
        Target.AddInt64(KeyChannelMode + QString::number(ch), CaptureChannelModes[ch]);
    Target.AddInt64(KeySampleCount, Count);
    Target.AddInt64(KeyTriggerSample, TriggerIndex);
    Target.AddInt64(KeyFetchDate, FetchDate);
}

bool TLADataBuff::LoadFromCfg(const Tcfg &Source)
{
    Clear();
    ClearCaptureChannelModes();
    for (int ch = 0; ch < kModeChannels; ++ch)
        CaptureChannelModes[ch] =
            uint16_t(Source.ReadInt64(KeyChannelMode + QString::number(ch), kAnyChannelMode));
    Clear();

    const int64_t stored = std::max<int64_t>(Source.ReadInt64(KeySampleCount, 0), 0);
    const int32_t capacity = SetCapacity(stored);
    Count = int32_t(std::min<int64_t>(stored, capacity));
    FTruncated = stored > Count;

    const int64_t trigger = Source.ReadInt64(KeyTriggerSample, 0);
    TriggerIndex = int32_t(std::max<int64_t>(std::min<int64_t>(trigger, Count - 1), 0));

    FetchDate = Source.ReadInt64(KeyFetchDate, 0);
    if (FetchDate == 0)
        FetchDate = nowSinceDateEpoch();
    CaptureFetchDate = FetchDate;
    return !FTruncated;
}

} // namespace kel
