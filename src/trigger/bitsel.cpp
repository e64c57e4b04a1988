#include "trigger/bitsel.h"

#include "core/tcolor.h"
#include "core/themes.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <algorithm>

namespace kel {

TFbitsel::TFbitsel(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("bitsel"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    SetStateCount(2);
    SetStatePicture(0, BlueDot());
    SetStatePicture(1, EmptyMark());
    SetBitCount(17);
}

TFbitsel::~TFbitsel()
{
    OnBitsChanged = nullptr;
    SetStateCount(0);
}

QPixmap TFbitsel::BlueDot()
{
    QPixmap p(8, 8);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(0, 0, 220));
    g.drawEllipse(QRectF(0.5, 0.5, 7, 7));
    return p;
}

QPixmap TFbitsel::EmptyMark()
{
    QPixmap p(8, 8);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setPen(QColor(160, 160, 160));
    g.drawLine(2, 4, 5, 4);
    return p;
}

void TFbitsel::SetBitCount(int HighestBit)
{
    FHighestBit = std::max(0, HighestBit);
    const int columns = FHighestBit + 1;
    FColWidth = FHighestBit <= 0 ? 26 : std::min(26, 520 / columns);
    FColumn = std::clamp(FColumn, 0, FHighestBit);
    const int gridWidth = columns * FColWidth + 4;
    setFixedSize(gridWidth + 2 * Border, CellHeight + 4 + 2 * Border);
    update();
}

void TFbitsel::SetStateCount(int N)
{
    FPictures.assign(static_cast<size_t>(std::max(0, N)), QPixmap());
    FMasks.assign(static_cast<size_t>(std::max(0, N)), 0);
}

void TFbitsel::SetStatePicture(int State, const QPixmap &Picture)
{
    if (State >= 0 && State < StateCount())
        FPictures[static_cast<size_t>(State)] = Picture;
    update();
}

void TFbitsel::SetStateMask(int State, int64_t Mask)
{
    if (State < 0 || State >= StateCount())
        return;
    if (FMasks[static_cast<size_t>(State)] != Mask) {
        FMasks[static_cast<size_t>(State)] = Mask;
        if (OnBitsChanged)
            OnBitsChanged(State, Mask);
    }
    update();
}

int64_t TFbitsel::StateMask(int State) const
{
    return State >= 0 && State < StateCount() ? FMasks[static_cast<size_t>(State)] : 0;
}

int TFbitsel::FindState(int64_t Mask) const
{
    for (int i = 0; i < StateCount(); ++i)
        if (FMasks[static_cast<size_t>(i)] & Mask)
            return i;
    return -1;
}

bool TFbitsel::CycleBit(int Bit)
{
    const int n = StateCount();
    if (n == 0)
        return false;
    const int64_t m = Bit >= 0 && Bit < 64 ? int64_t(1) << Bit : 0;
    int c = FindState(m);
    for (int i = 0; i < n; ++i)
        if (FMasks[static_cast<size_t>(i)] & m) {
            SetStateMask(i, FMasks[static_cast<size_t>(i)] ^ m);
            c = i;
        }
    ++c;
    if (c >= n)
        c = 0;
    if (c == n - 1 && FHighestBit == 0)
        c = 0;
    SetStateMask(c, FMasks[static_cast<size_t>(c)] | m);
    return true;
}

QRect TFbitsel::CellRect(int Bit) const
{
    const int column = FHighestBit - Bit;
    return QRect(Border + 2 + column * FColWidth, Border + 2, FColWidth, CellHeight);
}

int TFbitsel::columnAt(const QPoint &P) const
{
    const int x = P.x() - Border - 2, y = P.y() - Border - 2;
    if (x < 0 || y < 0 || y >= CellHeight)
        return -1;
    const int column = x / FColWidth;
    return column <= FHighestBit ? column : -1;
}

void TFbitsel::paintEvent(QPaintEvent *)
{
    QPainter g(this);
    g.fillRect(rect(), ToQColor(ThemeColors[tciWindow]));
    const QRect grid(Border, Border, (FHighestBit + 1) * FColWidth + 4, CellHeight + 4);
    g.fillRect(grid, ToQColor(ThemeColors[tciSignalBG]));
    g.setPen(QColor(128, 128, 128));
    g.drawLine(grid.topLeft(), grid.topRight());
    g.drawLine(grid.topLeft(), grid.bottomLeft());
    g.setPen(Qt::white);
    g.drawLine(grid.bottomLeft(), grid.bottomRight());
    g.drawLine(grid.topRight(), grid.bottomRight());
    for (int k = 0; k <= FHighestBit; ++k) {
        const int b = FHighestBit - k;
        const QRect cell = CellRect(b);
        g.fillRect(cell, Qt::white);
        const int state = FindState(b < 64 ? int64_t(1) << b : 0);
        if (state >= 0) {
            const QPixmap &pic = FPictures[static_cast<size_t>(state)];
            if (!pic.isNull())
                g.drawPixmap(cell.center().x() - pic.width() / 2 + 1,
                             cell.center().y() - pic.height() / 2 + 1, pic);
        }
        if (b % 4 == 3) {
            g.setPen(QColor(192, 192, 192));
            g.drawLine(cell.topLeft(), cell.bottomLeft());
        }
        if (hasFocus() && k == FColumn) {
            QStyleOptionFocusRect option;
            option.initFrom(this);
            option.rect = cell.adjusted(1, 1, -1, -1);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &g, this);
            if (OnFocusBit)
                OnFocusBit(b);
        }
    }
}

void TFbitsel::mousePressEvent(QMouseEvent *Event)
{
    const int column = columnAt(Event->position().toPoint());
    if (column < 0)
        return;
    FColumn = column;
    CycleBit(FHighestBit - FColumn);
    update();
}

void TFbitsel::mouseMoveEvent(QMouseEvent *Event)
{
    const int column = columnAt(Event->position().toPoint());
    if (column < 0) {
        unsetCursor();
        return;
    }
    if (column != FColumn || !hasFocus()) {
        FColumn = column;
        setFocus(Qt::MouseFocusReason);
        update();
    }
    setCursor(Qt::PointingHandCursor);
}

void TFbitsel::keyReleaseEvent(QKeyEvent *Event)
{
    if (Event->key() != Qt::Key_Space)
        return;
    CycleBit(FHighestBit - FColumn);
    update();
}

void TFbitsel::focusOutEvent(QFocusEvent *Event)
{
    QWidget::focusOutEvent(Event);
    if (OnFocusBit)
        OnFocusBit(-1);
    update();
}

} // namespace kel
