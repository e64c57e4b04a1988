/*
 * Turns clicks, the space key and option buttons on a strip of channel cells into a 64-bit channel
 * mask and reports it inside a value array, with the mask halves in items 1 and 2. An edit changes
 * WorkingMask and then calls the virtual CommitValues, which packs and reports the array, repaints
 * the strip and sends the status text; SetValues goes the other way. SetChannelGrid has to run
 * before Setup, because the channel limit is capped by a grid that starts as 1 x 1 and is never
 * raised by the grid call. SetValues comes last, since SetChannelGrid resets the working selection
 * to channel 0.
 */
#include "acquisition/hwif.h"
#include "acquisition/hwif_controller.h"
#include "acquisition/hwif_options.h"
#include "core/utils_bits.h"
#include "windows/GraphicBox.h"
#include "windows/cfgeditframes.h"

#include <QCheckBox>
#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QToolTip>
#include <bit>

namespace kel {

namespace {

// The caption label covers x 4 to 103 and the options button x 106 to 125, so the strip starts
// just right of both.
constexpr int kStripLeft = 130;
constexpr int kOptionHeight = 49;

// A missing item reads as 0, so an empty or short array shows no flags, no channels and edge 0.
uint32_t ValueAt(const TValArray &Values, size_t I)
{
    return I < Values.size() ? Values[I] : 0;
}

// The halves are joined as unsigned numbers so that bit 31 of the low one does not spread upwards:
// items 0x80000000 and 1 give 0x180000000.
int64_t MaskOf(const TValArray &Values)
{
    return int64_t(uint64_t(ValueAt(Values, 1)) | (uint64_t(ValueAt(Values, 2)) << 32));
}

// The caller must have grown Values to at least three items.
void PutMask(TValArray &Values, int64_t Mask)
{
    Values[1] = uint32_t(uint64_t(Mask));
    Values[2] = uint32_t(uint64_t(Mask) >> 32);
}

// An option parameter that switches a choice off: "0", "false" or "no".
bool Offered(const QStringList &Params, int Index)
{
    // A parameter that is not given leaves the choice on.
    if (Index >= Params.size())
        return true;
    const QString p = Params[Index].trimmed().toLower();
    return p != QStringLiteral("0") && p != QStringLiteral("false") && p != QStringLiteral("no");
}

int32_t IntDef(const QStringList &Params, int Index, int32_t Default)
{
    // Empty text, text that is no number and a number too big for 32 bits all leave ok false and
    // give Default, as does a missing parameter.
    bool ok = false;
    const int32_t v = Index < Params.size() ? Params[Index].trimmed().toInt(&ok) : 0;
    return ok ? v : Default;
}

} // namespace

TMyChanSelect1::TMyChanSelect1(QWidget *ScrollBox) : TCfgEditFrame(ScrollBox)
{
    Panel3 = new QFrame(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    AddPanel(Panel3);
    ChildText = new QLabel(Panel3);
    ChildText->setObjectName(QStringLiteral("ChildText"));
    ChildText->setGeometry(4, 2, kStripLeft - 30, 18);
    Beditoptions = new QToolButton(Panel3);
    Beditoptions->setObjectName(QStringLiteral("Beditoptions"));
    Beditoptions->setToolTip(QStringLiteral("Show Options"));
    Beditoptions->setText(QStringLiteral("..."));
    Beditoptions->setGeometry(kStripLeft - 24, 1, 20, 18);
    ChanSelGrid1 = new TChanSelGrid(Panel3);
    ChanSelGrid1->setObjectName(QStringLiteral("ChanSelGrid1"));
    ChanSelGrid1->move(kStripLeft, 0);
    ChanSelGrid1->installEventFilter(this);
    Panel3->installEventFilter(this);

    panoptions1 = new QFrame(this);
    panoptions1->setObjectName(QStringLiteral("panoptions1"));
    AddPanel(panoptions1);
    PanSelect = AddOptionPanel(QStringLiteral("PanSelect"));
    Bselectall = new QPushButton(QStringLiteral("Select All"), PanSelect);
    Bselectall->setObjectName(QStringLiteral("Bselectall"));
    Bselectall->setToolTip(QStringLiteral("Select All Channels"));
    Bselectall->setGeometry(4, 4, 80, 20);
    Bselectone = new QPushButton(QStringLiteral("Select One"), PanSelect);
    Bselectone->setObjectName(QStringLiteral("Bselectone"));
    Bselectone->setToolTip(QStringLiteral("Clear All Channels but one"));
    Bselectone->setGeometry(4, 25, 80, 20);
    PanSelect->resize(88, kOptionHeight);

    connect(Beditoptions, &QToolButton::clicked, this, [this] {
        if (OptionsOpen)
            HideOptions();
        else
            ShowOptions();
    });
    connect(Bselectall, &QPushButton::clicked, this, [this] { SelectAll(); });
    connect(Bselectone, &QPushButton::clicked, this, [this] { SelectOne(); });
    // A disabled strip ignores clicks, and ClickedCell is -1 when no cell was hit.
    ChanSelGrid1->OnMouseDown = [this](QWidget *, Qt::MouseButton, Qt::KeyboardModifiers, int,
                                       int) {
        if (ChanSelGrid1->isEnabled() && ChanSelGrid1->ClickedCell != -1)
            ToggleChannel(ChanSelGrid1->ClickedCell);
    };
    ChanSelGrid1->OnKeyDown = [this](QKeyEvent *Event) {
        if (Event->key() == Qt::Key_Space && ChanSelGrid1->FocusCell != -1)
            ToggleChannel(ChanSelGrid1->FocusCell);
    };
    ChanSelGrid1->OnMouseMove = [this](QWidget *, Qt::KeyboardModifiers, int X, int) {
        if (!ChanSelGrid1->isEnabled()) {
            ChanSelGrid1->unsetCursor();
            return;
        }
        ChanSelGrid1->setCursor(Qt::PointingHandCursor);
        const int32_t cell = ChanSelGrid1->CellAt(X);
        if (!ChannelOption || cell < 0 || cell >= int32_t(ChannelOption->Channels.size()))
            return;
        const Tvdata &c = ChannelOption->Channels[size_t(cell)];
        const QString hint = c.Flag1 ? c.Text2 : c.Text1;
        // Moving within a cell gives the same hint again, so the tip is only set and shown when
        // the text changes.
        if (hint == FLastHint)
            return;
        FLastHint = hint;
        ChanSelGrid1->setToolTip(hint);
        QToolTip::showText(ChanSelGrid1->mapToGlobal(QPoint(X, 0)), hint, ChanSelGrid1);
    };
    // Without a driver ChannelOption stays null, and the mouse handler above then shows no hints.
    if (TKMobj *k = KMobj(); k && k->Driver())
        ChannelOption = k->Driver()->FindChanOption();
    Relayout();
}

// The panel must be a child of panoptions1, because ArrangeOptionPanels finds the panels by
// walking its children.
QFrame *TMyChanSelect1::AddOptionPanel(const QString &ObjectName)
{
    auto *panel = new QFrame(panoptions1);
    panel->setObjectName(ObjectName);
    AddPanel(panel);
    return panel;
}

QCheckBox *TMyChanSelect1::AddCheckPanel(const QString &PanelName, const QString &BoxName,
                                         const QString &Text, QFrame *&Panel)
{
    Panel = AddOptionPanel(PanelName);
    Panel->resize(130, kOptionHeight);
    auto *box = new QCheckBox(Text, Panel);
    box->setObjectName(BoxName);
    box->setGeometry(4, 14, 122, 20);
    // CommitValues is virtual, so a click here packs the array of the derived kind. FSettingBoxes
    // holds commits back while SetValues fills the boxes.
    connect(box, &QCheckBox::clicked, this, [this] {
        if (!FSettingBoxes)
            CommitValues();
    });
    return box;
}

// Panels follow each other in the order they were created, two pixels apart. With widths 88, 130
// and 130 they start at 2, 92 and 224, and panoptions1 becomes 356 wide.
void TMyChanSelect1::ArrangeOptionPanels()
{
    int x = 2;
    for (QObject *o : panoptions1->children()) {
        auto *panel = qobject_cast<QFrame *>(o);
        // isHidden rather than isVisible: before the frame itself is on screen no child is
        // visible, yet its panels must be placed.
        if (!panel || panel->isHidden())
            continue;
        panel->move(x, 0);
        x += panel->width() + 2;
    }
    panoptions1->resize(std::max(x, 10), kOptionHeight);
    Relayout();
}

void TMyChanSelect1::Setup(const QString &Caption_, int32_t Index, const QStringList &Params_)
{
    Caption = Caption_;
    OptionIndex = Index;
    Params = Params_;
    ChildText->setText(Caption + QLatin1Char(':'));
    MinChannels = IntDef(Params, 0, 1);
    // Without a maximum the grid decides: two pods of nine channels allow 18, and a parameter of
    // 40 is cut to 18 as well.
    MaxChannels =
        std::min(IntDef(Params, 1, std::numeric_limits<int32_t>::max()), Pods * ChannelsPerPod);
    // With a single channel Select All and Select One have nothing to do. Derived kinds decide the
    // visibility again after this call.
    if (MaxChannels == 1) {
        PanSelect->hide();
        Beditoptions->hide();
    }
    ArrangeOptionPanels();
}

// Only shows the values and reports nothing. Bit 0 of item 0 is the inverted flag and bit 1 the
// ignored flag, so 3 sets both.
void TMyChanSelect1::SetValues(const TValArray &Values_)
{
    Values = Values_;
    IsInverted = ValueAt(Values, 0) & 1;
    IsIgnored = ValueAt(Values, 0) & 2;
    WorkingMask = CommittedMask = MaskOf(Values);
    RefreshCells();
    SendStatus();
}

void TMyChanSelect1::FlagStatusText(const QString &Prefix, const QString &Gap, QString &Text)
{
    QString t = Prefix;
    // Flags are named only while the strip has the focus. With no prefix and no flag the text is
    // empty, without even the caption.
    if (ChanSelGrid1->hasFocus()) {
        if (IsIgnored)
            t += QStringLiteral("[Ignored]") + Gap;
        if (IsInverted)
            t += QStringLiteral("[Inverted]") + Gap;
    }
    Text = t.isEmpty() ? QString() : Caption + QStringLiteral(":   ") + t;
}

void TMyChanSelect1::GetStatusText(const QString &Prefix, QString &Text)
{
    FlagStatusText(Prefix, QStringLiteral(" "), Text);
}

// Flips one channel while keeping at least one and at most MaxChannels selected. With a maximum of
// 1 this moves the selection to the clicked cell.
void TMyChanSelect1::ToggleChannel(int32_t Cell)
{
    const int32_t c = std::clamp(Cell, 0, 35);
    const int64_t bit = int64_t(1) << c;
    // Taken before the flip: a single bit is greater than the mask only if it lies above every
    // selected channel.
    const bool above = uint64_t(bit) > uint64_t(WorkingMask);
    WorkingMask ^= bit;
    // The last selected channel cannot be switched off.
    if (WorkingMask == 0)
        WorkingMask = bit;
    // One channel too many drops the end away from the click. With a maximum of 2 and mask 0110,
    // cell 3 gives 1110 and then 1100, while cell 0 gives 0111 and then 0011.
    if (std::popcount(uint64_t(WorkingMask)) > MaxChannels) {
        int64_t high = 0, low = 0;
        GetMaskEndBits(high, low, WorkingMask);
        WorkingMask &= ~(above ? low : high);
    }
    CommitValues();
}

int32_t TMyChanSelect1::GetMarkedCellState(int64_t ChannelBit)
{
    return (MarkedChannels & ChannelBit) ? 3 : 2;
}

void TMyChanSelect1::CommitValues()
{
    CommittedMask = WorkingMask;
    // Grows the array but never cuts it, so items after the third survive an edit.
    if (Values.size() < 3)
        Values.resize(3);
    Values[0] = (IsInverted ? 1u : 0u) | (IsIgnored ? 2u : 0u);
    PutMask(Values, CommittedMask);
    Report(Values);
    RefreshCells();
    SendStatus();
}

// The frame takes the wider of the option panels and the strip, so neither is clipped when the
// options open.
void TMyChanSelect1::UpdateWidth()
{
    const int w = std::max(panoptions1->width(), ChanSelGrid1->geometry().right() - 1);
    Panel3->resize(w, Panel3->height());
    resize(w, height());
}

// Counts below 1 become 1, so the strip keeps at least one cell. Nothing is reported, although the
// working selection changes.
void TMyChanSelect1::SetChannelGrid(int32_t ChannelsPerPod_, int32_t PodCount, int64_t UsedMask,
                                    int64_t MarkedMask)
{
    UsedChannels = UsedMask;
    MarkedChannels = MarkedMask;
    WorkingMask = 1;
    ChannelsPerPod = std::max(1, ChannelsPerPod_);
    Pods = std::max(1, PodCount);
    MaxChannels = std::min(MaxChannels, Pods * ChannelsPerPod);
    Relayout();
}

// The order matters: the strip's height sets Panel3, whose bottom edge places panoptions1, and
// both then give the two heights. A strip 18 high makes Panel3 19 high, puts the options at y 20
// and, with 49 for them, gives an expanded height of 72.
void TMyChanSelect1::Relayout()
{
    ChanSelGrid1->ChannelCount = Pods * ChannelsPerPod;
    ChanSelGrid1->Relayout();
    Panel3->setGeometry(0, 0, Panel3->width(), ChanSelGrid1->height() + 1);
    panoptions1->move(0, Panel3->geometry().bottom() + 2);
    UpdateWidth();
    CollapsedHeight = Panel3->y() + Panel3->height();
    ExpandedHeight = Panel3->height() + panoptions1->height() + 4;
    resize(width(), OptionsOpen ? ExpandedHeight : Panel3->height());
}

// OnBeforeOpen runs while the frame still has its old height, OnAfterOpen once the new height and
// OptionsOpen are set.
void TMyChanSelect1::ShowOptions()
{
    if (OnBeforeOpen)
        OnBeforeOpen(this);
    resize(width(), ExpandedHeight);
    OptionsOpen = true;
    Beditoptions->setToolTip(QString());
    if (OnAfterOpen)
        OnAfterOpen(this);
    update();
}

void TMyChanSelect1::HideOptions()
{
    // panoptions1 is not hidden; it lies below Panel3 and is cut off by the smaller frame.
    resize(width(), CollapsedHeight);
    OptionsOpen = false;
    Beditoptions->setToolTip(QStringLiteral("Show Options"));
    if (OnAfterClose)
        OnAfterClose(this);
    update();
}

// Takes the lowest MaxChannels channels, so a limit of 4 gives 1111, whether or not the driver has
// them available.
void TMyChanSelect1::SelectAll()
{
    const int32_t n = std::clamp(MaxChannels, 1, 63);
    WorkingMask = ((int64_t(1) << n) - 1) | 1;
    RefreshCells();
    CommitValues();
}

// Keeps channel 0, whichever channels were selected before.
void TMyChanSelect1::SelectOne()
{
    WorkingMask = 1;
    RefreshCells();
    CommitValues();
}

void TMyChanSelect1::RefreshCells()
{
    // Without a driver the strip is told that no channel is available, but still gets the
    // selection.
    int64_t available = 0;
    if (TKMobj *k = KMobj(); k && k->Driver())
        available = int64_t(k->Driver()->ChannelMask);
    ChanSelGrid1->SetChannels(IsIgnored, available, WorkingMask);
}

void TMyChanSelect1::SendStatus()
{
    if (!OnStatusText)
        return;
    QString text;
    GetStatusText(QString(), text);
    OnStatusText(text);
}

bool TMyChanSelect1::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == ChanSelGrid1 || Watched == Panel3) {
        if (Event->type() == QEvent::FocusIn) {
            SetFocused(true);
            SendStatus();
        } else if (Event->type() == QEvent::FocusOut) {
            SetFocused(false);
            // The empty text clears the status line when the focus leaves.
            if (OnStatusText)
                OnStatusText(QString());
            ChanSelGrid1->update();
        }
    }
    return TCfgEditFrame::eventFilter(Watched, Event);
}

