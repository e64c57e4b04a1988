/*
 * Turns mouse presses, moves and releases on the waveform grid into marker drags, scrolling,
 * zooming, quick measurements, row moves and menus. GridMouseDown records the press in Mouse and
 * may arm a gesture, GridMouseMove advances it, and GridMouseUp commits it and resets the state.
 * Mouse holds the gesture's own state, while FModel receives the parts that are drawn, so the two
 * must be kept in step. Grid row 0 is the header, and signal rows are one higher than their index
 * in the list. A quick measurement is the exception to the press-to-release pattern: it outlives
 * its release and is ended by the next press.
 */
#include "waveview/kmwavegridwin.h"

#include "core/LAData.h"
#include "core/canvas.h"
#include "core/requestqueue.h"
#include "core/shellglobals.h"
#include "signals/marker.h"
#include "signals/sigman.h"
#include "signals/signallist.h"
#include "signals/signaltypes.h"
#include "waveview/waveareas.h"
#include "waveview/wavesearchhooks.h"
#include "windows/flyingformnm.h"
#include "windows/parrot.h"

#include <QMenu>
#include <cstdlib>

namespace kel {

namespace {

// The six marker cursors follow one another from Base. Marker 1 gives Base, marker 6 and higher
// give Base + 5, and numbers below 1 also give Base.
int32_t markerCursor(int32_t Base, int32_t Marker)
{
    return Base + std::clamp(Marker, 1, 6) - 1;
}

} // namespace

// The early returns are in order of priority: closing a pop-up, then ending a quick measurement,
// then fresh gestures by area and finally by column. Anything placed above the state reset sees
// the values of the previous gesture.
void Twavegridwin::GridMouseDown(QWidget *, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                                 int X, int Y)
{
    Mouse.Buttons |= Button;
    // PopupClosedByPress makes GridMouseUp return early, so the click that dismisses the form does
    // not also act on what lies under it.
    if (SigMan() && SigMan()->FlyForm) {
        // The press that closes a trigger pop-up also owns its release.
        SigMan()->FlyForm->close();
        Mouse.PopupClosedByPress = true;
        return;
    }
    // EndQuickMeasure leaves QuickShown set, which makes GridMouseMove ignore movement until the
    // release. QuickDismissing tells GridMouseUp to finish the clean-up then.
    if (Mouse.QuickShown || Mouse.Measuring) {
        // The click that ends a quick measurement does nothing else.
        EndQuickMeasure(false);
        Mouse.QuickDismissing = true;
        if (Button == Qt::RightButton)
            SkipNextContextMenu = true;
        return;
    }
    if (CRTbox)
        CRTbox->setFocus(Qt::MouseFocusReason);
    // The reset clears what the last gesture left behind, but the held buttons must survive it, or
    // a second button pressed during a drag would make the first look released.
    const Qt::MouseButtons held = Mouse.Buttons;
    Mouse = TWaveMouseState();
    Mouse.Buttons = held;
    int32_t gridRow = -1, col = -1;
    const int32_t area = HitTestArea(X, Y, false, gridRow, col);
    // Kept as a list index, so the header and points outside the rows both become -1. GridMouseUp
    // compares it with the row of the release to tell a click from a drag.
    PressedRow = gridRow >= 1 ? gridRow - 1 : -1;
    Mouse.PressedCol = col;
    Mouse.PressPoint = QPoint(X, Y);
    Mouse.PrevX = X;
    // DragScroll measures from this centre time for the whole drag.
    Mouse.CenterAtPress = FModel.Axis.CenterTime;
    Mouse.MouseTime = FModel.Axis.TimeAtMouseX(X);
    if (!FModel.Instant.NothingShown)
        UpdateInstantMeasure(-1, false, Mouse.MouseTime);
    if (area == waHandleHeader)
        return;
    const bool left = Button == Qt::LeftButton, right = Button == Qt::RightButton;
    // A left press on a column or row border belongs to resizing, so several areas below refuse
    // it.
    const bool border = OverColGrip || OverRowBorder;
    if (Button == Qt::MiddleButton && col == WaveColumn) {
        StartQuickMeasure(gridRow, X, Shift);
        return;
    }
    if (right && area == waWaveform)
        ApplyCursor(wcHandXY);
    // The menu opens on the press here, so the ordinary context menu has to be held back for the
    // right button.
    if (area == waValueSource && gridRow == 0 && !(left && border)) {
        if (right)
            SkipNextContextMenu = true;
        PrepareMarkerColMenu();
        if (PopupMarkerCol && CRTbox)
            PopupMarkerCol->popup(CRTbox->mapToGlobal(QPoint(X, Y)));
        return;
    }
    // Left starts repeating with code 29 and right with code 30. If the repeater has not fired by
    // the release, GridMouseUp performs one step with the same code, so a short click still
    // counts.
    if (area == waMarkerSnap) {
        if (left && !border) {
            startRepeat(29, false);
        } else if (right) {
            SkipNextContextMenu = true;
            startRepeat(30, false);
        }
        return;
    }
    if (area == waRuler && Mouse.CenterGrabZone && left) {
        Mouse.CenterDrag = true;
        return;
    }
    // MarkerHitTest sets GrabbedMarker, GrabbedHalf and the cursor in Mouse. A grabbed marker does
    // not move yet; GridMouseMove turns the grab into a drag. On the ruler a right press on a
    // marker opens its menu at once, whereas on the flags the menu waits for the release.
    if (area == waRuler || area == waMarkerFlags || area == waAllMarkers) {
        MarkerHitTest(area, X, Y, gridRow, Shift, false);
        ApplyCursor(Mouse.Cursor);
        if (Mouse.GrabbedMarker == 0)
            return;
        if (right && area != waRuler)
            SkipNextContextMenu = true;
        else if (right && Mouse.GrabbedMarker >= 1) {
            SkipNextContextMenu = true;
            ShowMarkerQuickMenu(Mouse.GrabbedMarker, Mouse.GrabbedHalf, QPoint(X, Y));
        }
        return;
    }
    if ((area == waMouseHelp || area == waKeyHelp) && CRTbox) {
        ShowHelpNote(area == waMouseHelp ? 0 : 1, CRTbox->mapToGlobal(QPoint(X, Y)));
        ApplyCursor(wcDefault);
        return;
    }
    TSignal *sig = RowSignal(gridRow);
    switch (col) {
    case 0:
        // Just top-level rows can be dragged: a child row has a different TopRowOf. Both drag ends
        // start at the pressed row, so a release without movement moves nothing.
        if (sig && FModel.TopRowOf(gridRow - 1) == gridRow - 1 && left) {
            Mouse.RowDrag = true;
            FModel.RowDragActive = true;
            FModel.RowDragFrom = FModel.RowDragTo = gridRow;
            RedrawPart(2, gridRow, 0);
        }
        break;
    case 1:
        Mouse.GrabbedMarker = -1;
        if (!sig)
            break;
        // To the right of the row's menu box a right press opens the signal menu at once. Further
        // left it falls through, and a release on the name can still open it.
        if (right && FModel.RowData(gridRow - 1) &&
            X - GridRect.left() >= RectRight(FModel.RowData(gridRow - 1)->MenuRect)) {
            SkipNextContextMenu = true;
            PrepareSignalMenu();
            if (SigPOP1 && CRTbox)
                SigPOP1->popup(CRTbox->mapToGlobal(QPoint(X, Y)));
        } else if (left && !border && area == waRowGlyph) {
            FModel.ToggleExpand(gridRow - 1);
        } else if (left && !border && area == waRowMenu) {
            PrepareSignalMenu();
            if (SigPOP1 && CRTbox)
                SigPOP1->popup(CRTbox->mapToGlobal(QPoint(X, Y)));
        }
        break;
    case 3: {
        if (!RowMeasurable(gridRow) || (left && border) || !markerlist)
            break;
        TMarker *m = markerlist->GetMarker(markerlist->Active);
        if (!m || markerlist->Active < 1)
            break;
        // When the active marker sits on another signal, this press is spent on the assignment.
        // MarkerAssignedAtPress stops the release from stepping the marker as well; a right press
        // sets it too, though it attaches nothing.
        if (m->wf != sig) {
            if (!right)
                markerlist->AttachToSignal(sig, LinkGroup(), false);
            Mouse.MarkerAssignedAtPress = true;
        } else if (left) {
            startRepeat(29, false);
        } else if (right) {
            SkipNextContextMenu = true;
            startRepeat(30, false);
        }
        break;
    }
    case 4:
        // Codes 15 and 16 work like 29 and 30 above: repeat while held, or a single step at the
        // release.
        if (RowMeasurable(gridRow) && !(left && border) && area == waMeasureBox) {
            if (left) {
                startRepeat(15, false);
            } else if (right) {
                SkipNextContextMenu = true;
                startRepeat(16, false);
            }
            RedrawPart(2, gridRow, 4);
        }
        break;
    case WaveColumn:
        // A plot handle wins over a marker beneath it. The chosen series is written to the row,
        // and to the manager as well if this signal is the hot one, so that both name the same
        // series.
        if (left && area == waWaveform && PlotHandleHit(gridRow, X, Y)) {
            if (TGridSig *g = FModel.RowData(gridRow - 1))
                g->Plotndx = Mouse.PlotSeries;
            if (SigMan() && SigMan()->HotSignal == sig)
                SigMan()->HotSeries = Mouse.PlotSeries;
            Mouse.PlotDrag = true;
            Mouse.PlotLast = QPoint(X, Y);
        } else if (left && area == waWaveform) {
            MarkerHitTest(area, X, Y, gridRow, Shift, false);
            if (Mouse.GrabbedMarker >= 1) {
                markerlist->ActivateMarker(Mouse.GrabbedMarker, LinkGroup(), Mouse.GrabbedHalf);
                ApplyCursor(wcDefault);
            }
        }
        break;
    default:
        break;
    }
}

// The branches form a priority list: gestures already under way come first, then new ones, then
// the cursor for the area under the pointer. A new gesture must go above the area branches or they
// would take its moves.
void Twavegridwin::GridMouseMove(QWidget *, Qt::KeyboardModifiers Shift, int X, int Y)
{
    if (Mouse.PlotDrag) {
        PlotHandleDrag(X, Y);
        return;
    }
    // The measurement has been ended by a press but is still displayed until the release, so
    // movement must not alter anything.
    if (Mouse.QuickShown && !Mouse.Measuring)
        return;
    // While a column is being resized a repeating action must not keep running.
    if (ResizingCol) {
        if (Parrot)
            Parrot->StopRepeat();
        return;
    }
    Mouse.CenterGrabZone = false;
    // Taken before the hit test, so the old and new positions can be compared and the quick-search
    // cells of both rows redrawn.
    const int32_t hotArea = Mouse.HotArea, hotRow = FModel.HotItemRow;
    int32_t gridRow = -1, col = -1;
    const int32_t area = HitTestArea(X, Y, false, gridRow, col);
    trackHotSignal(gridRow);
    // The quick-search hot spot shows whether the pointer is on it.
    if ((area == waQuickSearch || hotArea == waQuickSearch) &&
        (area != hotArea || gridRow != hotRow)) {
        if (hotArea == waQuickSearch)
            RedrawPart(2, hotRow, 1);
        if (area == waQuickSearch)
            RedrawPart(2, gridRow, 1);
    }
    // The previous time is saved first; the tests below use the pair to skip moves that stay
    // within the same time.
    Mouse.PrevMouseTime = Mouse.MouseTime;
    Mouse.MouseTime = FModel.Axis.TimeAtMouseX(X);
    if (area == waWaveform && Mouse.MouseTime != Mouse.PrevMouseTime)
        SetMouseTime(Mouse.MouseTime);
    const bool left = Mouse.Buttons.testFlag(Qt::LeftButton);
    const bool right = Mouse.Buttons.testFlag(Qt::RightButton);
    // With the right button down the cursor chosen at the press stays, unless a gesture below
    // replaces it.
    int32_t cursor = right ? Mouse.Cursor : wcDefault;
    // Area hint: shown at once whenever its text changes, never while a button is held.
    if (Mouse.Buttons == Qt::NoButton && !Mouse.CenterDrag) {
        // Turning hints off gives an empty text, which differs from a hint still showing and so
        // goes to ShowHintAt once.
        const QString hint = ShowHints ? AreaHintText(area, gridRow, X) : QString();
        if (hint != Mouse.Hint) {
            Mouse.Hint = hint;
            ShowHintAt(CRTbox, hint, X, Y);
        }
    }
    if (Mouse.RowDrag) {
        FModel.RowDragTo = FModel.RowDropTarget(FModel.RowDragFrom, gridRow);
        repaint();
    } else if (Mouse.Tracking) {
        TrackQuickMeasure(gridRow, X, Y, Shift);
    } else if (right && area == waWaveform && Mouse.DraggedMarker < 0) {
        cursor = DragScroll(X, Y);
    } else if (Mouse.CenterDrag && left) {
        cursor = wcScrollCenter;
        int32_t p = 0;
        // The time under the pointer is turned back into a pixel and snapped to a grid line, and
        // the centre is placed there. When the time has no pixel the centre stays where it was.
        if (FModel.Axis.TryPixelOfTime(p, Mouse.MouseTime)) {
            int32_t x = FModel.Axis.WaveLeft + p;
            FModel.Axis.SnapToGridLine(x);
            FModel.Axis.CenterPixel = x;
            FModel.Axis.RecalcTimeAxis(false);
        }
        repaint();
    } else if (Mouse.ZoomBoxActive) {
        cursor = TrackZoomBox(X, gridRow, col);
    } else if (Mouse.DraggedMarker >= 1 && (left || right)) {
        // Stays set for the rest of the drag. DragMarkerStep scrolls vertically only once it is
        // set, so a marker pulled down from the header does not start scrolling before it reaches
        // the rows.
        if (RowSignal(gridRow))
            Mouse.MarkerInRows = true;
        cursor = DragMarkerStep(X, gridRow, Shift);
        Mouse.PressPoint = QPoint(X, Y);
    } else if ((left || right) && Mouse.GrabbedMarker >= 1 && !Mouse.CenterDrag &&
               (!Mouse.FlagGrab || Y - Mouse.PressPoint.y() > 4 || Mouse.PressPoint.x() - X > 4)) {
        // A grab becomes a drag here. One that began on a flag must first move more than 4 pixels
        // down or left: from y 10, y 14 is still a click and y 15 starts the drag. Both copies of
        // the number are set, one for this code and one for the drawing.
        Mouse.DraggedMarker = Mouse.GrabbedMarker;
        FModel.DraggedMarker = Mouse.DraggedMarker;
        if (TMarker *m = markerlist->GetMarker(Mouse.DraggedMarker); m && !m->shadow)
            markerlist->ResetComplement(Mouse.DraggedMarker);
        cursor = DragMarkerStep(X, gridRow, Shift);
    } else if (area == waWaveform && Mouse.Buttons == Qt::NoButton &&
               PlotHandleHit(gridRow, X, Y)) {
        cursor = wcSizeAll;
    } else if (area == waRowName || area == waRowMenu || area == waRowGlyph ||
               area == waQuickSearch) {
        cursor = Mouse.Buttons == Qt::NoButton ? wcHandPoint : wcDefault;
    } else if (area == waRowHandle) {
        cursor = RowSignal(gridRow) && FModel.TopRowOf(gridRow - 1) == gridRow - 1 ? wcMoveRow
                                                                                   : wcDefault;
    } else if (area == waKeyHelp || area == waMouseHelp) {
        cursor = wcHelp;
    } else if (area == waValueSource) {
        cursor = wcHandPoint;
    } else {
        if (Mouse.Buttons == Qt::NoButton) {
            // MarkerHitTest may replace this default, and it also updates GrabbedMarker for the
            // test below. It runs with no button held, so a grab made at the press is not
            // overwritten.
            Mouse.Cursor = wcDefault;
            MarkerHitTest(area, X, Y, gridRow, Shift, true);
            cursor = Mouse.Cursor;
        }
        const bool markerNear = Mouse.GrabbedMarker >= 0;
        // A zoom needs more than 4 pixels of sideways travel: pressed at 200, it starts at 205 or
        // 195. Less than that remains a click for GridMouseUp.
        if (left && gridRow >= 1 && Mouse.DraggedMarker < 0 && !Mouse.CenterDrag &&
            std::abs(X - Mouse.PressPoint.x()) > 4 && !Mouse.Tracking) {
            Mouse.ZoomBoxActive = true;
            cursor = TrackZoomBox(X, gridRow, col);
        } else if (gridRow >= 1) {
            // Even where an instant measurement is not allowed, its mouse time is kept current,
            // since a later update can start from it.
            if (InstantMeasureAllowed())
                UpdateInstantMeasure(gridRow - 1, Shift.testFlag(Qt::ShiftModifier),
                                     Mouse.MouseTime);
            else
                FModel.Instant.MouseTime = Mouse.MouseTime;
        } else if (!markerNear && gridRow == 0 && col == WaveColumn &&
                   std::abs(X - (FModel.Axis.AreaLeft + FModel.Axis.CenterPixel)) <= 12) {
            // Within 12 pixels either side of the centre line, and with no marker near, the header
            // offers to drag the centre.
            Mouse.CenterGrabZone = true;
            cursor = wcScrollCenter;
        }
        if (gridRow < 1 && !FModel.Instant.NothingShown && Mouse.MouseTime != Mouse.PrevMouseTime)
            UpdateInstantMeasure(-1, false, Mouse.MouseTime);
    }
    // Stored last, because DragMarkerStep compares it with the new X to learn the direction of
    // movement.
    Mouse.PrevX = X;
    ApplyCursor(cursor);
}

// Moves the marker to the pointer and works out in SnapTarget where a release would put it. The
// marker follows the mouse exactly, while the target may lie on an edge; GridMouseUp commits the
// target.
int32_t Twavegridwin::DragMarkerStep(int32_t X, int32_t GridRow, Qt::KeyboardModifiers Shift)
{
    TMarker *m = markerlist ? markerlist->GetMarker(Mouse.DraggedMarker) : nullptr;
    if (!m)
        return wcDefault;
    const int32_t n = Mouse.DraggedMarker;
    const bool ctrl = Shift.testFlag(Qt::ControlModifier);
    TSignal *sig = RowSignal(GridRow);
    // Over a signal, or with Ctrl, the raw pointer time is used; elsewhere TimeAtGridX supplies
    // it.
    const int64_t time = sig || ctrl ? FModel.Axis.TimeAtMouseX(X) : TimeAtGridX(X);
    markerlist->SetMarkerTime(n, false, time);
    if (sig && sig->Enabled && !sig->Ignored && m->wf != sig)
        markerlist->AttachToSignal(sig, LinkGroup(), false);
    // Auto-scroll while the pointer is outside the rows or the waveform column.
    const int32_t waveLeft = GridRect.left() + Col0Left();
    const int32_t waveRight = waveLeft + Columns[WaveColumn].width;
    // Zero means no scrolling. The vertical codes 5 and 6 are tested first, so in a corner
    // vertical scrolling wins over the horizontal 3 and 4.
    int32_t scroll = 0;
    if (Mouse.MarkerInRows && GridRow == 0)
        scroll = 5;
    else if (Mouse.MarkerInRows && GridRow < 0)
        scroll = 6;
    else if (X < waveLeft)
        scroll = 3;
    else if (X >= waveRight)
        scroll = 4;
    // A repeat in progress is left to run, since restarting it at each move would keep resetting
    // it. Coming back inside stops it.
    if (scroll && Parrot && !Parrot->Busy())
        startRepeat(scroll, true);
    else if (!scroll && Parrot && Parrot->Busy())
        Parrot->StopRepeat();
    int32_t cursor;
    const int64_t t = m->ActiveTime();
    // With no usable signal, or with Ctrl held, there is no edge to snap to, so the target is the
    // marker's own time.
    if (!sig || !sig->Enabled || sig->Ignored || ctrl) {
        Mouse.SnapTarget = t;
        // Before the data starts the search can only go forward, and after its end only back, so
        // the direction of the mouse does not matter in these two cases.
        cursor = markerCursor(GridRow == 0 ? wcMarkerDown : wcMarkerUp, n);
    } else if (t < dataTime(false)) {
        Mouse.SnapTarget = sig->FindEdge(1, t);
        cursor = markerCursor(wcMarkerRight, n);
    } else if (t > dataTime(true)) {
        Mouse.SnapTarget = sig->FindEdge(0, t);
        cursor = markerCursor(wcMarkerLeft, n);
    } else {
        // The direction of movement picks the edge. With the nearest edge at pixel 120, moving
        // right at 110 targets that edge, while at 130 it targets the next one; moving left
        // mirrors this. Within one pixel of the edge, or with no sideways movement, the marker's
        // own time is kept.
        const int64_t u = sig->FindEdge(2, t);
        const int32_t p = MouseXOfTime(u);
        if (X == Mouse.PrevX || std::abs(X - p) <= 1) {
            Mouse.SnapTarget = t;
            cursor = markerCursor(wcMarkerUp, n);
        } else if (X > Mouse.PrevX) {
            Mouse.SnapTarget = X < p ? u : sig->FindEdge(1, u);
            cursor = markerCursor(wcMarkerRight, n);
        } else {
            Mouse.SnapTarget = X > p ? u : sig->FindEdge(0, u);
            cursor = markerCursor(wcMarkerLeft, n);
        }
    }
    // The model's copy lets the drawing show where the marker would land.
    FModel.DragTime = Mouse.SnapTarget;
    markerlist->NotifyMarkersChanged();
    repaint();
    return cursor;
}

// Settles on one axis per drag and keeps it until the release. A movement of 2 across and 7 down
// scrolls the rows; 5 or more across scrolls time, however far down it went. Until then neither
// moves.
int32_t Twavegridwin::DragScroll(int32_t X, int32_t Y)
{
    const int32_t dx = X - Mouse.PressPoint.x(), dy = Y - Mouse.PressPoint.y();
    if (!Mouse.ScrollDecided) {
        if (std::abs(dx) < 5 && std::abs(dy) > 6) {
            Mouse.ScrollDecided = Mouse.ScrollVertical = true;
            Mouse.LastScrollY = Mouse.PressPoint.y();
        } else if (std::abs(dx) >= 5) {
            Mouse.ScrollDecided = true;
        }
        if (!Mouse.ScrollDecided)
            return wcHandXY;
        // Set once a direction is settled, so a right click without a real drag still gets its
        // context menu.
        SkipNextContextMenu = true;
    }
    if (Mouse.ScrollVertical) {
        // Moves of 1 or 2 pixels are left to add up, because LastScrollY changes just when a
        // scroll is made.
        if (std::abs(Y - Mouse.LastScrollY) > 2) {
            ScrollToPixel(VScrollBar, Mouse.LastScrollY - Y, true, true);
            Mouse.LastScrollY = Y;
        }
        return wcHandY;
    }
    // The offset is taken from the press rather than from the last move, so rounding errors do not
    // build up. At 2.5 time units per pixel, 10 pixels to the right put the centre 25 units before
    // CenterAtPress.
    const long double shift = static_cast<long double>(dx) * FModel.Axis.TimePerPixel;
    Setcentertime(Mouse.CenterAtPress - RoundTime(shift));
    repaint();
    return wcHandX;
}

// The band is kept relative to the grid's left edge, with its start never past its end. Leaving
// the waveform column or coming back within 5 pixels of the press collapses it to zero width,
// which GridMouseUp takes as a cancelled zoom.
int32_t Twavegridwin::TrackZoomBox(int32_t X, int32_t GridRow, int32_t Col)
{
    const int32_t press = Mouse.PressPoint.x() - GridRect.left();
    const int32_t x = X - GridRect.left();
    int32_t cursor = wcDefault;
    if (GridRow >= 1 && Col == WaveColumn && std::abs(X - Mouse.PressPoint.x()) >= 5) {
        FModel.ZoomBandStart = std::min(press, x);
        FModel.ZoomBandEnd = std::max(press, x);
        cursor = wcZoom;
    } else {
        FModel.ZoomBandStart = FModel.ZoomBandEnd = press;
    }
    FModel.ZoomBandShown = true;
    repaint();
    return cursor;
}

// Sets up both ends of the measurement at the press; TrackQuickMeasure then moves the second one.
// Shown in the model makes it visible, while the flags in Mouse steer the handlers.
void Twavegridwin::StartQuickMeasure(int32_t GridRow, int32_t X, Qt::KeyboardModifiers Shift)
{
    const bool ctrl = Shift.testFlag(Qt::ControlModifier);
    TQuickMeasureData &q = FModel.Quick;
    Mouse.Measuring = Mouse.Tracking = Mouse.QuickShown = true;
    q.Shown = true;
    q.Row1 = q.Row2 = GridRow;
    const int64_t first = dataTime(false), last = dataTime(true);
    if (RowMeasurable(GridRow)) {
        MeasuredSignal = RowSignal(GridRow);
        // The second end stays at the pointer while the first goes to the nearest edge, if that is
        // closer than the tolerance and Ctrl is up. With the pointer at 1000, an edge at 990 and a
        // tolerance of 20, the first end is 990 and the second 1000.
        q.Time2 = std::clamp(FModel.Axis.TimeAtMouseX(X), first, last);
        const int64_t edge = FindEdgeOnRow(GridRow, 2, q.Time2);
        q.Time1 = !ctrl && std::llabs(edge - q.Time2) < EdgeTolerance(100, false) ? edge : q.Time2;
    } else {
        MeasuredSignal = nullptr;
        // Off a measurable row both ends start together, at the raw time with Ctrl and otherwise
        // at the time TimeAtGridX gives, held within the captured data.
        q.Time1 = std::clamp(ctrl ? FModel.Axis.TimeAtMouseX(X) : TimeAtGridX(X), first, last);
        q.Time2 = q.Time1;
    }
    // The measured times are kept apart from the displayed ones, so that UpdateQuickMeasurePixels
    // can snap again from them after a change of span.
    Mouse.MeasuredStart = q.Snapped1 = q.Time1;
    Mouse.MeasuredEnd = q.Snapped2 = q.Time2;
    q.X1 = MouseXOfTime(q.Time1) - GridRect.left();
    q.X2 = MouseXOfTime(q.Time2) - GridRect.left();
    noteQuickMeasure();
    sendDynMeasure(2);
    repaint();
}

// Moves the second end and leaves the first where StartQuickMeasure put it. The row may differ
// from the first one, in which case the measured signal changes with it.
void Twavegridwin::TrackQuickMeasure(int32_t GridRow, int32_t X, int32_t Y,
                                     Qt::KeyboardModifiers Shift)
{
    const bool ctrl = Shift.testFlag(Qt::ControlModifier);
    TQuickMeasureData &q = FModel.Quick;
    q.Row2 = GridRow;
    const int64_t mouse = FModel.Axis.TimeAtMouseX(X);
    if (RowMeasurable(GridRow)) {
        MeasuredSignal = RowSignal(GridRow);
        const int64_t edge = FindEdgeOnRow(GridRow, 2, mouse);
        q.Time2 = !ctrl && std::llabs(edge - mouse) < EdgeTolerance(100, true) ? edge : mouse;
    } else {
        MeasuredSignal = nullptr;
        q.Time2 = ctrl ? mouse : TimeAtGridX(X);
    }
    // Applied after snapping, because an edge or a grid time may fall outside the captured data.
    q.Time2 = std::clamp(q.Time2, dataTime(false), dataTime(true));
    Mouse.MeasuredEnd = q.Snapped2 = q.Time2;
    q.X2 = MouseXOfTime(q.Time2) - GridRect.left();
    noteQuickMeasure();
    // The note is created when a signal is first measured; from then on it is updated even between
    // signals, where it receives a null one.
    if ((MeasuredSignal || QuickNote) && CRTbox) {
        if (!QuickNote) {
            QuickNote = new TQMnotes(this);
            QuickNote->SetMeasureSlot(LinkGroup());
        }
        QuickNote->DataValid = CaptureDataValid;
        QuickNote->DataStart = dataTime(false);
        QuickNote->DataEnd = dataTime(true);
        // The second end may lie before the first when the pointer moves left, so the note is
        // given the times in ascending order.
        QuickNote->ShowMeasure(CRTbox->mapToGlobal(QPoint(X, Y)), MeasuredSignal,
                               std::min(q.Time1, q.Time2), std::max(q.Time1, q.Time2), false);
    }
    sendDynMeasure(2);
    if (markerlist)
        markerlist->NotifyMarkersChanged();
    repaint();
}

// The note may be the source of the event being handled, so it is deleted later, not here.
// Clearing the pointer at once lets a new measurement create its own note.
void Twavegridwin::CloseQuickNote()
{
    if (QuickNote) {
        QuickNote->Stop();
        QuickNote->hide();
        QuickNote->deleteLater();
        QuickNote = nullptr;
    }
}

// Acts as a toggle: the first request opens the note, a different topic replaces its contents, and
// the topic already showing removes it. OnClose is bound before the note appears, so an early
// close is not missed.
void Twavegridwin::ShowHelpNote(int32_t Topic, const QPoint &Screen)
{
    if (!HelpNote) {
        HelpNote = new TWFnotes(this);
        HelpNote->OnClose = TRequestProc::Bind(this, &Twavegridwin::HelpNoteClosed);
        HelpNote->ShowTopicAt(Screen, Topic);
    } else if (HelpNote->Topic != Topic) {
        HelpNote->SetTopic(Topic);
    } else {
        delete HelpNote.data();
    }
}

// Deletion is put off because this runs as the note's own callback. The cursor is reset whether or
// not a note was released.
void Twavegridwin::HelpNoteClosed()
{
    if (HelpNote && HelpNote->Closed) {
        HelpNote->deleteLater();
        HelpNote = nullptr;
    }
    ApplyCursor(wcDefault);
}

// Publishes the signal under the pointer for other windows. The header clears it without a
// message, while a row with no signal keeps the last one.
void Twavegridwin::trackHotSignal(int32_t GridRow)
{
    TSigMan *man = SigMan();
    if (!man)
        return;
    if (GridRow == 0) {
        man->HotSignal = nullptr;
        man->HotSeries = 0;
        return;
    }
    TSignal *s = RowSignal(GridRow);
    TGridSig *g = FModel.RowData(GridRow - 1);
    // Nothing is sent while the pointer stays on the same signal and series, which keeps ordinary
    // moves from flooding the windows.
    if (!s || !g || (man->HotSignal == s && man->HotSeries == g->Plotndx))
        return;
    if (s->ShowAsPlot)
        g->redraw = true;
    man->HotSignal = s;
    man->HotSeries = g->Plotndx;
    if (MarkerWindowHooks.SendToWindows)
        MarkerWindowHooks.SendToWindows(WM_KM_HOTSIGNALCHANGED, LinkGroup(), -1);
}

// Handles a measurement that is still shown but no longer follows the pointer. One with equal ends
// is left alone, since snapping could pull its ends apart.
void Twavegridwin::UpdateQuickMeasurePixels()
{
    TQuickMeasureData &q = FModel.Quick;
    if (!q.Shown || Mouse.Measuring || Mouse.Tracking || Mouse.MeasuredStart == Mouse.MeasuredEnd)
        return;
    // Each end snaps again to its row's nearest edge when that lies within the tolerance of
    // the measured time at the new span.
    const int64_t tolerance = EdgeTolerance(100, false);
    // Starts from the time measured originally, not from the last snapped one, so repeated zooming
    // does not make an end drift. With a measured time of 500 and a tolerance of 8, an edge at 508
    // is taken and one at 509 is not.
    auto resnap = [&](int32_t GridRow, int64_t Measured, int64_t &Time, int64_t &Snapped) {
        if (!RowSignal(GridRow))
            return;
        const int64_t edge = FindEdgeOnRow(GridRow, 2, Measured);
        if (std::llabs(edge - Measured) <= tolerance)
            Time = Snapped = std::clamp(edge, dataTime(false), dataTime(true));
    };
    resnap(q.Row1, Mouse.MeasuredStart, q.Time1, q.Snapped1);
    resnap(q.Row2, Mouse.MeasuredEnd, q.Time2, q.Snapped2);
}

// The callback is told even when no signal is measured and then gets a null pointer, so it must
// accept one.
void Twavegridwin::noteQuickMeasure()
{
    // The measured signal keeps its last quick measurement for the measurement windows.
    const TQuickMeasureData &q = FModel.Quick;
    if (MeasuredSignal) {
        MeasuredSignal->QuickMeasureStart = q.Time1;
        MeasuredSignal->QuickMeasureEnd = q.Time2;
    }
    if (OnQuickMeasure)
        OnQuickMeasure(MeasuredSignal, q.Time1, q.Time2);
}

// Code 2 goes out while a measurement starts or moves, code 1 when it is over.
void Twavegridwin::sendDynMeasure(int32_t Code)
{
    if (MarkerWindowHooks.SendToWindows)
        MarkerWindowHooks.SendToWindows(WM_KM_DYNMEASURE, LinkGroup(), Code);
}

// Leaving the view ends a measurement in progress. A note that has become the active window is
// kept, because the pointer may have left to use it. When no measurement was running, nothing is
// repainted.
void Twavegridwin::CRTboxMouseLeave()
{
    if (FModel.Instant.Signal && !FModel.Instant.NothingShown)
        UpdateInstantMeasure(-1, false, Mouse.MouseTime);
    if (QuickNote && !QuickNote->isActiveWindow()) {
        CloseQuickNote();
        sendDynMeasure(1);
        Mouse.QuickShown = Mouse.Measuring = Mouse.Tracking = false;
        FModel.Quick.Shown = false;
    } else if (Mouse.Measuring) {
        Mouse.QuickShown = Mouse.Measuring = Mouse.Tracking = false;
        FModel.Quick.Shown = false;
    } else {
        return;
    }
    repaint();
}

// Stops following the pointer and closes the note, but leaves the measurement marked as shown. The
// press that calls this passes false for Repaint, since its release clears the display and
// repaints.
void Twavegridwin::EndQuickMeasure(bool Repaint)
{
    if (QuickNote)
        sendDynMeasure(1);
    CloseQuickNote();
    Mouse.Measuring = Mouse.Tracking = false;
    if (OnQuickMeasureClosed)
        OnQuickMeasureClosed();
    if (Repaint)
        repaint();
}

// First deals with releases that belong to a special press, then finishes the active gesture, and
// treats the rest as a click. Resetting the state is common to the gesture and click paths, so new
// code there should set claimed instead of returning.
void Twavegridwin::GridMouseUp(QWidget *, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                               int X, int Y)
{
    Mouse.Buttons &= ~Qt::MouseButtons(Button);
    if (Mouse.PopupClosedByPress) {
        Mouse.PopupClosedByPress = false;
        PressedRow = -1;
        return;
    }
    if (Mouse.QuickDismissing) {
        // The release of the press that ended a quick measurement.
        Mouse.QuickDismissing = false;
        Mouse.QuickShown = false;
        FModel.Quick.Shown = false;
        sendDynMeasure(1);
        repaint();
        return;
    }
    if (Mouse.Measuring && Button == Qt::MiddleButton)
        return; // the end keeps following the pointer until the next press
    const bool left = Button == Qt::LeftButton, right = Button == Qt::RightButton;
    // Asked before the repeater is stopped, as stopping it could change the answer. It decides
    // below whether a click still owes its single step.
    const bool fired = repeaterFired();
    if (Parrot)
        Parrot->StopRepeat();
    Mouse.CenterGrabZone = false;
    Mouse.FlagGrab = false;
    int32_t gridRow = -1, col = -1;
    const int32_t area = HitTestArea(X, Y, true, gridRow, col);
    // Set by a finished gesture, so that the end of a drag is not also taken as a click on
    // whatever lies beneath.
    bool claimed = false;
    if (ResizingCol) {
        // A column border was dragged: the value column keeps at least its minimum width.
        claimed = true;
        if (ColCount() > 3 && Columns[3].width < Columns[3].minwidth)
            SetColWidth(3, Columns[3].minwidth);
    } else if (Mouse.PlotDrag) {
        claimed = true;
        Mouse.PlotDrag = false;
    } else if (Mouse.RowDrag) {
        claimed = true;
        // Equal ends mean the row was dropped where it started, so the list is left alone.
        if (FModel.RowDragFrom != FModel.RowDragTo)
            RowMoved(FModel.RowDragFrom, FModel.RowDragTo);
        FModel.RowDragActive = false;
        FModel.RowDragFrom = FModel.RowDragTo = -1;
    } else if (Mouse.DraggedMarker >= 1) {
        claimed = true;
        const int32_t n = Mouse.DraggedMarker;
        TMarker *m = markerlist->GetMarker(n);
        // A sticky marker, or Alt at the release, turns the notification off. In that case the
        // view is centred on the marker and the change is announced afterwards.
        const bool notify = !(m->sticky || Shift.testFlag(Qt::AltModifier));
        markerlist->SetMarkerTime(n, notify, Mouse.SnapTarget);
        if (Parrot && Parrot->Sound && PlaySounds)
            Parrot->Sound(QStringLiteral("KMSelect"));
        if (!notify) {
            Setcentertime(m->ActiveTime());
            markerlist->NotifyMarkersChanged();
        }
    } else if (Mouse.ZoomBoxActive) {
        claimed = true;
        // A zoom needs a band of some width and a release more than 4 pixels from the press: 5
        // zooms, 4 is dropped. The release time is passed first whichever way the drag went, so
        // the range may arrive in descending order.
        const int32_t press = Mouse.PressPoint.x() - GridRect.left();
        const bool collapsed = FModel.ZoomBandStart == FModel.ZoomBandEnd;
        const bool wide =
            std::abs(FModel.ZoomBandStart - press) > 3 || std::abs(FModel.ZoomBandEnd - press) > 3;
        if (!collapsed && wide && std::abs(X - Mouse.PressPoint.x()) > 4)
            FModel.Axis.ZoomToRange(FModel.Axis.TimeAtMouseX(X),
                                    FModel.Axis.TimeAtMouseX(Mouse.PressPoint.x()));
    } else if (Mouse.CenterDrag || (right && Mouse.ScrollDecided)) {
        // These gestures took effect during the moves, so there is nothing left to commit.
        claimed = true;
    }
    if (!claimed) {
        TSignal *sig = RowSignal(gridRow);
        // A held button has already stepped through the repeater; a short click gets its one step
        // here.
        if (area == waMarkerSnap && !fired && (left || right)) {
            RepeatStep(left ? 29 : 30);
        } else if (area == waMarkerFlags || area == waAllMarkers) {
            const int32_t g = Mouse.GrabbedMarker;
            if (area == waMarkerFlags && g >= 0) {
                TMarker *m = markerlist ? markerlist->GetMarker(g) : nullptr;
                if (right && g >= 1)
                    ShowMarkerQuickMenu(g, Mouse.GrabbedHalf, QPoint(X, Y));
                else if (left && m) {
                    if (Shift.testFlag(Qt::ControlModifier))
                        Mouse.CtrlActivated = true;
                    if (Parrot && Parrot->Sound && PlaySounds)
                        Parrot->Sound(QStringLiteral("KMSelect"));
                    // A marker grabbed by its other half is centred on otime rather than time.
                    CenterOnTime(Mouse.GrabbedHalf ? m->otime : m->time);
                }
            } else if (right) {
                ShowMarkerQuickMenu(-1, false, QPoint(X, Y));
            } else if (left) {
                ClearAllMarkers();
            }
        } else if (col == 0) {
            if (PressedRow >= 0)
                RedrawPart(2, PressedRow + 1, 0);
        } else if (col == 1) {
            // Press and release must share the row and column, so a pointer that slid in from
            // elsewhere opens nothing. The pop-up is just noted here and opened after the state
            // has been reset.
            if (sig && left && gridRow - 1 == PressedRow && Mouse.PressedCol == 1 &&
                area == waQuickSearch) {
                Mouse.PendingPopup = 3;
            } else if (sig && gridRow - 1 == PressedRow && Mouse.PressedCol == 1 &&
                       area == waRowName) {
                if (right) {
                    PrepareSignalMenu();
                    if (SigPOP1 && CRTbox)
                        SigPOP1->popup(CRTbox->mapToGlobal(QPoint(X, Y)));
                } else if (left) {
                    TSignals *list = SignalList();
                    // A click on a child row's name edits the top-level signal above it.
                    const int32_t top = FModel.TopRowOf(gridRow - 1);
                    TSignal *s = list ? list->GetSignal(top) : nullptr;
                    const int32_t number = s && SigMan() ? SigMan()->IndexOfSignal(s) : -1;
                    // A docked view posts the request on behalf of the dock site that holds it,
                    // otherwise for itself.
                    QObject *obj = IsDocked() && HostDockSite()
                                       ? static_cast<QObject *>(HostDockSite())
                                       : static_cast<QObject *>(this);
                    if (number >= 0)
                        PostRequest(REQ_EDITSIGNAL, obj, {}, number);
                }
            }
        } else if (col == 2 && left) {
            if (area == waTriggerMode)
                Mouse.PendingPopup = 1;
            else if (area == waSimpleTrigger && sig && sig->Enabled && SigMan() &&
                     SigMan()->TriggerMode == TRIGMODE_SIMPLE)
                Mouse.PendingPopup = 2;
        } else if (col == 3 && sig && gridRow - 1 == PressedRow) {
            // No step follows if the press assigned the marker, if the row cannot be measured or
            // if the repeater has already stepped. Listeners are still notified of the result,
            // except after the right button.
            if (Mouse.MarkerAssignedAtPress || !RowMeasurable(gridRow) || fired) {
                if (!right && markerlist)
                    markerlist->NotifyMarkersChanged();
            } else if (left || right) {
                RepeatStep(left ? 29 : 30);
            }
            Mouse.MarkerAssignedAtPress = false;
        } else if (col == 4 && sig && gridRow - 1 == PressedRow) {
            if (RowMeasurable(gridRow) && area == waMeasureBox && !fired && (left || right))
                RepeatStep(left ? 15 : 16);
            RedrawPart(2, gridRow, 4);
            PressedRow = -1;
        } else if (col == WaveColumn && left && RowMeasurable(gridRow)) {
            ClickOnWaveform(gridRow, X, Shift);
        }
    }
    // Every release.
    Mouse.ZoomBoxActive = false;
    // The drawn copies in the model are cleared with the mouse state, or a zoom band or dragged
    // marker would stay on screen after the release.
    FModel.ZoomBandShown = false;
    FModel.ZoomBandStart = FModel.ZoomBandEnd = -1;
    Mouse.DraggedMarker = Mouse.GrabbedMarker = -1;
    FModel.DraggedMarker = -1;
    Mouse.CenterDrag = Mouse.RowDrag = Mouse.ScrollDecided = Mouse.PlotDrag = false;
    Mouse.AllMarkersArmed = false;
    ApplyCursor(wcDefault);
    // Taken out and cleared before the form opens, so the request cannot be served a second time.
    const int32_t pending = Mouse.PendingPopup;
    Mouse.PendingPopup = 0;
    if (pending == 3 && CRTbox) {
        openQuickSearch(PressedRow);
    } else if (pending && SigMan() && CRTbox) {
        TSigMan *man = SigMan();
        if (pending == 1)
            man->ShowTriggerModeSelector();
        else
            man->ShowSimpleTriggerConfig(RowSignal(PressedRow + 1));
        // The form is read from the manager after the call that shows it. If it is not a
        // TFlyFormNM it is left where it is.
        if (auto *fly = qobject_cast<TFlyFormNM *>(man->FlyForm.data())) {
            const QPoint at = CRTbox->mapToGlobal(Mouse.PressPoint);
            fly->PopupAt(flyRight, at.x(), 4, at.y());
        }
    } else {
        repaint();
    }
    // Cleared last, because the pop-ups above still need the pressed row to find their signal.
    PressedRow = -1;
}

// Row is a list index, hence the + 1 for RowSignal. The hook may return no form, in which case
// nothing is placed.
void Twavegridwin::openQuickSearch(int32_t Row)
{
    TSignal *sig = RowSignal(Row + 1);
    if (!sig || !WaveSearchHooks.OpenSimpleSearchOptions)
        return;
    if (TFlyFormNM *fly = WaveSearchHooks.OpenSimpleSearchOptions(sig)) {
        const QPoint at = CRTbox->mapToGlobal(Mouse.PressPoint);
        fly->PopupAt(flyRight, at.x(), 4, at.y());
    }
}

// Recentres the view on the clicked time, or on the nearest edge when it lies within the tolerance
// and Ctrl is up. With a tolerance of 20, a click at 1000 beside an edge at 1015 goes to 1015; an
// edge at 1025 is ignored.
void Twavegridwin::ClickOnWaveform(int32_t GridRow, int32_t X, Qt::KeyboardModifiers Shift)
{
    const int64_t time = FModel.Axis.TimeAtMouseX(X);
    int64_t target = time;
    if (!Shift.testFlag(Qt::ControlModifier)) {
        const int64_t edge = FindEdgeOnRow(GridRow, 2, time);
        if (std::llabs(edge - time) <= EdgeTolerance(50, true))
            target = edge;
    }
    if (target == FModel.Axis.CenterTime)
        return;
    // The setting swaps the meaning of Shift. With ClickBringsCenterToEdge off, a plain click
    // centres and Shift uses PlaceCenterAt; with it on, a plain click uses PlaceCenterAt and Shift
    // centres.
    const bool shift = Shift.testFlag(Qt::ShiftModifier) != ClickBringsCenterToEdge;
    if (!shift)
        Setcentertime(target);
    else
        FModel.Axis.PlaceCenterAt(true, target);
}

} // namespace kel
