/*
 * Builds the labels, boxes, lines and sliders of the option frames with fixed fonts and geometry,
 * and colours them separately. The New functions set no theme colours, so the Theme functions have
 * to be called after creation and again when the theme changes. Each widget gets a parent, which
 * owns it under Qt's rules.
 */
#include "settings/hwoptionlooks.h"

#include "core/tcolor.h"
#include "core/themes.h"

#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QSlider>

namespace kel {

namespace {

QFont arial(int Pixels, bool Bold)
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(Pixels);
    f.setBold(Bold);
    return f;
}

} // namespace

QLabel *NewCaptionLabel(QWidget *Parent, const QRect &Rect, const QString &Text)
{
    auto *l = new QLabel(Text, Parent);
    l->setObjectName(QStringLiteral("Caplabel"));
    l->setGeometry(Rect);
    l->setFont(arial(15, true));
    return l;
}

QLabel *NewTextLabel(QWidget *Parent, const QRect &Rect, const QString &Text, bool Bold)
{
    auto *l = new QLabel(Text, Parent);
    l->setGeometry(Rect);
    l->setFont(arial(11, Bold));
    return l;
}

QLabel *NewValueBox(QWidget *Parent, const QRect &Rect, const QString &Text)
{
    auto *l = new QLabel(Text, Parent);
    l->setGeometry(Rect);
    l->setFont(arial(11, true));
    l->setAlignment(Qt::AlignCenter);
    l->setFrameShape(QFrame::Box);
    // Without this a label does not paint its Window colour, and the background set by
    // ThemeValueBox would not show.
    l->setAutoFillBackground(true);
    return l;
}

QFrame *NewBottomLine(QWidget *Parent, int Width, int Height)
{
    auto *b = new QFrame(Parent);
    b->setObjectName(QStringLiteral("Bevel1"));
    b->setFrameShape(QFrame::HLine);
    b->setFrameShadow(QFrame::Raised);
    // The line takes the last 4 pixels: a Height of 120 puts its top at 116.
    b->setGeometry(0, Height - 4, Width, 4);
    return b;
}

QSlider *NewTrackbar(QWidget *Parent, const QRect &Rect, bool Ticks)
{
    auto *s = new QSlider(Qt::Horizontal, Parent);
    s->setGeometry(Rect);
    s->setCursor(Qt::PointingHandCursor);
    s->setTickPosition(Ticks ? QSlider::TicksBothSides : QSlider::NoTicks);
    return s;
}

void ThemeLabel(QLabel *Label)
{
    QPalette p = Label->palette();
    p.setColor(QPalette::WindowText, ToQColor(ThemeColors[tciFont]));
    Label->setPalette(p);
}

void ThemeValueBox(QLabel *Box)
{
    QPalette p = Box->palette();
    p.setColor(QPalette::Window, ToQColor(ThemeColors[tciSignalBG]));
    p.setColor(QPalette::WindowText, ToQColor(ThemeColors[tciFont]));
    Box->setPalette(p);
}

// The opposite state is set first so that the second setEnabled is a real change and not ignored;
// repaint draws at once instead of merging both updates into one.
void ThemeTrackbar(QSlider *Bar, bool Editable)
{
    Bar->setEnabled(!Editable);
    Bar->repaint();
    Bar->setEnabled(Editable);
    Bar->repaint();
}

} // namespace kel
