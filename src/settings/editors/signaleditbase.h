#pragma once

// The modal property editor of one signal (Boolean and bus signals; the base of the
// parsed-signal editor). It edits the signal in place while it is open: name, disable,
// invert, state mode, plot output, channels, colours and the plot series; a preview strip
// shows the signal decoded over a preview range. OK (and the title's close button) checks the
// channel counts of every group; Cancel and Escape close with Cancel. A new or re-enabled
// signal is processed for the preview when the editor opens, and every re-decode first checks
// the signal's channels against the capture. The opener keeps the
// signal's definition and restores it after Cancel; the editor never reverts anything.
//
// Units: SEbitSel.h (channel bit selector), modeexframe.h (preview strip), plotoptionedit.h and
// ploteditseries.h (plot-series pages), sigeditparse.h (parsed-signal editor), rtfviewer.h (notes
// viewer), signaleditinstall.cpp (the installer). InstallSignalEditors makes the editors answer
// TSignal::EditProperties (the Boolean and bus hook and the parsed-signal editor); the program
// (app/main.cpp) fills the environment from the application context and adds the views and the
// pin-out window.
//
// Name edits: the 12 characters a file name cannot hold become "_" as they are typed; a pasted
// text and the name at OK also lose a trailing full stop or blank ("_"), so "v1.2" can be typed.

#include "core/tcolor.h"

#include <QDialog>
#include <QPoint>
#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;

namespace kel {

class TChanSelHdr1;
class TOurPaintBox;
class TParrot;
class TPlotSeriesEdit;
class TRTFform;
class TSigEditBitSel1;
class TSigMan;
class TSignal;
class Tmodeframe1;
class Twavegridwin;
class ThwoCHANRec;

// What the editors reach of the program.
struct TSigEditEnvironment
{
    TSigMan *SigMan = nullptr;
    TParrot *Parrot = nullptr;
    // The view the preview strip copies its window from: the focused waveform view when it
    // belongs to a link group, else the main one (null: no preview window).
    std::function<Twavegridwin *()> PreviewView;
    // Opens the cable pin-out window of the main form and returns it; closes (frees) it.
    std::function<QWidget *()> ShowPinout;
    std::function<void()> ClosePinout;
};

struct TAppContext;
// The managers of the context; the shell adds the views and the pin-out window.
TSigEditEnvironment SigEditEnvironmentOf(const TAppContext &Context);

class TFocusMan;
// The focused waveform view when it belongs to a link group, else MainView's.
Twavegridwin *SignalEditorPreviewView(TFocusMan *Focus, QWidget *MainView);

void InstallSignalEditors(const TSigEditEnvironment &Env);
void UninstallSignalEditors();

// The notes file of a signal type: TypeName + ".rtf" in the program's plug-in folder, else in
// the user's; empty when neither exists or the name could leave the folder.
QString SignalNotesPath(const QString &TypeName);

// The message for a channel group whose selected count lies outside Min..Max.
QString ChannelCountMessage(const QString &Group, int32_t Min, int32_t Max);

class TSigBaseEdit : public QDialog
{
public:
    TSigBaseEdit(const TSigEditEnvironment &Env, QWidget *Owner);
    ~TSigBaseEdit() override;

    virtual void SetSignal(TSignal *Signal);
    virtual void LoadControls();
    virtual void RefreshPreview();
    virtual void Redecode();
    virtual void SetupChannelHeader();
    virtual void CreateBitSelectors();
    virtual void CollapseChannelFrames() {}
    virtual void ChannelFrameExpanded(QWidget *) {}
    virtual void ChannelFrameCollapsed(QWidget *) {}
    virtual void SetChannelMask(int64_t Mask);
    virtual void CommitChanges();

    // The edit reached the signal: re-decode when previewing; true when the preview should
    // be refreshed.
    bool UpdatePreviewData();
    void PreviewRangeChanged();
    void ShowChannelHint(const QString &Text);
    // OK: true (and accepted) when every channel group holds a valid count.
    bool TryAccept();
    void CancelEdit();
    bool ShowSignalNotes();
    void ShowHelp();
    void ColorChanged(TColor Color, int32_t Tag);
    void ChooseColor(int32_t Tag);
    void ResetColors();
    void NameEdited(const QString &Text);
    void PreviewToggled(bool On);
    virtual void RefreshClicked();
    virtual void StateModeToggled(bool On);

    TSignal *Signal = nullptr;
    TRTFform *NotesForm = nullptr;
    bool Loading = true;
    bool PreviewOn = true;
    bool RedecodePending = false;
    bool StartPending = false;
    ThwoCHANRec *ChannelOption = nullptr;
    Tmodeframe1 *PreviewStrip = nullptr;
    std::vector<TSigEditBitSel1 *> BitSelectors;
    std::vector<TPlotSeriesEdit *> PlotPages;

    QWidget *PanTitle;
    QLabel *LabTitle;
    QPushButton *Bclose;
    QLineEdit *EditName;
    QWidget *Panplot, *Panstateclock, *Pandisable, *Paninvert;
    QCheckBox *Chkdisable, *ChkInvert, *Chkstateclock, *ChkPlot;
    QCheckBox *CBpreview;
    QPushButton *Brefresh, *LDbutton;
    QLabel *LDwarning;
    QWidget *Pan_examples;
    QTabWidget *PageControlOptions;
    QWidget *TabSignalCfg;
    QScrollArea *CScrollbox;
    QWidget *COptions; // the contents of CScrollbox
    QLabel *LabChanSelHint;
    TChanSelHdr1 *ChanSelHdr11;
    QScrollArea *HdrScroll; // holds the channel header, scrolled with ScrollBox2
    QScrollArea *ScrollBox2;
    QWidget *ChannelBox; // the contents of ScrollBox2
    std::vector<QWidget *> PlotTabs;
    TOurPaintBox *Sigcolorbox, *SigBGcolorbox;
    QPushButton *Bresetsigcolors, *Bpinout, *Bhelp, *Bcancel, *Btn_ok;
    QWidget *BtnPanel;

protected:
    void showEvent(QShowEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void CreatePlotPage(QWidget *Panel, int32_t Series);
    int CreatePreviewStrip();
    void flagChanged(const std::function<void()> &Change);

    TSigEditEnvironment Env;

private:
    bool FShown = false;
    QString FLastName; // the name field's text after the last edit
    QPoint FDragAnchor{-1, -1};
};

} // namespace kel
