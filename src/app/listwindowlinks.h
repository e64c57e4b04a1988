#pragma once

// The list windows, the print preview and the marker window's waveform views wired to the
// main form's managers.

namespace kel {

class TForm1;

// Gives the status window its facts, the marker window its waveform views and the window
// manager its print preview.
void WireListWindows(TForm1 &Form);

} // namespace kel
