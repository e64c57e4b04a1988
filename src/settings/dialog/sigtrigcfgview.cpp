/*
 * Turns the mode numbers of the hardware triggers page into text and works out how its formula
 * list is marked and scrolled. FormulaHighlightClasses classifies the lines and yields the block's
 * end line, which FormulaScrollTop takes to decide whether the list has to move. The functions
 * keep no state, so equal arguments give equal answers.
 */
#include "settings/dialog/sigtrigcfgview.h"

namespace kel {

QString FormulaModeName(int Mode)
{
    switch (Mode) {
    case 3:
        return QStringLiteral("Direct to Trigger");
    case 4:
        return QStringLiteral("Sequencer Stages");
    case 5:
        return QStringLiteral("State Machine 1");
    case 6:
        return QStringLiteral("State Machine 2");
    case 7:
        return QStringLiteral("Overview");
    default:
        return QStringLiteral("Formula Error");
    }
}

QString TriggerModeInfo(int Mode)
{
    const QString bullet = QStringLiteral("  \u2022 ");
    switch (Mode) {
    case 0:
        return QStringLiteral("Always Trigger immediately on any activity.");
    case 1:
        return QStringLiteral("Never Trigger but keep the hardware buffer full of the newest data "
                              "while waiting for the \"STOP\" button to be pressed.\r\r"
                              "We recommend setting the Buffer Size and the Prefill value to 100% "
                              "when using this mode to maximize the capture period and/or the "
                              "number of stored data changes.");
    case 2:
        return QStringLiteral("Trigger on selected Patterns and Edges....\r\r"
                              "Configure any bit of any signal in any WaveForm view using the "
                              "\"trigger\" button to the right of the signal's name.\r\r"
                              "Each bit has the following choices:\r") +
               bullet + QStringLiteral("Logic 1\r") + bullet + QStringLiteral("Logic 0\r") +
               bullet + QStringLiteral("Rising Edge\r") + bullet +
               QStringLiteral("Falling Edge\r") + bullet + QStringLiteral("Either Edge\r") +
               bullet +
               QStringLiteral("Don't Care (ignore)\r\r"
                              "The Trigger will occur when:\r"
                              "  1. All Logic 1's and 0's match.\r"
                              "  2. Any selected Edge condition occurs.\r"
                              "  3. Condition 1 && 2 are both true.");
    default:
        return QString();
    }
}

// A small state machine over the lines: 0 before the block, 1 on its first run, 2 on foreign lines
// after it, 3 on the next own line. For X B B X B X the classes are 0 1 1 2 3 0 and BlockEnd is 4.
// A null Block matches no line.
std::vector<int> FormulaHighlightClasses(const TFormulaLines &Lines, const TtrigBaseObj *Block,
                                         int &BlockEnd)
{
    std::vector<int> classes(Lines.size(), 0);
    BlockEnd = -1;
    int state = 0;
    for (size_t i = 0; i < Lines.size(); ++i) {
        const bool own = Block && Lines[i].Block == Block;
        if (state == 0 && own)
            state = 1;
        else if (state == 1 && !own)
            state = 2;
        else if (state == 2 && own)
            state = 3;
        classes[i] = state;
        if (state == 1 || state == 3)
            BlockEnd = static_cast<int>(i);
        // Class 3 covers a single line; after the reset the next line is outside again, or opens a
        // new run if it also belongs to the block.
        if (state == 3)
            state = 0;
    }
    return classes;
}

int FormulaScrollTop(int Top, int Fit, int First, int BlockEnd, int LineCount)
{
    if (LineCount <= 0 || First < 0)
        return Top;
    // One line of context above the block is kept in view, unless the block starts the list.
    const int s = First > 0 ? First - 1 : First;
    const int e = BlockEnd;
    if (s < Top)
        return s;
    if (e <= Top + Fit)
        return Top;
    // The block fits, so it is centred: Top 0, Fit 9, First 20 and BlockEnd 23 give s = 19 and 19
    // - 5 / 2 = 17.
    if (e - s <= Fit)
        return s - (Fit - (e - s)) / 2;
    // The block is taller than the view: the top stays while the block's start is on screen, else
    // the list begins there.
    return s >= Top && s <= Top + Fit ? Top : s;
}

// The extern declarations in the header give these constants external linkage; a namespace-scope
// const would otherwise be private to this source.
const QString SignalDefinitionsText =
    QStringLiteral("SIGNAL DEFINITIONS:\r"
                   "____________________________________________________________________\r"
                   "  Defining a Signal will let the Analyzer know how to\r"
                   "  capture and decode the data you need.\r"
                   "____________________________________________________________________\r\r"
                   "Project Settings will now open to the Signal Definitions tab.\r"
                   "Please add one or more Signal Definitions.");
const QString TriggerInvalidText =
    QStringLiteral("Trigger Configuration has errors and is invalid.\r\r"
                   "Please Verify Trigger Settings and Signal Definitions.");
const QString NothingToCaptureText =
    QStringLiteral("Nothing to Capture!\r\rPlease ENABLE one of the defined signals.");
const QString WrongTriggerTypeText =
    QStringLiteral("Incorrect Trigger Type.\rThe Current Trigger Setup does not\rmatch the "
                   "detected Hardware.\r\rPlease Select a compatible Setup.");

} // namespace kel
