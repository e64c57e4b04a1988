/*
 * Implements the frames that each edit one match entry: edges, bit pattern, stable bits and a
 * typed compare value. Loading runs from the base class outwards: TMSEbase::LoadFromCfg fits the
 * name and refreshes ValueMask, HighestBit and the state from the signal, and only then can a
 * derived frame read its masks, because the setters cut them to ValueMask. Edits come back through
 * the grid's or the line edit's callback into U1, U2 and U3. SaveToCfg writes them to the
 * definition, and GetSampleMask turns them from value bits into sample channels. The frames of a
 * page share its SelectedFrame pointer, which Select and the destructor maintain.
 */
#include "trigger/matcheditframes.h"

#include "core/beep.h"
#include "core/cfgclass.h"
#include "core/radixformat.h"
#include "core/radixparse.h"
#include "core/tcolor.h"
#include "core/themes.h"
#include "signals/signaltypes.h"
#include "trigger/bitsel.h"
#include "trigger/matchedittree.h"
#include "trigger/matchunit.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <bit>

namespace kel {

namespace {

const QColor ErrorBackground(227, 206, 208);
const QColor IdleHeader(247, 244, 234);
const QColor GoodBorder(41, 82, 1);

QString key(const char *Name)
{
    return QString::fromLatin1(Name);
}

// The value bits of Signal whose channels Mask holds all of: ValueToSample undone for a mask
// (SampleToValue would invert it for an inverted signal).
int64_t maskValue(const TSignal *Signal, int64_t Mask)
{
    int64_t value = 0;
    for (int k = 0; Signal && k < 64; ++k) {
        // The shift is done unsigned so that bit 63 is reached without signed overflow.
        const int64_t bit = int64_t(uint64_t(1) << k);
        const int64_t sample = Signal->ValueToSample(bit);
        // A value bit that maps to no channel must be ruled out first, since an empty sample would
        // match any mask. A bit that maps to 0x30 is not taken for a Mask of 0x10, because only
        // part of it is present.
        if (sample != 0 && (Mask & sample) == sample)
            value |= bit;
    }
    return value;
}

// Whether an entry's definition holds masks of its own.
bool holdsMasks(const Tcfg &Definition)
{
    // One non-empty key is enough; a missing key reads as the empty default.
    for (const char *name : {"U1mask", "U2mask", "U3mask"})
        if (!Definition.ReadStr(key(name), QString()).isEmpty())
            return true;
    return false;
}

// A small picture of a text in a colour.
QPixmap textPicture(const QString &Text, const QColor &Color, int W = 12, int H = 12)
{
    QPixmap p(W, H);
    p.fill(Qt::transparent);
    QPainter g(&p);
    QFont f = g.font();
    f.setPixelSize(H - 1);
    f.setBold(true);
    g.setFont(f);
    g.setPen(Color);
    g.drawText(QRect(0, 0, W, H), Qt::AlignCenter, Text);
    return p;
}

// The status picture of a state: a disc with a letter.
QPixmap statePicture(int State)
{
    QColor disc(0, 140, 0);
    QString letter = QStringLiteral("T");
    switch (State) {
    case msChannelError:
    case msParserCfgError:
    case msParseError:
    case msMissingData:
        disc = QColor(210, 0, 0);
        letter = State == msMissingData ? QStringLiteral("?") : QStringLiteral("!");
        break;
    case msIgnored:
    case msDisabled:
        disc = QColor(140, 140, 140);
        letter = State == msIgnored ? QStringLiteral("I") : QStringLiteral("D");
        break;
    default:
        if (State >= msTimingMismatch)
            disc = QColor(230, 120, 0);
        // A mismatch state lies four above its good counterpart, so taking four off finds the
        // letter of the sampling mode while the disc stays orange.
        const int good = State >= msTimingMismatch ? State - 4 : State;
        letter = good == msTiming         ? QStringLiteral("T")
                 : good == msStateRising  ? QStringLiteral("\u2191")
                 : good == msStateFalling ? QStringLiteral("\u2193")
                                          : QStringLiteral("\u2195");
        break;
    }
    QPixmap p(21, 20);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(Qt::NoPen);
    g.setBrush(disc);
    g.drawEllipse(QRectF(2.5, 2, 16, 16));
    QFont f = g.font();
    f.setPixelSize(11);
    f.setBold(true);
    g.setFont(f);
    g.setPen(Qt::white);
    g.drawText(QRect(2, 2, 17, 16), Qt::AlignCenter, letter);
    return p;
}

int64_t limited(int64_t Mask, int64_t ValueMask)
{
    // Drops the bits that the signal's value does not have.
    return Mask & ValueMask;
}

} // namespace

TMSEstate SignalFrameState(int StatusCode, uint16_t DomainWord)
{
    switch (StatusCode) {
    case SIGSTAT_READY:
        // The order of these tests matters. 0xFFFF contains the bits of each later pattern, and
        // 0xB000 contains both 0xA000 and 0x9000, so the wider pattern has to be tried first. For
        // example, 0xA003 & 0xB000 is 0xA000, which fails the "both" test and then passes the
        // rising one.
        if (DomainWord == 0xFFFF)
            return msTiming;
        if ((DomainWord & 0xB000) == 0xB000)
            return msStateBoth;
        if ((DomainWord & 0xA000) == 0xA000)
            return msStateRising;
        if ((DomainWord & 0x9000) == 0x9000)
            return msStateFalling;
        return msChannelError;
    case SIGSTAT_DATAINVALID:
        return msMissingData;
    case SIGSTAT_PARSEERROR:
        return msParseError;
    case SIGSTAT_PARSERCFGERROR:
        return msParserCfgError;
    case SIGSTAT_DISABLED:
        return msDisabled;
    case SIGSTAT_IGNORED:
        return msIgnored;
    default:
        return msChannelError;
    }
}

bool IsFrameErrorState(int State)
{
    // Relies on the order of the enum: what is numbered below msTiming is an error, and SetState
    // then leaves the clock domain out of account.
    return State < msTiming;
}

QString FrameStateHint(int State)
{
    switch (State) {
    case msChannelError:
        return QStringLiteral("Channel Error: Check Signal Definition");
    case msParserCfgError:
        return QStringLiteral("Parser CFG Error: Check Signal Plugin");
    case msParseError:
        return QStringLiteral("Parsing Error: Check Signal Parsing");
    case msIgnored:
        return QStringLiteral("Channel Ignored: Edit Signal to change");
    case msMissingData:
        return QStringLiteral("Current Capture missing data for this signal");
    case msDisabled:
        return QStringLiteral("Disabled Signal: Check Signal Definition");
    default:
        // A good state has no hint and gives an empty string, which also clears the tool tip.
        return State >= msTimingMismatch
                   ? QStringLiteral("Clock Domain Mis-Match: All Match Signals Must be in the "
                                    "same Clock Domain")
                   : QString();
    }
}

// The base frame.

TMSEbase::TMSEbase(TMSEtree *Page)
    : QFrame(Page ? Page->Body() : nullptr), FPage(Page), FDefinition(std::make_unique<Tcfg>())
{
    setObjectName(QStringLiteral("TMSEbase"));
    BorderColor = QColor(192, 192, 192);
    setFocusPolicy(Qt::StrongFocus);
    setFixedWidth(540);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(ThemeColors[tciWindow]));
    pal.setColor(QPalette::WindowText, ToQColor(ThemeColors[tciFont]));
    setPalette(pal);

