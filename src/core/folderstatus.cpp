#include "core/folderstatus.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcFolders, "kel.folders")

namespace kel {

namespace {
TFolderStatusHook *s_hook = nullptr;
constexpr uint32_t ButtonOK = 1u << 2;
} // namespace

void SetFolderStatusHook(TFolderStatusHook *Hook)
{
    s_hook = Hook;
}

TFolderStatusHook *FolderStatusHook()
{
    return s_hook;
}

void FolderMessage(const QString &Msg, int DlgType)
{
    if (s_hook) {
        s_hook->MessageDlg(Msg, DlgType, ButtonOK);
    } else {
        qCWarning(lcFolders, "%s", qUtf8Printable(Msg));
    }
}

} // namespace kel
