// Table window: layout, painting, mouse, keys, scroll bars, buttons and menus.
#include "windows/tablewin.h"

#include "core/canvas.h"
#include "core/requestqueue.h"
#include "core/shellglobals.h"
#include "core/tcolor.h"
#include "core/themes.h"
#include "core/utils_drawing.h"
#include "core/utils_text.h"
#include "coreui/themebutton.h"
#include "signals/marker.h"
#include "signals/sigman.h"
#include "signals/signaltypes.h"
#include "windows/gridutil.h"
#include "windows/linegrid.h"
#include "windows/listwinbuttons.h"
#include "windows/listwinhooks.h"
#include "windows/parrot.h"
#include "windows/thememenustyle.h"

#include <QActionGroup>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kel {

namespace {

constexpr int32_t kScrollWidth = 17;

// A scratch column for callers that find no column data and still need something to write geometry
// to. It is reset on each call, so what an earlier caller wrote does not leak in, but the
// reference is shared and must not be kept across another call.
TTBLCOLDAT &emptyColumn()
{
    static TTBLCOLDAT empty;
    empty = TTBLCOLDAT();
    return empty;
}

QAction *addNamed(QMenu *Menu, const char *Name, const QString &Caption)
{
    QAction *a = Menu->addAction(Caption);
    a->setObjectName(QString::fromLatin1(Name));
    return a;
}

// Badge of a signal status: letter, text colour, badge colour (0x00BBGGRR).
struct TBadge
{
    const char *letter;
    TColor text, box;
};
// Returns a pointer to static data, or null for a status without a badge. PaintCellBox then keeps
// the cell text and falls back to a grey box.
const TBadge *badgeOf(int32_t Status)
{
    static const TBadge invalid{"D", 0x123234, 0x9AD7DC};
    static const TBadge error{"!", 0x28213A, 0xCEC7E0};
    static const TBadge parse{"P", 0x28213A, 0xCEC7E0};
    static const TBadge disabled{"!", 0x5A351F, 0xE9CFC0};
    static const TBadge ignored{"I", 0x5A351F, 0xE9CFC0};
    switch (Status) {
    case SIGSTAT_DATAINVALID:
        return &invalid;
    case SIGSTAT_SIGNALERROR:
        return &error;
    case SIGSTAT_PARSEERROR:
        return &parse;
    case SIGSTAT_DISABLED:
        return &disabled;
    case SIGSTAT_IGNORED:
        return &ignored;
    default:
        return nullptr;
    }
}

} // namespace

// Creates the widgets and wires their events to the methods of this class. The menus are built
// last and are filled or checked later, when they are about to open.
void TTableForm1::buildComponents()
{
    BGpanel = new TResizePanel(ClientArea(), [this] { BGpanelResize(); });
    BGpanel->setObjectName(QStringLiteral("BGpanel"));
    MSRbox = new TOurPaintBox(BGpanel);
    MSRbox->setObjectName(QStringLiteral("MSRbox"));
    MSRbox->setMouseTracking(true);
    MSRbox->setFocusPolicy(Qt::StrongFocus);
    MSRbox->setFont(MakeFont(QStringLiteral("Arial"), 9));
    DataScroll = new QScrollBar(Qt::Vertical, BGpanel);
    DataScroll->setObjectName(QStringLiteral("DataScroll"));
    DataScroll->setRange(0, 100);
    DataScroll->setPageStep(0);
    // The vertical bar does not show a position in the capture. It rests at 50 of 0 to 100, and
    // movement away from the middle is turned into steps or a row offset, after which it is put
    // back.
    DataScroll->setValue(50);
    WinScrollpanel = new QWidget(BGpanel);
    WinScrollpanel->setObjectName(QStringLiteral("WinScrollpanel"));
    WinScroll = new QScrollBar(Qt::Horizontal, WinScrollpanel);
    WinScroll->setObjectName(QStringLiteral("WinScroll"));
    WinScrollpanel->hide();
    ClientArea()->layout()->addWidget(BGpanel);

    MSRbox->OnPaint = [this](QPainter &p) { MSRboxPaint(p); };
    MSRbox->OnMouseMove = [this](QWidget *, Qt::KeyboardModifiers m, int x, int y) {
        MSRboxMouseMove(m, x, y);
    };
    MSRbox->OnMouseDown = [this](QWidget *, Qt::MouseButton b, Qt::KeyboardModifiers m, int x,
                                 int y) { MSRboxMouseDown(b, m, x, y); };
    MSRbox->OnMouseUp = [this](QWidget *, Qt::MouseButton b, Qt::KeyboardModifiers m, int x,
                               int y) { MSRboxMouseUp(b, m, x, y); };
    MSRbox->OnNavigateKeyDown = [this](QWidget *, int &Key, Qt::KeyboardModifiers m) {
        MSRboxNavigateKeyDown(Key, m);
    };
    MSRbox->OnWantFocus = [this] {
        Setfocussed(true);
        // The focus manager is told only when Setfocussed really took effect.
        if (focussed() && FocusMan())
            FocusMan()->SetFocused(this);
    };
    MSRbox->OnMouseWheel = [](bool, Qt::KeyboardModifiers) { return CaptureWindowLive; };
    connect(DataScroll, &QScrollBar::actionTriggered, this, &TTableForm1::DataScrollScroll);
    connect(DataScroll, &QScrollBar::sliderReleased, this, [this] {
        if (Parrot)
            Parrot->StopRepeat();
        // Springs the thumb back to the middle after a drag. If it was elsewhere this also fires
        // valueChanged, so the drag ends in DataScrollChange, which recentres the window.
        DataScroll->setValue(50);
    });
    connect(DataScroll, &QScrollBar::valueChanged, this, &TTableForm1::DataScrollChange);
    // When actionTriggered fires, Qt has already moved sliderPosition but has not yet updated
    // value, so the new offset has to be read from the position.
    connect(WinScroll, &QScrollBar::actionTriggered, this,
            [this](int) { ScrollHorizontallyTo(WinScroll->sliderPosition()); });
    connect(WinScroll, &QScrollBar::valueChanged, this, [this](int Value) {
        hoffset = Value;
        LayoutColumns();
        InvalidateView();
    });

    auto *search = new TListToolButton(QStringLiteral("Search Left/Right"), TListGlyph::Search);
    search->setObjectName(QStringLiteral("Bsearch1"));
    search->OnDown = [this](Qt::MouseButton b) { Bsearch1MouseDown(b); };
    search->OnUp = [this](Qt::MouseButton b) { Bsearch1MouseUp(b); };
    Bsearch1 = search;
    bshowtime = new TListToolButton(QStringLiteral("Show Time Column"), TListGlyph::Clock);
    bshowtime->setObjectName(QStringLiteral("bshowtime"));
    bshowtime->setCheckable(true);
    connect(bshowtime, &QToolButton::clicked, this, [this] {
        // The button and the menu entry both flip showtime themselves. bshowtimeClick just applies
        // the flag and sets the button's check mark from it, so it must not toggle again.
        showtime = !showtime;
        bshowtimeClick();
    });
    Bcompressed = new TListToolButton(QStringLiteral("Compressed View"), TListGlyph::Compress);
    Bcompressed->setObjectName(QStringLiteral("Bcompressed"));
    Bcompressed->setCheckable(true);
    connect(Bcompressed, &QToolButton::clicked, this, [this](bool On) { SetCompressed(On); });
    PanTU = MakeTimeUnitButton(this);
    connect(PanTU, &QToolButton::clicked, this, [this] {
        checkUnitItems();
        PopupTUMenu1->popup(PanTU->mapToGlobal(PanTU->rect().center()));
    });
    AddToolControl(Bsearch1, 4);
    AddToolControl(bshowtime, 5);
    AddToolControl(Bcompressed, 6);
    AddToolControl(PanTU, 7);
    buildWindowMenu();
    buildSignalMenu();
}