    FHeader = new QWidget(this);
    FHeader->setObjectName(QStringLiteral("header"));
    FHeader->setAutoFillBackground(true);
    FHeader->setGeometry(1, 1, 538, 24);
    FStatus = new QLabel(FHeader);
    FStatus->setGeometry(2, 2, 21, 20);
    FOperator = new QLabel(FHeader);
    FOperator->setObjectName(QStringLiteral("operator"));
    FOperator->setGeometry(26, 2, 60, 20);
    QFont bold = font();
    bold.setBold(true);
    FOperator->setFont(bold);
    FName = new QLabel(FHeader);
    FName->setObjectName(QStringLiteral("name"));
    FName->setFont(bold);
    FName->setAutoFillBackground(true);
    FName->setGeometry(90, 2, 240, 20);
    FDelete = new QLabel(FHeader);
    FDelete->setObjectName(QStringLiteral("delete"));
    FDelete->setPixmap(textPicture(QStringLiteral("\u2715"), QColor(180, 0, 0), 16, 16));
    FDelete->setGeometry(515, 4, 16, 16);
    FDelete->setToolTip(QStringLiteral("Remove from Match"));
    FDelete->setCursor(Qt::PointingHandCursor);
    // The header's parts receive the mouse events themselves, so they are watched to let a press
    // on any of them select the frame.
    for (QWidget *w : {static_cast<QWidget *>(FHeader), static_cast<QWidget *>(FStatus),
                       static_cast<QWidget *>(FOperator), static_cast<QWidget *>(FName),
                       static_cast<QWidget *>(FDelete)})
        watch(w);
    Select(false);
}

