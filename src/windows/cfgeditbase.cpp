/*
 * Supplies what the option frames share: theme colours with a focus highlight, caption handling,
 * the change report, step snapping and the choice of frame class from a kind code. Focus events of
 * watched controls pass through eventFilter to SetFocused, which recolours the frame and each
 * panel added by AddPanel. Values leave through Report together with the option index, so the
 * index must be set before the first report.
 */
#include "core/canvas.h"
#include "core/themes.h"
#include "windows/cfgeditframes.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPalette>

namespace kel {

void TClickLabel::mousePressEvent(QMouseEvent *Event)
{
    if (Event->button() == Qt::LeftButton && OnClick)
        OnClick();
    QLabel::mousePressEvent(Event);
}

// Replaces the tool button's own handling, which acts on the left button only. The pressed look is
// therefore set by hand, and no clicked signal comes from the mouse.
void TNudgeButton::mousePressEvent(QMouseEvent *Event)
{
    setDown(true);
    if (OnPress)
        OnPress(Event->button());
    Event->accept();
}

void TNudgeButton::mouseReleaseEvent(QMouseEvent *Event)
{
    setDown(false);
    if (OnRelease)
        OnRelease(Event->button());
    Event->accept();
}

namespace {

void Colour(QWidget *W, TColor Back, TColor Text)
{
    QPalette p = W->palette();
    p.setColor(QPalette::Window, ToQColor(Back));
    p.setColor(QPalette::WindowText, ToQColor(Text));
    W->setPalette(p);
    // Without this a child widget would not fill its own background, and the Window colour would
    // not show.
    W->setAutoFillBackground(true);
}

} // namespace

TCfgEditFrame::TCfgEditFrame(QWidget *ScrollBox) : QFrame(ScrollBox)
{
    Colour(this, GetThemeColor(0), GetThemeColor(1));
    resize(240, RowHeight);
}

void TCfgEditFrame::SetFocused(bool Focused)
{
    const TColor back = Focused ? GetThemeColor(3) : GetThemeColor(0);
    Colour(this, back, GetThemeColor(1));
    for (QWidget *p : Panels)
        Colour(p, back, GetThemeColor(1));
}

void TCfgEditFrame::Report(const TValArray &Values)
{
    // Without a listener the change is dropped.
    if (OnOptionChange)
        OnOptionChange(OptionIndex, Values);
}

void TCfgEditFrame::WatchFocus(QWidget *Control)
{
    Control->installEventFilter(this);
}

// Panels only points to the widget; its Qt parent owns it, and it must live as long as SetFocused
// can be called.
void TCfgEditFrame::AddPanel(QWidget *Panel)
{
    Panels.push_back(Panel);
    Colour(Panel, GetThemeColor(0), GetThemeColor(1));
}

QLabel *TCfgEditFrame::MakeCaptionLabel(const QString &ObjectName)
{
    auto *label = new QLabel(this);
    label->setObjectName(ObjectName);
    label->setGeometry(4, 4, 232, 18);
    return label;
}

void TCfgEditFrame::TakeCaption(const QString &Text, int32_t Index, QLabel *Label)
{
    Caption = Text;
    OptionIndex = Index;
    // Captions follow the menu convention: "&&" stands for one "&".
    Label->setText(StripMnemonic(Caption));
}

bool TCfgEditFrame::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::FocusIn)
        SetFocused(true);
    else if (Event->type() == QEvent::FocusOut)
        SetFocused(false);
    return QFrame::eventFilter(Watched, Event);
}

// Steps count from Minimum, not from 0: with minimum 5 and step 10, 27 becomes 25 and 3 becomes 5.
int64_t SnapToStep(int64_t Value, int64_t Minimum, int64_t Step)
{
    if (Value <= Minimum)
        return Minimum;
    // Also keeps a step of 0 away from the division.
    if (Step <= 1)
        return Value;
    return Minimum + (Value - Minimum) / Step * Step;
}

TCfgEditFrame *CreateCfgEditFrame(int32_t Kind, QWidget *ScrollBox)
{
    switch (Kind) {
    case 1:
        return new TMYCombo(ScrollBox);
    case 2:
        return new TMyRadio(ScrollBox);
    case 3:
        return new TMYChkBox(ScrollBox);
    case 4:
        return new TMyInitEdit(ScrollBox);
    case 5:
        return new TMyOldChanSelect1(ScrollBox);
    case 6:
        return new TMySlider(ScrollBox);
    case 7:
        return new TMySpinner(ScrollBox);
    case 8:
        return new TMyTimeEdit(ScrollBox);
    case 9:
        return new TMyDatChanSelect1(ScrollBox);
    case 10:
        return new TMyClkChanSelect1(ScrollBox);
    case 11:
        return new TmyEditCombo(ScrollBox);
    default:
        return nullptr;
    }
}

} // namespace kel
