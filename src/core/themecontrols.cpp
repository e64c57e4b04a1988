#include "core/themecontrols.h"

#include "core/shading.h"
#include "core/themes.h"

#include <QFontMetrics>
#include <QPainter>

namespace kel {

namespace {

void SetColors(TCanvas *Canvas, TColor Fill, TColor Pen, TColor Font)
{
    Canvas->Brush = {Fill, false};
    Canvas->Pen = {Pen, 1, Qt::SolidLine};
    Canvas->FontColor = Font;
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

} // namespace kel
