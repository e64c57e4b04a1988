#pragma once

// Notes on this unit:
//
// The export dialogs of subsystem 10: the time-range frame and custom time editor
// (Seltimerange.h), the dialog base (PEDbase.h; the history exports in PEDhistory.cpp) and the
// kinds for Boolean and bus, decoded and merged signals (PEDkinds.h, SGPEDmerged.cpp). They reach
// the managers and the shell's steps through TExportEnvironment (exportenv.h), which the program
// (app/main.cpp) fills from the main form. bench/bench_exportdialog.cpp measures the dialog's file
// writing and the history export.

#include "settings/exportenv.h"

namespace kel {

// Opens the export dialogs from the signals' and the table window's export commands
// (SignalHooks.ShowExportDialog, TableExportDialog) and registers the merged export window
// with the window manager ("TPEDmerged", the project's "Export" section). Env is copied.
void InstallExportDialogs(const TExportEnvironment &Env);

// Empties the hooks again (tests).
void UninstallExportDialogs();

} // namespace kel
