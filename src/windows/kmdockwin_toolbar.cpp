// Tool strip of the analysis window: the controls ordered by Tag, placed in the top or the
// left area, flowing and wrapping along it.
#include "windows/kmdockwin.h"

#include "core/canvas.h"
#include "core/requestqueue.h"
#include "core/shellglobals.h"
#include "core/tcolor.h"
#include "core/themes.h"
#include "windows/toolstrip.h"

#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace kel {

namespace {

// Thickness of the four strips around the client area. layoutContents takes it off twice in each
// direction.
constexpr int kSpacer = 6;

QPixmap toolGlyph(bool Collapsed)
{
    return Tbasekmform::SmallPicture(Collapsed ? Tbasekmform::TSmallPicture::collapsed
                                               : Tbasekmform::TSmallPicture::menuopen);
}

// The menu button's picture: three bars.
QIcon menuGlyph()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.fillRect(2, 3, 12, 2, Qt::black);
    p.fillRect(2, 7, 12, 2, Qt::black);
    p.fillRect(2, 11, 12, 2, Qt::black);
    return QIcon(pm);
}

// The small corner picture of the link panel: a down arrow.
QPixmap selGroupGlyph()
{
    QPixmap pm(8, 8);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPolygon(QPolygon({QPoint(0, 2), QPoint(8, 2), QPoint(4, 7)}));
    return pm;
}

// The form's background: the theme picture stretched over the panel, or the window colour
// for the flat theme.
class TDockingContents : public TResizePanel
{
public:
    using TResizePanel::TResizePanel;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        if (GradientMode == 0 && !GradientTall.isNull())
            p.drawImage(rect(), GradientTall);
        else
            p.fillRect(rect(), ToQColor(GetThemeColor(tciWindow)));
    }
};

} // namespace

// Builds the widget tree once. dockingcontents holds the two tool areas, the four spacers and the
// client area; the strip starts in the top area and PlaceToolbar moves it later. Clicks on the
// strip's own controls and the spacers have no signal connections: they arrive through
// eventFilter, so a control without the filter installed would not react.
void Tbasekmform::buildForm()
{
    dockingcontents = new TDockingContents(this, [this] { dockingcontentsResize(); });
    dockingcontents->setObjectName(QStringLiteral("dockingcontents"));
    tooldocktop = new QWidget(dockingcontents);
    tooldocktop->setObjectName(QStringLiteral("tooldocktop"));
    tooldockleft = new QWidget(dockingcontents);
    tooldockleft->setObjectName(QStringLiteral("tooldockleft"));
    const char *spacerNames[4] = {"spacepaneltop", "spacepanelleft", "spacepanelright",
                                  "spacepanelbottom"};
    for (int i = 0; i < 4; ++i) {
        FSpacers[i] = new QWidget(dockingcontents);
        FSpacers[i]->setObjectName(QString::fromLatin1(spacerNames[i]));
        FSpacers[i]->installEventFilter(this);
    }
    FClientArea = new QWidget(dockingcontents);
    FClientArea->setObjectName(QStringLiteral("clientarea"));
    auto *clientLayout = new QVBoxLayout(FClientArea);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->setSpacing(0);

    kmtoolbar = new QWidget(tooldocktop);
    kmtoolbar->setObjectName(QStringLiteral("kmtoolbar"));
    kmtoolbar->setToolTip(QStringLiteral("Double-Click to Show or hide Controls"));
    kmtoolbar->installEventFilter(this);

    auto *image = new QLabel(kmtoolbar);
    image->setObjectName(QStringLiteral("toolbarcontrolimage"));
    image->setFixedSize(10, 10);
    image->setPixmap(toolGlyph(false));
    image->installEventFilter(this);
    toolbarcontrolimage = image;

    Bmenu = new QToolButton(kmtoolbar);
    Bmenu->setObjectName(QStringLiteral("Bmenu"));
    Bmenu->setFixedSize(30, 30);
    Bmenu->setAutoRaise(true);
    Bmenu->setIcon(menuGlyph());
    Bmenu->installEventFilter(this);

    PanLinkGroup = new QLabel(kmtoolbar);
    PanLinkGroup->setObjectName(QStringLiteral("PanLinkGroup"));
    PanLinkGroup->setFixedSize(30, 30);
    PanLinkGroup->setAlignment(Qt::AlignCenter);
    PanLinkGroup->setFont(MakeFont(QStringLiteral("Arial"), 10, true));
    PanLinkGroup->setToolTip(QStringLiteral("Linked Group Number"));
    PanLinkGroup->setCursor(Qt::PointingHandCursor);
    PanLinkGroup->setText(QStringLiteral("*"));
    PanLinkGroup->hide();
    PanLinkGroup->installEventFilter(this);
    ImageSelGroup = new QLabel(PanLinkGroup);
    ImageSelGroup->setObjectName(QStringLiteral("ImageSelGroup"));
    // The 8 by 8 picture fills the lower right corner of the 30 by 30 panel, as 22 + 8 = 30.
    ImageSelGroup->setGeometry(22, 22, 8, 8);
    ImageSelGroup->setPixmap(selGroupGlyph());
    // The picture covers part of the panel and gets its own mouse events, so it needs the filter
    // too; eventFilter treats both widgets alike.
    ImageSelGroup->installEventFilter(this);

    // The built-in controls hold Tags 1 to 3. Controls added later should continue from 4 without
    // a gap, because orderToolbar drops a Tag larger than the number of entries.
    FToolControls = {{toolbarcontrolimage, 1}, {Bmenu, 2}, {PanLinkGroup, 3}};
    // Sized last: a resize leads to layoutContents, which uses the tool areas, spacers and client
    // area without checking that they exist.
    dockingcontents->setGeometry(rect());
}

