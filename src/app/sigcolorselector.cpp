/*
 * Runs the modal dialog that picks the colour theme, marker colours and window background style,
 * and applies a choice to the program as soon as it is made, not on OK. The theme state lives
 * outside the dialog, so FormShow first copies it into a snapshot and the work values; FormShow
 * must therefore run before the dialog is executed. Most handlers change the state and then call
 * ApplySelection, which pushes it to signals, markers and windows and refreshes the dialog from
 * it. The sliders and the signal colour reset take shorter routes. Cancel writes the snapshot
 * back; OK applies the selection once more and closes.
 */
#include "app/sigcolorselector.h"

#include "app/Main.h"
#include "core/canvas.h"
#include "core/dialogtypes.h"
#include "core/themecontrols.h"
#include "coreui/animateman.h"
#include "coreui/themebutton.h"
#include "coreui/themewidgets.h"
#include "signals/marker.h"
#include "signals/sigman.h"
#include "windows/WinManClass.h"
#include "windows/kelmcolorsel.h"
#include "windows/thememenustyle.h"

#include <QAction>
#include <QBoxLayout>
#include <QCursor>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <QSlider>
#include <QStyledItemDelegate>

namespace kel {

namespace {

// Items of "&Copy Theme to Custom ...": caption and the theme copied.
struct TCustomItem
{
    const char *Caption;
    // Theme index handed to CopyThemeToCustom. It starts at 1 because theme 0 is the custom theme
    // itself, the target of the copy.
    int32_t Tag;
};
const TCustomItem CustomItems[] = {
    {"Slate", 1},       {"Steel Blue", 2}, {"Dusk", 3},   {"Moss", 4},    {"Gray", 5},
    {"Gold", 6},        {"Torquoise", 7},  {"Lime", 8},   {"Violet", 9},  {"Neon Blue", 10},
    {"Neon Green", 11}, {"Flamingo", 12},  {"Peach", 13}, {"Silver", 14},
};

// Items of "Reset &Signal Colors ...": caption, force signal colours, force backgrounds.
struct TResetItem
{
    const char *Caption;
    bool ForceColor;
    bool ForceBackground;
};
// BresetSigColorClick stores the row number in the menu action, so the order here can change
// freely. The doubled ampersand is menu syntax for one literal "&".
const TResetItem ResetItems[] = {
    {"Reset All Signals && BackGrounds", true, true},
    {"Reset BackGrounds only", false, true},
    {"Reset Signals only", true, false},
};

// Width of one column of the theme list in pixels. sizeHint, the grid size and the fixed list
// width all use it and must agree, or the two columns no longer fit.
constexpr int ThemeColumnWidth = 120;

// The theme and marker-set lists (a check box per item) and the colour list (a swatch of
// the current theme's colour per item).
class TThemeListDelegate : public QStyledItemDelegate
{
public:
    enum TKind
    {
        SelectList,
        ColorList
    };
    // Checked points at the dialog's own row number and is read at every paint, so changing that
    // number and repainting moves the check mark. It must outlive the delegate; the colour list
    // passes null.
    TThemeListDelegate(TKind Kind, const int32_t *Checked, QObject *Parent)
        : QStyledItemDelegate(Parent), m_kind(Kind), m_checked(Checked)
    {}
    // Replaced by ApplyDialogColors with the height that ListItemHeight gives for the list.
    int32_t ItemHeight = 16;

    QSize sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &) const override
    {
        return {m_kind == SelectList ? ThemeColumnWidth : Option.rect.width(), ItemHeight};
    }