TMSEbase::~TMSEbase()
{
    // The page keeps a plain pointer to the selected frame; it must be dropped here or it would
    // dangle.
    if (FPage && FPage->SelectedFrame == this)
        FPage->SelectedFrame = nullptr;
}

void TMSEbase::watch(QWidget *W)
{
    W->installEventFilter(this);
}

void TMSEbase::SetNameCaption(const QString &Text)
{
    FName->setText(Text);
}

void TMSEbase::ShowOperator(int Position)
{
    // The first entry has nothing before it to be combined with, so position 0 shows no operator.
    FOperator->setText(Position != 0 ? OperatorWord : QString());
}

// Stores the state and colours the frame by it. An error state is kept as it is; a good one
// becomes a mismatch when the signal's domain word differs from PageWord, so PageWord has to be
// set before this call.
void TMSEbase::SetState(int NewState)
{
    State = NewState;
    QPalette pal = FName->palette();
    if (IsFrameErrorState(State)) {
        setToolTip(FrameStateHint(State));
        pal.setColor(QPalette::Window, ErrorBackground);
        BorderColor = QColor(255, 0, 0);
    } else {
        // Brings a state that is already a mismatch back to its good form first, so that repeated
        // calls do not add four twice and a frame can recover once the words agree.
        const int good = State >= msTimingMismatch ? State - 4 : State;
        const uint16_t word = SignalDomainWord(Signal);
        if (word == PageWord) {
            State = good;
            setToolTip(QString());
            pal.setColor(QPalette::Window, ToQColor(ThemeColors[tciWindow]));
            BorderColor = GoodBorder;
        } else {
            State = good + 4;
            setToolTip(FrameStateHint(State));
            pal.setColor(QPalette::Window, ErrorBackground);
            BorderColor = QColor(255, 0, 0);
        }
    }
    FName->setPalette(pal);
    // Repaints the frame with the new border colour, and as a side effect leaves the page with no
    // selected frame.
    Select(false);
    FStatus->setPixmap(statePicture(State));
}

// Keeps at most one frame of the page selected. Select(false) clears the page's selection even
// when another frame holds it.
void TMSEbase::Select(bool On)
{
    if (FPage) {
        if (On) {
            // The old frame is deselected while the pointer still names it, so its own call resets
            // the pointer before this frame claims it.
            if (FPage->SelectedFrame && FPage->SelectedFrame != this)
                FPage->SelectedFrame->Select(false);
            FPage->SelectedFrame = this;
        } else if (FPage->SelectedFrame == this) {
            FPage->SelectedFrame = nullptr;
        } else if (FPage->SelectedFrame) {
            TMSEbase *other = FPage->SelectedFrame;
            // The pointer is cleared before the call, so the nested Select(false) finds no
            // selection and the recursion ends there.
            FPage->SelectedFrame = nullptr;
            other->Select(false);
        }
    }
    QPalette pal = FHeader->palette();
    pal.setColor(QPalette::Window, On ? ToQColor(ThemeColors[tciWindow]) : IdleHeader);
    FHeader->setPalette(pal);
    update();
}

void TMSEbase::LoadFromCfg()
{
    // Without a stored label the caption already shown is kept.
    const QString text = FDefinition->ReadStr(key("label"), FName->text());
    const QFontMetrics metrics(FName->font());
    // With the 240 pixels given in the constructor, the text has 226 to fit in.
    const int room = FName->width() - 14;
    if (metrics.horizontalAdvance(text) >= room) {
        FName->setToolTip(text);
        QString cut = text;
        // Takes off one character at a time until the rest and the ellipsis fit; the full text
        // stays readable in the tool tip.
        while (!cut.isEmpty() && metrics.horizontalAdvance(cut + QChar(0x2026)) >= room)
            cut.chop(1);
        FName->setText(cut + QChar(0x2026));
    } else {
        FName->setToolTip(QString());
        FName->setText(text);
    }
    // Sets ValueMask and HighestBit, which the derived frames need as soon as this method returns.
    UpdateFromSignal();
}

void TMSEbase::SaveToCfg()
{
    // The base stores only the signal's index; the derived frames call this and add their own
    // masks or text.
    FDefinition->SetInt64(key("wndx"), SignalIndex);
}

