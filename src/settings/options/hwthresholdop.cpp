/*
 * Edits a threshold voltage, held in hundredths of a volt, through a slider and a list of standard
 * logic levels. Either input stores its value in the option copy and calls Commit(true); the
 * refresh that follows sets the slider, value box and list marks from the copy, so each input
 * updates the other. The list holds just the levels within the record's range, and FLevelMap turns
 * its rows back into table indexes. The item delegate reads the hover and mark rows from the frame
 * as it paints, so changing them calls for a viewport update.
 */
#include "settings/options/hwthresholdop.h"

#include "acquisition/hwif.h"
#include "core/channelmodes.h"
#include "core/shellglobals.h"
#include "core/tcolor.h"
#include "core/themes.h"
#include "coreui/themewidgets.h"
#include "settings/options/hwoptionlooks.h"
#include "windows/GraphicBox.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QStyledItemDelegate>

namespace kel {

// Levels must stay in ascending order: MarkStandardLevel stops at the first one above the value,
// so a misplaced entry would give wrong marks.
const std::array<TThresholdLevel, 13> ThresholdLevels{{
    {-130, " (ECL)"},
    {75, " (CMOS 1.5, HSTL)"},
    {80, " (GTL)"},
    {90, " (CMOS 1.8, SSTL 1.8)"},
    {100, " (GTL+)"},
    {125, " (CMOS 2.5, SSTL 2.0)"},
    {132, " (AGP)"},
    {140, " (TTL LV)"},
    {150, " (CCT, SSTL 3.0, TTL)"},
    {165, " (CMOS 3.3)"},
    {200, " (PECL LV)"},
    {250, " (CMOS 5.0)"},
    {370, " (PECL)"},
}};

QString FormatVolts(int32_t Value)
{
    // For example, -130 becomes "-1.30 V" and 75 becomes "0.75 V".
    return QString::number(double(Value) / 100.0, 'f', 2) + QStringLiteral(" V");
}

namespace {

// Paints an item as the list would, then the mark lines of the frame.
class TLevelDelegate : public QStyledItemDelegate
{
public:
    // The frame is also the QObject parent, so it deletes the delegate and FFrame stays valid for
    // the delegate's use.
    TLevelDelegate(THWOpThreshold *Frame) : QStyledItemDelegate(Frame), FFrame(Frame) {}

