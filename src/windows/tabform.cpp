/*
 * Gathers windows as pages of one tabbed window, draws its tabs with the theme and lets pages
 * enter and leave by docking, dragging, closing and stored layouts. AddPage and TakePage carry
 * single windows; the closing and docking code below builds on them or detaches pages itself. The
 * tab bar's arrange() yields the geometry that painting, hit testing and size hints share.
 * Restoring mutes the view-changed requests while a layout is set up, and MovingTabs mutes
 * TakePage and closeEvent during bulk moves. Pages must leave before the form closes, since
 * closing deletes it together with its children.
 */
#include "windows/tabform.h"

#include "core/canvas.h"
#include "core/cfgclass.h"
#include "core/cfgnumber.h"
#include "core/requestqueue.h"
#include "core/shellglobals.h"
#include "core/tcolor.h"
#include "core/themes.h"
#include "coreui/themewidgets.h"
#include "windows/WinManClass.h"
#include "windows/dockdrag.h"
#include "windows/docksite.h"
#include "windows/dockutil.h"
#include "windows/kmdockwin.h"
#include "windows/thememenustyle.h"

#include <QActionGroup>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStylePainter>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <qdrawutil.h>

#include <algorithm>

namespace kel {

// One flag for all tab windows: while it is set, closeEvent of any of them accepts at once and
// TakePage posts no close. Each bulk move has to clear it again.
bool TTabForm::MovingTabs = false;

namespace {

// Tabs drawn with the theme, in several rows when asked and they do not fit in one: the
// row of the current tab lies next to the page (tab style) and, unless they are "Normal",
// the rows are stretched to the bar's full length. The button styles draw each tab as a
// button (raised, the current one pressed) or as a flat button (only the current one
// pressed, separators between), with gaps between them and no frame round the page.
class TThemedTabBar : public QTabBar
{
public:
    explicit TThemedTabBar(QWidget *Parent) : QTabBar(Parent) {}

    // Scroll buttons serve only the single row, as wrapped rows show all tabs. The geometry is
    // renewed because another number of rows or another gap changes the size hint.
    void SetLayout(bool Multi, bool Ragged, int32_t Style)
    {
        FMulti = Multi;
        FRagged = Ragged;
        FStyle = Style;
        setUsesScrollButtons(!Multi);
        updateGeometry();
        update();
    }

    // Rectangles of the tabs and the number of rows (columns for side tabs).
    QList<QRect> Rects(int *Lines = nullptr) const
    {
        QList<QRect> out;
        const TLines lines = arrange();
        if (Lines)
            *Lines = lines.Count;
        // Count 0 means QTabBar's own row applies, so its rectangles are handed out. Lines stays 0
        // then, which paintEvent uses to tell this case apart.
        if (!lines.Count) {
            for (int i = 0; i < count(); ++i)
                out << tabRect(i);
            return out;
        }
        return lines.Rects;
    }

    // Gives -1 in a gap or on the free part of the bar; the form's event filter then drags the
    // whole window rather than a page.
    int TabAtPoint(const QPoint &Pos) const
    {
        const QList<QRect> rects = Rects();
        for (int i = 0; i < rects.size(); ++i)
            if (rects[i].contains(Pos))
                return i;
        return -1;
    }

