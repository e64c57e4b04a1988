/*
 * Runs the trigger property dialog, which edits one match definition. LoadFromCfg copies the
 * definition into the working copy FWork, builds the match page for its style and fills the signal
 * list. Adding and removing signals goes through that page, whose clock domain then filters the
 * list when filtering is on. SaveToCfg writes page and dialog values back into FWork, and
 * LoadAndStore hands them to the caller. The free functions at the top convert, limit and round
 * the duration text. FUpdating and FCheckTag separate the user's edits from changes the code makes
 * to its own widgets.
 */
#include "trigger/triggermatcheditor.h"

#include "core/beep.h"
#include "core/canvas.h"
#include "core/capturescale.h"
#include "core/cfgclass.h"
#include "core/cfgnumber.h"
#include "core/dialogtypes.h"
#include "core/quantitytexts.h"
#include "core/tcolor.h"
#include "core/themebuttons.h"
#include "core/themes.h"
#include "coreui/animateman.h"
#include "signals/signallist.h"
#include "signals/signaltypes.h"
#include "trigger/matcheditframes.h"
#include "trigger/matchedittree.h"
#include "trigger/matchunit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <cmath>
#include <utility>

namespace kel {

namespace {

QString key(const char *Name)
{
    return QString::fromLatin1(Name);
}

// The index is the unit number used throughout: the count of factors of 1000 above ns. DurUnits is
// filled in this order, so its current index can be stored as the unit.
const char *const UnitNames[] = {"ns", "us", "ms"};

// The five status pictures of the signal list.
QIcon statusIcon(TSignal *Signal)
{
    // Grey remains when no flag is set. Errors are tested first, so a signal with SignalError is
    // red even if its data is valid.
    QColor c(150, 150, 150); // no valid capture data
    if (Signal->SignalError)
        c = QColor(210, 0, 0);
    else if (Signal->ParseError)
        c = QColor(230, 120, 0);
    else if (Signal->Ignored)
        c = QColor(90, 90, 200);
    else if (Signal->DataValid)
        c = QColor(0, 150, 0);
    QPixmap p(12, 12);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(c.darker(140));
    g.setBrush(c);
    g.drawEllipse(QRectF(1.5, 1.5, 9, 9));
    return QIcon(p);
}

int query(QWidget *Owner, const QString &Title, const QString &Message)
{
    TAniman *a = Animan();
    // Without an animator nobody can be asked, and the answer counts as no, so callers do not go
    // ahead.
    if (!a)
        return mrNo;
    bool checked = false;
    return a->Query(Owner, Title, Message, checked, QString());
}

bool textToDouble(const QString &Text, double &Value)
{
    bool ok = false;
    Value = Text.toDouble(&ok);
    return ok && std::isfinite(Value);
}

} // namespace

// Duration rules.

int64_t DurationTextValue(const QString &Text, int Unit)
{
    double v = 0;
    if (!textToDouble(Text, v))
        v = 0;
    for (int i = 0; i < Unit; ++i)
        v *= 1000;
    // Casting a double outside the int64 range is undefined, so values near the limits of about
    // 9.22e18 are pinned first.
    if (v >= 9.2e18)
        return INT64_MAX;
    if (v <= -9.2e18)
        return INT64_MIN;
    return static_cast<int64_t>(std::nearbyint(v));
}

// Value to use while the user is still typing: limited but not rounded to multiples of P. With P =
// 5, "3" ns becomes 5 while "12" stays 12. P is applied after Limit and so wins if the two
// conflict.
int64_t LiveDuration(const QString &Text, int Unit, int64_t Limit, int64_t P)
{
    int64_t v = DurationTextValue(Text, Unit);
    if (v > Limit)
        v = Limit;
    if (v < P)
        v = P;
    // Callers store the result in 32 bits, so it is capped at the largest such value.
    if (v > 2147483647)
        v = 2147483647;
    return v;
}

int64_t LoadedDuration(int64_t Stored, int64_t Limit, int64_t P)
{
    const int64_t v = std::min(Stored, Limit);
    // Integer division rounds down to a multiple of P, so 17 with P = 5 gives 15. The test also
    // prevents a division by zero.
    return P > 0 ? v / P * P : v;
}

void DurationToText(int64_t Value, QString &Text, int &Unit)
{
    int32_t thousands = 0;
    FormatEngNumber(thousands, Text, static_cast<double>(Value));
    // The unit list ends at ms, so the index is held at 2 to stay within UnitNames and DurUnits.
    Unit = std::min(thousands, 2);
    if (thousands > 2) {
        FormatEngNumber(thousands, Text, static_cast<double>(Value) / 1e6);
        Unit = 2;
    }
}

// Final check of a duration: limit it, then round it down to a multiple of P. "17" ns with P = 5
// gives 15 and Changed set. Unlike LiveDuration it does not raise small values, so "3" becomes 0.
TDurationCheck CheckDuration(const QString &Text, int Unit, int64_t Limit, int64_t P)
{
    TDurationCheck r;
    r.Text = Text;
    r.Unit = Unit;
    int64_t v = DurationTextValue(Text, Unit);
    if (v > Limit) {
        v = Limit;
        DurationToText(v, r.Text, r.Unit);
    } else if (v < 0) {
        v = 0;
        DurationToText(v, r.Text, r.Unit);
    }
    r.Value = P > 0 ? v / P * P : v;
    if (r.Value != v)
        DurationToText(r.Value, r.Text, r.Unit);
    // Text is only rewritten when the value had to change, so "1.50" us with P = 10 stays as typed
    // and counts as unchanged.
    r.Changed = r.Text != Text || r.Unit != Unit;
    return r;
}

QString ClockDomainText(uint16_t Word)
{
    if (Word == 0)
        return QStringLiteral("ALL");
    // Both special words are tested before the masks, since 0xFFFF would otherwise pass as a
    // channel with both edges.
    if (Word == 0xFFFF)
        return QStringLiteral("TIMING");
    // The low seven bits hold the channel number plus one: 0xA003 reads as "CH: 2, Rising".
    const QString head = QStringLiteral("CH: ") + QString::number((Word & 0x7F) - 1);
    // 0xB000 contains the bits of both masks below, so it has to be tested first; otherwise 0xB001
    // would be reported as rising only.
    if ((Word & 0xB000) == 0xB000)
        return head + QStringLiteral(", Both Edges");
    if ((Word & 0xA000) == 0xA000)
        return head + QStringLiteral(", Rising");
    if ((Word & 0x9000) == 0x9000)
        return head + QStringLiteral(", Falling");
    return head;
}

// Both lower bounds matter: the inner one avoids dividing by zero, the outer one keeps the result
// at 1 or more, as with a period of 1 and a scale of 4.
int64_t CurrentSamplePeriod()
{
    return std::max<int64_t>(1, SamplePeriod / std::max<int32_t>(1, TimeScale));
}

// The dialog.

Ttrigmatcheditor::Ttrigmatcheditor(QWidget *Parent)
    : QDialog(Parent, Qt::Dialog | Qt::FramelessWindowHint),
      DurationLimit(CurrentSamplePeriod() * 1000000)
{
    // DurationLimit was set in the initialiser to one million sample periods as they stood at
    // construction; a period of 5 gives 5000000 ns.
    setObjectName(QStringLiteral("trigmatcheditor"));
    setWindowTitle(QStringLiteral("Trigger Property Editor"));
    resize(900, 520);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(ThemeColors[tciFrame]));
    pal.setColor(QPalette::WindowText, ToQColor(ThemeColors[tciFrameText]));
    setPalette(pal);

