#pragma once

// The dynamic measurement window: follows the signal under the mouse in the waveform views of
// its link group and lists the chosen measurements of that signal over the focused view's
// visible span or the signal's quick-measure span. A timer measures one item per tick through
// the signal's resumable measurement, so a long measurement never blocks the GUI thread.
// TDMedit is the dialog that chooses the measurements per group.

#include "core/measuretables.h"
#include "windows/kmvlinewin.h"

#include <QDialog>
#include <QPointer>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QLabel;
class QListWidget;
class QTabBar;
class QTimer;
class QToolButton;
class QAction;

namespace kel {

class TSignal;
class TkmPieGauge;

// How the window measures; tests give a fake. Record is the link group.
struct TDynMeasurer
{
    // One step of measurement Item of Group (the signal kind, 3 + k plot series k) over
    // [Start, End]: the value text and its time (NoValue none).
    std::function<void(TSignal &S, int32_t Record, int32_t Item, int32_t Group, int64_t Mask,
                       int64_t Start, int64_t End, QString &Text, int64_t &Time)>
        Measure;
    // The record is busy with a long measurement, and with which item.
    std::function<bool(const TSignal &S, int32_t Record, int32_t &Item)> Busy;
    // The record's measurement is given up.
    std::function<void(TSignal &S, int32_t Record)> ClearBusy;
    // The signal can be measured (its status is Ready).
    std::function<bool(const TSignal &S)> Ready;
};
// Through TSignal::ComputeMeasurement and the signal's measurement records.
TDynMeasurer SignalMeasurer();

// Groups of the window.
enum : int32_t
{
    DMG_BOOLEAN = 0,
    DMG_BUS = 1,
    DMG_PARSED = 2,
    DMG_PLOT = 3, // 3 + k: plot series k
    DMG_NONE = 7,
};

class Tkmdynameasure : public Tkmvlineform
{
    Q_OBJECT

public:
    explicit Tkmdynameasure(QWidget *Parent = nullptr);
    ~Tkmdynameasure() override;

    void InitWindow() override;
    void ApplyColorScheme() override;
    void DoCommand(int32_t Command) override;
    void HandleNotify(TMessage &Msg) override;
    void SaveToCfg(Tcfg &Cfg, const QString &Prefix) override;
    void LoadFromCfg(const Tcfg &Cfg, const QString &Prefix) override;
    void PaintLine(int32_t Line, int32_t Row, QPainter &Canvas, QRect &Rect) override;
    void GridMouseMove(QWidget *Sender, Qt::KeyboardModifiers Shift, int X, int Y) override;
    void GridMouseDown(QWidget *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                       int Y) override;

    // Follows the hot signal; CheckChanges compares it, its span, group and mask.
    void Update(bool CheckChanges);
    void RebuildLines();
    // One measurement step (the timer's tick).
    void Timer1Timer();
    void LinkGroupChanged();
    void ToggleLock();
    void lockboxClick();
    // Opens the selection dialog at a screen point, on the tab of Group.
    void EditSelections(const QPoint &Point, int32_t Group);
    // The dialog just below the toolbar button (the main form calls it for a new window).
    void SelectMeasurements();

    // Name and value parts of a line: split at its first ":".
    static void SplitLine(const QString &Line, QString &Name, QString &Value);

    // State (read by the tests).
    TSignal *CurrentSignal() const { return FSignal; }
    int32_t Group() const { return FGroup; }
    int32_t GroupIndex() const { return FGroupIndex; }
    bool Locked() const { return FLocked; }
    bool Computing() const { return FComputing; }
    int32_t NextItem() const { return FNextItem; }
    int32_t SpanMode() const { return FSpanMode; }
    int64_t SpanStart() const { return FSpanStart; }
    int64_t SpanEnd() const { return FSpanEnd; }
    const QStringList &Lines() const { return FLines; }
    const std::vector<int64_t> &Results() const { return FResults; }
    const std::array<std::vector<int32_t>, 4> &Selections() const { return FSelections; }
    void SetSelections(const std::array<std::vector<int32_t>, 4> &Selections);

    TDynMeasurer Measurer = SignalMeasurer();
    QTimer *Timer1 = nullptr;
    QLabel *Labactivesignal = nullptr;
    QLabel *Labmmgroup = nullptr;
    QLabel *Labspanmode = nullptr;
    TkmPieGauge *LABprogcount = nullptr;
    QWidget *lockbox = nullptr;
    QToolButton *Bedit = nullptr;
    QAction *EditMeasurementSelections1 = nullptr;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void applyOwnColors();
    void finish();
    void setNotice(const QString &Text);
    void measureItem(int32_t Item, QString &Line, int64_t &Time);
    void lockboxPaint();
    // The current signal is still a signal of the manager or the hot signal.
    bool signalAlive() const;

    TSignal *FSignal = nullptr;
    int32_t FGroup = DMG_NONE;
    int32_t FGroupIndex = -1;
    int64_t FMask = 0;
    int64_t FSpanStart = 0, FSpanEnd = 0;
    int32_t FSpanMode = 1, FRequestedMode = 1;
    bool FResetPending = false;
    bool FLocked = false;
    std::array<std::vector<int32_t>, 4> FSelections;
    QStringList FLines;
    std::vector<int64_t> FResults;
    int32_t FNextItem = 0;
    bool FComputing = false;
    bool FDynaMode = true;
    QString FSigText;
};

// The selection dialog: one tab per group with the items that apply to it.
class TDMedit : public QDialog
{
    Q_OBJECT

public:
    explicit TDMedit(QWidget *Owner = nullptr);

    void LoadSelections(const std::array<std::vector<int32_t>, 4> &Selections, int32_t FirstTab);
    void BuildCategories();
    void ShowCategory(int32_t Id);
    void ToggleItem(int32_t Item);
    void SelectItem(int32_t Item);
    void UnselectItem(int32_t Item);
    void BselectallClick();
    void BclearallClick();
    void MMListBoxClick(int32_t Row);

    const std::array<std::vector<int32_t>, 4> &Selections() const { return FSelections; }
    const std::vector<TMeasureCatDat> &Categories() const { return FCategories; }
    int32_t ShownCategory() const { return FShown; }

    QTabBar *MMtabs = nullptr;
    QListWidget *MMListBox = nullptr;

protected:
    void keyPressEvent(QKeyEvent *Event) override;

private:
    std::array<std::vector<int32_t>, 4> FSelections;
    std::vector<TMeasureCatDat> FCategories;
    int32_t FShown = 0;
    bool FChanging = false;
};

} // namespace kel