    QSize sizeHint() const override
    {
        const TLines lines = arrange();
        if (!lines.Count)
            return QTabBar::sizeHint();
        // Two rows of 24 pixels with a gap of 3 take 2 * 24 + 3 = 51 pixels.
        const int across = lines.Count * lines.Thickness + (lines.Count - 1) * gap();
        return vertical() ? QSize(across, lines.Length) : QSize(lines.Length, across);
    }
    QSize minimumSizeHint() const override
    {
        // A wrapping bar may become narrower than its tabs, so the window can shrink and the tabs
        // move to further rows.
        return FMulti ? QSize(40, 20) : QTabBar::minimumSizeHint();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QColor back = ToQColor(GetThemeColor(tciWindow));
        p.fillRect(rect(), back);
        TCanvas c(&p);
        int lines = 0;
        const QList<QRect> rects = Rects(&lines);
        for (int i = 0; i < rects.size(); ++i) {
            const bool active = i == currentIndex();
            // The bar's own single row has no gaps: buttons are drawn inside their tabs.
            const QRect r = FStyle != 0 && lines == 0 ? rects[i].adjusted(1, 2, -2, -1) : rects[i];
            DrawThemedTab(this, &c, i, r, active);
            if (FStyle == 0)
                continue;
            // Raised buttons; the current one pressed; flat buttons only show the pressed one.
            const QColor light = back.lighter(160), dark = back.darker(170);
            if (active || FStyle == 1) {
                // qDrawShadePanel takes its edge colours from the palette's Light and Dark;
                // passing active as the sunken flag swaps them, which makes the current button
                // look pressed.
                QPalette edges;
                edges.setColor(QPalette::Light, light);
                edges.setColor(QPalette::Dark, dark);
                qDrawShadePanel(&p, r, edges, active, 2);
            }
            // Equal tops mean that the next tab stands in the same row, so no separator follows
            // the last tab of a row.
            if (FStyle == 2 && i + 1 < rects.size() && rects[i + 1].top() == rects[i].top()) {
                // With a right edge at 99 and the next tab starting at 103, the dark line lies at
                // 101 and the light one at 102, in the middle of the gap.
                const int x = (r.right() + rects[i + 1].left()) / 2;
                p.setPen(dark);
                p.drawLine(x, r.top() + 2, x, r.bottom() - 2);
                p.setPen(light);
                p.drawLine(x + 1, r.top() + 2, x + 1, r.bottom() - 2);
            }
        }
    }
    void mousePressEvent(QMouseEvent *Event) override
    {
        // With arranged rows the base class must not see the press: it would look up the tab in
        // its own single row and could select another one.
        if (!arrange().Count) {
            QTabBar::mousePressEvent(Event);
            return;
        }
        const int index = TabAtPoint(Event->position().toPoint());
        if (Event->button() == Qt::LeftButton && index >= 0)
            setCurrentIndex(index);
        Event->accept();
    }
    void mouseMoveEvent(QMouseEvent *Event) override
    {
        // Moves and releases are likewise kept from the base class while the rows are arranged.
        if (!arrange().Count)
            QTabBar::mouseMoveEvent(Event);
    }
    void mouseReleaseEvent(QMouseEvent *Event) override
    {
        if (!arrange().Count)
            QTabBar::mouseReleaseEvent(Event);
    }
    void tabLayoutChange() override
    {
        QTabBar::tabLayoutChange();
        // Adding, removing or renaming a tab can change the number of rows, and with it the bar's
        // size.
        updateGeometry();
    }

private:
    struct TLines
    {
        int Count = 0; // 0: the bar's own single row
        int Thickness = 0;
        int Length = 0;
        QList<QRect> Rects;
    };

    bool vertical() const
    {
        return shape() == RoundedWest || shape() == RoundedEast || shape() == TriangularWest ||
               shape() == TriangularEast;
    }
    int gap() const { return FStyle == 0 ? 0 : 3; }

