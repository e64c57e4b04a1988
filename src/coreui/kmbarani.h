/*
 * Declares a status window that has no buttons and keeps the base class's abort check, so nothing
 * the user presses in it cancels the work.
 */
#pragma once

#include "coreui/kmanimation.h"

class QLabel;

namespace kel {

class TkmProgressBox;

// Kind 1: the message above a progress bar.
class TkmBaranimate : public Tkmanimate
{
public:
    explicit TkmBaranimate(QWidget *Owner = nullptr);

    void Prepare() override;
    int GetProgressWidth() override;
    bool SetText(uint8_t TextKind, const QString &Text) override;
    bool SetValue(uint8_t ValueKind, int32_t Value) override;

    QLabel *LabMessage = nullptr;
    TkmProgressBox *ProgressBar1 = nullptr;
};

} // namespace kel
