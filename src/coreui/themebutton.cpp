/*
 * Turns Qt events into optional callbacks on a paint box, and builds a themed button and a close
 * button on top of it. Where no callback is set, most handlers fall back to QWidget. The button
 * keeps hot, pressed and selected flags, repaints when they are set, and lets PaintFace choose the
 * look from the enabled, hot and selected states. Its OnClick runs on a mouse release or through
 * the caption's mnemonic.
 */
#include "coreui/themebutton.h"

#include "core/canvas.h"
#include "core/shading.h"
#include "core/themebuttons.h"
#include "core/themes.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QWheelEvent>

namespace kel {

TOurPaintBox::TOurPaintBox(QWidget *Parent) : QWidget(Parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // Qt leaves the old pixels in place, so an OnPaint callback has to cover the whole area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(105, 105);
}

void TOurPaintBox::SetEnabled(bool Value)
{
    if (Value == isEnabled())
        return;
    setEnabled(Value);
    repaint();
}

bool TOurPaintBox::IsNavigationKey(int Key)
{
    switch (Key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        return true;
    default:
        return false;
    }
}

// Navigation keys are caught here, before QWidget::event passes them to keyPressEvent. While
// OnNavigateKeyDown is set, OnKeyDown therefore does not receive them; without a navigation
// handler they take the normal path.
bool TOurPaintBox::event(QEvent *Event)
{
    const auto type = Event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        auto *key = static_cast<QKeyEvent *>(Event);
        const TKeyEvent &handler = type == QEvent::KeyPress ? OnNavigateKeyDown : OnNavigateKeyUp;
        if (IsNavigationKey(key->key()) && handler) {
            int k = key->key();
            handler(this, k, key->modifiers());
            key->accept();
            return true;
        }
    }
    return QWidget::event(Event);
}

void TOurPaintBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    if (OnPaint)
        OnPaint(painter);
}

void TOurPaintBox::enterEvent(QEnterEvent *Event)
{
    // The hook runs before the callbacks, so a button already counts as hot when OnWantFocus and
    // OnMouseEnter are called.
    MouseEntered();
    if (OnWantFocus)
        OnWantFocus();
    if (OnMouseEnter)
        OnMouseEnter();
    QWidget::enterEvent(Event);
}

void TOurPaintBox::leaveEvent(QEvent *Event)
{
    QWidget::leaveEvent(Event);
    MouseLeft();
    if (OnMouseLeave)
        OnMouseLeave();
}

void TOurPaintBox::mousePressEvent(QMouseEvent *Event)
{
    // QWidget ignores a press by default, which lets it travel on to the parent widget.
    if (!OnMouseDown)
        return QWidget::mousePressEvent(Event);
    const QPoint p = Event->position().toPoint();
    OnMouseDown(this, Event->button(), Event->modifiers(), p.x(), p.y());
}

void TOurPaintBox::mouseMoveEvent(QMouseEvent *Event)
{
    if (!OnMouseMove)
        return QWidget::mouseMoveEvent(Event);
    const QPoint p = Event->position().toPoint();
    OnMouseMove(this, Event->modifiers(), p.x(), p.y());
}

void TOurPaintBox::mouseReleaseEvent(QMouseEvent *Event)
{
    if (!OnMouseUp)
        return QWidget::mouseReleaseEvent(Event);
    const QPoint p = Event->position().toPoint();
    OnMouseUp(this, Event->button(), Event->modifiers(), p.x(), p.y());
}

void TOurPaintBox::mouseDoubleClickEvent(QMouseEvent *Event)
{
    if (OnDblClick)
        OnDblClick();
    else
        QWidget::mouseDoubleClickEvent(Event);
}

void TOurPaintBox::wheelEvent(QWheelEvent *Event)
{
    const int delta = Event->angleDelta().y();
    // The first argument is true when the wheel turns towards the user. Purely horizontal
    // scrolling, or a callback that returns false, leaves the event to QWidget.
    if (OnMouseWheel && delta != 0 && OnMouseWheel(delta < 0, Event->modifiers())) {
        Event->accept();
        return;
    }
    QWidget::wheelEvent(Event);
}

void TOurPaintBox::keyPressEvent(QKeyEvent *Event)
{
    if (OnKeyDown)
        OnKeyDown(Event);
    else
        QWidget::keyPressEvent(Event);
}

TthemeButton::TthemeButton(QWidget *Parent) : TOurPaintBox(Parent)
{
    resize(25, 25);
    setCursor(Qt::PointingHandCursor);
    // This undoes the strong focus set by the base constructor, so clicking a button does not take
    // the keyboard focus from another control.
    setFocusPolicy(Qt::NoFocus);
}

void TthemeButton::SetButtonCaption(const QString &Caption)
{
    m_caption = Caption;
    if (Caption != m_text) {
        m_text = Caption;
        setAccessibleName(StripMnemonic(Caption));
        UpdateMnemonic();
        repaint();
    }
}

