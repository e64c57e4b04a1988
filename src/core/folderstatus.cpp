#include "core/folderstatus.h"

#include "core/animateman.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcFolders, "kel.folders")

namespace kel {

namespace {

// The status-window service of the run.
class TAnimanStatus : public TFolderStatusHook
{
public:
    int32_t Open(uint8_t Kind, int32_t DelayMs, int32_t Max, int32_t Options,
                 const QString &Message, const QString &Detail) override
    {
        TAniman *a = Animan();
        return a ? a->Open(Kind, DelayMs, Max, Options, Message, Detail) : 0;
    }
    bool SetText(int32_t Id, uint8_t Kind, const QString &Text, bool Pump) override
    {
        TAniman *a = Animan();
        return a && Id != 0 && a->SetText(Id, Kind, Text, Pump);
    }
    bool SetValue(int32_t Id, uint8_t Kind, int32_t Value, bool Pump) override
    {
        TAniman *a = Animan();
        return a && Id != 0 && a->SetValue(Id, Kind, Value, Pump);
    }
    int32_t Close(int32_t Id, int32_t MinShowMs) override
    {
        TAniman *a = Animan();
        return a ? a->Close(Id, MinShowMs) : 0;
    }
    int MessageDlg(const QString &Msg, int DlgType, uint32_t Buttons) override
    {
        TAniman *a = Animan();
        return a ? a->MessageDlg(Msg, static_cast<TMsgDlgType>(DlgType), Buttons) : mrCancel;
    }
};

TFolderStatusHook *s_hook = nullptr;

} // namespace

void SetFolderStatusHook(TFolderStatusHook *Hook)
{
    s_hook = Hook;
}

TFolderStatusHook *FolderStatusHook()
{
    static TAnimanStatus service;
    if (s_hook) {
        return s_hook;
    }
    return Animan() ? &service : nullptr;
}

void FolderMessage(const QString &Msg, int DlgType)
{
    if (TFolderStatusHook *h = FolderStatusHook()) {
        h->MessageDlg(Msg, DlgType, mbOK);
    } else {
        qCWarning(lcFolders, "%s", qUtf8Printable(Msg));
    }
}

} // namespace kel
