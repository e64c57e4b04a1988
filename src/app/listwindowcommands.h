#pragma once

#include <QString>
#include <functional>
#include <map>

class QAction;

namespace kel {

class TWinMan;

// The main menu's commands of the table and decoded-list windows: "Table1" (a new table
// window for the signal of the item), "ExportTable" and "ExportList" (the export of the
// registered window whose list position the item carries).
void RegisterListWindowCommands(TWinMan &Manager,
                                std::map<QString, std::function<void(QAction *Item)>> &Commands);

} // namespace kel