void TMSEbase::RefreshBits()
{
    update();
}

void TMSEbase::SetU1Mask(int64_t Mask)
{
    U1 = limited(Mask, ValueMask);
}

void TMSEbase::SetU2Mask(int64_t Mask)
{
    U2 = limited(Mask, ValueMask);
}

int64_t TMSEbase::GetSampleMask(int Kind) const
{
    // U1 and U2 count in value bits, while the caller wants channels. Kind 0 asks for the first
    // mask and 1 for the second; another kind or a missing signal gives 0.
    if (!Signal)
        return 0;
    if (Kind == 0)
        return Signal->ValueToSample(U1);
    if (Kind == 1)
        return Signal->ValueToSample(U2);
    return 0;
}

void TMSEbase::UpdateFromSignal()
{
    // Without a signal the state becomes a channel error, and ValueMask and HighestBit keep their
    // former values.
    if (!Signal) {
        SetState(msChannelError);
        return;
    }
    // The definition is validated before its mask is read, and the status updated before its code
    // is.
    Signal->ValidateDefinition();
    ValueMask = Signal->GetValueMask();
    // Counts the channels instead of looking for the top one, since they need not be adjacent:
    // 0x8421 has four, so the highest value bit is 3. An empty mask gives -1.
    HighestBit = std::popcount(static_cast<uint64_t>(Signal->BitMask)) - 1;
    Signal->UpdateStatus();
    SetState(SignalFrameState(Signal->StatusCode(), SignalDomainWord(Signal)));
}

void TMSEbase::paintEvent(QPaintEvent *Event)
{
    QFrame::paintEvent(Event);
    QPainter g(this);
    g.setPen(BorderColor);
    // A one-pixel pen draws the right and bottom edges just outside the rectangle, so it is made
    // one pixel smaller to keep them visible.
    g.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TMSEbase::focusInEvent(QFocusEvent *Event)
{
    QFrame::focusInEvent(Event);
    Select(true);
}

// Lets the frame follow what happens in its watched children: focus or a press in one selects the
// frame. Apart from a press on the delete picture, events go on to the child as usual.
bool TMSEbase::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::FocusIn) {
        Select(true);
    } else if (Event->type() == QEvent::MouseButtonPress) {
        Select(true);
        setFocus(Qt::MouseFocusReason);
        if (Watched == FDelete && FPage) {
            // After the click's delivery: removing the frame deletes the picture.
            QMetaObject::invokeMethod(
                FPage,
                [page = QPointer<TMSEtree>(FPage)] {
                    if (page)
                        page->DeleteImageClicked();
                },
                Qt::QueuedConnection);
            return true;
        }
    }
    return QFrame::eventFilter(Watched, Event);
}

// The bit-state frames.

TMSEbits::TMSEbits(TMSEtree *Page, int States) : TMSEbase(Page)
{
    setFixedHeight(82);
    FBox = new QScrollArea(this);
    FBox->setObjectName(QStringLiteral("gridbox"));
    FBox->setGeometry(8, 28, 522, 30);
    FBox->setFrameShape(QFrame::NoFrame);
    FBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FGrid = new TFbitsel;
    FGrid->SetStateCount(States);
    // The scroll area takes ownership of the grid here, which is why it was created without a
    // parent.
    FBox->setWidget(FGrid);
    watch(FBox->viewport());
    watch(FGrid);
    // FFocusBit is created further down; the callback reads the member only when it runs.
    FGrid->OnFocusBit = [this](int Bit) {
        FFocusBit->setText(Bit < 0
                               ? QStringLiteral("-----")
                               : QStringLiteral("[") + QString::number(Bit) + QStringLiteral("]"));
    };
    auto label = [this](const QString &Text, int X, int W) {
        auto *l = new QLabel(Text, this);
        l->setGeometry(X, 60, W, 18);
        return l;
    };
    FMsb = label(QStringLiteral("MSB "), 8, 50);
    FLess = label(QStringLiteral(" <"), 58, 14);
    FFocusBit = label(QStringLiteral("-----"), 72, 40);
    FFocusBit->setObjectName(QStringLiteral("focusbit"));
    FFocusBit->setAlignment(Qt::AlignCenter);
    FMore = label(QStringLiteral(">  "), 112, 18);
    FZero = label(QStringLiteral(" 0 "), 130, 20);
}

