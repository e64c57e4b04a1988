#pragma once

// The search windows of the window manager (Search Manager, Auto Search) and what they share.

#include "windows/kmdockwin.h"

#include <QImage>
#include <cstdint>

namespace kel {

class TSearchMan;
class TWinMan;

// Registers the Search Manager and Auto Search windows; each new one is given Manager.
void RegisterSearchWindows(TWinMan &Windows, TSearchMan &Manager);

// The status picture of a search that is not ready; false for status 0 and 1 (none).
bool SearchStatusIcon(int32_t Status, Tbasekmform::TStatusIcon &Icon);

} // namespace kel
