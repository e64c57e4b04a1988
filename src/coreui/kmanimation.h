#pragma once

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>

class QLabel;

namespace kel {

class Tkmanimate;

// Click handler of a status window's button; the window is the sender.
using TStatusButtonClick = std::function<void(Tkmanimate *Sender)>;

// Options bits of a status window.
constexpr int32_t aoNonBlocking = 0x1;        // do not block the application's other windows
constexpr int32_t aoNoButtons = 0x2;          // no Cancel, close or event buttons
constexpr int32_t aoStreamBuffer = 0x1000000; // capture window: buffer label bit 24
constexpr int32_t aoStreamTrans = 0x2000000;  // capture window: buffer label bit 25

// Left and top of the last capture status window moved by the user; (-1, -1) until then.
extern QPoint CaptureWindowPos;

// Base form of the status-window family. Created, timed and freed by TAniman only.
class Tkmanimate : public QWidget
{
public:
    explicit Tkmanimate(QWidget *Owner = nullptr);
    ~Tkmanimate() override;

    int32_t Id = 0;
    uint8_t Kind = 0;
    int32_t DelayMs = 0;
    int32_t MinShowMs = 0;
    uint32_t OpenTick = 0;
    uint32_t CloseTick = 0;
    // Tick at which the window became visible: the minimum display time counts from here.
    uint32_t ShowTick = 0;
    bool CloseRequested = false;
    bool Finished = false;
    bool Shown = false;
    int32_t Max = 25;
    int32_t Options = 0;
    bool Blocking = true;
    QString Message = QStringLiteral(" ");
    QString Detail = QStringLiteral(" ");
    QString Button1Caption = QStringLiteral("1");
    QString Button2Caption = QStringLiteral("2");
    bool Button1Available = false;
    bool Button2Available = false;
    TStatusButtonClick Button1Click;
    TStatusButtonClick Button2Click;
    int32_t Position = 0;
    QPointer<QWidget> PreviousActiveWindow;
    // The form this window is centred on (the main form when none); not a Qt parent.
    QPointer<QWidget> OwnerForm;
    // Set while the service frees the window.
    bool Destroying = false;
    // Depth of the caller's button handlers running on this window: the service does not
    // free the window meanwhile (a handler may run a dialog whose loop ticks the service).
    int32_t HandlerDepth = 0;

    virtual void Prepare();
    virtual int RunModal();
    virtual void Animate();
    virtual int CheckAbort();
    virtual int GetProgressWidth();
    virtual bool SetText(uint8_t TextKind, const QString &Text);
    virtual bool SetValue(uint8_t ValueKind, int32_t Value);

    // One timed step for TAniman.Tick; returns Finished.
    bool DisplayStep();

    // Shows the window (a non-blocking one without activating it) and records when it
    // first became visible.
    void ShowWindow();

protected:
    void closeEvent(QCloseEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;

    // Windows that can be dragged by their body set this.
    bool m_draggable = false;
    // Called after every move by dragging.
    virtual void Dragged() {}

    // Client size of the designed form.
    void SetClientSize(int Width, int Height);
    // A panel filled with a theme colour, and a label in a theme colour.
    static QWidget *MakePanel(QWidget *Parent, const QRect &R, int BackRole);
    static QLabel *MakeLabel(QWidget *Parent, const QString &Text, const QRect &R, int TextRole);

private:
    QPoint m_dragOffset;
    bool m_dragging = false;
};

// Resets CaptureWindowPos (tests).
void ResetStatusWindowGlobals();

} // namespace kel
