/*
 * Builds a dialog with two check lists and a row height field whose clicks write straight into
 * global switches. A row is tied to its switch by index alone, so the caption arrays and the two
 * flag lookups share one numbering. A click and the space bar end in the same handler, which flips
 * the row, stores the switch and then informs the views, dock sites or slide window through
 * callbacks that may be empty. The view switches are recorded when the dialog is filled and
 * compared on closing to decide whether a view change request is posted.
 */
#include "app/envsettings.h"

#include "app/kmprefs.h"
#include "core/canvas.h"
#include "core/kmmessages.h"
#include "core/requestqueue.h"
#include "core/shellglobals.h"
#include "core/themebuttons.h"
#include "core/themecontrols.h"
#include "core/themes.h"
#include "coreui/themepanel.h"
#include "waveview/wavemouse.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace kel {

// The position of a caption is its option index, so the order must match the cases of generalFlag
// and the index constants below. Items 0 and 1, and items 2 and 3, must stay neighbours because
// the click handler finds the partner by flipping the lowest bit.
const std::array<const char *, GeneralOptionCount> GeneralOptionCaptions = {
    "Auto Save",
    "Notify when Save Needed",
    "Show Projects on Startup",
    "Restore Last Project on Startup",
    "Play Trigger Sound",
    "Play Event Sounds",
    "Debug Plug-ins",
    "Clear Data Before Run",
    "Enable Capture History on New Projects",
    "Select from Templates on New Projects",
    "Use Template Acquisition settings",
    "Hide Title Bar of Docked Windows",
    "Show Getting Started Slides",
    "Preview Signal Changes while editing",
};

// The order must match the cases of waveFlag, and WaveGutter must keep pointing at the gutter row.
const std::array<const char *, WaveOptionCount> WaveOptionCaptions = {
    "Vertical Lines",
    "Reference Line for @ ",
    "Horizontal Lines",
    "Snap to Frames (SHIFT = Fields)",
    "Snap to Boolean Cycle (SHIFT = Edge)",
    "Hide Marker Delta when Off Screen",
    "Add Gutter Space for measurements",
    "Click to bring @ to Edge (SHIFT = Edge to @)",
};

namespace {

// These indexes pick out the rows whose click needs more than storing the switch, so they move
// with the caption order.
constexpr int32_t GenHideTitles = 11;
constexpr int32_t GenSlideStart = 12;
constexpr int32_t WaveGutter = 6;

// The preference behind each item; items 1 and 3 are the partners of 0 and 2.
bool *generalFlag(int32_t Index)
{
    // Both rows of a pair share one bool, so they can't disagree about the stored value. An index
    // outside the list gives null, which the callers test for.
    switch (Index) {
    case 0:
    case 1:
        return &Prefs.AutoSave;
    case 2:
    case 3:
        return &Prefs.StartUpSel;
    case 4:
        return &Prefs.PlayTrigger;
    case 5:
        return &PlaySounds;
    case 6:
        return &DebugPlugins;
    case 7:
        return &Prefs.RunClear;
    case 8:
        return &GlobalSaveDefault;
    case 9:
        return &Prefs.ShowTemplates;
    case 10:
        return &Prefs.TemplateAcq;
    case 11:
        return &HideTitles;
    case 12:
        return &Prefs.SlideStart;
    case 13:
        return &SignalEditPreview;
    default:
        return nullptr;
    }
}

bool *waveFlag(int32_t Index)
{
    switch (Index) {
    case 0:
        return &ShowVGrids;
    case 1:
        return &ShowGCenter;
    case 2:
        return &ShowHGrids;
    case 3:
        return &SnapToFrames;
    case 4:
        return &SnapToBooleanCycle;
    case 5:
        return &AMhideOSD;
    case 6:
        return &UseGutter;
    case 7:
        return &ClickBringsCenterToEdge;
    default:
        return nullptr;
    }
}

bool inverted(int32_t Index)
{
    // Comparing a value with this result by != converts in both directions, from stored bool to
    // check mark and back. With AutoSave true, row 1 gives true != true and is unchecked.
    return Index == 1 || Index == 3;
}

// Themed rows: a check box, the cell in theme colours and the caption 2 right, 1 down.
class TOptionDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *P, const QStyleOptionViewItem &Option,
               const QModelIndex &Index) const override
    {
        TCanvas c(P);
        c.Font = Option.font;
        const QRect r = Option.rect;
        // The box area is a square as wide as the row is high, and the caption cell gets the rest.
        // A row 18 high and 300 wide has a 16 by 16 box inside its first 18 pixels and 282 left
        // for the text.
        const int box = r.height();
        const bool selected = Option.state & QStyle::State_Selected;
        const QRect text(r.left() + box, r.top(), r.width() - box, r.height());
        c.Brush.Color = GetThemeColor(tciSignalBG);
        c.FillRect(QRect(r.left(), r.top(), box, r.height()));
        DrawCheckItem(&c, QRect(r.left() + 1, r.top() + 1, box - 2, box - 2), QString(),
                      GetThemeColor(tciFont), Index.data(Qt::CheckStateRole).toInt() == Qt::Checked,
                      false);
        DrawThemedGridCell(&c, selected ? uint32_t(gdSelected | gdFocused) : 0u, Index.row(), -1,
                           text, false, false, true);
        c.Brush.Clear = true;
        c.TextRect(text.translated(2, 1), Index.data().toString(), tfLeft | tfSingleLine);
    }

    QSize sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(Option, Index);
        // The floor of 18 is the row height that listPanel counts with for its minimum height.
        s.setHeight(std::max(s.height(), 18));
        return s;
    }
};

