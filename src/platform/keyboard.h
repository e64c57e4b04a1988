#pragma once

#include <Qt>
#include <functional>

namespace kel {

// The keyboard modifiers held down at the moment of the call (the system's key state, not
// the state carried by an input event). Tests replace the source.
Qt::KeyboardModifiers KeyboardModifiers();
bool ShiftKeyDown();

// Replaces the key-state source (empty function: back to the system's state).
using TKeyboardModifierSource = std::function<Qt::KeyboardModifiers()>;
void SetKeyboardModifierSource(TKeyboardModifierSource Source);

} // namespace kel
