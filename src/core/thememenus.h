#pragma once

#include "core/canvas.h"

#include <QImage>
#include <QList>
#include <cstdint>

namespace kel {

// What the owner-drawn menu routines read of a menu item.
struct TMenuItemInfo
{
    QString Caption; // "-" for a separator; an optional "|" splits off a right-aligned part
    bool Enabled = true;
    bool Default = false;
    bool RadioItem = false;
    bool Checked = false;
    int ImageIndex = -1;
    const QList<QImage> *Images = nullptr; // the parent menu's image list
};

// Measure and draw handlers of themed menus; State is a TOwnerDrawState set.
void MeasureMenuItem(TCanvas *Canvas, const TMenuItemInfo &Item, int &Width, int &Height);
void MeasureMenuTitleItem(TCanvas *Canvas, const TMenuItemInfo &Item, int &Width, int &Height);
void DrawThemedMenuItem(TCanvas *Canvas, const TMenuItemInfo &Item, const QRect &Rect,
                        uint32_t State);
// As DrawThemedMenuItem, but the caption sits in a small box in its own colours.
void DrawColorMenuItem(TCanvas *Canvas, const TMenuItemInfo &Item, const QRect &Rect,
                       uint32_t State, TColor BackColor, TColor FontColor);
// A menu title with a close button at the right; OwnColors uses BackColor and FontColor
// instead of the theme's title colours.
void DrawMenuTitleItem(TCanvas *Canvas, const TMenuItemInfo &Item, const QRect &Rect,
                       uint32_t State, TColor BackColor, TColor FontColor, bool OwnColors);
void MenuTitleDrawItem(TCanvas *Canvas, const TMenuItemInfo &Item, const QRect &Rect,
                       uint32_t State);
void DrawMenuTitleItemColored(TCanvas *Canvas, const TMenuItemInfo &Item, const QRect &Rect,
                              uint32_t State, TColor BackColor, TColor FontColor);

} // namespace kel
