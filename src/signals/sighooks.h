#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace kel {

class TSignal;

// Services of the editors and dialogs above the signal model. The shell fills them when
// it creates the managers; tests fill them with fakes. An empty hook does nothing.
struct TSignalHooks
{
    // The property editor of Boolean and bus signals, shown modally. Returns whether the
    // edit was confirmed; Changed tells whether the signal was changed.
    std::function<bool(TSignal &Signal, QWidget *Owner, bool &Changed, int X, int Y)>
        EditProperties;
    // The export dialog of a signal; Path is the destination in folder-macro form and
    // takes the dialog's path back.
    std::function<void(TSignal &Signal, QString &Path, const QString &ExportName)> ShowExportDialog;
    // Whether the analyser's driver of the moment can clock by state (decoded signals' state
    // mode); empty: no driver that can.
    std::function<bool()> DriverHasStateMode;
};

extern TSignalHooks SignalHooks;

} // namespace kel
