#include "signals/signaltypes.h"

namespace kel {

// Export rows of the base signal.

void TSignal::ExportData(int32_t Zoom, bool Exporting, int64_t From, int64_t Stop, int64_t Limit,
                         bool &Abort)
{}

void TSignal::OpenExport()
{
    ShowExportDialog(ExPath, QStringLiteral("Signal"));
}

void TSignal::ShowExportDialog(QString &Path, const QString &ExportName)
{
    if (SignalHooks.ShowExportDialog)
        SignalHooks.ShowExportDialog(*this, Path, ExportName);
}

void TSignal::ExportExample(bool &Abort, int32_t Zoom, int64_t LineCount, int64_t To, int64_t From)
{}

} // namespace kel