void TTableForm1::buildWindowMenu()
{
    QMenu *m = PopupMenu2;
    if (QAction *caption = FindMenuItem(QStringLiteral("MenuCaption1")))
        caption->setText(QStringLiteral("Table Window Menu"));
    ShowSig1 = m->addMenu(QStringLiteral("S&how Signal"));
    ShowSig1->menuAction()->setObjectName(QStringLiteral("ShowSig1"));
    ApplyThemedMenu(ShowSig1);
    // The entries are rebuilt on each opening, so they follow the manager's current signals and
    // the columns shown now.
    connect(ShowSig1, &QMenu::aboutToShow, this, &TTableForm1::BuildShowSIGMenu);
    connect(addNamed(m, "ShowAllSig1", QStringLiteral("Show All Signals")), &QAction::triggered,
            this, &TTableForm1::ShowAllSig1Click);
    connect(addNamed(m, "HideAllSig1", QStringLiteral("Hide All Signals")), &QAction::triggered,
            this, &TTableForm1::HideAllSig1Click);
    ShowTimeColumn1 = addNamed(m, "ShowTimeColumn1", QStringLiteral("Show Time Column"));
    ShowTimeColumn1->setCheckable(true);
    connect(ShowTimeColumn1, &QAction::triggered, this, [this] {
        showtime = !showtime;
        ApplyTimeColumnVisible();
    });
    AddListWindowMenus(*this, m, "PrintTable1");
    connect(m, &QMenu::aboutToShow, this, &TTableForm1::BuildMenus);
}

void TTableForm1::buildSignalMenu()
{
    PopupSignalMenu1 = new QMenu(this);
    PopupSignalMenu1->setObjectName(QStringLiteral("PopupSignalMenu1"));
    SignalMenuCaption =
        addNamed(PopupSignalMenu1, "SignalMenuCaption", QStringLiteral("Signal Menu"));
    MakeMenuTitle(SignalMenuCaption);
    EditSignal1 = addNamed(PopupSignalMenu1, "EditSignal1", QStringLiteral("Edit"));
    connect(EditSignal1, &QAction::triggered, this, &TTableForm1::EditSignal1Click);
    ExpandSignals1 =
        addNamed(PopupSignalMenu1, "ExpandSignals1", QStringLiteral("E&xpand Channels"));
    // menuexpand is read when the entry is triggered, not when it is connected. BuildMenus must
    // have set it for the column under the mouse before the menu opens.
    connect(ExpandSignals1, &QAction::triggered, this, [this] { ExpandSignals1Click(menuexpand); });
    SwapExpandOrder1 =
        addNamed(PopupSignalMenu1, "SwapExpandOrder1", QStringLiteral("S&wap Expand Order"));
    connect(SwapExpandOrder1, &QAction::triggered, this,
            [this] { SwapExpandOrder1Click(menuexpand); });
    Radix1 = PopupSignalMenu1->addMenu(QStringLiteral("&Radix"));
    Radix1->menuAction()->setObjectName(QStringLiteral("Radix1"));
    auto *group = new QActionGroup(Radix1);
    const struct
    {
        const char *name, *caption;
        uint8_t radix;
    } radixes[] = {{"Binary1", "&Binary", 2}, {"Hex1", "&Hex", 0}, {"Decimal1", "&Decimal", 1}};
    QAction **targets[] = {&Binary1, &Hex1, &Decimal1};
    for (int i = 0; i < 3; ++i) {
        QAction *a = addNamed(Radix1, radixes[i].name, QString::fromLatin1(radixes[i].caption));
        a->setCheckable(true);
        group->addAction(a);
        // Copied for the lambda, because the radixes table is local and gone by the time the
        // action is triggered.
        const uint8_t r = radixes[i].radix;
        connect(a, &QAction::triggered, this, [this, r] { SetRadixClick(r); });
        *targets[i] = a;
    }
    ApplyThemedMenu(PopupSignalMenu1);
    ApplyThemedMenu(Radix1);
}