// Keeps the shortcut in step with the caption: "&Close" gives Alt+C, and a caption without a
// mnemonic removes the shortcut.
void TthemeButton::UpdateMnemonic()
{
    const QKeySequence key = QKeySequence::mnemonic(m_text);
    if (key.isEmpty()) {
        delete m_mnemonic;
        m_mnemonic = nullptr;
        return;
    }
    // One shortcut object is reused for later captions, so the signal is connected once and a key
    // press cannot run OnClick twice.
    if (!m_mnemonic) {
        m_mnemonic = new QShortcut(this);
        m_mnemonic->setContext(Qt::WindowShortcut);
        QObject::connect(m_mnemonic, &QShortcut::activated, this, [this] {
            if (isEnabled() && isVisible() && OnClick)
                OnClick();
        });
    }
    m_mnemonic->setKey(key);
}

void TthemeButton::SetSelected(bool Value)
{
    if (Value != m_selected) {
        m_selected = Value;
        repaint();
    }
}

void TthemeButton::DrawDefaultCaption(TCanvas &Canvas, const QRect &Face)
{
    if (m_text.isEmpty())
        return;
    Canvas.Brush.Clear = true;
    Canvas.TextRect(Face, m_text,
                    tfCenter | tfVCenter | tfSingleLine | tfEndEllipsis | tfShowPrefix);
    Canvas.Brush.Clear = false;
}

void TthemeButton::PaintFace(QImage &Face)
{
    TCanvas canvas(&Face);
    canvas.Font = font();
    const QRect face = Face.rect();
    canvas.Pen.Style = Qt::SolidLine;
    canvas.Pen.Width = 1;
    canvas.Brush.Clear = false;
    if (m_selected) {
        canvas.Brush.Color = GetThemeColor(tciFrameText);
        canvas.Pen.Color = GetThemeColor(tciFrame);
    } else {
        canvas.Brush.Color = GetThemeColor(tciTitle);
        canvas.Pen.Color = GetThemeColor(tciTitleText);
    }
    canvas.FontColor = canvas.Pen.Color;
    canvas.Rectangle(face);
    // Held in a lambda because the states below draw the caption at different points relative to
    // the shading.
    auto caption = [&] {
        if (DrawCaption)
            DrawCaption(*this, canvas, face);
        else
            DrawDefaultCaption(canvas, face);
    };
    // The order decides the look. A disabled button is shaded after its caption, so the text is
    // shaded too; an idle one is shaded first, which leaves the text at full strength; a hot or
    // selected one gets no shading.
    if (!isEnabled()) {
        caption();
        ShadeRectGradient(&canvas, face, 50, 4);
    } else if (!m_hot && !m_selected) {
        ShadeRectGradient(&canvas, face, 70, 4);
        caption();
    } else {
        caption();
    }
}

void TthemeButton::paintEvent(QPaintEvent *)
{
    // Painted into an image first: the shading reads back the face's pixels.
    QImage face(size(), QImage::Format_RGB888);
    PaintFace(face);
    QPainter painter(this);
    painter.drawImage(0, 0, face);
    painter.setFont(font());
    if (OnPaint)
        OnPaint(painter);
}

// Replaces the base handler, so OnMouseDown is not called for a button. Any mouse button sets the
// flag; the release decides whether it was a click.
void TthemeButton::mousePressEvent(QMouseEvent *Event)
{
    m_pressed = true;
    repaint();
    Event->accept();
}

void TthemeButton::mouseReleaseEvent(QMouseEvent *Event)
{
    // A click needs a press that began here, the left button, and a release inside the button. The
    // flag is cleared and the face redrawn before OnClick, which comes last, so a long-running
    // handler does not leave the pressed state behind.
    const bool was = m_pressed;
    m_pressed = false;
    repaint();
    Event->accept();
    if (was && Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()) &&
        OnClick)
        OnClick();
}

// Entering, like leaving, also drops a pending press, so a later release without a new press does
// not click.
void TthemeButton::MouseEntered()
{
    m_hot = true;
    m_pressed = false;
    repaint();
}

void TthemeButton::MouseLeft()
{
    m_hot = false;
    m_pressed = false;
    repaint();
}

Tthemeclosex::Tthemeclosex(QWidget *Parent) : TthemeButton(Parent)
{
    setToolTip(QStringLiteral("Close"));
}

void Tthemeclosex::paintEvent(QPaintEvent *)
{
    QImage face(size(), QImage::Format_RGB888);
    PaintFace(face);
    {
        // The inner block ends the canvas before the image is drawn to the widget, so nothing is
        // still painting on it. The close mark goes on after PaintFace, so the face's shading does
        // not cover it.
        TCanvas canvas(&face);
        DrawCloseButton(&canvas, face.rect(), pressed() || Hot());
    }
    QPainter painter(this);
    painter.drawImage(0, 0, face);
    if (OnPaint)
        OnPaint(painter);
}

} // namespace kel
