#pragma once

#include <QApplication>

namespace kel {

// The application object: an exception that escapes an event handler is reported by the
// main form ("Application Error", Abort or Ignore) instead of ending the program.
class TKelApplication : public QApplication
{
public:
    TKelApplication(int &Argc, char **Argv);
    bool notify(QObject *Receiver, QEvent *Event) override;
};

} // namespace kel