// chanselect

TMyOldChanSelect1::TMyOldChanSelect1(QWidget *ScrollBox) : TMyChanSelect1(ScrollBox)
{
    // The ignore panel is created first and so stands left of the invert panel.
    myignore = AddCheckPanel(QStringLiteral("Panignore"), QStringLiteral("myignore"),
                             QStringLiteral("Disable / Ignore"), Panignore);
    myinvert = AddCheckPanel(QStringLiteral("Paninvert"), QStringLiteral("myinvert"),
                             QStringLiteral("Invert  Channels"), Paninvert);
    ArrangeOptionPanels();
}

// Parameters 2 and 3 offer inversion and ignoring. The panels are arranged again at the end
// because their visibility changes after the base has placed them.
void TMyOldChanSelect1::Setup(const QString &Caption_, int32_t Index, const QStringList &Params_)
{
    TMyChanSelect1::Setup(Caption_, Index, Params_);
    InvertOffered = Offered(Params, 2);
    IgnoreOffered = Offered(Params, 3);
    Paninvert->setVisible(InvertOffered);
    Panignore->setVisible(IgnoreOffered);
    PanSelect->setVisible(MaxChannels != 1);
    Beditoptions->setVisible(MaxChannels != 1 || InvertOffered || IgnoreOffered);
    ArrangeOptionPanels();
}

