/*
 * Shows the dock model as widgets and turns mouse input into docking changes. DockClient updates
 * the model, wraps the client in a frame inside the splitter (a wave view goes straight into the
 * layout) and asks the owner for room; UndockClient asks the model first and takes the widgets
 * apart if it agrees. Frames paint the caption and pass drags to the shared drag controller. The
 * site does not resize its panel itself: it calls OnExtentRequest and OnSplitterEnable. Widgets
 * and model are matched by object name, so clients need distinct names.
 */
#include "windows/docksite.h"

#include "core/canvas.h"
#include "core/shading.h"
#include "core/shellglobals.h"
#include "core/tcolor.h"
#include "core/themebuttons.h"
#include "core/themecontrols.h"
#include "core/themes.h"
#include "windows/dockdrag.h"
#include "windows/kmdockwin.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QSplitter>
#include <QTabWidget>

namespace kel {

namespace {

// The caption a client shows in its strip.
QString captionOf(const QWidget *Client)
{
    return Client ? Client->windowTitle() : QString();
}

// Decides between the two caption buttons: a client with this tab control as a direct child gets
// the collapse button, other clients the close button.
bool isTabHost(const QWidget *Client)
{
    return Client && Client->findChild<QTabWidget *>(QStringLiteral("PageControl1"),
                                                     Qt::FindDirectChildrenOnly) != nullptr;
}

} // namespace

// Climbs the parents up to the enclosing window and returns the nearest dock site or tab control,
// so a widget on a tab page inside a site yields the tab control. When neither is found the direct
// parent is returned, so callers that need a site must cast the result.
QWidget *HostSiteOf(const QWidget *Window)
{
    if (!Window || Window->isWindow())
        return nullptr;
    for (QWidget *p = Window->parentWidget(); p; p = p->parentWidget()) {
        if (auto *site = qobject_cast<TDockSite *>(p))
            return site;
        if (auto *tabs = qobject_cast<QTabWidget *>(p))
            return tabs;
        if (p->isWindow())
            break;
    }
    return Window->parentWidget();
}

// Takes the client over as a child. Reparenting hides a widget in Qt, hence the show. FClient is a
// QPointer and turns null when the client is destroyed, which is why the other methods test it.
TDockFrame::TDockFrame(TDockSite &Site, QWidget *Client)
    : QWidget(nullptr), FSite(Site), FClient(Client)
{
    setObjectName(QStringLiteral("DockFrame"));
    Client->setParent(this);
    Client->show();
    // Without tracking, move events arrive only while a button is held, which is when a drag can
    // begin or go on.
    setMouseTracking(false);
}

QRect TDockFrame::CaptionStrip() const
{
    return DockCaptionStrip(FSite.Geometry(), rect(), HideTitles);
}

QRect TDockFrame::CaptionButton() const
{
    // No strip means no button, so a press in the corner of a frame without a caption goes to the
    // default handling.
    if (CaptionStrip().isEmpty())
        return {};
    return DockCaptionButton(FSite.Geometry(), rect());
}

// Must run whenever the site's collapsed state may have changed, not just on a resize, since the
// room left for the client depends on it.
void TDockFrame::Relayout()
{
    if (FClient)
        FClient->setGeometry(AdjustDockRect(FSite.Geometry(), rect(), HideTitles));
    update();
}

void TDockFrame::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    Relayout();
}

void TDockFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ToQColor(GetThemeColor(tciFrame)));
    const QRect strip = CaptionStrip();
    if (strip.isEmpty())
        return;
    TCanvas c(&p);
    c.Brush.Color = GetThemeColor(tciTitle);
    c.Pen.Color = GetThemeColor(tciTitle);
    c.FontColor = GetThemeColor(tciTitleText);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(ToQColor(c.Pen.Color));
    p.setBrush(ToQColor(c.Brush.Color));
    const TDockSiteGeometry g = FSite.Geometry();
    // A collapsed panel has room for the bare strip only, so caption text and button are left out.
    if (g.Collapsed()) {
        p.drawRoundedRect(strip.adjusted(0, 0, -1, -1), 2, 2);
        return;
    }
    p.drawRoundedRect(strip.adjusted(0, 0, -1, -1), 2, 2);
    const QString caption = captionOf(FClient);
    if (g.Horizontal()) {
        // Top and bottom sites have an upright strip at the left edge, so the text is drawn
        // turned.
        DrawRotatedCaption(&c, strip, caption, false, false);
    } else {
        const QRect text = strip.adjusted(8, 0, 0, 0);
        c.Brush.Clear = true;
        c.TextRect(text, caption, tfLeft | tfSingleLine | tfVCenter | tfEndEllipsis);
        // The gradient covers the strip without its top third: in a strip 18 high it starts 6
        // below the top and is 12 high.
        if (GradientMode == 0) {
            const QRect lower(strip.left(), strip.top() + strip.height() / 3, strip.width(),
                              strip.height() - strip.height() / 3);
            ShadeRectGradient(&c, lower, 65, strip.height() / 3);
        }
    }
    const QRect button = CaptionButton();
    if (isTabHost(FClient))
        DrawCollapseButton(&c, button);
    else
        DrawCloseButton(&c, button, false);
    c.Font.setPointSize(8);
}

