#pragma once

#include "coreui/kmanimation.h"

class QLabel;
class QPushButton;

namespace kel {

class TkmProgressBox;

// Kind 2: message line, progress bar, a second text line and a Cancel button (Esc presses it).
class TkmBarCananimate : public Tkmanimate
{
public:
    explicit TkmBarCananimate(QWidget *Owner = nullptr);

    void Prepare() override;
    int CheckAbort() override;
    int GetProgressWidth() override;
    bool SetText(uint8_t TextKind, const QString &Text) override;
    bool SetValue(uint8_t ValueKind, int32_t Value) override;

    bool Cancelled() const { return m_cancelled; }
    void CancelClick();

    QLabel *LabMessage = nullptr;
    TkmProgressBox *ProgressBar1 = nullptr;
    QLabel *LabBytes = nullptr;
    QPushButton *ButCancel = nullptr;

protected:
    void keyPressEvent(QKeyEvent *Event) override;

private:
    bool m_cancelled = false;
};

} // namespace kel
