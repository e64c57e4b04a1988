/*
 * Lets the user edit ID, skew and filter of the analyser's channels in an edit copy of the
 * driver's record. The controls write into the copy and call Commit, and RefreshChannel carries
 * the copy back into the controls. Setting a control from code fires the same signals as the user
 * does, so the FGuard flags must be up while code fills the controls. A list selection or the
 * wheel moves FCurrent through SetCurrentChannel, which ends in RefreshChannel. With virtual
 * channels, that refresh first rebuilds the diagram and derives Flag1 from it, then fills the
 * fields that depend on Flag1.
 */
#include "settings/options/hwchanop.h"

#include "acquisition/hwif.h"
#include "coreui/themebutton.h"
#include "settings/options/hwoptionlooks.h"
#include "windows/GraphicBox.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QStyledItemDelegate>
#include <QWheelEvent>

namespace kel {

QColor ProbeColor(int32_t N)
{
    static const QColor colors[9] = {{128, 64, 64}, {255, 0, 0},     {255, 128, 0},
                                     {255, 255, 0}, {0, 255, 0},     {0, 255, 255},
                                     {128, 0, 128}, {128, 128, 128}, {255, 255, 255}};
    // The second modulo brings negative numbers into the table: for N = -1, N % 9 is -1, adding 9
    // gives 8, and the last colour is used. N = 10 gives index 1, the same colour as channel 1.
    return colors[((N % 9) + 9) % 9];
}

namespace {

// Widths in pixels of the first four columns, shared by the headings and the row painter so that
// both line up. They add up to 259, which leaves 81 of the 340-pixel panel for the fifth heading.
constexpr int kCellWidths[] = {40, 137, 41, 41};

// One row of the channel list: number with its probe colour, ID, skew, filter, badge.
class TChannelDelegate : public QStyledItemDelegate
{
public:
    TChannelDelegate(THWOpChannels *Frame) : QStyledItemDelegate(Frame), FFrame(Frame) {}

