/*
 * Builds and colours the shared widgets of the option frames and paints a slider with a marked
 * band. The slider is drawn in layers: groove and ticks, then the band with its end triangles,
 * then the thumb. The New functions set geometry and fonts and hand each widget to its Qt parent,
 * which deletes it. Label and value box colours are copied from ThemeColors when their Theme
 * functions run, so these have to be called again after a theme change.
 */
#include "settings/options/hwoptionlooks.h"

#include "core/tcolor.h"
#include "core/themes.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPolygon>
#include <QStyleOptionSlider>
#include <QStylePainter>
#include <algorithm>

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

TSelTrackbar::TSelTrackbar(QWidget *Parent) : QSlider(Qt::Horizontal, Parent) {}

void TSelTrackbar::SetSelection(int Start, int End)
{
    // Ordered so that the painted band isn't inverted and the pair 5, 2 compares equal to 2, 5.
    if (Start > End)
        std::swap(Start, End);
    // The flag is tested too, because a first selection of 0, 0 equals the initial bounds and
    // would otherwise never show.
    if (FHasSelection && Start == FSelStart && End == FSelEnd)
        return;
    FHasSelection = true;
    FSelStart = Start;
    FSelEnd = End;
    update();
}

void TSelTrackbar::ClearSelection()
{
    if (!FHasSelection)
        return;
    // The old bounds stay behind, so SelStart and SelEnd mean something only while HasSelection is
    // true.
    FHasSelection = false;
    update();
}

// Asks the style where the thumb would sit at Value, which allows for the thumb's width as a plain
// proportion wouldn't. Values outside the range land on its nearer end.
int TSelTrackbar::ValueX(int Value) const
{
    QStyleOptionSlider o;
    initStyleOption(&o);
    const int v = std::clamp(Value, minimum(), maximum());
    o.sliderPosition = v;
    o.sliderValue = v;
    return style()
        ->subControlRect(QStyle::CC_Slider, &o, QStyle::SC_SliderHandle, this)
        .center()
        .x();
}

void TSelTrackbar::paintEvent(QPaintEvent *Event)
{
    (void)Event;
    QStylePainter p(this);
    QStyleOptionSlider o;
    initStyleOption(&o);
    // The thumb is left out here and drawn last, so that the band doesn't cover it.
    o.subControls = QStyle::SC_SliderGroove;
    if (tickPosition() != NoTicks)
        o.subControls |= QStyle::SC_SliderTickmarks;
    p.drawComplexControl(QStyle::CC_Slider, o);
    if (FHasSelection) {
        const QRect groove =
            style()->subControlRect(QStyle::CC_Slider, &o, QStyle::SC_SliderGroove, this);
        const QRect thumb =
            style()->subControlRect(QStyle::CC_Slider, &o, QStyle::SC_SliderHandle, this);
        const int x0 = ValueX(FSelStart);
        const int x1 = ValueX(FSelEnd);
        const int cy = groove.center().y();
        // Both corners are included, so the band is 5 pixels high, and equal ends still give a
        // line one pixel wide.
        p.fillRect(QRect(QPoint(x0, cy - 2), QPoint(x1, cy + 2)),
                   palette().color(QPalette::Highlight));
        // The ends' triangles point at the groove from beside the thumb.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        p.setBrush(palette().color(QPalette::WindowText));
        const int above = thumb.top() - 1;
        const int below = thumb.bottom() + 1;
        for (const int x : {x0, x1}) {
            p.drawPolygon(
                QPolygon({QPoint(x - 3, above - 3), QPoint(x + 3, above - 3), QPoint(x, above)}));
            p.drawPolygon(
                QPolygon({QPoint(x - 3, below + 3), QPoint(x + 3, below + 3), QPoint(x, below)}));
        }
    }
    o.subControls = QStyle::SC_SliderHandle;
    p.drawComplexControl(QStyle::CC_Slider, o);
}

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
    // Without this the Window colour set by ThemeValueBox wouldn't be painted.
    l->setAutoFillBackground(true);
    return l;
}

QFrame *NewBottomLine(QWidget *Parent, int Width, int Height)
{
    auto *b = new QFrame(Parent);
    b->setObjectName(QStringLiteral("Bevel1"));
    b->setFrameShape(QFrame::HLine);
    b->setFrameShadow(QFrame::Raised);
    b->setGeometry(0, Height - 4, Width, 4);
    return b;
}

TSelTrackbar *NewTrackbar(QWidget *Parent, const QRect &Rect, bool Ticks)
{
    auto *s = new TSelTrackbar(Parent);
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

void ThemeTrackbar(QSlider *Bar, bool Editable)
{
    // Switches to the opposite state and back to force a redraw in each. This needs repaint(),
    // which paints at once; update() calls would be merged and the first state never drawn.
    Bar->setEnabled(!Editable);
    Bar->repaint();
    Bar->setEnabled(Editable);
    Bar->repaint();
}

} // namespace kel
