/*
 * Wraps Qt's event delivery so that exceptions reach the main form, and reports the event as not
 * handled after one was caught.
 */
#include "app/kelapp.h"

#include "app/Main.h"

#include <QLoggingCategory>

namespace kel {

TKelApplication::TKelApplication(int &Argc, char **Argv) : QApplication(Argc, Argv) {}

bool TKelApplication::notify(QObject *Receiver, QEvent *Event)
{
    try {
        return QApplication::notify(Receiver, Event);
    } catch (const std::exception &e) {
        if (TForm1 *form = Form1())
            form->AppException(&e);
        else
            qWarning() << "unhandled exception:" << e.what();
    } catch (...) {
        // An exception of unknown type has no text, so the form gets null.
        if (TForm1 *form = Form1())
            form->AppException(nullptr);
    }
    return false;
}

} // namespace kel
