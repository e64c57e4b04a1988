#pragma once

namespace kel {

class TWinMan;

// Registers the table window ("TTableForm1") and the decoded-list window ("Tkmdecodelist1")
// with the window manager, which then creates, saves and restores them; the decoded list is
// the class of TWinMan::OpenDecodeList.
void RegisterListWindowClasses(TWinMan &Manager);

} // namespace kel