// The colour is read from the theme at the time of the call, so a picture already handed out keeps
// the old colour. PlaceToolbar asks for a new one on each pass.
QPixmap Tbasekmform::SmallPicture(TSmallPicture Picture)
{
    QPixmap pm(10, 10);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ToQColor(GetThemeColor(tciFont)));
    QPolygonF tri;
    switch (Picture) {
    case TSmallPicture::menuopen:
        tri = QPolygonF({QPointF(1, 2), QPointF(9, 2), QPointF(5, 8)});
        break;
    case TSmallPicture::menuclose:
        tri = QPolygonF({QPointF(1, 8), QPointF(9, 8), QPointF(5, 2)});
        break;
    case TSmallPicture::collapsed:
        tri = QPolygonF({QPointF(2, 1), QPointF(8, 5), QPointF(2, 9)});
        break;
    }
    p.drawPolygon(tri);
    return pm;
}

// Before FCreated is set the control is only recorded. Afterwards the list is sorted at once, but
// positions change only with the next layout. The order of calls matters then: with three controls
// present, adding Tag 5 makes four entries, so 5 is out of range and that control is dropped,
// while Tag 4 would stay.
void Tbasekmform::AddToolControl(QWidget *Control, int32_t Tag)
{
    if (!Control)
        return;
    Control->setParent(kmtoolbar);
    Control->installEventFilter(this); // hints follow ShowHints
    FToolControls.emplace_back(Control, Tag);
    if (FCreated)
        orderToolbar();
}

void Tbasekmform::orderToolbar()
{
    // Ordered by Tag; a control whose Tag is outside 1..count stays out of the strip.
    std::stable_sort(FToolControls.begin(), FToolControls.end(),
                     [](const auto &a, const auto &b) { return a.second < b.second; });
    // Counted before anything is dropped, so the limit includes entries that are about to go. Tags
    // 1, 2, 3 and 5 give a limit of 4, and only 5 is removed.
    const int count = static_cast<int>(FToolControls.size());
    std::vector<std::pair<QWidget *, int32_t>> kept;
    for (auto &entry : FToolControls) {
        if (entry.second >= 1 && entry.second <= count) {
            entry.first->setParent(kmtoolbar);
            kept.push_back(entry);
        } else {
            // A dropped control leaves the list but keeps a parent inside the form, so it is still
            // destroyed with it. The layout passes no longer see it, hence the explicit hide.
            entry.first->setParent(tooldockleft);
            entry.first->hide();
        }
    }
    FToolControls = std::move(kept);
    for (auto &entry : FToolControls)
        entry.first->raise();
}

bool Tbasekmform::ToolbarAtLeft() const
{
    return ControlsAtLeft(FToolbarSide);
}

// Chooses the side, moves the strip into that area and lays it out; the layout step ends in
// layoutContents. A Host that is the window itself counts as not docked and gives alNone, yet
// still leaves Autobar in force, while a null Host switches Autobar off for this call.
void Tbasekmform::PlaceToolbar(QWidget *Host)
{
    if (BeingDestroyed() || !kmtoolbar)
        return;
    TAlign hostAlign = TAlign::alNone;
    if (Host && Host != this && DockLink.SiteAlign)
        hostAlign = DockLink.SiteAlign(Host);
    FToolbarSide = ChooseToolbarSide(Autobar && Host, hostAlign, Baralign, dockingcontents->width(),
                                     dockingcontents->height());
    auto *image = static_cast<QLabel *>(toolbarcontrolimage);
    image->setPixmap(toolGlyph(BarHide));
    image->setToolTip(BarHide ? QStringLiteral("Show Controls") : QStringLiteral("Hide Controls"));
    if (ControlsAtLeft(FToolbarSide)) {
        // The unused area shrinks to one pixel, and layoutContents reads that size when it places
        // everything else.
        tooldocktop->setFixedHeight(1);
        // The new parent must be set before the layout call, which returns at once if the strip is
        // not in its area. Changing the parent also hides a widget in Qt, so show has to follow.
        kmtoolbar->setParent(tooldockleft);
        kmtoolbar->move(0, 0);
        kmtoolbar->show();
        LayoutToolbarLeft();
    } else {
        tooldockleft->setFixedWidth(1);
        kmtoolbar->setParent(tooldocktop);
        kmtoolbar->move(0, 0);
        kmtoolbar->show();
        LayoutToolbarTop();
    }
}

