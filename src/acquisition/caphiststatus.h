#pragma once

// Status windows and message boxes of the capture history, through the device layer's status
// hook (acquisition/devicestatus.h: the status-window service of the run, or a fake in tests).

#include "acquisition/devicestatus.h"
#include "core/capturescale.h"
#include "core/dialogtypes.h"
#include "core/quantitytexts.h"
#include "core/timetexts.h"
#include "platform/clock.h"

#include <QDateTime>
#include <QString>
#include <algorithm>
#include <cmath>

namespace kel::caphist {

inline int ShowBox(const QString &Msg, TMsgDlgType Type, TMsgDlgButtons Buttons = mbOK)
{
    return DeviceMessage(Msg, Type, Buttons, Buttons & mbOK ? mrOk : mrCancel);
}

inline int32_t OpenStatus(uint8_t Kind, int32_t Max, const QString &Message)
{
    TDeviceStatusHook *h = DeviceStatus();
    return h ? h->Open(Kind, 500, Max, 0, Message, {}) : 0;
}

// True when the window was cancelled.
inline bool StatusText(int32_t Id, uint8_t Kind, const QString &Text)
{
    TDeviceStatusHook *h = DeviceStatus();
    return h && Id != 0 && h->SetText(Id, Kind, Text, true);
}

inline bool StatusValue(int32_t Id, uint8_t Kind, int32_t Value)
{
    TDeviceStatusHook *h = DeviceStatus();
    return h && Id != 0 && h->SetValue(Id, Kind, Value, true);
}

inline void CloseStatus(int32_t Id, int32_t MinShowMs)
{
    if (TDeviceStatusHook *h = DeviceStatus(); h && Id != 0)
        h->Close(Id, MinShowMs);
}

// A duration in milliseconds as a time text.
inline QString MsText(int64_t Ms)
{
    QString s;
    FormatTimeSpan(s, Ms * 1000000 * std::max(TimeScale, 1));
    return s;
}

// The running rate of a transfer of capture records, in records per millisecond, and its
// progress text: Verb ("Translated", "Extracted") + ": 3.4M of 12M Transistions, ...".
struct TRecordRate
{
    QString Verb = QStringLiteral("Translated");
    int64_t Start = NowMs();
    int64_t LastAt = Start;
    int64_t LastDone = 0;
    double Average = 0;

    static QString Count(int64_t N)
    {
        QString s;
        FormatCount(true, s, N);
        return s;
    }
    // The text before the first update.
    QString FirstText(int64_t Total) const
    {
        return Verb + QStringLiteral(": 0 of ") + Count(Total) +
               QStringLiteral(" Transistions,  Rate: 0/ps\rEstimated Time Remaining: "
                              "unknown\rElapsed Time: unknown");
    }
    QString Text(int64_t Done, int64_t Total)
    {
        const int64_t now = NowMs();
        const double whole = double(Done) / double(std::max<int64_t>(now - Start, 1));
        const double part = double(Done - LastDone) / double(std::max<int64_t>(now - LastAt, 1));
        const double r = std::nearbyint((whole + part) / 2);
        Average = Average > 0 ? std::nearbyint((Average + r) / 2) : r;
        LastAt = now;
        LastDone = Done;
        const QString remaining = Average > 0 ? MsText(int64_t(double(Total - Done) / Average))
                                              : QStringLiteral("unknown");
        return Verb + QStringLiteral(": ") + Count(Done) + QStringLiteral(" of ") + Count(Total) +
               QStringLiteral(" Transistions,  Rate: ") + QString::number(int64_t(1000 * Average)) +
               QStringLiteral("/ps\rEstimated Time Remaining: ") + remaining +
               QStringLiteral("\rElapsed Time: ") + MsText(now - Start);
    }
};

// Milliseconds since 1899-12-30 (local time) as a date and time.
inline QDateTime DateOfStamp(int64_t Ms)
{
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::LocalTime);
    return epoch.addMSecs(Ms);
}

} // namespace kel::caphist
