#pragma once

// Twavegridwin stands on Tkmvlineform (per-row heights, one fixed header row, no horizontal
// scrolling); the axis keeps its own copy of the column widths, synchronised with the grid's
// columns on every recomputation and layout. The main form creates the two built-in views in the
// hosts of its splitter (WCDock1, WCDock2) and frees them before the managers.
//
// Events (waveevents.cpp): the signal-list event table and the WM_KM_ messages (HandleNotify, and
// OtherMessage for the four the base does not route). Beyond the event table: SIGEV_ROWSCLEARED
// (always sent with -1) empties the grid, SIGEV_AFTERDELETE rebuilds the grid rows (the deleted
// signal's row is gone), and SIGEV_ROWCOLLAPSED with -1 clears every row's expanded flag. The
// focused view publishes FocusedViewStart/Span/Center (core/shellglobals.h), the time references,
// WM_KM_VIEWSPANCHANGED and the mouse time through MarkerWindowHooks.SendToWindows. Each row keeps
// its simple-search node (WaveSearchHooks): looked up when the row is added or expanded and for
// every row on WM_KM_SEARCHLINKS; a new signal's row keeps the node its addition found. Every
// event and every notification but WM_KM_FOCUSCHANGED closes an open quick-search pop-up.
//
// Keys and toolbar (wavekeys.cpp): the eight speed buttons (tags 4..11, text glyphs) report presses
// of either button; repeating ones arm the form's TParrot. Shift + a number key also arrives as its
// US-layout symbol, which maps back to the digit. Search runs, the current search's name and the
// settings form are reached through std::function hooks of the view (the search and settings
// libraries sit above it); the main form fills the settings hooks.
//
// Menus (wavemenus.cpp): the waveform items go into the base's window menu after its caption; the
// signal, marker, all-markers and value-source menus are the view's own and are prepared on
// opening. Delete and Export from the signal menu are deferred requests (REQ_CALL bound to the
// view) that keep the signal and its name and do nothing when that signal is no longer defined when
// the request runs.

#include "waveview/QMnoteform.h"
#include "waveview/WFnoteform.h"
#include "waveview/instantmeasure.h"
#include "waveview/overviewstrip.h"
#include "waveview/waveareas.h"
#include "waveview/wavemouse.h"
#include "waveview/wavepaint.h"
#include "waveview/waveviewmodel.h"
#include "windows/kmvlinewin.h"

#include <QPointer>
#include <functional>
#include <vector>

class QAction;
class QMenu;
class QToolButton;

namespace kel {

class Twavegridwin;
struct TMarker;

// The view's data with the window bases' keys saved and loaded around it.
class TWaveGridModel : public TWaveViewModel
{
public:
    explicit TWaveGridModel(Twavegridwin &Window) : m_window(Window) {}
    void ExpandSignalRow(int32_t Row, bool ExpandAll = false) override;

protected:
    void SaveBaseKeys(Tcfg &Cfg, const QString &Prefix) override;
    void LoadBaseKeys(const Tcfg &Cfg, const QString &Prefix) override;
    void RowsChanged() override;

private:
    Twavegridwin &m_window;
};

// The waveform view: a line-grid window whose rows are the signals of its own signal list
// and whose last column shows each signal's waveform over the view's time window. The
// arithmetic lives in TWaveTimeAxis and TWaveViewModel, the drawing in TWaveViewPainter;
// this class forwards the grid's events to them.
class Twavegridwin : public Tkmvlineform, public TWaveAxisListener, public TInstantMeasureView
{
    Q_OBJECT

public:
    explicit Twavegridwin(QWidget *Parent = nullptr);
    ~Twavegridwin() override;