void TTableForm1::checkUnitItems()
{
    CheckTimeUnitItems(UnitItems, timeunit);
    CheckTimeUnitItems(TUMenuItems, timeunit);
}

// No layout work is needed here, since BGpanel calls BGpanelResize from the callback given to it
// in buildComponents.
void TTableForm1::resizeEvent(QResizeEvent *Event)
{
    Tkmtoolwin::resizeEvent(Event);
}

void TTableForm1::showEvent(QShowEvent *Event)
{
    Tkmtoolwin::showEvent(Event);
    BGpanelResize();
}

// Places the scroll bars and the paint box, then recomputes what depends on them. The order
// matters: LayoutColumns reads the paint box size, and UpdateHScroll needs the data area and total
// width that LayoutColumns sets. A panel of 400 by 300 gives a paint box of 383 by 300, or 383 by
// 283 with the horizontal bar shown.
void TTableForm1::BGpanelResize()
{
    const int w = BGpanel->width(), h = BGpanel->height();
    // isHidden tells whether the panel was hidden explicitly. isVisible would also be false while
    // the window itself is not yet shown, and the bar would then get no room.
    const int hh = WinScrollpanel->isHidden() ? 0 : kScrollWidth;
    DataScroll->setGeometry(w - kScrollWidth, 0, kScrollWidth, std::max(0, h - hh));
    WinScrollpanel->setGeometry(0, h - hh, std::max(0, w - kScrollWidth), hh);
    WinScroll->setGeometry(0, 0, WinScrollpanel->width(), hh);
    MSRbox->setGeometry(0, 0, std::max(0, w - kScrollWidth), std::max(0, h - hh));
    LayoutColumns();
    UpdateHScroll();
    changed();
}

// Computes the geometry of the columns from their widths and the horizontal offset, and the number
// of rows that fit. Painting and hit testing both rely on these fields, so it has to run after a
// change of width, offset, font or paint box size. It fetches no row data.
void TTableForm1::LayoutColumns()
{
    TSignals *list = SignalList();
    const int32_t count = list ? list->Count() + 1 : 0;
    const int32_t size = MSRbox->font().pointSize();
    // The font is measured again only when its point size changes; fontsize starts at -1, so the
    // first call measures.
    if (size != fontsize) {
        textheight = QFontMetrics(MSRbox->font()).height();
        rowheight = headerheight = textheight + 6;
        fontsize = size;
    }
    dataarea.setCoords(MarkerMargin + 1, headerheight + 1, MSRbox->width() - 2,
                       MSRbox->height() - 2);
    WinScroll->setSingleStep(textWidth(QStringLiteral("W")));
    const int32_t dl = dataarea.left(), dr = dataarea.right();
    const int32_t x = dl + ColGap - hoffset;
    int32_t prevRight = 0, lastVisibleRight = -1;
    firstvisible = -1;
    visiblecount = 0;
    QStringList names;
    for (int32_t c = 0; c < count; ++c) {
        TTBLCOLDAT *rec = c == 0 ? &FTimeCol : ColumnData(c - 1);
        if (!rec)
            rec = &emptyColumn();
        int32_t left;
        // With hoffset 0 the data area starts at 21 and x is 27. A shown time column starts at 33,
        // and with width 100 it ends at 133, so the first signal column starts at 139. A hidden
        // one takes 21 with no width, and the first signal column starts at 27.
        if (c == 0)
            left = showtime ? x + ColGap : x - ColGap;
        else
            left = prevRight + ColGap;
        const int32_t right = left + (c == 0 && !showtime ? 0 : rec->width);
        // colleft keeps the true left edge, while header and data are clipped to the data area. A
        // column scrolled out on either side therefore ends up with its right edge before its left
        // one, which PaintColumn tests for.
        rec->colleft = left;
        rec->header.setCoords(std::max(left, dl), headerheight - rowheight, std::min(right, dr),
                              headerheight);
        rec->data.setCoords(std::max(left, dl), dataarea.top(), std::min(right, dr),
                            dataarea.bottom());
        // Tests the left side only. Columns beyond the right edge still count as visible, and
        // PaintCellBox drops their boxes. As right edges do not decrease from column to column,
        // the visible ones form one run described by firstvisible and visiblecount.
        if (right + ColGap > dl && right + ColGap > rec->data.left()) {
            rec->cellleft = lastVisibleRight < 0 ? dl : lastVisibleRight + ColGap;
            lastVisibleRight = right;
            if (firstvisible < 0)
                firstvisible = c;
            ++visiblecount;
        }
        prevRight = right;
        if (c > 0)
            if (TSignal *s = list->GetSignal(c - 1))
                names << TextAfterLastColon(s->Name);
    }
    if (firstvisible < 0)
        firstvisible = 0;
    SetWindowCaption(names.isEmpty() ? QString()
                                     : FClassTitle + QStringLiteral(": ") + names.join(','));
    const int32_t rh = rowheight < 1 ? 10 : rowheight;
    // A height of 201 with rows of 20 gives 200 / 20 + 1 = 11, so a partly shown last row counts
    // too. The centre row is then index 5, with five rows on each side. For an even count such as
    // 10 it is index 4, the upper of the two middle rows. If no row fits, centerrow becomes -1,
    // which users of it must check.
    visiblerows = std::max(0, (dataarea.height() - 1) / rh + 1);
    centerrow = (visiblerows + 1) / 2 - 1;
    UpdateTotalWidth();
}

