// The hardware triggers page of the project settings dialog: trigger mode, configuration bar,
// formula list, the diagram and its match menu.

#include "core/tcolor.h"
#include "core/themes.h"
#include "settings/dialog/sigtrigcfg.h"
#include "settings/dialog/sigtrigcfgview.h"
#include "signals/sigman.h"
#include "trigger/flytriggersel.h"
#include "trigger/matchunit.h"
#include "trigger/trigmaster.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStyledItemDelegate>

namespace kel {

namespace {

// Builds the triggers page and keeps its diagram, formula list and mode display in step. A diagram
// change enters through DiagramChanged, which brings the list's texts and then its colours up to
// date; a click in the list goes to FormulaListClick, which finds the object behind the line and
// leaves it in FFormulaObject for FormulaListDblClick to open. While FFormulaObject is set the
// list leads, and selections in the diagram do not rebuild it. FUpdating and FFormulaBusy mark
// changes the form makes itself, so they do not come back as new ones.
constexpr int ClassRole = Qt::UserRole + 1;

// Formula lines by their highlight class, numbered.
class TFormulaDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *P, const QStyleOptionViewItem &Option,
               const QModelIndex &Index) const override
    {
        const QString text = Index.data(Qt::DisplayRole).toString();
        const int cls = Index.data(ClassRole).toInt();
        QColor back = ToQColor(GetThemeColor(tciSignalBG)), fore = ToQColor(GetThemeColor(tciFont)),
               frame = ToQColor(GetThemeColor(tciGrid));
        // Classes 1 and 3 take the title colours, class 2 depends on a tab in the text, and other
        // values keep the plain colours set above.
        if (cls == 1 || cls == 3) {
            back = frame = ToQColor(GetThemeColor(tciTitle));
            fore = ToQColor(GetThemeColor(tciTitleText));
        } else if (cls == 2) {
            if (text.contains(QLatin1Char('\t'))) {
                back = ToQColor(GetThemeColor(tciGrid));
                fore = ToQColor(GetThemeColor(tciFont));
            } else {
                // This background is fixed, so the text is fixed black too; the theme's font
                // colour might not show on it.
                back = ToQColor(TColor(0xEAF4F7));
                fore = Qt::black;
                frame = ToQColor(TColor(0xBEDDE7));
            }
        }
        const QRect r = Option.rect;
        P->save();
        P->fillRect(r, back);
        P->setPen(frame);
        // drawRect paints one pixel beyond the given width and height, so the rectangle shrinks by
        // one to keep the frame inside the row.
        P->drawRect(r.adjusted(0, 0, -1, -1));
        P->setPen(fore);
        P->drawText(r.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
        // The number is painted over the start of the text: its area is filled with the row's
        // background first, so nothing shows through. Row 0 reads "1. ".
        const QString number = QString::number(Index.row() + 1) + QStringLiteral(". ");
        const QRect numberRect = P->fontMetrics().boundingRect(number);
        P->fillRect(QRect(r.left() + 2, r.top(), numberRect.width(), r.height()), back);
        P->drawText(r.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, number);
        P->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(Option, Index);
        s.setHeight(std::max(13, s.height()));
        return s;
    }
};

struct TMatchItem
{
    const char *Caption;
    uint8_t Style;
};

// The order here is the order in the menu, and the ampersand precedes the character that serves as
// the shortcut.
const TMatchItem MatchItems[] = {
    {"&Pattern", matchstyle::Pattern},
    {"E&dges", matchstyle::Edge},
    {"&Stable", matchstyle::Stable},
    {"= &Equal", matchstyle::Equal},
    {"!= &Not Equal", matchstyle::NotEqual},
    {"> &Greater Than", matchstyle::Greater},
    {"< &Less Than", matchstyle::Less},
    {"&>= Greater Than or Equal", matchstyle::GreaterEqual},
    {"&<= Less Than or Equal", matchstyle::LessEqual},
};

} // namespace

