#pragma once

#include <functional>

namespace kel {

// The short warning sound of number fields and time edits. Tests replace the handler to
// count beeps; an empty handler restores the default. The default is the system sound
// that the widget layer installs (TAniman installs QApplication::beep); without one a beep
// is silent.
void Beep();
void SetBeepHandler(std::function<void()> handler);
void SetDefaultBeep(std::function<void()> handler);

} // namespace kel
