#pragma once

// The signal manager and the window signal lists.
//
// Notes on this unit:
//
// Unit SignalMan is split by concern behind SignalMan.h: sigevents.h (the SIGEV_* codes and the
// structural/row grouping), sigfactory.h (signal kinds by type code), sigmanhooks.h (the upper
// services: TSetupForm for the project-settings form, TTriggerPopups, TMergedRows), sigman.h with
// sigman.cpp (lists, queries, changes, broadcast), sigman_trigger.cpp, sigman_persist.cpp,
// sigman_menu.cpp, and signallist.h (TSignals) with signallist.cpp and signallist_rows.cpp.
//
// Signals are made only through the kind registry: RegisterSignalKind(code, {Create, Load}) for 0
// Boolean, 1 bus (2 uses the bus kind), 8 decoded (registered by the decoding subsystem at
// start-up, whose Load is the decoded signal's load-and-upgrade) and 10 merged. Child rows use
// kinds 0 and 1 without plots. ResetSignalKinds() restores the built-in kinds for tests.
//
// The manager owns its definitions and its lists (std::unique_ptr); a list owns its child-row
// signals and row data (TRowData). List owners are identified by pointer; a window owner also
// passes its TNotifyReceiver so it joins the window notify list. RemoveSignalList frees the list's
// child rows with NotifyRowSignalFreed first, so the markers drop them; the manager's destruction
// frees everything silently.
//
// A list's merged signal is made by kind 10 and must implement TMergedRows (owner list, mask
// update).
//
// "The application is closing" is QCoreApplication::closingDown(), replaceable through
// TSigMan::ClosingSource; nothing is broadcast or notified then.
//
// The signal editor's "editing flag" is the signal's PreviewDecoding flag; CanDraw is a signal
// field.
//
// Broadcasts walk a snapshot of the lists and skip any list removed by a receiver meanwhile.
//
// Loading: the section is split by entry number once ("WF1" never takes the lines of "WF10");
// loading stops at the first number without any line, an empty name becomes "Signal" (made
// unique), a "TRGMODE" outside 0..3 becomes 3, an entry of an unknown type is skipped and an entry
// whose load fails is logged and skipped. SIGEV_AFTERDELETE also reaches the lists after deleting
// the last signal. The free-channel mask is the N low bits AND NOT used.
//
// Menus: items are QActions with the signal number as data; their themed draw and measure handlers
// travel as the action property read by GetMenuItemHandlers, for the themed menu style of the
// window subsystem. The menu-bar class filter matches the class and every class derived from it
// (C++ has no parent-class query); the popup filter matches the exact class.

#include "signals/sigevents.h"
#include "signals/sigfactory.h"
#include "signals/sigman.h"
#include "signals/sigmanhooks.h"
#include "signals/signallist.h"