    // Tabs placed in lines along the bar when they take more than one; Count 0 otherwise.
    TLines arrange() const
    {
        TLines out;
        const int n = count();
        // Count 0 goes back for a single-row bar and for one without tabs, and below also when
        // everything fits in one line.
        if (!FMulti || n == 0)
            return out;
        const bool side = vertical();
        // The length comes from the parent, because the bar's own size follows from the size hint
        // computed here. The lower limit of 1 covers a host that has no size yet.
        const QWidget *host = parentWidget() ? parentWidget() : this;
        const int length = std::max(side ? host->height() : host->width(), 1);
        const int g = gap();
        std::vector<int> sizes(size_t(n), 0);
        int thickness = 0;
        for (int i = 0; i < n; ++i) {
            const QSize hint = tabSizeHint(i);
            sizes[size_t(i)] = side ? hint.height() : hint.width();
            thickness = std::max(thickness, side ? hint.width() : hint.height());
        }
        // Fill the lines in tab order.
        std::vector<std::vector<int>> lines(1);
        int used = 0;
        for (int i = 0; i < n; ++i) {
            const int need = sizes[size_t(i)] + (lines.back().empty() ? 0 : g);
            // With a length of 200 and tabs of 90, 80 and 60 without gaps, the first two use 170
            // and the third starts a new line. An empty line takes its first tab whatever its
            // size, so a tab longer than the bar cannot cause endless new lines.
            if (!lines.back().empty() && used + need > length) {
                lines.emplace_back();
                used = 0;
            }
            // The gap is looked up again, since a line just started has no tab before this one.
            used += sizes[size_t(i)] + (lines.back().empty() ? 0 : g);
            lines.back().push_back(i);
        }
        if (lines.size() < 2)
            return out;
        // Tabs: the line of the current tab moves next to the page, the others keep their
        // turn (the lines rotate).
        const int current = currentIndex();
        // Lines A, B, C with the current tab in A become B, C, A; with it in C nothing moves.
        // Button styles skip this, so buttons keep their places when clicked.
        if (FStyle == 0 && current >= 0) {
            size_t k = 0;
            while (k < lines.size() &&
                   std::find(lines[k].begin(), lines[k].end(), current) == lines[k].end())
                ++k;
            if (k < lines.size())
                std::rotate(lines.begin(), lines.begin() + ptrdiff_t(k + 1), lines.end());
        }
        out.Count = int(lines.size());
        out.Thickness = thickness;
        out.Length = length;
        out.Rects.resize(n);
        // Line j from the far side; the last line lies next to the page.
        const bool pageFirst = shape() == RoundedSouth || shape() == TriangularSouth ||
                               shape() == RoundedEast || shape() == TriangularEast;
        // For bars below or to the right of the page, the page lies at coordinate 0 of the bar, so
        // the order is turned round: of three lines the last gets place 0. For the other two sides
        // it gets place 2, again next to the page.
        for (size_t j = 0; j < lines.size(); ++j) {
            const size_t place = pageFirst ? lines.size() - 1 - j : j;
            const int across = int(place) * (thickness + g);
            int natural = 0;
            for (int i : lines[j])
                natural += sizes[size_t(i)];
            const int gaps = g * int(lines[j].size() - 1);
            // A line longer than the bar has no spare length, and its tabs keep their natural
            // sizes.
            const int spare = FRagged ? 0 : std::max(length - natural - gaps, 0);
            int along = 0;
            for (size_t t = 0; t < lines[j].size(); ++t) {
                const int i = lines[j][t];
                // Stretched lines share the spare length out, the last tab taking the rest.
                int size = sizes[size_t(i)];
                // On a length of 200, tabs of 90 and 60 leave 50 spare: the first grows by 50 * 90
                // / 150 = 30 to 120 and the last takes the remaining 80. Giving the last tab the
                // rest also absorbs what integer division drops.
                if (spare > 0)
                    size = t + 1 == lines[j].size() ? length - along
                                                    : size + spare * size / std::max(natural, 1);
                out.Rects[i] = side ? QRect(across, along, thickness, size)
                                    : QRect(along, across, size, thickness);
                along += size + g;
            }
        }
        return out;
    }

    bool FMulti = true;
    bool FRagged = true;
    int32_t FStyle = 0;
};

// Exists because QTabWidget::setTabBar is protected, and the bar has to be in place before the
// first tab is added.
class TPageControl : public QTabWidget
{
public:
    explicit TPageControl(QWidget *Parent) : QTabWidget(Parent)
    {
        setTabBar(new TThemedTabBar(this));
    }
};

// The unchecked cast holds only for a TPageControl, which is what the form's constructor creates.
TThemedTabBar *barOf(const QTabWidget *Pages)
{
    return static_cast<TThemedTabBar *>(Pages->tabBar());
}

// The object name is the key by which MenuItem finds the entry later, so it must match the names
// used in the setters.
QAction *radio(QMenu *Menu, QActionGroup *Group, const char *Name, const char *Caption)
{
    QAction *a = Menu->addAction(QLatin1String(Caption));
    a->setObjectName(QLatin1String(Name));
    a->setCheckable(true);
    Group->addAction(a);
    return a;
}

} // namespace

TTabForm::TTabForm(QWidget *Parent) : QWidget(Parent)
{
    // An accepted close deletes the form and whatever is still its child, which is why closeEvent
    // first takes the pages out.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("TabForm"));
    resize(287, 403);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new TPageControl(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setUsesScrollButtons(true);
    l->addWidget(PageControl1);
    QObject::connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
        UpdateCaption();
        update();
    });
    PageControl1->tabBar()->installEventFilter(this);
    PageControl1->installEventFilter(this); // the free part beside the tabs

