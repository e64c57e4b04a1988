/*
 * Turns clicks, the Space key and two buttons into a channel mask, one bit per cell of the strip.
 * The strip's callbacks find the cell and pass it to ToggleChannel; that method, SelectAll and
 * SelectOne store the new bitmask and finish in MaskChanged, which redraws the strip and then
 * informs the owner. Setup loads a mask from outside and redraws without calling updateMask, so
 * loading is not reported as an edit. Relayout derives the size of the whole frame from the strip,
 * whose cell count is probes times pods.
 */
#include "settings/editors/SEbitSel.h"

#include "acquisition/hwif.h"
#include "acquisition/hwif_controller.h"
#include "acquisition/hwif_options.h"
#include "settings/editors/sigedittheme.h"
#include "windows/GraphicBox.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolTip>

namespace kel {

namespace {
constexpr int kStripLeft = 159;
constexpr int64_t kChannelBits = (int64_t(1) << 36) - 1;
} // namespace

TSigEditBitSel1::TSigEditBitSel1(QWidget *Parent) : QFrame(Parent)
{
    setObjectName(QStringLiteral("SigEditBitSel"));
    resize(728, 45);
    Panel3 = new QFrame(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setGeometry(0, 0, 465, 20);
    Panel3->setAutoFillBackground(true);
    ChildText = new QLabel(QStringLiteral("Name"), Panel3);
    ChildText->setObjectName(QStringLiteral("ChildText"));
    ChildText->setGeometry(4, 0, 129, 20);
    ChildText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ChildText->installEventFilter(this);
    ChanSelGrid1 = new TChanSelGrid(Panel3);
    ChanSelGrid1->setObjectName(QStringLiteral("ChanSelGrid1"));
    ChanSelGrid1->move(kStripLeft, 0);
    ChanSelGrid1->installEventFilter(this);
    panoptions1 = new QFrame(this);
    panoptions1->setObjectName(QStringLiteral("panoptions1"));
    panoptions1->setGeometry(0, 22, 465, 27);
    PanSelect = new QFrame(panoptions1);
    PanSelect->setObjectName(QStringLiteral("PanSelect"));
    PanSelect->setGeometry(161, 0, 180, 27);
    Bselectall = new QPushButton(QStringLiteral("Select All"), PanSelect);
    Bselectall->setObjectName(QStringLiteral("Bselectall"));
    Bselectall->setToolTip(QStringLiteral("Select All Channels"));
    Bselectall->setGeometry(2, 3, 84, 21);
    Bselectone = new QPushButton(QStringLiteral("Select One"), PanSelect);
    Bselectone->setObjectName(QStringLiteral("Bselectone"));
    Bselectone->setToolTip(QStringLiteral("Clear All Channels but one"));
    Bselectone->setGeometry(90, 3, 84, 21);
    connect(Bselectall, &QPushButton::clicked, this, [this] { SelectAll(); });
    connect(Bselectone, &QPushButton::clicked, this, [this] { SelectOne(); });
    ChanSelGrid1->OnMouseDown = [this](QWidget *, Qt::MouseButton, Qt::KeyboardModifiers, int X,
                                       int) { BitGridMouseDown(X); };
    ChanSelGrid1->OnKeyDown = [this](QKeyEvent *Event) { BitGridKeyPress(Event->key()); };
    ChanSelGrid1->OnMouseMove = [this](QWidget *, Qt::KeyboardModifiers, int X, int) {
        BitGridMouseMove(X);
    };
    SigEditColour(this);
    SigEditColour(Panel3, GetThemeColor(tciSignalBG), GetThemeColor(tciFont));
    SigEditColour(panoptions1);
    // The option record is looked up once, here, and not owned. It stays null without a driver,
    // and BitGridMouseMove then shows no channel hints.
    if (TKMobj *k = KMobj(); k && k->Driver())
        ChannelOption = k->Driver()->FindChanOption();
    Relayout();
}

// maxbit has to be set before this call, because the visibility of the two buttons is decided from
// it here and is not revisited by Setprobes or SetPods. Counts below 1 are raised to 1, so the
// strip keeps at least one cell.
void TSigEditBitSel1::Setup(int32_t Probes, int32_t PodsCount, int64_t UsedMask, int64_t Mask)
{
    UsedChannels = UsedMask;
    bitmask = Mask;
    FProbes = std::max(1, Probes);
    FPods = std::max(1, PodsCount);
    Relayout();
    PanSelect->setVisible(maxbit > 1);
    showMask();
}

void TSigEditBitSel1::Setprobes(int32_t Value)
{
    FProbes = std::max(1, Value);
    Relayout();
}

void TSigEditBitSel1::SetPods(int32_t Value)
{
    FPods = std::max(1, Value);
    Relayout();
}

void TSigEditBitSel1::showMask()
{
    ChanSelGrid1->SetChannels(ChanSelGrid1->ReadOnly, 0, bitmask);
}

void TSigEditBitSel1::ToggleChannel(int32_t N)
{
    if (N < 0 || N > 35)
        return;
    const int64_t bit = int64_t(1) << N;
    if (maxbit != 1) {
        // Flipping bit 2 of 0101 gives 0001 and is accepted. Flipping bit 0 of 0001 gives 0, which
        // is refused: control falls through and sets that same bit again, so the selection does
        // not become empty. The AND also drops bits above channel 35 that Setup may have brought
        // in.
        const int64_t candidate = (bitmask ^ bit) & kChannelBits;
        if (candidate != 0) {
            bitmask = candidate;
            MaskChanged();
            return;
        }
    }
    bitmask = bit;
    MaskChanged();
}

void TSigEditBitSel1::SelectAll()
{
    // The clamp keeps the shift below within 1 to 36 bits; a maxbit of 4 gives the mask 1111,
    // channels 0 to 3.
    const int32_t n = std::clamp(maxbit, 1, 36);
    bitmask = n >= 64 ? -1 : (int64_t(1) << n) - 1;
    MaskChanged();
}

void TSigEditBitSel1::SelectOne()
{
    bitmask = 1;
    MaskChanged();
}

void TSigEditBitSel1::MaskChanged()
{
    // The strip is redrawn before the owner is called, and the hint is asked for last, so
    // GetHintText runs after updateMask has returned.
    showMask();
    if (updateMask)
        updateMask(bitmask);
    if (updateHint) {
        QString hint;
        GetHintText(hint);
        updateHint(hint);
    }
}

// The base class has no hint of its own, so updateHint receives an empty text unless a derived
// class overrides this.
void TSigEditBitSel1::GetHintText(QString &Text)
{
    Text.clear();
}

void TSigEditBitSel1::Relayout()
{
    // The count must be set before the grid lays itself out, since the heights below are taken
    // from the grid's result.
    ChanSelGrid1->ChannelCount = FProbes * FPods;
    ChanSelGrid1->Relayout();
    Panel3->resize(Panel3->width(), ChanSelGrid1->height() + 1);
    // QRect's bottom is the last row inside, so plus 2 leaves one free row. With a Panel3 of
    // height 21 the bottom is 20 and the options start at 22; 27 rows of options then end at 49,
    // which is the 21 + 27 + 1 set below.
    panoptions1->move(0, Panel3->geometry().bottom() + 2);
    adjustDisplayWidth();
    resize(width(), Panel3->height() + panoptions1->height() + 1);
}

void TSigEditBitSel1::adjustDisplayWidth()
{
    // The options panel sets the minimum width; a strip that reaches further right widens both
    // Panel3 and the frame.
    const int w = std::max(panoptions1->width(), ChanSelGrid1->geometry().right() - 1);
    Panel3->resize(w, Panel3->height());
    resize(w, height());
}

void TSigEditBitSel1::BitGridKeyPress(int Key)
{
    if (Key == Qt::Key_Space && ChanSelGrid1->FocusCell != -1)
        ToggleChannel(ChanSelGrid1->FocusCell);
}

// The position is ignored: the cell comes from ClickedCell, which the grid must have set before it
// raises OnMouseDown. -1 stands for no cell.
void TSigEditBitSel1::BitGridMouseDown(int)
{
    if (ChanSelGrid1->isEnabled() && ChanSelGrid1->ClickedCell != -1)
        ToggleChannel(ChanSelGrid1->ClickedCell);
}

void TSigEditBitSel1::BitGridMouseMove(int X)
{
    const int32_t cell = ChanSelGrid1->CellAt(X);
    if (cell < 0) {
        ChanSelGrid1->unsetCursor();
        return;
    }
    if (ChanSelGrid1->isEnabled())
        ChanSelGrid1->setCursor(Qt::PointingHandCursor);
    else
        ChanSelGrid1->unsetCursor();
    // Clearing FLastHint along with the tool tip makes the next cell that has a hint count as a
    // change, even if its text is the one shown before.
    if (!ChannelOption || cell >= int32_t(ChannelOption->Channels.size())) {
        FLastHint.clear();
        ChanSelGrid1->setToolTip(QString());
        return;
    }
    const Tvdata &c = ChannelOption->Channels[size_t(cell)];
    const QString hint = c.Flag1 ? c.Text2 : c.Text1;
    // Mouse moves within one cell arrive in quick succession; leaving here on an unchanged text
    // avoids hiding and reopening the tip each time.
    if (hint == FLastHint)
        return;
    FLastHint = hint;
    QToolTip::hideText();
    ChanSelGrid1->setToolTip(hint);
    QToolTip::showText(ChanSelGrid1->mapToGlobal(QPoint(X, 0)), hint, ChanSelGrid1);
}

// Watches the name label and the strip, which receive their own enter and leave events as child
// widgets. The event is only observed and goes on to the base class, so the children still handle
// it.
bool TSigEditBitSel1::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::Enter && updateHint) {
        QString hint;
        GetHintText(hint);
        updateHint(hint);
    } else if (Event->type() == QEvent::Leave) {
        if (Watched == ChanSelGrid1)
            ChanSelGrid1->update();
        if (updateHint)
            updateHint(QString());
    }
    return QFrame::eventFilter(Watched, Event);
}

void TSigEditBitSel1::enterEvent(QEnterEvent *Event)
{
    if (updateHint) {
        QString hint;
        GetHintText(hint);
        updateHint(hint);
    }
    QFrame::enterEvent(Event);
}

void TSigEditBitSel1::leaveEvent(QEvent *Event)
{
    if (updateHint)
        updateHint(QString());
    QFrame::leaveEvent(Event);
}

} // namespace kel
