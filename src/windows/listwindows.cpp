/*
 * Makes the list window classes known to the window manager by name, hands it the type and
 * callback it needs for decoded lists, and scrolls a line grid's columns in step with its scroll
 * bar.
 */
#include "windows/listwindows.h"

#include "windows/WinManClass.h"
#include "windows/decodelistwin.h"
#include "windows/dynmeasurewin.h"
#include "windows/markerwin.h"
#include "windows/statuswin.h"
#include "windows/tablewin.h"

#include <QScrollBar>

#include <algorithm>

namespace kel {

void RegisterListWindowClasses(TWinMan &Manager)
{
    Manager.RegisterWindowClass<TTableForm1>(
        TWindowClass::Of<TTableForm1>(QStringLiteral("TTableForm1")));
    Manager.RegisterWindowClass<Tkmdecodelist1>(
        TWindowClass::Of<Tkmdecodelist1>(QStringLiteral("Tkmdecodelist1")));
    Manager.DecodeListClass = &typeid(Tkmdecodelist1);
    // A form of any other class fails the cast and is left alone.
    Manager.SetDecodeSignal = [](QWidget &Form, int32_t Index) {
        if (auto *list = dynamic_cast<Tkmdecodelist1 *>(&Form))
            list->SetDecodeSignal(Index);
    };
    Manager.RegisterWindowClass<Tstatuswin>(
        TWindowClass::Of<Tstatuswin>(QStringLiteral("Tstatuswin")));
    Manager.RegisterWindowClass<Tkmdynameasure>(
        TWindowClass::Of<Tkmdynameasure>(QStringLiteral("Tkmdynameasure")));
    Manager.RegisterWindowClass<Tmarkertimewin>(
        TWindowClass::Of<Tmarkertimewin>(QStringLiteral("Tmarkertimewin")));
}

void ScrollGridColumns(Tkmvlineform &Grid, int32_t Units)
{
    if (!Grid.HSpanel || Grid.HSpanel->isHidden())
        return;
    QScrollBar *bar = Grid.HScrollBar;
    // With the bar at 3 in a range of 0 to 20, -10 units gives 0; the bar then takes the position
    // ScrollToColumnUnit returns, not pos itself.
    const int32_t pos = std::clamp(bar->value() + Units, bar->minimum(), bar->maximum());
    bar->setValue(Grid.ScrollToColumnUnit(pos));
}

} // namespace kel