    PopTabMenu1 = new QMenu(this);
    PopTabMenu1->setObjectName(QStringLiteral("PopTabMenu1"));
    const auto sub = [this](const char *Name, const char *Caption) {
        QMenu *m = PopTabMenu1->addMenu(QLatin1String(Caption));
        m->setObjectName(QLatin1String(Name));
        // MenuItem searches for actions, so the submenu's own action carries the name too; that is
        // how SetTabPosition can disable "tabRows1" as a whole.
        m->menuAction()->setObjectName(QLatin1String(Name));
        return m;
    };
    QMenu *orient = sub("abOrientation1", "Orientation");
    auto *g1 = new QActionGroup(this);
    // The menu order differs from the codes, which are 0 top, 1 bottom, 2 left and 3 right.
    const std::pair<const char *, int> positions[] = {
        {"Top1", 0}, {"Left1", 2}, {"Bottom1", 1}, {"Right1", 3}};
    const char *const captions[] = {"Top", "Left", "Bottom", "Right"};
    for (size_t i = 0; i < 4; ++i) {
        const int pos = positions[i].second;
        QObject::connect(radio(orient, g1, positions[i].first, captions[i]), &QAction::triggered,
                         this, [this, pos] { SetTabPosition(pos); });
    }
    QMenu *rows = sub("tabRows1", "Tab Rows");
    auto *g2 = new QActionGroup(this);
    QObject::connect(radio(rows, g2, "Single1", "Single"), &QAction::triggered, this,
                     [this] { SetMultiLine(false); });
    QObject::connect(radio(rows, g2, "Mutiple1", "Mutiple"), &QAction::triggered, this,
                     [this] { SetMultiLine(true); });
    QMenu *size = sub("abSize1", "Size");
    auto *g3 = new QActionGroup(this);
    QObject::connect(radio(size, g3, "StretchtoFill1", "Stretch to Fit"), &QAction::triggered, this,
                     [this] { SetRaggedRight(false); });
    QObject::connect(radio(size, g3, "Normal1", "Normal"), &QAction::triggered, this,
                     [this] { SetRaggedRight(true); });
    QMenu *style = sub("Style1", "Style");
    auto *g4 = new QActionGroup(this);
    const char *const styles[][2] = {
        {"abs1", "Tabs"}, {"Buttons1", "Buttons"}, {"Flat1", "Flat Buttons"}};
    for (int i = 0; i < 3; ++i)
        QObject::connect(radio(style, g4, styles[i][0], styles[i][1]), &QAction::triggered, this,
                         [this, i] { SetTabStyle(i); });
    PopTabMenu1->addSeparator()->setObjectName(QStringLiteral("N1"));
    QAction *undock = PopTabMenu1->addAction(QStringLiteral("Undock"));
    undock->setObjectName(QStringLiteral("Undock1"));
    QObject::connect(undock, &QAction::triggered, this, [this] { Undock1Click(); });
    QObject::connect(PopTabMenu1, &QMenu::aboutToShow, this, [this] { PopTabMenu1Popup(); });
    ApplyThemedMenu(PopTabMenu1);

    // FormCreate: restoring until creation (or a stored layout) is complete.
    Restoring = true;
    NoSnap = false;
    // The setters look up menu entries by name, so they can run only after the menu is complete.
    // With Restoring set they post no view-changed request.
    SetTabPosition(0);
    SetMultiLine(true);
    SetRaggedRight(false);
    SetTabStyle(0);
    ApplyColorScheme();
}

// The manager has to drop its pointer to this form before it dangles. The call is left out once
// the application object is being destroyed.
TTabForm::~TTabForm()
{
    if (WinMan && !QCoreApplication::closingDown())
        WinMan->RemoveForm(this);
}

// An unknown name gives null, and the setters use the result without a check.
QAction *TTabForm::MenuItem(const QString &Name) const
{
    return PopTabMenu1->findChild<QAction *>(Name);
}

void TTabForm::viewChanged() const
{
    if (!Restoring)
        PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
}

void TTabForm::FinishCreation()
{
    // During a project load the flag stays up, so that pages and settings still to come post
    // nothing; LoadLayout clears it at its end.
    if (!ProjectLoading)
        Restoring = false;
}

bool TTabForm::IsDocked() const
{
    // A docked form is a child widget of its site, a floating one is a window of its own.
    return !isWindow();
}

void TTabForm::ApplyColorScheme()
{
    QPalette p = palette();
    p.setColor(QPalette::Window, ToQColor(GetThemeColor(tciWindow)));
    p.setColor(QPalette::WindowText, ToQColor(GetThemeColor(tciFont)));
    setPalette(p);
    setAutoFillBackground(true);
    update();
}

void TTabForm::DispatchNotify(TMessage &Msg)
{
    if (Msg.Msg != WM_KM_THEMECHANGED)
        return;
    ApplyColorScheme();
    // Switching the enabled state off and on makes the control and its pages repaint in the new
    // colours.
    PageControl1->setEnabled(false);
    PageControl1->tabBar()->update();
    PageControl1->setEnabled(true);
    update();
}

