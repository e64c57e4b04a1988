/*
 * Provides the base dialog for editing one signal with a preview of the result. The constructor
 * builds and connects the controls, SetSignal attaches the signal, and the first showEvent fills
 * the controls while Loading holds back their handlers. Edits are written straight into the
 * signal; most then pass through UpdatePreviewData, which decodes if the preview is on and
 * otherwise sets RedecodePending. TryAccept checks the name and the channel counts before closing,
 * while CancelEdit closes without restoring old values itself. Derived editors override steps such
 * as Redecode, StateModeToggled and CreateBitSelectors.
 */
#include "settings/editors/signaleditbase.h"

#include "acquisition/hwif.h"
#include "acquisition/hwif_controller.h"
#include "core/LAData.h"
#include "core/channelmodes.h"
#include "core/dialogtypes.h"
#include "core/foldermacros.h"
#include "core/foldertools.h"
#include "core/shellglobals.h"
#include "coreui/animateman.h"
#include "coreui/themebutton.h"
#include "settings/editors/SEbitSel.h"
#include "settings/editors/modeexframe.h"
#include "settings/editors/ploteditseries.h"
#include "settings/editors/rtfviewer.h"
#include "settings/editors/sigedittheme.h"
#include "signals/sigevents.h"
#include "signals/sigman.h"
#include "signals/signaltypes.h"
#include "waveview/kmwavegridwin.h"
#include "windows/ChanSelhdr.h"
#include "windows/GraphicBox.h"
#include "windows/kelmcolorsel.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kel {

namespace {

// A scroll area whose viewport keeps side margins (the frame width of the box it follows).
class THeaderScroll : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;
    // setViewportMargins is protected in Qt, so it takes a subclass to reach it.
    void SetSideMargins(int Margin) { setViewportMargins(Margin, 0, Margin, 0); }
};

// Without a capture this is 0, and with an empty buffer -1, so a signal whose limit is 0 counts as
// finished in both cases.
int lastTransitionIndex(const TSignal &S)
{
    return S.CapturePresent() ? S.Buffer()->Count - 1 : 0;
}

// With 1000 transitions the last index is 999: a limit of 400 leaves work to do, a limit of 999
// does not.
bool stillToProcess(const TSignal &S)
{
    return S.ProcessingLimit < lastTransitionIndex(S);
}

// Makes a strip with a horizontal layout of its own. It is not added to the parent's layout; the
// caller does that, and so decides its position.
QWidget *row(QWidget *Parent, const char *Name)
{
    auto *w = new QWidget(Parent);
    w->setObjectName(QLatin1String(Name));
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(4, 2, 4, 2);
    return w;
}

// The check box gets a panel around it, handed back through Out, so that the whole entry can be
// shown or hidden. Row must already have a layout.
QCheckBox *flagPanel(QWidget *Row, const char *Panel, const char *Box, const QString &Text,
                     QWidget *&Out)
{
    Out = new QWidget(Row);
    Out->setObjectName(QLatin1String(Panel));
    auto *l = new QHBoxLayout(Out);
    l->setContentsMargins(0, 0, 8, 0);
    auto *c = new QCheckBox(Text, Out);
    c->setObjectName(QLatin1String(Box));
    l->addWidget(c);
    Row->layout()->addWidget(Out);
    return c;
}

QPushButton *button(QWidget *Parent, const char *Name, const QString &Text, const QString &Hint)
{
    auto *b = new QPushButton(Text, Parent);
    b->setObjectName(QLatin1String(Name));
    b->setToolTip(Hint);
    if (Parent->layout())
        Parent->layout()->addWidget(b);
    return b;
}

// The destructor also restores the cursor when decoding throws. Copying is disabled because each
// copy would take one more cursor off Qt's stack.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace

