/*
 * Shows two text lines, a progress bar and an optional Cancel button for work the user may stop.
 * Cancelling only sets a flag: the running work learns of it from CheckAbort or from the true
 * returned by SetText and SetValue, so it has to call one of them regularly. Prepare clears the
 * flag and so has to run before the window is used again.
 */
#include "coreui/kmbarcanani.h"

#include "core/dialogtypes.h"
#include "coreui/kmprogress.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace kel {

TkmBarCananimate::TkmBarCananimate(QWidget *Owner) : Tkmanimate(Owner)
{
    SetClientSize(445, 101);
    setMinimumWidth(445);
    LabMessage = new QLabel(QStringLiteral("   Wait Message"), this);
    LabMessage->setGeometry(8, 6, 429, 20);
    ProgressBar1 = new TkmProgressBox(this);
    ProgressBar1->setGeometry(8, 30, 429, 17);
    LabBytes = new QLabel(QStringLiteral("   Wait Message"), this);
    LabBytes->setGeometry(8, 64, 336, 20);
    ButCancel = new QPushButton(QStringLiteral("Cancel"), this);
    ButCancel->setGeometry(356, 62, 81, 27);
    ButCancel->setDefault(true);
    QObject::connect(ButCancel, &QPushButton::clicked, this, [this] { CancelClick(); });
}

void TkmBarCananimate::Prepare()
{
    Tkmanimate::Prepare();
    m_cancelled = false;
    ProgressBar1->SetMaximum(Max);
    ProgressBar1->SetPosition(0);
    LabMessage->setText(Message);
    LabBytes->setText(Message);
    const bool withCancel = (Options & aoNoButtons) == 0;
    ButCancel->setVisible(withCancel);
    ButCancel->setEnabled(true);
    // Without the button the second line takes over its space, ending at 8 + 436 = 444 of the 445
    // pixels.
    LabBytes->resize(withCancel ? 336 : 436, LabBytes->height());
}

void TkmBarCananimate::CancelClick()
{
    m_cancelled = true;
    // Further clicks and Esc have no effect until Prepare enables the button again.
    ButCancel->setEnabled(false);
}

int TkmBarCananimate::CheckAbort()
{
    // A cancel outranks the end of the window: the result is 2 even when Finished is also set.
    if (m_cancelled)
        return 2;
    return Finished ? 1 : 0;
}

int TkmBarCananimate::GetProgressWidth()
{
    return ProgressBar1->width();
}

bool TkmBarCananimate::SetText(uint8_t TextKind, const QString &Text)
{
    if (TextKind == stMessage)
        LabMessage->setText(Text);
    else if (TextKind == stDetail)
        LabBytes->setText(Text);
    return Finished || m_cancelled;
}

bool TkmBarCananimate::SetValue(uint8_t, int32_t Value)
{
    ProgressBar1->SetPosition(Value);
    Position = Value;
    return Finished || m_cancelled;
}

void TkmBarCananimate::keyPressEvent(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_Escape) {
        if (!ButCancel->isHidden() && ButCancel->isEnabled())
            ButCancel->click();
        // Esc is consumed even when there is no button to press.
        Event->accept();
        return;
    }
    Tkmanimate::keyPressEvent(Event);
}

} // namespace kel
