#include "core/thememenus.h"

#include "core/shading.h"
#include "core/themebuttons.h"
#include "core/themes.h"

#include <QFontMetrics>

namespace kel {

namespace {

constexpr uint32_t Unavailable = odGrayed | odDisabled | odInactive;
constexpr int GlyphColumn = 40;

bool IsSeparator(const TMenuItemInfo &Item)
{
    return Item.Caption == QLatin1String("-");
}

int CaptionWidth(TCanvas *Canvas, const QFont &Font, const QString &Caption)
{
    if (Canvas) {
        Canvas->Font = Font;
        return Canvas->TextWidth(Caption);
    }
    return QFontMetrics(Font).horizontalAdvance(Caption);
}

// Background, separator and glyph column shared by the item kinds; false for a separator,
// which is complete then.
bool DrawItemBase(TCanvas *Canvas, const TMenuItemInfo &Item, const QRect &Rect, uint32_t State)
{
    const int L = Rect.x(), T = Rect.y(), R = RectRight(Rect), B = RectBottom(Rect);
    Canvas->Font = MakeFont(QStringLiteral("Arial"), 9, Item.Default);
    if (IsSeparator(Item)) {
        Canvas->Brush = {ThemeColors[tciWindow], false};
        Canvas->FillRect(Rect);
        Canvas->Pen = {Item.Enabled ? ThemeColors[tciFont] : ThemeColors[tciGrid], 1,
                       Qt::SolidLine};
        Canvas->MoveTo(L + 30, B - 4);
        Canvas->LineTo(R - 10, B - 4);
        return false;
    }
    const bool unavailable = (State & Unavailable) != 0;
    if (State & (odSelected | odFocused)) {
        Canvas->Brush = {ThemeColors[tciTitle], false};
        Canvas->FontColor = unavailable ? ThemeColors[tciFrame] : ThemeColors[tciTitleText];
    } else {
        Canvas->Brush = {ThemeColors[tciWindow], false};
        Canvas->FontColor = unavailable ? ThemeColors[tciGrid] : ThemeColors[tciFont];
    }
    Canvas->FillRect(Rect);

    char16_t glyph = 0;
    if (Item.RadioItem)
        glyph = Item.Checked ? 0x25CF : 0x25CB;
    else if (Item.Checked)
        glyph = 0x2714;
    if (glyph)
        Canvas->TextRect(RectLTRB(L, T, L + GlyphColumn, B), QString(QChar(glyph)),
                         tfCenter | tfVCenter | tfSingleLine);
    return true;
}

void DrawItemImage(TCanvas *Canvas, const TMenuItemInfo &Item, const QRect &Rect)
{
    if (!Item.Images || Item.ImageIndex < 0 || Item.ImageIndex >= Item.Images->size())
        return;
    const QImage &image = Item.Images->at(Item.ImageIndex);
    Canvas->Draw(Rect.x() + 4, Rect.y() + (Rect.height() - image.height()) / 2, image);
}

} // namespace

void MeasureMenuItem(TCanvas *Canvas, const TMenuItemInfo &Item, int &Width, int &Height)
{
    const QFont font = MakeFont(QStringLiteral("Arial"), 9, Item.Default);
    // "Name|Kind" is drawn as the name at the left and "(Kind)" at the right.
    const qsizetype bar = Item.Caption.indexOf(QLatin1Char('|'));
    if (bar < 0)
        Width = CaptionWidth(Canvas, font, Item.Caption) + 40;
    else
        Width = CaptionWidth(Canvas, font, Item.Caption.left(bar)) +
                CaptionWidth(Canvas, font, QLatin1Char('(') + Item.Caption.mid(bar + 1) + u')') +
                CaptionWidth(Canvas, font, QStringLiteral("WW")) + 40;
    Height = IsSeparator(Item) ? 16 : 25;
}

void MeasureMenuTitleItem(TCanvas *Canvas, const TMenuItemInfo &Item, int &Width, int &Height)
{
    const QFont font = MakeFont(QStringLiteral("Arial"), 10, true);
    Width = CaptionWidth(Canvas, font, Item.Caption) + 40;
    Height = 35;
}

void DrawThemedMenuItem(TCanvas *Canvas, const TMenuItemInfo &Item, const QRect &Rect,
                        uint32_t State)
{
    if (!Canvas || !DrawItemBase(Canvas, Item, Rect, State))
        return;
    const QRect box =
        RectLTRB(Rect.x() + GlyphColumn, Rect.y(), RectRight(Rect) - 20, RectBottom(Rect));
    const qsizetype bar = Item.Caption.indexOf(QLatin1Char('|'));
    const QString first = bar < 0 ? Item.Caption : Item.Caption.left(bar);
    Canvas->TextRect(box, first, tfLeft | tfVCenter | tfSingleLine | tfEndEllipsis);
    if (bar >= 0)
        Canvas->TextRect(box, QLatin1Char('(') + Item.Caption.mid(bar + 1) + QLatin1Char(')'),
                         tfRight | tfVCenter | tfSingleLine);
    DrawItemImage(Canvas, Item, Rect);
}

void DrawColorMenuItem(TCanvas *Canvas, const TMenuItemInfo &Item, const QRect &Rect,
                       uint32_t State, TColor BackColor, TColor FontColor)
{
    if (!Canvas || !DrawItemBase(Canvas, Item, Rect, State))
        return;
    const int w = 2 * Canvas->TextWidth(QStringLiteral("W"));
    const int h = Canvas->TextHeight(Item.Caption) + 4;
    const QRect box(Rect.x() + GlyphColumn, Rect.y() + (Rect.height() - h) / 2, w, h);
    Canvas->Brush = {BackColor, false};
    Canvas->Pen = {FontColor, 1, Qt::SolidLine};
    Canvas->FontColor = FontColor;
    Canvas->Rectangle(box);
    Canvas->TextRect(box, Item.Caption, tfCenter | tfVCenter | tfSingleLine);
    DrawItemImage(Canvas, Item, Rect);
}

void DrawMenuTitleItem(TCanvas *Canvas, const TMenuItemInfo &Item, const QRect &Rect,
                       uint32_t State, TColor BackColor, TColor FontColor, bool OwnColors)
{
    if (!Canvas)
        return;
    Canvas->Font = MakeFont(QStringLiteral("Arial"), 10, true);
    const TColor fill = OwnColors ? BackColor : ThemeColors[tciTitle];
    Canvas->Brush = {fill, false};
    Canvas->Pen = {fill, 1, Qt::SolidLine};
    Canvas->FontColor = OwnColors ? FontColor : ThemeColors[tciTitleText];
    Canvas->FillRect(Rect);
    const int R = RectRight(Rect);
    const QRect box = RectLTRB(Rect.x() + 10, Rect.y(), R - 20, RectBottom(Rect));
    if (box.width() <= 0)
        return;
    Canvas->TextRect(box, Item.Caption, tfLeft | tfVCenter | tfSingleLine | tfEndEllipsis);
    DrawSatinFinish(Canvas, Rect);
    const int h = Canvas->TextHeight(QStringLiteral("W"));
    const int top = Rect.y() + (Rect.height() - h) / 2;
    DrawCloseButton(Canvas, RectLTRB(R - 20, top, R - 4, top + h), (State & odSelected) != 0);
}

void MenuTitleDrawItem(TCanvas *Canvas, const TMenuItemInfo &Item, const QRect &Rect,
                       uint32_t State)
{
    DrawMenuTitleItem(Canvas, Item, Rect, State, ThemeColors[tciTitle], ThemeColors[tciTitleText],
                      false);
}

void DrawMenuTitleItemColored(TCanvas *Canvas, const TMenuItemInfo &Item, const QRect &Rect,
                              uint32_t State, TColor BackColor, TColor FontColor)
{
    DrawMenuTitleItem(Canvas, Item, Rect, State, BackColor, FontColor, true);
}

} // namespace kel