    void paint(QPainter *P, const QStyleOptionViewItem &Option,
               const QModelIndex &Index) const override
    {
        TCanvas c(P);
        c.Font = Option.font;
        const QRect r = Option.rect;
        const int row = Index.row();
        const QString text = Index.data().toString();
        const bool enabled = Option.state & QStyle::State_Enabled;
        if (m_kind == SelectList) {
            const uint32_t state = (Option.state & QStyle::State_Selected) ? odSelected : 0u;
            // The check mark follows the number behind m_checked, not the selection, so the two
            // stay separate states. A null pointer draws every row unchecked.
            DrawSelectListItem(&c, state, row, -1, r, m_checked && *m_checked == row, enabled);
            c.Brush.Clear = true;
            c.TextOut(r.left() + 2, r.top() + 1, text);
            return;
        }
        // The colours come from the list's palette, which ApplyDialogColors refills on each theme
        // change; black on white is used only when the option carries no widget.
        const auto *w = qobject_cast<const QWidget *>(Option.widget);
        const TColor back = w ? FromQColor(w->palette().color(QPalette::Base)) : clWhite;
        const TColor fore = w ? FromQColor(w->palette().color(QPalette::Text)) : clBlack;
        c.Brush = {back, false};
        c.Pen = {back, 1, Qt::SolidLine};
        c.Rectangle(r);
        // The swatch is about three row heights wide with a 3 pixel margin. For a row at 0,0 that
        // is 16 high it runs from 3,3 to 45,12, since QRect's bottom is the last pixel inside
        // (15), and the text then starts at x = 50.
        const QRect swatch(QPoint(r.left() + 3, r.top() + 3),
                           QPoint(r.left() + 3 * r.height() - 3, r.bottom() - 3));
        // The row number doubles as the theme colour index, so the captions in ThemeColorCaptions
        // must stand in the same order as the colours.
        c.Brush = {GetThemeColor(row), false};
        c.Pen = {fore, 1, Qt::SolidLine};
        c.Rectangle(swatch);
        c.Brush.Clear = true;
        c.FontColor = fore;
        c.TextOut(swatch.right() + 1 + 4, r.top() + 1, text);
        if (Option.state & QStyle::State_Selected) {
            c.Pen = {fore, 1, Qt::DotLine};
            c.Rectangle(r);
        }
    }

private:
    TKind m_kind;
    const int32_t *m_checked;
};

QLabel *Caption(QWidget *Parent, const QString &Text)
{
    auto *l = new QLabel(Text, Parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

QWidget *Panel(QWidget *Parent)
{
    auto *p = new QWidget(Parent);
    // A plain child widget does not paint its own Window colour unless told to; without this the
    // dialog's background would show through the panel.
    p->setAutoFillBackground(true);
    return p;
}

TthemeButton *Button(QWidget *Parent, const QString &Caption, int Width)
{
    auto *b = new TthemeButton(Parent);
    b->SetButtonCaption(Caption);
    b->setFixedSize(Width, 25);
    return b;
}

// Works on a copy of the widget's palette, so the roles not named here keep their colours. Role is
// the background to set: Window for labels, panels and radio buttons, Base for a list. Both text
// roles are set because labels and lists read different ones.
void SetColors(QWidget *W, QPalette::ColorRole Role, TColor Back, TColor Text)
{
    QPalette pal = W->palette();
    pal.setColor(Role, ToQColor(Back));
    pal.setColor(QPalette::WindowText, ToQColor(Text));
    pal.setColor(QPalette::Text, ToQColor(Text));
    W->setPalette(pal);
}

} // namespace

TSGCCselect::TSGCCselect(QWidget *Parent, TSigMan *SigMan, TMarkers *Markers, TWinMan *WinMan)
    : QDialog(Parent), m_sigMan(SigMan), m_markers(Markers), m_winMan(WinMan)
{
    setObjectName(QStringLiteral("SGCCselect"));
    setWindowTitle(QStringLiteral("Color Theme Selection"));

    const auto list = [this](TThemeListDelegate::TKind Kind, const int32_t *Checked) {
        auto *l = new QListWidget(this);
        // The list is the delegate's parent and deletes it; setItemDelegate alone does not take
        // ownership.
        l->setItemDelegate(new TThemeListDelegate(Kind, Checked, l));
        l->setSelectionMode(QAbstractItemView::SingleSelection);
        l->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        l->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        l->setFrameShape(QFrame::NoFrame);
        return l;
    };
    ThemeSetList = list(TThemeListDelegate::SelectList, &m_checkedTheme);
    ThemeSetList->setObjectName(QStringLiteral("ThemeSetList"));
    // Top to bottom with wrapping fills the first column downwards and then starts the second;
    // ApplyDialogColors fixes the list's height so that the break falls after half of the themes.
    ThemeSetList->setFlow(QListView::TopToBottom);
    ThemeSetList->setWrapping(true);
    ThemeSetList->setUniformItemSizes(true);
    for (const char *name : ThemeNames)
        ThemeSetList->addItem(QLatin1String(name));
    ColorList = list(TThemeListDelegate::ColorList, nullptr);
    ColorList->setObjectName(QStringLiteral("ColorList"));
    ColorList->setToolTip(QStringLiteral("Click to Modify a color"));
    for (const char *name : ThemeColorCaptions)
        ColorList->addItem(QLatin1String(name));
    MarkerSetList = list(TThemeListDelegate::SelectList, &m_checkedSet);
    MarkerSetList->setObjectName(QStringLiteral("MarkerSetList"));
    for (const char *name : MarkerSetNames)
        MarkerSetList->addItem(QLatin1String(name));

    Breset = Button(this, QStringLiteral("&Copy Theme to Custom ..."), 200);
    BresetSigColor = Button(this, QStringLiteral("Reset &Signal Colors ..."), 200);
    Btn_ok = Button(this, QStringLiteral("OK"), 90);
    Bcancel = Button(this, QStringLiteral("Cancel"), 90);

    // The sliders work in percent. Setting the range may already move the value, which is harmless
    // here because the change handlers are connected only at the end of the constructor.
    const auto slider = [this](int Min, const char *Hint) {
        auto *s = new QSlider(Qt::Horizontal, this);
        s->setRange(Min, 100);
        s->setPageStep(10);
        s->setToolTip(QLatin1String(Hint));
        s->setFixedWidth(200);
        return s;
    };
    MarkerDimmer = slider(40, "Marker Dimmer");
    FontDimmer = slider(0, "Font Dimmer");
    LabMarkerLevel = new QLabel(this);
    LabFontLevel = new QLabel(this);
    for (QLabel *l : {LabMarkerLevel, LabFontLevel})
        l->setMinimumWidth(40);
    RBgradon = new QRadioButton(
        QStringLiteral("3D Satin Gradient   ( Transition from Signal Background to Frame color )"),
        this);
    RBgradoff =
        new QRadioButton(QStringLiteral("Flat Tile   ( Solid Window Background color )"), this);

    // Layout: theme lists, marker options, window appearance, buttons.
    m_captions = {Caption(this, QStringLiteral("Theme Selection")),
                  new QLabel(QStringLiteral("( Select Custom theme to customize individual "
                                            "colors )"),
                             this),
                  Caption(this, QStringLiteral("Marker Options")),
                  Caption(this, QStringLiteral("Window Appearence"))};
    // The panels must exist before the layouts below are built on them. Widgets created with the
    // dialog as parent move to a panel when they are added to its layout.
    for (QWidget *&p : m_panels)
        p = Panel(this);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(12, 8, 12, 8);
    root->setSpacing(6);
    root->addWidget(m_captions[0]);
    root->addWidget(m_captions[1]);
    auto *themes = new QHBoxLayout;
    auto *themeBox = new QVBoxLayout(m_panels[0]);
    themeBox->setContentsMargins(2, 2, 2, 2);
    themeBox->addWidget(ThemeSetList, 0, Qt::AlignTop);
    themeBox->addStretch();
    auto *colorBox = new QVBoxLayout(m_panels[1]);
    colorBox->setContentsMargins(2, 2, 2, 2);
    colorBox->addWidget(ColorList);
    colorBox->addWidget(Breset, 0, Qt::AlignRight);
    themes->addWidget(m_panels[0]);
    themes->addWidget(m_panels[1], 1);
    root->addLayout(themes);
    root->addWidget(m_captions[2]);
    auto *markers = new QHBoxLayout(m_panels[2]);
    markers->setContentsMargins(2, 2, 8, 2);
    markers->addWidget(MarkerSetList);
    auto *levels = new QGridLayout;
    m_levelCaptions = {new QLabel(QStringLiteral("Marker Color Level"), m_panels[2]),
                       new QLabel(QStringLiteral("Marker Text Level"), m_panels[2])};
    levels->addWidget(m_levelCaptions[0], 0, 0, 1, 2);
    levels->addWidget(MarkerDimmer, 1, 0);
    levels->addWidget(LabMarkerLevel, 1, 1);
    levels->addWidget(m_levelCaptions[1], 2, 0, 1, 2);
    levels->addWidget(FontDimmer, 3, 0);
    levels->addWidget(LabFontLevel, 3, 1);
    markers->addLayout(levels, 1);
    root->addWidget(m_panels[2]);
    root->addWidget(m_captions[3]);
    auto *look = new QHBoxLayout;
    // This layout belongs to the dialog, so both radio buttons keep the same parent, which is what
    // makes Qt treat them as mutually exclusive.
    auto *radios = new QVBoxLayout;
    radios->addWidget(RBgradon);
    radios->addWidget(RBgradoff);
    look->addLayout(radios, 1);
    look->addWidget(BresetSigColor, 0, Qt::AlignBottom);
    root->addLayout(look);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Btn_ok);
    buttons->addWidget(Bcancel);
    root->addLayout(buttons);

    // currentRowChanged also fires when code sets the row, so the two handlers for these lists
    // return early while m_listBusy is set.
    connect(ThemeSetList, &QListWidget::currentRowChanged, this,
            [this](int Row) { ThemeSetListClick(Row); });
    connect(MarkerSetList, &QListWidget::currentRowChanged, this,
            [this](int Row) { MarkerSetListClick(Row); });
    // itemClicked is used here instead of a row change, so clicking the colour that is already
    // current opens the picker again.
    connect(ColorList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *Item) { ColorListClick(ColorList->row(Item)); });
    connect(MarkerDimmer, &QSlider::valueChanged, this, [this](int V) { MarkerDimmerChange(V); });
    connect(FontDimmer, &QSlider::valueChanged, this, [this](int V) { FontDimmerChange(V); });
    // clicked comes only from the user, not from setChecked, so showing the stored mode in
    // TakeSnapshot does not run SetGradientMode.
    connect(RBgradon, &QRadioButton::clicked, this, [this] { SetGradientMode(0); });
    connect(RBgradoff, &QRadioButton::clicked, this, [this] { SetGradientMode(1); });
    Breset->OnClick = [this] { BresetClick(); };
    BresetSigColor->OnClick = [this] { BresetSigColorClick(); };
    // The choices are already in effect by now; applying them again brings everything in line with
    // the work values before the dialog closes.
    Btn_ok->OnClick = [this] {
        ApplySelection();
        accept();
    };
    Bcancel->OnClick = [this] { reject(); };

