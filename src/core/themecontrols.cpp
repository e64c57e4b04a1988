#include "core/themecontrols.h"

#include "core/shading.h"
#include "core/themes.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTabBar>

namespace kel {

namespace {

void SetColors(TCanvas *Canvas, TColor Fill, TColor Pen, TColor Font)
{
    Canvas->Brush = {Fill, false};
    Canvas->Pen = {Pen, 1, Qt::SolidLine};
    Canvas->FontColor = Font;
}

void ApplyThemePalette(QWidget *Widget, bool Enabled)
{
    QPalette palette = Widget->palette();
    const QColor back = ToQColor(ThemeColors[tciWindow]);
    const QColor text = ToQColor(Enabled ? ThemeColors[tciFont] : ThemeColors[tciGrid]);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, back);
        palette.setColor(group, QPalette::Window, back);
        palette.setColor(group, QPalette::Button, back);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::ButtonText, text);
    }
    Widget->setPalette(palette);
}

int XyzHeight(const QFont &Font)
{
    return QFontMetrics(Font).height();
}

} // namespace

void DrawThemedComboItem(TCanvas *Canvas, const QStringList &Items, int Index, const QRect &Rect,
                         uint32_t State, bool Enabled)
{
    if (!Canvas || Index < 0)
        return;
    if (Enabled && (State & odHotLight))
        SetColors(Canvas, ThemeColors[tciWindow], ThemeColors[tciWindow], ThemeColors[tciFont]);
    else if ((State & odSelected) && !(State & odComboBoxEdit))
        SetColors(Canvas, ThemeColors[tciTitle], ThemeColors[tciFrame], ThemeColors[tciTitleText]);
    else if (Enabled)
        SetColors(Canvas, ThemeColors[tciSignalBG], ThemeColors[tciSignalBG], ThemeColors[tciFont]);
    else
        SetColors(Canvas, ThemeColors[tciWindow], ThemeColors[tciSignalBG], ThemeColors[tciGrid]);
    Canvas->Rectangle(Rect);
    if (Index < Items.size()) {
        Canvas->Brush.Clear = true;
        Canvas->TextOut(Rect.x() + 4, Rect.y(), Items[Index]);
    }
    SetColors(Canvas, ThemeColors[tciWindow], clBlack, clBlack);
}

void DrawThemedGridCell(TCanvas *Canvas, uint32_t State, int Row, int CurrentRow, const QRect &Rect,
                        bool GreyBottomLine, bool GreyRightLine, bool GridFocused)
{
    if (!Canvas)
        return;
    const bool fixed = (State & gdFixed) != 0;
    TColor line;
    if ((State & gdSelected) && GridFocused) {
        SetColors(Canvas, ThemeColors[tciTitle], ThemeColors[tciFrame],
                  fixed ? ThemeColors[tciFrame] : ThemeColors[tciTitleText]);
        line = ThemeColors[tciFont];
    } else {
        const TColor fill = Row == CurrentRow ? ThemeColors[tciWindow] : ThemeColors[tciSignalBG];
        SetColors(Canvas, fill, fill, fixed ? ThemeColors[tciGrid] : ThemeColors[tciFont]);
        line = fill;
    }
    Canvas->FillRect(Rect);
    if (Row < 0)
        return;
    const int L = Rect.x(), T = Rect.y(), R = RectRight(Rect), B = RectBottom(Rect);
    const TColor pen = Canvas->Pen.Color;
    Canvas->Pen.Color = GreyBottomLine ? ThemeColors[tciGrid] : pen;
    Canvas->MoveTo(L, B - 1);
    Canvas->LineTo(R, B - 1);
    Canvas->Pen.Color = GreyRightLine ? ThemeColors[tciGrid] : line;
    Canvas->MoveTo(R - 1, B - 1);
    Canvas->LineTo(R - 1, T - 1);
    Canvas->Pen.Color = pen;
}

void DrawSelectListItem(TCanvas *Canvas, uint32_t State, int Index, int CurrentIndex,
                        const QRect &Rect, bool Checked, bool Enabled)
{
    if (!Canvas)
        return;
    constexpr TColor Face = 0xF0F0F0, Dim = 0x5A483A, Dark = 0x6D331B, Light = 0xBEA99A;
    constexpr TColor Mid = 0x8C7159, SelectedText = 0xECE6E1;
    const QRect grown = Rect.adjusted(-1, -1, 0, 0);
    if (Index < 0) {
        Canvas->Brush = {Face, false};
        Canvas->Pen = {Face, 1, Qt::SolidLine};
    } else if (!Enabled) {
        SetColors(Canvas, Face, Checked ? Dim : Face, Dim);
    } else if (State & odSelected) {
        SetColors(Canvas, Dark, Checked ? Light : Dark, SelectedText);
    } else if (Index == CurrentIndex) {
        SetColors(Canvas, Light, Checked ? Dark : Light, clBlack);
    } else {
        SetColors(Canvas, Face, Checked ? Mid : Face, clBlack);
    }
    Canvas->Rectangle(grown);
}

