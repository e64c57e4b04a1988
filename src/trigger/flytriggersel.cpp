/*
 * Builds the pop-up in which the user picks one of four trigger modes or clears the simple setup,
 * and connects both trigger pop-ups to the signal manager. The row index is the mode number
 * throughout: it picks the glyph and caption and travels in the button's closure and the label's
 * "tag" property. A click on a button or its label ends in SelectMode, which passes the choice to
 * the manager and closes the form. FMode is a local copy of the manager's mode, read again before
 * the form pops up.
 */
#include "trigger/flytriggersel.h"

#include "app/appcontext.h"
#include "core/canvas.h"
#include "core/tcolor.h"
#include "core/themebuttons.h"
#include "core/themes.h"
#include "coreui/themebutton.h"
#include "signals/sigman.h"
#include "trigger/flysimplecfg.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

namespace kel {

TFlyTrigSel::TFlyTrigSel(TSigMan *Manager, QWidget *Parent) : TFlyFormNM(Parent), FMan(Manager)
{
    setObjectName(QStringLiteral("FlyTrigSel"));
    setWindowTitle(QStringLiteral("Trigger Mode:"));
    // The height follows from the last control: the clear button starts at 136 and is 25 high,
    // which gives 161.
    ConPanel->resize(132, 161);
    const char *buttonNames[4] = {"Balways", "Bnever", "Bsimple", "Bpro"};
    const char *labelNames[4] = {"Labalways", "Labnever", "Labsimple", "Labpro"};
    QFont labelFont = MakeFont(QStringLiteral("Arial"), 10, true);
    labelFont.setPixelSize(13);
    for (int32_t i = 0; i < 4; ++i) {
        auto *b = new TthemeButton(ConPanel);
        b->setObjectName(QLatin1String(buttonNames[i]));
        b->setGeometry(0, 32 * i, 25, 25);
        b->Tag = i;
        b->DrawCaption = [i](TthemeButton &, TCanvas &Canvas, const QRect &Face) {
            DrawTrigModeGlyph(&Canvas, Face, i);
        };
        b->OnClick = [this, i] { SelectMode(i); };
        auto *l = new QLabel(ConPanel);
        l->setObjectName(QLatin1String(labelNames[i]));
        l->setGeometry(32, 32 * i, 98, 25);
        l->setFont(labelFont);
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        l->setCursor(Qt::PointingHandCursor);
        l->setAutoFillBackground(true);
        // The event filter is handed only the clicked object, so the label has to carry its mode
        // itself.
        l->setProperty("tag", i);
        l->installEventFilter(this);
        (i == 0 ? Balways : i == 1 ? Bnever : i == 2 ? Bsimple : Bpro) = b;
        (i == 0 ? Labalways : i == 1 ? Labnever : i == 2 ? Labsimple : Labpro) = l;
    }
    Bresetsimple = new TthemeButton(ConPanel);
    Bresetsimple->setObjectName(QStringLiteral("Bresetsimple"));
    Bresetsimple->setGeometry(0, 136, 132, 25);
    QFont clearFont = MakeFont(QStringLiteral("Arial"), 8, true);
    clearFont.setPixelSize(11);
    Bresetsimple->setFont(clearFont);
    Bresetsimple->SetButtonCaption(QStringLiteral("Clear Simple Setup"));
    Bresetsimple->OnClick = [this] { BresetsimpleClick(); };
    ApplyColors();
}

void TFlyTrigSel::ApplyColors()
{
    TFlyFormNM::ApplyColors();
    // Bresetsimple is created last, so once it is set the buttons and labels used below exist too.
    if (!Bresetsimple)
        return; // called by the base before the controls exist
    for (QLabel *l : labels()) {
        QPalette pal = l->palette();
        pal.setColor(QPalette::Window, ToQColor(GetThemeColor(tciTitle)));
        pal.setColor(QPalette::WindowText, ToQColor(GetThemeColor(tciTitleText)));
        l->setPalette(pal);
    }
    QPalette pal = Bresetsimple->palette();
    pal.setColor(QPalette::ButtonText, ToQColor(GetThemeColor(tciTitle)));
    Bresetsimple->setPalette(pal);
    UpdateButtons();
}

void TFlyTrigSel::GetContentSize(int32_t &Width, int32_t &Height)
{
    Width = ConPanel->width();
    Height = ConPanel->height();
}

void TFlyTrigSel::doOnBeforePopup()
{
    if (FMan)
        FMode = FMan->TriggerMode;
    UpdateButtons();
}

void TFlyTrigSel::UpdateButtons()
{
    const auto b = buttons();
    const auto l = labels();
    for (int32_t i = 0; i < 4; ++i) {
        l[i]->setText(QStringLiteral(" ") + TSigMan::TriggerModeText(i));
        b[i]->SetSelected(i == FMode);
    }
    // Clearing the setup is offered only while the simple mode is the one shown.
    Bresetsimple->SetEnabled(FMode == TRIGMODE_SIMPLE);
}

void TFlyTrigSel::SelectMode(int32_t Mode)
{
    FMode = Mode;
    // Picking the mode that is already active skips the manager call, but the pop-up still closes.
    if (FMan && FMan->TriggerMode != Mode)
        FMan->SetTriggerMode(static_cast<uint8_t>(Mode));
    UpdateButtons();
    close();
}

void TFlyTrigSel::BresetsimpleClick()
{
    if (FMan)
        FMan->ClearSimpleTrigger(true);
    close();
}

bool TFlyTrigSel::eventFilter(QObject *Watched, QEvent *Event)
{
    // A label acts on the release, and only if the left button comes up inside it, so dragging off
    // the label before letting go cancels the choice.
    if (Event->type() == QEvent::MouseButtonRelease) {
        auto *me = static_cast<QMouseEvent *>(Event);
        auto *label = qobject_cast<QLabel *>(Watched);
        if (label && me->button() == Qt::LeftButton &&
            label->rect().contains(me->position().toPoint())) {
            SelectMode(label->property("tag").toInt());
            return true;
        }
    }
    return TFlyFormNM::eventFilter(Watched, Event);
}

void InstallTriggerPopups(TSigMan &Manager)
{
    // The lambda captures nothing and works on the manager passed to it. The form gets no parent
    // here and goes back to the caller as a plain pointer.
    Manager.Popups.CreateModeSelector = [](TSigMan &Man, TFlyCloseCallback OnClose) -> QWidget * {
        auto *form = new TFlyTrigSel(&Man);
        // OnClose is captured by value, so it stays usable after this factory returns; an empty
        // callback is skipped.
        form->OnPopupClosed = [OnClose](TFlyFormNM *Sender) {
            if (OnClose)
                OnClose(Sender);
        };
        return form;
    };
    Manager.Popups.CreateSimpleConfig = [](TSigMan &Man, TFlyCloseCallback OnClose,
                                           TSignal *Signal) -> QWidget * {
        auto *form = new TFlySmpCfg(&Man, Signal);
        form->OnPopupClosed = [OnClose](TFlyFormNM *Sender) {
            if (OnClose)
                OnClose(Sender);
        };
        return form;
    };
}

void InstallTriggerPopups(TAppContext &Ctx)
{
    // Without a signal manager there are no hooks to fill, and the call does nothing.
    if (Ctx.SigMan)
        InstallTriggerPopups(*Ctx.SigMan);
}

} // namespace kel