    ApplyDialogColors(true);
}

// Sizes the lists for the current item height and recolours the dialog's widgets from the current
// theme. The constructor calls it with Initial set, when nothing is on screen yet; ApplySelection
// calls it after SelectTheme, so that the new theme's colours are read.
void TSGCCselect::ApplyDialogColors(bool Initial)
{
    const auto heights = [](QListWidget *L) {
        // dynamic_cast because the delegate has no Q_OBJECT macro, which qobject_cast would need.
        if (auto *d = dynamic_cast<TThemeListDelegate *>(L->itemDelegate()))
            d->ItemHeight = ListItemHeight(L);
    };
    for (QListWidget *l : {ThemeSetList, ColorList, MarkerSetList})
        heights(l);
    const int h = ListItemHeight(ThemeSetList);
    ThemeSetList->setGridSize({ThemeColumnWidth, h});
    // Two columns, with the row count rounded up so an odd theme still gets a place: 15 themes at
    // 16 pixels give (15 + 1) / 2 = 8 rows and a height of 8 * 16 + 4 = 132. The lists have no
    // scroll bars, so a smaller size would hide items.
    ThemeSetList->setFixedSize(2 * ThemeColumnWidth + 4, (ThemeCount + 1) / 2 * h + 4);
    ColorList->setFixedHeight(ThemeColorCount * ListItemHeight(ColorList) + 4);
    ColorList->setMinimumWidth(3 * ListItemHeight(ColorList) + 150);
    MarkerSetList->setFixedSize(160, MarkerSetCount * ListItemHeight(MarkerSetList) + 4);

    SetColors(this, QPalette::Window, GetThemeColor(tciWindow), GetThemeColor(tciFont));
    for (QLabel *l : m_captions)
        SetColors(l, QPalette::Window, GetThemeColor(tciWindow), GetThemeColor(tciFont));
    for (QWidget *p : m_panels)
        SetColors(p, QPalette::Window, GetThemeColor(tciFrame), GetThemeColor(tciFrameText));
    for (QLabel *l : {LabMarkerLevel, LabFontLevel, m_levelCaptions[0], m_levelCaptions[1]})
        SetColors(l, QPalette::Window, GetThemeColor(tciFrame), GetThemeColor(tciFrameText));
    for (QRadioButton *r : {RBgradon, RBgradoff})
        SetColors(r, QPalette::Window, GetThemeColor(tciWindow), GetThemeColor(tciFont));
    SetColors(ColorList, QPalette::Base, GetThemeColor(tciWindow), GetThemeColor(tciFont));
    // Disabled and enabled again so the bars repaint in the new colours.
    for (QSlider *s : {MarkerDimmer, FontDimmer}) {
        s->setEnabled(false);
        s->setEnabled(true);
    }
    if (!Initial) {
        update();
        for (QWidget *p : m_panels)
            p->update();
    }
}