void DrawThemedTab(const QTabBar *TabControl, TCanvas *Canvas, int Index, const QRect &Rect,
                   bool Active)
{
    if (!TabControl || !Canvas)
        return;
    if (Active)
        SetColors(Canvas, ThemeColors[tciTitle], ThemeColors[tciTitle], ThemeColors[tciTitleText]);
    else
        SetColors(Canvas, ThemeColors[tciWindow], ThemeColors[tciWindow], ThemeColors[tciFont]);
    const QString caption = TabControl->tabText(Index);
    switch (TabControl->shape()) {
    case QTabBar::RoundedWest:
    case QTabBar::TriangularWest:
        DrawRotatedCaption(Canvas, Rect, caption, true, true);
        break;
    case QTabBar::RoundedEast:
    case QTabBar::TriangularEast:
        DrawRotatedCaption(Canvas, Rect, caption, true, false);
        break;
    default:
        Canvas->Rectangle(Rect);
        Canvas->TextRect(Rect.adjusted(4, 4, -4, -4), caption, tfCenter | tfVCenter | tfSingleLine);
        DrawSatinFinish(Canvas, Rect);
        break;
    }
}

void DrawRotatedCaption(TCanvas *Canvas, const QRect &Rect, const QString &Text, bool Centered,
                        bool Upward)
{
    if (!Canvas || RotateSourceBitmap.isNull() || RotateTargetBitmap.isNull() || Rect.isEmpty())
        return;
    // The source is the rectangle turned on its side.
    const int W = Rect.height(), H = Rect.width();
    if (RotateSourceBitmap.size() != QSize(W, H))
        RotateSourceBitmap = QImage(W, H, QImage::Format_RGB888);
    if (RotateTargetBitmap.size() != Rect.size())
        RotateTargetBitmap = QImage(Rect.size(), QImage::Format_RGB888);
    {
        TCanvas source(&RotateSourceBitmap);
        source.Brush = Canvas->Brush;
        source.Brush.Clear = false;
        source.Pen = Canvas->Pen;
        source.Font = Canvas->Font;
        source.FontColor = Canvas->FontColor;
        source.FillRect(QRect(0, 0, W, H));
        const uint32_t align = Centered ? tfCenter : (tfLeft | tfEndEllipsis);
        source.TextRect(QRect(8, 0, W - 8, H), Text, align | tfVCenter | tfSingleLine);
        DrawSatinFinish(&source, QRect(0, 0, W, H));
    }
    // Quarter turn on the scan lines: target (x, y) from source (row, column).
    for (int y = 0; y < Rect.height(); ++y) {
        uchar *out = RotateTargetBitmap.scanLine(y);
        for (int x = 0; x < Rect.width(); ++x) {
            const int row = Upward ? x : H - 1 - x;
            const int column = Upward ? W - 1 - y : y;
            const uchar *in = RotateSourceBitmap.constScanLine(row) + 3 * column;
            out[3 * x] = in[0];
            out[3 * x + 1] = in[1];
            out[3 * x + 2] = in[2];
        }
    }
    Canvas->Draw(Rect.x(), Rect.y(), RotateTargetBitmap);
}

void ApplyThemeToEdit(QLineEdit *Edit, bool Enabled)
{
    if (Edit)
        ApplyThemePalette(Edit, Enabled);
}

void ApplyThemeToComboBox(QComboBox *Combo, bool Enabled)
{
    if (Combo)
        ApplyThemePalette(Combo, Enabled);
}

void ApplyThemeToLabel(QLabel *Label, bool Enabled)
{
    if (!Label)
        return;
    Label->setAutoFillBackground(true);
    ApplyThemePalette(Label, Enabled);
}

int ListItemHeight(const QWidget *ListBox)
{
    return ListBox ? XyzHeight(ListBox->font()) + 4 : 16;
}

void FitComboItemHeight(QComboBox *Combo)
{
    if (!Combo)
        return;
    const QFontMetrics fm(Combo->font());
    const int itemHeight = fm.height() + 2;
    for (int i = 0; i < Combo->count(); ++i)
        Combo->setItemData(i, QSize(fm.horizontalAdvance(Combo->itemText(i)) + 8, itemHeight),
                           Qt::SizeHintRole);
    Combo->setFixedHeight(itemHeight + 4);
}

} // namespace kel
