#pragma once

#include <cstdint>

namespace kel {

// Lets the application handle the events already waiting in the GUI thread's queue and
// returns without waiting for new ones (called inside long loops).
void ProcessPendingMessages();

// Milliseconds elapsed since Start on the 32-bit tick counter, modulo 2^32.
uint32_t TicksSince(uint32_t Start);

// Platform callbacks that carry no user data are not used: timers and callbacks take C++
// closures (QTimer with a lambda, std::function), which capture the object they serve.

} // namespace kel