void TSGCCselect::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The flat colour goes down first, so the window is still filled in flat mode or when the
    // gradient image is missing. The gradients are stretched to their target rectangles.
    p.fillRect(rect(), ToQColor(GetThemeColor(tciWindow)));
    // The satin background and the status-bar strip behind the buttons in gradient mode.
    if (GradientMode == 0 && !GradientTall.isNull()) {
        p.drawImage(rect(), GradientTall);
        if (!GradientShort.isNull())
            p.drawImage(QRect(0, height() - 40, width(), 40), GradientShort);
    }
}

void TSGCCselect::FormShow()
{
    // The snapshot must come first: SetThemeEditable ends in ApplySelection, which selects
    // m_workTheme and changes the shared state that the snapshot has to hold.
    TakeSnapshot();
    SetThemeEditable(CurrentTheme);
}

// Copies the shared theme state for RestoreSnapshot, sets the work values from it and shows them
// in the controls.
void TSGCCselect::TakeSnapshot()
{
    TSnapshot &s = m_snapshot;
    s.Theme = CurrentTheme;
    s.MarkerSet = CurrentMarkerSet;
    s.Gradient = GradientMode;
    // Only theme 0, the custom one, is saved colour by colour, as it is the only theme whose
    // colours this dialog edits.
    for (int32_t i = 0; i < ThemeColorCount; ++i)
        s.Custom[size_t(i)] = GetThemeColorOf(0, i);
    s.MarkerLevel = MarkerLevel;
    s.MarkerTextLevel = MarkerTextLevel;
    s.MarkerSets = ThemeMarkerSets;
    s.Levels = ThemeMarkerLevels;
    m_haveSnapshot = true;
    m_workTheme = s.Theme;
    m_workSet = s.MarkerSet;
    m_workGradient = s.Gradient;

    ShowLevels();
    RBgradon->setChecked(m_workGradient == 0);
    RBgradoff->setChecked(m_workGradient != 0);
    CheckListRow(ThemeSetList, CurrentTheme);
    ShowMarkerSet();
}