void TTableForm1::UpdateTotalWidth()
{
    int32_t total = 0;
    TSignals *list = SignalList();
    const int32_t count = list ? list->Count() + 1 : 0;
    for (int32_t c = 0; c < count; ++c) {
        const TTBLCOLDAT *rec = c == 0 ? &FTimeCol : ColumnData(c - 1);
        // The gap is added for the time column even when it is hidden, since LayoutColumns leaves
        // a gap after it as well.
        total += (rec ? rec->width : 0) + ColGap;
    }
    // This runs during painting through LayoutColumns, so the view is invalidated only on a real
    // change. Otherwise each paint would ask for another one.
    if (total != totalwidth) {
        totalwidth = total;
        InvalidateView();
    }
}

// Shows the horizontal bar when the columns are wider than the data area and adjusts its range. It
// needs totalwidth and dataarea from a preceding LayoutColumns.
void TTableForm1::UpdateHScroll()
{
    if (!SigMan() || !SignalList())
        return;
    const int32_t visibleWidth = std::max(0, dataarea.width());
    int32_t excess = totalwidth - visibleWidth;
    const bool wasHidden = WinScrollpanel->isHidden();
    if (excess > 0) {
        WinScrollpanel->show();
    } else {
        WinScrollpanel->hide();
        excess = 0;
    }
    // If the content shrank or the window grew, the offset is pulled back to the new maximum. With
    // a total of 500 and 400 visible, a value of 150 becomes 100.
    if (WinScroll->value() > excess) {
        WinScroll->setValue(excess);
        hoffset = excess;
    }
    WinScroll->setRange(0, std::max(0, totalwidth - visibleWidth));
    WinScroll->setPageStep(visibleWidth > 0 ? visibleWidth : 1);
    // Showing or hiding the bar changes the height left for the rows, so everything is laid out
    // again. BGpanelResize calls back into this method, but the bar takes height and not width, so
    // the second pass finds the same excess and the recursion ends.
    if (wasHidden != WinScrollpanel->isHidden())
        BGpanelResize();
}

// Scrolls to an offset limited to the bar's range. The layout is brought up to date before the bar
// is moved; setValue then runs the valueChanged handler if the value differs, which sets the same
// offset again.
void TTableForm1::ScrollHorizontallyTo(int32_t Offset)
{
    Offset = std::clamp(Offset, 0, WinScroll->maximum());
    hoffset = Offset;
    LayoutColumns();
    UpdateHScroll();
    InvalidateView();
    WinScroll->setValue(Offset);
}

void TTableForm1::RenderToBitmap(QImage &Bitmap)
{
    // The grab goes through the paint box's normal painting, and MSRboxPaint draws nothing while
    // the window is not visible.
    Bitmap = MSRbox->grab().toImage();
}

// Paints background, frame, columns, centre row and markers, in that order. Rows are fetched here
// on demand, so methods that change the data or position need only set rowsdirty and invalidate.
void TTableForm1::MSRboxPaint(QPainter &Canvas)
{
    if (!isVisible())
        return;
    const QRect client = MSRbox->rect();
    Canvas.fillRect(client, ToQColor(GetThemeColor(tciWindow)));
    Canvas.setFont(MSRbox->font());
    QRect inner;
    const QRect frame(0, headerheight, client.width(), client.height() - headerheight);
    if (focussed())
        DrawBevelFrame(2, frame, GetThemeColor(tciFrame), inner, true, Canvas,
                       GetThemeColor(tciFrame));
    else
        DrawBevelFrame(1, frame, GetThemeColor(tciWindow), inner, true, Canvas,
                       GradientMode != 0 ? GetThemeColor(tciWindow) : GetThemeColor(tciFrame));
    // Laid out again on each paint because some callers, such as ResizeColumnTo, change a width
    // and then just invalidate the view.
    LayoutColumns();
    if (visiblerows <= 0 || SignalColumnCount() == 0)
        return;
    if (rowsdirty)
        FetchRows();
    const int32_t cy = dataarea.top() + rowheight * centerrow - 2;
    const int32_t last = firstvisible + visiblecount - 1;
    // Signal columns come first and the time column after them, so the time column's boxes lie on
    // top where they touch. The start is at least 1 because column 0 is the time column, which is
    // skipped when hidden even though the layout may count it as visible.
    for (int32_t c = std::max(firstvisible, 1); c <= last; ++c)
        PaintColumn(Canvas, c);
    if (showtime && firstvisible == 0)
        PaintColumn(Canvas, 0);
    Canvas.setBrush(Qt::NoBrush);
    Canvas.setPen(QPen(Qt::black, 1));
    // The frame goes over the finished cells and starts two pixels above the centre row, matching
    // the taller box PaintColumn gives that row.
    Canvas.drawRect(
        QRect(QPoint(dataarea.left(), cy), QPoint(dataarea.right(), cy + rowheight + 1)));
    PaintMarkers(Canvas);
}

