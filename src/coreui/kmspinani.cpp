/*
 * Shows a waiting window whose pie gauge moves on by one step per Animate call and starts again
 * after its maximum. Prepare has to run before the animation, as it copies the inherited Max and
 * Message into the gauge and the label.
 */
#include "coreui/kmspinani.h"

#include "core/themes.h"
#include "coreui/kmprogress.h"

#include <QLabel>

namespace kel {

TkmSpinanimate::TkmSpinanimate(QWidget *Owner) : Tkmanimate(Owner)
{
    SetClientSize(403, 53);
    Gauge = new TkmPieGauge(this);
    Gauge->setGeometry(9, 9, 35, 35);
    Gauge->SetColors(ThemeColors[tciTitle], ThemeColors[tciTitleText]);
    LabWait = new QLabel(QStringLiteral("   Please Wait....  "), this);
    LabWait->setGeometry(52, 7, 343, 18);
    LabMessage = new QLabel(QStringLiteral("   Wait Message"), this);
    LabMessage->setGeometry(52, 27, 343, 18);
}

void TkmSpinanimate::Prepare()
{
    Tkmanimate::Prepare();
    m_step = 0;
    Gauge->SetMaximum(Max);
    Gauge->SetProgress(0);
    LabMessage->setText(Message);
}

void TkmSpinanimate::Animate()
{
    // With a maximum of 3 the steps run 1, 2, 3, 0, 1, so each round includes one empty gauge.
    m_step = m_step >= Gauge->Maximum() ? 0 : m_step + 1;
    Gauge->SetProgress(m_step);
    Position = m_step;
    if (!isVisible())
        ShowWindow();
}

int TkmSpinanimate::GetProgressWidth()
{
    return Gauge->width();
}

bool TkmSpinanimate::SetText(uint8_t, const QString &Text)
{
    LabMessage->setText(Text);
    return Finished;
}

bool TkmSpinanimate::SetValue(uint8_t, int32_t Value)
{
    // A value above Max restarts the round at 0; the value kind is ignored.
    m_step = Value > Max ? 0 : Value;
    Gauge->SetProgress(m_step);
    return Finished;
}

} // namespace kel
