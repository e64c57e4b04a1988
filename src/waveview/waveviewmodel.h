#pragma once

// TWaveViewModel holds the options, the rows' TGridSig and the saving and loading; the window
// replaces its base-key hooks with the line grid's keys. Loaded times (centre time, history times)
// are clamped to the view's limit, and a view saved without history keeps its stored zoom and
// centre (the history entry at the view position is seeded with them).
//
// Row operations (waverowops.cpp, widget-free): collapsing stores every child row's settings by
// name, expanding restores them (radix, height, format, order, nested expansion). Expanding a child
// row whose parent is already expanded first stores the siblings' current settings, so re-applying
// the stored ones never undoes a change made since. RowDropTarget is the drop rule of a row drag.

#include "waveview/wavegridsig.h"
#include "waveview/wavetimeaxis.h"

#include "core/shellglobals.h"

#include <QString>
#include <cstdint>
#include <functional>

namespace kel {

class Tcfg;
class TSigMan;
class TSignals;
class TSignal;
class TMarkers;
class TLAData;

// Component names of the two built-in views.
inline const QString MainWaveViewName = QStringLiteral("wavegridwin");
inline const QString SecondWaveViewName = QStringLiteral("wavegridwin_1");

// The data of a waveform view apart from its widget: time axis and history, view options,
// the rows of its signal list with their TGridSig, and the saving and loading of all of it.
class TWaveViewModel
{
public:
    TWaveViewModel();
    virtual ~TWaveViewModel() = default;
    TWaveViewModel(const TWaveViewModel &) = delete;
    TWaveViewModel &operator=(const TWaveViewModel &) = delete;

    // The signal manager and the view's own signal list (both owned elsewhere).
    void Attach(TSigMan *Manager, TSignals *Signals);
    bool Attached() const { return FSigMan && FSignals; }
    TSigMan *SigMan() const { return FSigMan; }
    TSignals *Signals() const { return FSignals; }

    void SaveToCfg(Tcfg &Cfg, const QString &Prefix);
    void LoadFromCfg(const Tcfg &Cfg, const QString &Prefix);
    // Loads a built-in view from its own section (no prefix); with Convert, stored times are
    // rescaled from the file's time scale. The view's active marker is activated again only
    // when the loaded markers have it; otherwise the view has none (a new project's empty
    // section keeps the index of the project before).
    void LoadMainViewFromCfg(const Tcfg &Cfg, bool Convert, int32_t FileTimeScale);

    // A row for every signal definition with the default settings.
    void AddAllSignals();
    // Appends (Position outside the rows) or inserts a row; -1 when nothing was added.
    int32_t AddSignalRow(int32_t Number, bool Swap, int32_t Position, int32_t Height, int32_t Mode,
                         uint8_t Format, bool Measure);
    // Row operations (waverowops.cpp). Every one does nothing without a signal list or for
    // a row outside it.
    //
    // Expands a row (a child row: its parent first) and gives the child rows their
    // remembered settings; a remembered expanded child, the row itself, or with ExpandAll
    // every expandable child is expanded too.
    virtual void ExpandSignalRow(int32_t Row, bool ExpandAll = false);
    // Remembers the settings of the row's child rows by name (a child row: those of its
    // parent); with Collapse the row is then collapsed.
    void StoreChildRowStates(int32_t Row, bool Collapse);
    void ToggleExpand(int32_t Row);
    // Rebuilds the child rows of an expanded row after its signal changed.
    void ReexpandRow(int32_t Row);
    // Reverses the order of an expanded row's child rows, keeping their settings.
    void SwapChildren(int32_t Row);
    void CopyColorsToChildRows(int32_t Row);
    // A fresh row entry for a child row inserted by an expansion.
    void InitChildRow(int32_t Row);
    // The row's simple-search node, looked up again by its top-level signal and full name
    // (none without a search manager); RelinkSimpleSearches does it for every row.
    void LinkSimpleSearch(int32_t Row);
    void RelinkSimpleSearches();
    // The measurement band adds MeasureBandHeight pixels to the row.
    void SetRowMeasure(int32_t Row, bool On);
    void ToggleRowMeasure(int32_t Row);
    int32_t GetMinRowHeight(bool BaseOnly) const;
    // Every row (plot rows only grow) and the child settings take the height, never below
    // the minimum; Global also sets the program-wide default.
    void SetDefaultRowHeight(int32_t Height, bool Global);
    int32_t GetDisplayMode(const TSignal *Signal) const;
    // The top-level row of a row (the row itself when it is one).
    int32_t TopRowOf(int32_t Row) const;
    // Grid row a dragged grid row would be dropped before with the mouse over MouseGridRow;
    // a top-level row never lands between a signal and its child rows.
    int32_t RowDropTarget(int32_t DraggedGridRow, int32_t MouseGridRow) const;
    // Nesting count of expansions; while above 0 the active marker's row is not followed.
    void SetExpanding(bool On);
    bool Expanding() const { return ExpansionCount > 0; }