    FTitle = new QWidget(this);
    FTitle->setObjectName(QStringLiteral("title"));
    FTitle->setAutoFillBackground(true);
    QPalette tp = FTitle->palette();
    tp.setColor(QPalette::Window, ToQColor(ThemeColors[tciTitle]));
    tp.setColor(QPalette::WindowText, ToQColor(ThemeColors[tciTitleText]));
    FTitle->setPalette(tp);
    FTitle->setGeometry(3, 3, 894, 26);
    auto *caption = new QLabel(QStringLiteral("  Trigger Property Editor"), FTitle);
    caption->setObjectName(QStringLiteral("caption"));
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    caption->setGeometry(0, 0, 400, 26);
    // The label covers the left part of the title bar and receives the mouse there, so it needs
    // the filter as well for dragging to work.
    caption->installEventFilter(this);
    FTitle->installEventFilter(this);
    auto *closeX = new QPushButton(QStringLiteral("\u2715"), FTitle);
    closeX->setObjectName(QStringLiteral("closex"));
    closeX->setToolTip(QStringLiteral("Close"));
    closeX->setFlat(true);
    closeX->setGeometry(866, 2, 24, 22);
    connect(closeX, &QPushButton::clicked, this, [this] { CloseEditor(); });

    // Captions on the contents: on the theme's gradient (a light picture) in the window-text
    // colour, on the plain frame colour in the frame-text colour.
    const bool gradient = GradientMode == 0 && !GradientTall.isNull();
    const auto themed = [gradient](QLabel *Label) {
        QPalette p = Label->palette();
        p.setColor(QPalette::WindowText, ToQColor(ThemeColors[gradient ? tciFont : tciFrameText]));
        Label->setPalette(p);
        return Label;
    };
    auto *idCaption = themed(new QLabel(QStringLiteral("Match Identifier:"), this));
    idCaption->setGeometry(12, 40, 110, 22);
    EditName1 = new QLineEdit(QStringLiteral("Match: UnNamed"), this);
    EditName1->setObjectName(QStringLiteral("EditName1"));
    EditName1->setToolTip(QStringLiteral("Edit Channel ID"));
    EditName1->setGeometry(124, 40, 220, 22);
    connect(EditName1, &QLineEdit::textChanged, this, [this] {
        // There is no working copy before the first LoadFromCfg. SetUnitName blocks this signal,
        // so only edits by the user arrive here.
        if (FWork)
            FWork->SetStr(key("label"), EditName1->text());
        notifyChanged();
    });
    styleImage = new QLabel(this);
    styleImage->setObjectName(QStringLiteral("styleImage"));
    styleImage->setGeometry(360, 36, 140, 30);
    styleImage->setAlignment(Qt::AlignCenter);

