/*
 * Edits a working copy of the four per-group measurement lists. LoadSelections takes the copy,
 * builds one category per group from TMMitems, fills the tabs and shows one of them, so it has to
 * run before there is anything to list or click. From then on FShown ties the open tab, its
 * category and its selection list together. Clicks and buttons change the copy in FSelections, and
 * the delegate looks the state up there while painting, so the list items themselves hold no
 * selected state. OK and Cancel just end the dialog; taking over the result is left to the caller.
 */
#include "windows/dynmeasurewin.h"

#include "core/canvas.h"
#include "core/tcolor.h"
#include "core/themecontrols.h"
#include "core/themes.h"
#include "coreui/themewidgets.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>

namespace kel {

namespace {

// The index is the group number and also the bit tested in KindMask, so the order must match
// DMG_BOOLEAN to DMG_PLOT.
const QString kCategoryNames[4] = {QStringLiteral("Boolean"), QStringLiteral("Bus"),
                                   QStringLiteral("Decoder/Parsed"), QStringLiteral("Active Plot")};

// A member: "►" when selected, the short symbol in a rounded box, the name.
class TMeasureItemDelegate : public QStyledItemDelegate
{
public:
    TMeasureItemDelegate(TDMedit *Dialog) : QStyledItemDelegate(Dialog), FDialog(Dialog) {}

    // The row carries its item id in UserRole; whether it is selected is searched in the dialog's
    // current list at each paint, so a repaint is enough to show a change.
    void paint(QPainter *P, const QStyleOptionViewItem &Option,
               const QModelIndex &Index) const override
    {
        const int32_t item = Index.data(Qt::UserRole).toInt();
        const int32_t shown = FDialog->ShownCategory();
        const auto &sel = FDialog->Selections()[size_t(std::clamp(shown, 0, 3))];
        const bool selected = std::find(sel.begin(), sel.end(), item) != sel.end();
        const QRect r = Option.rect;
        P->save();
        P->fillRect(r, ToQColor(GetThemeColor(Index.row() % 2 ? tciWindow : tciSignalBG)));
        P->setPen(ToQColor(GetThemeColor(tciFont)));
        if (selected)
            P->drawText(QRect(r.left(), r.top(), 18, r.height()), Qt::AlignCenter,
                        QStringLiteral("\u25BA"));
        // An id outside the table gives an empty symbol; the box is still drawn.
        const QString symbol = item >= 0 && item < int32_t(TMMitems.size())
                                   ? TMMitems[size_t(item)].Symbol
                                   : QString();
        // In a row starting at x = 0 the mark takes 0 to 17, the box 20 to 57, and the name starts
        // at 68, so names line up with or without a mark.
        const QRect box(r.left() + 20, r.top() + 2, 38, r.height() - 4);
        P->setRenderHint(QPainter::Antialiasing);
        P->setBrush(ToQColor(GetThemeColor(tciFrame)));
        P->setPen(ToQColor(GetThemeColor(tciFrameText)));
        P->drawRoundedRect(box, 2, 2);
        QFont bold = P->font();
        bold.setBold(true);
        P->setFont(bold);
        P->drawText(box, Qt::AlignCenter, symbol);
        // Without going back to the view's font the name would be bold like the symbol.
        P->setFont(Option.font);
        P->setPen(ToQColor(GetThemeColor(tciFont)));
        P->drawText(QRect(r.left() + 68, r.top(), r.width() - 68, r.height()),
                    Qt::AlignLeft | Qt::AlignVCenter, Index.data(Qt::DisplayRole).toString());
        P->restore();
    }

private:
    TDMedit *FDialog;
};

} // namespace

TDMedit::TDMedit(QWidget *Owner) : QDialog(Owner, Qt::FramelessWindowHint | Qt::Dialog)
{
    setObjectName(QStringLiteral("DMedit"));
    setWindowTitle(QStringLiteral("Select Dynamic Measurements"));
    setFixedSize(721, 329);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    auto *titleRow = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("  Dynamic Measurement Selections"), this);
    title->setObjectName(QStringLiteral("Label10"));
    auto *close = new QPushButton(QStringLiteral("x"), this);
    close->setObjectName(QStringLiteral("Bclose"));
    close->setToolTip(QStringLiteral("Close"));
    close->setFixedSize(20, 20);
    titleRow->addWidget(title, 1);
    titleRow->addWidget(close);
    root->addLayout(titleRow);
    MMtabs = new QTabBar(this);
    MMtabs->setObjectName(QStringLiteral("MMtabs"));
    root->addWidget(MMtabs);
    MMListBox = new QListWidget(this);
    MMListBox->setObjectName(QStringLiteral("MMListBox"));
    MMListBox->setItemDelegate(new TMeasureItemDelegate(this));
    root->addWidget(MMListBox, 1);
    auto *buttons = new QHBoxLayout;
    auto *clearAll = new QPushButton(QStringLiteral("Clear All"), this);
    auto *selectAll = new QPushButton(QStringLiteral("Select All"), this);
    auto *cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setToolTip(QStringLiteral("Discard changes and close"));
    auto *ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setToolTip(QStringLiteral("Accept any changes and close"));
    buttons->addWidget(clearAll);
    buttons->addWidget(selectAll);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    root->addLayout(buttons);
    // On the frame colour the title, the tabs and any caption use the frame text colour.
    QPalette p = palette();
    p.setColor(QPalette::Window, ToQColor(GetThemeColor(tciFrame)));
    p.setColor(QPalette::WindowText, ToQColor(GetThemeColor(tciFrameText)));
    setPalette(p);
    setAutoFillBackground(true);
    QPalette tabs = MMtabs->palette();
    tabs.setColor(QPalette::Button, ToQColor(GetThemeColor(tciFrame)));
    tabs.setColor(QPalette::ButtonText, ToQColor(GetThemeColor(tciFrameText)));
    tabs.setColor(QPalette::WindowText, ToQColor(GetThemeColor(tciFrameText)));
    MMtabs->setPalette(tabs);

    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(clearAll, &QPushButton::clicked, this, [this] { BclearallClick(); });
    connect(selectAll, &QPushButton::clicked, this, [this] { BselectallClick(); });
    connect(MMListBox, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *I) { MMListBoxClick(MMListBox->row(I)); });
    connect(MMtabs, &QTabBar::currentChanged, this, [this](int Index) {
        // The signal also fires when code changes the tabs; the flag keeps those changes from
        // rebuilding the list.
        if (FChanging)
            return;
        ShowCategory(Index);
    });
}

