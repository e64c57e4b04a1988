#pragma once

// The analyser options page of the project settings: the option groups of the current driver
// as a list of captions at the left, the option frames of the selected group in a scroll box at
// the right, Apply and Cancel below them.
//
// The page holds no option state of its own: the frames edit private copies of the driver's
// records. Edits of records with an apply callback wait for Apply and light the buttons; the
// page offers to save them (ConfirmUnsavedChanges) whenever the user leaves the group, the page
// or the dialog, or starts a capture. Applied frames mark the driver's configuration dirty so
// that it is sent before the next run.
//
// Selecting an index outside the list leaves no current group (-1), so nothing acts on a group
// that does not exist.

#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QScrollArea;

namespace kel {

class TAniman;
class TKMHW;
class THWGroupRecClass;
class THWOpObBase1;
class THWOptionRecClass;
class TthemeButton;
class Tcfgopframe1;

// One driver group on the page.
class TGroupStats
{
public:
    TGroupStats(Tcfgopframe1 *Page, QWidget *ScrollBox, THWGroupRecClass *Group, QString Caption);
    virtual ~TGroupStats();

    virtual void BeforeBuild() {}
    virtual void LayoutFrames();
    virtual void OptionEdited(THWOptionRecClass *Copy);
    virtual void UpdateLevels() {}
    virtual void UpdateShading() {}
    virtual void ReloadBuffers() {}

    void BuildFrames();
    void FreeFrames();
    // Applies the frames marked changed; true when any was applied.
    bool ApplyFrames();
    void RevertFrames();
    THWOpObBase1 *CreateFrame(THWOptionRecClass *Record);

    int32_t Number;
    THWGroupRecClass *Group;
    Tcfgopframe1 *Page;
    QWidget *ScrollBox;
    QString Caption;
    QRect ItemRect;
    QRect SelectedRect;
    QPoint CaptionPos;
    std::vector<std::unique_ptr<THWOpObBase1>> Frames;
    bool AppliesOnApply = false;
    bool ShowsLevels = false;
    bool ShadesChannels = false;
    bool HasBufferOptions = false;
    std::function<void(TGroupStats *)> BeforeBufferApply;
    std::function<void(TGroupStats *)> AfterBufferApply;
};

class TGroupBUFF : public TGroupStats
{
public:
    using TGroupStats::TGroupStats;
    void ReloadBuffers() override;
};

class TGroupTHRESHOLD : public TGroupStats
{
public:
    using TGroupStats::TGroupStats;
    void UpdateLevels() override;
    void UpdateShading() override;
};

// A radio choice here changes the hardware mode through the main form.
class TGroupMODE : public TGroupStats
{
public:
    using TGroupStats::TGroupStats;
    void OptionEdited(THWOptionRecClass *Copy) override;
};

class Tcfgopframe1 : public QWidget
{
public:
    Tcfgopframe1(TAniman *Animan, QWidget *Parent = nullptr);
    ~Tcfgopframe1() override;

    // The driver whose groups BuildGroups shows (null: none).
    void SetDriver(TKMHW *Driver) { FDriver = Driver; }
    TKMHW *Driver() const { return FDriver; }

    void BuildGroups();
    void ClearGroups();
    int IndexOfGroup(int32_t Number) const;
    void SelectGroup(int Index);
    int GroupAt(const QPoint &P) const;
    void RefreshLevels();
    void RefreshShading();
    void ReloadBufferOptions();
    void ApplyTheme();

    // True: the user chose to stay (Cancel).
    bool ConfirmUnsavedChanges();
    void ApplyChanges();
    void CancelChanges();
    void MarkChanged(const QString &Caption);
    void ClearChanged();

    int CurrentGroup() const { return FCurrent; }
    int HoveredGroup() const { return FHover; }
    bool ChangesPending() const { return FChangesPending; }
    bool CurrentAppliesOnApply() const { return FAppliesOnApply; }
    const std::vector<std::unique_ptr<TGroupStats>> &Groups() const { return FGroups; }
    TGroupStats *Current() const;
    TAniman *Animan() const { return FAniman; }

    std::function<void(Tcfgopframe1 *)> OnApplied;
    std::function<void(TGroupStats *)> OnBeforeBufferApply;
    std::function<void(TGroupStats *)> OnAfterBufferApply;

    QWidget *Pangroupitems = nullptr;
    QWidget *USBox1 = nullptr;
    QScrollArea *ScrollBox1 = nullptr;
    QWidget *ScrollContent = nullptr;
    QWidget *PanButtons = nullptr;
    QWidget *PanBhighlight = nullptr;
    TthemeButton *Bapply = nullptr;
    TthemeButton *BCancel = nullptr;

    // USBox1's painting and mouse.
    void PaintGroups(QPainter &P);
    void GroupMouseDown(const QPoint &P);
    void GroupMouseMove(const QPoint &P);

private:
    void resizeEvent(QResizeEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void setHighlight(bool Red);

    TAniman *FAniman;
    TKMHW *FDriver = nullptr;
    std::vector<std::unique_ptr<TGroupStats>> FGroups;
    bool FHaveDriverGroups = false;
    int FCurrent = -1;
    int FHover = -1;
    bool FChangesPending = false;
    bool FAppliesOnApply = false;
    QString FChangedCaption;
};

} // namespace kel