    auto *sigCaption = themed(new QLabel(QStringLiteral("Signals to Match:"), this));
    sigCaption->setGeometry(12, 76, 120, 22);
    AddButton = new QPushButton(QStringLiteral("Add Selected to Match"), this);
    AddButton->setObjectName(QStringLiteral("AddButton"));
    AddButton->setGeometry(12, 100, 170, 24);
    AddButton->setEnabled(false);
    connect(AddButton, &QPushButton::clicked, this, [this] { AddSelected(); });
    RemoveButton = new QPushButton(QStringLiteral("Remove Selected from Match"), this);
    RemoveButton->setObjectName(QStringLiteral("RemoveButton"));
    RemoveButton->setGeometry(188, 100, 200, 24);
    RemoveButton->setEnabled(false);
    connect(RemoveButton, &QPushButton::clicked, this, [this] { RemoveSelected(); });
    DomainCaption = themed(new QLabel(QStringLiteral("Clock Domain:"), this));
    DomainCaption->setToolTip(QStringLiteral(
        "Signals in the list below are filtered by the Clock Domain of the first chosen  signal"));
    DomainCaption->setGeometry(400, 100, 90, 24);
    DomainCaption->hide();
    DomainText = themed(new QLabel(QStringLiteral("ALL"), this));
    DomainText->setObjectName(QStringLiteral("DomainText"));
    DomainText->setGeometry(490, 100, 160, 24);
    DomainText->hide();

