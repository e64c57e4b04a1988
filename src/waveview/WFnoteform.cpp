/*
 * Holds the help texts of the waveform window and shows one of them in a floating note that the
 * user can drag and close. TopicLines turns the mouse or the key table into a list of strings,
 * SetTopic stores that list in Lines, and the base class measures, places and paints it.
 * ShowTopicAt adds the position beside the mouse point. Escape and a click on the close box both
 * end in the base class's userClosed.
 */
#include "waveview/WFnoteform.h"

#include "coreui/themebutton.h"

#include <QKeyEvent>

namespace kel {

namespace {

// Both tables below copy this pointer as one of their entries, so its definition has to stay above
// them. Macrons sit at the top of their line, which puts the rule close under the heading before
// it.
const char16_t *const Underline =
    u"\u00AF\u00AF\u00AF\u00AF\u00AF\u00AF\u00AF\u00AF\u00AF\u00AF\u00AF\u00AF\u00AF\u00AF\u00AF"
    u"\u00AF\u00AF\u00AF\u00AF\u00AF\u00AF\u00AF\u00AF\u00AF\u00AF\u00AF\u00AF\u00AF\u00AF\u00AF"
    u"\u00AF\u00AF\u00AF\u00AF\u00AF\u00AF\u00AF\u00AF\u00AF\u00AF\u00AF\u00AF\u00AF\u00AF\u00AF"
    u"\u00AF\u00AF\u00AF\u00AF\u00AF\u00AF\u00AF\u00AF\u00AF\u00AF\u00AF\u00AF";

// Each entry is one line of the note, 46 in this table. Neighbouring literals without a comma
// between them form a single entry, as in the marker line that ends in "movement", so a dropped
// comma silently joins two lines. An empty entry still takes a full line of height.
const char16_t *const MouseHelpLines[] = {
    u"",
    u"Mouse Functions in Waveform Area:",
    Underline,
    u"",
    u"Mouse Wheel / Middle Button Functions ",
    u" \u2022 Wheel Forward:   Zoom In",
    u" \u2022 Wheel Backward:    Zoom Out",
    u" \u2022 Click:    Display Quick Measurements, snapping to near edges",
    u"   (use CTRL-KEY to override snapping, dismiss using any click) ",
    u"",
    u"Left Mouse Button",
    u" \u2022 Click:   Move point or edge to Time Reference Center (@)",
    u" \u2022 Shift-Key + Click:   Move Time Reference Center (@) to mouse point or edge",
    u"   (Swap default and Shift behavior in Environment Settings) ",
    u" \u2022 Click-n-Drag:    Marquee an area to Zoom",
    u" \u2022 Click-n-Drag on Marker:    Move Marker, snapping to next edge in direction of "
    u"movement",
    u"   (use CTRL-KEY to override snapping) ",
    u"",
    u"Right Mouse Button",
    u" \u2022 Click:    Open the Waveform Window Menu",
    u" \u2022 Click-n-Drag:    Scroll Horizontally or Vertically",
    u"",
    u"Mouse Move Over Signal",
    u"   Instant Measurement displayed, depending on Signal Type, Display Mode and Mouse Position",
    u"    \u2022 Bool:    Between Edges = Duration, On Edge = Duty(H or L) / Cycle Period / Cycle "
    u"Frequency",
    u"    \u2022 Bus:    Between Transitions = Duration",
    u"    \u2022 Other Decoded/Plugin:    In Field = Duration, Between Fields = Frame Duration / "
    u"Field Count",
    u"    \u2022 Plotted:    Value of selected plot at the mouse position ",
    u"",
    u"Mouse Functions in Time Division Area (above waveforms):",
    Underline,
    u"Mouse Wheel / Middle Button Functions",
    u" \u2022 Click:    Quick Measurement, dismiss using any click",
    u"",
    u"Left Mouse Button",
    u" \u2022 Click-n-Drag \"@\":    Move Time Reference Center",
    u" \u2022 Click-n-Drag Marker Flag:    Move marker, snapping to Division Ticks",
    u"   (use CTRL-KEY to override snapping)",
    u"",
    u"Right Mouse Button",
    u" \u2022 Right-Click Marker Flag:   Open Marker Menu",
    u"",
    u"Mouse Move",
    u" \u2022 Over Marker Flag:    Highlight and Show flag in front of other flags",
    u" \u2022 CTRL-KEY + Over Marker Flag:    Select and Show flag in front of other flags",
    u"",
};

// The 43 entries decide the note's height: with a line height of 15 and a gap of 4, Layout arrives
// at (43 + 1) * 19 + 16 + 12 = 864 pixels. On a lower work area it closes the gaps and then
// shrinks the font, so each added line costs legibility on small screens.
const char16_t *const KeyHelpLines[] = {
    u"",
    u"Key Functions:",
    Underline,
    u"",
    u"Hot Keys",
    u" \u2022 P:   Preview (Repeatedly displays a short example of signal activity)",
    u" \u2022 A:   Auto Run (Auto re-Arm, repeated captures)",
    u" \u2022 R:   Run Once (Arm Trigger, Single Capture)",
    u" \u2022 S:   Stop Capture",
    u" \u2022 Escape-Key:   Stop Capture",
    u"",
    u"The following Keys are active when the the Mouse is within the window (Window is active)",
    u"",
    u" \u2022 I:    Zoom In",
    u" \u2022 O:   Zoom Out",
    u" \u2022 T:   Goto Trigger",
    u" \u2022 Z:   Zoom to active marker pair (when already split) or zooms to active marker and "
    u"its last position",
    u" \u2022 Shift-Key + Z:   Toggles selection of Compliment and Zooms to the pair (splits if "
    u"not already split)",
    u" \u2022 Space Bar:   Toggles the selected Plot when the mouse is over a signal that has more "
    u"than 1 plot enabled ",
    u" \u2022 Escape-Key:   Dismiss Quick Measurements, Menus, Hints or Help windows (this window)",
    u" \u2022 CTRL-Key + L:   Lock/UnLock Mesurement Window updates in same Link Group (also works "
    u"during Quick Measurements)",
    u"",
    u"Number Keys (1 - 6)",
    u" \u2022 Number Key:    Select and Goto Marker (places at Time Reference Center (@) if not "
    u"already visible)",
    u"     if split, will go to the main marker or its compliment (whichever one was last active)",
    u" \u2022 Shift-Key + Number Key:    Place marker at Time Reference Center (@), if split the "
    u"main marker or",
    u"     its compliment will be placed at the center (whichever one was last active)",
    u" \u2022 CTRL-Key + Number Key:   If Marker already Split, Toggles selection of Compliment "
    u"and Brings",
    u"     marker to Time Reference Center (@), (splits if not already split) ",
    u" \u2022 Alt-Key + Number Key:    Zooms to marker pair if split, else zooms to marker and its "
    u"last position",
    u"     (same function as \"Z\" except the marker is specified by the number key)",
    u"",
    u"Navigation Keys",
    u" \u2022 Up/Down Cursor:    Scroll Vertically",
    u" \u2022 Left/Right Cursor:   Scroll 1 Division Horizontally",
    u" \u2022 Shift-Key + Left/Right Cursor:   Scroll 5 Divisions Horizontally",
    u" \u2022 [:   Goto Beginning of Capture",
    u" \u2022 ]:   Goto End of Capture",
    u" \u2022 < or >:   Scroll 1 Division Horizontally",
    u" \u2022 Shift-Key + < or >:   Scroll 5 Divisions Horizontally",
    u" \u2022 Home:    Go Backward through Previous Zoom levels and Positions",
    u" \u2022 End:   Go Forward through Next Zoom levels and Positions (after going backward)",
    u"",
};
} // namespace

TWFnotes::TWFnotes(QWidget *Owner) : TNoteForm(Owner)
{
    MinTextWidth = 100;
    MaxTextWidth = 800;
    // Besides drawing the close box, this keeps PlaceNear from handing the focus back to the owner
    // when the note appears.
    Interactive = true;
    // The help lines have a colon after the key or gesture; splitting there would push the
    // explanation to the right edge.
    SplitAtColon = false;
    Title = QStringLiteral("Help  -  Waveform Window Functions");
    NoteCursor = Qt::SizeAllCursor;
    // The base class sets NoteCursor only on mouse moves, so it is applied here for the time
    // before the first one.
    notebox->setCursor(NoteCursor);
    // Lets the note take the keyboard focus, without which Escape would not reach keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
}

// A topic other than 0 or 1 yields one line of text, so the note is never empty. The loops follow
// the table sizes, and fromUtf16 without a length reads up to the terminating zero.
QStringList TWFnotes::TopicLines(int32_t Topic)
{
    QStringList lines;
    if (Topic == 0)
        for (const char16_t *l : MouseHelpLines)
            lines << QString::fromUtf16(l);
    else if (Topic == 1)
        for (const char16_t *l : KeyHelpLines)
            lines << QString::fromUtf16(l);
    else
        lines << QStringLiteral("No additional Help available");
    return lines;
}

void TWFnotes::SetTopic(int32_t NewTopic)
{
    // Lines comes first because the base class lays out and shows the note from within its own
    // SetTopic.
    Lines = TopicLines(NewTopic);
    TNoteForm::SetTopic(NewTopic);
}

void TWFnotes::ShowTopicAt(const QPoint &Point, int32_t NewTopic)
{
    if (NewTopic == Topic)
        return;
    // The move carries Point to the base class, whose SetTopic subtracts Distance from the
    // position again: for Point 400,300 ShowAt receives 400,300 and works out the final place from
    // it.
    move(Point.x() + Distance, Point.y() + Distance);
    SetTopic(NewTopic);
}

void TWFnotes::keyPressEvent(QKeyEvent *Event)
{
    // Escape is used up here; other keys go on to the base class.
    if (Event->key() == Qt::Key_Escape) {
        userClosed();
        return;
    }
    TNoteForm::keyPressEvent(Event);
}

} // namespace kel
