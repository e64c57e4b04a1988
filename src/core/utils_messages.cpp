#include "core/utils_messages.h"

#include "platform/clock.h"

#include <QCoreApplication>

namespace kel {

void ProcessPendingMessages()
{
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

uint32_t TicksSince(uint32_t Start)
{
    return TickCount32() - Start;
}

} // namespace kel