void TDockFrame::mousePressEvent(QMouseEvent *Event)
{
    if (Event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(Event);
    // The button lies beside the strip in side sites, not inside it.
    if (CaptionButton().contains(Event->pos())) {
        // A tab window's button shuts its panel; any other window's closes it.
        if (FClient && isTabHost(FClient)) {
            // The frame only asks for the minimum extent; the owner of the panel carries out the
            // collapse.
            if (FSite.OnExtentRequest)
                FSite.OnExtentRequest(FSite, FSite.State().MinExtent());
        } else if (FClient) {
            // Closing undocks the client, which frees this frame: not inside its own handler.
            QMetaObject::invokeMethod(FClient, &QWidget::close, Qt::QueuedConnection);
        }
        return;
    }
    if (!CaptionStrip().contains(Event->pos()))
        return QWidget::mousePressEvent(Event);
    // A press alone does not start a drag. The point is kept in global coordinates so that
    // mouseMoveEvent can measure the distance from it.
    FPress = Event->globalPosition().toPoint();
    FPressed = true;
}

void TDockFrame::mouseMoveEvent(QMouseEvent *Event)
{
    TDragDockController &drag = TDragDockController::Instance();
    const QPoint at = Event->globalPosition().toPoint();
    // Once a drag runs, this frame keeps receiving the moves and hands them to the controller.
    if (drag.Active()) {
        drag.Move(at, Event->modifiers());
        return;
    }
    if (!FPressed)
        return QWidget::mouseMoveEvent(Event);
    // The threshold is the sum of both distances: 2 across and 1 down is 3 and does nothing, 3
    // across and 1 down is 4 and starts the drag.
    if ((at - FPress).manhattanLength() < 4)
        return;
    // Cleared first, so one press starts at most one drag.
    FPressed = false;
    if (FSite.OnStartDrag && FClient)
        FSite.OnStartDrag(FClient, at);
    // Tested again because OnStartDrag runs outside code, after which the client may be gone.
    if (FClient) {
        // The drag begins at the point of the press and is then moved to the present position, so
        // the distance covered before the threshold is not lost.
        drag.Begin(FClient, FPress);
        drag.Move(at, Event->modifiers());
    }
}

void TDockFrame::mouseReleaseEvent(QMouseEvent *Event)
{
    // Also ends a press that never became a drag; later moves then do nothing until the next
    // press.
    FPressed = false;
    TDragDockController &drag = TDragDockController::Instance();
    if (drag.Active() && Event->button() == Qt::LeftButton) {
        drag.End(Event->globalPosition().toPoint(), Event->modifiers());
        return;
    }
    QWidget::mouseReleaseEvent(Event);
}

TDockSite::TDockSite(TDockModel &Model, const QString &Name, const QString &Caption, TAlign Align,
                     bool HasSplitter, QWidget *Parent)
    : QWidget(Parent), FModel(Model), FName(Name)
{
    setObjectName(Name);
    setWindowTitle(Caption);
    // State() dereferences the result of the lookup, so the site must be in the model before the
    // first call below. A site already there keeps its own alignment, size and splitter setting.
    if (!FModel.Site(Name))
        FModel.AddSite(Name, Align, QSize(8, 8), QSize(8, 8), HasSplitter);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    const bool row = Align == TAlign::alTop || Align == TAlign::alBottom;
    // Top and bottom sites place clients side by side, other sites and the wave sites stack them.
    FSplit =
        new QSplitter(row && !State().Geometry.WaveSite() ? Qt::Horizontal : Qt::Vertical, this);
    FSplit->setObjectName(Name + QStringLiteral("Clients"));
    FSplit->setChildrenCollapsible(false);
    FSplit->setHandleWidth(4);
    l->addWidget(FSplit);
    // Reached when the user drags a handle: the new sizes go to the model first, then the view is
    // reported as changed.
    QObject::connect(FSplit, &QSplitter::splitterMoved, this, [this] {
        SyncToModel();
        if (DockUtils)
            DockUtils->ViewChanged();
    });
    setMinimumSize(8, 8);
}

// Qt deletes the child widgets in the base destructor, when the members of this class are already
// gone. Without the disconnect, clientClosed would then run on them.
TDockSite::~TDockSite()
{
    // The clients go with the site's children; their ends need not reach the site.
    for (QWidget *c : Clients())
        QObject::disconnect(c, &QObject::destroyed, this, nullptr);
}

// Looks the site up on each call instead of keeping a pointer, since adding a site to the model
// can move the others in memory.
TDockSiteState &TDockSite::State() const
{
    return *FModel.Site(FName);
}

TAlign TDockSite::Align() const
{
    return State().Geometry.Align;
}

// Joins the model's alignment and minimum with the widget's live size, so Collapsed() and the
// frame layout follow what is on screen even before the model is synced.
TDockSiteGeometry TDockSite::Geometry() const
{
    TDockSiteGeometry g = State().Geometry;
    g.Size = size();
    return g;
}

int32_t TDockSite::ClientCount() const
{
    return static_cast<int32_t>(Clients().size());
}

// The order is the splitter's, which SyncToModel and ReplaceClient rely on. Frames whose client
// has been destroyed are passed over, so the list holds no null.
QList<QWidget *> TDockSite::Clients() const
{
    QList<QWidget *> out;
    if (FWaveClient)
        out << FWaveClient.data();
    for (int i = 0; i < FSplit->count(); ++i) {
        QWidget *w = FSplit->widget(i);
        if (auto *f = qobject_cast<TDockFrame *>(w))
            w = f->Client();
        if (w)
            out << w;
    }
    return out;
}

// Null for a wave view, which has no frame.
TDockFrame *TDockSite::FrameOf(const QWidget *Client) const
{
    for (int i = 0; i < FSplit->count(); ++i)
        if (auto *f = qobject_cast<TDockFrame *>(FSplit->widget(i)); f && f->Client() == Client)
            return f;
    return nullptr;
}

QSize TDockSite::UndockedSize(const QWidget *Client) const
{
    const auto it = FUndocked.find(Client);
    // Fallback for a client whose size was never recorded here.
    return it == FUndocked.end() ? QSize(406, 451) : it->second;
}

void TDockSite::DockClient(QWidget *Client, int32_t Index, bool Fit)
{
    if (!Client)
        return;
    const bool restoring = DockUtils && DockUtils->Restoring;
    // Must come before the reparenting below, after which the client takes its size from the site.
    if (Client->isWindow())
        FUndocked[Client] = Client->size();
    const QSize undocked = UndockedSize(Client);
    // Size and count are taken before the change, since the fit and the splitter call need to know
    // whether the panel was empty.
    const TDockSiteGeometry before = Geometry();
    const int32_t countBefore = ClientCount();
    const bool row = FSplit->orientation() == Qt::Horizontal;
    // The extent runs along the splitter: an undocked size of 406 x 451 gives 406 in a row and 451
    // in a column. The model also drops the client from its former site here.
    FModel.Dock(Client->objectName(), FName, Index, row ? undocked.width() : undocked.height());
    if (State().Geometry.WaveSite()) {
        // The waveform sites hold their one view directly.
        FSplit->hide();
        Client->setParent(this);
        layout()->addWidget(Client);
        FWaveClient = Client;
    } else {
        QWidget *item = new TDockFrame(*this, Client);
        const int at = Index < 0 || Index > FSplit->count() ? FSplit->count() : Index;
        FSplit->insertWidget(at, item);
        item->show();
    }
    Client->show();
    const QString name = Client->objectName();
    // The name is captured now because the handler runs while the client is being destroyed and
    // must not ask it for anything.
    QObject::connect(Client, &QObject::destroyed, this,
                     [this, Client, name] { clientClosed(Client, name); });
    if (countBefore == 0 && OnSplitterEnable && State().HasSplitter)
        OnSplitterEnable(*this, true);
    // The first client opens the panel to fit it; further ones go beside it.
    if (Fit && !restoring && countBefore == 0 && OnExtentRequest && !State().Geometry.WaveSite()) {
        const int32_t available = AvailableExtent ? AvailableExtent() : 0;
        // With 900 available, an empty panel 8 high and an undocked height of 451, the need is 451
        // - 16 = 435, below the half of 450, so 435 is requested. With 800 available the half,
        // 400, is used.
        const int32_t extent =
            before.Horizontal()
                ? FitPanelHeight(available, before.Size.height(), before.Size.height(), 0, 1,
                                 TAlign::alTop, undocked.height())
                : FitPanelWidth(available, before.Size.width(), before.Size.width(), 0, 1,
                                TAlign::alLeft, undocked.width());
        // Without an AvailableExtent function the result is 0 and no request is made.
        if (extent > 0)
            OnExtentRequest(*this, std::max(extent, State().MinExtent()));
    }
    // The request may have opened the panel, which changes the caption layout of the frames.
    for (QWidget *w : Clients())
        if (TDockFrame *f = FrameOf(w))
            f->Relayout();
    update();
}

bool TDockSite::UndockClient(QWidget *Client, bool TargetIsSelf)
{
    if (!Client || !Clients().contains(Client))
        return false;
    // The model decides from extents and panel size, so it first gets the real ones from the
    // widgets.
    SyncToModel();
    State().Geometry.Size = size();
    const TUndockDecision d = FModel.Undock(Client->objectName(), TargetIsSelf);
    // The widgets are still untouched at this point, so a refusal needs no undoing.
    if (!d.Allow)
        return false;
    // The client now belongs to the caller; its later end must not reach clientClosed of this
    // site.
    QObject::disconnect(Client, &QObject::destroyed, this, nullptr);
    TDockFrame *frame = FrameOf(Client);
    if (FWaveClient == Client) {
        layout()->removeWidget(Client);
        FWaveClient = nullptr;
    }
    // The client must leave the frame before the frame is deleted, because deleting a widget
    // deletes its children.
    Client->setParent(nullptr);
    delete frame;
    if (d.DisableSplitter && OnSplitterEnable)
        OnSplitterEnable(*this, false);
    if (d.NewExtent >= 0 && OnExtentRequest)
        OnExtentRequest(*this, std::max(d.NewExtent, State().MinExtent()));
    update();
    return true;
}

bool TDockSite::ReplaceClient(QWidget *Old, QWidget *New)
{
    // Clients() holds no null, so a null Old gives -1 and is not dereferenced below.
    const int32_t index = Clients().indexOf(Old);
    if (index < 0 || !New)
        return false;
    const QString oldName = Old->objectName();
    const QSize undocked = UndockedSize(Old);
    QObject::disconnect(Old, &QObject::destroyed, this, nullptr);
    TDockFrame *frame = FrameOf(Old);
    // Old's size was copied above, before this entry goes; New inherits it unless it is a window
    // with a size of its own.
    FUndocked.erase(Old);
    Old->setParent(nullptr);
    delete frame;
    TDockSiteState &st = State();
    const int32_t mi = st.IndexOf(oldName);
    const int32_t extent = mi >= 0 ? st.Clients[static_cast<size_t>(mi)].Extent : 0;
    if (mi >= 0)
        st.Clients.erase(st.Clients.begin() + mi);
    // The newcomer keeps the place and the panel its size.
    FUndocked[New] = New->isWindow() ? New->size() : undocked;
    const QString name = New->objectName();
    auto *item = new TDockFrame(*this, New);
    FSplit->insertWidget(index, item);
    item->show();
    New->show();
    // With A, B, C and B replaced, the list is A, C by now and index 1 puts New between them. The
    // old extent goes with it.
    st.Clients.insert(st.Clients.begin() +
                          std::min<int32_t>(index, static_cast<int32_t>(st.Clients.size())),
                      TDockedClient{name, extent, true});
    QObject::connect(New, &QObject::destroyed, this,
                     [this, New, name] { clientClosed(New, name); });
    update();
    return true;
}

// Fails for a client on a tab page or already floating, since its host is then no dock site.
bool FloatFromSite(QWidget *Client)
{
    auto *site = qobject_cast<TDockSite *>(HostSiteOf(Client));
    if (!site)
        return false;
    // Position, size and owner are read before undocking, because afterwards the client has no
    // parent to derive them from.
    const QPoint at = Client->mapToGlobal(QPoint(0, 0));
    const QSize size = site->UndockedSize(Client);
    QWidget *owner = site->window();
    if (!site->UndockClient(Client))
        return false;
    Client->setParent(owner, FloatingWindowType);
    Client->setGeometry(QRect(at, size));
    Client->show();
    return true;
}

// Runs from the client's destroyed signal, so Client serves only as a map key and must not be
// dereferenced.
void TDockSite::clientClosed(const QWidget *Client, const QString &Name)
{
    // A docked window that is freed leaves the model as if undocked.
    const QString &name = Name;
    FUndocked.erase(Client);
    for (size_t i = 0; i < State().Clients.size(); ++i)
        if (State().Clients[i].Name == name) {
            // Taken before the erase: when the last client goes, the panel is collapsed and its
            // splitter disabled, as an undock would do.
            const bool last = State().Clients.size() == 1;
            State().Clients.erase(State().Clients.begin() + static_cast<std::ptrdiff_t>(i));
            if (last && State().HasSplitter) {
                State().SplitterEnabled = false;
                if (OnSplitterEnable)
                    OnSplitterEnable(*this, false);
                if (OnExtentRequest)
                    OnExtentRequest(*this, State().MinExtent());
            }
            break;
        }
    // Queued because the client is still inside its destructor and its frame is its parent. The
    // loop runs backwards since deleting a frame shifts the indexes after it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Frames emptied by a freed client go.
            for (int i = FSplit->count() - 1; i >= 0; --i)
                if (auto *f = qobject_cast<TDockFrame *>(FSplit->widget(i)); f && !f->Client())
                    delete f;
        },
        Qt::QueuedConnection);
}