QLabel *themedLabel(const QString &Text, QWidget *Parent, int32_t Back, int32_t Fore)
{
    auto *l = new QLabel(Text, Parent);
    QPalette pal = l->palette();
    // A negative Back leaves the label unfilled, so the panel behind it shows. Otherwise auto fill
    // must be on for the Window colour to be painted.
    if (Back >= 0) {
        l->setAutoFillBackground(true);
        pal.setColor(QPalette::Window, ToQColor(GetThemeColor(Back)));
    }
    pal.setColor(QPalette::WindowText, ToQColor(GetThemeColor(Fore)));
    l->setPalette(pal);
    return l;
}

QListWidget *optionList(QWidget *Parent, const char *const *Captions, int32_t Count)
{
    auto *list = new QListWidget(Parent);
    list->setItemDelegate(new TOptionDelegate(list));
    QPalette pal = list->palette();
    pal.setColor(QPalette::Base, ToQColor(GetThemeColor(tciSignalBG)));
    pal.setColor(QPalette::Text, ToQColor(GetThemeColor(tciFont)));
    list->setPalette(pal);
    for (int32_t i = 0; i < Count; ++i) {
        // Passing the list as parent appends the item, so row i holds caption i.
        auto *item = new QListWidgetItem(QLatin1String(Captions[i]), list);
        // The dialog toggles an item itself, once per click on its box or its text.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        // This only gives the row its check data; FormCreate sets the real state later.
        item->setCheckState(Qt::Unchecked);
    }
    return list;
}

// A frame-coloured panel with a heading above a list.
QWidget *listPanel(QWidget *Parent, const QString &Heading, QListWidget *List, int Rows)
{
    auto *panel = new QWidget(Parent);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(themedLabel(Heading, panel, -1, tciFont));
    auto *frame = new TThemePanel(panel, tciFrame, nullptr);
    auto *inner = new QVBoxLayout(frame);
    inner->setContentsMargins(3, 3, 3, 3);
    // The list was created as a child of the dialog and moves into the frame here.
    List->setParent(frame);
    inner->addWidget(List);
    // Leaves room for all rows plus the margins of 3 above and below: 14 rows give 258 and 8 rows
    // give 150.
    List->setMinimumHeight(Rows * 18 + 6);
    column->addWidget(frame, 1);
    return panel;
}

} // namespace

bool GeneralOption(int32_t Index)
{
    const bool *f = generalFlag(Index);
    return f && (*f != inverted(Index));
}

bool WaveOption(int32_t Index)
{
    const bool *f = waveFlag(Index);
    // No view option is inverted, so the switch itself is the check state; an unknown index reads
    // as off.
    return f && *f;
}

