/*
 * Shows two lists of the same markers side by side and reports a pair through OnPairChosen once
 * each list has a selection. SetMarkers fills both lists with the texts and colours that the item
 * delegate later paints. A click in either list, or the OK button, leads to PickPair, which reads
 * both selections, runs the callback and clears them for the next pair. The window has no system
 * frame, so the mouse handlers move it, using the offset kept in FDragStart.
 */
#include "windows/markerwin.h"

#include "core/tcolor.h"
#include "core/themes.h"
#include "coreui/themewidgets.h"
#include "signals/marker.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace kel {

namespace {

// Item data slots shared by SetMarkers, which fills them, and the delegate's paint, which reads
// them back. Both colours travel as plain unsigned integers and are turned into TColor again when
// painted.
enum : int
{
    RoleKey = Qt::UserRole,
    RoleColor,
    RoleTextColor,
};

// A marker item: "►" when selected, the key character in a box of the marker's colour, the
// marker's name.
class TMarkerItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Paints one row in fixed columns measured from the row's left edge: arrow at 8, key box at
    // 20, name at 52. The painter is shared with the other rows, hence the save and restore around
    // the pen and brush changes.
    void paint(QPainter *P, const QStyleOptionViewItem &Option,
               const QModelIndex &Index) const override
    {
        const QRect r = Option.rect;
        P->save();
        P->fillRect(r, ToQColor(GetThemeColor(tciSignalBG)));
        P->setPen(ToQColor(GetThemeColor(tciFont)));
        if (Option.state & QStyle::State_Selected)
            P->drawText(QRect(r.left() + 8, r.top(), 12, r.height()), Qt::AlignVCenter,
                        QStringLiteral("\u25BA"));
        const QString key = Index.data(RoleKey).toString();
        // The box grows with the key text: a key 7 pixels wide gives a box of 15, reaching from 20
        // to 35 and leaving a gap before the name at 52.
        const int w = 8 + P->fontMetrics().horizontalAdvance(key);
        const QRect box(r.left() + 20, r.top() + 2, w, r.height() - 4);
        const QColor fill = ToQColor(TColor(Index.data(RoleColor).toUInt()));
        P->setBrush(fill);
        P->setPen(fill);
        // A one pixel outline extends one pixel past the rectangle's width and height, so the
        // rectangle is shrunk by one to stay inside the box.
        P->drawRect(box.adjusted(0, 0, -1, -1));
        P->setPen(ToQColor(TColor(Index.data(RoleTextColor).toUInt())));
        P->drawText(box, Qt::AlignCenter, key);
        P->setPen(ToQColor(GetThemeColor(tciFont)));
        P->drawText(QRect(r.left() + 52, r.top(), r.width() - 52, r.height()),
                    Qt::AlignLeft | Qt::AlignVCenter, Index.data(Qt::DisplayRole).toString());
        P->restore();
    }
};

QListWidget *markerList(QWidget *Parent, const QString &Name, const QString &Hint)
{
    auto *l = new QListWidget(Parent);
    l->setObjectName(Name);
    l->setToolTip(Hint);
    // A view does not take ownership of its delegate; making the list its parent ties their
    // lifetimes together.
    l->setItemDelegate(new TMarkerItemDelegate(l));
    QPalette p = l->palette();
    p.setColor(QPalette::Base, ToQColor(GetThemeColor(tciSignalBG)));
    l->setPalette(p);
    return l;
}

} // namespace

