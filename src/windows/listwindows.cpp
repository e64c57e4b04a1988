#include "windows/listwindows.h"

#include "windows/WinManClass.h"
#include "windows/decodelistwin.h"
#include "windows/tablewin.h"

namespace kel {

void RegisterListWindowClasses(TWinMan &Manager)
{
    Manager.RegisterWindowClass<TTableForm1>(
        TWindowClass::Of<TTableForm1>(QStringLiteral("TTableForm1")));
    Manager.RegisterWindowClass<Tkmdecodelist1>(
        TWindowClass::Of<Tkmdecodelist1>(QStringLiteral("Tkmdecodelist1")));
    Manager.DecodeListClass = &typeid(Tkmdecodelist1);
    Manager.SetDecodeSignal = [](QWidget &Form, int32_t Index) {
        if (auto *list = dynamic_cast<Tkmdecodelist1 *>(&Form))
            list->SetDecodeSignal(Index);
    };
}

} // namespace kel