// Creates the widgets the other methods reach through the members, so it has to run before any of
// them. The mode-dependent panels stay hidden until ShowTriggerMode.
QWidget *TSTsetup::buildTriggerPage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabTrig"));
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    auto *split = new QSplitter(page);
    split->setObjectName(QStringLiteral("Splitter1"));
    row->addWidget(split);

    // The left panel scrolls when the splitter makes it narrower than its contents.
    auto *leftScroll = new QScrollArea(split);
    leftScroll->setObjectName(QStringLiteral("Panel4Scroll"));
    leftScroll->setFrameShape(QFrame::NoFrame);
    leftScroll->setWidgetResizable(true);
    leftScroll->setMinimumWidth(150);
    auto *left = new QWidget;
    left->setObjectName(QStringLiteral("Panel4"));
    leftScroll->setWidget(left);
    auto *col = new QVBoxLayout(left);
    auto *modeRow = new QHBoxLayout();
    modeRow->addWidget(new QLabel(QStringLiteral(" Trigger Mode:  "), left));
    Labtrigmode = new QLabel(QStringLiteral("n/a"), left);
    Labtrigmode->setObjectName(QStringLiteral("Labtrigmode"));
    modeRow->addWidget(Labtrigmode, 1);
    auto *boxMode = new QPushButton(QStringLiteral("..."), left);
    boxMode->setObjectName(QStringLiteral("BoxTrigMode"));
    boxMode->setToolTip(QStringLiteral("Select Trigger Mode"));
    modeRow->addWidget(boxMode);
    col->addLayout(modeRow);
    // FSigMan is read at the click and not when the page is built, because SetSigMan can bind it
    // later.
    connect(boxMode, &QPushButton::clicked, this, [this, boxMode] {
        if (!FSigMan)
            return;
        // A second click closes the open selector.
        if (dynamic_cast<TFlyTrigSel *>(FSigMan->FlyForm.data())) {
            FSigMan->FlyForm->close();
            return;
        }
        FSigMan->ShowTriggerModeSelector();
        // The selector is found again through FlyForm; when that holds no window of this type, it
        // is not positioned.
        if (auto *fly = qobject_cast<TFlyFormNM *>(FSigMan->FlyForm.data())) {
            const QPoint at = boxMode->mapToGlobal(QPoint(boxMode->width(), boxMode->height() / 2));
            fly->PopupAt(flyRight, at.x(), 4, at.y());
        }
    });

    Panadvcfgs = new QWidget(left);
    Panadvcfgs->setObjectName(QStringLiteral("Panadvcfgs"));
    auto *cfgCol = new QVBoxLayout(Panadvcfgs);
    cfgCol->setContentsMargins(0, 0, 0, 0);
    cfgCol->addWidget(new QLabel(QStringLiteral(" Configuration:  "), Panadvcfgs));
    auto *bar = new QHBoxLayout();
    // The buttons stand in the bar in the order of the calls below.
    const auto button = [&](const char *Name, const char *Caption, const char *Hint) {
        auto *b = new QPushButton(QLatin1String(Caption), Panadvcfgs);
        b->setObjectName(QLatin1String(Name));
        b->setToolTip(QLatin1String(Hint));
        bar->addWidget(b);
        return b;
    };
    connect(button("Bnewtrig", "New", "Add New Configuration"), &QPushButton::clicked, this,
            [this] { NewConfigClick(); });
    connect(button("Bcopy", "Copy", "Copy Selected Configuration"), &QPushButton::clicked, this,
            [this] { CopyConfigClick(); });
    connect(button("Bdelete", "Delete", "Delete Selected Configuration"), &QPushButton::clicked,
            this, [this] { DeleteConfigClick(); });
    connect(button("BeditName", "Rename", "Rename Selected Configuration"), &QPushButton::clicked,
            this, [this] { RenameConfigClick(); });
    bar->addWidget(new QLabel(QStringLiteral("Disable Hints"), Panadvcfgs));
    CK_hintdisable = new QCheckBox(Panadvcfgs);
    CK_hintdisable->setObjectName(QStringLiteral("CK_hintdisable"));
    connect(CK_hintdisable, &QCheckBox::clicked, this, [this](bool On) { HintDisableClick(On); });
    bar->addWidget(CK_hintdisable);
    cfgCol->addLayout(bar);
    CBtcselect = new QListWidget(Panadvcfgs);
    CBtcselect->setObjectName(QStringLiteral("CBtcselect"));
    CBtcselect->setMaximumHeight(90);
    // itemClicked reports mouse clicks only, so setCurrentRow in refreshConfigList does not start
    // a load.
    connect(CBtcselect, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *Item) { ConfigListClick(CBtcselect->row(Item)); });
    cfgCol->addWidget(CBtcselect);
    Labtrigconfig = new QLabel(QStringLiteral("n/a"), Panadvcfgs);
    Labtrigconfig->setObjectName(QStringLiteral("Labtrigconfig"));
    cfgCol->addWidget(Labtrigconfig);
    col->addWidget(Panadvcfgs);

    Panformula = new QWidget(left);
    Panformula->setObjectName(QStringLiteral("Panformula"));
    auto *fCol = new QVBoxLayout(Panformula);
    fCol->setContentsMargins(0, 0, 0, 0);
    auto *fRow = new QHBoxLayout();
    fRow->addWidget(new QLabel(QStringLiteral(" Formula Mode:  "), Panformula));
    Labformulamode = new QLabel(QStringLiteral("n/a"), Panformula);
    Labformulamode->setObjectName(QStringLiteral("Labformulamode"));
    fRow->addWidget(Labformulamode, 1);
    fCol->addLayout(fRow);
    Fview = new QListWidget(Panformula);
    Fview->setObjectName(QStringLiteral("Fview"));
    Fview->setItemDelegate(new TFormulaDelegate(Fview));
    // scrollFormulaList relies on equal heights too: it measures row 0 for the whole list.
    Fview->setUniformItemSizes(true);
    connect(Fview, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *Item) { FormulaListClick(Fview->row(Item)); });
    connect(Fview, &QListWidget::itemDoubleClicked, this, [this] { FormulaListDblClick(); });
    fCol->addWidget(Fview, 1);
    col->addWidget(Panformula, 1);

    Labtrigmodeinfo = new QLabel(left);
    Labtrigmodeinfo->setObjectName(QStringLiteral("Labtrigmodeinfo"));
    Labtrigmodeinfo->setWordWrap(true);
    Labtrigmodeinfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    col->addWidget(Labtrigmodeinfo, 1);

    Pantrigadv = new QWidget(split);
    Pantrigadv->setObjectName(QStringLiteral("Pantrigadv"));
    Pantrigadv->setMinimumWidth(300);
    auto *adv = new QVBoxLayout(Pantrigadv);
    adv->setContentsMargins(0, 0, 0, 0);
    trigobj1 = new Ttrigobj(Pantrigadv);
    adv->addWidget(trigobj1);
    // Only the diagram's side stretches, so extra window width goes to the schematic.
    split->setStretchFactor(1, 1);
    // Moving the splitter resizes the diagram under an open editor, so the edit ends.
    connect(split, &QSplitter::splitterMoved, this, [this] { EndObjectEdit(nullptr); });

    buildMatchMenu();
    Panadvcfgs->hide();
    Panformula->hide();
    Pantrigadv->hide();
    Labtrigmodeinfo->setText(QStringLiteral("Unknown Trigger Mode..."));
    return page;
}

