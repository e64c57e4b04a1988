/*
 * Lists pairs of markers with the time between them and can zoom a waveform view onto the selected
 * pair. FPairs holds one (from, to) index pair per row, and both indexes point into FTable, a
 * seven-entry copy of the trigger and the markers that is read again from markerlist on painting
 * and on refresh messages. Pairs arrive from the chooser through AddPair or from a project through
 * AddLoadedPair. Keys, wheel, clicks and the jump menu entry lead to DoCommand, which works on
 * CurrentRow. Whatever changes FPairs must also bring the row count, the current row and the
 * delete button into line.
 */
#include "windows/markerwin.h"

#include "core/cfgclass.h"
#include "core/dialogtypes.h"
#include "core/requestqueue.h"
#include "core/shellglobals.h"
#include "core/tcolor.h"
#include "core/themes.h"
#include "core/timetexts.h"
#include "coreui/animateman.h"
#include "coreui/formpos.h"
#include "signals/marker.h"
#include "windows/listwindows.h"
#include "windows/parrot.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include <algorithm>
#include <limits>

namespace kel {

TMarkerViewLink MarkerViewLink;

void Tmarkertimewin::InitWindow()
{
    Tkmvlineform::InitWindow();
    linkable = true;
    SetLinkGroup(0);
    // A row's text does not depend on the link group, which only selects the view that
    // ShowPairInWaveView zooms; a new group therefore needs no more than a repaint here.
    dolinkgroup = [this](int32_t) { SetNeedRepaint(true); };
    FClassTitle = QStringLiteral("Marker Time/Delta");
    FPairs.clear();
    BuildMarkerTable();
    LineMode = true;
    FocusFrame = true;
    SetDefaultColWidth(200);
    SetColCount(1);
    InitColumn(0, 200);
    SetCurrentRow(0);
    SetRowCount(0);

    Badd = new QToolButton(this);
    Badd->setText(QStringLiteral("+"));
    Badd->setToolTip(QStringLiteral("Add New Marker Time Item"));
    // The add button works through eventFilter instead of a clicked connection, because it reacts
    // to other mouse buttons than the left one too.
    Badd->installEventFilter(this);
    AddToolControl(Badd, 4);
    Bdelete = new QToolButton(this);
    Bdelete->setText(QStringLiteral("-"));
    Bdelete->setToolTip(QStringLiteral("Delete Selected Marker Display"));
    connect(Bdelete, &QToolButton::clicked, this, [this] { DeleteSelectedPair(); });
    AddToolControl(Bdelete, 5);

    if (QAction *caption = FindMenuItem(QStringLiteral("MenuCaption1")))
        caption->setText(QStringLiteral("Marker Time/Delta Menu"));
    FAddItem = PopupMenu2->addAction(QStringLiteral("Add Marker Time/Delta"));
    FJumpItem = PopupMenu2->addAction(QStringLiteral("Jump to Marker Pair"));
    PopupMenu2->addSeparator();
    FDeleteItem = PopupMenu2->addAction(QStringLiteral("Delete Selected"));
    FDeleteAllItem = PopupMenu2->addAction(QStringLiteral("Delete All"));
    connect(FAddItem, &QAction::triggered, this, [this] { OpenChooser(QCursor::pos()); });
    connect(FJumpItem, &QAction::triggered, this, [this] {
        if (CurrentRow >= 0)
            DoCommand(8);
    });
    connect(FDeleteItem, &QAction::triggered, this, [this] { DeleteSelectedPair(); });
    connect(FDeleteAllItem, &QAction::triggered, this, [this] { DeleteAllPairs(); });
    connect(PopupMenu2, &QMenu::aboutToShow, this, [this] { PopupMenu2Popup(); });

    WireGridKeys(*this);
    UpdateDeleteButton();
}

void Tmarkertimewin::BuildMarkerTable()
{
    // Remembers whether the entries came from a real marker list. While this is false,
    // RefreshMarkerTimes and PaintLine build the whole table again instead of updating it.
    FTableFromMarkers = markerlist != nullptr;
    for (int32_t i = 0; i < int32_t(FTable.size()); ++i) {
        TTimeSpanItem &t = FTable[size_t(i)];
        t.Kind = 1;
        t.Key = i;
        t.Part = 0;
        const TMarker *m = markerlist ? markerlist->GetMarker(i) : nullptr;
        // Entry 0 is the trigger: its time is fixed at 0 and it is available even without a marker
        // list. The other entries fall back to names such as "M3", time 0 and unavailable.
        if (i == 0) {
            t.ShortName = QStringLiteral("T");
            t.LongName = QStringLiteral("Trigger Point");
            t.Time = 0;
            t.Available = true;
        } else {
            t.ShortName = m ? m->name : QStringLiteral("M") + QString::number(i);
            t.LongName = QStringLiteral("Marker ") + QString::number(i);
            t.Time = m ? m->time : 0;
            t.Available = m && m->enabled;
        }
    }
    RefreshMarkerColors();
}

// Kept apart from the times so that a change of colour scheme can renew the colours alone. An
// entry for which there is no marker takes the theme's marker colours.
void Tmarkertimewin::RefreshMarkerColors()
{
    for (int32_t i = 0; i < int32_t(FTable.size()); ++i) {
        const TMarker *m = markerlist ? markerlist->GetMarker(i) : nullptr;
        TTimeSpanItem &t = FTable[size_t(i)];
        t.Color = t.OutlineColor = m ? m->color : GetThemeColor(tciMarker);
        t.TextColor = m ? m->complementColor : GetThemeColor(tciMarkerText);
    }
}

void Tmarkertimewin::RefreshMarkerTimes()
{
    if (!FTableFromMarkers) {
        BuildMarkerTable();
        return;
    }
    // Starts at 1 because the trigger's time and name do not change. Colours are not touched here.
    for (int32_t i = 1; i < int32_t(FTable.size()); ++i)
        if (const TMarker *m = markerlist ? markerlist->GetMarker(i) : nullptr) {
            FTable[size_t(i)].Time = m->time;
            FTable[size_t(i)].Available = m->enabled;
            FTable[size_t(i)].ShortName = m->name;
        }
}

void Tmarkertimewin::ApplyColorScheme()
{
    RefreshMarkerColors();
    Tkmvlineform::ApplyColorScheme();
}

void Tmarkertimewin::UpdateDeleteButton()
{
    if (Bdelete)
        Bdelete->setEnabled(ValidRow(CurrentRow));
}

void Tmarkertimewin::DoCommand(int32_t Command)
{
    // Every command needs a selected pair. Without one the repeat is stopped as well, so that a
    // held key or button does not go on sending commands that do nothing.
    if (!ValidRow(CurrentRow)) {
        if (Parrot)
            Parrot->StopRepeat();
        return;
    }
    switch (Command) {
    case 0:
        // On the last row nothing happens: with 3 pairs, row 2 fails 2 < 2 and stays selected.
        if (CurrentRow < int32_t(FPairs.size()) - 1) {
            SetCurrentRow(CurrentRow + 1);
            UpdateDeleteButton();
            ScrollRowIntoView(CurrentRow);
            SetNeedRepaint(true);
        }
        break;
    case 1:
        // On the first row the selection stays, but the row is still scrolled into view.
        if (CurrentRow < 1) {
            ScrollRowIntoView(0);
        } else {
            SetCurrentRow(CurrentRow - 1);
            UpdateDeleteButton();
            ScrollRowIntoView(CurrentRow);
            SetNeedRepaint(true);
        }
        break;
    case 8:
        ShowPairInWaveView();
        break;
    default:
        break;
    }
}

void Tmarkertimewin::HandleNotify(TMessage &Msg)
{
    if (Msg.Msg != WM_KM_REFRESH)
        return;
    RefreshMarkerTimes();
    SetNeedRepaint(true);
}

// The casts through uint32_t keep a negative From from spreading its sign bits over the upper
// half. The pair (1, 3) becomes 3 x 2^32 + 1 = 12884901889, which AddLoadedPair takes apart again.
int64_t Tmarkertimewin::PackPair(int32_t From, int32_t To)
{
    return int64_t((uint64_t(uint32_t(To)) << 32) | uint64_t(uint32_t(From)));
}

void Tmarkertimewin::SaveToCfg(Tcfg &Cfg, const QString &Prefix)
{
    Tkmvlineform::SaveToCfg(Cfg, Prefix);
    Cfg.AddInt64(Prefix + QStringLiteral("spancount"), int64_t(FPairs.size()));
    for (size_t i = 0; i < FPairs.size(); ++i)
        Cfg.AddInt64(Prefix + QStringLiteral("bmspan") + QString::number(i),
                     PackPair(FPairs[i].first, FPairs[i].second));
}

void Tmarkertimewin::LoadFromCfg(const Tcfg &Cfg, const QString &Prefix)
{
    Tkmvlineform::LoadFromCfg(Cfg, Prefix);
    // The grid's load resets unsized columns to one character: the single column keeps
    // its own width, and the table takes the markers the project brought.
    SetDefaultColWidth(200);
    InitColumn(0, 200);
    UpdateColumnExtent();
    RefreshMarkerTimes();
    // The clamp bounds the loop for a damaged count: a negative one reads nothing, and a huge one
    // ends after 10000 entries. A missing entry reads as 0, which AddLoadedPair refuses.
    const int64_t count =
        std::clamp<int64_t>(Cfg.ReadInt64(Prefix + QStringLiteral("spancount"), 0), 0, 10000);
    for (int64_t i = 0; i < count; ++i)
        AddLoadedPair(Cfg.ReadInt64(Prefix + QStringLiteral("bmspan") + QString::number(i), 0));
    // Repaint requests are dropped while a project loads: the rows read here are drawn at
    // the next paint, not the empty table the window was created with.
    NeedRepaint = true;
    InvalidateView();
}

bool Tmarkertimewin::HasPair(int32_t From, int32_t To) const
{
    return std::find(FPairs.begin(), FPairs.end(), TPair(From, To)) != FPairs.end();
}

bool Tmarkertimewin::HasPairEitherOrder(int32_t From, int32_t To) const
{
    return HasPair(From, To) || HasPair(To, From);
}

namespace {

// The limit matches the size of FTable. Both ways of adding a pair check it, and PairTime and
// paintMarkerBox rely on that when they index the table without a test of their own.
bool markerIndex(int32_t I)
{
    return I >= 0 && I < 7;
}

} // namespace

bool Tmarkertimewin::AddPair(int32_t From, int32_t To)
{
    if (!markerIndex(From) || !markerIndex(To) || From == To || HasPairEitherOrder(From, To))
        return false;
    // ValidRow looks at both RowCount and FPairs, so the pair, the row count and the current row
    // must be in place before UpdateDeleteButton asks it.
    FPairs.emplace_back(From, To);
    SetRowCount(int32_t(FPairs.size()));
    SetCurrentRow(int32_t(FPairs.size()) - 1);
    UpdateDeleteButton();
    ScrollRowIntoView(CurrentRow);
    PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
    SetNeedRepaint(true);
    return true;
}

// Differs from AddPair in refusing only a pair listed in the same order: with (1, 3) present, (3,
// 1) is still taken. It also posts no REQ_VIEWCHANGED, so reading a project is not announced as a
// change to the view.
bool Tmarkertimewin::AddLoadedPair(int64_t Value)
{
    const int32_t from = int32_t(uint32_t(uint64_t(Value) & 0xFFFFFFFFu));
    const int32_t to = int32_t(uint32_t(uint64_t(Value) >> 32));
    // Only pairs of two different markers of the table: a damaged file cannot make a row
    // that indexes past it.
    if (Value <= 0 || !markerIndex(from) || !markerIndex(to) || from == to || HasPair(from, to))
        return false;
    FPairs.emplace_back(from, to);
    SetRowCount(int32_t(FPairs.size()));
    SetCurrentRow(int32_t(FPairs.size()) - 1);
    UpdateDeleteButton();
    return true;
}

void Tmarkertimewin::viewChanged()
{
    PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
    SetNeedRepaint(true);
}

void Tmarkertimewin::DeleteSelectedPair()
{
    if (ValidRow(CurrentRow)) {
        FPairs.erase(FPairs.begin() + CurrentRow);
        // Only deleting the last row moves the selection: of 3 pairs, removing row 2 selects row
        // 1, and removing the sole pair gives -1. Elsewhere the index stays and now names the pair
        // that moved up.
        if (CurrentRow > int32_t(FPairs.size()) - 1)
            SetCurrentRow(int32_t(FPairs.size()) - 1);
        SetRowCount(int32_t(FPairs.size()));
        viewChanged();
    }
    UpdateDeleteButton();
}

void Tmarkertimewin::DeleteAllPairs()
{
    SetCurrentRow(-1);
    FPairs.clear();
    SetRowCount(0);
    UpdateDeleteButton();
    viewChanged();
}

void Tmarkertimewin::PopupMenu2Popup()
{
    FDeleteItem->setEnabled(ValidRow(CurrentRow));
    FDeleteAllItem->setEnabled(!FPairs.empty());
}

// The wheel moves the selection by one row rather than scrolling the grid, and does nothing while
// CaptureWindowLive is set.
void Tmarkertimewin::WheelScroll(bool Down)
{
    if (CaptureWindowLive)
        return;
    DoCommand(Down ? 0 : 1);
}

int64_t Tmarkertimewin::PairTime(int32_t Row) const
{
    if (Row < 0 || Row >= int32_t(FPairs.size()))
        return 0;
    const auto [from, to] = FPairs[size_t(Row)];
    const int64_t a = FTable[size_t(from)].Time, b = FTable[size_t(to)].Time;
    // The trigger is at 0, so the other marker's time is the answer and keeps its sign: a marker
    // at -50 shows -50. Between two markers the distance has no sign, so times 300 and 500 give
    // 200 in either order.
    if (from == 0)
        return b;
    if (to == 0)
        return a;
    int64_t d = 0;
    // A difference too large for 64 bits is held at the maximum. The minimum value needs the same
    // treatment below, since its negation does not fit either.
    if (__builtin_sub_overflow(a, b, &d))
        return std::numeric_limits<int64_t>::max();
    return d < 0 ? (d == std::numeric_limits<int64_t>::min() ? std::numeric_limits<int64_t>::max()
                                                             : -d)
                 : d;
}

void Tmarkertimewin::paintMarkerBox(QPainter &Canvas, const QRect &Box, int32_t Index) const
{
    const TTimeSpanItem &t = FTable[size_t(Index)];
    Canvas.setBrush(ToQColor(t.Color));
    Canvas.setPen(ToQColor(t.OutlineColor));
    // A one-pixel outline reaches one pixel beyond the rectangle's width and height; shrinking it
    // by 1 keeps the frame inside Box.
    Canvas.drawRect(Box.adjusted(0, 0, -1, -1));
    Canvas.setPen(ToQColor(t.TextColor));
    Canvas.drawText(Box, Qt::AlignCenter | Qt::TextSingleLine, t.ShortName);
}

void Tmarkertimewin::PaintLine(int32_t Line, int32_t, QPainter &Canvas, QRect &Rect)
{
    // The manager gives the marker list after creation: take the markers up once it is there;
    // the times are read again at each paint, so the rows follow the markers.
    if (!FTableFromMarkers && markerlist)
        BuildMarkerTable();
    else
        RefreshMarkerTimes();
    const QColor back = ToQColor(GetThemeColor(Line % 2 ? tciWindow : tciSignalBG));
    // Filled before the range check, so that a line without a pair still gets its background.
    Canvas.fillRect(Rect, back);
    if (Line < 0 || Line >= int32_t(FPairs.size()))
        return;
    const int32_t u = ColUnit;
    const auto [from, to] = FPairs[size_t(Line)];
    // With a ColUnit of 8 and Rect starting at 0, the from box covers 6 to 22, the arrow 22 to 38
    // and the to box 38 to 54. The time starts at 60 and ends 6 pixels before the right edge; in a
    // column too narrow for that its width is held at 0.
    QRect box(Rect.left() + 6, Rect.top() + 1, 2 * u, Rect.height() - 2);
    paintMarkerBox(Canvas, box, from);
    box.translate(2 * u, 0);
    Canvas.setPen(ToQColor(GetThemeColor(tciFont)));
    Canvas.drawText(box, Qt::AlignCenter, QStringLiteral("\u00BB"));
    box.translate(2 * u, 0);
    paintMarkerBox(Canvas, box, to);
    const QRect value(box.left() + box.width() + 6, Rect.top(),
                      std::max(0, Rect.left() + Rect.width() - 6 - (box.left() + box.width() + 6)),
                      Rect.height());
    QString text;
    FormatTimeValue(false, text, PairTime(Line));
    Canvas.setPen(ToQColor(GetThemeColor(tciFont)));
    Canvas.drawText(value, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                    Canvas.fontMetrics().elidedText(text, Qt::ElideRight, value.width()));
}

void Tmarkertimewin::InitColumn(int32_t Col, int32_t Width)
{
    Tkmvlineform::InitColumn(Col, Width);
    if (Col >= 0 && Col < ColCount()) {
        // The Width argument gives way to DefaultColWidth, so callers must set the default width
        // before they call this.
        Columns[size_t(Col)].width = DefaultColWidth;
        Columns[size_t(Col)].text.clear();
    }
}

void Tmarkertimewin::GridMouseDown(QWidget *, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                                   int, int Y)
{
    if (ResizingCol || OverColGrip)
        return;
    // A press outside the rows leaves CurRow negative and keeps the selection.
    const int32_t row = CurRow;
    if (row >= 0)
        SetCurrentRow(row);
    SetNeedRepaint(true);
    UpdateDeleteButton();
    if ((Shift & Qt::ControlModifier) && Button == Qt::LeftButton && ValidRow(CurrentRow))
        DoCommand(8);
}

void Tmarkertimewin::GridDblClick(QWidget *)
{
    if (ValidRow(CurrentRow))
        DoCommand(8);
}

void Tmarkertimewin::CRTboxKeyDown(int &Key, Qt::KeyboardModifiers)
{
    if (Key == Qt::Key_Space) {
        DoCommand(8);
        // Zero marks the key as taken, and the handler set by WireGridKeys then accepts the event.
        // Other keys keep their value.
        Key = 0;
    } else if (Key == Qt::Key_Delete) {
        DeleteSelectedPair();
        Key = 0;
    }
}

void Tmarkertimewin::CRTboxNavigateKeyDown(int &Key, Qt::KeyboardModifiers Shift)
{
    switch (Key) {
    case Qt::Key_Up:
        DoCommand(1);
        break;
    case Qt::Key_Down:
        DoCommand(0);
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        ScrollGridColumns(*this,
                          (Key == Qt::Key_Left ? -1 : 1) * ((Shift & Qt::ShiftModifier) ? 10 : 1));
        break;
    default:
        break;
    }
    // Unlike CRTboxKeyDown, this takes every key it is given, including those the switch does not
    // handle.
    Key = 0;
}

void Tmarkertimewin::ShowPairInWaveView()
{
    if (!ValidRow(CurrentRow) || !WinMan)
        return;
    int64_t center = 0;
    const int32_t group = LinkGroup();
    // The view's centre is fetched before any marker is touched, so without a view in the link
    // group no marker gets enabled. If both markers are disabled, both are placed at this same
    // centre.
    if (!MarkerViewLink.ViewCenter || !MarkerViewLink.ViewCenter(group, center))
        return;
    const auto [from, to] = FPairs[size_t(CurrentRow)];
    for (int32_t index : {from, to}) {
        const TMarker *m = markerlist ? markerlist->GetMarker(index) : nullptr;
        // A missing marker is placed at the view's centre, through the marker list so every
        // window hears of it.
        if (index != 0 && m && !m->enabled)
            markerlist->PlaceMarker(index, true, true, center);
    }
    RefreshMarkerTimes();
    // Reads the marker list directly, after the placing above, so the zoom uses the new positions.
    // The trigger counts as time 0.
    auto timeOf = [this](int32_t I) {
        const TMarker *m = I == 0 || !markerlist ? nullptr : markerlist->GetMarker(I);
        return m ? m->time : 0;
    };
    if (MarkerViewLink.ZoomToRange)
        MarkerViewLink.ZoomToRange(group, timeOf(from), timeOf(to));
    SetNeedRepaint(true);
}

void Tmarkertimewin::ChooseMarkerPair()
{
    OpenChooser(Badd->mapToGlobal(QPoint(0, Badd->height())));
}

void Tmarkertimewin::OpenChooser(const QPoint &GlobalPos)
{
    // The chooser lives on the stack and its callback captures this window, so whatever runs it
    // must not return before the dialog is finished. OnPairChosen may fire several times in one
    // run; AddPair turns down repeats.
    Taddmrkrtime chooser(this);
    if (markerlist)
        chooser.SetMarkers(*markerlist);
    chooser.OnPairChosen = [this](Taddmrkrtime &C) {
        AddPair(C.FirstSelection(), C.SecondSelection());
    };
    QPoint at;
    FitFormPosToWorkArea(GlobalPos, &chooser, at);
    chooser.move(at);
    if (RunChooser)
        RunChooser(chooser);
    else if (TAniman *a = Animan())
        a->ShowModal(chooser);
    else
        chooser.exec();
}

bool Tmarkertimewin::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == Badd && Event->type() == QEvent::MouseButtonRelease) {
        if (static_cast<QMouseEvent *>(Event)->button() != Qt::RightButton)
            ChooseMarkerPair();
        // The release is swallowed for the right button too, so the tool button never sees it and
        // emits no clicked signal of its own.
        return true;
    }
    return Tkmvlineform::eventFilter(Watched, Event);
}

} // namespace kel
