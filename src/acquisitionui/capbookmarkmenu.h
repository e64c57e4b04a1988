#pragma once

// The bookmark menu of the capture history: one item per stored bookmark.

#include <QObject>
#include <cstdint>
#include <functional>

class QAction;
class QMenu;

namespace kel {

class TCapman;

// Replaces the items of Item after the first KeepCount with the bookmarks whose capture is
// stored (Prune first drops the others from the history); each item's data is its bookmark
// index, OnClick runs on a click, Owner (default the menu) owns the items. The current
// capture's item is bold; the menu is disabled when it ends up empty.
void FillBookmarkMenu(TCapman &Man, QMenu *Item, int32_t KeepCount, bool Prune,
                      const std::function<void(QAction *)> &OnClick, QObject *Owner);

} // namespace kel