namespace {

// The visibility pass shared by both layouts; returns the sizes of the visible controls.
std::vector<QSize> toolVisibility(const std::vector<std::pair<QWidget *, int32_t>> &Controls,
                                  QWidget *Image, QWidget *LinkPanel, bool BarHide, bool Linkable,
                                  std::vector<QWidget *> &Visible)
{
    std::vector<QSize> sizes;
    // isHidden tells only whether the control itself was hidden. isVisible would also be false
    // while the window is not yet shown, and the strip would then be laid out empty.
    const bool imageShown = !Image->isHidden();
    for (const auto &entry : Controls) {
        QWidget *c = entry.first;
        // Without the control image the whole strip goes: nothing is collected, and the callers
        // shrink the area to one pixel.
        if (!imageShown) {
            c->hide();
            continue;
        }
        if (c != Image) {
            // For a window that is not linkable the link panel keeps its present state, which is
            // hidden since buildForm. The control image is not touched either, so a collapsed
            // strip can be opened again.
            if (c != LinkPanel || Linkable)
                c->setVisible(!BarHide);
        }
        // Both lists grow together; the callers use one index for the control and for its computed
        // position.
        if (!c->isHidden()) {
            Visible.push_back(c);
            sizes.push_back(c->size());
        }
    }
    return sizes;
}

} // namespace

void Tbasekmform::LayoutToolbarTop()
{
    if (kmtoolbar->parentWidget() != tooldocktop || FTopRelayout)
        return;
    // Moving and resizing below can lead back here through resize handling; the flag stops that.
    // It is cleared before layoutContents, which has a guard of its own.
    FTopRelayout = true;
    const int w = dockingcontents->width();
    std::vector<QWidget *> visible;
    const auto sizes = toolVisibility(FToolControls, toolbarcontrolimage, PanLinkGroup, BarHide,
                                      linkable, visible);
    const TToolFlow flow = FlowToolControls(sizes, w, true);
    for (size_t i = 0; i < visible.size(); ++i)
        visible[i]->move(flow.Positions[i]);
    kmtoolbar->resize(w, flow.Extent);
    // With nothing visible the area keeps one pixel, otherwise it gets the height of the wrapped
    // rows plus two.
    tooldocktop->setFixedHeight(visible.empty() ? 1 : flow.Extent + 2);
    FTopRelayout = false;
    layoutContents();
}

void Tbasekmform::LayoutToolbarLeft()
{
    if (kmtoolbar->parentWidget() != tooldockleft || FLeftRelayout)
        return;
    FLeftRelayout = true;
    // The controls wrap at the height left under the one-pixel top area: 399 for a form 400 high.
    // At least 1 is passed on for a form with no height.
    const int h = std::max(1, dockingcontents->height() - 1);
    std::vector<QWidget *> visible;
    const auto sizes = toolVisibility(FToolControls, toolbarcontrolimage, PanLinkGroup, BarHide,
                                      linkable, visible);
    const TToolFlow flow = FlowToolControls(sizes, h, false);
    for (size_t i = 0; i < visible.size(); ++i)
        visible[i]->move(flow.Positions[i]);
    kmtoolbar->resize(flow.Extent, h);
    tooldockleft->setFixedWidth(visible.empty() ? 1 : flow.Extent + 2);
    FLeftRelayout = false;
    layoutContents();
}

void Tbasekmform::RelayoutToolbar()
{
    // The window itself stands in when there is no dock site, since a null Host would turn Autobar
    // off.
    PlaceToolbar(HostDockSite() ? HostDockSite() : this);
    dockingcontents->update();
}