    void paint(QPainter *P, const QStyleOptionViewItem &Option,
               const QModelIndex &Index) const override
    {
        QStyleOptionViewItem o = Option;
        o.text.clear();
        // The base class draws background and selection. The list items carry empty strings, so it
        // draws no text under the cells painted below.
        QStyledItemDelegate::paint(P, o, Index);
        // Cell values come from the edit copy, so edits not yet applied show at once; the number
        // of the first channel comes from the driver's record.
        const auto *rec = dynamic_cast<ThwoCHANRec *>(FFrame->Edit.Copy());
        const auto *drv = dynamic_cast<ThwoCHANRec *>(FFrame->DriverRecord());
        const int i = Index.row();
        if (!rec || !drv || i < 0 || i >= int(rec->Channels.size()))
            return;
        const Tvdata &c = rec->Channels[size_t(i)];
        const QRect r = Option.rect;
        P->save();
        P->setPen(Option.state & QStyle::State_Selected ? Option.palette.highlightedText().color()
                                                        : Option.palette.text().color());
        const QString texts[] = {QString::number(drv->Value1 + i), c.Text1,
                                 QString::number(c.Value2), QString::number(c.Value3)};
        int x = r.left();
        for (int k = 0; k < 4; ++k) {
            const QRect cell(x, r.top(), kCellWidths[k], r.height());
            P->drawText(cell.adjusted(4, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, texts[k]);
            if (k == 0) {
                // The swatch is a square 4 pixels lower than the row, at the right end of the
                // number cell. In a row 20 pixels high it is 16 wide and starts 22 pixels from the
                // row's left edge.
                const int s = r.height() - 4;
                P->fillRect(QRect(cell.right() - s - 1, r.top() + 2, s, s),
                            ProbeColor(drv->Value1 + i));
            }
            x += kCellWidths[k];
            P->setPen(Qt::gray);
            P->drawLine(x - 1, r.top(), x - 1, r.bottom());
            P->setPen(Option.state & QStyle::State_Selected
                          ? Option.palette.highlightedText().color()
                          : Option.palette.text().color());
        }
        // After the loop x stands behind the fourth cell, 259 pixels from the left, so the badge
        // falls under the fifth heading.
        if (c.Flag1) {
            const int w = P->fontMetrics().horizontalAdvance(QLatin1Char('V')) + 4;
            const QRect badge(x + 4, r.top() + 1, w, r.height() - 2);
            P->fillRect(badge, Option.palette.highlight());
            P->setPen(Qt::black);
            P->drawRect(badge);
            P->setPen(Option.palette.highlightedText().color());
            P->drawText(badge, Qt::AlignCenter, QStringLiteral("V"));
        }
        P->restore();
    }

private:
    THWOpChannels *FFrame;
};

} // namespace

THWOpChannels::THWOpChannels(QWidget *Owner, THWOptionRecClass *Record, TKMHW *Driver)
    : THWOpObBase1(Owner, Record, Driver)
{
    Caplabel = NewCaptionLabel(wallboard, QRect(1, 1, 336, 24), QStringLiteral("vchan:  "));
    NewTextLabel(wallboard, QRect(24, 34, 108, 18), QStringLiteral("Physical Channel ID:"), true);
    Editchanid = new QLineEdit(wallboard);
    Editchanid->setObjectName(QStringLiteral("Editchanid"));
    Editchanid->setGeometry(134, 32, 171, 22);
    Editchanid->setToolTip(QStringLiteral("Edit Channel ID"));
    NewTextLabel(wallboard, QRect(24, 62, 60, 18), QStringLiteral("Skew"), true);
    Labskew = NewValueBox(wallboard, QRect(24, 80, 81, 18), QStringLiteral("0 ns"));
    skewbar = NewTrackbar(wallboard, QRect(128, 71, 185, 41));
    skewbar->setObjectName(QStringLiteral("skewbar"));
    skewbar->setRange(-64, 64);
    skewbar->setPageStep(1);
    skewbar->setTickInterval(8);
    skewbar->setToolTip(QStringLiteral("Change Skew for selected channel(s)"));
    NewTextLabel(wallboard, QRect(24, 118, 60, 18), QStringLiteral("Filter"), true);
    Labfilter = NewValueBox(wallboard, QRect(24, 136, 81, 18), QStringLiteral("0 ns"));
    filterbar = NewTrackbar(wallboard, QRect(128, 127, 185, 41));
    filterbar->setObjectName(QStringLiteral("filterbar"));
    filterbar->setRange(-12, 12);
    filterbar->setPageStep(1);
    filterbar->setToolTip(QStringLiteral("Change Filter for selected channel(s)"));
    auto *panel = new QWidget(wallboard);
    panel->setGeometry(24, 182, 340, 332);
    int x = 0;
    const char *heads[] = {"CH#", "Channel ID:", "Skew", "Filter", "Virtual Logic"};
    for (int k = 0; k < 5; ++k) {
        // The last heading takes whatever the four fixed columns leave: 340 - 259 = 81 pixels.
        const int w = k < 4 ? kCellWidths[k] : 340 - x;
        NewTextLabel(panel, QRect(x + 2, 0, w - 2, 18), QString::fromLatin1(heads[k]), true);
        x += w;
    }
    SelectList = new QListWidget(panel);
    SelectList->setObjectName(QStringLiteral("SelectList"));
    SelectList->setGeometry(0, 18, 321, 314);
    SelectList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    SelectList->setUniformItemSizes(true);
    SelectList->setItemDelegate(new TChannelDelegate(this));
    NewTextLabel(wallboard, QRect(24, 518, 400, 18),
                 QStringLiteral("( Use Control+click, Shift+click or Click+Drag to edit multiple "
                                "channels )"));

    // Created before the labels and the edit that lie on it, because later siblings stack above
    // earlier ones in Qt.
    auto *top = new TOurPaintBox(wallboard);
    vedittopbox = top;
    vedittopbox->setObjectName(QStringLiteral("vedittopbox"));
    vedittopbox->setGeometry(360, 32, 385, 97);
    vedittopbox->setFocusPolicy(Qt::NoFocus);
    // Draws the left, top and right edges but no bottom one: the diagram box starts at y = 128, on
    // this box's last pixel row, and the two look like one panel.
    top->OnPaint = [this](QPainter &P) {
        const int w = vedittopbox->width(), h = vedittopbox->height();
        P.fillRect(vedittopbox->rect(), palette().color(QPalette::Window));
        P.setPen(ToQColor(ClBtnShadow));
        P.drawLine(0, h - 1, 0, 0);
        P.drawLine(0, 0, w - 1, 0);
        P.drawLine(w - 1, 0, w - 1, h - 1);
        P.setPen(Qt::black);
        P.drawLine(w - 2, 1, w - 2, h - 1);
    };
    StaticText7 = NewTextLabel(wallboard, QRect(372, 44, 124, 18),
                               QStringLiteral("Virtual Channel ID:"), true);
    editvchanid = new QLineEdit(wallboard);
    editvchanid->setObjectName(QStringLiteral("editvchanid"));
    editvchanid->setGeometry(500, 42, 230, 22);
    editvchanid->setToolTip(QStringLiteral("Edit Virtual Channel ID"));
    StaticText8 = NewTextLabel(wallboard, QRect(372, 86, 124, 18),
                               QStringLiteral("Virtual Logic Formula:"), true);
    labvlformula = NewTextLabel(wallboard, QRect(500, 86, 230, 18), QStringLiteral("n/a"));
    labvlformula->setObjectName(QStringLiteral("labvlformula"));
    VChanbox = new TVChanBox(this, wallboard);
    VChanbox->setGeometry(360, 128, 385, 385);
    showvchanhints = new QCheckBox(QStringLiteral("Hints"), wallboard);
    showvchanhints->setObjectName(QStringLiteral("showvchanhints"));
    showvchanhints->setGeometry(400, 518, 56, 20);
    showvchanhints->setChecked(true);
    Bclearsingle = new QPushButton(QStringLiteral("Clear Virtual Channel"), wallboard);
    Bclearsingle->setObjectName(QStringLiteral("Bclearsingle"));
    Bclearsingle->setGeometry(460, 516, 130, 24);
    Bclearsingle->setDefault(true);
    Bclearall = new QPushButton(QStringLiteral("Clear All Virtual Channels"), wallboard);
    Bclearall->setObjectName(QStringLiteral("Bclearall"));
    Bclearall->setGeometry(595, 516, 150, 24);
    // Hidden until SetupControls knows whether the driver supports virtual channels.
    for (QWidget *w : virtualArea())
        w->setVisible(false);
    resize(758, 547);
    // textChanged also fires when RefreshChannel calls setText. Without FGuardId the "Multiple
    // Channels Selected..." text or another channel's ID could be taken for user input.
    QObject::connect(Editchanid, &QLineEdit::textChanged, this, [this](const QString &T) {
        ThwoCHANRec *c = copy();
        if (FGuardId || !c || FCurrent < 0 || FMulti)
            return;
        Tvdata &ch = c->Channels[size_t(FCurrent)];
        if (T == ch.Text1)
            return;
        ch.Text1 = T;
        Commit(true);
    });
    QObject::connect(skewbar, &QSlider::valueChanged, this, [this](int P) { barChange(true, P); });
    QObject::connect(filterbar, &QSlider::valueChanged, this,
                     [this](int P) { barChange(false, P); });
    QObject::connect(SelectList, &QListWidget::itemSelectionChanged, this,
                     [this] { SelectListClick(); });
    // The virtual ID can be written only while the channel is virtual. For a real channel the
    // field shows the physical ID, which must not end up in Text2.
    QObject::connect(editvchanid, &QLineEdit::textChanged, this, [this](const QString &T) {
        ThwoCHANRec *c = copy();
        if (FGuardVid || !c || FCurrent < 0 || FCurrent >= int(c->Channels.size()) || FMulti)
            return;
        Tvdata &ch = c->Channels[size_t(FCurrent)];
        if (!ch.Flag1 || T == ch.Text2)
            return;
        ch.Text2 = T;
        Commit(true);
    });
    QObject::connect(Bclearsingle, &QPushButton::clicked, this, [this] { clearClick(false); });
    QObject::connect(Bclearall, &QPushButton::clicked, this, [this] { clearClick(true); });
    QObject::connect(showvchanhints, &QCheckBox::toggled, this,
                     [this](bool On) { VChanbox->HintsEnabled = On; });
}

// The one list of widgets that are shown or hidden together; a widget added to the virtual half
// has to be entered here too.
std::vector<QWidget *> THWOpChannels::virtualArea() const
{
    return {vedittopbox, StaticText7,    editvchanid,  StaticText8, labvlformula,
            VChanbox,    showvchanhints, Bclearsingle, Bclearall};
}

// With a first channel of 16 and index 3 the number is 19. Without a current channel FCurrent is
// -1, so the result is one below the first number; callers have to check the index themselves.
int THWOpChannels::ChannelNumber() const
{
    const ThwoCHANRec *rec = ChannelRecord();
    return (rec ? rec->Value1 : 0) + FCurrent;
}

// Starts the frame afresh from its record: selection and pointer state go first, then the list is
// filled and channel 0 chosen.
void THWOpChannels::SetupControls()
{
    FSelection.clear();
    FMulti = false;
    FCurrent = -1;
    if (auto *rec = DriverRecord())
        Caplabel->setText(rec->Caption);
    VChanbox->ResetState();
    showvchanhints->setChecked(true);
    FVirtual = Driver() && Driver()->VirtualChannels;
    for (QWidget *w : virtualArea())
        w->setVisible(FVirtual);
    if (FVirtual)
        VChanbox->LayoutDiagram();
    ThwoCHANRec *c = copy();
    // Filling the list and choosing a row emit itemSelectionChanged; the guard keeps
    // SelectListClick from moving FCurrent while the list is only partly set up.
    FGuardList = true;
    SelectList->clear();
    if (c && !c->Channels.empty()) {
        // The items are mere placeholders, one per channel; TChannelDelegate takes the row index
        // and reads the values from the copy.
        for (size_t i = 0; i < c->Channels.size(); ++i)
            SelectList->addItem(QString());
        SetCurrentChannel(0);
        SelectList->setCurrentRow(0);
    }
    FGuardList = false;
    // Needed for a record without channels, where SetCurrentChannel was not called and the
    // controls would still show old values.
    RefreshChannel();
}

// The wrapping at both ends is what step relies on. With 8 channels, index 8 becomes 0 and index
// -1 becomes 7; with no channels FCurrent is -1.
void THWOpChannels::SetCurrentChannel(int Index)
{
    ThwoCHANRec *c = copy();
    const int count = c ? int(c->Channels.size()) : 0;
    if (count == 0) {
        FCurrent = -1;
    } else if (Index >= count) {
        FCurrent = 0;
    } else if (Index < 0) {
        FCurrent = count - 1;
    } else {
        FCurrent = Index;
    }
    RefreshChannel();
}

// Brings every control in line with the copy and FCurrent. It also destroys and rebuilds the
// diagram objects when virtual channels are on, so it must not run while one of those objects is
// still executing a method.
void THWOpChannels::RefreshChannel()
{
    ThwoCHANRec *c = copy();
    const bool have = c && FCurrent >= 0 && FCurrent < int(c->Channels.size());
    if (FVirtual) {
        // The order matters: the flag is computed from the objects' states, and refreshVirtualArea
        // then reads the flag.
        VChanbox->BuildDiagram();
        VChanbox->LoadObjectStates();
        UpdateVirtualFlag();
        refreshVirtualArea(have);
    }
    FGuardId = true;
    if (FMulti) {
        Editchanid->setText(QStringLiteral("Multiple Channels Selected..."));
        Editchanid->setEnabled(false);
    } else {
        // Without channels the edit shows nothing from any channel.
        Editchanid->setText(have ? c->Channels[size_t(FCurrent)].Text1 : QString());
        Editchanid->setEnabled(have);
    }
    FGuardId = false;
    // setValue clamps to the slider's range and emits valueChanged. Under the guard a stored skew
    // of 100 moves the bar to 64 but is not overwritten, and the label still says 100 ns.
    FGuardBars = true;
    const int skew = have ? c->Channels[size_t(FCurrent)].Value2 : 0;
    const int filter = have ? c->Channels[size_t(FCurrent)].Value3 : 0;
    skewbar->setValue(skew);
    filterbar->setValue(filter);
    Labskew->setText(QString::number(skew) + QStringLiteral(" ns"));
    Labfilter->setText(QString::number(filter) + QStringLiteral(" ns"));
    FGuardBars = false;
    if (FVirtual)
        VChanbox->update();
    SelectList->viewport()->update();
}

// In a multiple selection the whole virtual half is disabled, since its logic belongs to a single
// channel. Otherwise a real channel shows its physical ID in a disabled edit and "n/a" as formula.
void THWOpChannels::refreshVirtualArea(bool Have)
{
    FGuardVid = true;
    const Tvdata *ch = Have ? &copy()->Channels[size_t(FCurrent)] : nullptr;
    if (FMulti) {
        const QString multiple = QStringLiteral("Multiple Channels Selected...");
        editvchanid->setText(multiple);
        labvlformula->setText(multiple);
        editvchanid->setEnabled(false);
        labvlformula->setEnabled(false);
        Bclearsingle->setEnabled(false);
        Bclearall->setEnabled(false);
        VChanbox->setEnabled(false);
    } else {
        const bool virt = ch && ch->Flag1;
        editvchanid->setText(!ch ? QString() : virt ? ch->Text2 : ch->Text1);
        labvlformula->setText(virt ? QStringLiteral("?") : QStringLiteral("n/a"));
        editvchanid->setEnabled(virt);
        labvlformula->setEnabled(virt);
        Bclearsingle->setEnabled(virt);
        // Clearing all stays possible on a real channel as long as some other channel is virtual.
        Bclearall->setEnabled(AnyVirtualChannel());
        VChanbox->setEnabled(true);
    }
    FGuardVid = false;
}

// Flag1 is derived, not entered: a channel is virtual exactly when one of its diagram objects
// differs from the defaults. Without a built diagram there is nothing to compare, so the flag is
// left as it was.
void THWOpChannels::UpdateVirtualFlag()
{
    ThwoCHANRec *c = copy();
    if (!c || FCurrent < 0 || FCurrent >= int(c->Channels.size()) || !VChanbox->Built())
        return;
    c->Channels[size_t(FCurrent)].Flag1 = VChanbox->AnyObjectModified() ? 1 : 0;
}

bool THWOpChannels::AnyVirtualChannel() const
{
    const ThwoCHANRec *c = copy();
    if (!c)
        return false;
    for (const Tvdata &ch : c->Channels)
        if (ch.Flag1)
            return true;
    return false;
}

// Resets logic in the copy only; the driver's record supplies the defaults and stays untouched.
// Text2 is kept, so a virtual ID survives the clearing.
void THWOpChannels::ClearVirtualChannel(int Index)
{
    ThwoCHANRec *c = copy();
    const ThwoCHANRec *rec = ChannelRecord();
    if (!c || !rec || Index < 0 || size_t(Index) >= c->Channels.size() ||
        size_t(Index) >= rec->Channels.size())
        return;
    Tvdata &ch = c->Channels[size_t(Index)];
    const Tvdata &stored = rec->Channels[size_t(Index)];
    ch.Flag1 = 0;
    ch.SumMask = rec->DefaultSumMask;
    ch.SumSymbol = rec->DefaultSumSymbol;
    // The array only grows. Inputs beyond the defaults stay in place and merely lose their wires
    // in the loop.
    if (ch.Inputs.size() < rec->DefaultInputs.size())
        ch.Inputs.resize(rec->DefaultInputs.size());
    for (size_t i = 0; i < ch.Inputs.size(); ++i) {
        Tphyscon &in = ch.Inputs[i];
        if (i >= rec->DefaultInputs.size()) {
            // Inputs without a default keep no wires, so that every wire keeps both ends.
            in.TrueMask = in.InvMask = 0;
            continue;
        }
        const Tphyscon &def = rec->DefaultInputs[i];
        in.TrueMask = def.TrueMask;
        in.InvMask = def.InvMask;
        // The channel number comes from the record's own channel, because the defaults are shared
        // by all channels. The label is then rebuilt from it: a default label "D" with channel 5
        // gives "D5".
        if (i < stored.Inputs.size())
            in.Channel = stored.Inputs[i].Channel;
        in.Label = def.Label + QString::number(in.Channel);
    }
    ch.Terms = rec->DefaultTerms;
}

void THWOpChannels::ClearAllVirtualChannels()
{
    if (const ThwoCHANRec *rec = ChannelRecord())
        for (size_t i = 0; i < rec->Channels.size(); ++i)
            ClearVirtualChannel(int(i));
}

void THWOpChannels::clearClick(bool All)
{
    if (!copy() || (!All && FCurrent < 0))
        return;
    if (All)
        ClearAllVirtualChannels();
    else
        ClearVirtualChannel(FCurrent);
    // The objects must reload first, because a product term's IsModified reads its cached Active
    // state; only then does the flag come out right for the commit.
    VChanbox->LoadObjectStates();
    UpdateVirtualFlag();
    Commit(true);
}

void THWOpChannels::CollectSelection()
{
    FSelection.clear();
    for (int i = 0; i < SelectList->count(); ++i)
        if (SelectList->item(i)->isSelected())
            FSelection.push_back(i);
}

// Runs again while already in multiple selection, so that FSelection follows every added or
// removed row. Going from single to single has nothing to do.
void THWOpChannels::SetMultiSelect(bool Multiple)
{
    if (!Multiple && !FMulti)
        return;
    FMulti = Multiple;
    if (Multiple)
        CollectSelection();
    else
        FSelection.clear();
    RefreshChannel();
}

// The mode is settled before the current channel, because the refresh in SetCurrentChannel shows
// either one channel's values or the multiple-selection text depending on FMulti.
void THWOpChannels::SelectListClick()
{
    if (FGuardList)
        return;
    SetMultiSelect(SelectList->selectedItems().size() > 1);
    SetCurrentChannel(SelectList->currentRow());
}

// Shared by both sliders; field picks Value2 for skew and Value3 for filter. In multiple selection
// every selected channel takes the same absolute position, not an offset to its old value.
void THWOpChannels::barChange(bool Skew, int Position)
{
    ThwoCHANRec *c = copy();
    if (FGuardBars || !c || FCurrent < 0)
        return;
    auto field = [Skew](Tvdata &D) -> int32_t & { return Skew ? D.Value2 : D.Value3; };
    if (FMulti) {
        for (int i : FSelection)
            if (i >= 0 && i < int(c->Channels.size()))
                field(c->Channels[size_t(i)]) = Position;
        Commit(true);
    } else {
        int32_t &v = field(c->Channels[size_t(FCurrent)]);
        // An unchanged value must not commit, or the page would count it as an edit.
        if (v == Position)
            return;
        v = Position;
        Commit(true);
    }
}

// Handled is set even when nothing moves. An empty list returns early, because item(FCurrent)
// would be null there.
void THWOpChannels::step(int By, bool &Handled)
{
    Handled = true;
    if (FMulti || SelectList->count() == 0)
        return;
    // clearSelection would otherwise reach SelectListClick with the old row and set FCurrent back.
    FGuardList = true;
    SelectList->clearSelection();
    // Called before the list is touched, since it wraps the index: from the last of 8 channels, 7
    // + 1 = 8 becomes 0, and row 0 is then selected.
    SetCurrentChannel(FCurrent + By);
    SelectList->setCurrentRow(FCurrent);
    SelectList->item(FCurrent)->setSelected(true);
    FGuardList = false;
}

void THWOpChannels::StepUp(bool &Handled)
{
    step(1, Handled);
}

void THWOpChannels::StepDown(bool &Handled)
{
    step(-1, Handled);
}

void THWOpChannels::wheelEvent(QWheelEvent *Event)
{
    bool handled = false;
    // Rolling toward the user moves to the next channel.
    if (Event->angleDelta().y() < 0)
        StepUp(handled);
    else
        StepDown(handled);
    // An accepted wheel event does not go on to the parent widget, so a surrounding scroll area
    // does not scroll as well.
    Event->accept();
}

} // namespace kel
