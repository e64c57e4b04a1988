#pragma once

#include "coreui/kmanimation.h"

class QLabel;

namespace kel {

class TkmPieGauge;

// Kind 0: "Please Wait" with the message and a turning pie gauge.
class TkmSpinanimate : public Tkmanimate
{
public:
    explicit TkmSpinanimate(QWidget *Owner = nullptr);

    void Prepare() override;
    void Animate() override;
    int GetProgressWidth() override;
    bool SetText(uint8_t TextKind, const QString &Text) override;
    bool SetValue(uint8_t ValueKind, int32_t Value) override;

    QLabel *LabWait = nullptr;
    QLabel *LabMessage = nullptr;
    TkmPieGauge *Gauge = nullptr;

private:
    int32_t m_step = 0;
};

} // namespace kel