// Moves the current row and the check mark of one of the two select lists without running its
// click handler. Any list other than ThemeSetList is taken to be the marker-set list.
void TSGCCselect::CheckListRow(QListWidget *List, int32_t Row)
{
    // The old value is put back at the end rather than false. ThemeSetListClick calls this with
    // the flag already set and needs it to stay set for the rest of its work.
    const bool busy = m_listBusy;
    m_listBusy = true;
    (List == ThemeSetList ? m_checkedTheme : m_checkedSet) = Row;
    List->setCurrentRow(Row);
    // Needed when the row was already current: setCurrentRow then repaints nothing, though the
    // check mark may have moved.
    List->viewport()->update();
    m_listBusy = busy;
}

void TSGCCselect::ShowMarkerSet()
{
    // A negative set number has no row of its own and is shown as row 1; m_workSet keeps the
    // negative value.
    CheckListRow(MarkerSetList, m_workSet < 0 ? 1 : m_workSet);
}

void TSGCCselect::ShowLevels()
{
    // Blocks the slider handlers while the stored levels are shown. Without it setValue would
    // write the level back, including a value the slider had clamped to its range, and broadcast
    // to all windows.
    m_levelsBlocked = true;
    MarkerDimmer->setValue(MarkerLevel);
    FontDimmer->setValue(MarkerTextLevel);
    LabMarkerLevel->setText(QString::number(MarkerLevel) + QLatin1Char('%'));
    LabFontLevel->setText(QString::number(MarkerTextLevel) + QLatin1Char('%'));
    m_levelsBlocked = false;
}

// Theme 0 is the custom theme, the only one whose colours can be changed or overwritten by a copy.
// The selection is then applied, so m_workTheme must already be set.
void TSGCCselect::SetThemeEditable(int32_t Theme)
{
    ColorList->setEnabled(Theme == 0);
    Breset->SetEnabled(Theme == 0);
    ApplySelection();
}

