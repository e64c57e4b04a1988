/*
 * Turns a match count into capture requests and lets the user edit the rules for it. DecideCapture
 * tests the count against a save condition and a halt condition and raises program-wide flags. The
 * dialog keeps its state in its widgets: SetOptions fills them and Options() reads them back. A
 * tick in the list goes through itemChanged, which applies the check rule, writes the corrected
 * ticks back and enables the matching qualifier panels.
 */
#include "search/autosrch.h"

#include "core/shellglobals.h"
#include "core/tcolor.h"
#include "core/themes.h"
#include "coreui/themewidgets.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace kel {

bool CompareMatchCountOp(int64_t N, int32_t Op, int64_t V)
{
    switch (Op) {
    case 0:
        return N > V;
    case 1:
        return N < V;
    case 2:
        return N == V;
    case 3:
        return N >= V;
    case 4:
        return N <= V;
    case 5:
        return N != V;
    // An operator outside 0 to 5 matches no count, so a condition that carries one neither saves,
    // discards nor halts.
    default:
        return false;
    }
}

// Flags are raised here and never cleared, so decisions of several windows add up. Halt and save
// are tested apart: with "halt if >= 5" and "save if = 5", a count of 5 raises both.
void DecideCapture(const TAutoSearchOptions &Options, int64_t N)
{
    if (Options.HaltIf && CompareMatchCountOp(N, Options.HaltOp, Options.HaltCount))
        StopCaptureRequested = true;
    if ((Options.SaveIf || Options.NotSaveIf) &&
        CompareMatchCountOp(N, Options.SaveOp, Options.SaveCount)) {
        // SaveIf wins should both save options be set; one shared condition serves either choice.
        if (Options.SaveIf)
            KeepCaptureRequested = true;
        else
            DiscardCaptureRequested = true;
    }
}

void ApplyAutoSearchCheckRule(std::array<bool, 4> &Checks, int32_t Clicked)
{
    switch (Clicked) {
    case 0:
        // The click has already toggled item 0, perhaps off, so it is set again: clicking it while
        // ticked leaves it ticked.
        Checks[0] = true;
        Checks[1] = Checks[2] = false;
        break;
    case 1:
    case 2: {
        const size_t other = Clicked == 1 ? 2 : 1;
        // Item 0 becomes the inverse of the clicked item. Ticking item 1 from {1,0,0} arrives as
        // {1,1,0} and ends as {0,1,0}; unticking it arrives as {0,0,0} and ends as {1,0,0}.
        Checks[0] = !Checks[size_t(Clicked)];
        Checks[other] = !Checks[size_t(Clicked)] && !Checks[0];
        break;
    }
    default:
        break;
    }
}

namespace {

QWidget *qualifierPanel(QWidget *Parent, const QString &Title, QComboBox *&Op, QLineEdit *&Count)
{
    auto *box = new QGroupBox(Title, Parent);
    auto *row = new QHBoxLayout(box);
    row->addWidget(new QLabel(QStringLiteral("Match Count...          "), box));
    Op = new QComboBox(box);
    // The order must match the operator numbers in CompareMatchCountOp, since the combo index is
    // stored as the operator.
    Op->addItems({">", "<", "=", ">=", "<=", "<>"});
    Count = new QLineEdit(box);
    Count->setMaximumWidth(80);
    row->addWidget(Op);
    row->addWidget(Count);
    return box;
}

} // namespace

Tautosrchop::Tautosrchop(QWidget *Owner) : QDialog(Owner, Qt::Dialog | Qt::FramelessWindowHint)
{
    auto *outer = new QVBoxLayout(this);
    auto *heading = new QLabel(QStringLiteral("  Auto Search Options"), this);
    QFont f = heading->font();
    f.setBold(true);
    heading->setFont(f);
    outer->addWidget(heading);
    ActionOpList = new QListWidget(this);
    ActionOpList->setObjectName(QStringLiteral("ActionOpList"));
    // The row order is the index order of checks() and of ApplyAutoSearchCheckRule.
    for (const char *text :
         {"Use Global Save setting (Acquisition Options)", "Save if condition is true",
          "Do Not Save if condition is true", "Halt Analyzer if condition is true"}) {
        auto *item = new QListWidgetItem(QString::fromLatin1(text), ActionOpList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
    }
    ActionOpList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ActionOpList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int line = std::max(ActionOpList->sizeHintForRow(0), fontMetrics().height() + 6);
    // Scroll bars are off, so all four rows must fit: with a 20 pixel row and a frame of 1 the
    // height is 80 + 2 + 4 = 86.
    ActionOpList->setFixedHeight(line * 4 + 2 * ActionOpList->frameWidth() + 4);
    ActionOpList->setMinimumWidth(fontMetrics().horizontalAdvance(ActionOpList->item(0)->text()) +
                                  48);
    outer->addWidget(ActionOpList);
    Pansave = qualifierPanel(this, QStringLiteral("Save Qualifier"), CBsavespec, EditSaveCount);
    Panhalt = qualifierPanel(this, QStringLiteral("Halt Qualifier"), CBhaltspec, EditHaltCount);
    outer->addWidget(Pansave);
    outer->addWidget(Panhalt);
    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("Btn_ok"));
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("Button1"));
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ActionOpList, &QListWidget::itemChanged, this,
            [this](QListWidgetItem *I) { itemChanged(I); });
    QPalette p = palette();
    p.setColor(QPalette::Window, ToQColor(GetThemeColor(tciFrame)));
    p.setColor(QPalette::WindowText, ToQColor(GetThemeColor(tciFrameText)));
    setPalette(p);
    setAutoFillBackground(true);
    // Needs the list, both panels and their fields to exist, because showChecks ends in
    // updatePanels.
    SetOptions(TAutoSearchOptions());
}