// An unknown position becomes 0 (top). The button styles can be chosen only at the top, and the
// row choice only at the top or bottom, so the menu entries follow the position.
void TTabForm::SetTabPosition(int32_t Position)
{
    viewChanged();
    if (Position < 0 || Position > 3)
        Position = 0;
    FTabPos = Position;
    const bool side = Position == 2 || Position == 3;
    if (Position == 0)
        for (const char *n : {"Left1", "Bottom1", "Right1"})
            MenuItem(QLatin1String(n))->setEnabled(true);
    MenuItem(QStringLiteral("Buttons1"))->setEnabled(Position == 0);
    MenuItem(QStringLiteral("Flat1"))->setEnabled(Position == 0);
    MenuItem(QStringLiteral("tabRows1"))->setEnabled(!side);
    static const char *const names[] = {"Top1", "Bottom1", "Left1", "Right1"};
    MenuItem(QLatin1String(names[Position]))->setChecked(true);
    static const QTabWidget::TabPosition shapes[] = {QTabWidget::North, QTabWidget::South,
                                                     QTabWidget::West, QTabWidget::East};
    PageControl1->setTabPosition(shapes[Position]);
    // Side tabs go to several lines, and with "tabRows1" disabled the menu cannot undo that.
    if (side)
        SetMultiLine(true);
}

void TTabForm::SetMultiLine(bool Multiple)
{
    viewChanged();
    FMulti = Multiple;
    // setChecked does not emit triggered, so marking the entries does not call this setter again.
    MenuItem(QStringLiteral("Mutiple1"))->setChecked(Multiple);
    MenuItem(QStringLiteral("Single1"))->setChecked(!Multiple);
    applyTabLayout();
}

void TTabForm::SetRaggedRight(bool Normal)
{
    viewChanged();
    FRagged = Normal;
    MenuItem(QStringLiteral("Normal1"))->setChecked(Normal);
    MenuItem(QStringLiteral("StretchtoFill1"))->setChecked(!Normal);
    // QTabBar does the stretching when its own single row is shown; arrange() uses FRagged for
    // wrapped rows.
    PageControl1->tabBar()->setExpanding(!Normal);
    applyTabLayout();
}

// An unknown style becomes 0 (tabs). Button styles lock the other three orientations, the
// counterpart of the rule in SetTabPosition.
void TTabForm::SetTabStyle(int32_t Style)
{
    viewChanged();
    if (Style < 0 || Style > 2)
        Style = 0;
    FTabStyle = Style;
    for (const char *n : {"Left1", "Bottom1", "Right1"})
        MenuItem(QLatin1String(n))->setEnabled(Style == 0);
    static const char *const names[] = {"abs1", "Buttons1", "Flat1"};
    MenuItem(QLatin1String(names[Style]))->setChecked(true);
    // Document mode drops the frame round the page, as the button styles want.
    PageControl1->setDocumentMode(Style != 0);
    applyTabLayout();
}

void TTabForm::applyTabLayout()
{
    barOf(PageControl1)->SetLayout(FMulti, FRagged, FTabStyle);
}

QList<QRect> TTabForm::TabRects(int32_t *Lines) const
{
    int lines = 0;
    QList<QRect> rects = barOf(PageControl1)->Rects(&lines);
    // The bar's own layout counts as 0 lines inside the bar; callers get 1 for it.
    if (Lines)
        *Lines = std::max(lines, 1);
    return rects;
}

int32_t TTabForm::TabAt(const QPoint &BarPoint) const
{
    return barOf(PageControl1)->TabAtPoint(BarPoint);
}

// Two pages titled "A" and "B" give the title "A,B"; without pages the old title stays. Nothing is
// done while the manager closes all windows. The site and the parents are repainted because they
// may show this title.
void TTabForm::UpdateCaption()
{
    if (WinMan && WinMan->ClosingAll())
        return;
    QStringList captions;
    for (QWidget *w : Pages())
        captions << w->windowTitle();
    if (!captions.isEmpty())
        setWindowTitle(captions.join(QLatin1Char(',')));
    if (QWidget *host = HostSiteOf(this))
        host->update();
    for (QWidget *p = parentWidget(); p; p = p->parentWidget())
        p->update();
}

// The list is a copy in tab order, so callers can remove tabs while walking through it.
QList<QWidget *> TTabForm::Pages() const
{
    QList<QWidget *> out;
    for (int i = 0; i < PageControl1->count(); ++i)
        if (QWidget *w = PageControl1->widget(i))
            out << w;
    return out;
}

int32_t TTabForm::PageCount() const
{
    return PageControl1->count();
}

// A window must leave its former place before it becomes a page here: another tab window gives it
// up through TakePage, which may make that one close, and a dock site releases it by floating it.
// Null and a window already held are ignored.
void TTabForm::AddPage(QWidget *Window)
{
    if (!Window || Pages().contains(Window))
        return;
    if (TTabForm *old = TabWindowOf(Window))
        old->TakePage(Window);
    else if (!Window->isWindow())
        FloatFromSite(Window);
    viewChanged();
    PageControl1->addTab(Window, Window->windowTitle());
    Window->show();
    UpdateCaption();
    update();
}