QToolButton *TMSEbits::addButton(const QString &Hint, const QPixmap &Picture, int GridState,
                                 std::function<void()> Click)
{
    auto *b = new QToolButton(this);
    b->setToolTip(Hint);
    b->setIcon(QIcon(Picture));
    b->setAutoRaise(true);
    const int n = static_cast<int>(FButtons.size());
    // Buttons line up in the order they are added, the third one at 440 + 2 * 22 = 484. The same
    // order gives the index for SetAllButton.
    b->setGeometry(440 + n * 22, 58, 22, 22);
    QObject::connect(b, &QToolButton::clicked, this, [this, Click] {
        Click();
        // The button is not among the watched widgets, so its click has to select the frame
        // itself.
        Select(true);
    });
    // The grid shows a state with the picture of its button; a negative GridState leaves the
    // grid's pictures alone.
    if (GridState >= 0)
        FGrid->SetStatePicture(GridState, Picture);
    FButtons.push_back(b);
    return b;
}

QToolButton *TMSEbits::SetAllButton(int Index) const
{
    return Index >= 0 && Index < static_cast<int>(FButtons.size())
               ? FButtons[static_cast<size_t>(Index)]
               : nullptr;
}

void TMSEbits::layoutGrid()
{
    // The grid receives the number of the highest bit, 7 for eight channels, and 0 without a
    // signal.
    FGrid->SetBitCount(Signal ? HighestBit : 0);
    // With a single bit there is no position to tell, so the captions below the grid are hidden.
    const bool wide = Signal && HighestBit > 0;
    FMsb->setText(QString::number(wide ? HighestBit : 0) + QLatin1Char(' '));
    for (QLabel *l : {FMsb, FLess, FMore, FZero, FFocusBit})
        l->setVisible(wide);
}

void TMSEbits::SetU1Mask(int64_t Mask)
{
    U1 = limited(Mask, ValueMask);
    // Member and grid have to change together, as the grid is what the user sees and the member is
    // what gets saved.
    FGrid->SetStateMask(0, U1);
}

void TMSEbits::SetU2Mask(int64_t Mask)
{
    U2 = limited(Mask, ValueMask);
    FGrid->SetStateMask(1, U2);
}

void TMSEbits::RefreshBits()
{
    FGrid->update();
}

int64_t TMSEbits::GetSampleMask(int Kind) const
{
    return TMSEbase::GetSampleMask(Kind);
}

void TMSEbits::focusInEvent(QFocusEvent *Event)
{
    TMSEbase::focusInEvent(Event);
    // Passes the focus on to the grid, so that a press there, which the event filter first turns
    // into focus for the frame, ends with the grid focused. A one-bit grid is left out.
    if (FGrid->isEnabled() && FGrid->isVisible() && FGrid->HighestBit() > 0)
        FGrid->setFocus();
}

void TMSEbits::leaveEvent(QEvent *Event)
{
    TMSEbase::leaveEvent(Event);
    FFocusBit->setText(QStringLiteral("-----"));
}

// Edges: rising U1, falling U2, either U3, ignored the rest.

TMSEedge::TMSEedge(TMSEtree *Page) : TMSEbits(Page, 4)
{
    setObjectName(QStringLiteral("TMSEedge"));
    OperatorWord = QStringLiteral("  OR  ");
    addButton(QStringLiteral("Set All to Ignore"), textPicture(QStringLiteral("x"), Qt::gray), 3,
              [this] {
                  SetU1Mask(0);
                  SetU2Mask(0);
                  SetU3Mask(0);
                  FGrid->SetStateMask(3, ValueMask);
              });
    addButton(QStringLiteral("Set All to Rising"),
              textPicture(QStringLiteral("\u2191"), QColor(0, 140, 0)), 0, [this] {
                  // Each of these buttons empties the other states before it fills its own, so
                  // that a bit never stands in two states.
                  SetU2Mask(0);
                  SetU3Mask(0);
                  FGrid->SetStateMask(3, 0);
                  SetU1Mask(ValueMask);
              });
    addButton(QStringLiteral("Set All to Falling"),
              textPicture(QStringLiteral("\u2193"), QColor(200, 0, 0)), 1, [this] {
                  SetU1Mask(0);
                  SetU3Mask(0);
                  FGrid->SetStateMask(3, 0);
                  SetU2Mask(ValueMask);
              });
    addButton(QStringLiteral("Set All to Transition"),
              textPicture(QStringLiteral("\u2195"), QColor(0, 0, 200)), 2, [this] {
                  SetU1Mask(0);
                  SetU2Mask(0);
                  FGrid->SetStateMask(3, 0);
                  SetU3Mask(ValueMask);
              });
    // State 3, ignored, is not stored: it is whatever the three masks leave over, and loading
    // works it out again.
    FGrid->OnBitsChanged = [this](int S, int64_t Mask) {
        if (S == 0)
            U1 = Mask;
        else if (S == 1)
            U2 = Mask;
        else if (S == 2)
            U3 = Mask;
    };
}

