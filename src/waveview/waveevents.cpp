// The waveform view's reactions to signal-list events and window notifications, and the
// overrides of the window bases that belong to the same seam.
#include "waveview/kmwavegridwin.h"

#include "core/LAData.h"
#include "core/NotifyListClass.h"
#include "core/channelmodes.h"
#include "core/shellglobals.h"
#include "core/timespans.h"
#include "coreui/animateman.h"
#include "signals/SignalMan.h"
#include "signals/marker.h"
#include "signals/sigevents.h"
#include "signals/signaltypes.h"
#include "waveview/wavesearchhooks.h"
#include "windows/flyingformnm.h"

#include <QCursor>
#include <QToolButton>
#include <QWidget>

namespace kel {

namespace {

// A capture this large makes re-deriving an expanded row's children slow enough to matter.
inline constexpr int32_t ExpandedRowsCaptureLimit = 2'000'000;

// With no hook installed the message is dropped without an error, so callers need no test of their
// own.
void sendToWindows(uint32_t Msg, int32_t WParam, int32_t LParam)
{
    if (MarkerWindowHooks.SendToWindows)
        MarkerWindowHooks.SendToWindows(Msg, WParam, LParam);
}

} // namespace

// Requests a full redraw instead of painting on the spot. The overview is invalidated along with
// the rows, since a change that alters the rows can alter it too.
void Twavegridwin::repaint()
{
    ++FullRepaints;
    SetNeedRepaint(true);
    InvalidateOverview();
}

// Turns a signal number, as the manager counts signals, into a row of the signal list. The two
// orders differ, so a number must pass through here before it is used with RowData. Gives -1 when
// the manager, the list or the signal is absent.
int32_t Twavegridwin::rowOfNumber(int32_t Number) const
{
    TSignals *list = SignalList();
    TSignal *s = SigMan() ? SigMan()->GetSignal(Number) : nullptr;
    return s && list ? list->IndexOfSignal(s) : -1;
}

// Number is a signal number, not a row. Marking the row's data for redraw comes first; Cell then
// redraws the waveform cell and Repaint asks for the whole view. A signal with no row data here is
// skipped.
void Twavegridwin::signalRowChanged(int32_t Number, bool Cell, bool Repaint)
{
    const int32_t row = rowOfNumber(Number);
    TGridSig *g = FModel.RowData(row);
    if (!g)
        return;
    g->redraw = true;
    if (Cell)
        RedrawWaveCell(row);
    if (Repaint)
        repaint();
}

// The two flags spare one pop-up each: the manager's fly form for triggers, and the simple-search
// form that the hook reports. A missing hook or a null form means there is nothing to close.
void Twavegridwin::closePopups(bool KeepTriggerPopup, bool KeepQuickSearch)
{
    if (SigMan() && SigMan()->FlyForm && !KeepTriggerPopup)
        SigMan()->FlyForm->close();
    if (!KeepQuickSearch && WaveSearchHooks.SimpleSearchPopup)
        if (TFlyFormNM *popup = WaveSearchHooks.SimpleSearchPopup())
            popup->close();
}

// Without the lookup hook the links could not be found again, so they are left as they are.
void Twavegridwin::RelinkSimpleSearches()
{
    if (!WaveSearchHooks.FindSimpleSearch)
        return;
    FModel.RelinkSimpleSearches();
    repaint();
}

// The meaning of Row depends on Event. Refresh, child insertion, collapse and expansion pass a
// list row; edit start, changed, invalid, edited, added, renamed and colour events pass a signal
// number, which goes through rowOfNumber or the manager. Mixing them up would update the wrong
// row.
void Twavegridwin::SignalsChanged(uint8_t Event, int32_t Row)
{
    TSignals *list = SignalList();
    if (!SigMan() || !list || BeingDestroyed())
        return;
    // The two trigger events leave the trigger pop-up open, so that a change of trigger settings
    // does not close the form it may come from.
    closePopups(Event == SIGEV_TRIGGERMODE || Event == SIGEV_SIMPLETRIGGER, false);
    // A signal that left the list must not stay measured.
    if (FModel.Instant.Signal && list->IndexOfSignal(FModel.Instant.Signal) < 0)
        FModel.Instant = TInstantMeasureData{};
    if (Event == SIGEV_AFTERDELETE) {
        UpdateRows(); // the deleted signal's row is gone
        return;
    }
    if (Event == SIGEV_ROWSCLEARED) { // always sent with -1
        SetRowCount(FixedRows);
        return;
    }
    // A negative row carries meaning for two of the remaining events: SIGEV_ALLCHANGED, handled
    // further down, and a collapse, where it stands for every row at once. Other events with a
    // negative row end here.
    if (Row < 0 && Event != SIGEV_ALLCHANGED) {
        if (Event == SIGEV_ROWCOLLAPSED) { // every child row was removed
            for (int32_t r = 0; r < list->Count(); ++r)
                if (TGridSig *g = FModel.RowData(r))
                    g->exp = false;
            UpdateRows();
        }
        return;
    }
    switch (Event) {
    // A signal that the list holds but the manager does not know is passed over. An expanded row
    // also has its children derived again, since they come from the refreshed signal.
    case SIGEV_SIGNALREFRESH:
        if (TGridSig *g = FModel.RowData(Row);
            g && SigMan()->IndexOfSignal(list->GetSignal(Row)) >= 0) {
            g->redraw = true;
            if (g->exp)
                FModel.ReexpandRow(Row);
        }
        break;
    // The new row needs its data before ApplyRowHeights reads the height from it.
    case SIGEV_CHILDROWINSERTED:
        FModel.InitChildRow(Row);
        ApplyRowHeights();
        break;
    case SIGEV_ROWCOLLAPSED:
        // The expanded flag is cleared and the row count brought into line with the list before
        // the rows are updated.
        if (TGridSig *g = FModel.RowData(Row)) {
            g->exp = false;
            RefreshRowCount();
            UpdateRows();
        }
        break;
    case SIGEV_ROWEXPANDED:
        if (Row < list->Count()) {
            RefreshRowCount();
            ApplyRowHeights();
        }
        break;
    // Collapses the expanded row of a signal about to be edited when the buffer is large. The test
    // is on capacity, not on samples held, and is strict: a capacity of 2,000,000 keeps the row
    // open, 2,000,001 closes it.
    case SIGEV_EDITSTARTING: {
        const TLADataBuff *buffer = FModel.Store ? FModel.Store->Buffer() : nullptr;
        const int32_t row = rowOfNumber(Row);
        const TGridSig *g = FModel.RowData(row);
        if (buffer && buffer->Capacity() > ExpandedRowsCaptureLimit && g && g->exp)
            FModel.ToggleExpand(row);
        break;
    }
    case SIGEV_SIGNALCHANGED:
    // The row is redrawn first; an expanded one then has its children rebuilt from the changed
    // definition.
    case SIGEV_SIGNALINVALID: {
        signalRowChanged(Row, true, true);
        const int32_t row = rowOfNumber(Row);
        if (const TGridSig *g = FModel.RowData(row); g && g->exp)
            FModel.ReexpandRow(row);
        break;
    }
    case SIGEV_ALLCHANGED:
        allSignalsChanged(Row);
        break;
    case SIGEV_SIGNALEDITED:
        signalRowChanged(Row, true, false);
        break;
    case SIGEV_ADDED:
        signalAdded(Row);
        break;
    case SIGEV_RENAMED:
        if (rowOfNumber(Row) >= 0)
            RedrawColumn(1);
        break;
    // Child rows show their parent's colours, so the new ones are copied down after the parent is
    // marked.
    case SIGEV_COLORCHANGED: {
        signalRowChanged(Row, true, true);
        FModel.CopyColorsToChildRows(rowOfNumber(Row));
        break;
    }
    case SIGEV_TRIGGERMODE:
        // The mode's button is in the header, which a column redraw leaves as it was.
        SetNeedRepaint(true);
        break;
    case SIGEV_SIMPLETRIGGER:
        RedrawColumn(2);
        break;
    default: // removed rows, deleting, moving: nothing
        break;
    }
}

// Walks the list once. With ProcessOnly, child rows recheck their channels and other rows are left
// alone; without it, other rows recheck theirs while child rows get their validity and enabled
// state set. Process additionally runs the capture through child rows.
void Twavegridwin::updateChildRows(bool Process, bool ProcessOnly, bool ShowStatus)
{
    TSignals *list = SignalList();
    TAniman *animan = Animan();
    // Zero means that no progress bar was opened, and the later calls test for it. None is opened
    // while CaptureStatusId shows that a capture status is already up.
    int32_t status = 0;
    if (animan && ShowStatus && CaptureStatusId == 0)
        status =
            animan->Open(skBar, 0, list->Count(), 0,
                         windowTitle() + QStringLiteral(" Updating Expanded Signals "), QString());
    const int64_t captured = ChannelModeMask(0, 64);
    for (int32_t r = 0; r < list->Count(); ++r) {
        TSignal *s = list->GetSignal(r);
        if (!s)
            continue;
        if (!s->IsChildRow) {
            if (!ProcessOnly)
                s->CheckCaptureChannels();
            continue;
        }
        if (status)
            animan->SetValue(status, svPosition, r, false);
        if (ProcessOnly) {
            s->CheckCaptureChannels();
        } else {
            // A child is valid when the captured channels cover every bit it uses. With BitMask
            // 0x6 and captured 0x3, 0x6 & ~0x3 leaves 0x4, so the child is invalid; with captured
            // 0x7 nothing is left and it is valid.
            s->SetDataValid((s->BitMask & ~captured) == 0);
            if (s->parentSignal)
                s->SetEnabled(s->parentSignal->Enabled);
        }
        if (Process)
            s->ProcessCapture();
    }
    if (status)
        animan->Close(status, 0);
}

// A negative Index asks for the child rows to be processed again, with a progress bar; otherwise
// their flags are brought up to date without processing.
void Twavegridwin::allSignalsChanged(int32_t Index)
{
    updateChildRows(Index < 0, false, Index < 0);
    UpdateRows();
}

// Adds the row before anything else, because the child settings are stored in its row data.
void Twavegridwin::signalAdded(int32_t Number)
{
    const int32_t row = FModel.AddSignalRow(Number, true, -1, FModel.DefaultRowHeight, 0, 5, false);
    TSignal *s = SigMan()->GetSignal(Number);
    TGridSig *g = FModel.RowData(row);
    // Skipped while a project loads, so default settings do not replace what the row already has.
    // Otherwise one entry is made per channel group, named with a leading colon, as in ":A" for a
    // group A.
    if (!ProjectLoading && g && s && s->Expandable) {
        g->ChildSettings.clear();
        for (int32_t i = 0; i < s->GetChanGroupCount(); ++i) {
            SigExpandArray e;
            QString name;
            s->GetChanGroupName(i, name);
            e.Name = QStringLiteral(":") + name;
            e.DmodeStr = QStringLiteral("Default");
            e.Dmode = s->RadixFromName(e.DmodeStr);
            e.RowHeight = FModel.DefaultRowHeight;
            g->ChildSettings.push_back(e);
        }
    }
    RefreshRowCount();
    UpdateRows();
}

// Caches are dropped before the children are processed, and KeepRowCachesDirty is held for just
// that stretch. It must be cleared before RenderView, or the freshly drawn caches could not count
// as drawn.
void Twavegridwin::newCapture()
{
    InvalidateRowCaches();
    FModel.KeepRowCachesDirty = true;
    updateChildRows(true, true, !PreviewDisplayed);
    FModel.KeepRowCachesDirty = false;
    // Drawn at once, from the new data, and put on screen; afterwards the caches count as
    // drawn.
    ++FullRepaints;
    // A hidden view is not rendered; the flag leaves the drawing for later.
    if (isVisible()) {
        RenderView();
        InvalidateView();
    } else {
        SetNeedRepaint(true);
    }
}

// Messages are ignored during project loading. A focus change is the one message that leaves both
// kinds of pop-up open, since opening a pop-up can itself move the focus.
void Twavegridwin::HandleNotify(TMessage &Msg)
{
    if (ProjectLoading)
        return;
    closePopups(Msg.Msg == WM_KM_FOCUSCHANGED, Msg.Msg == WM_KM_FOCUSCHANGED);
    switch (Msg.Msg) {
    // An unchanged time is skipped, which spares the row caches a needless rebuild.
    case WM_KM_CENTERTIME: {
        const int64_t t = MessageParam64(Msg);
        if (t != FModel.Axis.CenterTime) {
            InvalidateRowCaches();
            FModel.Axis.SetCenterTime(t);
        }
        break;
    }
    case WM_KM_REFRESH:
        repaint();
        break;
    case WM_KM_FOCUSCHANGED:
        if (FModel.Instant.Signal || !FModel.Instant.NothingShown)
            UpdateInstantMeasure(-1, false, FModel.Instant.MouseTime);
        SetLinkHighlight(FocusMan() && LinkGroup() == FocusMan()->FocusedLinkGroup());
        // No repaint is requested while a capture status is open.
        if (CaptureStatusId == 0)
            repaint();
        break;
    // WParam names the link group and LParam the marker, so views of other groups ignore the
    // message. GotoActiveMarkerRow is used when the view may scroll to a real marker; otherwise a
    // repaint shows the change.
    case WM_KM_MARKERSIGNAL:
        if (Msg.WParam == LinkGroup()) {
            FModel.ActiveMarkerIndex = Msg.LParam;
            if (FModel.ActiveMarkerIndex > 0 && FModel.ScrollNView)
                GotoActiveMarkerRow();
            else
                repaint();
        }
        break;
    case WM_KM_SEARCHEDITED:
    case WM_KM_SEARCHSELECTED:
        if (CurrentSearchName && ToolButton(4))
            ToolButton(4)->setToolTip(QStringLiteral("Search: ") + CurrentSearchName() +
                                      QStringLiteral("(Left/Right)"));
        break;
    case WM_KM_SEARCHLINKS:
        RelinkSimpleSearches();
        break;
    case WM_KM_NEWCAPTURE:
        newCapture();
        break;
    case WM_KM_CLEARRESULTS:
        for (int32_t r = 0; SignalList() && r < SignalList()->Count(); ++r)
            if (TSignal *s = SignalList()->GetSignal(r); s && s->IsChildRow)
                s->ClearData();
        break;
    case WM_KM_SIGNALEVENT:
        // The event sits in the low byte of WParam: 0x0103 yields event 3. LParam is the row or
        // number described at SignalsChanged.
        SignalsChanged(uint8_t(Msg.WParam & 0xFF), Msg.LParam);
        break;
    default:
        break;
    }
}

void Twavegridwin::OtherMessage(TMessage &Msg)
{
    if (ProjectLoading)
        return;
    switch (Msg.Msg) {
    case WM_KM_SHOWMARKERSIGNAL:
        if (Msg.WParam != LinkGroup())
            return;
        if (Msg.LParam != FModel.ActiveMarkerIndex) {
            FModel.ActiveMarkerIndex = Msg.LParam;
            if (FModel.ActiveMarkerIndex > 0 && !FModel.Expanding() && FModel.ScrollNView)
                GotoActiveMarkerRow();
        }
        repaint();
        break;
    case WM_KM_ACTIVEMARKER:
        // With WParam -1 the message concerns every group: a view whose active marker is now
        // disabled lets go of it. Otherwise WParam must match this view's group.
        if (Msg.WParam == -1) {
            const TMarker *m =
                markerlist ? markerlist->GetMarker(FModel.ActiveMarkerIndex) : nullptr;
            if (FModel.ActiveMarkerIndex > 0 && m && !m->enabled) {
                FModel.ActiveMarkerIndex = -1;
                repaint();
            }
        } else if (Msg.WParam == LinkGroup() && Msg.LParam != FModel.ActiveMarkerIndex) {
            FModel.ActiveMarkerIndex = Msg.LParam;
            if (FModel.ScrollNView && !FModel.Expanding())
                GotoActiveMarkerRow();
        }
        break;
    case WM_KM_SETROWHEIGHT: {
        // The requested height is raised to the model's minimum when it is smaller, and both DRowH
        // and the model get the same result.
        const int32_t h = std::max(int32_t(Msg.LParam), FModel.GetMinRowHeight(true));
        DRowH = h;
        FModel.SetDefaultRowHeight(h, false);
        break;
    }
    case WM_KM_ROWHEIGHTSTEP:
        // A WParam of zero counts as a step down: from 40 it gives 24, while a positive one gives
        // 56.
        FModel.SetDefaultRowHeight(FModel.DefaultRowHeight + (Msg.WParam > 0 ? 16 : -16), false);
        break;
    default:
        break;
    }
}

// Searches the rows below Row depth first for the child whose full name is the marker's wfname.
// Collapsed rows are expanded on the way when scrolling is enabled, so the child has a row to
// find. On success the marker is bound to that child and the search stops at every level.
bool Twavegridwin::findMarkerRow(TMarker &Marker, int32_t Row)
{
    TSignals *list = SignalList();
    TGridSig *g = FModel.RowData(Row);
    TSignal *s = list->GetSignal(Row);
    if (!g || !s)
        return false;
    if (FModel.ScrollNView && !g->exp)
        FModel.ExpandSignalRow(Row, true);
    for (int32_t c = Row + 1; list->FindChildRow(s, c); ++c) {
        TSignal *child = list->GetSignal(c);
        QString full;
        child->GetFullName(full);
        if (full == Marker.wfname) {
            Marker.wf = child;
            ScrollRowToView(c);
            return true;
        }
        if (child->Expandable && findMarkerRow(Marker, c))
            return true;
    }
    return false;
}

// Does nothing during an expansion or an edit, because the search may itself expand rows. A marker
// on the top signal scrolls straight to its row; one on a child goes through findMarkerRow.
void Twavegridwin::GotoActiveMarkerRow()
{
    TSignals *list = SignalList();
    if (!SigMan() || !list || !markerlist || FModel.Expanding())
        return;
    TMarker *m = markerlist->GetMarker(FModel.ActiveMarkerIndex);
    if (!m || !m->apwf || SigMan()->EditInProgress)
        return;
    for (int32_t r = 0; r < list->Count(); ++r) {
        if (list->GetSignal(r) != m->apwf)
            continue;
        if (m->wf == m->apwf)
            ScrollRowToView(r);
        else
            findMarkerRow(*m, r);
        return;
    }
}

// Grid row 0 is the header, so list row 0 is grid row 1.
void Twavegridwin::ScrollRowToView(int32_t Row)
{
    if (FModel.ScrollNView)
        ScrollRowIntoView(Row + 1);
}

// A group outside LinkGroups leaves the centre time alone and resets the active marker to 0.
void Twavegridwin::SyncToLinkGroup(int32_t Group)
{
    if (ProjectLoading)
        return;
    if (TLinkMan *link = Group >= 0 && Group < int32_t(LinkGroups.size())
                             ? LinkGroups[size_t(Group)].get()
                             : nullptr) {
        Setcentertime(link->CenterTime());
        FModel.ActiveMarkerIndex = link->ActiveMarkerIndex();
    } else {
        FModel.ActiveMarkerIndex = 0;
        repaint();
    }
}

// Acts on gaining the focus, not on losing or keeping it. The view's active marker becomes the
// shared one, then AxisSpanChanged publishes this view's time span.
void Twavegridwin::FocusChanged(bool PreviousFocus)
{
    Tkmvlineform::FocusChanged(PreviousFocus);
    if (PreviousFocus || !focussed())
        return;
    if (linkable && markerlist) {
        const int32_t index = std::max(FModel.ActiveMarkerIndex, -1);
        const TMarker *m = markerlist->GetMarker(index);
        markerlist->ActivateMarker(index, LinkGroup(), m && m->shadowactive);
    }
    AxisSpanChanged();
}

void Twavegridwin::InvalidateView()
{
    if (ProjectLoading)
        return;
    Tkmvlineform::InvalidateView();
    InvalidateOverview();
}

// The base class works on the grid's rows, so their count must match the list first.
void Twavegridwin::RefreshContents()
{
    if (ProjectLoading)
        return;
    RefreshRowCount();
    Tkmvlineform::RefreshContents();
}

// One more than the signals, for the header: three signals give four rows, and no list gives one.
void Twavegridwin::RefreshRowCount()
{
    if (ProjectLoading)
        return;
    SetRowCount((SignalList() ? SignalList()->Count() : 0) + 1);
}

// List row r sits at grid row r + 1, hence the second bound, which stops the loop if the grid has
// fewer rows than the list. Missing row data is created before its height is read.
void Twavegridwin::ApplyRowHeights()
{
    TSignals *list = SignalList();
    const int32_t count = list ? list->Count() : 0;
    for (int32_t r = 0; r < count && r + 1 < int32_t(Rows.size()); ++r) {
        if (!FModel.RowData(r))
            FModel.InitChildRow(r);
        InitRow(r + 1, FModel.RowData(r)->rowheight);
    }
    RecalcLayout();
    repaint();
}

// The last focused wave view publishes its span to the shared values and time spans; another view
// just calls its own callback.
void Twavegridwin::AxisSpanChanged()
{
    const TWaveTimeAxis &axis = FModel.Axis;
    if (FocusMan() && FocusMan()->LastWaveView() == this) {
        // Compared before the stored start is overwritten, or the move would go unnoticed.
        const bool moved = FocusedViewStart != axis.ViewStart;
        FocusedViewStart = axis.ViewStart;
        FocusedViewSpan = axis.Span;
        FocusedViewCenter = axis.CenterTime;
        if (moved)
            InvalidateRowCaches();
        SetTimeSpanTime(2, -1, 0, axis.ViewStart);
        SetTimeSpanTime(2, -1, 1, axis.ViewStart + axis.Span);
        SetTimeSpanTime(1, 0, 1, axis.CenterTime);
        if (OnSpanChange)
            OnSpanChange(this);
        sendToWindows(WM_KM_VIEWSPANCHANGED, LinkGroup(), 0);
        // The time under a resting pointer changes when the axis moves beneath it, so it is worked
        // out again without waiting for a mouse move.
        if (CRTbox && CRTbox->underMouse())
            SetMouseTime(axis.TimeAtMouseX(CRTbox->mapFromGlobal(QCursor::pos()).x()));
        return;
    }
    if (OnSpanChange)
        OnSpanChange(this);
}

// The index returned by SetTimeSpanTime travels with the message as its LParam.
void Twavegridwin::SetMouseTime(int64_t Time)
{
    const int32_t index = SetTimeSpanTime(4, -1, 0, Time);
    sendToWindows(WM_KM_MOUSETIMECHANGED, LinkGroup(), index);
}

int32_t Twavegridwin::GetMinRowHeight(int32_t Reserved)
{
    return FModel.GetMinRowHeight(Reserved != 0);
}

} // namespace kel