void TTableForm1::PaintColumn(QPainter &Canvas, int32_t Column)
{
    TTBLCOLDAT *rec = Column == 0 ? &FTimeCol : ColumnData(Column - 1);
    if (!rec)
        rec = &emptyColumn();
    TSignal *s = Column == 0 ? nullptr : SignalList()->GetSignal(Column - 1);
    TColor font = GetThemeColor(tciFont), back = GetThemeColor(tciWindow);
    if (s) {
        // Refreshes the status once per column; PaintCellBox then reads it through StatusCode for
        // the cells.
        s->UpdateStatus();
        font = s->Color;
        back = s->BgColor;
    }
    const int32_t l = rec->data.left(), r = rec->data.right();
    for (int32_t row = 0; row < visiblerows; ++row) {
        const int32_t top = dataarea.top() + row * rowheight;
        const int32_t bottom = std::min(top + rowheight - 2, dataarea.bottom());
        const QString text = CellText(Column, row);
        // Rows outside the capture get neither box nor grid line, so the window background stays
        // visible there.
        if (text == QLatin1String("-"))
            continue;
        QRect box;
        if (row == centerrow) {
            box.setCoords(l - 2, top - 2, r + 3, bottom + 1);
            PaintCellBox(Canvas, Column, box, text, 0x000000, 0xFFFFFF, 0xFFFFFF);
        } else {
            box.setCoords(l - 2, top - 1, r + 3, bottom + 1);
            PaintCellBox(Canvas, Column, box, text, font, back, back);
        }
        if (box.left() < dataarea.right() - 1) {
            Canvas.setPen(ToQColor(GetThemeColor(tciGrid)));
            Canvas.drawLine(box.left(), box.bottom(), std::min(box.right(), dataarea.right() - 1),
                            box.bottom());
        }
    }
    // False for a column whose clipped right edge lies before its left, that is, one scrolled out
    // of the data area; it gets no header and no separator.
    if (r >= rec->header.left()) {
        if (s) {
            Canvas.setPen(ToQColor(GetThemeColor(tciFont)));
            Canvas.setBrush(Qt::NoBrush);
            Canvas.drawText(rec->header, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                            TextAfterLastColon(s->Name));
        }
        const int32_t lx = r + 3;
        // While a header is dragged, the column under the mouse gets a bar four pixels wide in its
        // own colour instead of the thin separator, to mark the drop target.
        if (dragging && hovercol == Column)
            Canvas.fillRect(
                QRect(lx - 1, rec->header.top(), 4, dataarea.bottom() - rec->header.top()),
                ToQColor(font));
        else if (lx < dataarea.right()) {
            Canvas.setPen(ToQColor(GetThemeColor(tciGrid)));
            Canvas.drawLine(lx, rec->header.top(), lx, dataarea.bottom());
        }
    }
}

// Draws one cell and lets the signal's status override the colours and text passed in. A box
// starting at or beyond the right limit is dropped, and a wider one is cut there, so cells stay
// inside the frame.
void TTableForm1::PaintCellBox(QPainter &Canvas, int32_t Column, const QRect &Box,
                               const QString &Text, TColor TextColor, TColor BoxColor,
                               TColor PenColor)
{
    QRect box = Box;
    const int32_t limit = dataarea.right() - 1;
    if (box.left() >= limit)
        return;
    box.setRight(std::min(box.right(), limit));
    TSignal *s = Column >= 1 && SignalList() ? SignalList()->GetSignal(Column - 1) : nullptr;
    QString text = Text;
    QFont f = Canvas.font();
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    if (s && s->StatusCode() != SIGSTAT_READY) {
        f.setBold(true);
        if (const TBadge *badge = badgeOf(s->StatusCode())) {
            const int32_t xw = QFontMetrics(f).horizontalAdvance(QStringLiteral("X"));
            box.adjust(2, 2, -2, -2);
            // A badge takes the place of the value: the box shrinks to at most two letter widths,
            // and the letter is centred in it.
            box.setWidth(std::min(box.width(), 2 * xw));
            TextColor = badge->text;
            BoxColor = badge->box;
            text = QString::fromLatin1(badge->letter);
            align = Qt::AlignCenter;
        } else {
            BoxColor = 0xC0C0C0;
        }
        PenColor = 0x000000;
    }
    const QFont saved = Canvas.font();
    Canvas.setFont(f);
    Canvas.setPen(ToQColor(PenColor));
    Canvas.setBrush(ToQColor(BoxColor));
    // QPainter draws a one-pixel outline one pixel beyond the rectangle's right and bottom, hence
    // the reduction.
    Canvas.drawRect(box.adjusted(0, 0, -1, -1));
    Canvas.setPen(ToQColor(TextColor));
    const QRect textRect = box.adjusted(3, 0, -2, 0);
    Canvas.drawText(textRect, int(align) | Qt::TextSingleLine,
                    QFontMetrics(f).elidedText(text, Qt::ElideRight, textRect.width()));
    // The painter is shared by the cells and headers of the whole paint, so the bold font of a
    // status cell must not stay set.
    Canvas.setFont(saved);
}

// Hands the row geometry and the fetched row times to the shared marker painter. It has to follow
// FetchRows, since markers are placed by rowtimes. With a row height of 20 the frame spans 1 to 17
// and the centre offset is 9.
void TTableForm1::PaintMarkers(QPainter &Canvas)
{
    TListMarkerGeometry g;
    g.Top = dataarea.top();
    g.RowHeight = rowheight;
    g.Left = dataarea.left();
    g.Right = dataarea.right();
    g.Bottom = dataarea.bottom();
    g.FrameTop = 1;
    g.FrameBottom = rowheight - 3;
    g.CentreOffset = (rowheight - 2) / 2;
    g.TriangleX = MarkerMargin;
    g.TriangleStep = 3;
    PaintListMarkers(Canvas, markerlist, rowtimes, g);
}

