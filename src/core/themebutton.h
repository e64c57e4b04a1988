#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>

namespace kel {

// A paint box: a control that paints itself and repaints at once when it is enabled or
// disabled.
class TOurPaintBox : public QWidget
{
public:
    explicit TOurPaintBox(QWidget *Parent);
    void SetEnabled(bool Value);
};

// Themed push button (25 x 25 by default, hand cursor). Tag is free for the owner.
class TthemeButton : public TOurPaintBox
{
public:
    explicit TthemeButton(QWidget *Parent);

    const QString &ButtonCaption() const { return m_caption; }
    void SetButtonCaption(const QString &Caption);
    bool Selected() const { return m_selected; }
    void SetSelected(bool Value);

    std::function<void()> OnClick;
    int32_t Tag = 0;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    bool pressed() const { return m_pressed; }

private:
    QString m_caption;
    bool m_selected = false;
    bool m_pressed = false;
};

// Themed close button of a title bar (hint "Close").
class Tthemeclosex : public TthemeButton
{
public:
    explicit Tthemeclosex(QWidget *Parent);

protected:
    void paintEvent(QPaintEvent *) override;
};

} // namespace kel