void TMyOldChanSelect1::SetValues(const TValArray &Values_)
{
    TMyChanSelect1::SetValues(Values_);
    FSettingBoxes = true;
    // A stored flag whose choice is not offered shows as unchecked, and the next commit writes it
    // as 0.
    myinvert->setChecked(InvertOffered && (ValueAt(Values, 0) & 1));
    myignore->setChecked(IgnoreOffered && (ValueAt(Values, 0) & 2));
    FSettingBoxes = false;
}

void TMyOldChanSelect1::GetStatusText(const QString &Prefix, QString &Text)
{
    FlagStatusText(Prefix, QStringLiteral("  "), Text);
}

// Packs without reporting, so that a derived kind can add its own item before the single report.
// Four items are ensured because item 3 is where that one goes.
void TMyOldChanSelect1::BuildValues()
{
    CommittedMask = WorkingMask;
    if (Values.size() < 4)
        Values.resize(4);
    Values[0] = (InvertOffered && myinvert->isChecked() ? 1u : 0u) |
                (IgnoreOffered && myignore->isChecked() ? 2u : 0u);
    PutMask(Values, CommittedMask);
}

// Does not call the base version, which would take the flags from the fields instead of the boxes
// and report a second time.
void TMyOldChanSelect1::CommitValues()
{
    BuildValues();
    Report(Values);
    RefreshCells();
    SendStatus();
}