    void paint(QPainter *P, const QStyleOptionViewItem &Option,
               const QModelIndex &Index) const override
    {
        QStyleOptionViewItem o = Option;
        // The hover state comes from the frame's own tracking in eventFilter; Option is const,
        // hence the local copy.
        if (Index.row() == FFrame->HoveredItem())
            o.state |= QStyle::State_MouseOver;
        QStyledItemDelegate::paint(P, o, Index);
        const QRect r = Option.rect;
        P->save();
        P->setPen(QColor(192, 192, 192));
        P->drawLine(r.right(), r.top(), r.right(), r.bottom());
        P->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        P->setPen(QPen(ToQColor(ThemeColors[tciFrame]), 1));
        // The lower level is marked along its bottom edge and the higher one along its top, so in
        // one column the two lines face each other across the gap where the value lies. A mark of
        // -1 matches no row.
        if (Index.row() == FFrame->MarkBelow())
            P->drawLine(r.left(), r.bottom() - 2, r.right(), r.bottom() - 2);
        if (Index.row() == FFrame->MarkAbove())
            P->drawLine(r.left(), r.top() + 1, r.right(), r.top() + 1);
        P->restore();
    }

private:
    THWOpThreshold *FFrame;
};

} // namespace

THWOpThreshold::THWOpThreshold(QWidget *Owner, THWOptionRecClass *Record, TKMHW *Driver)
    : THWOpObBase1(Owner, Record, Driver)
{
    Caplabel = NewCaptionLabel(wallboard, QRect(1, 1, 336, 22), QStringLiteral("Cable 1:  "));
    PodGrid1 = new TChanInfoGrid(wallboard);
    PodGrid1->setGeometry(16, 24, 545, 40);
    NewTextLabel(wallboard, QRect(24, 76, 81, 18), QStringLiteral("Threshold"), true);
    positiontext = NewValueBox(wallboard, QRect(24, 96, 81, 18), QStringLiteral("11.75 V"));
    NewTextLabel(wallboard, QRect(128, 74, 400, 18),
                 QStringLiteral("Standard Selections for common Logic Types:"), true);
    Panel1 = new QFrame(wallboard);
    Panel1->setFrameShape(QFrame::Box);
    Panel1->setGeometry(128, 96, 609, 121);
    SelectList = new QListWidget(Panel1);
    SelectList->setObjectName(QStringLiteral("SelectList"));
    SelectList->setGeometry(1, 1, 607, 119);
    SelectList->setFrameShape(QFrame::NoFrame);
    SelectList->setFlow(QListView::TopToBottom);
    SelectList->setWrapping(true);
    // Three columns of 202 pixels take 606 of the list's 607.
    SelectList->setGridSize(QSize(202, 16));
    SelectList->setUniformItemSizes(true);
    SelectList->setSelectionMode(QAbstractItemView::SingleSelection);
    SelectList->setMouseTracking(true);
    SelectList->setItemDelegate(new TLevelDelegate(this));
    // Mouse events of a list go to its viewport, so a filter on the list itself would miss them.
    SelectList->viewport()->installEventFilter(this);
    progbar = NewTrackbar(wallboard, QRect(176, 223, 513, 41));
    progbar->setObjectName(QStringLiteral("progbar"));
    Labmin = NewTextLabel(wallboard, QRect(100, 234, 70, 18), QString(), true);
    Labmin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Labmax = NewTextLabel(wallboard, QRect(696, 234, 52, 18), QString(), true);
    NewBottomLine(wallboard, 748, 278);
    resize(748, 278);
    QObject::connect(progbar, &QSlider::valueChanged, this, [this](int P) { progbarChange(P); });
    QObject::connect(SelectList, &QListWidget::itemClicked, this, [this] { SelectListClick(); });
}

void THWOpThreshold::SetupControls()
{
    FMarkBelow = FMarkAbove = FHover = -1;
    FLevelMap.clear();
    auto *rec = RecordAs<ThwoThreshAdjRec>();
    if (!rec)
        return;
    for (int row = 0; row < int(ThresholdLevels.size()); ++row) {
        const TThresholdLevel &l = ThresholdLevels[size_t(row)];
        // With a range of 0 to 200, -130, 250 and 370 drop out and FLevelMap holds 1 to 10, so
        // list row 0 stands for table entry 1, which is 75.
        if (l.Level < rec->Min || l.Level > rec->Max)
            continue;
        FLevelMap.push_back(row);
        SelectList->addItem(QStringLiteral("  ") + FormatVolts(l.Level) + QStringLiteral("  ") +
                            QString::fromLatin1(l.Family));
    }
    Caplabel->setText(rec->Caption);
    Labmin->setText(FormatVolts(rec->Min));
    Labmax->setText(FormatVolts(rec->Max));
    // Setting the range can move the slider and emit valueChanged; the update lock held by
    // AfterConstruction stops progbarChange from committing that.
    progbar->setMinimum(rec->Min);
    progbar->setMaximum(rec->Max);
    progbar->setTickInterval(25);
    progbar->setSingleStep(std::max(rec->LineStep, 1));
    progbar->setPageStep(std::max(rec->PageStep, 1));
    PodGrid1->FirstChannel = rec->FirstChannel;
    // Both channel numbers are inclusive: 0 to 15 gives 16, and a last channel just before the
    // first gives 0.
    PodGrid1->ChannelCount = std::max(rec->LastChannel - rec->FirstChannel + 1, 0);
    if (Driver())
        PodGrid1->SetMarkMask(int64_t(Driver()->ChannelMask));
    // The levels known now; later changes arrive through UpdateLevels.
    PodGrid1->SetLevelMask(int64_t(LiveLevelMask));
    PodGrid1->Relayout();
    PodGrid1->update();
}

void THWOpThreshold::ApplyTheme()
{
    THWOpObBase1::ApplyTheme();
    for (QLabel *l : wallboard->findChildren<QLabel *>())
        ThemeLabel(l);
    // Comes after the loop, which also finds positiontext but sets only its text colour.
    ThemeValueBox(positiontext);
    QPalette p = SelectList->palette();
    p.setColor(QPalette::Base, ToQColor(ThemeColors[tciSignalBG]));
    p.setColor(QPalette::Text, ToQColor(ThemeColors[tciFont]));
    SelectList->setPalette(p);
    // Rows grow with the item height but don't shrink below 16 pixels.
    SelectList->setGridSize(QSize(202, std::max(ListItemHeight(SelectList), 16)));
    ThemeTrackbar(progbar);
    QPalette pp = Panel1->palette();
    pp.setColor(QPalette::WindowText, ToQColor(ThemeColors[tciFrame]));
    Panel1->setPalette(pp);
}

void THWOpThreshold::RefreshControls()
{
    auto *copy = CopyAs<ThwoThreshAdjRec>();
    if (!copy)
        return;
    // The slider limits the value to its range, so the box and band below show the slider's value,
    // not the copy's. While the frame is disabled only the slider follows.
    progbar->setValue(copy->Value);
    if (isEnabled()) {
        // Equal ends make the band a thin marker with its triangles at the current value.
        progbar->SetSelection(progbar->value(), progbar->value());
        positiontext->setText(FormatVolts(progbar->value()));
        MarkStandardLevel();
    }
}

void THWOpThreshold::FocusEditor()
{
    if (!isEnabled())
        return;
    // The frame takes the focus first and keeps it when the slider isn't visible.
    setFocus();
    if (progbar->isVisible())
        progbar->setFocus();
}

// Selects the level equal to the copy's value, or else marks its neighbours. With the full table,
// 110 passes 100 at row 4 and stops at 125, so the marks are rows 4 and 5. A value of 400 gives
// below 12 and above -1; -200 gives below -1 and above 0.
void THWOpThreshold::MarkStandardLevel()
{
    auto *copy = CopyAs<ThwoThreshAdjRec>();
    if (!isEnabled() || !copy)
        return;
    int below = -1, above = -1;
    bool found = false;
    for (int i = 0; i < int(FLevelMap.size()); ++i) {
        const int32_t l = ThresholdLevels[size_t(FLevelMap[size_t(i)])].Level;
        if (l == copy->Value) {
            // This doesn't emit itemClicked, so it can't lead back into SelectListClick.
            SelectList->setCurrentRow(i);
            found = true;
            break;
        }
        if (l > copy->Value) {
            above = i;
            break;
        }
        below = i;
    }
    if (!found) {
        SelectList->clearSelection();
        // Clearing the selection leaves the current row in place, and SelectListClick reads the
        // current row.
        SelectList->setCurrentRow(-1);
        FMarkBelow = below;
        FMarkAbove = above;
        SelectList->viewport()->update();
    } else if (FMarkBelow >= 0 || FMarkAbove >= 0) {
        // An exact match needs no neighbour marks; the repaint is skipped when none were showing.
        FMarkBelow = FMarkAbove = -1;
        SelectList->viewport()->update();
    }
}

void THWOpThreshold::progbarChange(int Position)
{
    auto *copy = CopyAs<ThwoThreshAdjRec>();
    auto *rec = RecordAs<ThwoThreshAdjRec>();
    if (Updating() || !copy || !rec)
        return;
    // With a LineStep of 5, a drag to 113 stores 115, and the refresh in Commit then moves the
    // slider there.
    copy->Value = SnapToStep(Position, rec->LineStep, progbar->minimum());
    Commit(true);
}

void THWOpThreshold::SelectListClick()
{
    auto *copy = CopyAs<ThwoThreshAdjRec>();
    const int i = SelectList->currentRow();
    if (Updating() || !copy || i < 0 || i >= int(FLevelMap.size()))
        return;
    // Taken as it is, without snapping: 132 stays 132 even with a LineStep of 5, where the slider
    // would give 130.
    copy->Value = ThresholdLevels[size_t(FLevelMap[size_t(i)])].Level;
    Commit(true);
}

void THWOpThreshold::UpdateLevels()
{
    PodGrid1->SetLevelMask(int64_t(LiveLevelMask));
}

void THWOpThreshold::UpdateShading()
{
    // Uses the channel range that SetupControls put into the grid, so it has to run after that.
    PodGrid1->SetShadeMask(ChannelModeMask(PodGrid1->FirstChannel, PodGrid1->ChannelCount));
}

void THWOpThreshold::setHover(int Item)
{
    // Mouse moves arrive far more often than the item changes, so the list repaints only on a
    // change.
    if (Item == FHover)
        return;
    FHover = Item;
    SelectList->viewport()->update();
}

bool THWOpThreshold::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == SelectList->viewport()) {
        if (Event->type() == QEvent::MouseMove) {
            const QPoint p = static_cast<QMouseEvent *>(Event)->position().toPoint();
            const QModelIndex i = SelectList->indexAt(p);
            // Empty cells give an invalid index, which clears the hover.
            setHover(i.isValid() ? i.row() : -1);
        } else if (Event->type() == QEvent::Leave) {
            // No further move arrives once the pointer is outside, so without this the last item
            // would stay highlighted.
            setHover(-1);
        }
    }
    // The event is only observed here and passed on, so the list still handles it.
    return THWOpObBase1::eventFilter(Watched, Event);
}

} // namespace kel
