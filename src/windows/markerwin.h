#pragma once

// The marker time/delta window: one line per chosen pair of markers with the time between
// them (or a marker's time from the trigger), and the small chooser in which pairs are picked.
// A line can be shown in the waveform view of the window's link group, which zooms onto it.
//
// Pairs read from a project are taken only with both indexes in 0..6 and different; a marker
// the waveform view needs for a pair is enabled through the marker list, which tells every
// window.

#include "core/timespans.h"
#include "windows/kmvlinewin.h"

#include <QDialog>
#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class QAction;
class QListWidget;
class QPushButton;
class QToolButton;

namespace kel {

class TMarkers;

// The waveform views as the marker window reaches them; filled by the shell. ViewCenter gives
// the centre time of the first registered waveform view of a link group (false: none there);
// ZoomToRange zooms that view onto a range.
struct TMarkerViewLink
{
    std::function<bool(int32_t LinkGroup, int64_t &CenterTime)> ViewCenter;
    std::function<void(int32_t LinkGroup, int64_t Time1, int64_t Time2)> ZoomToRange;
};
extern TMarkerViewLink MarkerViewLink;

class Taddmrkrtime;

class Tmarkertimewin : public Tkmvlineform
{
    Q_OBJECT

public:
    using TPair = std::pair<int32_t, int32_t>; // (from, to): 0 the trigger, 1..6 the markers

    using Tkmvlineform::Tkmvlineform;

    void InitWindow() override;
    void ApplyColorScheme() override;
    void DoCommand(int32_t Command) override;
    void HandleNotify(TMessage &Msg) override;
    void SaveToCfg(Tcfg &Cfg, const QString &Prefix) override;
    void LoadFromCfg(const Tcfg &Cfg, const QString &Prefix) override;
    void WheelScroll(bool Down) override;
    void PaintLine(int32_t Line, int32_t Row, QPainter &Canvas, QRect &Rect) override;
    void InitColumn(int32_t Col, int32_t Width) override;
    void GridMouseDown(QWidget *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                       int Y) override;
    void GridDblClick(QWidget *Sender) override;

    // A pair the user chose: refused for an index outside 0..6, equal indexes, or a pair that
    // is listed in either order.
    bool AddPair(int32_t From, int32_t To);
    // A pair from a project, packed as low 32 bits from, high 32 bits to.
    bool AddLoadedPair(int64_t Value);
    void DeleteSelectedPair();
    void DeleteAllPairs();
    bool HasPair(int32_t From, int32_t To) const;
    bool HasPairEitherOrder(int32_t From, int32_t To) const;
    static int64_t PackPair(int32_t From, int32_t To);
    // Opens the chooser at a screen point (below the add button without one).
    void ChooseMarkerPair();
    void OpenChooser(const QPoint &GlobalPos);
    void ShowPairInWaveView();
    void BuildMarkerTable();
    void RefreshMarkerColors();
    void RefreshMarkerTimes();
    void UpdateDeleteButton();
    void PopupMenu2Popup();
    void CRTboxKeyDown(int &Key, Qt::KeyboardModifiers Shift);
    void CRTboxNavigateKeyDown(int &Key, Qt::KeyboardModifiers Shift);

    // The time the row shows: the to-marker's time from the trigger, the from-marker's, or
    // the distance of the two.
    int64_t PairTime(int32_t Row) const;
    bool ValidRow(int32_t Row) const
    {
        return Row >= 0 && Row < RowCount && Row < int32_t(FPairs.size());
    }
    const std::vector<TPair> &Pairs() const { return FPairs; }
    const std::array<TTimeSpanItem, 7> &MarkerTable() const { return FTable; }

    QToolButton *Badd = nullptr;
    QToolButton *Bdelete = nullptr;
    // The chooser's runner (tests answer it); default: the status-window service's modal run.
    std::function<void(Taddmrkrtime &Chooser)> RunChooser;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void paintMarkerBox(QPainter &Canvas, const QRect &Box, int32_t Index) const;
    void viewChanged();

    std::vector<TPair> FPairs;
    std::array<TTimeSpanItem, 7> FTable{};
    bool FTableFromMarkers = false;
    QAction *FAddItem = nullptr, *FJumpItem = nullptr, *FDeleteItem = nullptr,
            *FDeleteAllItem = nullptr;
};

// The marker-pair chooser: two lists of the markers; a click in either list with a selection
// in both that differ hands the pair over and clears both; it stays open for more pairs.
class Taddmrkrtime : public QDialog
{
    Q_OBJECT

public:
    explicit Taddmrkrtime(QWidget *Owner);

    void SetMarkers(const TMarkers &Markers);
    void PickPair();
    int32_t FirstSelection() const;
    int32_t SecondSelection() const;

    std::function<void(Taddmrkrtime &Chooser)> OnPairChosen;
    QListWidget *SpanListFrom = nullptr;
    QListWidget *SpanListTo = nullptr;
    QPushButton *Bok = nullptr;

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;

private:
    QPoint FDragStart;
};

} // namespace kel