    // Overrides of the window bases.
    void InitWindow() override;
    void SetSigMan(TSigMan *Manager) override;
    void Setcentertime(int64_t Time) override;
    void ApplyColorScheme() override;
    void DoCommand(int32_t Command) override;
    void SignalsChanged(uint8_t Event, int32_t Row) override;
    void HandleNotify(TMessage &Msg) override;
    void SaveToCfg(Tcfg &Cfg, const QString &Prefix) override;
    void LoadFromCfg(const Tcfg &Cfg, const QString &Prefix) override;
    void WheelScroll(bool Down) override;
    void FontChanged() override;
    void PaintCell(int32_t Line, int32_t Col, QPainter &Canvas, QRect &Rect, uint32_t State,
                   int32_t Row) override;
    void AfterPaintRows(int32_t FirstRow, int32_t LastRow, QPainter &Canvas,
                        const QRect &Rect) override;
    void InitColumn(int32_t Col, int32_t Width) override;
    void ResetColWidth(int32_t Col) override;
    void InitRow(int32_t Row, int32_t Height) override;
    bool CanResizeRow(int32_t Row) override;
    void GridMouseMove(QWidget *Sender, Qt::KeyboardModifiers Shift, int X, int Y) override;
    void GridMouseDown(QWidget *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                       int Y) override;
    void GridMouseUp(QWidget *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                     int Y) override;
    bool IsWaveformView() const override { return true; }
    int32_t GetMinRowHeight(int32_t Reserved) override;

    // Events and notifications (waveevents.cpp).
    void OtherMessage(TMessage &Msg) override;
    void FocusChanged(bool PreviousFocus) override;
    void InvalidateView() override;
    void RefreshContents() override;
    // Brings the row of the active marker's signal into view (Scroll-n-View), expanding
    // rows to reach a child row's signal.
    void GotoActiveMarkerRow();
    void ScrollRowToView(int32_t Row);
    // Called after the view joined a link group.
    void SyncToLinkGroup(int32_t Group);
    // Every row's simple-search node looked up again (after the search manager rebuilt them).
    void RelinkSimpleSearches();
    // Publishes the time under the mouse as the mouse-position time reference.
    void SetMouseTime(int64_t Time);
    void RefreshRowCount();
    void ApplyRowHeights();
    // Toolbar, keys and view commands (wavekeys.cpp).
    // Centres the view on a time while capture data is valid.
    void CenterOnTime(int64_t Time);
    // Activates marker Index (0 the trigger) on its active half and centres on that half.
    void GotoMarker(int32_t Index);
    // Number key 1..6 with its modifiers.
    void MarkerKey(int32_t Index, Qt::KeyboardModifiers Shift);
    // Zooms to the active marker's pair; OtherHalf first switches (and splits) the marker.
    void ZoomToActivePair(bool OtherHalf);
    void ZoomToData();
    // The key handlers of the paint box; true when the key was consumed.
    void CRTboxNavigateKeyDown(int &Key, Qt::KeyboardModifiers Shift);
    bool CRTboxKeyDown(int Key, Qt::KeyboardModifiers Shift);
    bool CRTboxKeyPress(const QString &Text);
    // Press and release of a toolbar button (by its tag, 4..11).
    void ToolButtonDown(int32_t Tag, Qt::MouseButton Button);
    void ToolButtonUp(int32_t Tag, Qt::MouseButton Button);
    void BinstantmmClick();
    void UpdateInstantButtonHint();
    QToolButton *ToolButton(int32_t Tag) const;
    // The search run of commands 1 and 2 (direction 0 back, 1 forward) and whether the
    // current search can repeat; filled by the owner that has the search manager.
    std::function<void(int32_t Direction, int32_t LinkGroup)> OnRunSearch;
    std::function<bool()> SearchReady;
    // Aborts a running capture before a signal is exported (default: the capture controller).
    std::function<void()> OnAbortCapture;
    // The current search's name for the search button's hint.
    std::function<QString()> CurrentSearchName;
    // The project-settings form: changes are pending (a signal was enabled or disabled),
    // and its signal grid is rebuilt (a signal was deleted).
    std::function<void()> OnSetupChangesPending;
    std::function<void()> OnSignalGridChanged;
    // Space: the plotted signal under the mouse shows its next enabled plot series.
    void CyclePlotSeries();