    TGridSig *RowData(int32_t Row) const;
    void InvalidateRowCaches();

    // Option setters that mark the project modified on a change.
    void SetScrollNView(bool On);
    void SetStaticMeasure(bool On);

    QString Name = MainWaveViewName;
    TWaveTimeAxis Axis;

    // View options
    int32_t ActiveMarkerIndex = 0; // "myAMI"
    bool ScrollNView = false;      // "AMnView"
    bool StaticMeasure = true;     // "AMstatic"
    bool InstantMeasure = true;    // "showIMM"
    int32_t ColumnValueSource = 0; // "MCVs"
    int32_t DefaultRowHeight = 40; // "myDFRH"
    int32_t MinRowHeight = 34;
    bool KeepRowCachesDirty = false;
    int32_t ExpansionCount = 0;
    // Mouse state the painter shows: the marker being dragged (-1 none) and its drag time,
    // and the zoom-selection band (drawing-area x positions).
    int32_t DraggedMarker = -1;
    int64_t DragTime = -2'147'483'647 - 1;
    // Hot item under the mouse (3 trigger-mode button, 4 simple-trigger button, 21 mouse
    // help, 22 keyboard help) and its grid row; the row drag in grid rows.
    int32_t HotItem = 0;
    int32_t HotItemRow = -1;
    bool RowDragActive = false;
    int32_t RowDragFrom = -1;
    int32_t RowDragTo = -1;
    bool ZoomBandShown = false;
    int32_t ZoomBandStart = -1;
    int32_t ZoomBandEnd = -1;
    // Text height of "WXYZ" in the window font (the font-fit row height).
    int32_t TextHeight = 14;

    // The marker list and the view's link group (0..3), for the active marker after loading.
    TMarkers *Markers = nullptr;
    int32_t LinkGroup = 0;
    // The capture store the rows show (its first and last time and valid flag).
    TLAData *Store = nullptr;

    TInstantMeasureData Instant;
    TQuickMeasureData Quick;

    // Posts the deferred request that marks the project modified; repaints the view.
    std::function<void()> OnViewChanged;
    std::function<void()> OnRepaint;
    // Redraws the waveform cell of one signal row.
    std::function<void(int32_t Row)> OnRedrawWaveCell;

    // The rows changed in number or height: the widget lays its grid out again.
    void UpdateRows() { RowsChanged(); }

protected:
    // The keys of the window bases, written before and read around the view's own; the
    // widget replaces them with its bases' keys. The plain model keeps "centertime" only.
    virtual void SaveBaseKeys(Tcfg &Cfg, const QString &Prefix);
    virtual void LoadBaseKeys(const Tcfg &Cfg, const QString &Prefix);
    // After loading: the visible rows are rebuilt (the widget lays its grid out).
    virtual void RowsChanged() {}

private:
    bool isBuiltIn() const { return Name == MainWaveViewName || Name == SecondWaveViewName; }
    void saveRows(Tcfg &Cfg, const QString &Prefix) const;
    void loadRows(const Tcfg &Cfg, const QString &Prefix);
    void loadRow(const Tcfg &Cfg, const QString &Prefix, int32_t N);
    void saveHistory(Tcfg &Cfg, const QString &Prefix) const;
    void loadHistory(const Tcfg &Cfg, const QString &Prefix, bool Convert, int32_t FileScale);
    void loadViewKeys(const Tcfg &Cfg, const QString &Prefix);
    void finishLoad();
    void viewChanged();
    void repaint();
    void restoreChildRows(int32_t Parent, bool ExpandAll, int32_t StartRow);
    void ensureChildSettings(TSignal *S, TGridSig &G) const;

    TSigMan *FSigMan = nullptr;
    TSignals *FSignals = nullptr;
};

} // namespace kel