void TDockSite::SyncToModel()
{
    const QList<int> sizes = FSplit->sizes();
    const QList<QWidget *> clients = Clients();
    std::vector<TDockedClient> order;
    for (qsizetype i = 0; i < clients.size(); ++i) {
        // Clients and splitter sizes are paired by position; a wave view beside an empty splitter
        // gets extent 0. Visibility is set to true for all.
        TDockedClient c{clients[i]->objectName(), i < sizes.size() ? sizes[i] : 0, true};
        order.push_back(c);
    }
    State().Clients = std::move(order);
    State().Geometry.Size = size();
}

// Sizes are given by position, so the clients must already be docked in the model's order. If the
// counts differ, nothing is applied.
void TDockSite::ApplyClientExtents()
{
    QList<int> sizes;
    // Raised to at least 1 because QSplitter takes a size of 0 as hiding the widget.
    for (const TDockedClient &c : State().Clients)
        sizes << std::max(c.Extent, 1);
    if (sizes.size() == FSplit->count())
        FSplit->setSizes(sizes);
}

void TDockSite::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    State().Geometry.Size = size();
    // A new panel size can switch the collapsed state, so the frames are laid out again.
    for (QWidget *w : Clients())
        if (TDockFrame *f = FrameOf(w))
            f->Relayout();
}

void TDockSite::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ToQColor(GetThemeColor(tciFrame)));
}

} // namespace kel
