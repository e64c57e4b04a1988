// Decoded-list window: items, the line cache, positioning at a time, commands, keys, mouse
// and the field selection that moves the link group.
#include "windows/decodelistwin.h"

#include "core/LAData.h"
#include "core/NotifyListClass.h"
#include "core/foldermacros.h"
#include "core/shellglobals.h"
#include "coreui/themebutton.h"
#include "decoding/sigtypeparse.h"
#include "signals/sigman.h"
#include "signals/signallist.h"
#include "windows/gridutil.h"
#include "windows/listwinhooks.h"
#include "windows/parrot.h"

#include <QScrollBar>
#include <algorithm>

namespace kel {

Tkmdecodelist1::Tkmdecodelist1(QWidget *Parent) : Tkmvlineform(Parent)
{
    buildComponents();
}

Tkmdecodelist1::~Tkmdecodelist1() = default;

// The base set-up runs first, and FInitialised is set once columns, view state and data state are
// in place.
void Tkmdecodelist1::InitWindow()
{
    Tkmvlineform::InitWindow();
    linkable = true;
    dolinkgroup = [this](int32_t Group) { FollowLinkGroup(Group); };
    SetLinkGroup(0);
    FClassTitle = QStringLiteral("Decoded List");
    LineMode = true;
    SetDefaultColWidth(40);
    // The columns must exist before InitColumn is called, since it ignores a column outside
    // ColCount.
    SetColCount(4);
    InitColumn(0, 35);
    InitColumn(1, 150);
    InitColumn(2, 150);
    InitColumn(3, 200);
    fieldview = true;
    crowtime = 0;
    curfield = clickoffset = clickx = 0;
    parsed = false;
    showtime = true;
    shownames = false;
    fixedwidths = true;
    fieldwidth = 40;
    fieldviewwidth = 40;
    frameviewwidth = 4000;
    abstime = true;
    timeunit = 9;
    xpath = DefaultExportFile;
    cacheindex.clear();
    cachetime.clear();
    fieldtimes.clear();
    fieldright.clear();
    FocusFrame = false;
    CRTbox->OnNavigateKeyDown = [this](QWidget *, int &Key, Qt::KeyboardModifiers Shift) {
        CRTboxNavigateKeyDown(Key, Shift);
    };
    bshowtimeClick();
    BshownamesClick();
    // The data column holds the other view's width, which the switch keeps for it.
    Columns[3].width = frameviewwidth;
    BtoggleframesClick();
    // Hooked up after the view switches above, so width changes made by them do not reach
    // RememberDataWidth.
    OnColsResized = [this] { RememberDataWidth(); };
    UpdateDataState();
    FInitialised = true;
}

// Adds the flags of this window to what the base class sets. Columns 1 and 2 start hidden and can
// be shown; column 3 holds the data and can be resized.
void Tkmdecodelist1::InitColumn(int32_t Col, int32_t Width)
{
    Tkmvlineform::InitColumn(Col, Width);
    if (Col < 0 || Col >= ColCount())
        return;
    TcolDat &c = Columns[size_t(Col)];
    switch (Col) {
    case 0:
        c.minwidth = 35;
        break;
    case 1:
    case 2:
        c.sizable = c.hideable = true;
        c.visible = false;
        break;
    case 3:
        c.sizable = true;
        c.optpersist = true;
        c.option = 0;
        break;
    default:
        break;
    }
}

// Column 0 has a width to go back to; the other columns keep theirs.
void Tkmdecodelist1::ResetColWidth(int32_t Col)
{
    if (Col == 0 && ColCount() > 0)
        Columns[0].width = 35;
}

// The window shows the first entry of its signal list. Callers must allow for null when the list
// is missing or empty.
TSignal *Tkmdecodelist1::ListedSignal() const
{
    TSignals *list = SignalList();
    return list && list->Count() > 0 ? list->GetSignal(0) : nullptr;
}

// Null when nothing is listed or when the signal is a raw one, so it also serves as the test for
// decoded data.
TParsedSignal *Tkmdecodelist1::ParsedSignal() const
{
    return dynamic_cast<TParsedSignal *>(ListedSignal());
}

void Tkmdecodelist1::setCaption()
{
    TSignal *s = ListedSignal();
    SetWindowCaption(FClassTitle + QStringLiteral(": ") +
                     (s ? s->Name : QStringLiteral("No Signal")));
}

// Replaces the listed signal and moves the list to the link group's time. An unknown signal, or
// the one already listed, changes nothing.
void Tkmdecodelist1::SetDecodeSignal(int32_t Signal)
{
    TSignals *list = SignalList();
    if (!SigMan() || !list)
        return;
    TSignal *s = SigMan()->GetSignal(Signal);
    if (!s || ListedSignal() == s)
        return;
    list->Clear();
    if (list->AddSignal(Signal) < 0)
        return;
    setCaption();
    // Kept as a flag because positioning, stepping and field selection all branch on it.
    parsed = dynamic_cast<TParsedSignal *>(s) != nullptr;
    // While a project loads, just the signal and caption are set; lines and position are left
    // alone.
    if (ProjectLoading)
        return;
    clickoffset = 0;
    ScrollDelta = 0;
    RefreshLines(false);
    // PositionAtTime skips a non-zero time equal to the stored one, so the stored time is replaced
    // before the new signal is positioned.
    StoreCenterTime(TimeBefore);
    TLinkMan *group =
        LinkGroup() >= 0 && LinkGroup() <= 3 ? kel::GetLinkGroup(LinkGroup()) : nullptr;
    PositionAtTime(true, group ? group->CenterTime() : 0);
    SetNeedRepaint(true);
}

// Emptying the list first gets past the same-signal test in SetDecodeSignal, so choosing the
// listed signal again reloads it.
void Tkmdecodelist1::ChooseSignal(int32_t Signal)
{
    if (SignalList() && SignalList()->Count() > 0)
        SignalList()->Clear();
    SetDecodeSignal(Signal);
}

// Finds the item at Time, makes it the centre row through crowtime and, with Scroll, moves the bar
// and the cached lines. Scrolling comes back here from MoveToItem with Scroll false, which ends
// the recursion.
void Tkmdecodelist1::PositionAtTime(bool Scroll, int64_t Time)
{
    TSignal *s = ListedSignal();
    // Time 0 is handled even when it is already stored, so a jump to the start is not skipped.
    if (s && (Time != centertime() || Time == 0)) {
        const int32_t level = Level();
        int32_t item = -1;
        bool have = false;
        if (parsed) {
            item = s->GetIndexAtTime(level, true, Time);
            s->StepForward(item, 0, level);
            item = std::clamp(item, 0, std::max(0, VScrollBar->maximum()));
            crowtime = s->GetIndexTime(item, level, false);
            have = true;
        } else if (const TLADataBuff *buffer = s->Buffer()) {
            // Raw data has no records, so the item is the start of the run of equal samples under
            // the signal's mask, held within the bar's range.
            item = std::clamp(buffer->RunStartIndex(Time, s->BitMask), 0,
                              std::max(0, VScrollBar->maximum()));
            crowtime = buffer->GetTime(item);
            have = true;
        }
        if (have && Scroll)
            VScrollBar->setValue(ScrollToLine(VScrollBar, item, scPosition, false, false));
    }
    // Stored last, because the nested call during scrolling stores the item's own time. A request
    // for 1050 that lands on an item starting at 1000 thus still leaves 1050 as the centre time.
    StoreCenterTime(Time);
}

// Without a parsed signal just Count is set, to 0; First and Last stay untouched, so callers test
// Count before using them.
void Tkmdecodelist1::frameFields(int32_t Frame, int32_t &First, int32_t &Last, int32_t &Count) const
{
    Count = 0;
    const TParsedSignal *p = ParsedSignal();
    if (!p)
        return;
    p->GetFrameRecords(Frame, First, false, Last);
    Count = p->CountFieldsInRange(First, Last);
}

// Rebuilds the cached page of lines around crowtime and the field times of the centre row. Select
// also passes the current field's time to the link group, so plain refreshes use false.
void Tkmdecodelist1::RefreshLines(bool Select)
{
    TSignal *s = ListedSignal();
    if (!s) {
        if (RowCount != 0)
            SetRowCount(0);
        cacheindex.clear();
        cachetime.clear();
        fieldtimes.clear();
        fieldright.clear();
        setCaption();
        return;
    }
    // Comes before the cache is filled, because a changed count recalculates the layout.
    SetRowCount(s->GetIndexCount(Level()));
    if (ProjectLoading)
        return;
    // With no room for rows, or a centre row outside the page, the caches are emptied;
    // LineItemIndex then works from the centre time.
    if (RowsPerPage < 1 || CenterRowOffset < 0 || CenterRowOffset >= RowsPerPage) {
        cacheindex.clear();
        cachetime.clear();
        fieldtimes.clear();
        fieldright.clear();
    } else {
        s->CurrentRadix = Radix();
        s->GetIndexesAround(ScrollDelta, CenterRowOffset, cacheindex, cachetime, RowsPerPage,
                            Level(), crowtime);
        // The delta has been used for this refresh; left standing, it would shift the next one
        // again.
        ScrollDelta = 0;
        int32_t first = -1, last = -1, count = 0;
        // Fields are looked up for frames of a parsed signal alone. Otherwise count stays 0 and
        // the whole row acts as one field with the time of the centre row.
        if (!fieldview && parsed)
            frameFields(cacheindex[size_t(CenterRowOffset)], first, last, count);
        if (count >= 1) {
            // The right edges are the ones painting recorded; they stay until the next paint.
            fieldtimes.assign(size_t(count), 0);
            fieldright.resize(size_t(count), 0);
            int32_t record = first;
            for (int32_t i = 0; i < count; ++i) {
                fieldtimes[size_t(i)] = s->GetIndexTime(record, 1, false);
                s->StepForward(record, 1, 1);
            }
        } else {
            fieldtimes.assign(1, crowtime);
            fieldright.assign(1, Columns.size() > 3 ? Columns[3].width : 0);
        }
    }
    if (Select)
        SelectField(ClampField(curfield));
    setCaption();
}

// Gives the item Offset rows from the centre, or -1 without a signal. With a centre row of 10 and
// 21 cached lines, -1 reads entry 9 directly, while 15 would be entry 25 and is reached by
// stepping 15 items from entry 10.
int32_t Tkmdecodelist1::LineItemIndex(int32_t Offset)
{
    TSignal *s = ListedSignal();
    if (!s)
        return -1;
    const int32_t level = Level();
    int32_t base;
    if (CenterRowOffset < 0 || CenterRowOffset >= int32_t(cacheindex.size())) {
        base = s->GetIndexAtTime(level, false, centertime());
    } else {
        const int32_t at = CenterRowOffset + Offset;
        if (at >= 0 && at < int32_t(cacheindex.size()))
            return cacheindex[size_t(at)];
        base = cacheindex[size_t(CenterRowOffset)];
    }
    if (Offset > 0)
        s->StepForward(base, Offset, level);
    else if (Offset < 0)
        s->StepBack(base, -Offset, level);
    return base;
}

// Moves the list and returns the position the caller should give the bar, never below 0. Relative
// moves also select a field and so move the link group; absolute ones do not.
int32_t Tkmdecodelist1::ScrollToLine(QScrollBar *, int32_t Amount, int32_t Code, bool Relative,
                                     bool Repaint)
{
    if (datastate != dsOk || !ListedSignal())
        return 0;
    ScrollDelta = 0;
    int32_t result;
    if (Relative) {
        int32_t target;
        // Parsed signals count from the bar's position, raw ones from the centre row. A raw page
        // is the distance between TopRow and the centre row: with 0 and 10 it is 10 lines up or
        // down.
        if (parsed) {
            target = Amount + VScrollBar->value();
        } else {
            int32_t offset = Amount;
            if (Code == scPageUp)
                offset = TopRow - CenterRowOffset;
            else if (Code == scPageDown)
                offset = CenterRowOffset - TopRow;
            target = LineItemIndex(offset);
        }
        MoveToItem(target, true);
    } else {
        MoveToItem(Amount, false);
    }
    result = ListedSignal()->GetIndexAtTime(Level(), true, crowtime);
    if (Repaint)
        SetNeedRepaint(true);
    return std::max(result, 0);
}

// Brings Item to the centre row. Items past the end become the last row, and zero or negative ones
// the first.
void Tkmdecodelist1::MoveToItem(int32_t Item, bool Select)
{
    TSignal *s = ListedSignal();
    if (!s)
        return;
    const int32_t level = Level();
    if (Item > 0) {
        if (Item >= RowCount) {
            Item = RowCount - 1;
            if (parsed)
                s->StepBack(Item, 0, level);
        } else if (parsed) {
            // The direction of the zero-count step follows the direction of the move, judged
            // against the bar's present value.
            if (Item < VScrollBar->value())
                s->StepBack(Item, 0, level);
            else
                s->StepForward(Item, 0, level);
        }
    } else {
        Item = 0;
        if (parsed)
            s->StepForward(Item, 0, level);
    }
    // Set before RefreshLines, which builds the page around this time.
    crowtime = s->GetIndexTime(Item, level, true);
    const int32_t result = s->GetIndexAtTime(level, true, crowtime);
    RefreshLines(false);
    PositionAtTime(false, s->GetIndexTime(result, level, true));
    if (Select)
        SelectField(ClampField(curfield));
}

// Keeps the bar, current row and data state in line with the count. An unchanged count updates the
// data state and nothing else.
void Tkmdecodelist1::SetRowCount(int32_t Count)
{
    TSignal *s = ListedSignal();
    if (Count != RowCount) {
        if (s && Count > 0) {
            // Stored first: the scrolling below leads back here through RefreshLines, which must
            // then find the count unchanged, and UpdateDataState reads it too.
            RowCount = Count;
            HotCol = HotRow = -1;
            // The rows run 0 .. n - 1.
            if (CurrentRow > Count - 1)
                SetCurrentRow(Count - 1);
            UpdateDataState();
            RecalcLayout();
            // At least 1, the same maximum that an empty list gets below.
            const int32_t max = std::max(1, s->GetIndexCount(Level()));
            VScrollBar->setMaximum(max);
            if (VScrollBar->value() > max)
                VScrollBar->setValue(ScrollToLine(VScrollBar, max, scPosition, false, false));
        } else {
            RowCount = 0;
            VScrollBar->setValue(0);
            VScrollBar->setMaximum(1);
            HotCol = HotRow = -1;
            SetCurrentRow(-1);
            UpdateDataState();
        }
        return;
    }
    UpdateDataState();
}

// Caps the row at the last one. Without rows the value passes unchanged, which lets SetRowCount
// set -1.
void Tkmdecodelist1::SetCurrentRow(int32_t Row)
{
    Tkmvlineform::SetCurrentRow(RowCount > 0 ? std::min(Row, RowCount - 1) : Row);
}

void Tkmdecodelist1::SetDataState(int32_t State)
{
    datastate = State;
}

// The signal's own status wins unless it is dsOk, which becomes dsNoData when there are no rows or
// no valid capture. Keys, mouse and scrolling act on dsOk alone.
void Tkmdecodelist1::UpdateDataState()
{
    TSignal *s = ListedSignal();
    int32_t state = dsNoSignal;
    if (s) {
        s->UpdateStatus();
        state = s->StatusCode();
        if (state == dsOk && (RowCount <= 0 || !CaptureDataValid || !s->CapturePresent()))
            state = dsNoData;
    }
    SetDataState(state);
}

// Finds the field by the right edges, which belong to the next field. With edges 40, 80 and 120, X
// = 10 gives 0, 40 gives 1 and 500 gives 2. The result is also stored in curfield.
int32_t Tkmdecodelist1::FieldAtX(int32_t X, bool AddScrollOffset)
{
    // Turns a position in the widget into one in the scrolled content, where the edges are
    // measured.
    if (AddScrollOffset)
        X = X + HorzOffset - GridRect.left();
    if (fieldright.empty()) {
        curfield = -1;
        return -1;
    }
    int32_t result;
    if (X < fieldright.front()) {
        result = 0;
    } else if (X >= fieldright.back()) {
        result = int32_t(fieldright.size()) - 1;
    } else {
        result = 0;
        while (result < int32_t(fieldright.size()) && fieldright[size_t(result)] <= X)
            ++result;
    }
    curfield = result;
    return result;
}

// Stores the result as well as returning it. A frame with fewer fields pulls the choice back:
// field 5 of 3 becomes 2, the last.
int32_t Tkmdecodelist1::ClampField(int32_t Index)
{
    curfield = fieldtimes.empty() ? 0 : std::clamp(Index, 0, int32_t(fieldtimes.size()) - 1);
    return curfield;
}

// Makes the field current and sends its time to the link group. An index past the end is ignored,
// while a negative one, such as FieldAtX gives without edges, means the first field.
void Tkmdecodelist1::SelectField(int32_t Index)
{
    if (fieldtimes.empty() || Index > int32_t(fieldtimes.size()) - 1)
        return;
    Index = std::max(Index, 0);
    // Stepping from here works also without a link group (painting would not set it).
    curfield = Index;
    if (!fieldview)
        ScrollFieldIntoView(Index);
    if (LinkGroup() >= 0 && LinkGroup() <= 3)
        if (TLinkMan *group = kel::GetLinkGroup(LinkGroup()))
            group->Notify(TNotifySender(this), WM_KM_CENTERTIME, fieldtimes[size_t(Index)]);
}

void Tkmdecodelist1::ScrollFieldIntoView(int32_t Index)
{
    if (fieldview || !parsed || Index < 0 || Index >= int32_t(fieldright.size()) ||
        Columns.size() < 4)
        return;
    const int32_t right = fieldright[size_t(Index)];
    const int32_t left = Index > 0 ? fieldright[size_t(Index - 1)] : 0;
    // Field edges count from the left of the first column, so the visible columns before the data
    // have to be added to its width.
    int32_t widths = 0;
    for (int32_t c = 0; c < 3; ++c)
        if (Columns[size_t(c)].visible)
            widths += Columns[size_t(c)].width;
    // Widens the data column until the field fits. With 35 pixels in front, a width of 4000 and an
    // edge at 4100, it grows to 4065.
    if (widths + frameviewwidth < right) {
        frameviewwidth = std::min(right - widths, MaxGridExtent);
        SetColWidth(3, frameviewwidth);
    }
    // Keeps the divisions below from dividing by zero.
    const int32_t unit = std::max(ColUnit, 1);
    int32_t position = -1;
    if (left < GridRect.left() + HorzOffset)
        position = left / unit;
    else if (right > HorzOffset + GridRect.right())
        position = left / unit - 1;
    if (position >= 0)
        HScrollBar->setValue(ScrollToColumnUnit(position));
}

void Tkmdecodelist1::FollowLinkGroup(int32_t Group)
{
    if (Group >= 0 && Group <= 3)
        if (TLinkMan *group = kel::GetLinkGroup(Group)) {
            PositionAtTime(true, group->CenterTime());
            SetNeedRepaint(true);
        }
}

// Both views share column 3, so each keeps its own width, ready for switching back. Widths set
// while a project loads are not taken over.
void Tkmdecodelist1::RememberDataWidth()
{
    if (ProjectLoading || Columns.size() < 4)
        return;
    (fieldview ? fieldviewwidth : frameviewwidth) = Columns[3].width;
}

// The list moves first; an unchanged time goes straight to the base class.
void Tkmdecodelist1::Setcentertime(int64_t Time)
{
    if (Time != centertime())
        PositionAtTime(true, Time);
    Tkmvlineform::Setcentertime(Time);
}

void Tkmdecodelist1::InvalidateView()
{
    // The caches are renewed before the base class goes on, without a selection, so the link group
    // stays where it is.
    RefreshLines(false);
    Tkmvlineform::InvalidateView();
}

void Tkmdecodelist1::RefreshContents()
{
    RefreshLines(false);
    Tkmvlineform::RefreshContents();
}

void Tkmdecodelist1::afterLineMove()
{
    SetNeedRepaint(true);
    if (!fieldview)
        ScrollFieldIntoView(curfield);
}

// Commands 5 to 10 pick a target line and share the move at the end; the others finish inside the
// switch.
void Tkmdecodelist1::DoCommand(int32_t Command)
{
    TSignal *s = ListedSignal();
    const int32_t level = Level();
    int32_t target = 0;
    switch (Command) {
    case 0: {
        if (!s)
            return;
        // Takes the clicked row by its distance from the centre and makes it the new centre row.
        const int32_t item = LineItemIndex(clickoffset);
        SetNeedRepaint(true);
        PositionAtTime(true, s->GetIndexTime(item, level, false));
        if (fieldview) {
            RefreshLines(true);
        } else {
            // Loads the field times of the new centre row, from which SelectField takes the time
            // it sends.
            RefreshLines(false);
            SelectField(FieldAtX(clickx, true));
        }
        return;
    }
    case 1:
    case 2:
        if (ListWindowHooks.RunSearch)
            ListWindowHooks.RunSearch(Command - 1, LinkGroup());
        return;
    case 3:
    case 4:
        if (parsed) {
            SelectField(ClampField(curfield + (Command == 3 ? -1 : 1)));
            SetNeedRepaint(true);
        }
        return;
    case 5:
        target = LineItemIndex(-1);
        break;
    case 6:
        target = LineItemIndex(1);
        break;
    case 7:
        target = LineItemIndex(TopRow - CenterRowOffset);
        break;
    case 8:
        target = LineItemIndex(CenterRowOffset - TopRow);
        break;
    // An offset of the whole row count covers the distance to either end from any row.
    case 9:
        target = LineItemIndex(-RowCount);
        break;
    case 10:
        target = LineItemIndex(RowCount);
        break;
    case 11:
    case 12:
        if (parsed && !fieldview && !fieldtimes.empty()) {
            SelectField(Command == 11 ? 0 : int32_t(fieldtimes.size()) - 1);
            SetNeedRepaint(true);
        }
        return;
    // Changes by 8 within 20 to 1024, so 1020 goes to 1024 and 24 goes to 20.
    case 23:
        fieldwidth = std::min(fieldwidth + 8, 1024);
        SetNeedRepaint(true);
        return;
    case 24:
        fieldwidth = std::max(fieldwidth - 8, 20);
        SetNeedRepaint(true);
        return;
    default:
        return;
    }
    // Tested here because the search and width commands above also work without a signal.
    if (!s)
        return;
    ScrollDelta = 0;
    PositionAtTime(true, s->GetIndexTime(target, level, false));
    RefreshLines(true);
    afterLineMove();
}

// Home and End go to the first or last field and also carry 9 and 10, the first and last line, for
// KeyCommandOf to choose by the modifiers.
void Tkmdecodelist1::CRTboxNavigateKeyDown(int &Key, Qt::KeyboardModifiers Shift)
{
    static constexpr TKeyCommand Keys[] = {{Qt::Key_PageUp, 7},       {Qt::Key_PageDown, 8},
                                           {Qt::Key_Home, 11, -1, 9}, {Qt::Key_End, 12, -1, 10},
                                           {Qt::Key_Left, 3},         {Qt::Key_Right, 4},
                                           {Qt::Key_Up, 5},           {Qt::Key_Down, 6}};
    const int32_t command = KeyCommandOf(Keys, Key, Shift);
    if (command >= 0 && datastate == dsOk)
        DoCommand(command);
    // Cleared for unmapped keys too, so the key counts as handled in each case.
    Key = 0;
}

void Tkmdecodelist1::GridMouseDown(QWidget *, Qt::MouseButton Button, Qt::KeyboardModifiers, int X,
                                   int)
{
    Setfocussed(true);
    if (Button != Qt::LeftButton || datastate != dsOk || ResizingCol)
        return;
    clickx = X;
    // Copied because RefreshLines resets ScrollDelta, while the repeats started below still need
    // the distance.
    clickoffset = ScrollDelta;
    // A click on the centre row selects a field without moving the list.
    if (clickoffset == 0) {
        SelectField(FieldAtX(X, true));
        SetNeedRepaint(true);
        return;
    }
    DoCommand(0);
    // While the button is held, command 0 runs again with the same offset, so the list keeps
    // moving by that many rows.
    if (Parrot)
        Parrot->StartRepeat(
            0, false, [this](int32_t c) { DoCommand(c); }, this);
}

void Tkmdecodelist1::GridMouseUp(QWidget *, Qt::MouseButton, Qt::KeyboardModifiers, int, int)
{
    // With an offset of 0, command 0 stays on the centre row.
    clickoffset = 0;
    SetNeedRepaint(true);
}

} // namespace kel
