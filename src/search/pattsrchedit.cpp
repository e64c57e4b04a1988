/*
 * Builds the controls and the grid through which a user edits a pattern search, and carries data
 * both ways between them and the TSearchPatt. Handlers connected in the constructor push edits
 * into the search, while Fill and RefreshGrid copy the search's state back into the controls.
 * FUpdating is the shared guard: it is true while those two write, so signals raised by their
 * writes are not taken for user edits. The search pointer is used without a null test, so it must
 * point to a live search.
 */
#include "search/pattsrchedit.h"

#include "core/beep.h"
#include "core/tcolor.h"
#include "core/themes.h"
#include "coreui/themewidgets.h"
#include "search/pattsrch.h"
#include "signals/sigfactory.h"
#include "signals/sigman.h"
#include "signals/signaltypes.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kel {

namespace {

constexpr int PatternColumn = 3;

// Fixed cells in the frame colours, pattern cells in the window colours, the selected or
// focused pattern cell highlighted with a focus rectangle around the focused one; text 3
// pixels from the cell's top left corner.
class TPatternCellPainter : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *P, const QStyleOptionViewItem &Option,
               const QModelIndex &Index) const override
    {
        const bool pattern = Index.column() == PatternColumn;
        const bool selected = pattern && (Option.state & QStyle::State_Selected);
        const bool focused = pattern && (Option.state & QStyle::State_HasFocus);
        TColor bg = GetThemeColor(pattern ? tciWindow : tciFrame);
        TColor fg = GetThemeColor(pattern ? tciFont : tciFrameText);
        if (selected || focused) {
            bg = GetThemeColor(tciTitle);
            fg = GetThemeColor(tciTitleText);
        }
        P->save();
        P->fillRect(Option.rect, ToQColor(bg));
        P->setPen(ToQColor(fg));
        P->setFont(Option.font);
        const QRect text = Option.rect.adjusted(3, 3, 0, 0);
        P->drawText(text, Qt::AlignLeft | Qt::AlignTop, Index.data().toString());
        if (focused) {
            QPen pen(ToQColor(fg));
            pen.setStyle(Qt::DotLine);
            P->setPen(pen);
            // An outline drawn on the full rectangle would fall one pixel outside at the right and
            // bottom; a 140 by 20 cell is therefore outlined as 139 by 19.
            P->drawRect(Option.rect.adjusted(0, 0, -1, -1));
        }
        P->restore();
    }
};

QTableWidgetItem *fixedItem(const QString &Text)
{
    auto *item = new QTableWidgetItem(Text);
    // Without the selectable and editable flags the cell can be neither picked nor typed into.
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}

} // namespace

void TDropDownCombo::showPopup()
{
    // Runs before the base call so that the callback can rebuild the items; the popup then opens
    // with the new list.
    if (OnDropDown)
        OnDropDown();
    QComboBox::showPopup();
}