    SigView1 = new QTreeWidget(this);
    SigView1->setObjectName(QStringLiteral("SigView1"));
    SigView1->setHeaderHidden(true);
    SigView1->setIndentation(24);
    SigView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SigView1->setMouseTracking(true);
    SigView1->setGeometry(12, 130, 300, 330);
    SigView1->installEventFilter(this);
    connect(SigView1, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *Node) { UpdateAddButton(Node); });
    // Covers keyboard moves, while the click signal above also fires when the current row is
    // clicked again, which changes no selection.
    connect(SigView1, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *Node) { UpdateAddButton(Node); });
    connect(SigView1, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *Node) {
        if (UpdateAddButton(Node))
            AddSelected();
    });

    MSEpanel = new QWidget(this);
    MSEpanel->setObjectName(QStringLiteral("MSEpanel"));
    MSEpanel->setGeometry(320, 130, 566, 330);
    MSEpanel->installEventFilter(this);

    Panduration = new QWidget(this);
    Panduration->setObjectName(QStringLiteral("Panduration"));
    Panduration->setGeometry(320, 470, 420, 30);
    auto *durCaption = themed(new QLabel(QStringLiteral("Duration Before Valid:  "), Panduration));
    durCaption->setGeometry(0, 4, 150, 22);
    Ck_useDur = new QCheckBox(Panduration);
    Ck_useDur->setObjectName(QStringLiteral("Ck_useDur"));
    Ck_useDur->setGeometry(150, 4, 22, 22);
    connect(Ck_useDur, &QCheckBox::toggled, this, [this](bool On) {
        // Above zero means SetUseDuration is ticking the box itself, which is no edit by the user.
        if (FCheckTag > 0)
            return;
        SetUseDuration(On);
        notifyChanged();
    });
    Usertime = new QLineEdit(QStringLiteral("0"), Panduration);
    Usertime->setObjectName(QStringLiteral("Usertime"));
    Usertime->setMaxLength(6);
    Usertime->setToolTip(QStringLiteral("Change Identifier"));
    Usertime->setGeometry(176, 4, 80, 22);
    Usertime->installEventFilter(this);
    connect(Usertime, &QLineEdit::textChanged, this, [this] { usertimeChanged(); });
    DurUnits = new QComboBox(Panduration);
    DurUnits->setObjectName(QStringLiteral("DurUnits"));
    for (const char *u : UnitNames)
        DurUnits->addItem(QString::fromLatin1(u));
    DurUnits->setGeometry(262, 4, 60, 22);
    connect(DurUnits, &QComboBox::currentIndexChanged, this, [this](int I) {
        // FUpdating is true while edits are to be handled and false while code is filling the
        // fields, so programmatic unit changes stop here.
        if (!FUpdating)
            return;
        UnitIndex = I;
        ApplyDuration();
        notifyChanged();
    });

    CloseButton = new QPushButton(QStringLiteral("Close Editor"), this);
    CloseButton->setObjectName(QStringLiteral("CloseEditor"));
    CloseButton->setGeometry(776, 474, 110, 28);
    CloseButton->installEventFilter(this);

    SetUseDuration(false);
    SetClockDomain(0);
    // Watches focus across the whole application, as the page's children take it in place of the
    // page. Moves between two widgets of the page trigger neither handler.
    FFocusWatch =
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *Old, QWidget *Now) {
            auto inPage = [this](QWidget *W) {
                return FPage && W && (W == FPage || FPage->isAncestorOf(W));
            };
            if (!inPage(Old) && inPage(Now))
                pageEntered();
            else if (inPage(Old) && !inPage(Now))
                pageExited();
        });
}

void Ttrigmatcheditor::pageEntered()
{
    RemoveButton->setEnabled(true);
}

void Ttrigmatcheditor::pageExited()
{
    QTreeWidgetItem *node = SigView1->currentItem();
    auto *signal =
        node ? static_cast<TSignal *>(node->data(0, Qt::UserRole).value<void *>()) : nullptr;
    // Losing focus disables the add button in the list's event filter. It comes back here only for
    // a page that takes a single signal, still has none and accepts the current one.
    if (FPage && !FPage->SeveralSignals && FPage->FrameCount() == 0 && signal &&
        FPage->CanAddSignal(signal))
        AddButton->setEnabled(true);
}

Ttrigmatcheditor::~Ttrigmatcheditor()
{
    // The order matters: with the owner cleared nothing is reported during teardown, and the focus
    // watch is cut before the page goes because deleting a focused widget moves the focus. FPage
    // is already null while the page's destructor runs.
    OwnerUnit = nullptr;
    disconnect(FFocusWatch);
    delete std::exchange(FPage, nullptr);
}

void Ttrigmatcheditor::notifyChanged()
{
    if (OwnerUnit)
        OwnerUnit->Changed();
}

void Ttrigmatcheditor::SetStylePicture(int Style)
{
    styleImage->setText(MatchStyleName(Style));
    QFont f = styleImage->font();
    f.setBold(true);
    f.setPointSize(12);
    styleImage->setFont(f);
    styleImage->setFrameShape(QFrame::Box);
}

void Ttrigmatcheditor::SetUnitName(const QString &Text)
{
    // Without the blocker the text change would be written to FWork and reported as an edit.
    const QSignalBlocker quiet(EditName1);
    EditName1->setText(Text);
}

void Ttrigmatcheditor::SetUseDuration(bool On)
{
    DurationUsed = On;
    // setChecked emits its signal immediately, so the counter is raised around it. Being a
    // counter, it still works if such sections are nested.
    ++FCheckTag;
    Ck_useDur->setChecked(On);
    --FCheckTag;
    Usertime->setEnabled(On);
    DurUnits->setEnabled(On);
}