// Finds what lies at X: a grip for resizing (ongrip and gripcol) or a column (hovercol), which
// exclude each other. With a right edge at 133, X from 130 to 139 is the grip and smaller values
// inside the column count as hovering.
void TTableForm1::HitTestColumnEdge(int32_t X)
{
    ongrip = false;
    hovercol = -1;
    const int32_t count = SignalColumnCount() + 1;
    for (int32_t c = firstvisible; c < count; ++c) {
        TTBLCOLDAT *rec = c == 0 ? &FTimeCol : ColumnData(c - 1);
        if (!rec)
            continue;
        const int32_t right = std::min(rec->data.right(), dataarea.right());
        if (X < rec->data.left())
            return;
        if (X <= right + ColGap) {
            if (X >= right - 3) {
                gripcol = c;
                ongrip = true;
            } else if (X <= right) {
                hovercol = c;
            }
            return;
        }
    }
    // To the right of the columns the last one counts as hovered, so a header dropped there moves
    // to the end.
    hovercol = count - 1;
}

// Changes the width of the grip column by the distance from its right edge to the mouse, less
// three pixels. With the edge at 133, X 146 gives 143, so a width of 80 becomes 90. The edge comes
// from the last LayoutColumns. Positions too close to the left border are ignored, and so is a
// hidden time column.
void TTableForm1::ResizeColumnTo(int32_t X)
{
    if (!ongrip)
        return;
    resizing = true;
    TTBLCOLDAT *rec = gripcol == 0 ? (showtime ? &FTimeCol : nullptr) : ColumnData(gripcol - 1);
    if (!rec)
        return;
    const int32_t x = X - 3;
    if (x - 3 < dataarea.left() + 3)
        return;
    rec->width = std::clamp(rec->width + (x - std::min(rec->data.right(), dataarea.right())), 0,
                            MaxGridExtent);
    PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
    InvalidateView();
}

// The last two pixels of a row belong to no row: with a top of 21 and a height of 20, Y 21 to 38
// hits and 39 and 40 do not. On a miss hoverrow keeps its last value, so overdatarow has to be
// tested for whether it is current.
void TTableForm1::HitTestRow(int32_t Y)
{
    for (int32_t r = 0; r < visiblerows; ++r) {
        const int32_t top = dataarea.top() + r * rowheight;
        if (Y >= top && Y < top + rowheight - 2) {
            hoverrow = r;
            hoverfound = true;
            overdatarow = true;
            return;
        }
    }
    overdatarow = false;
}

// Keeps the hover state that MSRboxMouseDown relies on, as the press does no hit test of its own.
// After that it handles one of three cases: dragging a header, resizing at a grip, or plain
// hovering over the rows.
void TTableForm1::MSRboxMouseMove(Qt::KeyboardModifiers, int X, int Y)
{
    // The hovered column stays fixed while the right button is held, so the signal menu keeps its
    // target.
    if (QGuiApplication::mouseButtons() & Qt::RightButton)
        return;
    // Once a resize has begun, ongrip stays set and the hit test is skipped. The pointer can then
    // leave the narrow grip zone without losing the column.
    if (!ongrip)
        HitTestColumnEdge(X);
    if (dragarmed) {
        dragging = true;
        MSRbox->setCursor(Qt::PointingHandCursor);
        // Dragging past either side scrolls by 10 pixels per change of X. Repeated events at the
        // same X do not scroll again.
        if ((X < dataarea.left() || X > dataarea.right()) && X != lastscrollx) {
            lastscrollx = X;
            const int32_t to = WinScroll->value() + (X < dataarea.left() ? -10 : 10);
            ScrollHorizontallyTo(std::clamp(to, 0, totalwidth));
        }
        HitTestColumnEdge(X);
        InvalidateView();
        return;
    }
    if (ongrip) {
        overdatarow = false;
        MSRbox->setCursor(Qt::SplitHCursor);
        if (QGuiApplication::mouseButtons() & Qt::LeftButton) {
            ResizeColumnTo(X);
        } else {
            if (resizing)
                ResizeColumnTo(X);
            // Without the left button, ongrip lasts just for this move and serves to set the
            // cursor. The grip is found again by the first move with the button down.
            ongrip = resizing = false;
        }
        InvalidateView();
        return;
    }
    MSRbox->setCursor(Qt::ArrowCursor);
    HitTestRow(Y);
}

void TTableForm1::MSRboxMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers, int X, int Y)
{
    Setfocussed(true);
    if (!overdatarow) {
        // Outside the rows, a left press on a signal column arms a header drag; it starts with the
        // next move. The time column is column 0 and cannot be dragged.
        dragarmed = Button == Qt::LeftButton && hovercol >= 1 && !ongrip;
        dragsource = dragarmed ? hovercol : -1;
        InvalidateView();
        return;
    }
    if (X <= MarkerMargin || Y <= headerheight)
        return;
    if (Button == Qt::RightButton) {
        ShowSignalMenu(X, Y);
        return;
    }
    // The command runs at once for a simple click, and the same command is then repeated until
    // MSRboxMouseUp stops it.
    DoCommand(8);
    if (Parrot)
        Parrot->StartRepeat(
            8, false, [this](int32_t c) { DoCommand(c); }, this);
}