void TDMedit::LoadSelections(const std::array<std::vector<int32_t>, 4> &Selections,
                             int32_t FirstTab)
{
    FSelections = Selections;
    BuildCategories();
    // Removing tabs and adding the first one change the current tab, so without the flag
    // ShowCategory would run while the bar is half built.
    FChanging = true;
    while (MMtabs->count() > 0)
        MMtabs->removeTab(0);
    for (const TMeasureCatDat &c : FCategories)
        MMtabs->addTab(c.Name);
    FChanging = false;
    ShowCategory(FirstTab);
}

void TDMedit::BuildCategories()
{
    FCategories.clear();
    for (int g = 0; g < 4; ++g) {
        TMeasureCatDat c;
        c.Name = kCategoryNames[g];
        c.Kind = uint8_t(g);
        // Bit g puts an item in category g: a KindMask of 5 (binary 0101) lists it under Boolean
        // and under Decoder/Parsed. Items keep their table order.
        for (const TMeasureItem &m : TMMitems)
            if (m.KindMask & (1u << g))
                c.Items.push_back(m.Id);
        FCategories.push_back(std::move(c));
    }
}

void TDMedit::ShowCategory(int32_t Id)
{
    // Also covers a first tab outside 0 to 3, which opens the Boolean tab.
    if (Id < 0 || Id >= int32_t(FCategories.size()))
        Id = 0;
    FShown = Id;
    MMListBox->clear();
    if (FCategories.empty())
        return;
    for (int32_t item : FCategories[size_t(Id)].Items) {
        // The id serves as an index into TMMitems, so an item's Id must equal its position in that
        // table.
        auto *li = new QListWidgetItem(TMMitems[size_t(item)].Name, MMListBox);
        li->setData(Qt::UserRole, item);
        li->setSizeHint(QSize(0, ListItemHeight(MMListBox)));
    }
    // Called from LoadSelections, the bar may stand on another tab, and setting it would enter
    // this method again through currentChanged.
    FChanging = true;
    MMtabs->setCurrentIndex(Id);
    FChanging = false;
}

// New items go to the end, so the list keeps the order of selection, and an item already there is
// not added twice. Repainting is left to ToggleItem.
void TDMedit::SelectItem(int32_t Item)
{
    std::vector<int32_t> &sel = FSelections[size_t(std::clamp(FShown, 0, 3))];
    if (std::find(sel.begin(), sel.end(), Item) == sel.end())
        sel.push_back(Item);
}

// Keeps the order of the remaining items; an item that is not selected changes nothing.
void TDMedit::UnselectItem(int32_t Item)
{
    std::vector<int32_t> &sel = FSelections[size_t(std::clamp(FShown, 0, 3))];
    sel.erase(std::remove(sel.begin(), sel.end(), Item), sel.end());
}

void TDMedit::ToggleItem(int32_t Item)
{
    const std::vector<int32_t> &sel = FSelections[size_t(std::clamp(FShown, 0, 3))];
    if (std::find(sel.begin(), sel.end(), Item) != sel.end())
        UnselectItem(Item);
    else
        SelectItem(Item);
    // The list widget's own data did not change, so it would not repaint the mark by itself.
    MMListBox->viewport()->update();
}

void TDMedit::MMListBoxClick(int32_t Row)
{
    // Rows follow the order of the category's Items, which ShowCategory used to fill the list;
    // this also turns away row -1.
    if (FCategories.empty() || Row < 0 || Row >= int32_t(FCategories[size_t(FShown)].Items.size()))
        return;
    ToggleItem(FCategories[size_t(FShown)].Items[size_t(Row)]);
}

// Replaces the list instead of adding to it, so an earlier order of selection gives way to table
// order.
void TDMedit::BselectallClick()
{
    if (!FCategories.empty())
        FSelections[size_t(FShown)] = FCategories[size_t(FShown)].Items;
    MMListBox->viewport()->update();
}

// Empties the shown group; the other three keep their selections.
void TDMedit::BclearallClick()
{
    FSelections[size_t(std::clamp(FShown, 0, 3))].clear();
    MMListBox->viewport()->update();
}

void TDMedit::keyPressEvent(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(Event);
}

} // namespace kel