void Ttrigmatcheditor::SetDomainFiltering(bool On)
{
    DomainFiltering = On;
    DomainCaption->setVisible(On);
    DomainText->setVisible(On);
    if (!On) {
        // Domain 0 switches the filter off, but the list keeps its rows until RefreshSignalList
        // next runs.
        ClockDomain = 0;
        DomainText->setText(QStringLiteral("TIMING"));
    }
    notifyChanged();
}

void Ttrigmatcheditor::SetClockDomain(uint16_t Word)
{
    // With filtering off the word is dropped, so callers can pass the page's domain without
    // checking first.
    if (!DomainFiltering)
        return;
    ClockDomain = Word;
    DomainText->setText(ClockDomainText(Word));
    notifyChanged();
}

void Ttrigmatcheditor::LoadFromCfg(const Tcfg &Definition)
{
    if (!FWork)
        FWork = std::make_unique<Tcfg>();
    for (const QString &line : Definition.Lines())
        FWork->AddLine(line);
    // Cleared so that the first refresh selects nothing; the stored index is read from the
    // definition a few lines below.
    LastSelected = -1;
    RefreshSignalList();
    SetUnitName(FWork->ReadStr(key("label"), EditName1->text()));
    LastSelected = ReadCfgInt(*FWork, key("lsig"), -1);
    if (DomainFiltering)
        SetClockDomain(ReadCfgInt<uint16_t>(*FWork, key("DFilter"), ClockDomain));
    createMatchPage();
    // Filled a second time because creating the page may have set another clock domain and
    // LastSelected now holds the stored index.
    RefreshSignalList();
    int64_t first = 0;
    if (DurationAllowed) {
        first = ReadCfgInt<int32_t>(*FWork, key("prd1"), 0);
        // A definition without this entry counts as using the duration.
        SetUseDuration(FWork->ReadFlag(key("udur"), true));
    } else {
        SetUseDuration(false);
    }
    FirstDuration = static_cast<int32_t>(LoadedDuration(first, DurationLimit, P()));
    // Filling the fields must not run the change handlers, which would report edits, so they stay
    // off until the value has been applied.
    FUpdating = false;
    showDuration(FirstDuration);
    ++FCheckTag;
    Ck_useDur->setChecked(DurationUsed);
    --FCheckTag;
    ApplyDuration();
    FUpdating = true;
    SecondDuration = 0;
}

// Expects FUpdating to be false, since setting the text and the unit fires both change signals
// while the two fields do not yet match.
void Ttrigmatcheditor::showDuration(int64_t Value)
{
    QString text;
    int unit = 0;
    DurationToText(Value, text, unit);
    UnitIndex = unit;
    Usertime->setText(text);
    DurUnits->setCurrentIndex(unit);
}

void Ttrigmatcheditor::createMatchPage()
{
    // The pointer is cleared before the old page is destroyed, so focus changes during its
    // destruction find no page.
    delete std::exchange(FPage, nullptr);
    const int style = ReadCfgInt<int>(*FWork, key("Style"), matchstyle::Pattern);
    FPage = CreateMatchPage(style, MSEpanel);
    // A style without a page leaves the panel empty, with the filter off and the duration row
    // hidden.
    if (!FPage) {
        ClockDomain = 0;
        Panduration->hide();
        return;
    }
    FPage->setGeometry(1, 1, std::min(560, MSEpanel->width() - 3), MSEpanel->height() - 3);
    FPage->show();
    // Deletions started inside the page take the same path as the remove button, so button state,
    // clock domain and list stay in step.
    FPage->OnDeleteImage = [this] { RemoveSelected(); };
    Panduration->setVisible(DurationAllowed && style != matchstyle::Edge);
    FPage->LoadFromCfg(SignalList, *FWork);
    ClockDomain = FPage->ClockDomain;
}