// The common last step of most handlers. The order matters: the theme is selected first, and the
// signals, markers, dialog and windows then take their colours from it.
void TSGCCselect::ApplySelection()
{
    SelectTheme(m_workTheme, true);
    // The marker set and levels are read back after the theme is selected, so the list and sliders
    // show what is really in effect.
    m_workSet = GetMarkerColorSet();
    ShowMarkerSet();
    ShowLevels();
    // Both force flags are off here, unlike in BresetSigColorClick, where the user asks for a
    // reset.
    if (m_sigMan)
        m_sigMan->ApplyDefaultColors(false, false, true);
    if (m_markers)
        m_markers->UpdateColors();
    ColorList->viewport()->update();
    ApplyDialogColors(false);
    if (m_winMan)
        m_winMan->BroadcastColorScheme();
    RepaintButtons();
}

void TSGCCselect::RepaintButtons()
{
    for (TthemeButton *b : {Breset, BresetSigColor, Btn_ok, Bcancel})
        b->update();
}

void TSGCCselect::ThemeSetListClick(int32_t Index)
{
    if (m_listBusy)
        return;
    m_listBusy = true;
    // Qt reports -1 when a list loses its current row; theme 1 is taken then, so m_workTheme is
    // never negative.
    m_workTheme = Index < 0 ? 1 : Index;
    CheckListRow(ThemeSetList, m_workTheme);
    SetThemeEditable(m_workTheme);
    m_listBusy = false;
}

void TSGCCselect::MarkerSetListClick(int32_t Index)
{
    if (m_listBusy)
        return;
    m_listBusy = true;
    SelectMarkerColorSet(Index);
    // The set in effect is read back instead of trusting Index, so the check mark shows what
    // SelectMarkerColorSet settled on.
    m_workSet = GetMarkerColorSet();
    CheckListRow(MarkerSetList, m_workSet);
    ApplySelection();
    m_listBusy = false;
}

// Runs for every step of a drag, so it refreshes only the markers and windows. ApplySelection
// would also recolour the dialog and set the slider that is being moved.
void TSGCCselect::MarkerDimmerChange(int Position)
{
    if (m_levelsBlocked)
        return;
    LabMarkerLevel->setText(QString::number(Position) + QLatin1Char('%'));
    SetMarkerDimLevel(Position);
    if (m_markers)
        m_markers->UpdateColors();
    if (m_winMan)
        m_winMan->BroadcastColorScheme();
}

void TSGCCselect::FontDimmerChange(int Position)
{
    if (m_levelsBlocked)
        return;
    SetMarkerTextDimLevel(Position);
    LabFontLevel->setText(QString::number(Position) + QLatin1Char('%'));
    if (m_markers)
        m_markers->UpdateColors();
    if (m_winMan)
        m_winMan->BroadcastColorScheme();
}

void TSGCCselect::SetGradientMode(int32_t Mode)
{
    // The buttons are set before the early return, so they match Mode even when nothing else
    // changes. Mode 0 is the satin gradient, anything else the flat background.
    RBgradon->setChecked(Mode == 0);
    RBgradoff->setChecked(Mode != 0);
    if (Mode == m_workGradient)
        return;
    m_workGradient = Mode;
    GradientMode = Mode;
    ApplySelection();
}

// Called by the colour picker with a colour and the index given to it as tag. The colour is stored
// in the custom theme and applied at once, so the user sees it while the picker is open.
void TSGCCselect::ColorPicked(TColor Color, int32_t Index)
{
    if (Index < 0)
        return;
    SetCustomThemeColor(Index, Color);
    ApplySelection();
}

void TSGCCselect::ColorListClick(int32_t Index)
{
    if (Index < 0 || Index >= ThemeColorCount)
        return;
    // Keeps the three colour bytes and drops the top byte: 0x01A0B0C0 becomes 0xA0B0C0. The list
    // is enabled only for theme 0, so this is the custom theme's colour.
    const TColor remembered = GetThemeColor(Index) & 0xFFFFFF;
    const int result = RunColorPicker(this, ColorList->item(Index)->text(), remembered, Index,
                                      [this](TColor C, int32_t Tag) { ColorPicked(C, Tag); });
    // ColorPicked may already have changed the colour, so any result but OK writes the old one
    // back. After OK nothing is left to do: the last picked colour stands.
    if (result != mrOk) {
        SetCustomThemeColor(Index, remembered);
        ApplySelection();
    }
}

