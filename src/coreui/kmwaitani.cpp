/*
 * Shows a waiting window with a fixed caption and a message, and counts animation steps without
 * drawing them. The step is passed on through the inherited Position, and Prepare restarts it and
 * loads the inherited Message.
 */
#include "coreui/kmwaitani.h"

#include "core/canvas.h"

#include <QLabel>

namespace kel {

TkmWaitanimate::TkmWaitanimate(QWidget *Owner) : Tkmanimate(Owner)
{
    SetClientSize(407, 76);
    QFont f(MapFontName(QStringLiteral("Arial")));
    f.setPixelSize(13);
    f.setBold(true);
    LabWait = new QLabel(QStringLiteral("   Please Wait....  "), this);
    LabWait->setFont(f);
    LabWait->setGeometry(8, 8, 140, 60);
    LabWait->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    LabMessage = new QLabel(QStringLiteral("   Wait Message"), this);
    LabMessage->setFont(f);
    LabMessage->setGeometry(148, 8, 251, 60);
    LabMessage->setAlignment(Qt::AlignCenter);
    LabMessage->setWordWrap(true);
}

void TkmWaitanimate::Prepare()
{
    Tkmanimate::Prepare();
    m_step = 0;
    LabMessage->setText(Message);
}

void TkmWaitanimate::Animate()
{
    // The count includes Max itself: with Max 2 it runs 1, 2, 0, 1.
    m_step = m_step + 1 > Max ? 0 : m_step + 1;
    Position = m_step;
    if (!isVisible())
        ShowWindow();
}

// Every text kind replaces the message, since this window has no other changeable text.
bool TkmWaitanimate::SetText(uint8_t, const QString &Text)
{
    LabMessage->setText(Text);
    return Finished;
}

bool TkmWaitanimate::SetValue(uint8_t, int32_t Value)
{
    m_step = Value > Max ? 0 : Value;
    return Finished;
}

} // namespace kel