void TSTsetup::buildMatchMenu()
{
    KMCMatchpop = new QMenu(this);
    KMCMatchpop->setObjectName(QStringLiteral("KMCMatchpop"));
    QAction *title = KMCMatchpop->addAction(QStringLiteral("Trigger Match Options"));
    title->setEnabled(false);
    QMenu *define = KMCMatchpop->addMenu(QStringLiteral("&Define Match Type"));
    define->setObjectName(QStringLiteral("DefineMatchType"));
    for (const TMatchItem &item : MatchItems) {
        QAction *a = define->addAction(QLatin1String(item.Caption));
        const uint8_t style = item.Style;
        connect(a, &QAction::triggered, this, [this, style] { SetMatchStyle(style); });
    }
    QAction *edit = KMCMatchpop->addAction(QStringLiteral("&Edit Match"));
    edit->setObjectName(QStringLiteral("EditMatch"));
    // The menu's unit: the highlight is gone once the mouse left the diagram for the menu.
    connect(edit, &QAction::triggered, this, [this] {
        TtrigBaseObj *o = FMenuUnit ? FMenuUnit : trigobj1->HighlightedObject;
        if (!o)
            return;
        trigobj1->Invalidate();
        if (o->Kind == trigkind::MatchUnit)
            trigobj1->OpenEditor(o);
    });
    KMCMatchpop->addSeparator();
    QAction *del = KMCMatchpop->addAction(QStringLiteral("Delete Match"));
    del->setObjectName(QStringLiteral("DeleteMatch"));
    // Deleting does not take the unit out of the tree; it only sets its style to Undefined.
    connect(del, &QAction::triggered, this, [this] {
        TtrigBaseObj *o = FMenuUnit ? FMenuUnit : trigobj1->HighlightedObject;
        if (auto *unit = dynamic_cast<TtrigMatchMaster *>(o))
            unit->SetStyle(matchstyle::Undefined);
    });
}