QAction *TSGCCselect::Popup(QMenu &Menu)
{
    ApplyThemedMenu(&Menu);
    const QPoint at = QCursor::pos();
    // RunPopup, when set, takes the place of the real menu and supplies the chosen action. The
    // result is null when the menu is dismissed, and otherwise belongs to Menu, so callers must
    // use it while their menu exists.
    return RunPopup ? RunPopup(Menu, at) : Menu.exec(at);
}

void TSGCCselect::BresetClick()
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("PopupCustom"));
    for (const TCustomItem &item : CustomItems)
        menu.addAction(QLatin1String(item.Caption))->setData(item.Tag);
    if (QAction *a = Popup(menu)) {
        // The button is enabled only while theme 0 is selected, so the copied colours show as soon
        // as the selection is applied.
        CopyThemeToCustom(a->data().toInt());
        ApplySelection();
    }
}

void TSGCCselect::BresetSigColorClick()
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("PopupReset"));
    for (size_t i = 0; i < std::size(ResetItems); ++i)
        menu.addAction(QLatin1String(ResetItems[i].Caption))->setData(int(i));
    QAction *a = Popup(menu);
    if (!a)
        return;
    const TResetItem &item = ResetItems[size_t(a->data().toInt())];
    // The current theme is selected again before the signals are recoloured, and the windows are
    // told last so that they repaint with the new signal colours.
    SelectTheme(CurrentTheme, false);
    if (m_sigMan)
        m_sigMan->ApplyDefaultColors(item.ForceColor, item.ForceBackground, true);
    if (m_winMan)
        m_winMan->BroadcastColorScheme();
}

void TSGCCselect::RestoreSnapshot()
{
    if (!m_haveSnapshot)
        return;
    // Makes a second call do nothing. Cancel restores in reject(), and ShowColorThemeSelector
    // calls this again for any result other than OK.
    m_haveSnapshot = false; // restored once
    const TSnapshot &s = m_snapshot;
    // The custom colours, marker tables and levels go back before the theme and marker set are
    // selected, so that the selection works on the restored values.
    for (int32_t i = 0; i < ThemeColorCount; ++i)
        SetCustomThemeColor(i, s.Custom[size_t(i)]);
    ThemeMarkerSets = s.MarkerSets;
    ThemeMarkerLevels = s.Levels;
    GradientMode = s.Gradient;
    MarkerLevel = s.MarkerLevel;
    MarkerTextLevel = s.MarkerTextLevel;
    SelectThemeAndMarkerSet(s.Theme, s.MarkerSet);
    m_workTheme = s.Theme;
    m_workSet = GetMarkerColorSet();
    m_workGradient = s.Gradient;
    if (m_sigMan)
        m_sigMan->ApplyDefaultColors(false, false, true);
    if (m_markers)
        m_markers->UpdateColors();
    if (m_winMan)
        m_winMan->BroadcastColorScheme();
    ColorList->viewport()->update();
    RepaintButtons();
}

// Qt also routes Escape and the window's close button through reject(), so they restore the state
// just as the Cancel button does.
void TSGCCselect::reject()
{
    RestoreSnapshot();
    QDialog::reject();
}

void ShowColorThemeSelector(TForm1 &Main)
{
    TSGCCselect form(&Main, Main.SigMan(), Main.Markers(), Main.WinMan());
    form.FormShow();
    // Without an animation manager the dialog runs directly, and its result is mapped to the same
    // mrOk and mrCancel values.
    const int result = Main.Animan()
                           ? Main.Animan()->ShowModal(form)
                           : (form.exec() == QDialog::Accepted ? int(mrOk) : int(mrCancel));
    // A dialog ended other than through OK or reject() still leaves the state as it found it.
    if (result != mrOk)
        form.RestoreSnapshot();
    // Runs after OK and Cancel alike, since the theme may have changed and been put back in the
    // meantime.
    Main.UpdateTimeSpanColors();
}

void WireThemeSelector(TForm1 &Main)
{
    // The command keeps a reference to Main and is stored in Main itself, so it does not outlive
    // the form. Calling this again replaces the entry.
    Main.MenuCommands[QStringLiteral("ColorTheme1")] = [&Main](QAction *) {
        ShowColorThemeSelector(Main);
    };
}

} // namespace kel
