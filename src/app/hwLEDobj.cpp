/*
 * Draws a small status lamp with a letter above it and adds such lamps to a panel. New status bits
 * arrive through SetBits, which requests a repaint only when the lamp changes between lit and
 * unlit.
 */
#include "app/hwLEDobj.h"

#include "core/tcolor.h"
#include "core/themes.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QPainter>

namespace kel {

THWled::THWled(QWidget *Parent, const QString &Letter, const QString &Name, uint16_t Mask)
    : QWidget(Parent), FCaption(Letter), FMask(Mask), FSpacer(Letter.isEmpty())
{
    setAttribute(Qt::WA_TranslucentBackground);
    if (!FSpacer)
        setToolTip(Name);
    // The extra X adds side room and gives a spacer, whose caption is empty, a width of its own.
    const int w = QFontMetrics(font()).horizontalAdvance(FCaption + QLatin1Char('X'));
    setFixedWidth(w);
    setMinimumHeight(24);
}

void THWled::SetBits(uint16_t Bits)
{
    if (FSpacer || Bits == FBits)
        return;
    FBits = Bits;
    // All mask bits are needed: with mask 0x0003, bits 0x0001 leave the lamp off and 0x0007 light
    // it.
    const bool on = (Bits & FMask) == FMask;
    if (on == FOn)
        return;
    FOn = on;
    update();
}

void THWled::Paint(QPainter &P)
{
    ++FPaintCount;
    P.setPen(ToQColor(GetThemeColor(tciFont)));
    P.setBrush(Qt::NoBrush);
    P.drawText(QRect(0, 2, width(), height() - 2), Qt::AlignHCenter | Qt::AlignTop, FCaption);
    const QRect lamp(0, height() - 12, width(), 12);
    if (FOn) {
        P.fillRect(lamp, ToQColor(GetThemeColor(tciFrameText)));
        P.setPen(ToQColor(GetThemeColor(tciFrame)));
    } else {
        if (FSpacer)
            return;
        P.fillRect(lamp, ToQColor(GetThemeColor(tciFrame)));
        P.setPen(ToQColor(GetThemeColor(tciFrameText)));
    }
    // The outline is drawn one pixel short because drawRect extends one pixel past the given width
    // and height.
    P.drawRect(lamp.adjusted(0, 0, -1, -1));
}

void THWled::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    Paint(p);
}

bool CreateLed(QWidget *Panel, const QString &Letter, const QString &Name, uint16_t Bit)
{
    if (!Panel)
        return false;
    const auto before = Panel->findChildren<THWled *>(Qt::FindDirectChildrenOnly).size();
    auto *layout = qobject_cast<QBoxLayout *>(Panel->layout());
    if (!layout) {
        layout = new QHBoxLayout(Panel);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // The stretch stays behind the lamps and keeps them at the left; inserting at 0 turns
        // creation order C, B, A into A, B, C.
        layout->addStretch(1);
    }
    auto *led = new THWled(Panel, Letter, Name, Bit);
    layout->insertWidget(0, led);
    led->show();
    return Panel->findChildren<THWled *>(Qt::FindDirectChildrenOnly).size() > before;
}

} // namespace kel
