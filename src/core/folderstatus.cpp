#include "core/folderstatus.h"

#include "core/dialogtypes.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcFolders, "kel.folders")

namespace kel {

namespace {

TFolderStatusHook *s_hook = nullptr;
TFolderStatusHook *s_service = nullptr;

} // namespace

void SetFolderStatusHook(TFolderStatusHook *Hook)
{
    s_hook = Hook;
}

void SetFolderStatusService(TFolderStatusHook *Service)
{
    s_service = Service;
}

TFolderStatusHook *FolderStatusHook()
{
    return s_hook ? s_hook : s_service;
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