void TTableForm1::MSRboxMouseUp(Qt::MouseButton, Qt::KeyboardModifiers, int X, int)
{
    Setfocussed(true);
    if (Parrot)
        Parrot->StopRepeat();
    MSRbox->setCursor(Qt::ArrowCursor);
    if (dragging) {
        HitTestColumnEdge(X);
        // A drop on the time column goes to the first signal column, which keeps the time column
        // in front. List rows are one less than column numbers: dragging column 3 onto column 1
        // calls MoveRow(2, 0).
        const int32_t target = std::max(hovercol, 1);
        if (dragsource >= 1 && dragsource != target)
            SignalList()->MoveRow(dragsource - 1, target - 1);
        rowsdirty = true;
    }
    if (resizing) {
        ResizeColumnTo(X);
        resizing = false;
        rowsdirty = true;
    }
    dragarmed = dragging = overdatarow = false;
    dragsource = -1;
    lastscrollx = -1;
    // Brings layout, scroll bar and row data up to date in one call after a move or resize.
    BGpanelResize();
}

void TTableForm1::ShowSignalMenu(int32_t X, int32_t Y)
{
    if (Y <= headerheight || hovercol < 1 || hovercol > SignalColumnCount())
        return;
    // The right click that opens this menu would otherwise be followed by the window's own context
    // menu. BuildMenus has to run before the popup, because it sets the target rows from hovercol.
    SkipNextContextMenu = true;
    BuildMenus();
    PopupSignalMenu1->popup(MSRbox->mapToGlobal(QPoint(X, Y)));
}

// Left and Right scroll by 10 pixels, or 40 with Shift, while the horizontal bar is shown; other
// keys are looked up in the table. Key is cleared even if nothing matched, so the caller sees it
// as handled.
void TTableForm1::MSRboxNavigateKeyDown(int &Key, Qt::KeyboardModifiers Shift)
{
    static constexpr TKeyCommand Keys[] = {{Qt::Key_PageUp, 2}, {Qt::Key_PageDown, 3},
                                           {Qt::Key_Home, 11},  {Qt::Key_End, 12},
                                           {Qt::Key_Up, 0, 2},  {Qt::Key_Down, 1, 3}};
    if (Key == Qt::Key_Left || Key == Qt::Key_Right) {
        if (!WinScrollpanel->isHidden()) {
            const int32_t d =
                (Shift & Qt::ShiftModifier ? 40 : 10) * (Key == Qt::Key_Left ? -1 : 1);
            ScrollHorizontallyTo(WinScroll->value() + d);
        }
    } else if (const int32_t command = KeyCommandOf(Keys, Key, Shift); command >= 0) {
        DoCommand(command);
    }
    Key = 0;
}

void TTableForm1::DataScrollScroll(int Action)
{
    const int pos = DataScroll->sliderPosition();
    switch (Action) {
    case QAbstractSlider::SliderSingleStepSub:
        DoCommand(0);
        break;
    case QAbstractSlider::SliderSingleStepAdd:
        DoCommand(1);
        break;
    case QAbstractSlider::SliderPageStepSub:
        DoCommand(2);
        break;
    case QAbstractSlider::SliderPageStepAdd:
        DoCommand(3);
        break;
    case QAbstractSlider::SliderMove:
        if (pos >= 100) {
            // Held at an end, the thumb starts a repeating step. Busy is checked so that further
            // moves at the end do not restart it.
            if (Parrot && !Parrot->Busy())
                Parrot->StartRepeat(
                    1, false, [this](int32_t c) { DoCommand(c); }, this);
        } else if (pos <= 0) {
            if (Parrot && !Parrot->Busy())
                Parrot->StartRepeat(
                    0, false, [this](int32_t c) { DoCommand(c); }, this);
        } else {
            if (pos != 50)
                pendingoffset = pos - prevtrack;
            if (Parrot)
                Parrot->StopRepeat();
        }
        prevtrack = pos;
        changed();
        return;
    default:
        return;
    }
    // Undoes the step Qt has just made. Value is not yet updated at this point, so it stays at 50
    // and valueChanged does not fire for these actions.
    DataScroll->setSliderPosition(50);
}

// Makes the time of the fetched centre row the window's centre time. The bounds check covers an
// empty or short rowtimes and a centerrow of -1, and an unchanged time is not posted again.
void TTableForm1::DataScrollChange()
{
    Setfocussed(true);
    if (centerrow >= 0 && centerrow < int32_t(rowtimes.size()) &&
        rowtimes[size_t(centerrow)] != centertime())
        GoToTime(rowtimes[size_t(centerrow)]);
}

void TTableForm1::bshowtimeClick()
{
    bshowtime->setChecked(showtime);
    if (showtime) {
        bshowtime->setToolTip(QStringLiteral("Hide Time Column"));
        FTimeCol.width = TableTimeColumnWidth;
    } else {
        bshowtime->setToolTip(QStringLiteral("Show Time Column"));
        // The width is remembered before it is zeroed, and the test keeps a second hide from
        // storing 0. A width of 120 goes to TableTimeColumnWidth on hiding and comes back on
        // showing.
        if (FTimeCol.width > 0)
            TableTimeColumnWidth = FTimeCol.width;
        FTimeCol.width = 0;
    }
    rowsdirty = true;
    LayoutColumns();
    UpdateHScroll();
    InvalidateView();
}

void TTableForm1::ApplyTimeColumnVisible()
{
    bshowtimeClick();
}

void TTableForm1::Bsearch1MouseDown(Qt::MouseButton Button)
{
    if (Button == Qt::RightButton)
        SkipNextContextMenu = true;
    // Qt buttons do not show a right press as pushed by themselves, so the look is set by hand
    // here and cleared in Bsearch1MouseUp.
    Bsearch1->setDown(true);
    const bool ready = ListWindowHooks.SearchReady && ListWindowHooks.SearchReady();
    if (ready && Parrot)
        Parrot->StartRepeat(
            Button == Qt::RightButton ? 10 : 9, false, [this](int32_t c) { DoCommand(c); }, this);
}