void TMSEedge::LoadFromCfg()
{
    // Must come first, because the setters below cut the masks to the ValueMask it refreshes.
    TMSEbits::LoadFromCfg();
    layoutGrid();
    SetAllButton(0)->setVisible(Signal && HighestBit > 0);
    Tcfg &def = Definition();
    SetU1Mask(def.ReadInt64(key("U1mask"), 0));
    SetU2Mask(def.ReadInt64(key("U2mask"), 0));
    // An entry without stored masks starts with each bit set to either edge.
    SetU3Mask(def.ReadInt64(key("U3mask"), ValueMask));
    // For a ValueMask of 0x0F with U1 = 1, U2 = 2 and U3 = 4, the ignored state gets 8.
    FGrid->SetStateMask(3, ValueMask & ~(U1 | U2 | U3));
}

void TMSEedge::TakeUnitMasks(int64_t Mask1, int64_t Mask2)
{
    // Masks already in the definition win over those of the unit. Only the definition is written
    // here, so the frame shows the result at its next LoadFromCfg.
    if (holdsMasks(Definition()) || !Signal)
        return;
    // U1 and U3 give mask 1, U2 and U3 mask 2 (GetSampleMask).
    const int64_t one = maskValue(Signal, Mask1), two = maskValue(Signal, Mask2);
    // Splits two overlapping masks into three separate ones: 0110 and 0011 give U1 = 0100, U2 =
    // 0001 and U3 = 0010.
    Definition().SetInt64(key("U1mask"), one & ~two);
    Definition().SetInt64(key("U2mask"), two & ~one);
    Definition().SetInt64(key("U3mask"), one & two);
}

void TMSEedge::SaveToCfg()
{
    TMSEbits::SaveToCfg();
    Definition().SetInt64(key("U1mask"), U1);
    Definition().SetInt64(key("U2mask"), U2);
    Definition().SetInt64(key("U3mask"), U3);
}

void TMSEedge::SetU3Mask(int64_t Mask)
{
    U3 = limited(Mask, ValueMask);
    FGrid->SetStateMask(2, U3);
}

int64_t TMSEedge::GetSampleMask(int Kind) const
{
    if (!Signal)
        return 0;
    if (Kind == 0)
        return Signal->ValueToSample(U1 | U3);
    if (Kind == 1)
        return Signal->ValueToSample(U2 | U3);
    return 0;
}

// Pattern: must be 0 U1, must be 1 U2, don't care the rest.

TMSEpat::TMSEpat(TMSEtree *Page) : TMSEbits(Page, 3)
{
    setObjectName(QStringLiteral("TMSEpat"));
    addButton(QStringLiteral("Set All to \"Don't Care\""),
              textPicture(QStringLiteral("x"), Qt::gray), 2, [this] {
                  SetU1Mask(0);
                  SetU2Mask(0);
                  FGrid->SetStateMask(2, ValueMask);
              });
    addButton(QStringLiteral("Set All to \"Zero\""),
              textPicture(QStringLiteral("0"), QColor(0, 0, 200)), 0, [this] {
                  SetU2Mask(0);
                  FGrid->SetStateMask(2, 0);
                  SetU1Mask(ValueMask);
              });
    addButton(QStringLiteral("Set All to \"One\""),
              textPicture(QStringLiteral("1"), QColor(200, 0, 0)), 1, [this] {
                  SetU1Mask(0);
                  FGrid->SetStateMask(2, 0);
                  SetU2Mask(ValueMask);
              });
    // State 2, "don't care", is not stored but worked out on loading as the rest.
    FGrid->OnBitsChanged = [this](int S, int64_t Mask) {
        if (S == 0)
            U1 = Mask;
        else if (S == 1)
            U2 = Mask;
    };
}