Taddmrkrtime::Taddmrkrtime(QWidget *Owner) : QDialog(Owner, Qt::FramelessWindowHint | Qt::Dialog)
{
    setObjectName(QStringLiteral("addmrkrtime"));
    setWindowOpacity(235.0 / 255.0);
    setMaximumWidth(294);
    QPalette p = palette();
    p.setColor(QPalette::Window, ToQColor(GetThemeColor(tciFrame)));
    p.setColor(QPalette::WindowText, ToQColor(GetThemeColor(tciFont)));
    setPalette(p);
    setAutoFillBackground(true);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(2, 2, 2, 2);
    auto *title = new QHBoxLayout;
    auto *label = new QLabel(QStringLiteral("  Choose Marker Pair:"), this);
    QPalette lp = label->palette();
    lp.setColor(QPalette::WindowText, ToQColor(GetThemeColor(tciFrameText)));
    label->setPalette(lp);
    auto *close = new QPushButton(QStringLiteral("x"), this);
    close->setToolTip(QStringLiteral("Close"));
    close->setFixedSize(18, 18);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    title->addWidget(label, 1);
    title->addWidget(close);
    root->addLayout(title);
    auto *lists = new QHBoxLayout;
    SpanListFrom =
        markerList(this, QStringLiteral("SpanListFrom"), QStringLiteral("Select First Marker"));
    SpanListTo =
        markerList(this, QStringLiteral("SpanListTo"), QStringLiteral("Select Second Marker"));
    lists->addWidget(SpanListFrom);
    lists->addWidget(SpanListTo);
    root->addLayout(lists);
    // The first click only selects, because PickPair returns while the other list has no
    // selection. The click that completes the pair reports it.
    for (QListWidget *l : {SpanListFrom, SpanListTo})
        connect(l, &QListWidget::itemClicked, this, [this] { PickPair(); });
    // OK takes a pair still selected (chosen with the keys) and closes the chooser.
    Bok = new QPushButton(QStringLiteral("OK"), this);
    Bok->setObjectName(QStringLiteral("Bok"));
    Bok->setToolTip(QStringLiteral("Add the selected pair and close"));
    Bok->setDefault(true);
    connect(Bok, &QPushButton::clicked, this, [this] {
        PickPair();
        accept();
    });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Bok);
    root->addLayout(buttons);
}

// Refills both lists from the same source, so a given row means the same marker in each. Null
// entries get no row.
void Taddmrkrtime::SetMarkers(const TMarkers &Markers)
{
    for (QListWidget *l : {SpanListFrom, SpanListTo}) {
        l->clear();
        for (int32_t i = 0; i < Markers.Count(); ++i) {
            const TMarker *m = Markers.GetMarker(i);
            if (!m)
                continue;
            auto *item = new QListWidgetItem(m->name, l);
            item->setData(RoleKey, QString(m->key));
            item->setData(RoleColor, uint(m->color));
            item->setData(RoleTextColor, uint(m->complementColor));
            item->setSizeHint(QSize(0, ListItemHeight(l)));
        }
    }
    // Room for the whole list without scrolling: 10 rows of 16 pixels need 168 with the 8 spare.
    // The first list's figure serves both, since they hold the same items.
    const int rows = SpanListFrom->count() * ListItemHeight(SpanListFrom) + 8;
    SpanListFrom->setMinimumHeight(rows);
    SpanListTo->setMinimumHeight(rows);
}

// Row selected in the first list, or -1. An item can be current without being selected, so both
// states are tested.
int32_t Taddmrkrtime::FirstSelection() const
{
    return SpanListFrom->currentItem() && SpanListFrom->currentItem()->isSelected()
               ? SpanListFrom->currentRow()
               : -1;
}

int32_t Taddmrkrtime::SecondSelection() const
{
    return SpanListTo->currentItem() && SpanListTo->currentItem()->isSelected()
               ? SpanListTo->currentRow()
               : -1;
}

// Does nothing until both lists have a selection. Equal rows, such as 3 and 3, are not reported as
// a pair, but their selections are still cleared.
void Taddmrkrtime::PickPair()
{
    const int32_t a = FirstSelection(), b = SecondSelection();
    if (a < 0 || b < 0)
        return;
    if (a != b && OnPairChosen)
        OnPairChosen(*this);
    // Both selections go, so the next pair starts afresh; the chooser stays open.
    for (QListWidget *l : {SpanListFrom, SpanListTo}) {
        l->clearSelection();
        l->setCurrentRow(-1);
        l->viewport()->update();
    }
}

void Taddmrkrtime::keyPressEvent(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(Event);
}

void Taddmrkrtime::mousePressEvent(QMouseEvent *Event)
{
    // Keeps the cursor's offset inside the window. With the window at (100, 50) and a press at
    // (130, 60) it is (30, 10); moving the cursor to (200, 90) then puts the window at (170, 80).
    if (Event->button() == Qt::LeftButton)
        FDragStart = Event->globalPosition().toPoint() - frameGeometry().topLeft();
    QDialog::mousePressEvent(Event);
}

void Taddmrkrtime::mouseMoveEvent(QMouseEvent *Event)
{
    // A move event names no single button, so the set of buttons held down is tested.
    if (Event->buttons() & Qt::LeftButton)
        move(Event->globalPosition().toPoint() - FDragStart);
    QDialog::mouseMoveEvent(Event);
}

} // namespace kel
