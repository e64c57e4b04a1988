#include "signals/sigman.h"

#include "core/canvas.h"
#include "core/thememenus.h"
#include "signals/signaltypes.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QVariant>

Q_DECLARE_METATYPE(kel::TMenuItemHandlers)

namespace kel {

namespace {

const char *const kHandlersProperty = "kelMenuItemHandlers";

enum class MenuKind
{
    MenuBar, // class or parent class, kind filter below 2 only, parent enabled by its items
    Popup    // exact class, every kind filter
};

void buildMenu(MenuKind Kind, TSigMan *Manager, QMenu *Parent, const TMenuClick &OnClick,
               const TSignalClass *ClassFilter, int32_t KindFilter, int32_t Start)
{
    if (!Parent)
        return;
    const QList<QAction *> old = Parent->actions();
    for (qsizetype i = std::max<qsizetype>(Start, 0); i < old.size(); ++i) {
        Parent->removeAction(old[i]);
        if (old[i]->parent() == Parent)
            delete old[i];
    }
    if (!Manager) {
        if (Start == 0 && Kind == MenuKind::MenuBar)
            Parent->menuAction()->setEnabled(false);
        return;
    }
    const bool classFilter = ClassFilter && ClassFilter->Type;
    for (int32_t n = 0; n < Manager->SignalCount(); ++n) {
        TSignal *s = Manager->GetSignal(n);
        if (KindFilter >= 0 && s->IsDecoded() != KindFilter &&
            (Kind == MenuKind::Popup || KindFilter < 2))
            continue;
        QString caption = s->Name;
        if (classFilter) {
            const bool exact = typeid(*s) == *ClassFilter->Type;
            const bool derived = ClassFilter->IsKindOf && ClassFilter->IsKindOf(*s);
            if (!exact && (Kind == MenuKind::Popup || !derived))
                continue;
        } else {
            QString typeName;
            s->GetSigTypeName(typeName);
            caption += QStringLiteral("\t| ") + typeName;
        }
        if (KindFilter == -2 && s->IsDecoded() == 1)
            caption += QStringLiteral(" (raw)");
        if (!s->Enabled)
            caption += QStringLiteral(" ( Disabled )");

        auto *item = new QAction(caption, Parent);
        item->setData(n);
        if (OnClick)
            QObject::connect(item, &QAction::triggered, item, [OnClick, item] { OnClick(item); });
        SetMenuItemHandlers(item, {&TSigMan::MenuItemDraw, &TSigMan::MenuItemMeasure});
        const QList<QAction *> now = Parent->actions();
        if (Start <= 0 || Start >= now.size())
            Parent->addAction(item);
        else
            Parent->insertAction(now[Start], item);
    }
    if (Kind == MenuKind::MenuBar)
        Parent->menuAction()->setEnabled(!Parent->actions().isEmpty());
}

TMenuItemInfo itemInfo(const QAction *Item)
{
    TMenuItemInfo info;
    if (!Item)
        return info;
    info.Caption = Item->isSeparator() ? QStringLiteral("-") : Item->text();
    info.Enabled = Item->isEnabled();
    info.Checked = Item->isChecked();
    info.RadioItem = Item->actionGroup() && Item->actionGroup()->isExclusive();
    info.Default = Item->font().bold();
    return info;
}

} // namespace

void TSigMan::BuildSignalMenu(TSigMan *Manager, QMenu *Parent, const TMenuClick &OnClick,
                              const TSignalClass *ClassFilter, int32_t KindFilter, int32_t Start)
{
    buildMenu(MenuKind::MenuBar, Manager, Parent, OnClick, ClassFilter, KindFilter, Start);
}

void TSigMan::BuildSignalPopupMenu(TSigMan *Manager, QMenu *Popup, const TMenuClick &OnClick,
                                   const TSignalClass *ClassFilter, int32_t KindFilter,
                                   int32_t Start)
{
    buildMenu(MenuKind::Popup, Manager, Popup, OnClick, ClassFilter, KindFilter, Start);
}

void TSigMan::MenuItemDraw(TCanvas *Canvas, QAction *Item, const QRect &Rect, uint32_t State)
{
    DrawThemedMenuItem(Canvas, itemInfo(Item), Rect, State);
}

void TSigMan::MenuItemMeasure(TCanvas *Canvas, QAction *Item, int &Width, int &Height)
{
    MeasureMenuItem(Canvas, itemInfo(Item), Width, Height);
}

void SetMenuItemHandlers(QAction *Item, const TMenuItemHandlers &Handlers)
{
    if (Item)
        Item->setProperty(kHandlersProperty, QVariant::fromValue(Handlers));
}

TMenuItemHandlers GetMenuItemHandlers(const QAction *Item)
{
    if (!Item)
        return {};
    return Item->property(kHandlersProperty).value<TMenuItemHandlers>();
}

} // namespace kel
