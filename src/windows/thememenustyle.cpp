#include "windows/thememenustyle.h"

#include "core/canvas.h"
#include "core/thememenus.h"
#include "core/themes.h"
#include "signals/sigman.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionMenuItem>

namespace kel {

namespace {

constexpr int kMarkerCount = 7;
constexpr int kCaptionSlack = 4;

TMenuItemInfo itemInfo(const QAction *Item)
{
    TMenuItemInfo info;
    if (!Item)
        return info;
    info.Caption = Item->isSeparator() ? QStringLiteral("-") : StripMnemonic(Item->text());
    info.Enabled = Item->isEnabled();
    info.Checked = Item->isChecked();
    info.RadioItem = Item->actionGroup() && Item->actionGroup()->isExclusive();
    info.Default = Item->font().bold();
    return info;
}

// The action an item option belongs to. An option being drawn carries the item's rect;
// one being measured carries the whole menu's rect, so it is found by its text and kind.
QAction *actionOf(const QStyleOptionMenuItem *Option, const QWidget *Widget, bool ByRect)
{
    const auto *menu = qobject_cast<const QMenu *>(Widget);
    if (!menu)
        return nullptr;
    if (ByRect && Option->rect.isValid() && !Option->rect.isEmpty()) {
        if (QAction *a = menu->actionAt(Option->rect.center()))
            return a;
    }
    const bool separator = Option->menuItemType == QStyleOptionMenuItem::Separator;
    const bool sub = Option->menuItemType == QStyleOptionMenuItem::SubMenu;
    for (QAction *a : menu->actions()) {
        if (!a->isVisible() || a->isSeparator() != separator)
            continue;
        if (separator)
            return a;
        if ((a->menu() != nullptr) != sub)
            continue;
        // The option's text may carry the shortcut after a tab.
        const QString text = a->text();
        if (Option->text == text ||
            (Option->text.startsWith(text) && Option->text.mid(text.size()).startsWith(u'\t')))
            return a;
    }
    return nullptr;
}

// The width QMenu adds to every item for the text after a tab (or a shortcut): the widest
// such text of the menu in the menu's font. The item painters draw that text themselves.
int shortcutColumn(const QWidget *Widget)
{
    const auto *menu = qobject_cast<const QMenu *>(Widget);
    if (!menu)
        return 0;
    const QFontMetrics fm = menu->fontMetrics();
    int width = 0;
    for (const QAction *a : menu->actions()) {
        if (!a->isVisible() || a->isSeparator())
            continue;
        const QString text = a->text();
        const qsizetype tab = text.indexOf(u'\t');
        if (tab >= 0)
            width = std::max(width, fm.horizontalAdvance(text.mid(tab + 1)));
        else if (!a->shortcut().isEmpty())
            width = std::max(
                width, fm.horizontalAdvance(a->shortcut().toString(QKeySequence::NativeText)));
    }
    return width;
}

} // namespace

TThemedMenuStyle::TThemedMenuStyle() : QProxyStyle(nullptr) {}

void TThemedMenuStyle::drawControl(ControlElement Element, const QStyleOption *Option,
                                   QPainter *Painter, const QWidget *Widget) const
{
    const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(Option);
    if (Element != CE_MenuItem || !item || item->rect.isEmpty())
        return QProxyStyle::drawControl(Element, Option, Painter, Widget);
    QAction *action = actionOf(item, Widget, true);
    TMenuItemHandlers handlers = GetMenuItemHandlers(action);
    if (!handlers.Draw)
        handlers.Draw = &MenuItemDrawTheme;
    uint32_t state = 0;
    const bool enabled = item->state & State_Enabled;
    if (!enabled)
        state |= odDisabled | odGrayed;
    if ((item->state & State_Selected) && enabled)
        state |= odSelected;
    if (item->checked)
        state |= odChecked;
    // Painted on an image: some item painters shade the pixels they drew.
    QImage img(item->rect.size(), QImage::Format_RGB32);
    img.fill(ToQColor(GetThemeColor(tciWindow)));
    {
        TCanvas canvas(&img);
        if (action)
            handlers.Draw(&canvas, action, img.rect(), state);
    }
    Painter->drawImage(item->rect.topLeft(), img);
}

QSize TThemedMenuStyle::sizeFromContents(ContentsType Type, const QStyleOption *Option,
                                         const QSize &Size, const QWidget *Widget) const
{
    const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(Option);
    if (Type != CT_MenuItem || !item)
        return QProxyStyle::sizeFromContents(Type, Option, Size, Widget);
    QAction *action = actionOf(item, Widget, false);
    QImage scratch(1, 1, QImage::Format_RGB32);
    TCanvas canvas(&scratch);
    int w = 0, h = 0;
    if (action) {
        TMenuItemHandlers handlers = GetMenuItemHandlers(action);
        if (!handlers.Measure)
            handlers.Measure = &MenuItemMeasure;
        handlers.Measure(&canvas, action, w, h);
    } else {
        // Measured from the option's own text, as the default painter draws it.
        TMenuItemInfo info;
        info.Caption = item->menuItemType == QStyleOptionMenuItem::Separator
                           ? QStringLiteral("-")
                           : StripMnemonic(item->text.section(u'\t', 0, 0));
        MeasureMenuItem(&canvas, info, w, h);
    }
    // The platform widened owner-drawn items by its check-mark width; the item painters
    // count on that room at the right. A few pixels more keep a caption whose fractional
    // advance exceeds its rounded width from being elided.
    // QMenu adds its shortcut column after the widest item: that part is left out here, so
    // the menu is as wide as its widest item needs.
    return QSize(std::max(w + 20 + kCaptionSlack - shortcutColumn(Widget), 1), h);
}

int TThemedMenuStyle::pixelMetric(PixelMetric Metric, const QStyleOption *Option,
                                  const QWidget *Widget) const
{
    switch (Metric) {
    case PM_MenuHMargin:
    case PM_MenuVMargin:
        return 0;
    case PM_MenuPanelWidth:
        return 1;
    default:
        return QProxyStyle::pixelMetric(Metric, Option, Widget);
    }
}

void ApplyThemedMenu(QMenu *Menu)
{
    static QPointer<TThemedMenuStyle> style;
    if (!style) {
        style = new TThemedMenuStyle;
        style->setParent(qApp);
    }
    if (!Menu)
        return;
    const auto apply = [Menu] {
        QList<QMenu *> menus = Menu->findChildren<QMenu *>();
        menus.append(Menu);
        for (QMenu *m : menus)
            if (m->style() != style)
                m->setStyle(style);
    };
    apply();
    // Sub-menus built later (signal lists, window lists) get the style before they show.
    if (!Menu->property("kelThemed").toBool()) {
        Menu->setProperty("kelThemed", true);
        QObject::connect(Menu, &QMenu::aboutToShow, Menu, apply);
    }
}

void MenuItemDrawTheme(TCanvas *Canvas, QAction *Item, const QRect &Rect, uint32_t State)
{
    DrawThemedMenuItem(Canvas, itemInfo(Item), Rect, State);
}

void MenuItemMeasure(TCanvas *Canvas, QAction *Item, int &Width, int &Height)
{
    MeasureMenuItem(Canvas, itemInfo(Item), Width, Height);
}

void MenuCaptionDraw(TCanvas *Canvas, QAction *Item, const QRect &Rect, uint32_t State)
{
    MenuTitleDrawItem(Canvas, itemInfo(Item), Rect, State);
}

void MenuCaption1MeasureItem(TCanvas *Canvas, QAction *Item, int &Width, int &Height)
{
    MeasureMenuTitleItem(Canvas, itemInfo(Item), Width, Height);
}

void MenuItemDrawMarkerTheme(TCanvas *Canvas, QAction *Item, const QRect &Rect, uint32_t State)
{
    const int index = Item ? Item->data().toInt() : 0;
    DrawColorMenuItem(Canvas, itemInfo(Item), Rect, State, GetMarkerColor(index), MarkerTextColor);
}

void MenuItemDrawMarkerCaptionTheme(TCanvas *Canvas, QAction *Item, const QRect &Rect,
                                    uint32_t State)
{
    const int tag = Item ? Item->data().toInt() : 0;
    if (tag < kMarkerCount)
        DrawMenuTitleItemColored(Canvas, itemInfo(Item), Rect, State, GetMarkerColor(tag),
                                 MarkerTextColor);
    else
        DrawMenuTitleItemColored(Canvas, itemInfo(Item), Rect, State, MarkerTextColor,
                                 GetMarkerColor(tag - kMarkerCount + 1));
}

void MakeMenuTitle(QAction *Item)
{
    SetMenuItemHandlers(Item, {&MenuCaptionDraw, &MenuCaption1MeasureItem});
}

} // namespace kel