// CHANDATSELECT

TMyDatChanSelect1::TMyDatChanSelect1(QWidget *ScrollBox) : TMyOldChanSelect1(ScrollBox)
{
    mysamplemode = AddCheckPanel(QStringLiteral("Pansamplemode"), QStringLiteral("mysamplemode"),
                                 QStringLiteral("Sync to Clock"), Pansamplemode);
    Pansamplemode->hide();
    ArrangeOptionPanels();
}

void TMyDatChanSelect1::SetValues(const TValArray &Values_)
{
    TMyOldChanSelect1::SetValues(Values_);
    FSettingBoxes = true;
    // The box carries item 3 from SetValues to the next commit. Only 1 checks it, so a stored 2
    // comes back as 0.
    mysamplemode->setChecked(ValueAt(Values, 3) == 1);
    FSettingBoxes = false;
}

void TMyDatChanSelect1::CommitValues()
{
    BuildValues();
    Values[3] = mysamplemode->isChecked() ? 1 : 0;
    Report(Values);
    RefreshCells();
    SendStatus();
}

// CHANCLKSELECT

TMyClkChanSelect1::TMyClkChanSelect1(QWidget *ScrollBox) : TMyChanSelect1(ScrollBox)
{
    PanSelect->hide();
    Panedge = AddOptionPanel(QStringLiteral("Panedge"));
    Panedge->resize(200, kOptionHeight);
    const QString texts[] = {QStringLiteral("Rising"), QStringLiteral("Falling"),
                             QStringLiteral("Both")};
    // The tag is at once the edge value and the index into RBedge and LabRG, while object names
    // count from 1.
    for (int tag = 0; tag < 3; ++tag) {
        auto *button = new QRadioButton(Panedge);
        button->setObjectName(QStringLiteral("RBedge%1").arg(tag + 1));
        button->setGeometry(4 + 66 * tag, 16, 17, 14);
        auto *label = new TClickLabel(texts[tag], Panedge);
        label->setObjectName(QStringLiteral("LabRG%1").arg(tag + 1));
        label->setGeometry(22 + 66 * tag, 14, 44, 18);
        connect(button, &QRadioButton::clicked, this, [this, tag] { SetEdge(tag); });
        label->OnClick = [this, tag] { SetEdge(tag); };
        RBedge.push_back(button);
        LabRG.push_back(label);
    }
    ArrangeOptionPanels();
}

