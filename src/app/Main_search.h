#pragma once

namespace kel {

class TForm1;
class Twavegridwin;

// Gives a waveform view the form's search: its search buttons and keys run the current
// search in the view's link group, and its search button names it.
void AttachSearchToView(TForm1 &Form, Twavegridwin &View);

} // namespace kel
