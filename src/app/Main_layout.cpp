// The main window's panel grid: the six dock panels and the two waveform sites with their
// splitters, the splitter limits, one or two waveform views, the linking of link groups 1
// and 2, and the layout keys of the project file.

#include "app/Main.h"
#include "signals/sigman.h"

#include "app/mainlayout.h"
#include "core/NotifyListClass.h"
#include "core/cfgclass.h"
#include "core/dialogtypes.h"
#include "core/requestqueue.h"
#include "core/shellglobals.h"
#include "core/tcolor.h"
#include "core/themes.h"
#include "coreui/animateman.h"
#include "coreui/formpos.h"
#include "windows/WinManClass.h"
#include "windows/dockdrag.h"
#include "windows/dockmodel.h"
#include "windows/docksite.h"
#include "windows/tabform.h"

#include <QApplication>
#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QSplitter>
#include <QToolButton>
#include <QWheelEvent>

namespace kel {

namespace {

// A splitter bar painted with the grip while its panel holds windows.
class TPanelHandle : public QSplitterHandle
{
public:
    TPanelHandle(Qt::Orientation O, QSplitter *Parent, std::function<bool(int Index)> Active)
        : QSplitterHandle(O, Parent), FActive(std::move(Active))
    {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // An inactive handle is filled with the plain frame colour, so an empty panel shows no
        // grip.
        if (!FActive || !FActive(splitter()->indexOf(this))) {
            p.fillRect(rect(), ToQColor(GetThemeColor(tciFrame)));
            return;
        }
        // A vertical splitter stacks its widgets, so its handle is a horizontal bar and takes the
        // grip of a top-aligned one.
        DrawSplitterGrip(p, orientation() == Qt::Vertical ? TAlign::alTop : TAlign::alLeft, rect(),
                         GetThemeColor(tciFrame), GetThemeColor(tciTitle));
    }

private:
    std::function<bool(int Index)> FActive;
};

// A splitter whose children cannot be dragged to nothing. A shut panel therefore keeps
// PanelMinSize, and other methods compare with that value, not with zero.
class TPanelSplitter : public QSplitter
{
public:
    TPanelSplitter(Qt::Orientation O, QWidget *Parent) : QSplitter(O, Parent)
    {
        setChildrenCollapsible(false);
        setHandleWidth(PanelMinSize);
        setOpaqueResize(true);
    }
    // Whether the handle at Index paints its grip.
    std::function<bool(int Index)> HandleActive;

protected:
    QSplitterHandle *createHandle() override
    {
        // HandleActive is read at paint time and not copied, because handles are created as
        // widgets enter the splitter, before BuildDockPanels assigns it.
        return new TPanelHandle(orientation(), this,
                                [this](int Index) { return HandleActive && HandleActive(Index); });
    }
};

// Ties a dock site to its splitter, so that sizes, limits and handles can be treated alike for all
// panels.
struct TPanelPlace
{
    QSplitter *Split;
    int Index;  // the panel's place in the splitter
    int Centre; // the place that gives or takes the difference
    int Handle; // the handle beside the panel
    TMainSplitter Which;
};

const char *const DockPanelNames[] = {"Tdock", "Bdock", "LDock", "Rdock", "WTdock", "WBdock"};

} // namespace

namespace {

// Where a panel sits in its splitter.
TPanelPlace panelPlace(const TForm1 &F, const TDockSite &Site)
{
    // The casts and the middle child rely on the nesting made by BuildDockPanels, so this may be
    // called only after the widgets have been added. In a QSplitter handle i lies before widget i
    // and handle 0 is hidden, so the first panel uses handle 1 and the last uses handle 2.
    auto *mainSplit = static_cast<QSplitter *>(F.MainPanel);
    auto *mid = static_cast<QSplitter *>(mainSplit->widget(1));
    auto *centre = static_cast<QSplitter *>(F.pancenter);
    const TDockSite *Tdock = F.Tdock, *Bdock = F.Bdock, *LDock = F.LDock, *Rdock = F.Rdock,
                    *WTdock = F.WTdock, *WBdock = F.WBdock;
    if (&Site == Tdock)
        return {mainSplit, 0, 1, 1, TMainSplitter::TSplit};
    if (&Site == Bdock)
        return {mainSplit, 2, 1, 2, TMainSplitter::BSplit};
    if (&Site == LDock)
        return {mid, 0, 1, 1, TMainSplitter::LSplit};
    if (&Site == Rdock)
        return {mid, 2, 1, 2, TMainSplitter::RSplit};
    if (&Site == WTdock)
        return {centre, 0, 1, 1, TMainSplitter::WTsplit};
    if (&Site == WBdock)
        return {centre, 2, 1, 2, TMainSplitter::WBsplit};
    // Whatever is not one of the six panels is treated as the second waveform site, which trades
    // space with the first one above it.
    return {F.WCsplit, 1, 0, 1, TMainSplitter::WCsplit};
}

} // namespace

TDockModel &TForm1::DockModel()
{
    return *FDockModel;
}

// Builds three nested splitters: top, middle and bottom; inside the middle left, centre and right;
// inside the centre wave top, waveforms and wave bottom. The waveform area holds a fourth splitter
// with the two view sites. After that it connects the sites to the sizing methods, the menu
// commands and the drag controller.
void TForm1::BuildDockPanels(QWidget *Central, QBoxLayout *Into)
{
    // The model must exist first, as each dock site is constructed with a reference to it.
    FDockModel = std::make_unique<TDockModel>();
    FDockUtils = std::make_unique<TDockUtils>();
    // A plain pointer for use outside the form; FDockUtils keeps the ownership.
    DockUtils = FDockUtils.get();

    auto *mainSplit = new TPanelSplitter(Qt::Vertical, Central);
    MainPanel = mainSplit;
    MainPanel->setObjectName(QStringLiteral("MainPanel"));
    auto *mid = new TPanelSplitter(Qt::Horizontal, mainSplit);
    mid->setObjectName(QStringLiteral("MidPanel"));
    auto *centre = new TPanelSplitter(Qt::Vertical, mid);
    pancenter = centre;
    pancenter->setObjectName(QStringLiteral("pancenter"));
    pancenter->setMinimumWidth(PancenterMinWidth);

    const auto site = [this](const char *Name, const char *Caption, TAlign Align, bool Splitter,
                             QWidget *Parent) {
        auto *s = new TDockSite(*FDockModel, QLatin1String(Name), QLatin1String(Caption), Align,
                                Splitter, Parent);
        return s;
    };
    Tdock = site("Tdock", "Top Dock", TAlign::alTop, true, mainSplit);
    Bdock = site("Bdock", "Bottom Dock", TAlign::alBottom, true, mainSplit);
    LDock = site("LDock", "Left Dock", TAlign::alLeft, true, mid);
    Rdock = site("Rdock", "Right Dock", TAlign::alRight, true, mid);
    WTdock = site("WTdock", "Wave Top Dock", TAlign::alTop, true, centre);
    WBdock = site("WBdock", "Wave Bottom Dock", TAlign::alBottom, true, centre);

    WCpanel = new QWidget(centre);
    WCpanel->setObjectName(QStringLiteral("WCpanel"));
    auto *wc = new QVBoxLayout(WCpanel);
    wc->setContentsMargins(0, 0, 0, 0);
    auto *wcSplit = new TPanelSplitter(Qt::Vertical, WCpanel);
    WCsplit = wcSplit;
    WCsplit->setObjectName(QStringLiteral("WCsplit"));
    WCDock1 = site("WCDock1", "Main Waveform View", TAlign::alClient, false, WCsplit);
    WCDock2 = site("WCDock2", "Secondary Waveform View", TAlign::alBottom, false, WCsplit);
    WCsplit->addWidget(WCDock1);
    WCsplit->addWidget(WCDock2);
    WCsplit->setStretchFactor(0, 1);
    WCsplit->setStretchFactor(1, 0);
    wc->addWidget(WCsplit);

    // A widget created with a splitter as its parent is already in it, in creation order. Adding
    // it again moves it to the end, so these calls set the places 0, 1 and 2 that panelPlace
    // counts on.
    mainSplit->addWidget(Tdock);
    mainSplit->addWidget(mid);
    mainSplit->addWidget(Bdock);
    mid->addWidget(LDock);
    mid->addWidget(centre);
    mid->addWidget(Rdock);
    centre->addWidget(WTdock);
    centre->addWidget(WCpanel);
    centre->addWidget(WBdock);
    for (QSplitter *s : {static_cast<QSplitter *>(mainSplit), static_cast<QSplitter *>(mid),
                         static_cast<QSplitter *>(centre)}) {
        // Only the middle widget stretches, so resizing the window changes the centre and leaves
        // the panels at their size.
        s->setStretchFactor(0, 0);
        s->setStretchFactor(1, 1);
        s->setStretchFactor(2, 0);
    }
    // Handle 1 belongs to the first panel and handle 2 to the last, as in panelPlace.
    mainSplit->HandleActive = [this](int I) { return (I == 1 ? Tdock : Bdock)->ClientCount() > 0; };
    mid->HandleActive = [this](int I) { return (I == 1 ? LDock : Rdock)->ClientCount() > 0; };
    centre->HandleActive = [this](int I) { return (I == 1 ? WTdock : WBdock)->ClientCount() > 0; };
    wcSplit->HandleActive = [](int) { return true; };
    Into->addWidget(MainPanel, 1);
    // The panels start shut and the centre gets the rest; 1000 works as a large share, not as an
    // exact size.
    mainSplit->setSizes({PanelMinSize, 1000, PanelMinSize});
    mid->setSizes({PanelMinSize, 1000, PanelMinSize});
    centre->setSizes({PanelMinSize, 1000, PanelMinSize});
    WCsplit->setSizes({1000, 200});

    for (TDockSite *s : {Tdock, Bdock, LDock, Rdock, WTdock, WBdock}) {
        // A site asks for a size here instead of resizing itself, because the change has to be
        // taken from its neighbour in the splitter.
        s->OnExtentRequest = [this](TDockSite &S, int32_t Extent) { SetPanelExtent(S, Extent); };
        s->OnSplitterEnable = [this](TDockSite &S, bool On) {
            const TPanelPlace p = panelPlace(*this, S);
            p.Split->handle(p.Handle)->setEnabled(On);
            p.Split->handle(p.Handle)->update();
        };
        // The room is measured along the direction in which the panel grows: height for top and
        // bottom panels, width for left and right ones.
        s->AvailableExtent = [this, s] {
            const bool row = s->Align() == TAlign::alTop || s->Align() == TAlign::alBottom;
            QWidget *parent = s->parentWidget();
            return row ? parent->height() : parent->width();
        };
        const TPanelPlace p = panelPlace(*this, *s);
        // An empty panel cannot be dragged open; its handle is enabled once the site reports
        // clients.
        p.Split->handle(p.Handle)->setEnabled(false);
    }
    // QSplitter sends this signal for handle moves and not for setSizes, so SetPanelExtent can
    // correct a size without calling SplitterMoved again.
    for (QSplitter *s : {static_cast<QSplitter *>(mainSplit), static_cast<QSplitter *>(mid),
                         static_cast<QSplitter *>(centre), WCsplit})
        QObject::connect(s, &QSplitter::splitterMoved, this,
                         [this, s](int, int Index) { SplitterMoved(s, Index); });

    // Window menu commands and the buttons of the waveform area.
    MenuCommands[QStringLiteral("OneWaveformView1")] = [this](QAction *) { OneWaveView(); };
    MenuCommands[QStringLiteral("SplitWaveformView1")] = [this](QAction *) { SplitWaveView(); };
    SecondaryViewShown = [this] { return WCDock2->height() > PanelMinSize; };
    // Opens a collapsed panel to 100 pixels. Panels already open and the two waveform sites keep
    // their size.
    ExpandDockSite = [this](QWidget *Site) {
        auto *s = qobject_cast<TDockSite *>(Site);
        if (s && s->Collapsed() && s != WCDock1 && s != WCDock2)
            SetPanelExtent(*s, 100);
    };
    DockLink.HostDockSite = [](const Tbasekmform *W) { return HostSiteOf(W); };
    DockLink.SiteAlign = [](const QWidget *Site) {
        const auto *s = qobject_cast<const TDockSite *>(Site);
        return s ? s->Align() : TAlign::alNone;
    };
    DockLink.FloatForm = [this](Tbasekmform *W) { FloatWindow(W); };

    // Drags dock into the six panels and the waveform sites (each only its own view).
    TDragDockController &drag = TDragDockController::Instance();
    // Cleared first, since the controller is a shared instance and would otherwise keep sites from
    // an earlier build.
    drag.Sites.clear();
    for (TDockSite *s : {Tdock, Bdock, LDock, Rdock, WTdock, WBdock,
                         static_cast<TDockSite *>(WCDock1), static_cast<TDockSite *>(WCDock2)})
        drag.Sites.emplace_back(s);
    // The model decides by site name and window object name; a missing client is passed as an
    // empty name.
    drag.SiteAccepts = [this](TDockSite &S, QWidget *Client) {
        return FDockModel &&
               FDockModel->Accepts(S.SiteName(), Client ? Client->objectName() : QString());
    };
    drag.OnDropped = [this](QWidget *W, bool Floating) {
        PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
        if (auto *b = qobject_cast<Tbasekmform *>(W))
            b->FormEndDock(Floating);
        ResetDockBounds();
    };
}

void TForm1::RegisterTabWindows()
{
    FWinMan->RegisterWindowClass<TTabForm>(TabWindowClass());
}

// Takes one snapshot of the current sizes for the limit functions: heights for the stacked panels,
// widths for the left and right ones.
TMainLayoutSizes TForm1::LayoutSizes() const
{
    TMainLayoutSizes s;
    s.MainPanelHeight = MainPanel->height();
    s.PancenterHeight = pancenter->height();
    s.PancenterWidth = pancenter->width();
    s.WCpanelHeight = WCpanel->height();
    s.Tdock = Tdock->height();
    s.Bdock = Bdock->height();
    s.WTdock = WTdock->height();
    s.WBdock = WBdock->height();
    s.WCDock2 = WCDock2->height();
    s.LDock = LDock->width();
    s.Rdock = Rdock->width();
    return s;
}

// Gives a panel the wanted size by trading with the centre beside it, so their sum stays the same.
// With the panel at 100 and the centre at 700, a request for 300 gives 300 and 500, while a
// request for 900 is cut to 800 less PanelMinSize.
void TForm1::SetPanelExtent(TDockSite &Site, int32_t Extent)
{
    const TPanelPlace p = panelPlace(*this, Site);
    QList<int> sizes = p.Split->sizes();
    // A splitter that does not yet hold both places is left unchanged.
    if (sizes.size() <= std::max(p.Index, p.Centre))
        return;
    const int32_t total = sizes[p.Index] + sizes[p.Centre];
    // The inner maximum keeps the upper bound from falling below the lower one, which std::clamp
    // does not allow; a very small total then gives PanelMinSize.
    const int32_t extent =
        std::clamp(Extent, PanelMinSize, std::max(PanelMinSize, total - PanelMinSize));
    sizes[p.Centre] = total - extent;
    sizes[p.Index] = extent;
    p.Split->setSizes(sizes);
    // The site state records the size actually given, which SplitterMoved later uses as the size
    // before a drag.
    Site.State().SetExtent(extent);
    UpdateMinimumHeights();
}

// Both minimums come from the same snapshot, so setting the first does not influence the second.
// It has to run after every change of a panel's size.
void TForm1::UpdateMinimumHeights()
{
    const TMainLayoutSizes s = LayoutSizes();
    WCpanel->setMinimumHeight(MinWCpanelHeight(s));
    pancenter->setMinimumHeight(MinPancenterHeight(s));
}

// Handles a dragged handle: finds the panel it belongs to, applies that splitter's limit, and
// records the result in the site state.
void TForm1::SplitterMoved(QSplitter *Split, int Handle)
{
    TDockSite *site = nullptr;
    for (TDockSite *s :
         {Tdock, Bdock, LDock, Rdock, WTdock, WBdock, static_cast<TDockSite *>(WCDock2)}) {
        const TPanelPlace p = panelPlace(*this, *s);
        if (p.Split == Split && p.Handle == Handle)
            site = s;
    }
    // Handles that belong to no listed site are ignored.
    if (!site)
        return;
    const TPanelPlace p = panelPlace(*this, *site);
    // While a project loads, sizes are neither limited nor recorded here, so the values from the
    // file stay.
    if (!ProjectLoading) {
        const int32_t now = p.Split->sizes()[p.Index];
        TMainLayoutSizes s = LayoutSizes();
        // The limits read the panel's size before this move.
        const int32_t was = site->State().Extent();
        // The snapshot already contains the dragged width, so for the side panels the recorded one
        // is put back before the limit is worked out.
        if (p.Which == TMainSplitter::LSplit)
            s.LDock = was;
        if (p.Which == TMainSplitter::RSplit)
            s.Rdock = was;
        // A size beyond the limit is pushed back through SetPanelExtent, which also records it; a
        // permitted size only needs recording.
        const int32_t limited = SplitterLimit(p.Which, now, s);
        if (limited != now)
            SetPanelExtent(*site, limited);
        else
            site->State().SetExtent(now);
    }
    Split->handle(Handle)->update();
    if (site == WCDock2)
        UpdateSplitButton();
    UpdateMinimumHeights();
    // Moves caused by restoring a layout must not mark the view as changed.
    if (!(FDockUtils && FDockUtils->Restoring) && !LayoutRestoring)
        PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
}

void TForm1::FloatWindow(Tbasekmform *W)
{
    // The built-in views leave their sites only while the form goes or a project loads.
    const QString name = W ? W->objectName() : QString();
    if (!W || ((name == QLatin1String("wavegridwin") || name == QLatin1String("wavegridwin_1")) &&
               !FDestroying && !ProjectLoading))
        return;
    // Windows floated while everything closes (a project being replaced) change no layout.
    const bool byUser = !AppClosing && !(FWinMan && FWinMan->ClosingAll());
    // A tab page is treated apart, because it has to be taken out of its tab window and not out of
    // a dock site.
    if (TTabForm *tab = TabWindowOf(W)) {
        // A page floats at its tab window's place.
        const QPoint at = tab->mapToGlobal(QPoint(0, 0));
        // The position was read beforehand, while the page was still in its tab window. If the
        // page cannot be taken, nothing changes.
        if (!tab->TakePage(W))
            return;
        if (byUser)
            PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
        W->setParent(this, FloatingWindowType);
        W->move(at);
        // setParent hides a widget, so the window has to be shown again.
        W->show();
        return;
    }
    // FloatFromSite comes first in the condition so that the window is floated even when no change
    // is to be reported.
    if (FloatFromSite(W) && byUser)
        PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
}

void TForm1::wheelEvent(QWheelEvent *Event)
{
    // Every wheel step that reaches the form goes to the focused analysis window.
    Event->accept();
    // The event has already been accepted, so steps arriving during a live capture window are
    // swallowed and not passed on.
    if (CaptureWindowLive || !FFocusMan)
        return;
    const int delta = Event->angleDelta().y();
    // A delta of 120 passes false and -120 passes true. Purely horizontal movement has a delta of
    // 0 and is ignored.
    if (delta != 0)
        FFocusMan->MouseWheel(delta <= 0);
}

void TForm1::resizeEvent(QResizeEvent *Event)
{
    QMainWindow::resizeEvent(Event);
    // A resized window is a changed view; sizes a project load gives it are not, and late
    // geometry events of a load are cancelled by its delayed clear of the modified state.
    if (isVisible() && !ProjectLoading && !LayoutRestoring)
        PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
}

// The height is remembered before the second view is shut, so SplitWaveView can bring it back.
void TForm1::OneWaveView()
{
    LastSplitHeight = WCDock2->height();
    SetPanelExtent(*static_cast<TDockSite *>(WCDock2), PanelMinSize);
    UpdateSplitButton();
}

void TForm1::SplitWaveView()
{
    // The window may have changed size since the height was saved, so it is fitted to the present
    // room, which is the panel's height less the splitter handle.
    LastSplitHeight =
        UsableSplitHeight(LastSplitHeight, WCpanel->height() - WCsplit->handleWidth());
    SetPanelExtent(*static_cast<TDockSite *>(WCDock2), LastSplitHeight);
    UpdateSplitButton();
}

// Brings the button into line with the real height of the second view. setChecked does not emit
// clicked, so this cannot start another split or join.
void TForm1::UpdateSplitButton()
{
    if (!BsplitWaves)
        return;
    const bool down = WCDock2->height() > PanelMinSize;
    BsplitWaves->setChecked(down);
    BsplitWaves->setToolTip(down ? QStringLiteral("Click for Single Waveform Window")
                                 : QStringLiteral("Click for Split Waveform Window"));
}

// Links or unlinks the first two link groups as partners of each other. The button is updated
// before the test for no change, so a call with the present value still corrects its look.
void TForm1::SetWaveGroupsLinked(bool Linked)
{
    if (Blinkedwf) {
        Blinkedwf->setChecked(Linked);
        Blinkedwf->setToolTip(Linked ? QStringLiteral("Unlink Waveform Views")
                                     : QStringLiteral("Link Waveform Groups 1 and 2"));
    }
    if (Linked == WaveGroupsLinked)
        return;
    // Recorded even if a group does not exist yet, in which case no partners are set.
    WaveGroupsLinked = Linked;
    TLinkMan *g1 = GetLinkGroup(0);
    TLinkMan *g2 = GetLinkGroup(1);
    if (!g1 || !g2)
        return;
    if (!Linked) {
        // Both directions are cleared, because each group holds its own pointer to the other.
        g1->SetPartner(nullptr);
        g2->SetPartner(nullptr);
        return;
    }
    g1->SetPartner(g2);
    g2->SetPartner(g1);
    // Sent only after both partners are set, so the centre time of the main view goes out through
    // the new link.
    if (Tbasekmform *main = MainWaveView())
        g1->SetCenterTime(main, true, main->centertime());
}

void TForm1::BuildLayoutButtons(QWidget *Bar)
{
    const auto toggle = [Bar](const char *Name, const char *Text) {
        auto *b = new QToolButton(Bar);
        b->setObjectName(QLatin1String(Name));
        b->setText(QLatin1String(Text));
        b->setCheckable(true);
        b->setAutoRaise(true);
        // Each button goes in at position 1, so "Split", made second, ends up in front of "Link".
        if (auto *l = qobject_cast<QBoxLayout *>(Bar->layout()))
            l->insertWidget(1, b);
        return b;
    };
    Blinkedwf = toggle("Blinkedwf", "Link");
    BsplitWaves = toggle("BsplitWaves", "Split");
    // The clicked signal carries the new checked state, so a button that has just gone down means
    // split.
    QObject::connect(BsplitWaves, &QToolButton::clicked, this, [this](bool Down) {
        if (Down)
            SplitWaveView();
        else
            OneWaveView();
    });
    // Toggles the stored flag instead of reading the button, and SetWaveGroupsLinked then sets the
    // button to match.
    QObject::connect(Blinkedwf, &QToolButton::clicked, this,
                     [this] { SetWaveGroupsLinked(!WaveGroupsLinked); });
    // Called with the present value, so it only sets the check mark and tooltip of the new button.
    SetWaveGroupsLinked(WaveGroupsLinked);
    UpdateSplitButton();
}

// Lays out the frame of each docked window again; clients without a frame are passed over.
void TForm1::ResetDockBounds()
{
    for (TDockSite *s : {Tdock, Bdock, LDock, Rdock, WTdock, WBdock})
        for (QWidget *c : s->Clients())
            if (TDockFrame *f = s->FrameOf(c))
                f->Relayout();
}

// Finds one of the six panels by site name. The waveform sites are not searched, so their names
// give null.
TDockSite *TForm1::DockPanel(const QString &Name) const
{
    for (TDockSite *s : {Tdock, Bdock, LDock, Rdock, WTdock, WBdock})
        if (s && s->SiteName() == Name)
            return s;
    return nullptr;
}

void TForm1::SaveDockPanel(const QString &Panel, Tcfg &Cfg)
{
    if (TDockSite *s = DockPanel(Panel)) {
        // The model is what gets written, so it must first take over the current state of the
        // site.
        s->SyncToModel();
        FDockModel->SaveSite(Panel, Cfg);
    }
}

// Restores one panel from its section of the project file. Returns false, with the panel
// unchanged, when the section cannot be loaded or there is no such panel or window manager.
bool TForm1::LoadDockPanel(const QString &Panel, const Tcfg &Cfg)
{
    TDockSite *site = DockPanel(Panel);
    if (!site || !FWinMan)
        return false;
    const bool row = site->Align() == TAlign::alTop || site->Align() == TAlign::alBottom;
    QWidget *parent = site->parentWidget();
    // The room along the panel's direction after the centre has kept its minimum: a parent 1000
    // wide leaves 1000 less PancenterMinWidth for a side panel.
    const int32_t room = (row ? parent->height() : parent->width()) -
                         (row ? MinPancenterHeight(LayoutSizes()) : PancenterMinWidth);
    // Only windows that exist now may be docked, and the two built-in waveform views are excluded
    // because they have sites of their own.
    const auto exists = [this](const QString &Name) {
        QWidget *w = FWinMan->FindWindowByName(Name);
        return dynamic_cast<Tbasekmform *>(w) && Name != QLatin1String("wavegridwin") &&
               Name != QLatin1String("wavegridwin_1");
    };
    // Loading goes into a copy, so a damaged section leaves the real model as it was.
    TDockModel probe = *FDockModel;
    if (!probe.LoadSite(Panel, Cfg, std::max(room, PanelMinSize), exists))
        return false;
    const TDockSiteState loaded = *probe.Site(Panel);
    for (const TDockedClient &c : loaded.Clients) {
        auto *w = dynamic_cast<Tbasekmform *>(FWinMan->FindWindowByName(c.Name));
        if (!w)
            continue;
        // A window still docked elsewhere is undocked first, so that it is never a client of two
        // sites.
        if (auto *old = qobject_cast<TDockSite *>(HostSiteOf(w)))
            old->UndockClient(w);
        site->DockClient(w, -1, false);
    }
    // The client records from the file replace those left by docking, so ApplyClientExtents works
    // with the saved sizes. This has to come after the docking loop.
    site->State().Clients = loaded.Clients;
    site->ApplyClientExtents();
    // A panel without clients in the file is shut, whatever size was saved with it.
    SetPanelExtent(*site, loaded.Clients.empty() ? PanelMinSize : loaded.Extent());
    const TPanelPlace p = panelPlace(*this, *site);
    p.Split->handle(p.Handle)->setEnabled(!loaded.Clients.empty());
    return true;
}

void TForm1::LoadDockPanels(const std::function<Tcfg(const QString &Section)> &Section)
{
    static const std::pair<const char *, const char *> order[] = {
        {"Tdock", "TopDockSite"},   {"Bdock", "BottomDockSite"}, {"LDock", "LeftDockSite"},
        {"Rdock", "RightDockSite"}, {"WTdock", "WTDockSite"},    {"WBdock", "WBDockSite"}};
    // Keeps SplitterMoved from reporting the restored sizes as a change by the user.
    FDockUtils->Restoring = true;
    bool damaged = false;
    // The compound assignment has no short circuit, so the remaining panels are still loaded after
    // one has failed.
    for (const auto &[panel, section] : order)
        damaged |= !LoadDockPanel(QLatin1String(panel), Section(QLatin1String(section)));
    if (damaged) {
        // The default layout: every window floats and the panels are shut.
        for (TDockSite *s : {Tdock, Bdock, LDock, Rdock, WTdock, WBdock}) {
            for (QWidget *c : s->Clients())
                if (auto *w = dynamic_cast<Tbasekmform *>(c))
                    FloatWindow(w);
            SetPanelExtent(*s, PanelMinSize);
        }
        if (FAniman)
            FAniman->MessageDlg(QStringLiteral("The window layout of the project could not be "
                                               "read.\rThe default layout is used."),
                                mtWarning, mbOK);
    }
    FDockUtils->Restoring = false;
}

void TForm1::SaveMainViewLayout(Tcfg &Cfg)
{
    // The same threshold as in UpdateSplitButton: a second view no higher than PanelMinSize counts
    // as closed.
    Cfg.AddBool(QStringLiteral("OneWave"), WCDock2->height() <= PanelMinSize);
    Cfg.AddBool(QStringLiteral("LinkedWF"), WaveGroupsLinked);
    // This is the height of the upper view, while LastSplitY holds that of the lower one; loading
    // has to convert the first.
    Cfg.AddInt64(QStringLiteral("SplitY"), WCDock1->height());
    Cfg.AddInt64(QStringLiteral("LastSplitY"), LastSplitHeight);
}

void TForm1::LoadMainViewLayout(const Tcfg &Cfg)
{
    SetWaveGroupsLinked(Cfg.ReadFlag(QStringLiteral("LinkedWF"), WaveGroupsLinked));
    const int32_t room = WCpanel->height() - WCsplit->handleWidth();
    const int32_t half = room / 2;
    // Bounds a value from the file so that each view keeps PanelMinSize. The inner maximum keeps
    // the range valid when the room is very small.
    const auto limited = [room](int64_t V) {
        return static_cast<int32_t>(
            std::clamp<int64_t>(V, PanelMinSize, std::max(room - PanelMinSize, PanelMinSize)));
    };
    LastSplitHeight = limited(Cfg.ReadInt64(QStringLiteral("LastSplitY"), half));
    auto *second = static_cast<TDockSite *>(WCDock2);
    // A file without this key opens with a single view.
    if (Cfg.ReadFlag(QStringLiteral("OneWave"), true))
        SetPanelExtent(*second, PanelMinSize);
    else
        SetPanelExtent(
            *second,
            UsableSplitHeight(
                limited(room - limited(Cfg.ReadInt64(QStringLiteral("SplitY"), half))), room));
    UpdateSplitButton();
}

} // namespace kel

