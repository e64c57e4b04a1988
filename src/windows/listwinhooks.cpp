/*
 * Holds the shared hook object and builds the search hint, whose name part stays empty without
 * CurrentSearchName.
 */
#include "windows/listwinhooks.h"

namespace kel {

TListWindowHooks ListWindowHooks;

QString SearchHint()
{
    const QString name =
        ListWindowHooks.CurrentSearchName ? ListWindowHooks.CurrentSearchName() : QString();
    return QStringLiteral("Search: ") + name + QStringLiteral("(Left/Right Click)");
}

} // namespace kel
