#pragma once

#include <QString>
#include <cstdint>

namespace kel {

// What the folder and file routines need of the status-window service: status windows
// by kind and id, and message boxes. By default it is the service of the run (TAniman
// registers itself while it lives); tests install a fake. Without either, nothing is shown
// (messages go to the log) and nothing reports a cancel.
class TFolderStatusHook
{
public:
    virtual ~TFolderStatusHook() = default;
    // Kind: a TStatusKind (core/dialogtypes.h). Returns the window id, 0 for none.
    virtual int32_t Open(uint8_t Kind, int32_t DelayMs, int32_t Max, int32_t Options,
                         const QString &Message, const QString &Detail) = 0;
    // Kind: a TStatusText or TStatusValue code. Both return the stop flag (finished or cancelled).
    virtual bool SetText(int32_t Id, uint8_t Kind, const QString &Text, bool Pump) = 0;
    virtual bool SetValue(int32_t Id, uint8_t Kind, int32_t Value, bool Pump) = 0;
    virtual int32_t Close(int32_t Id, int32_t MinShowMs) = 0;
    // DlgType 0 warning, 2 information; Buttons bit 2 OK. Returns the modal result.
    virtual int MessageDlg(const QString &Msg, int DlgType, uint32_t Buttons) = 0;
};

// Replaces the service (null: back to the service of the run).
void SetFolderStatusHook(TFolderStatusHook *Hook);
// The service of the run (null: none). Set by the status-window manager.
void SetFolderStatusService(TFolderStatusHook *Service);
// The hook in use, null when there is no service.
TFolderStatusHook *FolderStatusHook();

// A message box through the hook, or the log when there is none.
void FolderMessage(const QString &Msg, int DlgType);

} // namespace kel