namespace kel {

namespace {

// The program's name on the top bar; a left drag moves the main window by the pointer's
// steps.
class TLogoBar : public QWidget
{
public:
    explicit TLogoBar(QWidget *Parent) : QWidget(Parent)
    {
        setObjectName(QStringLiteral("kmlogobar"));
        setMinimumWidth(40);
        setCursor(Qt::SizeAllCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QFont f = font();
        f.setBold(true);
        f.setItalic(true);
        f.setPixelSize(16);
        p.setFont(f);
        p.setPen(ToQColor(GetThemeColor(tciTitle)));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Kelmorat"));
    }
    void mousePressEvent(QMouseEvent *Event) override
    {
        if (Event->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(Event);
        // Global coordinates are used because the window moves under the pointer during the drag,
        // which would shift local ones.
        FPoint = Event->globalPosition().toPoint();
        FRecorded = true;
    }
    void mouseMoveEvent(QMouseEvent *Event) override
    {
        // A move counts only after a left press on this widget has stored a starting point.
        if (!(Event->buttons() & Qt::LeftButton) || !FRecorded)
            return;
        const QPoint at = Event->globalPosition().toPoint();
        // Moves by the step since the last event: from (500, 300) to (510, 296) shifts the window
        // by 10 and -4. The point is then renewed, so no step is added twice.
        window()->move(window()->pos() + (at - FPoint));
        FPoint = at;
    }
    void mouseReleaseEvent(QMouseEvent *Event) override
    {
        FPoint = Event->globalPosition().toPoint();
    }

private:
    QPoint FPoint;
    bool FRecorded = false;
};

} // namespace

QWidget *TForm1::BuildLogo(QWidget *Bar)
{
    kmlogobar = new TLogoBar(Bar);
    return kmlogobar;
}

void TForm1::SaveMainFormPos(Tcfg &Cfg)
{
    // A hidden window keeps the placement recorded earlier, and that one is saved.
    if (isVisible())
        GetFormPos(this, MainPlacement, false);
    SaveFormPos(Cfg, QString(), MainPlacement);
}

void TForm1::LoadMainFormPos(const Tcfg &Cfg)
{
    TFormPosRec pos;
    LoadFormPos(Cfg, QString(), pos, true);
    // Files without a placement leave the window where the user has it.
    if (!pos.Valid)
        return;
    MainPlacement = pos;
    ApplyFormPos(this, pos, false, true);
    // The panels take their new sizes before the layout keys read them.
    if (layout())
        layout()->activate();
    if (QWidget *c = centralWidget(); c && c->layout())
        c->layout()->activate();
}

void TForm1::RegisterWindowRequests()
{
    TRequestTable &t = FRequests;
    t.Register(REQ_REFRESHWINDOWS, [this](TRequerecord &, int32_t) {
        if (FSigMan)
            FSigMan->NotifyWindows(nullptr, WM_KM_REFRESH, 1);
    });
    t.Register(REQ_CLOSEWINDOW, [](TRequerecord &Req, int32_t) {
        // The cast gives null for a missing object or one that is not a widget, and the request is
        // then dropped.
        if (auto *w = qobject_cast<QWidget *>(Req.Obj.data()))
            w->close();
    });
    t.Register(REQ_DELETEWINDOW, [this](TRequerecord &Req, int32_t) {
        if (auto *w = qobject_cast<QWidget *>(Req.Obj.data())) {
            // The window is floated before it is closed, so it leaves its dock site or tab first.
            if (FloatWindowHook)
                FloatWindowHook(w);
            w->close();
        }
    });
    t.Register(REQ_RAISEWINDOW, [this](TRequerecord &Req, int32_t) {
        // The value counts trips through the queue. A request with 3 is posted again with 2, then
        // with 1, and raises the window on the third pass; 1 or less raises it at once. This lets
        // requests already queued run first.
        if (--Req.Value > 0) {
            PostRequest(REQ_RAISEWINDOW, Req.Obj, Req.Text, Req.Value, Req.Proc);
        } else if (auto *w = qobject_cast<QWidget *>(Req.Obj.data())) {
            // The window itself, not a namesake, and only while it is still registered.
            if (!IsRegisteredWindow || IsRegisteredWindow(w)) {
                w->raise();
                w->activateWindow();
                w->setFocus();
            }
        }
    });
}

} // namespace kel
