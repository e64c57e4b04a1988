/*
 * Supplies the text measuring, colours, picture and clickable caption from which the query forms
 * are put together. The forms use the measured sizes to place their labels.
 */
#include "coreui/queryparts.h"

#include "core/themes.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStyle>

namespace kel {

QSize QueryTextSize(const QLabel *Label)
{
    // An empty label still reports one line of height, so a layout that centres or stacks it gets
    // a usable value.
    if (Label->text().isEmpty())
        return QSize(0, Label->fontMetrics().height());
    return Label->fontMetrics().size(0, Label->text());
}

void ApplyQueryFramePalette(QWidget *Form)
{
    Form->setAutoFillBackground(true);
    QPalette pal = Form->palette();
    pal.setColor(QPalette::Window, ToQColor(ThemeColors[tciFrame]));
    pal.setColor(QPalette::WindowText, ToQColor(ThemeColors[tciFrameText]));
    Form->setPalette(pal);
}

QLabel *CreateQueryPicture(QWidget *Parent)
{
    // Parent owns the label and deletes it.
    auto *picture = new QLabel(Parent);
    const QIcon icon = QApplication::style()->standardIcon(QStyle::SP_MessageBoxQuestion);
    picture->setPixmap(icon.pixmap(QueryPictureSize, QueryPictureSize));
    picture->setAlignment(Qt::AlignCenter);
    picture->setGeometry(QueryBorderWidth, QueryBorderWidth, QueryPictureSize, QueryPictureSize);
    return picture;
}

TQueryClickLabel::TQueryClickLabel(QWidget *Parent) : QLabel(Parent)
{
    setCursor(Qt::PointingHandCursor);
}

void TQueryClickLabel::mousePressEvent(QMouseEvent *Event)
{
    // The test for OnClick matters because calling an empty std::function throws. Other presses go
    // on to QLabel.
    if (Event->button() == Qt::LeftButton && OnClick) {
        OnClick();
        Event->accept();
        return;
    }
    QLabel::mousePressEvent(Event);
}

} // namespace kel
