#pragma once

#include <QWidget>

namespace kel {

// The outline of a frameless status window: a paint box over the whole client area that
// lets mouse presses through to the window (so the window can be dragged by it).
class TkmFrameLine : public QWidget
{
public:
    explicit TkmFrameLine(QWidget *Parent);

protected:
    void paintEvent(QPaintEvent *) override;
};

} // namespace kel