void TMyClkChanSelect1::Setup(const QString &Caption_, int32_t Index, const QStringList &Params_)
{
    TMyChanSelect1::Setup(Caption_, Index, Params_);
    // The clock is one channel whatever the parameters say. Parameter 4 decides whether the edge
    // can be chosen.
    MinChannels = MaxChannels = 1;
    EdgeChoice = Offered(Params, 4);
    PanSelect->hide();
    Panedge->setVisible(EdgeChoice);
    Beditoptions->setVisible(EdgeChoice);
    ArrangeOptionPanels();
}

void TMyClkChanSelect1::SetValues(const TValArray &Values_)
{
    Values = Values_;
    IsInverted = IsIgnored = false;
    WorkingMask = CommittedMask = MaskOf(Values);
    Edge = int32_t(ValueAt(Values, 3));
    ClockMode = ValueAt(Values, 4) == 1;
    // Mask and ClockMode must be in place by now, because SetEdge may commit them. LastEdge starts
    // at -1, so the first stored edge, such as 0, is reported at once; later calls report only a
    // different edge.
    SetEdge(Edge);
    RefreshCells();
    SendStatus();
}

void TMyClkChanSelect1::GetStatusText(const QString &Prefix, QString &Text)
{
    QString t = Prefix;
    // Any edge other than 0 and 1 reads as both.
    if (ChanSelGrid1->hasFocus())
        t += Edge == 0   ? QStringLiteral("[Edge/Rising]  ")
             : Edge == 1 ? QStringLiteral("[Edge/Falling]  ")
                         : QStringLiteral("[Edge/Both]  ");
    Text = t.isEmpty() ? QString() : Caption + QStringLiteral(":   ") + t;
}

void TMyClkChanSelect1::CommitValues()
{
    CommittedMask = WorkingMask;
    IsInverted = IsIgnored = false;
    // Items 0 and 5 are made room for but not written here, so values stored there stay as they
    // are.
    if (Values.size() < 6)
        Values.resize(6);
    PutMask(Values, CommittedMask);
    Values[3] = uint32_t(Edge);
    Values[4] = ClockMode ? 1 : 0;
    Report(Values);
    RefreshCells();
    SendStatus();
}

void TMyClkChanSelect1::SetEdge(int32_t E)
{
    // Stops a repeated click on the same edge, or the same stored edge, from being reported again.
    if (E == LastEdge)
        return;
    LastEdge = Edge = E;
    // An edge outside 0 to 2 checks no button but is still kept and committed.
    if (E >= 0 && E < int32_t(RBedge.size()))
        RBedge[size_t(E)]->setChecked(true);
    CommitValues();
}

} // namespace kel