void Ttrigmatcheditor::RefreshSignalList()
{
    // Clearing the tree and selecting a row would otherwise call UpdateAddButton, which overwrites
    // LastSelected and the button state.
    SigView1->blockSignals(true);
    SigView1->clear();
    if (!SignalList) {
        SigView1->blockSignals(false);
        return;
    }
    QTreeWidgetItem *selected = nullptr, *lastTop = nullptr;
    // The stored index may come from a definition made with a longer list, so it is range-checked
    // before use.
    TSignal *last = LastSelected >= 0 && LastSelected < SignalList->Count()
                        ? SignalList->GetSignal(LastSelected)
                        : nullptr;
    for (int i = 0; i < SignalList->Count(); ++i) {
        TSignal *signal = SignalList->GetSignal(i);
        if (!signal)
            continue;
        signal->ValidateDefinition();
        QTreeWidgetItem *node = nullptr;
        if (signal->IsChildRow) {
            // A child row follows its parent signal in the list.
            if (lastTop && (ClockDomain == 0 || ClockDomain == SignalDomainWord(signal)))
                node = new QTreeWidgetItem(lastTop);
        } else if (ClockDomain == 0 || ClockDomain == SignalDomainWord(signal) ||
                   signal->UsesChannelMode(static_cast<int16_t>(ClockDomain))) {
            node = new QTreeWidgetItem(SigView1);
        }
        // A top row that was filtered out sets this to null, so its child rows are dropped too,
        // even those matching the domain themselves.
        if (!signal->IsChildRow)
            lastTop = node;
        if (!node)
            continue;
        node->setText(0, signal->Name);
        // The row holds a bare pointer to a signal it does not own, so the tree has to be
        // refreshed whenever signals are removed from the list.
        node->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void *>(signal)));
        node->setIcon(0, statusIcon(signal));
        if (last && signal == last && !selected)
            selected = node;
    }
    SigView1->expandAll();
    if (selected)
        SigView1->setCurrentItem(selected);
    SigView1->blockSignals(false);
}

// Besides setting the button it remembers the row as LastSelected, and it tells the double-click
// handler whether adding is possible. Without a page, a row with a signal is accepted.
bool Ttrigmatcheditor::UpdateAddButton(QTreeWidgetItem *Node)
{
    auto *signal =
        Node ? static_cast<TSignal *>(Node->data(0, Qt::UserRole).value<void *>()) : nullptr;
    if (signal && SignalList && (!FPage || FPage->CanAddSignal(signal))) {
        LastSelected = SignalList->IndexOfSignal(signal);
        AddButton->setEnabled(true);
        return true;
    }
    AddButton->setEnabled(false);
    return false;
}

void Ttrigmatcheditor::AddSelected()
{
    QTreeWidgetItem *node = SigView1->currentItem();
    if (FPage && node) {
        auto *signal = static_cast<TSignal *>(node->data(0, Qt::UserRole).value<void *>());
        if (!signal)
            return;
        if (FPage->CanAddSignal(signal)) {
            LastSelected = SignalList ? SignalList->IndexOfSignal(signal) : -1;
            if (LastSelected == -1)
                return;
            // A page limited to one signal has to drop the old one first. Any answer but yes
            // leaves everything as it was.
            if (!FPage->SeveralSignals && FPage->FrameCount() > 0) {
                const int answer = query(
                    this, QStringLiteral("Match Type - Signal Limit"),
                    QStringLiteral("Only One Signal allowed for this Match Type.\r\rReplace the "
                                   "existing Match Signal with this one?\r"));
                if (answer != mrYes)
                    return;
                // DeleteSelected works on the selected frame, and focus is in the list at this
                // point, so one is selected first.
                FPage->SelectPrevious();
                FPage->DeleteSelected();
            }
            const int at = FPage->AddSignal(SignalList, LastSelected, nullptr, -1);
            if (at >= 0)
                FPage->Frame(at)->setFocus();
        }
        SetClockDomain(FPage->ClockDomain);
    }
    // The rebuild deletes the tree items, so node must not be used after this call.
    RefreshSignalList();
    notifyChanged();
}

void Ttrigmatcheditor::RemoveSelected()
{
    if (FPage) {
        FPage->DeleteSelected();
        // The page may have selected another frame after the deletion, in which case the button
        // stays usable.
        if (!FPage->SelectedFrame)
            RemoveButton->setEnabled(false);
        SetClockDomain(FPage->ClockDomain);
    }
    RefreshSignalList();
    notifyChanged();
}