void TTableForm1::Bsearch1MouseUp(Qt::MouseButton Button)
{
    // Read before the repeat is stopped. A press held long enough to repeat has done its work, so
    // a full search is started only after a short press.
    const bool fired = Parrot && Parrot->Fired();
    if (Parrot)
        Parrot->StopRepeat();
    Bsearch1->setDown(false);
    if (!fired && ListWindowHooks.RunSearch)
        ListWindowHooks.RunSearch(Button == Qt::RightButton ? 1 : 0, LinkGroup());
}

// Sets check marks, captions and enabled states for both menus and picks the rows the signal
// entries act on. The targets are cleared to -1 first, so when the mouse is not over a signal
// column the entries are disabled and hold no stale row.
void TTableForm1::BuildMenus()
{
    const bool manager = SigMan() != nullptr;
    ShowTimeColumn1->setChecked(showtime);
    Absolute1->setChecked(abstime);
    Delta1->setChecked(!abstime);
    checkUnitItems();
    menuedit = menuexpand = menuradix = -1;
    Binary1->setChecked(false);
    Hex1->setChecked(false);
    Decimal1->setChecked(false);
    auto disableSignalEntries = [this](const QString &Caption) {
        SignalMenuCaption->setText(Caption);
        EditSignal1->setEnabled(false);
        ExpandSignals1->setEnabled(false);
        ExpandSignals1->setText(QStringLiteral("Expand/Collapse"));
        SwapExpandOrder1->setEnabled(false);
        Radix1->menuAction()->setEnabled(false);
    };
    ShowSig1->menuAction()->setVisible(manager);
    FindMenuItem(QStringLiteral("ShowAllSig1"))->setVisible(manager);
    FindMenuItem(QStringLiteral("HideAllSig1"))->setVisible(manager);
    if (!manager) {
        disableSignalEntries(QStringLiteral("{no Signals to Select}"));
        return;
    }
    TSignals *list = SignalList();
    if (hovercol < 1 || hovercol > SignalColumnCount() || !list->GetSignal(hovercol - 1)) {
        disableSignalEntries(QStringLiteral("{not over a Signal Column}"));
        return;
    }
    const int32_t row = hovercol - 1;
    int32_t top = row;
    // Editing applies to the whole signal, so the climb goes up to the top row. The second test
    // ends the loop if a row is reported as its own parent.
    while (!list->IsTopRow(top) && list->GetParentRow(top) != top)
        top = list->GetParentRow(top);
    menuedit = top;
    TSignal *s = list->GetSignal(row);
    int32_t target = row;
    // Over a child that cannot be expanded the entries act on its parent, so an expanded signal
    // can be collapsed from any such child. If row 4 is a child of expandable row 2, both
    // menuexpand and menuradix become 2.
    if (!list->IsTopRow(row) && !s->Expandable)
        target = list->GetParentRow(row);
    EditSignal1->setEnabled(true);
    Radix1->menuAction()->setEnabled(true);
    TSignal *ts = list->GetSignal(target);
    TTBLCOLDAT *trec = ColumnData(target);
    if (ts && ts->Expandable) {
        menuexpand = menuradix = target;
        ExpandSignals1->setEnabled(true);
        ExpandSignals1->setText(trec && trec->expanded ? QStringLiteral("Collapse")
                                                       : QStringLiteral("Expand"));
        SwapExpandOrder1->setEnabled(true);
    } else {
        ExpandSignals1->setEnabled(false);
        SwapExpandOrder1->setEnabled(false);
        // Neither the column nor its parent can be expanded, so the radix applies to the hovered
        // column itself and menuexpand stays -1.
        menuradix = row;
        target = row;
        ts = s;
    }
    // A radix other than 0, 1 or 2 leaves the three entries unchecked.
    if (TTBLCOLDAT *rec = ColumnData(menuradix)) {
        Binary1->setChecked(rec->radix == 2);
        Hex1->setChecked(rec->radix == 0);
        Decimal1->setChecked(rec->radix == 1);
    }
    SignalMenuCaption->setText(ts->Name + QStringLiteral(" Menu"));
}

void TTableForm1::BuildShowSIGMenu()
{
    ShowSig1->clear();
    if (!SigMan())
        return;
    TSigMan::BuildSignalMenu(
        SigMan(), ShowSig1, [this](QAction *Item) { ToggleSignal(Item->data().toInt()); }, nullptr,
        -2, 0);
    for (QAction *a : ShowSig1->actions()) {
        a->setCheckable(true);
        // An entry is checked when its signal already has a column; choosing it goes through
        // ToggleSignal.
        a->setChecked(ColumnOfSignal(a->data().toInt()) >= 0);
    }
    ShowSig1->setEnabled(!ShowSig1->actions().isEmpty());
}

void TTableForm1::SetRadixClick(uint8_t Radix)
{
    TSignals *list = SignalList();
    int32_t row = menuradix;
    // The row was picked when the menu was built, so it is checked against the list's present
    // size.
    if (!list || row < 0 || row >= list->Count())
        return;
    TTBLCOLDAT *rec = ColumnData(row);
    // For a single-bit child the choice is applied to its parent instead. The column data is then
    // looked up again for the row that was finally chosen.
    if (!list->IsTopRow(row) && rec && rec->bitcount == 1)
        row = list->GetParentRow(row);
    rec = ColumnData(row);
    if (!rec)
        return;
    rec->radix = Radix;
    list->SetRowRadix(row, Radix);
    UpdateColumns();
}

void TTableForm1::EditSignal1Click()
{
    PostEditSignalRequest(*this, SignalList(), menuedit);
    InvalidateView();
}

} // namespace kel