// On success the window is left without a parent and hidden, so the caller has to place and show
// it. False means it was no page here.
bool TTabForm::TakePage(QWidget *Window)
{
    const int index = PageControl1->indexOf(Window);
    if (index < 0)
        return false;
    const int counted = PageControl1->count();
    PageControl1->removeTab(index);
    Window->setParent(nullptr);
    if (!MovingTabs) {
        viewChanged();
        // One page would remain: the tab window goes (its close rules keep that page).
        if (counted == 2)
            postClose();
    }
    UpdateCaption();
    return true;
}

// The close waits for the event loop, because the form deletes itself on closing and the callers
// up the stack still use it. The guarded pointer covers a form destroyed in the meantime.
void TTabForm::postClose()
{
    QPointer<TTabForm> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->close();
    });
}

void TTabForm::BeginMoveTabs()
{
    MovingTabs = true;
}

void TTabForm::EndMoveTabs()
{
    // Reports the whole move once, in place of the per-page reports that TakePage leaves out.
    viewChanged();
    MovingTabs = false;
}

void TTabForm::Undock1Click()
{
    viewChanged();
    if (IsDocked())
        FloatFromSite(this);
}

void TTabForm::PopTabMenu1Popup()
{
    MenuItem(QStringLiteral("Undock1"))->setEnabled(IsDocked());
}

// Watches the bar and the page control for clicks and drags. A left press only notes a drag source
// and passes on, so the tab still gets selected; a right press is taken here and the menu opens on
// release.
bool TTabForm::eventFilter(QObject *Watched, QEvent *Event)
{
    QTabBar *bar = PageControl1->tabBar();
    if (Watched != bar && Watched != PageControl1)
        return QWidget::eventFilter(Watched, Event);
    const auto type = Event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonRelease)
        return QWidget::eventFilter(Watched, Event);
    auto *me = static_cast<QMouseEvent *>(Event);
    const QPoint global = me->globalPosition().toPoint();
    TDragDockController &drag = TDragDockController::Instance();
    if (type == QEvent::MouseButtonPress) {
        if (me->button() == Qt::RightButton) {
            SkipNextContextMenu = true;
            return true;
        }
        if (me->button() == Qt::LeftButton) {
            // A tab drags its page out; the free part of the bar drags the whole window.
            const int index = Watched == bar ? TabAt(me->position().toPoint()) : -1;
            FDragSource = index >= 0 ? PageControl1->widget(index) : this;
            FDragFrom = global;
        }
        return false;
    }
    if (type == QEvent::MouseMove) {
        // Once a drag runs, moves belong to the drag controller and the bar does not see them.
        if (drag.Active()) {
            drag.Move(global, me->modifiers());
            return true;
        }
        // The drag starts at 4 pixels of travel, across and down added together, so 2 right and 2
        // down suffice. Begin gets the point of the press and Move then catches up with the
        // pointer. Clearing FDragSource keeps the drag from beginning twice.
        if (FDragSource && (me->buttons() & Qt::LeftButton) &&
            (global - FDragFrom).manhattanLength() >= 4) {
            drag.Begin(FDragSource, FDragFrom);
            FDragSource = nullptr;
            drag.Move(global, me->modifiers());
            return true;
        }
        return false;
    }
    // A click without enough travel must leave no source behind, or a later move could start a
    // drag from it.
    FDragSource = nullptr;
    if (me->button() == Qt::RightButton) {
        PopTabMenu1->popup(global);
        return true;
    }
    if (drag.Active() && me->button() == Qt::LeftButton) {
        drag.End(global, me->modifiers());
        return true;
    }
    return false;
}

