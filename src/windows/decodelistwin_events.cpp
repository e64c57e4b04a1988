// Decoded-list window: signal-list events, notification messages, the marker, Goto, time,
// edit and export entries, and the window's project keys.
#include "windows/decodelistwin.h"

#include "core/NotifyListClass.h"
#include "core/cfgclass.h"
#include "core/foldermacros.h"
#include "core/requestqueue.h"
#include "core/shellglobals.h"
#include "signals/marker.h"
#include "signals/sigevents.h"
#include "signals/sigman.h"
#include "signals/signallist.h"
#include "signals/signaltypes.h"
#include "windows/linegrid.h"
#include "windows/listwinbuttons.h"
#include "windows/listwinhooks.h"

#include <QAction>
#include <QScrollBar>
#include <QToolButton>
#include <algorithm>

namespace kel {

// Carries out the navigation, marker, time and export entries, reacts to signal-list events and
// notifications, and saves and restores the view settings. Jumps from the menu go through
// Setcentertime, while changes to the listed signal go through Reposition, which rebuilds the
// lines and then scrolls to the item at the stored centre time. Loading fills the fields first and
// then runs the button handlers, which carry those fields into the columns and buttons.
void Tkmdecodelist1::GoToMarkerClick(int32_t Marker)
{
    GoToListMarker(markerlist, Marker, LinkGroup(), [this](int64_t Time) { Setcentertime(Time); });
}

void Tkmdecodelist1::SetCursorClick(int32_t Marker)
{
    // Marker 0 is refused here, and so is a centre row that the line cache does not cover, because
    // the marker takes its time from that row.
    if (!markerlist || Marker < 1 || Marker >= markerlist->Count() || CenterRowOffset < 0 ||
        CenterRowOffset >= int32_t(cachetime.size()))
        return;
    TMarker *m = markerlist->GetMarker(Marker);
    m->time = cachetime[size_t(CenterRowOffset)];
    m->enabled = true;
    Setcentertime(m->time);
    markerlist->NotifyMarkersChanged();
}

void Tkmdecodelist1::clrcrsrClick(int32_t Marker)
{
    ClearListMarker(markerlist, Marker);
}

void Tkmdecodelist1::ClrAllMarkersClick()
{
    ClearAllListMarkers(markerlist);
}

void Tkmdecodelist1::BbeginClick()
{
    // TimeBefore is not a real time but stands for the position ahead of the first item; when the
    // current row is already there, nothing is done.
    if (crowtime != TimeBefore)
        Setcentertime(TimeBefore);
}

void Tkmdecodelist1::BendClick()
{
    if (crowtime != TimeAfter)
        Setcentertime(TimeAfter);
}

void Tkmdecodelist1::GoToLinkGroupTime(int32_t Group)
{
    if (TLinkMan *g = kel::GetLinkGroup(Group))
        Setcentertime(g->CenterTime());
}

void Tkmdecodelist1::SetTimeUnit(int32_t Unit)
{
    timeunit = Unit;
    static const char *const names[] = {"ns", "us", "ms", "Sec.", "Min", "Hrs", "Days", "Wks"};
    // Units 0 to 7 index the names and any other value reads Auto, so 2 shows "ms" and the default
    // 9 shows "Auto". No REQ_VIEWCHANGED is posted here, as LoadFromCfg calls this method too.
    PanTU->setText(Unit >= 0 && Unit <= 7 ? QString::fromLatin1(names[Unit])
                                          : QStringLiteral("Auto"));
    SetNeedRepaint(true);
}

void Tkmdecodelist1::SetAbsoluteTime(bool On)
{
    abstime = On;
    SetNeedRepaint(true);
    PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
}

void Tkmdecodelist1::EditSignal1Click()
{
    PostEditSignalRequest(*this, SignalList(), 0);
    SetNeedRepaint(true);
}

void Tkmdecodelist1::exportlist1Click()
{
    PostRequest(REQ_CALL, exportlist1, QString(), 0xFFFFF,
                TRequestProc::Bind(this, &Tkmdecodelist1::ExportList));
}

void Tkmdecodelist1::ExportList()
{
    TSignal *s = ListedSignal();
    if (!s)
        return;
    // The dialog works on a copy, so xpath, which SaveToCfg writes, is replaced only when the path
    // really differs.
    QString path = xpath;
    s->ShowExportDialog(path, QStringLiteral("List"));
    if (path != xpath)
        xpath = path;
}

void Tkmdecodelist1::Reposition()
{
    ScrollDelta = 0;
    clickoffset = 0;
    RefreshLines(false);
    if (TSignal *s = ListedSignal()) {
        // The line at the centre time is scrolled to; the centre time stays as it was (the
        // line's own time may differ, or lines may not be listed yet while a project loads).
        const int64_t center = centertime();
        // A negative index, as for a time with no item, is taken as item 0.
        VScrollBar->setValue(ScrollToLine(
            VScrollBar, std::max(0, s->GetIndexAtTime(Level(), true, center)), scPosition, false,
            false));
        StoreCenterTime(center);
    }
    SetNeedRepaint(true);
}

void Tkmdecodelist1::SignalsChanged(uint8_t Event, int32_t Number)
{
    TSignals *list = SignalList();
    if (ProjectLoading || !list)
        return;
    // Number is an index into the signal manager here, and the event matters only if this window
    // lists that signal.
    auto listsDefinition = [&] {
        TSignal *s = SigMan() ? SigMan()->GetSignal(Number) : nullptr;
        return s && list->IndexOfSignal(s) >= 0;
    };
    switch (Event) {
    case SIGEV_ROWREMOVED:
        ScrollDelta = 0;
        clickoffset = 0;
        // The list is emptied before the lines are refreshed, so the refresh already finds no
        // listed signal.
        list->Clear();
        RefreshLines(false);
        SetNeedRepaint(true);
        break;
    case SIGEV_ADDED:
        // A window that already lists a signal keeps it and only finds its place again; an empty
        // one takes the added signal, and repositions only if that signal really ended up in its
        // list.
        if (list->Count() > 0) {
            Reposition();
        } else if (Number >= 0) {
            SetDecodeSignal(Number);
            if (listsDefinition())
                Reposition();
        }
        break;
    case SIGEV_DELETED:
    case SIGEV_SIGNALCHANGED:
    case SIGEV_SIGNALEDITED:
    case SIGEV_SIGNALINVALID:
    case SIGEV_RENAMED:
    case SIGEV_COLORCHANGED:
        if (listsDefinition())
            Reposition();
        break;
    default:
        // For the remaining events Number is tested as a position in this window's list, so with
        // one signal listed only 0 passes.
        if (Number >= 0 && Number < list->Count())
            Reposition();
        break;
    }
}

void Tkmdecodelist1::HandleNotify(TMessage &Msg)
{
    if (ProjectLoading)
        return;
    switch (Msg.Msg) {
    case WM_KM_SEARCHEDITED:
    case WM_KM_SEARCHSELECTED:
        bsearch->setToolTip(SearchHint());
        break;
    case WM_KM_FOCUSCHANGED:
        Setfocussed(false);
        if (FocusMan())
            SetLinkHighlight(FocusMan()->FocusedLinkGroup() == LinkGroup());
        break;
    case WM_KM_CENTERTIME:
        PositionAtTime(true, MessageParam64(Msg));
        SetNeedRepaint(true);
        // In frame view the fields lie side by side and can run past the window's edge, so the
        // current field is brought into view as well.
        if (!fieldview)
            ScrollFieldIntoView(curfield);
        break;
    case WM_KM_RESYNC:
        Reposition();
        break;
    case WM_KM_REFRESH:
        ScrollDelta = 0;
        clickoffset = 0;
        RefreshLines(false);
        // Only a window in link groups 0 to 3 has a shared centre time to return to; without one
        // the lines are just refreshed.
        if (ListedSignal() && LinkGroup() >= 0 && LinkGroup() <= 3)
            if (TLinkMan *g = kel::GetLinkGroup(LinkGroup()))
                PositionAtTime(true, g->CenterTime());
        SetNeedRepaint(true);
        break;
    default:
        break;
    }
}

void Tkmdecodelist1::SaveToCfg(Tcfg &Cfg, const QString &Prefix)
{
    Tkmvlineform::SaveToCfg(Cfg, Prefix);
    const auto key = [&](const char *Name) { return Prefix + QLatin1String(Name); };
    Cfg.AddInt64(key("crowtime"), crowtime);
    Cfg.AddInt64(key("timeunits"), timeunit);
    Cfg.AddBool(key("abstime"), abstime);
    Cfg.AddStr(key("xpath"), CollapseFolderMacros(xpath));
    Cfg.AddBool(key("showTC"), showtime);
    Cfg.AddBool(key("showFN"), shownames);
    Cfg.AddBool(key("showFD"), fieldview);
    Cfg.AddInt64(key("FFwidth"), fieldwidth);
    Cfg.AddBool(key("useFFwidth"), fixedwidths);
    Cfg.AddInt64(key("FldCW"), fieldviewwidth);
    Cfg.AddInt64(key("FrmCW"), frameviewwidth);
    TSignal *s = ListedSignal();
    const int32_t number = s && SigMan() ? SigMan()->IndexOfSignal(s) : -1;
    // The signal is stored by its index in the signal manager. Without one the key is left out,
    // and loading then reads -1 and selects nothing.
    if (number >= 0)
        Cfg.AddInt64(key("WF0"), number);
    Bcolsize->setEnabled(fixedwidths);
}

void Tkmdecodelist1::LoadFromCfg(const Tcfg &Cfg, const QString &Prefix)
{
    Tkmvlineform::LoadFromCfg(Cfg, Prefix);
    const auto key = [&](const char *Name) { return Prefix + QLatin1String(Name); };
    const auto width = [&](const char *Name, int32_t Default) {
        // The clamp is done in 64 bits before narrowing. Cast first, 4294967336 would wrap round
        // to 40 instead of stopping at MaxGridExtent.
        return int32_t(std::clamp<int64_t>(Cfg.ReadInt64(key(Name), Default), 0, MaxGridExtent));
    };
    crowtime = Cfg.ReadInt64(key("crowtime"), centertime());
    int64_t unit = Cfg.ReadInt64(key("timeunits"), 9);
    if ((unit < 0 || unit > 7) && unit != 9)
        unit = 9;
    SetTimeUnit(int32_t(unit));
    abstime = Cfg.ReadFlag(key("abstime"), true);
    xpath = CollapseFolderMacros(Cfg.ReadStr(key("xpath"), DefaultExportFile));
    showtime = Cfg.ReadFlag(key("showTC"), true);
    shownames = Cfg.ReadFlag(key("showFN"), false);
    fieldview = Cfg.ReadFlag(key("showFD"), true);
    fieldwidth = std::clamp(width("FFwidth", fieldwidth), 20, 1024);
    fixedwidths = Cfg.ReadFlag(key("useFFwidth"), fixedwidths);
    fieldviewwidth = width("FldCW", fieldviewwidth);
    frameviewwidth = width("FrmCW", frameviewwidth);
    Bcolsize->setEnabled(fixedwidths);
    const int64_t number = Cfg.ReadInt64(key("WF0"), -1);
    if (SigMan() && number >= 0 && number < SigMan()->SignalCount())
        SetDecodeSignal(int32_t(number));
    checkUnitItems();
    Absolute1->setChecked(abstime);
    Delta1->setChecked(!abstime);
    const bool quiet = FInitialised;
    FInitialised = false; // applying the loaded switches marks nothing modified
    bshowtimeClick();
    BshownamesClick();
    // BtoggleframesClick saves the column's present width as that of the view being left, so the
    // column must first hold the other view's width. Loading a field view with FldCW 40 and FrmCW
    // 4000 puts 4000 here; the handler stores it as frameviewwidth and then sets the column to 40.
    // Without this step the loaded width would be overwritten.
    if (Columns.size() > 3)
        Columns[3].width = fieldview ? frameviewwidth : fieldviewwidth;
    BtoggleframesClick();
    FInitialised = quiet;
}

} // namespace kel
