#pragma once

// The themed controls: TOurPaintBox with its paint, focus, navigation-key and mouse callbacks,
// TthemeButton, Tthemeclosex and TOurColorBox. Themed buttons draw "&x" as an underlined x and
// click on Alt+x while their window is active ("&&" is a literal "&"); menus drop the marker
// (StripMnemonic).

#include <QWidget>
#include <cstdint>
#include <functional>

class QPainter;
class QShortcut;

namespace kel {

class TCanvas;

// The focusable owner-drawn surface of custom controls and grid windows. The owner paints
// in OnPaint (fired at the end of every paint, the painter set to the box's font) and
// receives the navigation keys (Page Up, Page Down, End, Home and the arrows) through
// OnNavigateKeyDown / OnNavigateKeyUp when they are assigned; unassigned, those keys take
// their usual way to the parent. Mouse events go to the On* callbacks below.
class TOurPaintBox : public QWidget
{
public:
    using TKeyEvent = std::function<void(QWidget *Sender, int &Key, Qt::KeyboardModifiers Shift)>;
    using TMouseEvent = std::function<void(QWidget *Sender, Qt::MouseButton Button,
                                           Qt::KeyboardModifiers Shift, int X, int Y)>;
    using TMoveEvent =
        std::function<void(QWidget *Sender, Qt::KeyboardModifiers Shift, int X, int Y)>;

    explicit TOurPaintBox(QWidget *Parent);

    // Repaints at once, and only when the value changes.
    void SetEnabled(bool Value);

    std::function<void(QPainter &Canvas)> OnPaint;
    // Fired when the mouse enters, before OnMouseEnter.
    std::function<void()> OnWantFocus;
    std::function<void()> OnMouseEnter;
    std::function<void()> OnMouseLeave;
    TKeyEvent OnNavigateKeyDown;
    TKeyEvent OnNavigateKeyUp;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMoveEvent OnMouseMove;
    std::function<void()> OnDblClick;
    // True = towards the user; return true when the wheel step was handled.
    std::function<bool(bool Down, Qt::KeyboardModifiers Shift)> OnMouseWheel;
    std::function<void(QKeyEvent *Event)> OnKeyDown;

    // Virtual keys 33 to 40 of the platform: the navigation keys.
    static bool IsNavigationKey(int Key);

protected:
    bool event(QEvent *Event) override;
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *Event) override;
    void leaveEvent(QEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void mouseDoubleClickEvent(QMouseEvent *Event) override;
    void wheelEvent(QWheelEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    // Called by the enter and leave handlers before the callbacks.
    virtual void MouseEntered() {}
    virtual void MouseLeft() {}
};

// Themed push button (25 x 25 by default, hand cursor). Faces: normal darkened to 70 %,
// hot or selected at full brightness (selected in the frame colours), disabled darkened
// to 50 % with its caption. A "&x" in the caption underlines x and makes Alt+x click the
// button while its window is active ("&&" shows a literal "&"). Tag is free for the owner.
class TthemeButton : public TOurPaintBox
{
public:
    explicit TthemeButton(QWidget *Parent);

    const QString &ButtonCaption() const { return m_caption; }
    void SetButtonCaption(const QString &Caption);
    bool Selected() const { return m_selected; }
    void SetSelected(bool Value);
    bool Hot() const { return m_hot; }

    // Replaces the default caption painter.
    std::function<void(TthemeButton &Button, TCanvas &Canvas, const QRect &Face)> DrawCaption;
    std::function<void()> OnClick;
    int32_t Tag = 0;

    void DrawDefaultCaption(TCanvas &Canvas, const QRect &Face);

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void MouseEntered() override;
    void MouseLeft() override;
    bool pressed() const { return m_pressed; }
    // Paints the face and caption into Face (sized to the button).
    void PaintFace(QImage &Face);

private:
    void UpdateMnemonic();

    QString m_caption;
    QString m_text; // the text last shown
    QShortcut *m_mnemonic = nullptr;
    bool m_selected = false;
    bool m_pressed = false;
    bool m_hot = false;
};

// Themed close button of a title bar (hint "Close").
class Tthemeclosex : public TthemeButton
{
public:
    explicit Tthemeclosex(QWidget *Parent);

protected:
    void paintEvent(QPaintEvent *) override;
};

// Plain colour surface (the colour picker's map).
class TOurColorBox : public TOurPaintBox
{
public:
    using TOurPaintBox::TOurPaintBox;
};

} // namespace kel
