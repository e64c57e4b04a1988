#pragma once

namespace kel {

class TForm1;
class Twavegridwin;

// Gives a waveform view the form's search: its search buttons and keys run the current
// search in the view's link group, and its search button names it.
void AttachSearchToView(TForm1 &Form, Twavegridwin &View);

// Gives the table and decoded-list windows the form's search (their search buttons, keys and
// hints) and the main waveform view to focus.
void AttachSearchToListWindows(TForm1 &Form);

} // namespace kel