TENVform::TENVform(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("ENVform"));
    setWindowTitle(QStringLiteral("Environment Settings"));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *Panel5 = new TThemePanel(this, tciWindow, &GradientTall);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    outer->addWidget(Panel5, 1);

    GenOpList = optionList(this, GeneralOptionCaptions.data(), GeneralOptionCount);
    GenOpList->setObjectName(QStringLiteral("GenOpList"));
    WaveOpList = optionList(this, WaveOptionCaptions.data(), WaveOptionCount);
    WaveOpList->setObjectName(QStringLiteral("WaveOpList"));
    GenOpList->setMinimumWidth(290);
    WaveOpList->setMinimumWidth(300);

    auto *columns = new QHBoxLayout(Panel5);
    columns->setContentsMargins(8, 8, 8, 8);
    columns->setSpacing(8);
    columns->addWidget(listPanel(Panel5, QStringLiteral("General"), GenOpList, GeneralOptionCount));
    auto *right = new QVBoxLayout;
    right->addWidget(
        listPanel(Panel5, QStringLiteral("Wave Form Views"), WaveOpList, WaveOptionCount));

    auto *Panel2 = new TThemePanel(Panel5, tciWindow, nullptr);
    auto *rows = new QVBoxLayout(Panel2);
    rows->setContentsMargins(0, 0, 4, 4);
    auto *Label3 =
        themedLabel(QStringLiteral(" Default Row Height:"), Panel2, tciFrame, tciFrameText);
    rows->addWidget(Label3);
    auto *line = new QHBoxLayout;
    line->setContentsMargins(4, 0, 0, 0);
    Label4 = themedLabel(QStringLiteral("Current Default Size: "), Panel2, -1, tciFont);
    RHedit = new QLineEdit(Panel2);
    RHedit->setObjectName(QStringLiteral("RHedit"));
    // The mask admits at most two digits, and either place may be left blank.
    RHedit->setInputMask(QStringLiteral("00;_"));
    RHedit->setText(QStringLiteral("30"));
    RHedit->setFixedWidth(40);
    QPalette ep = RHedit->palette();
    ep.setColor(QPalette::Base, ToQColor(GetThemeColor(tciSignalBG)));
    ep.setColor(QPalette::Text, ToQColor(GetThemeColor(tciFont)));
    RHedit->setPalette(ep);
    Bresetrows = new QPushButton(QStringLiteral("&Apply && Resize Row Heights"), Panel2);
    Bresetrows->setObjectName(QStringLiteral("Bresetrows"));
    line->addWidget(Label4);
    line->addWidget(RHedit);
    line->addWidget(Bresetrows);
    line->addStretch();
    rows->addLayout(line);
    right->addWidget(Panel2);
    right->addStretch();
    columns->addLayout(right);

    auto *Buttonpanel1 = new TThemePanel(this, tciFrame, &GradientShort);
    Buttonpanel1->setFixedHeight(40);
    auto *bar = new QHBoxLayout(Buttonpanel1);
    bar->addStretch();
    Btn_ok = new QPushButton(QStringLiteral("OK"), Buttonpanel1);
    Btn_ok->setObjectName(QStringLiteral("Btn_ok"));
    Btn_ok->setDefault(true);
    bar->addWidget(Btn_ok);
    outer->addWidget(Buttonpanel1);

    // The handlers take a row number rather than an item so that the space bar can call them too.
    connect(GenOpList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *Item) { GenOpListClick(GenOpList->row(Item)); });
    connect(WaveOpList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *Item) { WaveOpListClick(WaveOpList->row(Item)); });
    GenOpList->installEventFilter(this);
    WaveOpList->installEventFilter(this);
    connect(RHedit, &QLineEdit::textChanged, this, [this] { RHeditChange(); });
    connect(Bresetrows, &QPushButton::clicked, this, [this] { BresetrowsClick(); });
    connect(Btn_ok, &QPushButton::clicked, this, [this] { Btn_okClick(); });

    // This comes last because it fills the lists and the field created above.
    FormCreate();
}

TENVform::~TENVform() = default;

void TENVform::FormCreate()
{
    for (int32_t i = 0; i < GeneralOptionCount; ++i)
        setChecked(GenOpList, i, GeneralOption(i));
    for (int32_t i = 0; i < WaveOptionCount; ++i)
        setChecked(WaveOpList, i, WaveOption(i));
    RHedit->setText(QString::number(DRowH));
    // Setting the text can fire textChanged, which enables the button through RHeditChange, so the
    // button must be disabled afterwards.
    Bresetrows->setEnabled(false);
    FStartViews = viewState();
    FRowsReset = false;
}

void TENVform::setChecked(QListWidget *List, int32_t Index, bool Checked)
{
    if (QListWidgetItem *item = List->item(Index))
        item->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
}

std::array<bool, WaveOptionCount + 1> TENVform::viewState() const
{
    std::array<bool, WaveOptionCount + 1> s{};
    for (int32_t i = 0; i < WaveOptionCount; ++i)
        s[size_t(i)] = WaveOption(i);
    // The slot after the view options holds HideTitles, a general option that changes the window
    // layout and therefore counts as a view change.
    s[WaveOptionCount] = HideTitles;
    return s;
}

