#include "core/beep.h"

#include <QApplication>

namespace kel {

namespace {

std::function<void()> &beepHandler()
{
    static std::function<void()> handler;
    return handler;
}

} // namespace

void Beep()
{
    if (const auto &handler = beepHandler()) {
        handler();
    } else if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QApplication::beep();
    }
}

void SetBeepHandler(std::function<void()> handler)
{
    beepHandler() = std::move(handler);
}

} // namespace kel
