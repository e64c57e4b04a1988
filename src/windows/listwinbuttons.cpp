/*
 * Supplies the shared parts of list windows: tool buttons with drawn icons, menu sections, time
 * texts, marker actions and marker painting. The menu builders take callbacks, copy them into the
 * action connections and hand back or fill in action pointers that the menu owns. Time units use
 * one numbering throughout, 0 to 7 for fixed units and other values for automatic, so the menu
 * items, their check marks and the formatted texts must stay in step. The marker functions work on
 * the caller's TMarkers and accept null, in which case they do nothing.
 */
#include "windows/listwinbuttons.h"

#include "core/NotifyListClass.h"
#include "core/requestqueue.h"
#include "core/tcolor.h"
#include "core/themes.h"
#include "core/timetexts.h"
#include "core/utils_drawing.h"
#include "signals/marker.h"
#include "signals/sigman.h"
#include "signals/signallist.h"
#include "windows/kmdockwin.h"
#include "windows/listwinhooks.h"
#include "windows/thememenustyle.h"

#include <QActionGroup>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <limits>

namespace kel {

namespace {

QPixmap glyph(TListGlyph Glyph)
{
    QPixmap pm(22, 22);
    // A new QPixmap has undefined contents, so it must be filled before drawing.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The theme colour is read at drawing time and baked into the pixmap; a later theme change
    // does not recolour an icon already made.
    p.setPen(QPen(ToQColor(GetThemeColor(tciFont)), 2));
    switch (Glyph) {
    case TListGlyph::Search:
        p.drawEllipse(QPointF(9, 9), 5.5, 5.5);
        p.drawLine(QPointF(13, 13), QPointF(19, 19));
        break;
    case TListGlyph::Clock:
        p.drawEllipse(QPointF(11, 11), 8, 8);
        p.drawLine(QPointF(11, 11), QPointF(11, 6));
        p.drawLine(QPointF(11, 11), QPointF(15, 13));
        break;
    case TListGlyph::Compress:
        for (int y : {5, 9, 13, 17})
            p.drawLine(QPointF(4, y), QPointF(18, y));
        break;
    case TListGlyph::Names:
        p.drawRect(QRectF(3, 4, 16, 6));
        p.drawRect(QRectF(3, 12, 16, 6));
        break;
    case TListGlyph::Frames:
        p.drawRect(QRectF(2, 6, 8, 10));
        p.drawRect(QRectF(12, 6, 8, 10));
        break;
    case TListGlyph::Width:
        p.drawLine(QPointF(3, 11), QPointF(19, 11));
        p.drawLine(QPointF(3, 11), QPointF(7, 7));
        p.drawLine(QPointF(3, 11), QPointF(7, 15));
        p.drawLine(QPointF(19, 11), QPointF(15, 7));
        p.drawLine(QPointF(19, 11), QPointF(15, 15));
        break;
    }
    return pm;
}

// The order is fixed by AddTimeUnitItems: entry 0 is automatic and entry i stands for unit i - 1.
// Reordering the captions would select the wrong units.
const char *const kUnitCaptions[] = {"&Auto", "&ns",  "&us",   "&ms", "&Sec",
                                     "Mi&n",  "&Hrs", "&Days", "&Wks"};

} // namespace

TListToolButton::TListToolButton(const QString &Hint, TListGlyph Glyph, QWidget *Parent)
    : QToolButton(Parent)
{
    setFixedSize(30, 30);
    setAutoRaise(true);
    setToolTip(Hint);
    setIcon(glyph(Glyph));
    setIconSize(QSize(22, 22));
    // Clicking the button leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
}

void TListToolButton::mousePressEvent(QMouseEvent *Event)
{
    // A set OnDown replaces the normal handling and receives whichever mouse button was pressed.
    // QToolButton never sees the press, so it neither sinks nor starts a click.
    if (OnDown) {
        OnDown(Event->button());
        Event->accept();
        return;
    }
    QToolButton::mousePressEvent(Event);
}

void TListToolButton::mouseReleaseEvent(QMouseEvent *Event)
{
    // With OnUp set the base class does not see the release, so no clicked signal comes from it;
    // callers act in the callback instead.
    if (OnUp) {
        OnUp(Event->button());
        Event->accept();
        return;
    }
    QToolButton::mouseReleaseEvent(Event);
}

QToolButton *MakeTimeUnitButton(QWidget *Parent)
{
    auto *b = new QToolButton(Parent);
    b->setObjectName(QStringLiteral("PanTU"));
    b->setFixedSize(40, 30);
    b->setAutoRaise(true);
    b->setToolTip(QStringLiteral("Time Units"));
    b->setFocusPolicy(Qt::NoFocus);
    b->setText(QStringLiteral("Auto"));
    return b;
}

void AddTimeUnitItems(QMenu *Menu, std::vector<QAction *> &Items,
                      const std::function<void(int32_t Unit)> &OnUnit, bool Caption)
{
    // The title is not added to Items, so item indexes are the same with and without it.
    if (Caption)
        MakeMenuTitle(Menu->addAction(QStringLiteral("Select Time Units")));
    // An action group is exclusive by default, so checking one unit unchecks the previous one.
    auto *group = new QActionGroup(Menu);
    // Only the pointers are dropped. Actions from an earlier call still belong to their own menu.
    Items.clear();
    for (int i = 0; i < 9; ++i) {
        QAction *a = Menu->addAction(QString::fromLatin1(kUnitCaptions[i]));
        a->setCheckable(true);
        group->addAction(a);
        // Automatic is passed on as 9, outside the fixed range: item 0 gives 9, item 1 gives 0 and
        // item 8 gives 7.
        const int32_t unit = i == 0 ? 9 : i - 1;
        QObject::connect(a, &QAction::triggered, Menu, [OnUnit, unit] { OnUnit(unit); });
        Items.push_back(a);
    }
}

void CheckTimeUnitItems(const std::vector<QAction *> &Items, int32_t Unit)
{
    // Reverses the mapping of AddTimeUnitItems: unit 3 checks item 4, and 9 or another value out
    // of range checks item 0. Checking by code does not emit triggered, so OnUnit is not called
    // back.
    const size_t i = Unit >= 0 && Unit <= 7 ? size_t(Unit + 1) : 0;
    if (i < Items.size())
        Items[i]->setChecked(true);
}

void AddListTimeMenus(QMenu *Menu, QAction *&Absolute, QAction *&Delta,
                      std::vector<QAction *> &UnitItems,
                      const std::function<void(bool Absolute)> &OnTimeMode,
                      const std::function<void(int32_t Unit)> &OnUnit)
{
    QMenu *time = Menu->addMenu(QStringLiteral("Ti&me"));
    time->menuAction()->setObjectName(QStringLiteral("Time1"));
    auto *group = new QActionGroup(time);
    Absolute = time->addAction(QStringLiteral("&Absolute"));
    Absolute->setObjectName(QStringLiteral("Absolute1"));
    Delta = time->addAction(QStringLiteral("&Delta"));
    Delta->setObjectName(QStringLiteral("Delta1"));
    for (QAction *a : {Absolute, Delta}) {
        a->setCheckable(true);
        group->addAction(a);
    }
    // Sets the initial mark only. OnTimeMode reacts to triggered, which setChecked does not emit,
    // so a caller starting in delta mode must check Delta itself.
    Absolute->setChecked(true);
    // The callback is captured by value because the action outlives this call and a reference
    // would dangle.
    QObject::connect(Absolute, &QAction::triggered, Menu, [OnTimeMode] { OnTimeMode(true); });
    QObject::connect(Delta, &QAction::triggered, Menu, [OnTimeMode] { OnTimeMode(false); });
    QMenu *units = Menu->addMenu(QStringLiteral("&Units"));
    units->menuAction()->setObjectName(QStringLiteral("Units1"));
    AddTimeUnitItems(units, UnitItems, OnUnit, false);
    ApplyThemedMenu(time);
    ApplyThemedMenu(units);
}

void AddListMarkerMenus(QMenu *Menu, const TListMarkerMenuHandlers &H)
{
    // Adds a submenu with items 1 to 6 that pass their own number to the handler. It returns the
    // submenu so that more items can be appended, as Clear Marker does with All.
    auto numbered = [&](const QString &Title, const char *Name,
                        const std::function<void(int32_t)> &Handler) {
        QMenu *sub = Menu->addMenu(Title);
        sub->menuAction()->setObjectName(QString::fromLatin1(Name));
        for (int32_t i = 1; i <= 6; ++i)
            QObject::connect(sub->addAction(QString::number(i)), &QAction::triggered, Menu,
                             [Handler, i] { Handler(i); });
        ApplyThemedMenu(sub);
        return sub;
    };
    Menu->addSeparator();
    QAction *trigger = Menu->addAction(QStringLiteral("Goto &Trigger"));
    trigger->setObjectName(QStringLiteral("GotoTrigger1"));
    // The trigger is marker 0, which is why the numbered menus start at 1.
    QObject::connect(trigger, &QAction::triggered, Menu, [H] { H.GoToMarker(0); });
    numbered(QStringLiteral("&Goto Marker"), "GotoMarker1", H.GoToMarker);
    QMenu *other = Menu->addMenu(QStringLiteral("Goto &Other"));
    other->menuAction()->setObjectName(QStringLiteral("GotoOther1"));
    QObject::connect(other->addAction(QStringLiteral("To&p")), &QAction::triggered, Menu, H.Top);
    QObject::connect(other->addAction(QStringLiteral("Botto&m")), &QAction::triggered, Menu,
                     H.Bottom);
    const char *const groups[] = {"Wave View &1 Time", "Wave View &2 Time", "Link Group &3 Time",
                                  "Link Group &4 Time"};
    // The handler gets a zero-based group: the caption with 1 passes 0 and the one with 4 passes
    // 3.
    for (int32_t g = 0; g < 4; ++g)
        QObject::connect(other->addAction(QString::fromLatin1(groups[g])), &QAction::triggered,
                         Menu, [H, g] { H.LinkGroupTime(g); });
    ApplyThemedMenu(other);
    numbered(QStringLiteral("&Set Marker"), "SetMarker1", H.SetMarker);
    QMenu *clear = numbered(QStringLiteral("&Clear Marker"), "ClearMarker1", H.ClearMarker);
    QObject::connect(clear->addAction(QStringLiteral("A&ll")), &QAction::triggered, Menu,
                     H.ClearAll);
}

QString ListTimeText(int32_t Unit, int64_t Time)
{
    QString s;
    // Units 0 to 7 are formatted as fixed units; the menu's 9 for automatic falls through to the
    // full format.
    if (Unit >= 0 && Unit <= 7)
        FormatTimeInUnit(Unit, s, Time);
    else
        FormatTimeValueFull(s, true, Time);
    return s;
}

QString ListRowTimeText(const std::vector<int64_t> &Times, int32_t Row, int32_t CentreRow,
                        bool Absolute, int32_t Unit)
{
    // The two extreme values mark rows without a time. They must be caught before any subtraction,
    // which could overflow with them.
    constexpr int64_t before = std::numeric_limits<int64_t>::min();
    constexpr int64_t after = std::numeric_limits<int64_t>::max();
    const int32_t rows = int32_t(Times.size());
    if (Row < 0 || Row >= rows)
        return QStringLiteral("?");
    const int64_t t = Times[size_t(Row)];
    if (t == before || t == after)
        return QStringLiteral("-");
    if (Absolute)
        return ListTimeText(Unit, t);
    // Delta mode measures each row against its neighbour on the centre's side. With times 100,
    // 250, 400 and centre row 1, the rows give -150, the plain 250 between angle brackets, and
    // 150.
    if (Row < CentreRow) {
        // The last row has no next one and is treated like a missing time, so it shows a question
        // mark.
        const int64_t next = Row + 1 < rows ? Times[size_t(Row + 1)] : after;
        return next == after ? QStringLiteral("?") : ListTimeText(Unit, t - next);
    }
    if (Row == CentreRow)
        return QStringLiteral(">") + ListTimeText(Unit, t) + QStringLiteral("<");
    // Row is above CentreRow here, so Row - 1 is a valid index provided CentreRow is not negative.
    const int64_t prev = Times[size_t(Row - 1)];
    return prev == before ? QStringLiteral("?") : ListTimeText(Unit, t - prev);
}

TListOutputItems AddListOutputItems(QMenu *Menu, const char *PrintName,
                                    const std::function<void(bool ToImage)> &Print,
                                    const std::function<void()> &Export)
{
    Menu->addSeparator();
    TListOutputItems out;
    out.Print = Menu->addAction(QStringLiteral("&Print"));
    out.Print->setObjectName(QString::fromLatin1(PrintName));
    out.Image = Menu->addAction(QStringLiteral("Save &Image"));
    out.Image->setObjectName(QStringLiteral("SaveImage1"));
    out.Export = Menu->addAction(QStringLiteral("Export"));
    out.Export->setObjectName(QStringLiteral("exportlist1"));
    // Printing and saving an image share one callback; the flag tells them apart.
    QObject::connect(out.Print, &QAction::triggered, Menu, [Print] { Print(false); });
    QObject::connect(out.Image, &QAction::triggered, Menu, [Print] { Print(true); });
    QObject::connect(out.Export, &QAction::triggered, Menu, Export);
    return out;
}

QMenu *MakeTimeUnitMenu(QWidget *Parent, std::vector<QAction *> &Items,
                        const std::function<void(int32_t Unit)> &OnUnit)
{
    auto *menu = new QMenu(Parent);
    menu->setObjectName(QStringLiteral("PopupTUMenu1"));
    AddTimeUnitItems(menu, Items, OnUnit);
    // Themed after the items are added, as in the other menu builders here.
    ApplyThemedMenu(menu);
    return menu;
}

void ClearListMarker(TMarkers *Markers, int32_t Marker)
{
    if (Markers)
        Markers->ClearMarker(Marker, true);
}

void ClearAllListMarkers(TMarkers *Markers)
{
    if (!Markers)
        return;
    // Starts at 1 so that marker 0, the trigger, is kept. Each clear passes false, and one change
    // notification follows the loop instead of one per marker.
    for (int32_t i = 1; i < Markers->Count(); ++i)
        Markers->ClearMarker(i, false);
    Markers->NotifyMarkersChanged();
}

void GoToListMarker(TMarkers *Markers, int32_t Marker, int32_t LinkGroup,
                    const std::function<void(int64_t Time)> &GoTo)
{
    // Marker 0 is accepted, since Goto Trigger passes it. The upper bound also protects the
    // GetMarker dereference below.
    if (!Markers || Marker < 0 || Marker >= Markers->Count())
        return;
    // The marker is activated before the list moves, and its time is read only afterwards.
    Markers->ActivateMarker(Marker, LinkGroup, false);
    GoTo(Markers->GetMarker(Marker)->time);
}

void PostEditSignalRequest(Tbasekmform &Window, TSignals *List, int32_t Row)
{
    if (!List || !Window.SigMan() || Row < 0 || Row >= List->Count())
        return;
    // Climbs from a nested row to its top row, so the request concerns the whole signal. A row
    // that is its own parent ends the loop, which would otherwise spin forever.
    while (!List->IsTopRow(Row) && List->GetParentRow(Row) != Row)
        Row = List->GetParentRow(Row);
    // When no wave view was used last, the main one is focused before the request is posted. The
    // hook is optional and is tested first.
    if (Window.FocusMan() && !Window.FocusMan()->LastWaveView() &&
        ListWindowHooks.FocusMainWaveView)
        ListWindowHooks.FocusMainWaveView();
    // A docked window is represented by its dock site. The casts give both branches one common
    // type, which the conditional operator needs.
    QObject *obj = Window.HostDockSite() ? static_cast<QObject *>(Window.HostDockSite())
                                         : static_cast<QObject *>(&Window);
    // The request carries the signal's index in the signal manager, not its row in this list.
    PostRequest(REQ_EDITSIGNAL, obj, {}, Window.SigMan()->IndexOfSignal(List->GetSignal(Row)));
}

void PaintListMarkers(QPainter &Canvas, const TMarkers *Markers, const std::vector<int64_t> &Times,
                      const TListMarkerGeometry &G)
{
    const int32_t rows = int32_t(Times.size());
    if (!Markers || rows < 2)
        return;
    // Draws one marker at its main or its shadow time. The search relies on Times being in
    // ascending order.
    auto locate = [&](int32_t Index, const TMarker &M, bool Main) {
        const int64_t t = Main ? M.time : M.otime;
        int32_t y;
        // A marker outside the listed times gets only a triangle, pinned to the top or bottom
        // edge, with no frame.
        if (t < Times.front()) {
            y = G.Top;
        } else if (t > Times.back()) {
            y = G.Bottom;
        } else {
            int32_t r = 0;
            // Finds the first row not earlier than the marker. With times 100, 200, 300, a marker
            // at 200 stops at row 1 and one at 250 at row 2.
            while (r < rows && Times[size_t(r)] < t)
                ++r;
            const int32_t top = G.Top + r * G.RowHeight;
            QRect band;
            if (r < rows && Times[size_t(r)] == t) {
                y = top + G.CentreOffset;
                band.setCoords(G.Left + G.FrameInsetX, top + G.FrameTop, G.Right - G.FrameInsetX,
                               top + G.FrameBottom);
            } else {
                // Between two rows the frame shrinks to a three-pixel band just above the later
                // row. With Top 0 and row height 20, row 2 starts at 40, so the band covers 37 to
                // 39 and the triangle points at 38.
                y = top - 2;
                band.setCoords(G.Left, top - 3, G.Right, top - 1);
            }
            DrawDashedFrame(band, Main ? M.color : M.complementColor,
                            Main ? M.complementColor : M.color, true, Canvas);
        }
        // Neighbouring marker numbers are staggered to the left so that triangles at the same
        // height stay apart; after five positions the pattern repeats, so 5 shares the place of 0.
        const int32_t x = G.TriangleX - (Index % 5) * G.TriangleStep;
        const QPolygon tri({QPoint(x, y), QPoint(x - 6, y + 6), QPoint(x - 6, y - 6)});
        Canvas.setPen(Main ? QColor(Qt::black) : ToQColor(M.color));
        Canvas.setBrush(ToQColor(Main ? M.color : M.complementColor));
        Canvas.drawPolygon(tri);
    };
    for (int32_t i = 0; i < Markers->Count(); ++i) {
        const TMarker *m = Markers->GetMarker(i);
        if (!m || !m->enabled)
            continue;
        // The shadow goes first, with its two colours swapped, so the main marker is painted over
        // it where they meet.
        if (m->shadow)
            locate(i, *m, false);
        locate(i, *m, true);
    }
}

} // namespace kel
