/*
 * Gives the status windows their common look, timing, dragging and default answers, which derived
 * windows override. Repeated DisplayStep calls drive a window: it stays hidden until its delay is
 * over, is then shown and animated, and after a close request ends once its minimum display time
 * has passed. A step only sets Finished; it neither hides nor frees the window. Prepare has to run
 * after Options is set and before the window is shown, because ShowWindow reads the Blocking flag
 * derived there.
 */
#include "coreui/kmanimation.h"

#include "core/canvas.h"
#include "core/dialogtypes.h"
#include "core/themes.h"
#include "core/utils_messages.h"
#include "platform/clock.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMouseEvent>

namespace kel {

QPoint CaptureWindowPos(-1, -1);

void ResetStatusWindowGlobals()
{
    CaptureWindowPos = QPoint(-1, -1);
}

// Owner is only remembered, not passed on as the Qt parent, so destroying the owner does not
// destroy this window; OwnerForm then becomes null by itself.
Tkmanimate::Tkmanimate(QWidget *Owner) : QWidget(nullptr), OwnerForm(Owner)
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setWindowOpacity(235.0 / 255.0);
    setContentsMargins(2, 2, 2, 2);
    QFont f(MapFontName(QStringLiteral("Arial")));
    f.setPixelSize(12);
    f.setBold(true);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(ThemeColors[tciFrame]));
    // Texts on the frame colour use the frame-text colour: the window-text colour is meant
    // for the window background and is unreadable on the frame in the default theme.
    pal.setColor(QPalette::WindowText, ToQColor(ThemeColors[tciFrameText]));
    setPalette(pal);
    setAutoFillBackground(true);
    SetClientSize(407, 80);
}

Tkmanimate::~Tkmanimate() = default;

void Tkmanimate::SetClientSize(int Width, int Height)
{
    setFixedSize(Width, Height);
}

QWidget *Tkmanimate::MakePanel(QWidget *Parent, const QRect &R, int BackRole)
{
    auto *panel = new QWidget(Parent);
    panel->setGeometry(R);
    // A child widget does not fill its own background by default, so without this the palette
    // colour set below would not show.
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, ToQColor(ThemeColors[size_t(BackRole)]));
    panel->setPalette(pal);
    return panel;
}

QLabel *Tkmanimate::MakeLabel(QWidget *Parent, const QString &Text, const QRect &R, int TextRole)
{
    auto *label = new QLabel(Text, Parent);
    label->setGeometry(R);
    // Keeps markup in a message literal; by default QLabel guesses whether a text is rich text.
    label->setTextFormat(Qt::PlainText);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, ToQColor(ThemeColors[size_t(TextRole)]));
    label->setPalette(pal);
    return label;
}

void Tkmanimate::Prepare()
{
    Blocking = (Options & aoNonBlocking) == 0;
}

int Tkmanimate::RunModal()
{
    return 0;
}

void Tkmanimate::Animate() {}

int Tkmanimate::CheckAbort()
{
    return Finished ? 1 : 0;
}

int Tkmanimate::GetProgressWidth()
{
    return 0;
}

bool Tkmanimate::SetText(uint8_t, const QString &)
{
    return Finished;
}

bool Tkmanimate::SetValue(uint8_t, int32_t)
{
    return Finished;
}

void Tkmanimate::ShowWindow()
{
    // Only the first call takes the tick, so repeated calls do not restart the minimum display
    // time.
    if (!Shown) {
        Shown = true;
        ShowTick = TickCount32();
    }
    if (!isVisible()) {
        // A blocking window takes the keyboard (Esc and its keys reach it); others show
        // without taking the focus from the user's window.
        setAttribute(Qt::WA_ShowWithoutActivating, !Blocking);
        show();
        if (Blocking)
            activateWindow();
    }
}

bool Tkmanimate::DisplayStep()
{
    // With DelayMs 500 the window is still hidden at 500 ms and appears at the first step after
    // that; a close request before then finishes it unseen. With MinShowMs 1000 a closing window
    // still animates at 999 ms and finishes at 1000. The qMax calls keep a negative setting from
    // turning into a huge unsigned time.
    if (!Shown) {
        if (CloseRequested)
            Finished = true;
        else if (Kind != skModalHost && TicksSince(OpenTick) > uint32_t(qMax(DelayMs, 0)))
            ShowWindow();
    } else if (!CloseRequested) {
        Animate();
    } else if (Kind == skModalHost) {
        // A modal host gets Shown from RunModal, not from ShowWindow, so it has no valid ShowTick
        // and no minimum time applies.
        Finished = true;
    } else if (TicksSince(ShowTick) < uint32_t(qMax(MinShowMs, 0))) {
        // The minimum display time is a total counted from when the window became visible.
        Animate();
    } else {
        Finished = true;
    }
    return Finished;
}

void Tkmanimate::closeEvent(QCloseEvent *Event)
{
    Shown = false;
    Event->accept();
}

void Tkmanimate::mousePressEvent(QMouseEvent *Event)
{
    if (m_draggable && Event->button() == Qt::LeftButton) {
        m_dragging = true;
        // Distance from the window's corner to the cursor: a press at (150, 220) on a window at
        // (100, 200) stores (50, 20), and a cursor at (170, 230) then puts the window at (120,
        // 210).
        m_dragOffset = Event->globalPosition().toPoint() - pos();
        Event->accept();
        return;
    }
    QWidget::mousePressEvent(Event);
}

void Tkmanimate::mouseMoveEvent(QMouseEvent *Event)
{
    if (m_dragging && (Event->buttons() & Qt::LeftButton)) {
        move(Event->globalPosition().toPoint() - m_dragOffset);
        Dragged();
        Event->accept();
        return;
    }
    QWidget::mouseMoveEvent(Event);
}

void Tkmanimate::mouseReleaseEvent(QMouseEvent *Event)
{
    m_dragging = false;
    QWidget::mouseReleaseEvent(Event);
}

} // namespace kel
