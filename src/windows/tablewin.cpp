// Table window: columns, rows around the centre time, commands, cell texts and events.
#include "windows/tablewin.h"

#include "core/LAData.h"
#include "core/NotifyListClass.h"
#include "core/capturescale.h"
#include "core/radixformat.h"
#include "core/requestqueue.h"
#include "core/shellglobals.h"
#include "core/utils_bits.h"
#include "core/zoomtable.h"
#include "coreui/themebutton.h"
#include "signals/marker.h"
#include "signals/sigevents.h"
#include "signals/sigman.h"
#include "signals/signaltypes.h"
#include "windows/linegrid.h"
#include "windows/listwinbuttons.h"
#include "windows/listwinhooks.h"

#include <QFontMetrics>
#include <QToolButton>
#include <algorithm>

namespace kel {

// Shows the signals of a list as text columns, with one line per moment in time round a centre
// time. Column edits pass through UpdateColumns, which recomputes text lengths and widths and
// marks the loaded rows stale. Moves either set a new centre time or leave a row offset in
// pendingoffset, and FetchRows then reads times and values through the list's merged signal into
// rowtimes and rowvalues. CellText formats cells from those two arrays, so they must match the
// current columns. Signal events and window messages end in the same refresh calls as the user's
// commands.
std::function<void(TTableExport &Export)> TableExportDialog;
// Shared by the table windows; a negative value means not measured yet, and CreateTimeColumn then
// fills it in.
int32_t TableTimeColumnWidth = -1;

namespace {

// Signals of these types are forced to radix 2 wherever a column is set up or updated. S is
// dereferenced unchecked, so callers test it for null first.
bool binaryType(TSignal *S)
{
    const uint8_t t = S->GetSigType();
    return t == 0 || t == 9;
}

} // namespace

// Gives the number of characters a value of Bits bits needs: 10 bits take 3 in radix 0, 4 in radix
// 1 and 10 + 10 / 4 = 12 in radix 2, where the extra quarter leaves room for the gaps between
// groups. An unsupported radix is changed to 2 in the caller's variable, so callers must read
// Radix after the call.
int32_t TableCharCount(int32_t Bits, uint8_t &Radix)
{
    switch (Radix) {
    case 0:
        return DivCeil(Bits, 4);
    case 1:
        return DivCeil(Bits, 3);
    case 2:
        return Bits + Bits / 4;
    case 4:
        return 254;
    default:
        Radix = 2;
        return Bits + Bits / 4;
    }
}

TTableForm1::TTableForm1(QWidget *Parent) : Tkmtoolwin(Parent)
{
    buildComponents();
}

TTableForm1::~TTableForm1() = default;

int32_t TTableForm1::textWidth(const QString &Text) const
{
    return QFontMetrics(MSRbox ? MSRbox->font() : font()).horizontalAdvance(Text);
}

// Measures two more characters than the text needs, as a margin, and caps the result at the grid's
// limit.
int32_t TTableForm1::defaultWidth(int32_t CharCount) const
{
    return std::min(textWidth(QString(std::max(0, CharCount) + 2, QLatin1Char('X'))),
                    MaxGridExtent);
}

void TTableForm1::InitWindow()
{
    Tkmtoolwin::InitWindow();
    linkable = true;
    dolinkgroup = [this](int32_t Group) { FollowLinkGroup(Group); };
    SetLinkGroup(0);
    FClassTitle = QStringLiteral("Table");
    showtime = true;
    abstime = true;
    timeunit = 9;
    // The members set here are read by the calls below: CreateTimeColumn uses showtime for the
    // column's width, so it must be set first.
    stepzoomindex = 0;
    xpath = DefaultSignalExportPath;
    rowtimes.clear();
    rowvalues.clear();
    rowsdirty = true;
    pendingoffset = 0;
    hoverrow = hovercol = -1;
    CreateTimeColumn();
    bshowtime->setChecked(true);
    bshowtime->setToolTip(QStringLiteral("Hide Time Column"));
    // Unit 9 lies outside the named units 0 to 7, so the panel reads "Auto".
    SetTimeUnit(9);
    SetCompressed(true);
}

void TTableForm1::CreateTimeColumn()
{
    // A second call must not reset the column's width.
    if (FHasTimeCol)
        return;
    FHasTimeCol = true;
    if (TableTimeColumnWidth < 0)
        TableTimeColumnWidth = textWidth(QString(12, QLatin1Char('X')));
    FTimeCol = TTBLCOLDAT();
    FTimeCol.radix = 1;
    FTimeCol.charcount = 12;
    // A hidden time column stays in place with width 0.
    FTimeCol.width = showtime ? TableTimeColumnWidth : 0;
}

void TTableForm1::SetSigMan(TSigMan *Manager)
{
    Tkmtoolwin::SetSigMan(Manager);
    // FetchRows reads the values of the columns through the list's merged signal. The list is
    // looked up after the base call, which receives the manager first.
    if (SignalList())
        SignalList()->SetMerged(true);
}

void TTableForm1::Setcentertime(int64_t Time)
{
    // The time is stored and the rows are marked stale before the base class runs, so anything it
    // sets off already finds the new state.
    StoreCenterTime(Time);
    rowsdirty = true;
    Tkmtoolwin::Setcentertime(Time);
}

// Use this when times or values must be read again; InvalidateView repaints from the rows already
// loaded.
void TTableForm1::changed()
{
    rowsdirty = true;
    if (MSRbox)
        MSRbox->update();
}

void TTableForm1::InvalidateView()
{
    if (MSRbox)
        MSRbox->update();
}

TTBLCOLDAT *TTableForm1::ColumnData(int32_t Row) const
{
    return SignalList() ? dynamic_cast<TTBLCOLDAT *>(SignalList()->GetRowData(Row)) : nullptr;
}

int32_t TTableForm1::SignalColumnCount() const
{
    return SignalList() ? SignalList()->Count() : 0;
}

// Returns the list row of a signal's own column, or -1. Child rows are passed over, so a signal
// that appears just as a child of an expanded one counts as not shown. The grid column is one
// higher, as column 0 holds the time.
int32_t TTableForm1::ColumnOfSignal(int32_t Signal) const
{
    if (!SigMan() || !SignalList())
        return -1;
    TSignal *s = SigMan()->GetSignal(Signal);
    if (!s)
        return -1;
    for (int32_t r = 0; r < SignalList()->Count(); ++r)
        if (SignalList()->GetSignal(r) == s && SignalList()->IsTopRow(r))
            return r;
    return -1;
}

// Adds a column unless the signal already has one. Radix 5 asks for the defaults: radix 0 and a
// measured width, whatever Width says. A Width below 1 also gives the measured width.
void TTableForm1::AddSignalColumn(int32_t Signal, int32_t Width, int32_t Radix, bool Swap,
                                  int32_t Position)
{
    if (!SigMan() || !SignalList())
        return;
    TSignal *s = SigMan()->GetSignal(Signal);
    if (!s || ColumnOfSignal(Signal) >= 0)
        return;
    // Clamping comes before the narrowing cast, as 256 would otherwise wrap to 0 and pass for a
    // valid radix.
    uint8_t radix = Radix == 5 ? 0 : uint8_t(std::clamp(Radix, 0, 255));
    if (binaryType(s))
        radix = 2;
    auto rec = std::make_unique<TTBLCOLDAT>();
    rec->bitcount = s->GetBitCount();
    rec->swap = Swap;
    rec->charcount = TableCharCount(rec->bitcount, radix);
    // Stored after TableCharCount, which may have replaced the radix: a requested 3 becomes 2.
    rec->radix = radix;
    rec->width =
        Width >= 1 && Radix != 5 ? std::min(Width, MaxGridExtent) : defaultWidth(rec->charcount);
    const int32_t row = SignalList()->InsertSignalWithData(Signal, std::move(rec), Position);
    if (row < 0)
        return;
    SignalList()->SetRowRadix(row, radix);
    UpdateColumns();
}

void TTableForm1::ToggleSignal(int32_t Signal)
{
    const int32_t row = ColumnOfSignal(Signal);
    if (row >= 0) {
        SignalList()->DeleteRow(row);
        UpdateColumns();
    } else {
        AddSignalColumn(Signal, -1, 5, true, hovercol);
    }
}

void TTableForm1::ShowAllSig1Click()
{
    if (!SigMan())
        return;
    for (int32_t n = 0; n < SigMan()->SignalCount(); ++n)
        if (ColumnOfSignal(n) < 0)
            AddSignalColumn(n, -1, 5, true, hovercol);
}

void TTableForm1::HideAllSig1Click()
{
    if (!SigMan())
        return;
    // Walks signal numbers rather than list rows and looks each row up afresh, because a deletion
    // shifts the rows behind it.
    for (int32_t n = 0; n < SigMan()->SignalCount(); ++n) {
        const int32_t row = ColumnOfSignal(n);
        if (row >= 0) {
            SignalList()->DeleteRow(row);
            UpdateColumns();
        }
    }
}

// Brings each column in line with its signal after a change to the list, a radix or a signal's
// bits. Rows without a signal or column data are skipped.
void TTableForm1::UpdateColumns()
{
    TSignals *list = SignalList();
    for (int32_t r = 0; list && r < list->Count(); ++r) {
        TSignal *s = list->GetSignal(r);
        TTBLCOLDAT *rec = ColumnData(r);
        if (!s || !rec)
            continue;
        if (binaryType(s))
            rec->radix = 2;
        const int32_t chars = TableCharCount(CountBits(s->BitMask), rec->radix);
        // A width is replaced just when the text length changes, so one set by hand survives other
        // updates. In radix 0, going from 8 to 12 mask bits changes the length from 2 to 3 and
        // resets the width.
        if (chars != rec->charcount)
            rec->width = defaultWidth(chars);
        rec->charcount = chars;
        list->SetRowRadix(r, rec->radix);
    }
    LayoutColumns();
    UpdateHScroll();
    // The loaded values are laid out by column count, so they must be read again after columns
    // come or go.
    changed();
}

// Gives a newly inserted child row its column settings, reusing the row's record if it has one. A
// new record is filled in first and then handed over to the list, which owns it from there.
void TTableForm1::InitChildColumn(int32_t Row)
{
    TSignals *list = SignalList();
    TSignal *s = list ? list->GetSignal(Row) : nullptr;
    if (!s)
        return;
    TTBLCOLDAT *rec = ColumnData(Row);
    std::unique_ptr<TTBLCOLDAT> made;
    if (!rec) {
        made = std::make_unique<TTBLCOLDAT>();
        rec = made.get();
    }
    rec->radix = binaryType(s) ? 2 : 0;
    rec->bitcount = s->GetBitCount();
    rec->charcount = TableCharCount(rec->bitcount, rec->radix);
    rec->width = defaultWidth(rec->charcount);
    if (made)
        list->SetRowData(Row, std::move(made));
    UpdateColumns();
}

void TTableForm1::SetCompressed(bool On)
{
    if (Bcompressed)
        Bcompressed->setChecked(On);
    linear = !On;
    // Step 0 stands for compressed mode; otherwise the step is the time that belongs to the zoom
    // index.
    step = On ? 0 : ZoomIndexToTime(stepzoomindex, 0);
    changed();
}

void TTableForm1::SetTimeUnit(int32_t Unit)
{
    timeunit = Unit;
    static const char *const names[] = {"ns", "us", "ms", "Sec.", "Min", "Hrs", "Days", "Wks"};
    if (PanTU)
        PanTU->setText(Unit >= 0 && Unit <= 7 ? QString::fromLatin1(names[Unit])
                                              : QStringLiteral("Auto"));
    // The unit affects just the text of the time column, so the loaded rows stay valid.
    InvalidateView();
}

void TTableForm1::SetAbsoluteTime(bool On)
{
    abstime = On;
    InvalidateView();
    PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
}

void TTableForm1::FetchRows()
{
    // With 9 visible rows the centre is row 4; with 10 it is also row 4, the upper of the two
    // middle rows.
    centerrow = (visiblerows + 1) / 2 - 1;
    TSignals *list = SignalList();
    TSignal *merged = list ? list->MergedSignal() : nullptr;
    const size_t columns = size_t(list ? list->Count() : 0);
    rowtimes.assign(size_t(std::max(0, visiblerows)), 0);
    // Values are stored row by row, one per list row, and CellText computes its index the same
    // way.
    rowvalues.assign(rowtimes.size() * columns, 0);
    if (merged && merged->GetValuesAround(pendingoffset, visiblerows, rowvalues, rowtimes,
                                          centertime(), step)) {
        // The offset is used up by a successful read; after a failed one it is kept for the next,
        // and the emptied arrays make signal cells show "?".
        pendingoffset = 0;
    } else {
        rowtimes.clear();
        rowvalues.clear();
    }
    rowsdirty = false;
}

// Moves the centre by N rows. If the target row is loaded, its time becomes the centre: with
// centre row 4, N = 1 takes rowtimes[5]. Otherwise the offset waits for the next FetchRows, so the
// caller must mark the rows stale, as DoCommand does.
void TTableForm1::StepRows(int32_t N)
{
    const int32_t index = centerrow + N;
    if (index >= 0 && index < int32_t(rowtimes.size()))
        GoToTime(rowtimes[size_t(index)]);
    else
        pendingoffset = N;
}

// TimeBefore and TimeAfter mark rows outside the data and are not times to centre on, so they are
// turned into the first or last usable loaded row.
void TTableForm1::GoToTime(int64_t Time)
{
    if (SignalColumnCount() == 0)
        return;
    if (Time == TimeBefore)
        GoToFirstRow();
    else if (Time == TimeAfter)
        GoToLastRow();
    else
        Setcentertime(Time);
}

void TTableForm1::GoToFirstRow()
{
    for (int64_t t : rowtimes)
        if (t != TimeBefore) {
            Setcentertime(t);
            return;
        }
}

void TTableForm1::GoToLastRow()
{
    for (auto it = rowtimes.rbegin(); it != rowtimes.rend(); ++it)
        if (*it != TimeAfter) {
            Setcentertime(*it);
            return;
        }
}

void TTableForm1::GoToCaptureEdge(int64_t Time)
{
    TSignal *merged = SignalList() ? SignalList()->MergedSignal() : nullptr;
    if (!merged || !merged->CapturePresent())
        return;
    const TLADataBuff *buffer = merged->Buffer();
    // The clamp turns TimeBefore and TimeAfter into the ends of the capture itself, whereas
    // GoToFirstRow and GoToLastRow look no further than the loaded rows.
    Setcentertime(std::clamp(Time, buffer->FirstTime, buffer->LastTime));
    changed();
}

void TTableForm1::DoCommand(int32_t Command)
{
    switch (Command) {
    case 0:
        StepRows(-1);
        break;
    case 1:
        StepRows(1);
        break;
    case 2:
        // Makes the top loaded row the new centre, which moves the view by about half a page;
        // command 3 does the same downwards.
        StepRows(-centerrow);
        break;
    case 3:
        StepRows(centerrow);
        break;
    case 6:
        StepRows(pendingoffset);
        break;
    case 7:
        StepRows(-pendingoffset);
        break;
    case 8:
        if (!hoverfound)
            return;
        // A leftover offset would shift the next read away from the row under the mouse.
        pendingoffset = 0;
        if (overdatarow && hoverrow >= 0 && hoverrow < int32_t(rowtimes.size()))
            GoToTime(rowtimes[size_t(hoverrow)]);
        break;
    case 9:
    case 10:
        if (ListWindowHooks.RunSearch)
            ListWindowHooks.RunSearch(Command - 9, LinkGroup());
        break;
    case 11:
        GoToCaptureEdge(TimeBefore);
        break;
    case 12:
        GoToCaptureEdge(TimeAfter);
        break;
    default:
        break;
    }
    // Needed even when no new centre was set, since StepRows may have left just an offset that
    // takes effect at the next read.
    changed();
}

void TTableForm1::WheelScroll(bool Down)
{
    if (CaptureWindowLive)
        return;
    DoCommand(Down ? 1 : 0);
}

void TTableForm1::FollowLinkGroup(int32_t Group)
{
    // The group's time is stored directly, without the base class's Setcentertime. A group outside
    // 0 to 3 leaves the centre alone but still refreshes the rows.
    if (Group >= 0 && Group <= 3)
        if (TLinkMan *g = kel::GetLinkGroup(Group))
            StoreCenterTime(g->CenterTime());
    changed();
}

void TTableForm1::GoToMarkerClick(int32_t Marker)
{
    GoToListMarker(markerlist, Marker, LinkGroup(), [this](int64_t Time) { GoToTime(Time); });
}

void TTableForm1::SetCursorClick(int32_t Marker)
{
    if (markerlist)
        markerlist->PlaceMarker(Marker, true, true, centertime());
}

void TTableForm1::clrcrsrClick(int32_t Marker)
{
    ClearListMarker(markerlist, Marker);
}

void TTableForm1::ClrAllMarkersClick()
{
    ClearAllListMarkers(markerlist);
}

void TTableForm1::BbeginClick()
{
    if (centertime() != TimeBefore)
        GoToTime(TimeBefore);
}

void TTableForm1::BendClick()
{
    if (centertime() != TimeAfter)
        GoToTime(TimeAfter);
}

// Unlike FollowLinkGroup, this goes through GoToTime, so it does nothing without signal columns
// and handles the two marker times.
void TTableForm1::GoToLinkGroupTime(int32_t Group)
{
    if (TLinkMan *g = kel::GetLinkGroup(Group))
        GoToTime(g->CenterTime());
}

// Column 0 is the time and column n shows list row n - 1. The checks run from the signal to its
// data to the row, and each failure has its own text; a row outside the data shows "-".
QString TTableForm1::CellText(int32_t Column, int32_t Row)
{
    const int32_t rows = int32_t(rowtimes.size());
    if (Column >= 1) {
        TSignals *list = SignalList();
        if (!list || !list->GetSignal(Column - 1))
            return QStringLiteral("Invalid Signal");
        TTBLCOLDAT *rec = ColumnData(Column - 1);
        if (!rec)
            return QStringLiteral("Invalid Column");
        if (Row < 0 || Row >= rows)
            return QStringLiteral("?");
        const int64_t t = rowtimes[size_t(Row)];
        if (t == TimeBefore || t == TimeAfter)
            return QStringLiteral("-");
        // With 3 signal columns, row 2 and column 2 give 2 * 3 + 1 = 7. The bounds test covers a
        // list that has grown since the last read; such a cell reads as 0.
        const size_t index = size_t(Row) * size_t(list->Count()) + size_t(Column - 1);
        const int64_t v = index < rowvalues.size() ? rowvalues[index] : 0;
        switch (rec->radix) {
        case 1:
            return QString::number(v);
        case 2: {
            QString s;
            IntToGroupedBinText(rec->charcount, s, v);
            return s;
        }
        default:
            // The unsigned cast shows a negative value as its two's complement digits. Zeros pad
            // to the column's length, so 5 in an 8-bit column reads "05", and longer values are
            // not cut.
            return QString::number(quint64(v), 16)
                .toUpper()
                .rightJustified(rec->charcount, QLatin1Char('0'));
        }
    }
    return ListRowTimeText(rowtimes, Row, centerrow, abstime, timeunit);
}

void TTableForm1::exportlist1Click()
{
    // Queued rather than called directly, so the export dialog does not run inside the click
    // handler.
    PostRequest(REQ_CALL, this, QString(), 0xFFFFF,
                TRequestProc::Bind(this, &TTableForm1::ExportTable));
}

void TTableForm1::ExportTable()
{
    if (SignalColumnCount() < 1 || !TableExportDialog)
        return;
    TTableExport e;
    e.List = SignalList();
    e.Merged = SignalList()->MergedSignal();
    e.ZoomLevel = SamplePeriod;
    e.IsLinear = step > 0;
    e.ExportName = QStringLiteral("Table");
    e.Path = xpath;
    // The dialog receives the record by reference and may change the path, which is kept for the
    // next export.
    TableExportDialog(e);
    if (e.Path != xpath)
        xpath = e.Path;
}

// Row is a list row for the row events but a signal number for the changed, invalid, renamed and
// colour events, which look up the column first. A negative Row is accepted for SIGEV_ALLCHANGED
// alone.
void TTableForm1::SignalsChanged(uint8_t Event, int32_t Row)
{
    TSignals *list = SignalList();
    if (!SigMan() || !list || (Row < 0 && Event != SIGEV_ALLCHANGED))
        return;
    const bool inside = Row >= 0 && Row < list->Count();
    switch (Event) {
    case SIGEV_ROWREMOVED:
    case SIGEV_CHILDROWREMOVED:
        if (inside) {
            UpdateColumns();
            InvalidateView();
        }
        break;
    case SIGEV_SIGNALREFRESH:
        // A signal that the manager no longer knows is not expanded again.
        if (inside && SigMan()->IndexOfSignal(list->GetSignal(Row)) >= 0)
            ReExpandColumn(Row);
        UpdateColumns();
        break;
    case SIGEV_CHILDROWINSERTED:
        InitChildColumn(Row);
        break;
    case SIGEV_ROWCOLLAPSED:
        if (inside)
            if (TTBLCOLDAT *rec = ColumnData(Row))
                rec->expanded = false;
        // With the expanded flag cleared, later signal events do not open the column again.
        UpdateColumns();
        break;
    case SIGEV_SIGNALCHANGED:
    case SIGEV_SIGNALINVALID:
    case SIGEV_RENAMED:
    case SIGEV_COLORCHANGED: {
        const int32_t row = ColumnOfSignal(Row);
        if (row < 0)
            break;
        if (TTBLCOLDAT *rec = ColumnData(row); rec && rec->expanded)
            ReExpandColumn(row);
        UpdateColumns();
        break;
    }
    case SIGEV_ALLCHANGED:
        // The count is read on every pass, as expanding a column again can change the number of
        // rows.
        for (int32_t r = 0; r < list->Count(); ++r)
            if (TTBLCOLDAT *rec = ColumnData(r); rec && rec->expanded && list->IsTopRow(r))
                ReExpandColumn(r);
        UpdateColumns();
        break;
    case SIGEV_SIGNALEDITED:
        UpdateColumns();
        break;
    default:
        break;
    }
}

void TTableForm1::HandleNotify(TMessage &Msg)
{
    if (ProjectLoading)
        return;
    switch (Msg.Msg) {
    case WM_KM_SEARCHEDITED:
    case WM_KM_SEARCHSELECTED:
        if (Bsearch1)
            Bsearch1->setToolTip(SearchHint());
        break;
    case WM_KM_CENTERTIME: {
        const int64_t t = MessageParam64(Msg);
        // A message that repeats the current centre time costs just a repaint; a new time is
        // stored and the rows are read again.
        if (t == centertime()) {
            InvalidateView();
        } else {
            StoreCenterTime(t);
            changed();
        }
        break;
    }
    case WM_KM_REFRESH:
        // Just an LParam of 1 says that the data changed; otherwise the loaded rows are painted
        // again.
        if (Msg.LParam == 1)
            rowsdirty = true;
        UpdateHScroll();
        InvalidateView();
        break;
    case WM_KM_FOCUSCHANGED:
        Setfocussed(false);
        if (FocusMan())
            SetLinkHighlight(FocusMan()->FocusedLinkGroup() == LinkGroup());
        break;
    case WM_KM_RESYNC:
        rowsdirty = true;
        UpdateHScroll();
        InvalidateView();
        break;
    case WM_KM_CLEARRESULTS:
        // Clears the data of child rows and leaves that of the top rows alone.
        for (int32_t r = 0; SignalList() && r < SignalList()->Count(); ++r)
            if (!SignalList()->IsTopRow(r))
                if (TSignal *s = SignalList()->GetSignal(r))
                    s->ClearData();
        break;
    default:
        break;
    }
}

} // namespace kel