void TENVform::GenOpListClick(int32_t Index)
{
    QListWidgetItem *item = GenOpList->item(Index);
    bool *flag = generalFlag(Index);
    if (!item || !flag)
        return;
    // The row still shows its old state here, so the new state is the opposite of it.
    const bool on = item->checkState() != Qt::Checked;
    item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    Prefs.FileAssocCheck = false;
    *flag = on != inverted(Index);
    // Index ^ 1 swaps 0 with 1 and 2 with 3. Clicking row 1 while AutoSave is true checks row 1,
    // stores true != true, that is false, and unchecks row 0. Clicking a checked row clears it and
    // checks its partner, so one row of the pair stays checked.
    if (Index <= 3) {
        const int32_t partner = Index ^ 1;
        setChecked(GenOpList, partner, !on);
    }
    // Both callbacks run after the switch has been stored, so code they call that reads the switch
    // finds the new value.
    if (Index == GenHideTitles && RelayoutDockSites)
        RelayoutDockSites();
    if (Index == GenSlideStart && SlideStartChanged)
        SlideStartChanged(on);
}

void TENVform::WaveOpListClick(int32_t Index)
{
    QListWidgetItem *item = WaveOpList->item(Index);
    bool *flag = waveFlag(Index);
    if (!item || !flag)
        return;
    const bool on = item->checkState() != Qt::Checked;
    item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    // This has to be worked out before the switch is overwritten, since afterwards the two values
    // are equal.
    const bool gutterChanged = Index == WaveGutter && *flag != on;
    *flag = on;
    // The default height follows the gutter: switching it off turns 36 into 20, and switching it
    // on turns 20 back into 36. The change precedes the messages so that a view handling them
    // already finds the new DRowH.
    if (gutterChanged)
        DRowH += on ? GutterRowStep : -GutterRowStep;
    if (SendToWaveViews)
        SendToWaveViews(WM_KM_REFRESH, 0, 0);
    // A gutter change needs a second message after the refresh, with the direction in WParam and
    // the new default height in LParam.
    if (gutterChanged) {
        if (SendToWaveViews)
            SendToWaveViews(WM_KM_ROWHEIGHTSTEP, on ? 1 : 0, DRowH);
        RHedit->setText(QString::number(DRowH));
        Bresetrows->setEnabled(false);
    }
}

void TENVform::RHeditChange()
{
    // Runs for typed text and for setText alike, so code that merely displays DRowH has to disable
    // the button again.
    Bresetrows->setEnabled(true);
}

void TENVform::BresetrowsClick()
{
    if (SendToWaveViews)
        SendToWaveViews(WM_KM_SETROWHEIGHT, 0, RHedit->text().toInt());
    // A reset counts as a view change even when the height applied equals the old one.
    FRowsReset = true;
    // The views have been called directly by now, so the field shows DRowH as it stands after the
    // call rather than the typed text.
    RHedit->setText(QString::number(DRowH));
    Bresetrows->setEnabled(false);
}

void TENVform::Btn_okClick()
{
    accept();
}

bool TENVform::ViewsChanged() const
{
    // The comparison is between end states: a switch flipped twice is back at its start value and
    // doesn't count.
    return FRowsReset || viewState() != FStartViews;
}

void TENVform::FormClose()
{
    // The guard limits one dialog object to a single request, even if closing is reported more
    // than once.
    if (FClosed)
        return;
    FClosed = true;
    if (ViewsChanged())
        PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
}

void TENVform::done(int Result)
{
    // Accepting, rejecting and closing the window all pass through done, so the check runs
    // whichever way the dialog is left.
    FormClose();
    QDialog::done(Result);
}

bool TENVform::eventFilter(QObject *Watched, QEvent *Event)
{
    // The space bar toggles the current item, as a click on it does.
    if (Event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(Event)->key() == Qt::Key_Space) {
        // Returning true keeps the key from the list's own handling. Without a current row the
        // index is -1 and the key goes on to the base class.
        if (Watched == GenOpList && GenOpList->currentRow() >= 0) {
            GenOpListClick(GenOpList->currentRow());
            return true;
        }
        if (Watched == WaveOpList && WaveOpList->currentRow() >= 0) {
            WaveOpListClick(WaveOpList->currentRow());
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

} // namespace kel