    // Menus (wavemenus.cpp): the waveform items of the window menu, the signal menu, the
    // marker quick menu (tag 1..6 a marker, 7..12 its complement half), the all-markers menu
    // and the value-source menu. Each is prepared from the current state when it opens.
    QMenu *SigPOP1 = nullptr;
    QMenu *PopupMarkerflag = nullptr;
    QMenu *PopupClearflag = nullptr;
    QMenu *PopupMarkerCol = nullptr;
    // The signal row pressed with the mouse (-1 none); menus insert and act there.
    int32_t PressedRow = -1;
    void PrepareViewMenu();
    void PrepareSignalMenu();
    void PrepareMarkerFlagMenu(int32_t Tag);
    void PrepareClearFlagMenu();
    void PrepareMarkerColMenu();
    // An item of any of the view's menus by its name.
    QAction *MenuItem(const QString &Name) const;
    void ToggleSignalRow(int32_t Number);
    void ShowAllSignals();
    void HideAllSignals();
    void ClearMarkerItem(int32_t Tag);
    void ClearAllMarkers();
    void SetValueSource(int32_t Source);

    // Counts of the full and the one-cell repaints the view asked for (tests read them).
    int32_t FullRepaints = 0;
    int32_t CellRepaints = 0;

    // Attaches the managers the view works with (the window manager or the main form).
    void Attach(TSigMan *Manager, TMarkers *Markers, TLAData *Store);
    void LoadMainViewFromCfg(const Tcfg &Cfg, bool Convert, int32_t FileTimeScale);
    void AddAllSignals() { FModel.AddAllSignals(); }
    // The grid rows follow the signal list (one header row, then one row per signal).
    void UpdateRows();
    // A row drag ended: the signal row (grid rows, below the header) moves with its child rows.
    void RowMoved(int32_t From, int32_t To);
    void ColumnsResized();
    void InvalidateRowCaches();
    void UpdateInstantMeasure(int32_t SignalRow, bool Shift, int64_t Time);
    // The pointer's instant measurement runs: switched on, a valid capture, a driver, and a
    // streaming driver halted or idle.
    bool InstantMeasureAllowed() const;

    // Mouse (wavemouse.cpp: areas, hints, marker hits, repeat steps; wavegestures.cpp: press,
    // move, release and the drag gestures). X and Y are paint-box positions.
    TWaveMouseState Mouse;
    // The signal of the middle-button quick measurement (none when off the rows).
    TSignal *MeasuredSignal = nullptr;
    // The quick measurement's range changed, and it ended (the note follows them).
    std::function<void(TSignal *Signal, int64_t Start, int64_t End)> OnQuickMeasure;
    std::function<void()> OnQuickMeasureClosed;
    // The area code under (X, Y); unless Keep it becomes the hot area. Gives the grid row
    // (0 the header) and the column.
    int32_t HitTestArea(int32_t X, int32_t Y, bool Keep, int32_t &GridRow, int32_t &Col);
    TWaveAreaCell AreaCell(int32_t Col, int32_t GridRow);
    QString AreaHintText(int32_t Area, int32_t GridRow, int32_t X);
    // Finds the marker flag or line under the pointer (Mouse.GrabbedMarker, its half and the
    // cursor); may activate it.
    void MarkerHitTest(int32_t Area, int32_t X, int32_t Y, int32_t GridRow,
                       Qt::KeyboardModifiers Shift, bool FromMove);
    // 15 / 16: centre on the previous / next edge of the pressed row; 29 / 30: snap the
    // active marker to its signal's previous / next edge or plot point.
    void RepeatStep(int32_t Code);
    void Code2Step(int32_t Code);
    void ShowMarkerQuickMenu(int32_t Marker, bool Complement, const QPoint &Point);
    int64_t FindEdgeOnRow(int32_t GridRow, int32_t Direction, int64_t Time);
    int64_t TimeAtGridX(int32_t X) const;
    int32_t MouseXOfTime(int64_t Time) const;
    TSignal *RowSignal(int32_t GridRow) const;
    bool RowMeasurable(int32_t GridRow) const;
    // Span / Divisor, or half a sample period when that is below one sample.
    int64_t EdgeTolerance(int64_t Divisor, bool Round) const;
    void ApplyCursor(int32_t Cursor);
    int32_t DragMarkerStep(int32_t X, int32_t GridRow, Qt::KeyboardModifiers Shift);
    int32_t DragScroll(int32_t X, int32_t Y);
    int32_t TrackZoomBox(int32_t X, int32_t GridRow, int32_t Col);
    void StartQuickMeasure(int32_t GridRow, int32_t X, Qt::KeyboardModifiers Shift);
    void TrackQuickMeasure(int32_t GridRow, int32_t X, int32_t Y, Qt::KeyboardModifiers Shift);
    void EndQuickMeasure(bool Repaint);
    void ClickOnWaveform(int32_t GridRow, int32_t X, Qt::KeyboardModifiers Shift);
    // The plot handle of a plot row under the pointer (Mouse.PlotRow, PlotSeries, PlotGrab);
    // dragging it changes the series' gain (x) and vertical offset (y).
    bool PlotHandleHit(int32_t GridRow, int32_t X, int32_t Y);
    void PlotHandleDrag(int32_t X, int32_t Y);
    // After a view change: a quick measurement left on screen snaps its ends again.
    void UpdateQuickMeasurePixels();
    // The pointer left the grid: an open quick measurement ends.
    void CRTboxMouseLeave();
    // The notes beside the pointer: the quick-measurement note and the help note (topic 0
    // mouse, 1 key functions) of the header's help boxes.
    QPointer<TQMnotes> QuickNote;
    QPointer<TWFnotes> HelpNote;
    void ShowHelpNote(int32_t Topic, const QPoint &Screen);
    void HelpNoteClosed();
    void CloseQuickNote();

