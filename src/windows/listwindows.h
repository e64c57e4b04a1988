#pragma once

// The list windows' registration with the window manager, and what the line-grid list
// windows (status, dynamic measurement, marker time) share.
//
// RegisterListWindowClasses registers the table (windows/tablewin.h) and decoded-list
// (windows/decodelistwin.h) windows and the status, dynamic-measurement and marker windows with the
// window manager; app/listwindowcommands.h holds the main menu's table and export commands and
// app/listwindowlinks.h wires the windows' hooks to the main form. A window class name registered
// twice means the class registered last.

#include "windows/kmvlinewin.h"

#include <QKeyEvent>
#include <cstdint>

namespace kel {

class TWinMan;

// Registers the table window ("TTableForm1"), the decoded-list window ("Tkmdecodelist1"),
// the status, dynamic measurement and marker time windows with the window manager, which
// then creates, saves and restores them; the decoded list is the class of
// TWinMan::OpenDecodeList.
void RegisterListWindowClasses(TWinMan &Manager);

// Scrolls a grid's columns by Units column units while its horizontal scroll bar is shown,
// held to the bar's range.
void ScrollGridColumns(Tkmvlineform &Grid, int32_t Units);

// Routes the paint box's keys to the window's CRTboxKeyDown and CRTboxNavigateKeyDown
// (Key, Shift); a handler takes a key by setting it to 0.
template <class W> void WireGridKeys(W &Window)
{
    Window.CRTbox->OnKeyDown = [&Window](QKeyEvent *E) {
        int key = E->key();
        Window.CRTboxKeyDown(key, E->modifiers());
        if (key == 0)
            E->accept();
    };
    Window.CRTbox->OnNavigateKeyDown = [&Window](QWidget *, int &Key, Qt::KeyboardModifiers Shift) {
        Window.CRTboxNavigateKeyDown(Key, Shift);
    };
}

} // namespace kel
