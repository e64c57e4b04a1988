#pragma once

#include <QLabel>
#include <QSize>
#include <functional>

class QWidget;

namespace kel {

// Pieces shared by the two query forms.

// Width and height of a label's text as shown (several lines when it holds line breaks).
QSize QueryTextSize(const QLabel *Label);

// The frame colours of a query form; its texts use the frame-text colour, as the window-text
// colour is meant for the window background and is unreadable on the frame in the default theme.
void ApplyQueryFramePalette(QWidget *Form);

// The 50 x 50 picture at the top left of a query form.
QLabel *CreateQueryPicture(QWidget *Parent);

// A caption that chooses something when it is clicked.
class TQueryClickLabel : public QLabel
{
public:
    explicit TQueryClickLabel(QWidget *Parent);
    std::function<void()> OnClick;

protected:
    void mousePressEvent(QMouseEvent *Event) override;
};

// Border width of the query forms (space around the contents).
constexpr int QueryBorderWidth = 8;
constexpr int QueryPictureSize = 50;
constexpr int QueryButtonPanelWidth = 155;

} // namespace kel
