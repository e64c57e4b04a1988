#pragma once

#include <cstdint>

namespace kel {

// Signal-change events that the signal manager sends to every window signal list. The
// index of an event is a signal number unless the code says otherwise. Code 19 is unused.
enum : uint8_t
{
    SIGEV_ROWREMOVED = 0,       // to the one list whose row was removed (row)
    SIGEV_SIGNALREFRESH = 1,    // receivers refresh the rows of the signal
    SIGEV_CHILDROWREMOVED = 2,  // a list to its own owner (row)
    SIGEV_CHILDROWINSERTED = 3, // a list to its own owner (row)
    SIGEV_ROWSCLEARED = 4,      // a list was cleared (-1)
    SIGEV_ROWCOLLAPSED = 5,     // a row was collapsed (row; -1 for all rows)
    SIGEV_ROWEXPANDED = 6,      // a row was expanded (row)
    SIGEV_DELETING = 7,         // before a signal is deleted
    SIGEV_DELETED = 8,          // its rows are gone, the object still exists
    SIGEV_AFTERDELETE = 9,      // the object is gone (former number)
    SIGEV_EDITSTARTING = 10,    // a signal editor is about to open
    SIGEV_SIGNALCHANGED = 11,   // re-validated after an edit, an enable or a disable
    SIGEV_ALLCHANGED = 12,      // every signal re-validated (index 0)
    SIGEV_SIGNALEDITED = 13,    // changed by an editor or a view, not re-validated
    SIGEV_SIGNALINVALID = 14,
    SIGEV_ADDED = 15,  // new number
    SIGEV_MOVING = 16, // current number
    SIGEV_MOVED = 17,  // new number
    SIGEV_RENAMED = 18,
    SIGEV_COLORCHANGED = 20,
    SIGEV_TRIGGERMODE = 21,   // index 0
    SIGEV_SIMPLETRIGGER = 22, // index 0
};

// Structural events reach list owners that take structural events; every other code
// reaches owners that take row events.
constexpr bool IsStructuralEvent(uint8_t Code)
{
    switch (Code) {
    case SIGEV_SIGNALREFRESH:
    case SIGEV_DELETING:
    case SIGEV_DELETED:
    case SIGEV_SIGNALCHANGED:
    case SIGEV_ALLCHANGED:
    case SIGEV_SIGNALINVALID:
    case SIGEV_ADDED:
    case SIGEV_MOVING:
    case SIGEV_MOVED:
    case SIGEV_RENAMED:
    case SIGEV_COLORCHANGED:
        return true;
    default:
        return false;
    }
}

} // namespace kel
