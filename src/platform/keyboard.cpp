#include "platform/keyboard.h"

#include <QGuiApplication>

namespace kel {

namespace {

TKeyboardModifierSource &source()
{
    static TKeyboardModifierSource s;
    return s;
}

} // namespace

Qt::KeyboardModifiers KeyboardModifiers()
{
    if (source())
        return source()();
    return qGuiApp ? QGuiApplication::queryKeyboardModifiers() : Qt::NoModifier;
}

bool ShiftKeyDown()
{
    return KeyboardModifiers().testFlag(Qt::ShiftModifier);
}

void SetKeyboardModifierSource(TKeyboardModifierSource Source)
{
    source() = std::move(Source);
}

} // namespace kel
