#pragma once

// The application context: what the libraries above the shell (search, trigger, settings)
// reach of the program. The main form fills one context in FormCreate and hands it to every
// installer of an upper library; the managers it names live as long as the form. An upper
// library includes this header and app/appservices.h, nothing else of app (the layering test
// says so). Tests may build a context over fakes, without a main form.
//
// Services are reached through Services, never kept: an installer replaces them. The request
// queue itself is core/requestqueue.h (PostRequest); Requests is the dispatcher's table of
// handlers, where an upper library registers the codes it serves.

#include "app/appservices.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace kel {

class TAniman;
class TCapman;
class TFocusMan;
class TKMHW;
class TKMobj;
class TLAData;
class TLinkMan;
class TMarkers;
class TParrot;
class TPlugins;
class TSearchMan;
class TSigMan;
class TWinMan;
struct TRequerecord;

// What a file dialog of the shell asks for (Filter: "Caption (*.a)|*.a|...").
struct TFileDialogSpec
{
    QString Title;
    QString Filter;
    QString Folder;
    QString FileName;
    QString DefaultExt;
    bool Save = false;
};

// The request dispatcher's table: one handler for each REQ_* code (core/requestqueue.h).
// Each part of the main form registers the codes it serves; an upper library may register
// through the context. A code without a handler is dropped.
class TRequestTable
{
public:
    // Slot: the queue slot the request came from (for RequeueRequest).
    using THandler = std::function<void(TRequerecord &Req, int32_t Slot)>;
    // Replaces the code's handler (an empty one removes it).
    void Register(uint8_t Code, THandler Handler);
    bool Has(uint8_t Code) const { return static_cast<bool>(FHandlers[Code]); }
    // False when the code has no handler.
    bool Run(TRequerecord &Req, int32_t Slot) const;

private:
    THandler FHandlers[256];
};

// Where the services of appservices.h live: each starts with its least-behaviour default
// and is replaced when its subsystem installs it. The main form is the host of the program.
class TServiceHost
{
public:
    virtual ~TServiceHost() = default;
    virtual TSearchService &Search() = 0;
    virtual TSettingsService &Settings() = 0;
    virtual TSoundService &Sound() = 0;
    virtual void SetSearchService(std::unique_ptr<TSearchService> Service) = 0;
    virtual void SetSettingsService(std::unique_ptr<TSettingsService> Service) = 0;
    virtual void SetSoundService(std::unique_ptr<TSoundService> Service) = 0;
    virtual void SetTriggerService(std::unique_ptr<TTriggerService> Service) = 0;
};

struct TAppContext
{
    TLAData *CaptureData = nullptr; // the capture store
    TSigMan *SigMan = nullptr;
    TMarkers *Markers = nullptr;
    // The link groups (core/NotifyListClass.h's LinkGroups).
    const std::vector<std::unique_ptr<TLinkMan>> *LinkGroups = nullptr;
    TKMobj *Capture = nullptr;  // the capture controller; it owns the driver
    TCapman *History = nullptr; // the capture history
    TWinMan *WinMan = nullptr;
    TFocusMan *FocusMan = nullptr;
    TParrot *Parrot = nullptr;
    TAniman *Animan = nullptr; // the status-window service
    TPlugins *Plugins = nullptr;
    TRequestTable *Requests = nullptr;
    TServiceHost *Services = nullptr;
    // Filled by InstallSearchManager; null before.
    TSearchMan *SearchMan = nullptr;
    // Shows the main form's cable pin-out window, created on first use.
    std::function<void()> ShowPinout;
    // Lays the pin-out window out anew for the current hardware mode when it exists.
    std::function<void()> UpdatePinout;
    // The main form: owner of the upper libraries' modal dialogs.
    QWidget *MainForm = nullptr;
    // Steps of the shell (an empty one does nothing). The time-reference table from the views
    // and markers:
    std::function<void()> UpdateTimeSpans;
    // Every signal decoded anew over the capture in the store, the windows told.
    std::function<void(int64_t Value)> CaptureDataChanged;
    std::function<void(bool Modified)> SetModified;
    // The file dialog: the chosen path, empty for Cancel.
    std::function<QString(const TFileDialogSpec &Spec)> RunFileDialog;
    // The capture shown changed: the history bar and the history figures follow.
    std::function<void()> HistoryChanged;

    // The analyser's driver of the moment (null without a controller or driver).
    TKMHW *Driver() const;
    // Group Index of the link groups, null when there is none.
    TLinkMan *LinkGroup(int32_t Index) const;
};

} // namespace kel