std::array<bool, 4> Tautosrchop::checks() const
{
    std::array<bool, 4> c{};
    for (int i = 0; i < 4; ++i)
        c[size_t(i)] = ActionOpList->item(i)->checkState() == Qt::Checked;
    return c;
}

void Tautosrchop::showChecks(const std::array<bool, 4> &Checks)
{
    // setCheckState emits itemChanged; the flag keeps these writes from running the click rule on
    // half-updated ticks.
    FUpdating = true;
    for (int i = 0; i < 4; ++i)
        ActionOpList->item(i)->setCheckState(Checks[size_t(i)] ? Qt::Checked : Qt::Unchecked);
    FUpdating = false;
    updatePanels();
}

void Tautosrchop::updatePanels()
{
    const auto c = checks();
    // The save condition matters when item 0 is clear, the halt condition when item 3 is ticked.
    Pansave->setEnabled(!c[0]);
    Panhalt->setEnabled(c[3]);
    ApplyThemeToComboBox(CBsavespec, !c[0]);
    ApplyThemeToEdit(EditSaveCount, !c[0]);
    ApplyThemeToComboBox(CBhaltspec, c[3]);
    ApplyThemeToEdit(EditHaltCount, c[3]);
}

void Tautosrchop::itemChanged(QListWidgetItem *Item)
{
    if (FUpdating)
        return;
    auto c = checks();
    ApplyAutoSearchCheckRule(c, ActionOpList->row(Item));
    showChecks(c);
}

// Toggling the state emits itemChanged, so the rule runs as for a mouse click. An index outside
// the list does nothing.
void Tautosrchop::ClickItem(int32_t I)
{
    QListWidgetItem *item = ActionOpList->item(I);
    if (item)
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

void Tautosrchop::SetOptions(const TAutoSearchOptions &O)
{
    showChecks({O.UseGlobalSave, O.SaveIf, O.NotSaveIf, O.HaltIf});
    // An operator without a combo entry, such as -1 or 6, is shown as ">" and is then read back by
    // Options() as 0.
    CBsavespec->setCurrentIndex(O.SaveOp >= 0 && O.SaveOp < 6 ? O.SaveOp : 0);
    CBhaltspec->setCurrentIndex(O.HaltOp >= 0 && O.HaltOp < 6 ? O.HaltOp : 0);
    EditSaveCount->setText(QString::number(O.SaveCount));
    EditHaltCount->setText(QString::number(O.HaltCount));
}

TAutoSearchOptions Tautosrchop::Options() const
{
    const auto c = checks();
    TAutoSearchOptions o;
    o.UseGlobalSave = c[0];
    o.SaveIf = c[1];
    o.NotSaveIf = c[2];
    o.HaltIf = c[3];
    o.SaveOp = CBsavespec->currentIndex();
    o.HaltOp = CBhaltspec->currentIndex();
    o.SaveCount = EditSaveCount->text().trimmed().toInt();
    o.HaltCount = EditHaltCount->text().trimmed().toInt();
    return o;
}

void Tautosrchop::mousePressEvent(QMouseEvent *Event)
{
    // The frameless dialog is dragged by its body. A press at (300, 200) with the corner at (250,
    // 180) stores (50, 20), which mouseMoveEvent subtracts from each new pointer position.
    if (Event->button() == Qt::LeftButton)
        FDragStart = Event->globalPosition().toPoint() - frameGeometry().topLeft();
    QDialog::mousePressEvent(Event);
}

void Tautosrchop::mouseMoveEvent(QMouseEvent *Event)
{
    if (Event->buttons() & Qt::LeftButton)
        move(Event->globalPosition().toPoint() - FDragStart);
    QDialog::mouseMoveEvent(Event);
}

} // namespace kel
