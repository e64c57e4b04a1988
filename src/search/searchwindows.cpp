/*
 * Maps search status codes to window status icons and registers the two search window classes so
 * that each new window receives the search manager.
 */
#include "search/searchwindows.h"

#include "search/autosrchwin.h"
#include "search/srchmanwin.h"
#include "windows/WinManClass.h"

namespace kel {

bool SearchStatusIcon(int32_t Status, Tbasekmform::TStatusIcon &Icon)
{
    using I = Tbasekmform::TStatusIcon;
    // Icon is written only when the result is true. Codes outside 2 to 8 leave the caller's value
    // untouched.
    switch (Status) {
    case 2:
        Icon = I::invalid;
        return true;
    case 3:
    case 8:
        Icon = I::error;
        return true;
    case 4:
        Icon = I::ParseError;
        return true;
    case 5:
        Icon = I::ParseCFGError;
        return true;
    case 6:
        Icon = I::info;
        return true;
    case 7:
        Icon = I::Ignore;
        return true;
    default:
        return false;
    }
}

void RegisterSearchWindows(TWinMan &Windows, TSearchMan &Manager)
{
    TSearchMan *man = &Manager;
    TWindowClass manager = TWindowClass::Of<TSSearch>(QStringLiteral("TSSearch"));
    // The lambda keeps the manager's address and runs for windows created later, so the manager
    // must live as long as windows can be made.
    manager.Setup = [man](QWidget &Form, TWinMan &, int32_t) {
        if (auto *w = dynamic_cast<TSSearch *>(&Form))
            w->SetSearchMan(man);
    };
    Windows.RegisterWindowClass<TSSearch>(std::move(manager));
    TWindowClass autoSearch = TWindowClass::Of<Tautosrchwin>(QStringLiteral("Tautosrchwin"));
    autoSearch.Setup = [man](QWidget &Form, TWinMan &, int32_t) {
        if (auto *w = dynamic_cast<Tautosrchwin *>(&Form))
            w->SetSearchMan(man);
    };
    Windows.RegisterWindowClass<Tautosrchwin>(std::move(autoSearch));
}

} // namespace kel