void TSTsetup::PopupMatchMenu(TtrigBaseObj *Unit, const QPoint &Screen)
{
    auto *unit = dynamic_cast<TtrigMatchMaster *>(Unit);
    if (!unit)
        return;
    // popup returns at once and the actions run later, so the unit is kept in a member.
    // LoadTriggerConfig clears it when the units are replaced.
    FMenuUnit = Unit;
    const bool defined = unit->Defined();
    // The entries are known by object name, as captions change. The submenu's action has no such
    // name and is found by its menu; heading and separator match nothing and stay as they are.
    for (QAction *a : KMCMatchpop->actions()) {
        if (a->objectName() == QLatin1String("EditMatch"))
            a->setEnabled(defined);
        else if (a->objectName() == QLatin1String("DeleteMatch"))
            a->setEnabled(defined && FOpenEditors == 0);
        else if (QMenu *m = a->menu())
            m->setTitle(defined ? QStringLiteral("&Change Match Type")
                                : QStringLiteral("&Define Match Type"));
    }
    KMCMatchpop->popup(Screen);
}

void TSTsetup::SetMatchStyle(uint8_t Style)
{
    TtrigBaseObj *o = trigobj1->SelectedObject ? trigobj1->SelectedObject : FMenuUnit;
    auto *unit = dynamic_cast<TtrigMatchMaster *>(o);
    if (!unit)
        return;
    unit->SetStyle(Style);
    trigobj1->Invalidate();
    // Comes after SetStyle, so the editor opens on the unit in its new style.
    trigobj1->OpenEditor(unit);
}

