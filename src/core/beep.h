#pragma once

#include <functional>

namespace kel {

// The short warning sound of number fields and time edits. Tests replace the handler to
// count beeps; an empty handler restores the default (QApplication::beep).
void Beep();
void SetBeepHandler(std::function<void()> handler);

} // namespace kel