    // The overview strip under the grid (wavebirdbox.cpp).
    QWidget *birdpanel = nullptr;
    TOurPaintBox *BirdBox = nullptr;
    TOverviewStrip Overview;
    void InvalidateOverview();
    void BirdBoxPaint(QPainter &Canvas);
    void BirdBoxMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void BirdBoxMouseMove(Qt::KeyboardModifiers Shift, int X, int Y);
    void BirdBoxMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void BirdBoxWantFocus();

    // TWaveAxisListener
    void AxisCenterTimeChanged(int64_t Time) override;
    void AxisSpanChanged() override;
    void AxisRecalculated(bool Notify) override;
    void AxisRowCachesInvalid() override { InvalidateRowCaches(); }
    void AxisRepaint() override { repaint(); }
    // TInstantMeasureView
    void RepaintWholeView() override { repaint(); }
    void RedrawWaveCell(int32_t Row) override;

    TWaveViewModel &Model() { return FModel; }
    TWaveTimeAxis &Axis() { return FModel.Axis; }
    TWaveViewPainter &Painter() { return FPainter; }

    // Fired whenever the view's time window changes.
    std::function<void(Twavegridwin *Sender)> OnSpanChange;

private:
    friend class TWaveGridModel;
    void startRepeat(int32_t Code, bool Immediate);
    bool repeaterFired() const;
    int32_t Col0Left() const;
    void buildOverviewStrip();
    void sendDynMeasure(int32_t Code);
    void noteQuickMeasure();
    // The signal manager's hot signal follows the row under the pointer.
    void trackHotSignal(int32_t GridRow);
    void updateOverviewRange();
    QString FBirdHint;
    void syncColumnsToAxis();
    void syncColumnsFromAxis();
    void repaint();
    void closePopups(bool KeepTriggerPopup, bool KeepQuickSearch);
    void openQuickSearch(int32_t Row);
    void buildToolbar();
    void installScrollSteps();
    void buildWaveMenus();
    void buildSignalMenu();
    void buildMarkerMenus();
    void exportQueued(const QString &Text, int64_t Value);
    void deleteQueued(const QString &Text, int64_t Value);
    int64_t dataTime(bool End) const;
    void signalRowChanged(int32_t Number, bool Cell, bool Repaint);
    void allSignalsChanged(int32_t Index);
    void signalAdded(int32_t Number);
    void newCapture();
    void updateChildRows(bool Process, bool ProcessOnly, bool ShowStatus);
    bool findMarkerRow(TMarker &Marker, int32_t Row);
    int32_t rowOfNumber(int32_t Number) const;

    std::vector<QToolButton *> FToolButtons;
    // Signals of queued menu requests, with their names to tell a reused address apart.
    std::pair<TSignal *, QString> FPendingExport{nullptr, {}};
    std::pair<TSignal *, QString> FPendingDelete{nullptr, {}};
    TWaveGridModel FModel;
    TWaveViewPainter FPainter;
    int32_t FAreaWidth = -1;
};

} // namespace kel
