#include "coreui/kmmodalani.h"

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
    // Moving marks a dialog as placed; one that the caller left unplaced is still centred
    // on its parent when it shows.
    if (HostedForm->pos() != pos())
        HostedForm->move(pos());
    int result = Runner ? Runner(*HostedForm) : HostedForm->exec();
    Shown = false;
    // A rejected dialog (Esc, the close box) is the Cancel of the modal results.
    if (result == QDialog::Rejected)
        result = mrCancel;
    return result;
}

} // namespace kel