// Places the areas from the sizes the toolbar layout has already fixed. For a 400 by 300 form with
// a top area 34 high and a left area 1 wide, the client area starts at (7, 40) and measures 387 by
// 254, ending where the right and bottom spacers begin, at 394 and 294. Sizes are held at zero or
// more, so a tiny form never asks for a negative one.
void Tbasekmform::layoutContents()
{
    if (FLayingOut || !dockingcontents)
        return;
    FLayingOut = true;
    const int W = dockingcontents->width();
    const int H = dockingcontents->height();
    const int topH = tooldocktop->height();
    const int leftW = tooldockleft->width();
    tooldocktop->setGeometry(0, 0, W, topH);
    tooldockleft->setGeometry(0, topH, leftW, std::max(0, H - topH));
    const int x0 = leftW, y0 = topH;
    const int cw = std::max(0, W - x0), ch = std::max(0, H - y0);
    FSpacers[0]->setGeometry(x0, y0, cw, kSpacer);
    FSpacers[3]->setGeometry(x0, H - kSpacer, cw, kSpacer);
    FSpacers[1]->setGeometry(x0, y0 + kSpacer, kSpacer, std::max(0, ch - 2 * kSpacer));
    FSpacers[2]->setGeometry(W - kSpacer, y0 + kSpacer, kSpacer, std::max(0, ch - 2 * kSpacer));
    FClientArea->setGeometry(x0 + kSpacer, y0 + kSpacer, std::max(0, cw - 2 * kSpacer),
                             std::max(0, ch - 2 * kSpacer));
    FLayingOut = false;
}

// A new size can change both the automatic side and the wrapping, so the strip is placed afresh.
// While the form is being built or destroyed only the geometry is brought up to date.
void Tbasekmform::dockingcontentsResize()
{
    if (!FCreated || FCreating || BeingDestroyed()) {
        layoutContents();
        return;
    }
    PlaceToolbar(HostDockSite() ? HostDockSite() : this);
    dockingcontents->update();
}

void Tbasekmform::applyPlacementCommand()
{
    PlaceToolbar(HostDockSite() ? HostDockSite() : this);
}

void Tbasekmform::toolbarcontrolimageClick()
{
    BarHide = !BarHide;
    applyPlacementCommand();
}

// This and the three commands below place the strip first and then post REQ_VIEWCHANGED, so a
// receiver finds the new state in force.
void Tbasekmform::HideToolbar1Click()
{
    BarHide = !BarHide;
    applyPlacementCommand();
    PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
}

void Tbasekmform::AutoToolbar1Click()
{
    // Baralign and Autobar are set as a pair because ChooseToolbarSide gets both. SaveToCfg stores
    // both as well.
    Baralign = BarAlignAuto;
    Autobar = true;
    applyPlacementCommand();
    PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
}

void Tbasekmform::oolbarTop1Click()
{
    Baralign = BarAlignTopControls;
    Autobar = false;
    applyPlacementCommand();
    PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
}

void Tbasekmform::oolbarLeft1Click()
{
    Baralign = BarAlignLeftControls;
    Autobar = false;
    applyPlacementCommand();
    PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
}

// The event filter swallows the press, so the button never sees it and its pressed look is set
// here. A right press also flags the context menu event that may follow, because BmenuMouseUp
// opens the menu for either button.
void Tbasekmform::BmenuMouseDown(Qt::MouseButton Button)
{
    Bmenu->setDown(true);
    if (Button == Qt::RightButton)
        SkipNextContextMenu = true;
}

void Tbasekmform::BmenuMouseUp(Qt::MouseButton)
{
    // Raised again before the call, so the button does not look pressed for as long as the menu
    // call takes.
    Bmenu->setDown(false);
    ShowWindowMenu(Bmenu->mapToGlobal(Bmenu->rect().center()));
}

// Returning true ends the event here; returning false lets the watched widget have it.
bool Tbasekmform::eventFilter(QObject *Watched, QEvent *Event)
{
    const auto type = Event->type();
    // Comes before the tests for single widgets, so ShowHints governs every widget that has this
    // filter, including those from AddToolControl.
    if (type == QEvent::ToolTip && !ShowHints)
        return true;
    if (Watched == Bmenu) {
        if (type == QEvent::MouseButtonPress) {
            BmenuMouseDown(static_cast<QMouseEvent *>(Event)->button());
            return true;
        }
        if (type == QEvent::MouseButtonRelease) {
            BmenuMouseUp(static_cast<QMouseEvent *>(Event)->button());
            return true;
        }
        // Other events of the button, such as painting and hovering, must still reach it.
        return false;
    }
    if ((Watched == PanLinkGroup || Watched == ImageSelGroup) &&
        type == QEvent::MouseButtonRelease) {
        PanLinkGroupClick();
        return true;
    }
    if (Watched == toolbarcontrolimage && type == QEvent::MouseButtonRelease) {
        toolbarcontrolimageClick();
        return true;
    }
    // A double click on a spacer or on the strip itself toggles the controls, which gives a way
    // back when they are hidden.
    if (type == QEvent::MouseButtonDblClick) {
        for (QWidget *s : FSpacers)
            if (Watched == s) {
                toolbarcontrolimageClick();
                return true;
            }
        if (Watched == kmtoolbar) {
            toolbarcontrolimageClick();
            return true;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

} // namespace kel
