#pragma once

// Dragging a frameless form by its title bar, title text and frame line: the form moves
// by the mouse movement in screen coordinates from the anchor set on the left-button press.

#include <QObject>
#include <QPoint>

class QDialog;
class QLabel;
class QWidget;

namespace kel {

class Tthemeclosex;

// The frame of a frameless themed dialog: the frame colours on the form, and its title bar
// (Title at the left, the close cross at the right rejecting the dialog) that drags it.
struct TThemedTitleBar
{
    QWidget *Bar = nullptr;
    QLabel *Title = nullptr;
    Tthemeclosex *Close = nullptr;
};
TThemedTitleBar BuildThemedTitleBar(QDialog &Form, const QString &Title);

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
