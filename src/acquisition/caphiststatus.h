#pragma once

// Status windows and message boxes of the capture history, through the folder-status
// service (the status-window service of the run, or a fake in tests).

#include "core/capturescale.h"
#include "core/dialogtypes.h"
#include "core/folderstatus.h"
#include "core/timetexts.h"

#include <QDateTime>
#include <QString>
#include <algorithm>

namespace kel::caphist {

inline int ShowBox(const QString &Msg, TMsgDlgType Type, TMsgDlgButtons Buttons = mbOK)
{
    TFolderStatusHook *h = FolderStatusHook();
    if (!h) {
        FolderMessage(Msg, Type);
        return Buttons & mbOK ? mrOk : mrCancel;
    }
    return h->MessageDlg(Msg, Type, Buttons);
}

inline int32_t OpenStatus(uint8_t Kind, int32_t Max, const QString &Message)
{
    TFolderStatusHook *h = FolderStatusHook();
    return h ? h->Open(Kind, 500, Max, 0, Message, {}) : 0;
}

// True when the window was cancelled.
inline bool StatusText(int32_t Id, uint8_t Kind, const QString &Text)
{
    TFolderStatusHook *h = FolderStatusHook();
    return h && Id != 0 && h->SetText(Id, Kind, Text, true);
}

inline bool StatusValue(int32_t Id, uint8_t Kind, int32_t Value)
{
    TFolderStatusHook *h = FolderStatusHook();
    return h && Id != 0 && h->SetValue(Id, Kind, Value, true);
}

inline void CloseStatus(int32_t Id, int32_t MinShowMs)
{
    if (TFolderStatusHook *h = FolderStatusHook(); h && Id != 0)
        h->Close(Id, MinShowMs);
}

// A duration in milliseconds as a time text.
inline QString MsText(int64_t Ms)
{
    QString s;
    FormatTimeSpan(s, Ms * 1000000 * std::max(TimeScale, 1));
    return s;
}

// Milliseconds since 1899-12-30 (local time) as a date and time.
inline QDateTime DateOfStamp(int64_t Ms)
{
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::LocalTime);
    return epoch.addMSecs(Ms);
}

} // namespace kel::caphist
