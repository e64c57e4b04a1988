/*
 * Fills the caller's command map with handlers that run later, when a menu item is picked. Each
 * takes a number from the item's data, a signal for a new table or a list position for an export,
 * and does nothing without an item.
 */
#include "app/listwindowcommands.h"

#include "windows/WinManClass.h"
#include "windows/decodelistwin.h"
#include "windows/tablewin.h"

#include <QAction>

namespace kel {

void RegisterListWindowCommands(TWinMan &Manager,
                                std::map<QString, std::function<void(QAction *Item)>> &Commands)
{
    TWinMan *manager = &Manager;
    Commands[QStringLiteral("Table1")] = [manager](QAction *Item) {
        if (!Item)
            return;
        auto *w = manager->CreateWindow<TTableForm1>();
        if (!w)
            return;
        w->SetWindowCaption(QStringLiteral("TABLE: ") + QString::number(w->Tag));
        w->AddSignalColumn(Item->data().toInt(), -1, 5, true, -1);
        w->show();
    };
    // The position is checked against the list as it is at the click, so a stale or negative one
    // gives null. The casts below turn null or another window type into no action.
    const auto windowAt = [manager](QAction *Item) -> QWidget * {
        if (!Item)
            return nullptr;
        const int i = Item->data().toInt();
        const auto &windows = manager->Windows();
        return i >= 0 && i < int(windows.size()) ? windows[size_t(i)].data() : nullptr;
    };
    Commands[QStringLiteral("ExportTable")] = [windowAt](QAction *Item) {
        if (auto *w = dynamic_cast<TTableForm1 *>(windowAt(Item)))
            w->exportlist1Click();
    };
    Commands[QStringLiteral("ExportList")] = [windowAt](QAction *Item) {
        if (auto *w = dynamic_cast<Tkmdecodelist1 *>(windowAt(Item)))
            w->exportlist1Click();
    };
}

} // namespace kel