TPattSrchEdit::TPattSrchEdit(TSearchPatt *Search, QWidget *Parent) : QFrame(Parent), FSearch(Search)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    auto *top = new QWidget(this);
    auto *row = new QHBoxLayout(top);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(QStringLiteral("Signals:"), top));
    SigSelect = new TDropDownCombo(top);
    SigSelect->setObjectName(QStringLiteral("SigSelect"));
    SigSelect->addItem(QStringLiteral("(add)"));
    SigSelect->setMinimumWidth(120);
    row->addWidget(SigSelect);
    Bless = new QPushButton(QStringLiteral("Remove"), top);
    Bless->setObjectName(QStringLiteral("Bless"));
    row->addWidget(Bless);
    row->addSpacing(8);
    row->addWidget(new QLabel(QStringLiteral("Match Duration:"), top));
    DurType = new QComboBox(top);
    DurType->setObjectName(QStringLiteral("DurType"));
    DurType->addItems({QStringLiteral(">"), QStringLiteral("<=")});
    row->addWidget(DurType);
    SetDur = new QLineEdit(top);
    SetDur->setObjectName(QStringLiteral("SetDur"));
    SetDur->setMaximumWidth(90);
    SetDur->installEventFilter(this);
    row->addWidget(SetDur);
    DurUnits = new QComboBox(top);
    DurUnits->setObjectName(QStringLiteral("DurUnits"));
    DurUnits->addItems(
        {QStringLiteral("ns"), QStringLiteral("us"), QStringLiteral("ms"), QStringLiteral("Sec")});
    row->addWidget(DurUnits);
    row->addStretch(1);
    outer->addWidget(top);

    patterns = new QTableWidget(0, 4, this);
    patterns->setObjectName(QStringLiteral("patterns"));
    patterns->horizontalHeader()->hide();
    patterns->verticalHeader()->hide();
    patterns->setSelectionMode(QAbstractItemView::SingleSelection);
    patterns->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed);
    // The view does not own its delegate, so the table is made its parent to have it deleted in
    // time.
    patterns->setItemDelegate(new TPatternCellPainter(patterns));
    const int widths[] = {60, 100, 30, 140};
    for (int c = 0; c < 4; ++c)
        patterns->setColumnWidth(c, widths[c]);
    patterns->setMinimumSize(60 + 100 + 30 + 140 + 4, 80);
    outer->addWidget(patterns, 1);
    FormatHint =
        new QLabel(QStringLiteral("Value format (Decimal, HEX, Binary):  (10, 0xA, b1010)"), this);
    outer->addWidget(FormatHint);

    SigSelect->OnDropDown = [this] { sigSelectDropDown(); };
    // activated comes only from a user's choice, and also when the chosen entry is already the
    // current one. So rebuilding the list adds nothing, and choosing the preselected first signal
    // still adds it.
    connect(SigSelect, &QComboBox::activated, this, [this](int I) { sigSelectChosen(I); });
    connect(Bless, &QPushButton::clicked, this, [this] { removeCurrentRow(); });
    connect(DurType, &QComboBox::activated, this, [this](int I) {
        if (!FUpdating)
            FSearch->SetDurationAtMost(I == 1);
    });
    connect(SetDur, &QLineEdit::textEdited, this, [this](const QString &Text) {
        if (FUpdating)
            return;
        FUpdating = true;
        FSearch->SetDurationText(Text);
        FUpdating = false;
    });
    connect(DurUnits, &QComboBox::activated, this, [this](int I) {
        if (FUpdating)
            return;
        FUpdating = true;
        // The digits on screen are stored as the entry before the unit changes, so SetDurationUnit
        // starts from the text the user sees.
        FSearch->DurationEntry = SetDur->text();
        FSearch->SetDurationUnit(I);
        FUpdating = false;
    });
    connect(patterns, &QTableWidget::cellChanged, this,
            [this](int Row, int Column) { patternEdited(Row, Column); });
    Fill();
    ApplyTheme();
}

void TPattSrchEdit::Fill()
{
    FUpdating = true;
    RefreshGrid();
    if (patterns->rowCount() > 0)
        patterns->setCurrentCell(0, PatternColumn);
    DurType->setCurrentIndex(FSearch->DurationAtMost ? 1 : 0);
    // Clamped to the four entries of the list before the index is set and the duration text is
    // asked for. A stored unit of 7 becomes 3, "Sec", in the search itself and not just on screen.
    FSearch->DurationUnit = std::clamp(FSearch->DurationUnit, 0, 3);
    DurUnits->setCurrentIndex(FSearch->DurationUnit);
    SetDur->setText(FSearch->DurationText());
    FSearch->DurationEntry = SetDur->text();
    FUpdating = false;
}

void TPattSrchEdit::RefreshGrid()
{
    // Fill calls this with the guard already set, so the old value is restored at the end; a plain
    // false would reopen the handlers in the middle of Fill.
    const bool was = FUpdating;
    FUpdating = true;
    // Read before the row count changes, because removing rows can move or drop the current cell.
    // If the last of three rows, index 2, is removed, the clamp below gives row 1; with no current
    // row the index is -1 and the clamp gives 0.
    const int current = patterns->currentRow();
    const int rows = FSearch->RowCount();
    patterns->setRowCount(rows);
    for (int r = 0; r < rows; ++r) {
        TSignal *s = FSearch->RowSignal(r);
        patterns->setItem(r, 0, fixedItem(r > 0 ? QStringLiteral("and") : QString()));
        patterns->setItem(r, 1, fixedItem(s ? s->Name : QString()));
        patterns->setItem(r, 2, fixedItem(QStringLiteral("is:")));
        // The pattern list can be shorter than the signal list; a row beyond its end shows an
        // empty pattern.
        auto *item =
            new QTableWidgetItem(r < FSearch->patterns.size() ? FSearch->patterns[r] : QString());
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        patterns->setItem(r, PatternColumn, item);
    }
    // With no rows the upper bound would be -1, below the lower one, which std::clamp does not
    // allow.
    if (rows > 0)
        patterns->setCurrentCell(std::clamp(current, 0, rows - 1), PatternColumn);
    patterns->viewport()->update();
    FUpdating = was;
}

