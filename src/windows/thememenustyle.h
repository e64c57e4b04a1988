#pragma once

#include <QProxyStyle>

class QAction;
class QMenu;

namespace kel {

class TCanvas;

// The style of themed menus: each item is measured and drawn by the owner-draw handlers
// its action carries (SetMenuItemHandlers, signals/sigman.h), or by the themed default
// item painter when it carries none.
class TThemedMenuStyle : public QProxyStyle
{
public:
    TThemedMenuStyle();
    void drawControl(ControlElement Element, const QStyleOption *Option, QPainter *Painter,
                     const QWidget *Widget) const override;
    QSize sizeFromContents(ContentsType Type, const QStyleOption *Option, const QSize &Size,
                           const QWidget *Widget) const override;
    int pixelMetric(PixelMetric Metric, const QStyleOption *Option,
                    const QWidget *Widget) const override;
};

// Gives a menu (and the sub-menus it holds now) the themed style, shared by all menus.
void ApplyThemedMenu(QMenu *Menu);

// Item handlers of the window menus. A marker item's data is the marker index; a marker
// title's data below the marker count is a marker index, above it the complement of
// marker (data - count + 1), drawn with the colours swapped.
void MenuItemDrawTheme(TCanvas *Canvas, QAction *Item, const QRect &Rect, uint32_t State);
void MenuItemMeasure(TCanvas *Canvas, QAction *Item, int &Width, int &Height);
void MenuCaptionDraw(TCanvas *Canvas, QAction *Item, const QRect &Rect, uint32_t State);
void MenuCaption1MeasureItem(TCanvas *Canvas, QAction *Item, int &Width, int &Height);
void MenuItemDrawMarkerTheme(TCanvas *Canvas, QAction *Item, const QRect &Rect, uint32_t State);
void MenuItemDrawMarkerCaptionTheme(TCanvas *Canvas, QAction *Item, const QRect &Rect,
                                    uint32_t State);
// Marks an action as a menu title item (caption in the theme's title colours).
void MakeMenuTitle(QAction *Item);

} // namespace kel
