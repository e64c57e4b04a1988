#pragma once

// Notes on this unit:
//
// The export dialogs of the signal kinds, over TPEDform (PEDbase.h): TPEDsignal (Boolean and
// bus signals), TPEDparsed (decoded signals) and TPEDmerged (several signals as columns). Each
// shows the bound signal's options (OnRestore) and stores them in it (OnDataChange); every
// option control stores its choice and runs DataChanged, so the example and the estimate follow
// at once. A dialog bound to another kind shows its design defaults and stores nothing.
//
// TPEDmerged works two ways: attached to the signal manager (a window of the window manager,
// SetSigMan) its check list adds and removes the definitions as columns and is saved in the
// project's "Export" section; opened for a window's rows (SetWindowList) it lists them greyed.
// Loading gives each saved radix to the row its entry has just added; an entry without its
// "SIG<i>" key, or naming no definition, adds nothing. When the signal manager removes a
// deleted signal's rows, the dialog drops nothing more.
//
// Selecting an item of the check list shows its row's number format (a one-channel row is
// Binary, the group greyed); a format chosen goes to that row, for a window's rows too.
//
// Placement: the merged dialog records its placement into the shared record (Env.Placement)
// when a move or resize has ended (no geometry change for a moment; the first moment after
// showing is the window system's own placing) and when it closes; after a move or resize the
// project counts as modified (REQ_VIEWCHANGED). Showing applies the record without its size.

#include "settings/exports/PEDbase.h"

#include <QString>
#include <QTimer>
#include <array>
#include <memory>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QListWidget;
class QListWidgetItem;
class QRadioButton;

namespace kel {

class TParsedSignal;
class TMergedSig;

// A titled group of radio buttons that reports the chosen index.
class TRadioGroup
{
public:
    TRadioGroup(QWidget *Parent, const QString &Title, const QStringList &Captions);
    QGroupBox *Box = nullptr;
    std::vector<QRadioButton *> Buttons;
    // Checks button Index without reporting it.
    void Show(int32_t Index);
    int32_t Checked() const;
    std::function<void(int32_t Index)> OnChoice;
};

// The format options of the Boolean, bus and merged dialogs.
class TFormatOptions
{
public:
    explicit TFormatOptions(QWidget *Parent);
    QGroupBox *Box = nullptr;
    QCheckBox *CK_linenum = nullptr;
    QCheckBox *CK_time = nullptr;
    // 0 to 2 check that format; 254 enables the group, 255 disables it.
    void SetFormat(int32_t Code);
    bool FormatEnabled() const { return FFormatOn; }

private:
    bool FFormatOn = true;

public:
    std::unique_ptr<TRadioGroup> time, sep, format, comp;
};

class TPEDsignal : public TPEDform
{
public:
    explicit TPEDsignal(const TExportEnvironment &Env, QWidget *Owner = nullptr);

    void ApplyTheme() override;
    void SaveToCfg(Tcfg &Cfg, const QString &Prefix) override;
    void LoadFromCfg(const Tcfg &Cfg, const QString &Prefix) override;

    TFormatOptions Options;
    QLabel *Labsigname = nullptr;

private:
    void ShowOptions();
    void StoreOptions();
    void Choice();
    bool FUpdating = false;
};

class TPEDparsed : public TPEDform
{
public:
    explicit TPEDparsed(const TExportEnvironment &Env, QWidget *Owner = nullptr);

    std::unique_ptr<TRadioGroup> Radix;
    std::unique_ptr<TRadioGroup> Separator;
    QCheckBox *CK_Fields = nullptr;
    QCheckBox *CK_fieldnames = nullptr;
    QCheckBox *CK_linenum = nullptr;
    QCheckBox *CK_time = nullptr;

private:
    TParsedSignal *parsed() const;
    void ShowOptions();
    void StoreOptions();
    void Choice();
    bool FUpdating = false;
};

class TPEDmerged : public TPEDform
{
public:
    explicit TPEDmerged(const TExportEnvironment &Env, QWidget *Owner = nullptr);

    void ApplyTheme() override;
    void SaveToCfg(Tcfg &Cfg, const QString &Prefix) override;
    void LoadFromCfg(const Tcfg &Cfg, const QString &Prefix) override;
    // Opened for a window's merged signal: List is the window's rows, shown greyed.
    void SetWindowList(TSignals *List, TSignal *Merged);
    void RefreshSignalList();
    void SelectAll();
    void ClearAll();
    // The check list's item of a name, null when none.
    QListWidgetItem *ItemOf(const QString &Name) const;
    // A move or resize by the user has ended: the placement is recorded, the project modified.
    void ExitSizeMove();

    TFormatOptions Options;
    QListWidget *ColSelBox = nullptr;
    QPushButton *Bclearall = nullptr;
    QPushButton *Bselectall = nullptr;

protected:
    void SignalListChanged() override;
    void showEvent(QShowEvent *Event) override;
    void moveEvent(QMoveEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    void done(int Result) override;

private:
    void geometryChanged();
    void recordPlacement();
    TMergedSig *merged() const;
    void ShowOptions();
    void StoreOptions();
    void Choice();
    void ItemChanged(QListWidgetItem *Item);
    void ItemSelected();
    int32_t SelectedRow() const;
    bool FUpdating = false;
    // Placement: the end of a move or resize is a moment without geometry changes.
    QTimer FMoveEnd;
    bool FPlacing = false;
    bool FSettling = false;
};

} // namespace kel
