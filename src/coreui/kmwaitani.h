#pragma once

#include "coreui/kmanimation.h"

class QLabel;

namespace kel {

// Kind 4: "Please Wait" with the message centred beside it.
class TkmWaitanimate : public Tkmanimate
{
public:
    explicit TkmWaitanimate(QWidget *Owner = nullptr);

    void Prepare() override;
    void Animate() override;
    bool SetText(uint8_t TextKind, const QString &Text) override;
    bool SetValue(uint8_t ValueKind, int32_t Value) override;

    QLabel *LabWait = nullptr;
    QLabel *LabMessage = nullptr;

private:
    int32_t m_step = 0;
};

} // namespace kel