void Ttrigmatcheditor::usertimeChanged()
{
    if (!FUpdating)
        return;
    // The corrections below set the text again, which would re-enter this handler while the flag
    // is on.
    FUpdating = false;
    QString t = Usertime->text();
    auto showSelectedZero = [&] {
        t = QStringLiteral("0");
        Usertime->setText(t);
        Usertime->selectAll();
    };
    if (t.isEmpty() || t == QLatin1String("-") || t == QLatin1String(" ") ||
        t == QLatin1String("+")) {
        // An empty field or a lone sign becomes a selected 0, so the next digit typed replaces it.
        showSelectedZero();
    } else if (t == QLatin1String(".")) {
        t = QStringLiteral("0.");
        Usertime->setText(t);
        Usertime->setCursorPosition(2);
    }
    if (t.startsWith(u'+'))
        t.remove(0, 1);
    if (t.startsWith(u'-'))
        t.remove(0, 1);
    double v = 0;
    // Each round removes one character, so the loop ends. "1a2" loses the a and becomes "12", and
    // "1.2.3" loses its second point and becomes "1.23". Text such as "1e5" converts and is kept.
    while (!t.isEmpty() && !textToDouble(t, v)) {
        // The first character that keeps the text from converting goes.
        int p = 0;
        bool point = false;
        for (; p < t.size(); ++p) {
            if (t[p].isDigit())
                continue;
            if (t[p] == u'.' && !point) {
                point = true;
                continue;
            }
            break;
        }
        // When digits and points alone still do not convert, the last character is dropped.
        if (p >= t.size())
            p = static_cast<int>(t.size()) - 1;
        t.remove(p, 1);
        Usertime->setText(t);
        Usertime->setCursorPosition(p);
    }
    if (t.isEmpty())
        showSelectedZero();
    // Catches a removed sign, which changes t without touching the field.
    if (Usertime->text() != t)
        Usertime->setText(t);
    ApplyDuration();
    FUpdating = true;
    notifyChanged();
}

void Ttrigmatcheditor::ApplyDuration()
{
    FirstDuration =
        static_cast<int32_t>(LiveDuration(Usertime->text(), UnitIndex, DurationLimit, P()));
}

// Brings the duration within its limits when the dialog closes and asks for consent if that
// changed it. A refusal returns false, but the adjusted value stays in the field, so a second
// attempt to close passes unless it is edited again.
bool Ttrigmatcheditor::ConfirmDuration()
{
    const bool updating = FUpdating;
    FUpdating = false;
    // Taken before the field is rewritten, as the message shows both settings.
    const QString before = Usertime->text() + QLatin1Char(' ') + DurUnits->currentText();
    const TDurationCheck r = CheckDuration(Usertime->text(), UnitIndex, DurationLimit, P());
    FirstDuration = static_cast<int32_t>(r.Value);
    if (r.Text != Usertime->text())
        Usertime->setText(r.Text);
    if (r.Unit != UnitIndex) {
        UnitIndex = r.Unit;
        DurUnits->setCurrentIndex(r.Unit);
    }
    // Restored rather than set to true, so a caller that had the handlers off keeps them off.
    FUpdating = updating;
    if (!r.Changed)
        return true;
    const QString message =
        QStringLiteral("The Duration value has been updated to match Hardware limits.\r\r"
                       "Selected Configuration:   ") +
        before + QStringLiteral("\rAdjusted Configuration:   ") + r.Text + QLatin1Char(' ') +
        QString::fromLatin1(UnitNames[r.Unit]) +
        QStringLiteral("\r\rIs the adjusted value acceptable?\r");
    return query(this, QStringLiteral("Confirm Duration Change"), message) == mrYes;
}

// Common end of the close buttons, Escape and the window's own close request; returns false if the
// user rejects the adjusted duration and the dialog stays open. The result code is the same for
// each close, so it does not tell whether anything was edited.
bool Ttrigmatcheditor::CloseEditor()
{
    if (DurationAllowed && !ConfirmDuration())
        return false;
    if (OwnerUnit)
        OwnerUnit->EndDialogEdit();
    done(mrCancel);
    return true;
}

void Ttrigmatcheditor::reject()
{
    CloseEditor();
}

void Ttrigmatcheditor::SaveToCfg()
{
    if (!FWork)
        return;
    // The page writes first, so where it uses one of the keys below, the dialog's value wins.
    if (FPage)
        FPage->SaveToCfg(*FWork);
    FWork->SetStr(key("label"), EditName1->text());
    FWork->SetInt64(key("lsig"), LastSelected);
    FWork->SetInt64(key("DFilter"), ClockDomain);
    if (DurationAllowed) {
        FWork->SetInt64(key("prd1"), FirstDuration);
        FWork->SetInt64(key("prd2"), SecondDuration);
        FWork->SetBool(key("udur"), DurationUsed);
    } else {
        // Only the flag is written here; duration values already in the working copy stay
        // untouched.
        FWork->SetBool(key("udur"), false);
    }
}