void TMSEpat::LoadFromCfg()
{
    TMSEbits::LoadFromCfg();
    layoutGrid();
    // A one-bit signal gets no "don't care" button, but keeps those for zero and one.
    SetAllButton(0)->setVisible(Signal && HighestBit > 0);
    SetAllButton(1)->setVisible(Signal != nullptr);
    SetAllButton(2)->setVisible(Signal != nullptr);
    Tcfg &def = Definition();
    SetU1Mask(def.ReadInt64(key("U1mask"), 0));
    // An entry without stored masks starts by asking for a one in each bit.
    SetU2Mask(def.ReadInt64(key("U2mask"), ValueMask));
    FGrid->SetStateMask(2, ValueMask & ~U1 & ~U2);
}

void TMSEpat::TakeUnitMasks(int64_t Mask1, int64_t Mask2)
{
    if (holdsMasks(Definition()) || !Signal)
        return;
    // Unlike the edge frame, this one has a mask of its own for each unit mask, so they are taken
    // over one to one.
    Definition().SetInt64(key("U1mask"), maskValue(Signal, Mask1));
    Definition().SetInt64(key("U2mask"), maskValue(Signal, Mask2));
}

void TMSEpat::SaveToCfg()
{
    TMSEbits::SaveToCfg();
    Definition().SetInt64(key("U1mask"), U1);
    Definition().SetInt64(key("U2mask"), U2);
}

// Stable: must stay unchanged U1, ignored U2.

TMSEstable::TMSEstable(TMSEtree *Page) : TMSEbits(Page, 2)
{
    setObjectName(QStringLiteral("TMSEstable"));
    // The pictures are set directly here, so addButton gets -1. The ignore button comes first
    // although ignored is grid state 1.
    FGrid->SetStatePicture(0, TFbitsel::BlueDot());
    FGrid->SetStatePicture(1, TFbitsel::EmptyMark());
    addButton(QStringLiteral("Set All to Ignore"), TFbitsel::EmptyMark(), -1, [this] {
        SetU1Mask(0);
        SetU2Mask(ValueMask);
    });
    addButton(QStringLiteral("Set All to Selected"), TFbitsel::BlueDot(), -1, [this] {
        SetU2Mask(0);
        SetU1Mask(ValueMask);
    });
    FGrid->OnBitsChanged = [this](int S, int64_t Mask) {
        if (S == 0)
            U1 = Mask;
        else if (S == 1)
            U2 = Mask;
    };
}

void TMSEstable::LoadFromCfg()
{
    TMSEbits::LoadFromCfg();
    layoutGrid();
    const bool wide = Signal && HighestBit > 0;
    // With a single bit there is nothing to choose, so the grid and both buttons disappear;
    // without a stored mask that bit counts as selected.
    FBox->setVisible(wide);
    SetAllButton(0)->setVisible(wide);
    SetAllButton(1)->setVisible(wide);
    SetU1Mask(Definition().ReadInt64(key("U1mask"), ValueMask));
    // Derived from U1, so it has to follow it. That is also why only U1 is saved.
    SetU2Mask(ValueMask & ~U1);
}

// The second mask is not used, as this frame keeps a single mask of its own.
void TMSEstable::TakeUnitMasks(int64_t Mask1, int64_t)
{
    if (holdsMasks(Definition()) || !Signal)
        return;
    Definition().SetInt64(key("U1mask"), maskValue(Signal, Mask1));
}

void TMSEstable::SaveToCfg()
{
    TMSEbits::SaveToCfg();
    Definition().SetInt64(key("U1mask"), U1);
}

// Compare: the value typed as text.

