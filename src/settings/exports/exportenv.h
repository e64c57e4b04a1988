#pragma once

#include "app/appcontext.h"

#include <QString>
#include <cstdint>
#include <functional>

class QWidget;

namespace kel {

class TCapman;
struct TFormPosRec;
class TLAData;
class TSigMan;
class TWinMan;

// What the export dialogs reach of the program: the managers, and the shell's steps that a
// history export runs when it makes a stored capture current. Made from the application
// context by the installer (ExportEnvironmentOf); tests fill it over fakes. An empty step does
// nothing.
struct TExportEnvironment
{
    TSigMan *SigMan = nullptr;
    TCapman *History = nullptr;
    TLAData *CaptureData = nullptr;
    TWinMan *WinMan = nullptr;
    QWidget *Owner = nullptr; // owner of the modal dialogs (the main form)
    // The placement last recorded for the merged export windows (kept for the whole run).
    TFormPosRec *Placement = nullptr;
    // The time-reference table refreshed from the views and markers.
    std::function<void()> RefreshTimeSpans;
    // Every signal decoded anew over the capture in the store, the windows told.
    std::function<void(int64_t Value)> CaptureDataChanged;
    std::function<void(bool Modified)> SetModified;
    // The capture shown changed: the history bar and the history figures follow.
    std::function<void()> HistoryChanged;
    // The save-file dialog: the chosen path, empty for Cancel.
    using TSaveSpec = TFileDialogSpec;
    std::function<QString(const TSaveSpec &Spec)> SaveFileDialog;
};

} // namespace kel