// Mode 3 shows the configurations, the formula and the diagram; other modes, or no signal manager,
// show an explaining text instead.
void TSTsetup::ShowTriggerMode()
{
    const bool advanced = FSigMan && FSigMan->TriggerMode == 3;
    if (FSigMan)
        Labtrigmode->setText(FSigMan->TriggerModeName.isEmpty()
                                 ? TSigMan::TriggerModeText(FSigMan->TriggerMode)
                                 : FSigMan->TriggerModeName);
    else
        Labtrigmode->setText(QStringLiteral("?"));
    Pantrigadv->setVisible(advanced);
    Panadvcfgs->setVisible(advanced);
    Panformula->setVisible(advanced);
    if (advanced) {
        Labtrigmodeinfo->clear();
        Labtrigmodeinfo->hide();
    } else {
        const QString text = FSigMan ? TriggerModeInfo(FSigMan->TriggerMode)
                                     : QStringLiteral("Unknown Trigger Mode...");
        // The text separates its lines with carriage returns, while the label breaks at line
        // feeds.
        Labtrigmodeinfo->setText(QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')));
        Labtrigmodeinfo->show();
    }
}

// Dropping FFormulaObject matters when the master is replaced, since it points into the tree.
void TSTsetup::clearFormulaList()
{
    Fview->clear();
    FFormulaClasses.clear();
    FFormulaObject = nullptr;
    FFormulaLine = 0;
}

void TSTsetup::SetFormulaMode(int Mode)
{
    trigobj1->SelectObject(nullptr);
    clearFormulaList();
    if (TtrigMaster *master = trigobj1->Master()) {
        master->SetFormulaMode(Mode);
        // Read back from the master, so the field and the label show the mode it really took.
        FFormulaMode = master->FormulaMode;
    } else {
        FFormulaMode = Mode;
    }
    Labformulamode->setText(FormulaModeName(FFormulaMode));
}

void TSTsetup::FormulaModeRequested(int Mode)
{
    // Passing the edited object itself makes a style 2 edit end as if the click had hit it.
    EndObjectEdit(trigobj1->EditedObject);
    if (Mode != FFormulaMode)
        SetFormulaMode(Mode);
}

// Counts open editors, as one can open before another closes: open, open, close leaves 1 and
// editing stays on. The floor of 0 absorbs a surplus close.
void TSTsetup::SetTriggerEditing(bool Opening)
{
    FOpenEditors = std::max(0, FOpenEditors + (Opening ? 1 : -1));
    FEditing = FOpenEditors > 0;
    // FFormulaObject is set while a list click closes one editor to go on to the next line. The
    // rebuild and the apply are skipped then, so they do not come between the two edits.
    if (FOpenEditors == 0 && !FFormulaObject) {
        UpdateFormulaView(trigobj1->SelectedObject, true);
        if (!Opening)
            ApplyNow();
    }
}

// Does nothing when no edit is open, so callers such as the splitter can call it at any time. Each
// edit style has its own way to end, and only style 2 is told whether the click hit the edited
// object.
void TSTsetup::EndObjectEdit(TtrigBaseObj *Clicked)
{
    TtrigBaseObj *edited = trigobj1 ? trigobj1->EditedObject : nullptr;
    if (!FEditing || !edited)
        return;
    switch (edited->EditStyle) {
    case 1:
        edited->ReportChange(edited);
        break;
    case 2:
        edited->EndLocalEdit(Clicked == edited);
        break;
    case 3:
        edited->EndDialogEdit();
        break;
    default:
        break;
    }
}

void TSTsetup::DiagramChanged(TtrigBaseObj *Object)
{
    SetTriggerChanged(true);
    // During a load the tree is still being built, so the list is only repainted; its contents
    // follow later.
    if (FDiagramLoading) {
        Fview->viewport()->update();
        return;
    }
    // Has to come before UpdateFormulaView, which without a rebuild only recolours existing rows
    // by index and would colour the wrong ones after lines were added or removed.
    syncFormulaTexts();
    UpdateFormulaView(Object, false);
    if (Object) {
        // Updating() tells the diagram during this call that the highlight comes from the form and
        // not from the user.
        FUpdating = true;
        trigobj1->HighlightObject(Object, false);
        FUpdating = false;
    }
}

void TSTsetup::DiagramSelectionChanged(TtrigBaseObj *Object)
{
    if (Object && Object->HintOnHover)
        trigobj1->ShowObjectHint(0, Object, Object->HintCaption);
    if (!FFormulaObject)
        UpdateFormulaView(Object, true);
}

void TSTsetup::UpdateFormulaView(TtrigBaseObj *Object, bool Rebuild)
{
    TtrigMaster *master = trigobj1 ? trigobj1->Master() : nullptr;
    if (FFormulaBusy || FDiagramLoading || !Object || !Object->Block || !master ||
        master->FormulaLines.empty())
        return;
    // A sequence counter counts as a block of its own; other objects highlight the block they
    // belong to.
    FFormulaBlock = Object->Kind == trigkind::SeqCounter ? Object : Object->Block;
    const TFormulaLines &lines = master->FormulaLines;
    FFormulaClasses = FormulaHighlightClasses(lines, FFormulaBlock, FBlockEnd);
    if (Rebuild) {
        // Read before clear, which resets the scroll position.
        const int top = Fview->verticalScrollBar()->value();
        Fview->clear();
        for (size_t i = 0; i < lines.size(); ++i) {
            auto *item = new QListWidgetItem(lines[i].Text, Fview);
            item->setData(ClassRole, FFormulaClasses[i]);
        }
        FFormulaLine = 0;
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].Block == FFormulaBlock) {
                FFormulaLine = static_cast<int>(i);
                break;
            }
        // While the list leads, the user has just clicked a visible line, so the list does not
        // jump.
        if (!FFormulaObject)
            scrollFormulaList(top);
    } else {
        // Both bounds are checked, because the list and the classes can differ in length until the
        // texts are synchronised.
        for (int i = 0; i < Fview->count() && size_t(i) < FFormulaClasses.size(); ++i)
            Fview->item(i)->setData(ClassRole, FFormulaClasses[size_t(i)]);
        // If selecting or highlighting reports back to this method, the busy flag makes the inner
        // call return at once.
        FFormulaBusy = true;
        FUpdating = true;
        trigobj1->SelectObject(nullptr);
        trigobj1->HighlightObject(Object, false);
        FUpdating = false;
        FFormulaBusy = false;
    }
    Fview->viewport()->update();
}

// Compares first and refills only on a difference, so a change that leaves the formula alone keeps
// rows, colours and scroll position.
void TSTsetup::syncFormulaTexts()
{
    TtrigMaster *master = trigobj1 ? trigobj1->Master() : nullptr;
    if (!master || FFormulaBusy)
        return;
    const TFormulaLines &lines = master->FormulaLines;
    bool same = Fview->count() == static_cast<int>(lines.size());
    for (int i = 0; same && i < Fview->count(); ++i)
        same = Fview->item(i)->text() == lines[size_t(i)].Text;
    if (same)
        return;
    const int top = Fview->verticalScrollBar()->value();
    Fview->clear();
    for (const TFormulaLine &line : lines) {
        auto *item = new QListWidgetItem(line.Text, Fview);
        // Starts without a highlight; the UpdateFormulaView call that follows in DiagramChanged
        // sets the classes.
        item->setData(ClassRole, 0);
    }
    Fview->verticalScrollBar()->setValue(top);
}

