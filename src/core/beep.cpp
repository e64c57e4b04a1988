/*
 * Routes each beep to a replaceable handler, or to the installed default while that one is empty;
 * both sit in function-local statics, built on first use, and are called synchronously.
 */
#include "core/beep.h"

namespace kel {

namespace {

std::function<void()> &beepHandler()
{
    static std::function<void()> handler;
    return handler;
}

std::function<void()> &defaultBeep()
{
    static std::function<void()> handler;
    return handler;
}

} // namespace

void Beep()
{
    if (const auto &handler = beepHandler()) {
        handler();
    } else if (const auto &system = defaultBeep()) {
        system();
    }
}

void SetBeepHandler(std::function<void()> handler)
{
    beepHandler() = std::move(handler);
}

void SetDefaultBeep(std::function<void()> handler)
{
    defaultBeep() = std::move(handler);
}

} // namespace kel
