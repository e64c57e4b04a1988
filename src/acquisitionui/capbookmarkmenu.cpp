#include "acquisitionui/capbookmarkmenu.h"

#include "acquisition/Captureman.h"
#include "acquisition/caphiststatus.h"
#include "core/utils_text.h"
#include "signals/sigman.h"

#include <QAction>
#include <QDateTime>
#include <QLocale>
#include <QMenu>
#include <algorithm>

namespace kel {

void FillBookmarkMenu(TCapman &Man, QMenu *Item, int32_t KeepCount, bool Prune,
                      const std::function<void(QAction *)> &OnClick, QObject *Owner)
{
    if (!Item)
        return;
    const QList<QAction *> actions = Item->actions();
    for (qsizetype i = std::max<qsizetype>(KeepCount, 0); i < actions.size(); ++i) {
        Item->removeAction(actions[i]);
        delete actions[i];
    }
    if (Prune)
        Man.PruneBookmarks();
    for (size_t n = Man.BookMarks.size(); n-- > 0;) {
        const TBMrecord &b = Man.BookMarks[n];
        const int64_t position = Man.DB.IdToIndex(0, false, b.Id);
        if (position <= 0 || Man.DB.IndexToId(position) != b.Id)
            continue;
        const QDateTime stamp = caphist::DateOfStamp(b.Date);
        const QString date = QLocale().toString(stamp.date(), QLocale::ShortFormat) + u' ' +
                             stamp.toString(QStringLiteral("hh:mm:ss \"(\"zzz\"ms)\" AP"));
        const QString caption =
            PadToColumn(20, QStringLiteral("Capture ID: #%1").arg(b.Id),
                        PadToColumn(30, QStringLiteral("(Index: %1)").arg(position),
                                    '\t' + PadToColumn(30, date, {})));
        auto *action = new QAction(caption, Owner ? Owner : Item);
        action->setData(qlonglong(n));
        if (OnClick)
            QObject::connect(action, &QAction::triggered, action,
                             [OnClick, action] { OnClick(action); });
        SetMenuItemHandlers(action, {&TSigMan::MenuItemDraw, &TSigMan::MenuItemMeasure});
        if (b.Id == Man.CurrentId) {
            QFont f = action->font();
            f.setBold(true);
            action->setFont(f);
        }
        const QList<QAction *> now = Item->actions();
        if (KeepCount < 1 || KeepCount >= now.size())
            Item->addAction(action);
        else
            Item->insertAction(now[KeepCount], action);
    }
    Item->setEnabled(!Item->actions().isEmpty());
}

} // namespace kel
