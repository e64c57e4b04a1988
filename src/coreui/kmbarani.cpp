/*
 * Shows one message and a progress bar, and passes texts and values straight on to them. Neither
 * setter looks at the kind it is given, so any text replaces the message and any value moves the
 * bar.
 */
#include "coreui/kmbarani.h"

#include "coreui/kmprogress.h"

#include <QLabel>

namespace kel {

TkmBaranimate::TkmBaranimate(QWidget *Owner) : Tkmanimate(Owner)
{
    SetClientSize(407, 80);
    LabMessage = new QLabel(QStringLiteral("   Wait Message"), this);
    LabMessage->setGeometry(2, 4, 403, 42);
    LabMessage->setAlignment(Qt::AlignCenter);
    ProgressBar1 = new TkmProgressBox(this);
    ProgressBar1->setGeometry(8, 52, 391, 17);
}

void TkmBaranimate::Prepare()
{
    Tkmanimate::Prepare();
    ProgressBar1->SetMaximum(Max);
    ProgressBar1->SetPosition(0);
    LabMessage->setText(Message);
}

int TkmBaranimate::GetProgressWidth()
{
    return ProgressBar1->width();
}

bool TkmBaranimate::SetText(uint8_t, const QString &Text)
{
    if (LabMessage->text() != Text)
        LabMessage->setText(Text);
    return Finished;
}

bool TkmBaranimate::SetValue(uint8_t, int32_t Value)
{
    ProgressBar1->SetPosition(Value);
    // Keeps the last value readable by callers without asking the bar.
    Position = Value;
    return Finished;
}

} // namespace kel
