#pragma once

#include "coreui/kmanimation.h"

#include <QDialog>
#include <QPointer>
#include <functional>

namespace kel {

// Runs a dialog modally and returns its result code. The default is QDialog::exec; tests
// install a runner that answers the dialog without a nested event loop.
using TModalRunner = std::function<int(QDialog &Dialog)>;

// Kind 3: shows nothing of its own; hosts a dialog and runs it modally.
class TkmModalWin : public Tkmanimate
{
public:
    explicit TkmModalWin(QWidget *Owner = nullptr);

    // The hosted form; the host never owns it.
    QPointer<QDialog> HostedForm;
    TModalRunner Runner;

    int RunModal() override;
    virtual int RunWithoutForm();
};

} // namespace kel
