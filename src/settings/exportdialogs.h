#pragma once

// Notes on this unit:
//
// The export dialogs of subsystem 10: the time-range frame and custom time editor
// (Seltimerange.h), the dialog base (PEDbase.h; the history exports in PEDhistory.cpp) and the
// kinds for Boolean and bus, decoded and merged signals (PEDkinds.h, SGPEDmerged.cpp). They reach
// the managers and the shell's steps through TExportEnvironment (exportenv.h), made from the
// application context. bench/bench_exportdialog.cpp measures the dialog's file writing and the
// history export.

#include "settings/exports/exportenv.h"

namespace kel {

// The dialogs' view of the program: the context's managers and shell steps.
TExportEnvironment ExportEnvironmentOf(const TAppContext &Ctx);

// Opens the export dialogs from the signals' and the table window's export commands
// (SignalHooks.ShowExportDialog, TableExportDialog) and registers the merged export window
// with the window manager ("TPEDmerged", the project's "Export" section). Env is copied; the
// merged windows share one placement record unless Env names one.
void InstallExportDialogs(const TExportEnvironment &Env);
void InstallExportDialogs(TAppContext &Ctx);

// Empties the hooks again (tests).
void UninstallExportDialogs();

} // namespace kel
