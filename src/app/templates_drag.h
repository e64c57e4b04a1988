#pragma once

// Dragging a frameless form by its title bar, title text and frame line: the form moves
// by the mouse movement in screen coordinates from the anchor set on the left-button press.

#include <QObject>
#include <QPoint>

class QWidget;

namespace kel {

class TFormDragger : public QObject
{
public:
    // Form moves when any of the watched widgets is dragged.
    TFormDragger(QWidget *Form);
    void Watch(QWidget *Handle);

    QPoint Anchor() const { return m_anchor; }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    QWidget *m_form;
    QPoint m_anchor{-1, -1};
};

} // namespace kel
