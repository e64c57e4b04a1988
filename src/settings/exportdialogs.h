#pragma once

#include "settings/exportenv.h"

namespace kel {

// Opens the export dialogs from the signals' and the table window's export commands
// (SignalHooks.ShowExportDialog, TableExportDialog) and registers the merged export window
// with the window manager ("TPEDmerged", the project's "Export" section). Env is copied.
void InstallExportDialogs(const TExportEnvironment &Env);

// Empties the hooks again (tests).
void UninstallExportDialogs();

} // namespace kel