// The type name becomes a file name, so one with a path separator or ".." is refused and the
// search stays inside the two folders. The program folder comes first: a file there hides one of
// the same name in the user folder. An empty result means there are no notes.
QString SignalNotesPath(const QString &TypeName)
{
    if (TypeName.isEmpty() || TypeName.contains(QLatin1Char('/')) ||
        TypeName.contains(QLatin1Char('\\')) || TypeName.contains(QStringLiteral("..")))
        return {};
    const QString file = TypeName + QStringLiteral(".rtf");
    for (const QString &folder : {ProgramPluginFolder, UserPluginFolder}) {
        if (folder.isEmpty())
            continue;
        const QString path = QDir(folder).filePath(file);
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

// For the group "Data" with 1 and 8 the text is "Data must have between 1 and 8 channels
// selected", followed by a carriage return.
QString ChannelCountMessage(const QString &Group, int32_t Min, int32_t Max)
{
    return Group + QStringLiteral(" must have between ") + QString::number(Min) +
           QStringLiteral(" and ") + QString::number(Max) + QStringLiteral(" channels selected") +
           QLatin1Char('\r');
}

// Everything here is built before a signal is attached, so the handlers must cope with a null
// Signal. The plot pages, the preview strip and the channel rows depend on the signal and are made
// later.
TSigBaseEdit::TSigBaseEdit(const TSigEditEnvironment &Env_, QWidget *Owner)
    : QDialog(Owner), Env(Env_)
{
    setObjectName(QStringLiteral("SigBaseEdit"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowOpacity(235.0 / 255.0);
    SigEditColour(this);
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(2, 2, 2, 2);
    main->setSpacing(2);

    PanTitle = row(this, "PanTitle");
    SigEditColour(PanTitle, GetThemeColor(tciTitle), GetThemeColor(tciTitleText));
    LabTitle = new QLabel(QStringLiteral("  Signal Editor"), PanTitle);
    LabTitle->setObjectName(QStringLiteral("LabTitle"));
    PanTitle->layout()->addWidget(LabTitle);
    Bclose = button(PanTitle, "Bclose", QStringLiteral("X"), QStringLiteral("Close"));
    Bclose->setFixedSize(22, 20);
    // The window has no frame and so no system title bar; eventFilter uses these two widgets to
    // drag it.
    PanTitle->installEventFilter(this);
    LabTitle->installEventFilter(this);
    main->addWidget(PanTitle);

    QWidget *nameRow = row(this, "PanName");
    auto *nameLabel = new QLabel(QStringLiteral("  Name"), nameRow);
    nameLabel->setObjectName(QStringLiteral("Label6"));
    nameRow->layout()->addWidget(nameLabel);
    EditName = new QLineEdit(nameRow);
    EditName->setObjectName(QStringLiteral("EditName"));
    EditName->installEventFilter(this);
    nameRow->layout()->addWidget(EditName);
    main->addWidget(nameRow);

    QWidget *flags = row(this, "Panel5");
    Chkdisable =
        flagPanel(flags, "Pandisable", "Chkdisable", QStringLiteral("Disable  Signal"), Pandisable);
    ChkInvert =
        flagPanel(flags, "Paninvert", "ChkInvert", QStringLiteral("Invert  Signal"), Paninvert);
    Chkstateclock = flagPanel(flags, "Panstateclock", "Chkstateclock",
                              QStringLiteral("State Mode Capture"), Panstateclock);
    ChkPlot = flagPanel(flags, "Panplot", "ChkPlot", QStringLiteral("Plot Output"), Panplot);
    Panstateclock->hide();
    Panplot->hide();
    static_cast<QHBoxLayout *>(flags->layout())->addStretch();
    main->addWidget(flags);

    QWidget *previewRow = row(this, "Panel4");
    auto *pl = static_cast<QHBoxLayout *>(previewRow->layout());
    auto *previewCaption = new QLabel(QStringLiteral("Preview Changes"), previewRow);
    pl->addWidget(previewCaption);
    CBpreview = new QCheckBox(previewRow);
    CBpreview->setObjectName(QStringLiteral("CBpreview"));
    pl->addWidget(CBpreview);
    Brefresh = button(previewRow, "Brefresh", QStringLiteral("Refresh"), QString());
    LDbutton = button(previewRow, "LDbutton", QStringLiteral("Goto @ Reference"), QString());
    LDwarning = new QLabel(
        QStringLiteral("Preview started at the beginning of data for faster editor updates. "),
        previewRow);
    LDwarning->setObjectName(QStringLiteral("LDwarning"));
    LDwarning->hide();
    pl->addWidget(LDwarning);
    pl->addStretch();
    main->addWidget(previewRow);

    Pan_examples = new QWidget(this);
    Pan_examples->setObjectName(QStringLiteral("Pan_examples"));
    Pan_examples->setMinimumHeight(88);
    main->addWidget(Pan_examples);

    PageControlOptions = new QTabWidget(this);
    PageControlOptions->setObjectName(QStringLiteral("PageControlOptions"));
    TabSignalCfg = new QWidget;
    TabSignalCfg->setObjectName(QStringLiteral("TabSignalCfg"));
    SigEditColour(TabSignalCfg);
    auto *tl = new QVBoxLayout(TabSignalCfg);
    tl->setContentsMargins(2, 2, 2, 2);
    tl->addWidget(new QLabel(QStringLiteral("Decode Options"), TabSignalCfg));
    CScrollbox = new QScrollArea(TabSignalCfg);
    CScrollbox->setObjectName(QStringLiteral("CScrollbox"));
    COptions = new QWidget;
    SigEditColour(COptions);
    CScrollbox->setWidget(COptions);
    CScrollbox->setMinimumHeight(0);
    // Stays hidden for signals without decode options; TSigParseEdit shows it in its constructor.
    CScrollbox->hide();
    tl->addWidget(CScrollbox);
    tl->addWidget(new QLabel(QStringLiteral("Channel Options"), TabSignalCfg));
    LabChanSelHint = new QLabel(TabSignalCfg);
    LabChanSelHint->setObjectName(QStringLiteral("LabChanSelHint"));
    tl->addWidget(LabChanSelHint);
    // The channel numbers scroll sideways with the channel rows below them.
    auto *hdrScroll = new THeaderScroll(TabSignalCfg);
    HdrScroll = hdrScroll;
    HdrScroll->setObjectName(QStringLiteral("HdrScroll"));
    HdrScroll->setFrameShape(QFrame::NoFrame);
    // The header has no visible bars of its own and is moved only through the connection to
    // ScrollBox2.
    HdrScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    HdrScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ChanSelHdr11 = new TChanSelHdr1;
    ChanSelHdr11->setObjectName(QStringLiteral("ChanSelHdr11"));
    HdrScroll->setWidget(ChanSelHdr11);
    tl->addWidget(HdrScroll);
    ScrollBox2 = new QScrollArea(TabSignalCfg);
    ScrollBox2->setObjectName(QStringLiteral("ScrollBox2"));
    ChannelBox = new QWidget;
    SigEditColour(ChannelBox);
    ScrollBox2->setWidget(ChannelBox);
    tl->addWidget(ScrollBox2, 1);
    // The rows sit inside the frame of their box; the numbers stand as far in.
    hdrScroll->SetSideMargins(ScrollBox2->frameWidth());
    // The link goes one way, from the rows to the header. Qt clips setValue to the range of the
    // receiving bar, so the header must be at least as wide as the rows for the offsets to agree.
    connect(ScrollBox2->horizontalScrollBar(), &QScrollBar::valueChanged,
            HdrScroll->horizontalScrollBar(), &QScrollBar::setValue);
    PageControlOptions->addTab(TabSignalCfg, QStringLiteral("Channels and Decoding"));
    // All four panels are made for every signal; SetSignal adds one, four or none of them to the
    // tab control.
    for (int i = 0; i < 4; ++i) {
        // Owned by the form until a plot page shows it on its tab.
        auto *tab = new QWidget(this);
        tab->hide();
        tab->setObjectName(QStringLiteral("PanPPD%1").arg(i + 1));
        SigEditColour(tab);
        PlotTabs.push_back(tab);
    }
    main->addWidget(PageControlOptions, 1);

    QWidget *colours = row(this, "Panel7");
    Sigcolorbox = new TOurPaintBox(colours);
    Sigcolorbox->setObjectName(QStringLiteral("Sigcolorbox"));
    Sigcolorbox->setToolTip(QStringLiteral("Select Signal Color (non-plot color)"));
    Sigcolorbox->setFixedSize(40, 20);
    SigBGcolorbox = new TOurPaintBox(colours);
    SigBGcolorbox->setObjectName(QStringLiteral("SigBGcolorbox"));
    SigBGcolorbox->setToolTip(QStringLiteral("Select Signal Background Color"));
    SigBGcolorbox->setFixedSize(40, 20);
    colours->layout()->addWidget(Sigcolorbox);
    colours->layout()->addWidget(SigBGcolorbox);
    Bresetsigcolors = button(colours, "Bresetsigcolors", QStringLiteral("Reset Signal Colors"),
                             QStringLiteral("Reset To Theme Colors"));
    static_cast<QHBoxLayout *>(colours->layout())->addStretch();
    main->addWidget(colours);

    BtnPanel = row(this, "BtnPanel");
    Bpinout = button(BtnPanel, "Bpinout", QStringLiteral("Cable Connector Pinout"),
                     QStringLiteral("Show Analyzer Channel Layout"));
    Bhelp = button(BtnPanel, "Bhelp", QStringLiteral("Help"),
                   QStringLiteral("Show Signal Configuration Information"));
    static_cast<QHBoxLayout *>(BtnPanel->layout())->addStretch();
    Bcancel = button(BtnPanel, "Bcancel", QStringLiteral("Cancel"),
                     QStringLiteral("Cancel Changes and Close"));
    Btn_ok = button(BtnPanel, "Btn_ok", QStringLiteral("OK"), QString());
    Btn_ok->setAutoDefault(false);
    Bcancel->setAutoDefault(false);
    main->addWidget(BtnPanel);

    // The colour is looked up at paint time, so after a change an update() of the box is enough.
    // Clicks pass tag 1 for the signal colour and 2 for the background, as ColorChanged expects.
    const auto paintColour = [this](TOurPaintBox *Box, bool Background) {
        Box->OnPaint = [this, Box, Background](QPainter &P) {
            if (!Signal)
                return;
            P.setPen(ToQColor(GetThemeColor(tciFont)));
            P.setBrush(ToQColor(Background ? Signal->BgColor : Signal->Color));
            // The outline of a rectangle drawn by Qt reaches one pixel past its width and height,
            // hence the -1 to keep it inside the box.
            P.drawRect(0, 0, Box->width() - 1, Box->height() - 1);
        };
        Box->OnMouseUp = [this, Background](QWidget *, Qt::MouseButton, Qt::KeyboardModifiers, int,
                                            int) { ChooseColor(Background ? 2 : 1); };
    };
    paintColour(Sigcolorbox, false);
    paintColour(SigBGcolorbox, true);

    // Creation: the preview preference, the large-capture warning, the analyser's channels.
    PreviewOn = SignalEditPreview;
    // Set before the handlers are connected, so the stored preference does not run PreviewToggled.
    CBpreview->setChecked(PreviewOn);
    LDwarning->setVisible(LargeCapture);
    if (TKMobj *k = KMobj(); k && k->Driver())
        ChannelOption = k->Driver()->FindChanOption();

    connect(Btn_ok, &QPushButton::clicked, this, [this] { TryAccept(); });
    // The X in the title accepts just as OK does, including the channel check; Cancel and Escape
    // are the ways to abandon the dialog.
    connect(Bclose, &QPushButton::clicked, this, [this] { TryAccept(); });
    connect(Bcancel, &QPushButton::clicked, this, [this] { CancelEdit(); });
    // textEdited fires for edits by the user but not for setText, so LoadControls and the
    // correction inside NameEdited do not trigger it again.
    connect(EditName, &QLineEdit::textEdited, this, [this](const QString &T) { NameEdited(T); });
    connect(EditName, &QLineEdit::returnPressed, this, [this] { TryAccept(); });
    // flagChanged runs the inner lambda only with a signal attached and loading finished, so the
    // lambda can use Signal without a check.
    connect(ChkInvert, &QCheckBox::toggled, this,
            [this](bool On) { flagChanged([&] { Signal->Inverted = On; }); });
    connect(Chkdisable, &QCheckBox::toggled, this,
            [this](bool On) { flagChanged([&] { Signal->SetEnabled(!On); }); });
    connect(Chkstateclock, &QCheckBox::toggled, this, [this](bool On) { StateModeToggled(On); });
    connect(ChkPlot, &QCheckBox::toggled, this,
            [this](bool On) { flagChanged([&] { Signal->ShowAsPlot = On; }); });
    connect(CBpreview, &QCheckBox::toggled, this, [this](bool On) { PreviewToggled(On); });
    connect(Brefresh, &QPushButton::clicked, this, [this] { RefreshClicked(); });
    connect(LDbutton, &QPushButton::clicked, this, [this] {
        if (PreviewStrip)
            PreviewStrip->GotoReference();
    });
    connect(Bresetsigcolors, &QPushButton::clicked, this, [this] { ResetColors(); });
    connect(Bhelp, &QPushButton::clicked, this, [this] { ShowHelp(); });
    connect(Bpinout, &QPushButton::clicked, this, [this] {
        QWidget *p = Env.ShowPinout ? Env.ShowPinout() : nullptr;
        // Beside the modal editor the window must stay usable: it goes with the editor, which
        // frees it anyway.
        if (p && isModal() && p->parentWidget() != this) {
            // Passing the flags keeps it a window and not an embedded child. Qt hides a widget
            // when its parent changes, so it has to be shown again.
            p->setParent(this, p->windowFlags());
            p->show();
        }
    });
    resize(760, 640);
}

// LiveLevelsReceiver is shared, so it is cleared only if it still points to this dialog's header,
// which is about to be deleted. Another editor's header is left in place.
TSigBaseEdit::~TSigBaseEdit()
{
    if (Env.ClosePinout)
        Env.ClosePinout();
    if (LiveLevelsReceiver == ChanSelHdr11)
        LiveLevelsReceiver = nullptr;
}

// A null signal is ignored and the previous one stays. Each call appends plot pages, so a dialog
// is meant to get one signal, before it is shown.
void TSigBaseEdit::SetSignal(TSignal *Signal_)
{
    if (!Signal_)
        return;
    Signal = Signal_;
    QString type;
    Signal->GetSigTypeName(type);
    setWindowTitle(QStringLiteral("Edit ") + type + QStringLiteral(" Signal Properties"));
    LabTitle->setText(QStringLiteral("  Signal Editor - ") + type);
    Panplot->setVisible(Signal->HasPlots());
    if (Signal->HasPlots()) {
        // Signal type 1 has a single plot series; the other types with plots get a page for each
        // of the four panels.
        const int pages = Signal->GetSigType() == 1 ? 1 : 4;
        for (int i = 0; i < pages; ++i) {
            CreatePlotPage(PlotTabs[size_t(i)], i);
            PageControlOptions->addTab(PlotTabs[size_t(i)],
                                       QStringLiteral("Plot Series %1").arg(i + 1));
        }
    }
}

void TSigBaseEdit::CreatePlotPage(QWidget *Panel, int32_t Series)
{
    auto *page = new TPlotSeriesEdit(this, QStringLiteral("TABSERDAT"), Series, Signal, Panel);
    page->OnChange = [this](TPlotEditopbase *) { CommitChanges(); };
    if (Signal->GetSigType() == 1)
        page->Pandataselect->hide();
    PlotPages.push_back(page);
}

// Setting the check boxes fires their handlers, and flagChanged drops those calls only while
// Loading is set. This therefore has to run before showEvent clears the flag.
void TSigBaseEdit::LoadControls()
{
    if (!Signal)
        return;
    EditName->setText(Signal->Name);
    EditName->selectAll();
    // NameEdited compares lengths with this text to tell typing from pasting, so it must match the
    // box from the start.
    FLastName = Signal->Name;
    CreatePreviewStrip();
    ChkInvert->setChecked(Signal->Inverted);
    Chkdisable->setChecked(!Signal->Enabled);
    ChkPlot->setChecked(Signal->ShowAsPlot);
    Chkstateclock->setChecked(Signal->StateMode);
    SetupChannelHeader();
    ScrollBox2->horizontalScrollBar()->setValue(0);
    // Lets pending layout and paint events finish before the preview is drawn. It also lets user
    // input through, so handlers may already have run when it returns.
    QApplication::processEvents();
    RefreshPreview();
    update();
}

// Without a preview view the strip is still created, but gets no view, display mode or group
// label. Returns the strip's height, at least 24.
int TSigBaseEdit::CreatePreviewStrip()
{
    PreviewStrip = new Tmodeframe1(Pan_examples, Env.Parrot);
    PreviewStrip->move(0, 0);
    PreviewStrip->Signal = Signal;
    PreviewStrip->Pending = StartPending;
    if (Twavegridwin *view = Env.PreviewView ? Env.PreviewView() : nullptr) {
        PreviewStrip->SetView(view);
        PreviewStrip->DisplayMode = view->Model().GetDisplayMode(Signal);
        QString mode;
        Signal->GetRadixName(PreviewStrip->DisplayMode, mode);
        PreviewStrip->Modetext->setText(mode);
        // Groups count from 0 in the view and from 1 on screen, so group 0 is shown as 1.
        PreviewStrip->LabWaveNumber->setText(QStringLiteral("WaveForm Group: ") +
                                             QString::number(view->LinkGroup() + 1));
    }
    PreviewStrip->OnRangeChanged = [this](Tmodeframe1 *) { PreviewRangeChanged(); };
    PreviewStrip->show();
    return std::max(PreviewStrip->height(), 24);
}

// The order matters: probes and pods are set first because CreateBitSelectors reads the header's
// grid position and width to line up its rows. The header is registered for live levels last, once
// it is complete.
void TSigBaseEdit::SetupChannelHeader()
{
    ChanSelHdr11->Setprobes(ProbesPerPod);
    ChanSelHdr11->bitmask = Signal->BitMask;
    ChanSelHdr11->SetPods(PodCount);
    ChanSelHdr11->setFixedHeight(std::max(ChanSelHdr11->height(), 20));
    HdrScroll->setFixedHeight(ChanSelHdr11->height());
    ChanSelHdr11->PodGrid1->SetShadeMask(ChannelModeMask(0, ProbesPerPod * PodCount));
    ChanSelHdr11->PodGrid1->update();
    CreateBitSelectors();
    LiveLevelsReceiver = ChanSelHdr11;
}

void TSigBaseEdit::CreateBitSelectors()
{
    const uint8_t type = Signal->GetSigType();
    // Types 0 and 1 and signals of at most one bit get a single row for the whole mask; the others
    // get one row for each channel group.
    const bool single = type == 0 || type == 1 || Signal->GetMaxBits() == 1;
    const int groups = single ? 1 : Signal->GetChanGroupCount();
    // Channels taken by other signals; the signal's own are left out so that its current choice
    // does not count as taken.
    const int64_t used = Env.SigMan ? Env.SigMan->GetUsedChannelsExcept(Signal) : 0;
    int top = 1;
    int width = 0;
    for (int g = 0; g < groups; ++g) {
        auto *s = new TSigEditBitSel1(ChannelBox);
        s->setProperty("group", g);
        s->maxbit = single ? Signal->GetMaxBits() : Signal->GetChanGroupMaxBits(g);
        s->minbit = single ? Signal->GetMinBits() : Signal->GetChanGroupMinBits(g);
        QString name;
        if (single) {
            name = QStringLiteral("Data:  ");
        } else {
            Signal->GetChanGroupName(g, name);
            name = QStringLiteral("  ") + name + QStringLiteral(":");
        }
        s->ChildText->setText(name);
        s->Setup(ProbesPerPod, PodCount, used,
                 single ? Signal->BitMask : Signal->GetChanGroupMask(g));
        s->updateHint = [this](const QString &T) { ShowChannelHint(T); };
        s->updateMask = [this](int64_t M) { SetChannelMask(M); };
        // Puts the row's cells under the matching numbers of the header.
        s->ChanSelGrid1->move(ChanSelHdr11->PodGrid1->x(), s->ChanSelGrid1->y());
        s->adjustDisplayWidth();
        s->move(0, top);
        s->show();
        // Rows are stacked with one pixel between them: two rows 20 high land at 1 and 22.
        top += s->height() + 1;
        width = std::max(width, s->width());
        BitSelectors.push_back(s);
    }
    ChannelBox->resize(std::max(width, 10), std::max(top, 10));
    // As wide as the rows and the room of their box's vertical scroll bar, so that both scroll
    // to the same offsets.
    ChanSelHdr11->resize(std::max(ChanSelHdr11->width(), ChannelBox->width()) +
                             ScrollBox2->verticalScrollBar()->sizeHint().width(),
                         ChanSelHdr11->height());
}

void TSigBaseEdit::SetChannelMask(int64_t Mask)
{
    Signal->SetBitMask(Mask);
    // Taken from the signal and not from Mask, so the header shows what the signal really holds
    // after SetBitMask.
    ChanSelHdr11->bitmask = Signal->BitMask;
    if (UpdatePreviewData())
        RefreshPreview();
}

// Used by the plot pages. The signal manager is told only when the preview was updated; with the
// preview off the change just waits in RedecodePending.
void TSigBaseEdit::CommitChanges()
{
    if (UpdatePreviewData()) {
        RefreshPreview();
        if (Env.SigMan)
            Env.SigMan->SignalChanged(Env.SigMan->IndexOfSignal(Signal), SIGEV_SIGNALEDITED);
    }
}

// Returns true only when Redecode was called, which tells the caller to refresh the preview. While
// the controls are loading nothing is done or marked as pending.
bool TSigBaseEdit::UpdatePreviewData()
{
    if (Loading || !Signal)
        return false;
    if (!PreviewOn) {
        // With the preview off the edit costs no decoding time; RefreshClicked or PreviewToggled
        // catches up later because RedecodePending is set.
        Signal->PreviewProcessedTo = -1;
        RedecodePending = true;
        return false;
    }
    Redecode();
    // A disabled signal leaves nothing pending here, even if its limit is short of the capture's
    // end.
    RedecodePending = Signal->Enabled && stillToProcess(*Signal);
    return true;
}

void TSigBaseEdit::Redecode()
{
    if (!Signal)
        return;
    // A limit beyond the preview is pulled back to its end: with a preview limit of 2000, a
    // processing limit of 50000 becomes 2000, while one of 500 stays.
    if (Signal->PreviewLimit < Signal->ProcessingLimit) {
        Signal->ProcessingLimit = Signal->PreviewLimit;
        Signal->PreviewProcessedTo = Signal->PreviewLimit;
    }
    // Its channels may have changed, or it was made after the capture.
    Signal->CheckCaptureChannels();
    // Has to follow the channel check, so that decoding works on the channels the signal uses now.
    Signal->ProcessCapture();
}

void TSigBaseEdit::RefreshPreview()
{
    if (PreviewStrip)
        PreviewStrip->RepaintBox();
}

// Does not decode; it only brings RedecodePending up to date for the new range, so that the
// Refresh button knows whether there is work.
void TSigBaseEdit::PreviewRangeChanged()
{
    if (!Signal)
        return;
    if (!Signal->Enabled)
        RedecodePending = true;
    if (PreviewOn)
        RedecodePending = stillToProcess(*Signal);
}

void TSigBaseEdit::ShowChannelHint(const QString &Text)
{
    LabChanSelHint->setText(Text);
}

// Common path for the check boxes: the change is made, then the preview follows. Change runs
// before this returns, so callers may capture their locals by reference.
void TSigBaseEdit::flagChanged(const std::function<void()> &Change)
{
    if (!Signal || Loading)
        return;
    Change();
    if (UpdatePreviewData())
        RefreshPreview();
}

// Runs on each edit of the box, cleans the text and stores it in the signal at once, so the
// preview and the signal list show the name while it is typed.
void TSigBaseEdit::NameEdited(const QString &Text)
{
    if (!Signal)
        return;
    const int caret = EditName->cursorPosition();
    // A typed full stop or blank at the end stays (the next character may follow it); a
    // pasted text and the name at OK lose a trailing one.
    const bool pasted = Text.size() > FLastName.size() + 1;
    // The added x shields the last character from being trimmed as a trailing one and is cut off
    // again. Typing "Clk." after "Clk" therefore keeps the full stop, while a text that grows by
    // two or more characters is cleaned as it stands.
    const QString clean =
        pasted ? SanitizeFileName(Text) : SanitizeFileName(Text + QLatin1Char('x')).chopped(1);
    FLastName = clean;
    if (clean != Text) {
        EditName->setText(clean);
        // setText puts the caret at the end, so its old place is restored, limited to the length
        // of the cleaned text.
        EditName->setCursorPosition(std::min(caret, int(clean.size())));
    }
    Signal->Name = clean;
    if (Env.SigMan)
        Env.SigMan->RevalidateSignal(Env.SigMan->IndexOfSignal(Signal), SIGEV_RENAMED);
    RefreshPreview();
}

// The choice is also stored in the shared preference, which the next editor reads on creation.
// Switching the preview on catches up with edits made while it was off.
void TSigBaseEdit::PreviewToggled(bool On)
{
    SignalEditPreview = On;
    PreviewOn = On;
    if (On && RedecodePending && Signal) {
        Redecode();
        RedecodePending = false;
    }
    RefreshPreview();
}

// Works with the preview switched off too, which makes it the way to see pending edits on demand.
void TSigBaseEdit::RefreshClicked()
{
    if (RedecodePending && Signal) {
        WaitCursor wait;
        Redecode();
        RedecodePending = false;
    }
    RefreshPreview();
}

void TSigBaseEdit::StateModeToggled(bool On)
{
    flagChanged([&] { Signal->StateMode = On; });
}

// Tag 1 is the signal colour and tag 2 the background. It also serves as the callback of the
// colour picker, so it must work while that dialog is open.
void TSigBaseEdit::ColorChanged(TColor Color, int32_t Tag)
{
    if (!Signal)
        return;
    if (Tag == 1)
        Signal->Color = Color;
    else if (Tag == 2)
        Signal->BgColor = Color;
    RefreshPreview();
    (Tag == 1 ? Sigcolorbox : SigBGcolorbox)->update();
}

void TSigBaseEdit::ChooseColor(int32_t Tag)
{
    if (!Signal)
        return;
    // Only the low 24 bits, the colour itself, go to the picker.
    const TColor initial = (Tag == 1 ? Signal->Color : Signal->BgColor) & 0xFFFFFF;
    const int r = RunColorPicker(
        this, Tag == 1 ? QStringLiteral("Signal Color") : QStringLiteral("Signal Background Color"),
        initial, Tag, [this](TColor C, int32_t T) { ColorChanged(C, T); });
    // The callback may already have written trial colours into the signal, so any result but OK
    // puts the starting colour back.
    if (r != mrOk)
        ColorChanged(initial, Tag);
}

void TSigBaseEdit::ResetColors()
{
    if (!Signal)
        return;
    Signal->Color = Signal->DefaultColor;
    Signal->BgColor = Signal->DefaultBgColor;
    Sigcolorbox->update();
    SigBGcolorbox->update();
    RefreshPreview();
}

// Returns false and leaves the dialog open if a channel group has too few or too many channels.
// Without a signal there is nothing to check and it closes at once.
bool TSigBaseEdit::TryAccept()
{
    if (!Signal) {
        done(mrOk);
        return true;
    }
    // Noted before closing, so that whoever opened the dialog can see that part of the capture is
    // not decoded yet.
    if (Signal->Enabled && stillToProcess(*Signal))
        RedecodePending = true;
    // Cleaned without the shielding used while typing, so a full stop or blank left at the end
    // goes now.
    if (const QString clean = SanitizeFileName(Signal->Name); clean != Signal->Name) {
        Signal->Name = clean;
        EditName->setText(clean);
    }
    Signal->GetBitCount();
    const int groups = Signal->GetChanGroupCount();
    for (int g = 0; g < groups; ++g) {
        if (Signal->IsChanGroupIgnored(g))
            continue;
        const int n = Signal->GetChanGroupBitCount(g);
        const int lo = Signal->GetChanGroupMinBits(g), hi = Signal->GetChanGroupMaxBits(g);
        // Both bounds are allowed values: with 1 and 8, counts of 0 and 9 are refused. The first
        // group that fails ends the check, so one message appears at a time.
        if (n < lo || n > hi) {
            QString name;
            Signal->GetChanGroupName(g, name);
            const QString msg = ChannelCountMessage(name, lo, hi);
            // Without a message window the dialog still refuses to close, only silently.
            if (Animan())
                Animan()->ShowMessage(msg);
            return false;
        }
    }
    done(mrOk);
    return true;
}

void TSigBaseEdit::CancelEdit()
{
    if (Signal && Signal->Enabled && stillToProcess(*Signal))
        RedecodePending = true;
    done(mrCancel);
}

// Returns false when there is nothing to show, and ShowHelp then gives its message. The viewer is
// created on first use, kept for later calls and owned by this dialog.
bool TSigBaseEdit::ShowSignalNotes()
{
    if (!Signal)
        return false;
    QString type;
    Signal->GetSigTypeName(type);
    const QString path = SignalNotesPath(type);
    if (path.isEmpty())
        return false;
    if (!NotesForm)
        NotesForm = new TRTFform(this);
    // The file can disappear between the search and this call. The viewer is then removed and the
    // pointer cleared, so the next call starts afresh.
    if (!NotesForm->SetFile(path)) {
        delete NotesForm;
        NotesForm = nullptr;
        return false;
    }
    NotesForm->show();
    return true;
}

void TSigBaseEdit::ShowHelp()
{
    if (ShowSignalNotes())
        return;
    if (Animan())
        Animan()->TitledMessageDlg(QStringLiteral("Additional information is not available."),
                                   QStringLiteral("Signal/Plugin/Parser Information"),
                                   mtInformation, mbOK);
}

void TSigBaseEdit::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // Qt sends a show event every time the dialog appears again; loading twice would add a second
    // preview strip and second channel rows.
    if (FShown)
        return;
    FShown = true;
    if (Env.ClosePinout)
        Env.ClosePinout();
    // Ends the loading phase when the block is left, even by an exception. Handlers may have
    // changed RedecodePending during loading, so it is set back to its starting value.
    struct Finish
    {
        TSigBaseEdit *E;
        ~Finish()
        {
            E->Loading = false;
            E->RedecodePending = E->StartPending;
        }
    };
    {
        // The inner block ends before the test below, which needs Loading cleared and
        // RedecodePending restored.
        Finish finish{this};
        LoadControls();
    }
    // A new or re-enabled signal has not been processed over the capture yet: the preview
    // shows it at once rather than after the first edit.
    if (PreviewOn && RedecodePending && Signal && Signal->Enabled) {
        Redecode();
        // Worked out again, because decoding may have stopped at the end of the preview with more
        // of the capture to come.
        RedecodePending = stillToProcess(*Signal);
        RefreshPreview();
    }
}

void TSigBaseEdit::keyPressEvent(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_Escape) {
        // QDialog's own handling of Escape would close the dialog without the bookkeeping in
        // CancelEdit.
        CancelEdit();
        return;
    }
    // The key is used up here unless the name box has the focus, where it has to move the caret.
    if (Event->key() == Qt::Key_Right && !EditName->hasFocus()) {
        Event->accept();
        return;
    }
    QDialog::keyPressEvent(Event);
}

bool TSigBaseEdit::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == EditName && Event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(Event);
        static const QString bad = QStringLiteral("\"'*,/:;<>?\\|");
        // Catches single typed characters; a pasted text is cleaned in NameEdited instead.
        // Returning true keeps the original character from being inserted after the underscore.
        if (k->text().size() == 1 && bad.contains(k->text())) {
            EditName->insert(QStringLiteral("_")); // reported as an edit
            return true;
        }
    }
    if (Watched == PanTitle || Watched == LabTitle) {
        if (Event->type() == QEvent::MouseButtonPress) {
            auto *m = static_cast<QMouseEvent *>(Event);
            if (m->button() == Qt::LeftButton)
                FDragAnchor = m->globalPosition().toPoint();
        } else if (Event->type() == QEvent::MouseMove) {
            auto *m = static_cast<QMouseEvent *>(Event);
            // An anchor of (-1, -1) means that no drag is under way, so a move without a press on
            // the title is ignored.
            if ((m->buttons() & Qt::LeftButton) && FDragAnchor != QPoint(-1, -1)) {
                const QPoint now = m->globalPosition().toPoint();
                // Moves by the distance since the last event: with the window at (100, 100), an
                // anchor of (300, 50) and the mouse at (310, 55) it goes to (110, 105). The anchor
                // then has to follow, or the same distance would be added again with the next
                // event.
                move(pos() + now - FDragAnchor);
                FDragAnchor = now;
            }
        } else if (Event->type() == QEvent::MouseButtonRelease) {
            FDragAnchor = QPoint(-1, -1);
        }
    }
    // Title bar events are passed on, so the widgets still get their normal handling during a
    // drag.
    return QDialog::eventFilter(Watched, Event);
}

} // namespace kel