// What closing means depends on place and page count. Docked with one page, that page takes over
// the form's place in the site; docked with more, the form is only undocked and stays open.
// Floating with one page, the page lives on as a window of its own; floating with more, the pages
// are closed along with the form.
void TTabForm::closeEvent(QCloseEvent *Event)
{
    if (MovingTabs) {
        Event->accept();
        return;
    }
    const QList<QWidget *> pages = Pages();
    const int n = static_cast<int>(pages.size());
    auto *site = qobject_cast<TDockSite *>(HostSiteOf(this));
    if (site) {
        if (n == 1) {
            QWidget *last = pages.front();
            PageControl1->removeTab(0);
            // The page must be free of the form before the site puts it in the form's place, as
            // the form is about to be deleted.
            last->setParent(nullptr);
            site->ReplaceClient(this, last);
        } else if (n > 1) {
            FloatFromSite(this);
            raise();
            // Refusing the event keeps the form alive; now floating, it closes with its pages at
            // the next attempt.
            Event->ignore();
            return;
        }
        Event->accept();
        return;
    }
    if (n <= 1) {
        if (n == 1) {
            QWidget *last = pages.front();
            // The position is read while the form still stands, so the page reappears at the same
            // spot.
            const QPoint at = mapToGlobal(QPoint(0, 0));
            PageControl1->removeTab(0);
            // The page moves to the form's own parent, out of reach of the form's deletion.
            // setParent hides a widget, hence the show() below.
            last->setParent(parentWidget(), FloatingWindowType);
            last->move(at);
            last->show();
        }
        Event->accept();
        return;
    }
    // The flag keeps TakePage from posting another close if closing a page leads there.
    BeginMoveTabs();
    // Going backwards keeps the indexes of the copied list and of the remaining tabs in step.
    for (int i = n - 1; i >= 0; --i) {
        QWidget *w = pages[i];
        PageControl1->removeTab(i);
        w->setParent(parentWidget(), FloatingWindowType);
        w->close();
    }
    // The flag is cleared directly and not through EndMoveTabs, so this path posts no view-changed
    // request.
    MovingTabs = false;
    Event->accept();
}

// Pages are stored by object name in tab order, as "ClientName0", "ClientName1" and so on, with
// "controlcount" telling LoadLayout how many to read.
void TTabForm::SaveLayout(Tcfg &Cfg, const QString &Prefix) const
{
    const QList<QWidget *> pages = Pages();
    Cfg.AddInt64(Prefix + QStringLiteral("controlcount"), pages.size());
    Cfg.AddInt64(Prefix + QStringLiteral("TabPos"), FTabPos);
    Cfg.AddInt64(Prefix + QStringLiteral("TabStyle"), FTabStyle);
    Cfg.AddBool(Prefix + QStringLiteral("TabMulti"), FMulti);
    Cfg.AddBool(Prefix + QStringLiteral("TabRag"), FRagged);
    for (qsizetype i = 0; i < pages.size(); ++i)
        Cfg.AddStr(Prefix + QStringLiteral("ClientName") + QString::number(i),
                   pages[i]->objectName());
}

void TTabForm::LoadLayout(const Tcfg &Cfg, const QString &Prefix)
{
    Restoring = true;
    // Clears Restoring on each way out, the early return included. The close() below deletes the
    // form only later, through the event loop, so F is still valid when this runs.
    struct Done
    {
        TTabForm *F;
        ~Done() { F->Restoring = false; }
    } done{this};
    // The limits keep a damaged count from causing an endless or negative loop.
    const int64_t count =
        std::clamp<int64_t>(Cfg.ReadInt64(Prefix + QStringLiteral("controlcount"), 0), 0, 1000);
    for (int64_t i = 0; i < count && WinMan; ++i) {
        const QString name =
            Cfg.ReadStr(Prefix + QStringLiteral("ClientName") + QString::number(i), QString());
        QWidget *w = name.isEmpty() ? nullptr : WinMan->FindWindowByName(name);
        // Names without a window are skipped, so the tabs after them move up. Tab windows are not
        // taken as pages of one another.
        if (w && w != this && !qobject_cast<TTabForm *>(w))
            AddPage(w);
    }
    // Without pages there is nothing to hold: the window goes, as when its last page leaves
    // (the window list drops tab windows without closing them).
    if (PageCount() == 0) {
        close();
        return;
    }
    // The position comes before the rows, because a side position switches to several lines and
    // the stored flag is then applied over it. A missing "TabRag" gives normal sizes, while a new
    // window starts stretched.
    SetTabPosition(ReadCfgInt(Cfg, Prefix + QStringLiteral("TabPos"), 0));
    SetTabStyle(ReadCfgInt(Cfg, Prefix + QStringLiteral("TabStyle"), 0));
    SetMultiLine(Cfg.ReadFlag(Prefix + QStringLiteral("TabMulti"), true));
    SetRaggedRight(Cfg.ReadFlag(Prefix + QStringLiteral("TabRag"), true));
}

