#pragma once

// The list windows, the print preview and the marker window's waveform views wired to the
// main form's managers.

namespace kel {

class TForm1;

// Gives the status window its facts, the marker window its waveform views, the window
// manager its print preview (also for the main menu's "&Main View" picks) and the table and
// decoded-list windows the form's search.
void WireListWindows(TForm1 &Form);

} // namespace kel