void TPattSrchEdit::ApplyTheme()
{
    QPalette p = palette();
    p.setColor(QPalette::Window, ToQColor(GetThemeColor(tciFrame)));
    p.setColor(QPalette::WindowText, ToQColor(GetThemeColor(tciFrameText)));
    setPalette(p);
    setAutoFillBackground(true);
    ApplyThemeToEdit(SetDur, true);
    for (QComboBox *c : {static_cast<QComboBox *>(SigSelect), DurType, DurUnits})
        ApplyThemeToComboBox(c, true);
    ApplyThemeToLabel(FormatHint, true);
    QPalette g = patterns->palette();
    g.setColor(QPalette::Base, ToQColor(GetThemeColor(tciWindow)));
    g.setColor(QPalette::Text, ToQColor(GetThemeColor(tciFont)));
    patterns->setPalette(g);
    patterns->viewport()->update();
}

bool TPattSrchEdit::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == SetDur && Event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(Event);
        const QString text = key->text();
        // Keys that produce no text, such as the arrows, must pass or the field could not be
        // navigated. Returning false hands the key on to the field, returning true swallows it.
        if (key->key() == Qt::Key_Backspace || text.isEmpty())
            return false;
        const QChar c = text.at(0);
        if ((c >= u'0' && c <= u'9') || c == u'.')
            return false;
        Beep();
        return true;
    }
    return QFrame::eventFilter(Watched, Event);
}

void TPattSrchEdit::sigSelectDropDown()
{
    SigSelect->clear();
    SigSelect->addItem(QStringLiteral("(add)"));
    if (TSigMan *man = FSearch->sigman) {
        for (int32_t n = 0; n < man->SignalCount(); ++n) {
            TSignal *s = man->GetSignal(n);
            // A missing signal is given 0xFF so that it fails the type test and its name is not
            // read.
            const uint8_t type = s ? s->GetSigType() : 0xFF;
            if (type == SIGTYPE_BOOLEAN || type == SIGTYPE_BUS)
                SigSelect->addItem(s->Name);
        }
    }
    if (SigSelect->count() > 1)
        SigSelect->setCurrentIndex(1);
}

void TPattSrchEdit::sigSelectChosen(int Index)
{
    if (Index > 0) {
        const QString name = SigSelect->itemText(Index);
        if (!FSearch->AddSignalByName(name))
            FSearch->Changed();
        RefreshGrid();
        patterns->setCurrentCell(FSearch->RowCount() - 1, PatternColumn);
    } else {
        FSearch->Changed();
    }
    SigSelect->setCurrentIndex(0);
}

void TPattSrchEdit::removeCurrentRow()
{
    const int row = patterns->currentRow();
    // The current row is -1 when no cell is current; nothing is removed then, but the search is
    // still told to update.
    if (row >= 0 && row < FSearch->RowCount())
        FSearch->RemoveRow(row);
    else
        FSearch->Changed();
    RefreshGrid();
}

void TPattSrchEdit::patternEdited(int Row, int Column)
{
    // cellChanged is also raised when RefreshGrid puts new items in, so the guard keeps those from
    // being written back as edits.
    if (FUpdating || Column != PatternColumn)
        return;
    QTableWidgetItem *item = patterns->item(Row, Column);
    if (!item)
        return;
    const QString text = item->text().trimmed();
    FSearch->SetPatternText(Row, text);
    // Typing " 0x1x " stores "0x1x" and then puts that back in the cell. Writing the item raises
    // cellChanged again, hence the guard.
    if (text != item->text()) {
        FUpdating = true;
        item->setText(text);
        FUpdating = false;
    }
}

} // namespace kel
