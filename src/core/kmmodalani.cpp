#include "core/kmmodalani.h"

#include "core/dialogtypes.h"

namespace kel {

TkmModalWin::TkmModalWin(QWidget *Owner) : Tkmanimate(Owner)
{
    setWindowOpacity(1.0);
}

int TkmModalWin::RunWithoutForm()
{
    return mrCancel;
}

int TkmModalWin::RunModal()
{
    if (!HostedForm)
        return RunWithoutForm();
    Shown = true;
    HostedForm->move(pos());
    int result = Runner ? Runner(*HostedForm) : HostedForm->exec();
    Shown = false;
    // A rejected dialog (Esc, the close box) is the Cancel of the modal results.
    if (result == QDialog::Rejected)
        result = mrCancel;
    return result;
}

} // namespace kel