TMSElogical::TMSElogical(TMSEtree *Page) : TMSEbase(Page)
{
    setObjectName(QStringLiteral("TMSElogical"));
    setFixedHeight(162);
    FCaption = new QLabel(this);
    FCaption->setObjectName(QStringLiteral("caption"));
    QFont big = font();
    big.setPixelSize(28);
    big.setBold(true);
    FCaption->setFont(big);
    FCaption->setGeometry(10, 32, 70, 40);
    Edit1 = new QLineEdit(QStringLiteral("0"), this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(90, 40, 300, 24);
    watch(Edit1);
    auto line = [this](const QString &Caption, int Y) {
        auto *c = new QLabel(Caption, this);
        c->setGeometry(90, Y, 50, 18);
        auto *v = new QLabel(this);
        v->setGeometry(140, Y, 390, 18);
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return v;
    };
    DecLabel = line(QStringLiteral(" Dec:  "), 70);
    HexLabel = line(QStringLiteral(" Hex:  "), 88);
    BinLabel = line(QStringLiteral(" Bin:  "), 106);
    auto *format = new QLabel(
        QStringLiteral("Value format (decimal, HEX, binary, ASCII):  (10, 0xA, b1010, 'A', \"A\")"),
        this);
    format->setGeometry(10, 136, 520, 18);
    // textChanged also fires when the code sets the text, so the handler depends on FEditTag to
    // tell the user's edits apart.
    QObject::connect(Edit1, &QLineEdit::textChanged, this, [this] { edit1Changed(); });
}

void TMSElogical::SetOperatorCaption(const QString &Text)
{
    FCaption->setText(Text);
}

void TMSElogical::LoadFromCfg()
{
    TMSEbase::LoadFromCfg();
    QString text = Definition().ReadStr(key("U1str"), QStringLiteral("0"));
    try {
        Tcformattype radix = cfHex;
        // The text is passed by reference and may come back changed, so it is stored only after
        // parsing.
        const int64_t value = ParseValueText(text, radix, ValueMask);
        // Has to precede SetU1Mask, which copies ValueText into the line edit.
        ValueText = text;
        SetU1Mask(value);
        SetU2Mask(ValueMask);
    } catch (...) {
        // Text that cannot be parsed is replaced by zero, and the next SaveToCfg stores this
        // replacement.
        ValueText = QStringLiteral("0x00");
        SetU1Mask(0);
        U2 = ValueMask;
    }
}

void TMSElogical::SaveToCfg()
{
    TMSEbase::SaveToCfg();
    // Saves the text and not the number, so the notation the user chose is kept.
    Definition().SetStr(key("U1str"), ValueText);
}

void TMSElogical::SetU1Mask(int64_t Value)
{
    // Zero passes even when U1 is zero already, so that the labels are filled on a first load too.
    if (Value != U1 || Value == 0) {
        U1 = Value;
        DecLabel->setText(QString::number(Value));
        // Read as unsigned and padded to two digits, so 10 shows as 0A. The decimal label is
        // signed, so a value with bit 63 set appears negative there.
        HexLabel->setText(
            QString::number(static_cast<uint64_t>(Value), 16).toUpper().rightJustified(2, u'0'));
        if (Value == 0) {
            BinLabel->setText(QStringLiteral("0"));
        } else {
            QString bin;
            // The width is the position of the highest set bit: 10 has 60 leading zeros, which
            // leaves four digits, 1010. Zero would leave none and is handled above.
            IntToBinText(64 - std::countl_zero(static_cast<uint64_t>(Value)), bin, Value);
            BinLabel->setText(bin);
        }
    }
    if (Edit1->text() != ValueText) {
        // The raised tag keeps edit1Changed from parsing the text that is being set here.
        ++FEditTag;
        Edit1->setText(ValueText);
        --FEditTag;
    }
}

void TMSElogical::edit1Changed()
{
    if (FEditTag > 0)
        return;
    // Stays raised until the end, on the failure path too, because setText below would otherwise
    // call this handler again.
    ++FEditTag;
    try {
        const int s = Edit1->cursorPosition();
        QString text = Edit1->text();
        const int l = static_cast<int>(text.size());
        const int64_t before = U1;
        Tcformattype radix = cfHex;
        const int64_t value = ParseValueText(text, radix, ValueMask);
        const int n = static_cast<int>(text.size());
        int caret = n;
        // Keeps the caret beside the same character when parsing lengthens the text: from 2 to 4
        // characters, a caret at 1 moves to 3. In a shortened text it stays put, or goes to the
        // end if its place no longer exists.
        if (n >= s && l != 0)
            caret = n > l ? s + (n - l) : s;
        if (n < l && value == before)
            Beep(); // a character that cannot be read was dropped
        ValueText = text;
        if (Edit1->text() != text)
            Edit1->setText(text);
        // Comes after setText, which moves the caret to the end.
        Edit1->setCursorPosition(std::min(caret, n));
        SetU1Mask(value);
    } catch (...) {
        Beep();
        // Returns to the last text that could be parsed; U1 still holds the value that belongs to
        // it.
        Edit1->setText(ValueText);
    }
    --FEditTag;
}

void TMSElogical::focusInEvent(QFocusEvent *Event)
{
    TMSEbase::focusInEvent(Event);
    // The event filter gives the focus to the frame when the edit is pressed; this hands it back
    // so that typing works.
    if (Edit1->isEnabled() && Edit1->isVisible())
        Edit1->setFocus();
}

} // namespace kel