// Describes the tab window to the window manager. The hooks cast without a check, so they may be
// called only with forms of this class.
TWindowClass TabWindowClass()
{
    TWindowClass c =
        TWindowClass::Of<TTabForm>(QStringLiteral("TTabForm"), TWindowClass::TKind::Tab);
    c.Setup = [](QWidget &Form, TWinMan &Manager, int32_t Number) {
        auto &tab = static_cast<TTabForm &>(Form);
        tab.WinMan = &Manager;
        tab.Tag = Number;
        tab.setProperty("Tag", Number);
        tab.setWindowTitle(QStringLiteral("Tab Window : ") + QString::number(Number));
    };
    c.Save = [](QWidget &Form, Tcfg &Cfg, const QString &Prefix) {
        static_cast<TTabForm &>(Form).SaveLayout(Cfg, Prefix);
    };
    c.Load = [](QWidget &Form, const Tcfg &Cfg, const QString &Prefix) {
        static_cast<TTabForm &>(Form).LoadLayout(Cfg, Prefix);
    };
    return c;
}

// Finds the tab window that holds Window directly as a page. A widget deeper inside a page gives
// null, since the nearest tab window does not list it, and so does a top-level window.
TTabForm *TabWindowOf(const QWidget *Window)
{
    if (!Window || Window->isWindow())
        return nullptr;
    for (QWidget *p = Window->parentWidget(); p; p = p->parentWidget()) {
        if (auto *tab = qobject_cast<TTabForm *>(p))
            return tab->PageControl1->indexOf(const_cast<QWidget *>(Window)) >= 0 ? tab : nullptr;
        if (p->isWindow())
            break;
    }
    return nullptr;
}

// Joins Dropped and Target in one tab window and returns it, or null when the drop is refused. A
// dropped tab window is reused and gains Target as a page; for other windows a new one is created.
TTabForm *DockOntoWindow(QWidget *Dropped, Tbasekmform &Target, const QPoint &Point,
                         TWinMan &Manager)
{
    if (!Dropped || Dropped == &Target)
        return nullptr;
    // The built-in views stay in their own sites.
    const QString n = Target.objectName();
    if (n == QLatin1String("wavegridwin") || n == QLatin1String("wavegridwin_1"))
        return nullptr;
    QRect r;
    // Only a drop on the centre makes tabs; other zones are left to the caller.
    if (DropZoneAt(Target.size(), Point, false, true, r) != dzCentre)
        return nullptr;
    auto *site = qobject_cast<TDockSite *>(HostSiteOf(&Target));
    // The rectangle is read now, because Target loses its place when it becomes a page.
    const QRect bounds(Target.mapToGlobal(QPoint(0, 0)), Target.size());
    TTabForm *tab = qobject_cast<TTabForm *>(Dropped);
    const bool created = !tab;
    if (!tab) {
        tab = qobject_cast<TTabForm *>(Manager.CreateWindow(typeid(TTabForm)));
        if (!tab)
            return nullptr;
    }
    if (site) {
        if (!tab->isWindow())
            FloatFromSite(tab);
        // The site swaps in the tab window while Target still holds the place. With AddPage first,
        // Target would be floated out and its place in the site lost.
        site->ReplaceClient(&Target, tab);
        tab->AddPage(&Target);
    } else {
        tab->AddPage(&Target);
        if (!tab->isWindow())
            FloatFromSite(tab);
        tab->setGeometry(bounds);
    }
    // Dropped comes second, so in a new tab window Target has the first tab.
    if (created)
        tab->AddPage(Dropped);
    tab->show();
    // Ends the muted phase only after the pages are in, so a new tab window posts no requests for
    // them.
    tab->FinishCreation();
    tab->UpdateCaption();
    return tab;
}

// A dropped tab window hands over its pages one by one and then closes; other windows become a
// single new page. False means that the point was outside the centre zone or there was nothing to
// dock.
bool DockOntoTabWindow(QWidget *Dropped, TTabForm &Tab, const QPoint &Point)
{
    if (!Dropped || Dropped == &Tab)
        return false;
    QRect r;
    if (DropZoneAt(Tab.size(), Point, false, true, r) != dzCentre)
        return false;
    if (auto *from = qobject_cast<TTabForm *>(Dropped)) {
        from->hide();
        // Without the flag TakePage would post a close when one page was left, in the middle of
        // the move.
        from->BeginMoveTabs();
        // Taking the front page each time and appending it keeps the order: A, B arrive behind the
        // existing tabs as A, B.
        while (from->PageCount() > 0) {
            QWidget *w = from->Pages().front();
            from->TakePage(w);
            Tab.AddPage(w);
        }
        if (!from->Restoring)
            PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
        // The flag must be down before other tab windows are used again. The emptied window closes
        // later from the event loop, since the caller may still be using Dropped.
        TTabForm::MovingTabs = false;
        QPointer<TTabForm> emptied(from);
        QTimer::singleShot(0, from, [emptied] {
            if (emptied)
                emptied->close();
        });
    } else {
        Tab.AddPage(Dropped);
    }
    Tab.FinishCreation();
    return true;
}

} // namespace kel