void TSTsetup::scrollFormulaList(int OldTop)
{
    // An empty list reports -1 as its row height; the floor of 1 keeps the division below valid.
    const int rowHeight = std::max(1, Fview->sizeHintForRow(0));
    // Rows that fit, less one: a viewport of 200 pixels with rows of 13 gives 15.4, rounded to 15,
    // so 14.
    const int fit =
        static_cast<int>(std::nearbyint(double(Fview->viewport()->height()) / rowHeight)) - 1;
    // Stays -1 when no line is highlighted.
    int first = -1;
    for (size_t i = 0; i < FFormulaClasses.size(); ++i)
        if (FFormulaClasses[i] != 0) {
            first = static_cast<int>(i);
            break;
        }
    const int top = FormulaScrollTop(OldTop, fit, first, FBlockEnd, Fview->count());
    Fview->verticalScrollBar()->setValue(top);
}

void TSTsetup::RepaintFormula()
{
    Fview->viewport()->update();
}

void TSTsetup::FormulaListClick(int Row)
{
    TtrigMaster *master = trigobj1->Master();
    if (!master || Row < 0)
        return;
    FFormulaLine = Row;
    TtrigBaseObj *taken = nullptr;
    // A line without an object stands for the next one below that has one: if rows 4 and 5 have
    // none, a click on row 4 takes the object of row 6.
    for (size_t i = size_t(Row); i < master->FormulaLines.size() && !taken; ++i)
        taken = master->FormulaLines[i].Block;
    // Edit style 0 means the object cannot be edited, so a double click finds nothing to open.
    FFormulaObject = taken && taken->EditStyle ? taken : nullptr;
    // Both values are taken before EndObjectEdit, which can change them through SetTriggerEditing.
    const bool wasEditing = FEditing;
    TtrigBaseObj *edited = trigobj1->EditedObject;
    if (FEditing) {
        // Only a different object of style 2 keeps FFormulaObject, so its editor opens below. In
        // the other cases the click just ends the running edit.
        if (taken != edited && taken && taken->EditStyle == 2) {
            EndObjectEdit(taken);
        } else {
            EndObjectEdit(edited);
            FFormulaObject = nullptr;
        }
    }
    if (taken)
        UpdateFormulaView(taken, false);
    // During an edit a single click moves on to the next object, without a double click.
    if (wasEditing && taken && taken != edited)
        FormulaListDblClick();
}

void TSTsetup::FormulaListDblClick()
{
    TtrigBaseObj *o = FFormulaObject;
    // Cleared before the editor opens, so that its close rebuilds the list and applies the change
    // in SetTriggerEditing.
    FFormulaObject = nullptr;
    if (!o)
        return;
    switch (o->EditStyle) {
    case 1:
        // Set before the edit begins, because EndObjectEdit finishes this style through
        // ReportChange.
        o->OnReportChange = [this](TtrigBaseObj *O) { trigobj1->EndActivationEdit(O); };
        trigobj1->BeginObjectEdit(o);
        break;
    case 2:
        trigobj1->OpenLocalEditor(o);
        break;
    case 3:
        trigobj1->OpenEditor(o);
        break;
    default:
        break;
    }
}

void TSTsetup::FormulaListKey(int Key)
{
    TtrigMaster *master = trigobj1->Master();
    if (!master || (Key != Qt::Key_Up && Key != Qt::Key_Down))
        return;
    const TFormulaLines &lines = master->FormulaLines;
    if (FFormulaLine < 0 || size_t(FFormulaLine) >= lines.size())
        return;
    const TtrigBaseObj *current = lines[size_t(FFormulaLine)].Block;
    const int step = Key == Qt::Key_Up ? -1 : 1;
    for (int i = FFormulaLine + step; i >= 0 && size_t(i) < lines.size(); i += step)
        if (lines[size_t(i)].Block && lines[size_t(i)].Block != current) {
            Fview->setCurrentRow(i);
            // setCurrentRow does not emit itemClicked, so the click is carried out here.
            FormulaListClick(i);
            return;
        }
}

void TSTsetup::TriggerPageKey(int Key)
{
    // A wire is removed only when both its pins are known and no object is selected; otherwise the
    // key drops the highlight and the selection.
    if (Key == Qt::Key_Delete && !trigobj1->SelectedObject && trigobj1->WirePinA &&
        trigobj1->WirePinB) {
        trigobj1->RemoveWireUnderMouse();
        return;
    }
    trigobj1->HighlightObject(nullptr, true);
    trigobj1->SelectObject(nullptr);
}

} // namespace kel