// Passes a definition through the editor without user input. True means Definition was replaced by
// the version the dialog would save; without Store it is only loaded and left alone.
bool Ttrigmatcheditor::LoadAndStore(const QString &, Tcfg &Definition, bool Store)
{
    LoadFromCfg(Definition);
    QApplication::restoreOverrideCursor();
    if (!Store)
        return false;
    SaveToCfg();
    // Emptied first, so that lines absent from the working copy do not survive.
    Definition.Clear();
    for (const QString &line : FWork->Lines())
        Definition.AddLine(line);
    return true;
}

void Ttrigmatcheditor::keyPressEvent(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_Escape) {
        CloseEditor();
        return;
    }
    QDialog::keyPressEvent(Event);
}

void Ttrigmatcheditor::paintEvent(QPaintEvent *Event)
{
    QDialog::paintEvent(Event);
    QPainter g(this);
    // The picture starts 30 pixels down and 3 in from the other edges, leaving the title bar and
    // the double border drawn below free.
    if (GradientMode == 0 && !GradientTall.isNull())
        g.drawImage(rect().adjusted(3, 30, -3, -3), GradientTall);
    g.setPen(ToQColor(ThemeColors[tciTitle]));
    g.drawRect(rect().adjusted(0, 0, -1, -1));
    g.drawRect(rect().adjusted(1, 1, -2, -2));
}

// Moves the frameless window with the mouse. Global coordinates are used because local ones shift
// along with the window.
void Ttrigmatcheditor::dragBy(QMouseEvent *Event)
{
    const QPoint now = Event->globalPosition().toPoint();
    switch (Event->type()) {
    case QEvent::MouseButtonPress:
        if (Event->button() == Qt::LeftButton)
            FDragOrigin = now;
        break;
    case QEvent::MouseMove:
        if ((Event->buttons() & Qt::LeftButton) && FDragOrigin != QPoint(-1, -1)) {
            move(pos() + now - FDragOrigin);
            // The origin follows the mouse, so each event adds only its own step: a press at
            // (100,100) and a move to (110,105) shift the window by (10,5) once.
            FDragOrigin = now;
        }
        break;
    case QEvent::MouseButtonRelease:
        FDragOrigin = now;
        break;
    default:
        break;
    }
}

void Ttrigmatcheditor::mousePressEvent(QMouseEvent *Event)
{
    dragBy(Event);
    QDialog::mousePressEvent(Event);
}

void Ttrigmatcheditor::mouseMoveEvent(QMouseEvent *Event)
{
    dragBy(Event);
    QDialog::mouseMoveEvent(Event);
}

void Ttrigmatcheditor::mouseReleaseEvent(QMouseEvent *Event)
{
    dragBy(Event);
    QDialog::mouseReleaseEvent(Event);
}

bool Ttrigmatcheditor::eventFilter(QObject *Watched, QEvent *Event)
{
    const QEvent::Type type = Event->type();
    // Handled on release and swallowed, so the button itself never completes a click.
    if (Watched == CloseButton && type == QEvent::MouseButtonRelease) {
        CloseEditor();
        return true;
    }
    if (Watched == Usertime && type == QEvent::KeyPress) {
        const auto *k = static_cast<QKeyEvent *>(Event);
        // Durations are not negative, so sign keys are refused with a beep before they reach the
        // field; pasted signs are removed by usertimeChanged.
        if (k->text() == QLatin1String("+") || k->text() == QLatin1String("-")) {
            Beep();
            return true;
        }
        notifyChanged();
    }
    if (Watched == SigView1) {
        if (type == QEvent::FocusIn) {
            // Selection lives either in the list or on the page, so entering the list clears the
            // page's and turns removal off.
            if (FPage)
                FPage->DeselectAll();
            RemoveButton->setEnabled(false);
            UpdateAddButton(SigView1->currentItem());
        } else if (type == QEvent::FocusOut) {
            AddButton->setEnabled(false);
        }
    }
    if (Watched == MSEpanel && type == QEvent::Resize && FPage)
        FPage->setGeometry(1, 1, std::min(560, MSEpanel->width() - 3), MSEpanel->height() - 3);
    // The caption has no member pointer, so it is recognised by its object name. The events are
    // passed on afterwards, not swallowed.
    if ((Watched == FTitle || Watched->objectName() == QLatin1String("caption")) &&
        (type == QEvent::MouseButtonPress || type == QEvent::MouseMove ||
         type == QEvent::MouseButtonRelease))
        dragBy(static_cast<QMouseEvent *>(Event));
    return QDialog::eventFilter(Watched, Event);
}

} // namespace kel
