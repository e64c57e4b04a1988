#include "core/themebuttons.h"

#include "core/shading.h"
#include "core/themes.h"

namespace kel {

namespace {

constexpr TColor clGreen = 0x008000;
constexpr uint32_t CentredLine = tfCenter | tfVCenter | tfSingleLine;

int FontPoints(const TCanvas *Canvas)
{
    const int size = Canvas->Font.pointSize();
    return size > 0 ? size : 8;
}

void DrawGlyphButton(TCanvas *Canvas, const QRect &Rect, TColor Fill, const QString &Glyph,
                     bool Pressed)
{
    Canvas->Font.setPointSize(10);
    Canvas->Font.setBold(false);
    Canvas->Brush = {Fill, false};
    Canvas->Pen = {ThemeColors[tciFrameText], 1, Qt::SolidLine};
    Canvas->FontColor = clWhite;
    Canvas->Rectangle(Rect);
    Canvas->TextRect(Rect, Glyph, CentredLine);
    ShadeRectGradient(Canvas, Rect, Pressed ? 54 : 34, 4);
}

void FilledTriangle(TCanvas *Canvas, const QPoint &Tip, int BaseY, int BaseLeft, int BaseRight)
{
    Canvas->Brush = {Canvas->Pen.Color, false};
    Canvas->Polygon({Tip, QPoint(BaseLeft, BaseY), QPoint(BaseRight, BaseY)});
}

} // namespace

void DrawCloseButton(TCanvas *Canvas, const QRect &Rect, bool Pressed)
{
    if (Canvas)
        DrawGlyphButton(Canvas, Rect, clRed, QStringLiteral("X"), Pressed);
}

void DrawCollapseButton(TCanvas *Canvas, const QRect &Rect)
{
    if (Canvas)
        DrawGlyphButton(Canvas, Rect, clRed, QString(QChar(0x25B4)), false);
}

void DrawArrowButton(TCanvas *Canvas, const QRect &Rect, bool Left, bool Pressed)
{
    if (Canvas)
        DrawGlyphButton(Canvas, Rect, clGreen, QString(QChar(Left ? 0x25C4 : 0x25BA)), Pressed);
}

void DrawCheckItem(TCanvas *Canvas, const QRect &Rect, const QString &Text, TColor TextColor,
                   bool Checked, bool Pressed)
{
    if (!Canvas)
        return;
    const int side = Rect.height();
    const QRect box(Rect.x(), Rect.y(), side, side);
    Canvas->Brush = {clGreen, false};
    Canvas->Pen = {ThemeColors[tciFrameText], 1, Qt::SolidLine};
    Canvas->Rectangle(box);
    if (Checked) {
        Canvas->FontColor = clWhite;
        Canvas->TextRect(box, QString(QChar(0x2714)), CentredLine);
    }
    ShadeRectGradient(Canvas, box, Pressed ? 54 : 34, 4);
    Canvas->FontColor = TextColor;
    Canvas->TextRect(RectLTRB(Rect.x() + side + 8, Rect.y(), RectRight(Rect), RectBottom(Rect)),
                     Text, tfLeft | tfVCenter | tfSingleLine);
}

void DrawSmallButtonFace(TCanvas *Canvas, const QRect &Rect, bool Enabled, bool Hot, bool Pressed)
{
    if (!Canvas)
        return;
    if (Pressed) {
        Canvas->Brush = {ThemeColors[tciFrameText], false};
        Canvas->Pen = {ThemeColors[tciFrame], 1, Qt::SolidLine};
        Canvas->FontColor = ThemeColors[tciFrame];
    } else {
        Canvas->Brush = {ThemeColors[tciTitle], false};
        Canvas->Pen = {ThemeColors[tciTitleText], 1, Qt::SolidLine};
        Canvas->FontColor = ThemeColors[tciTitleText];
    }
    Canvas->Rectangle(Rect);
}

void ShadeSmallButton(TCanvas *Canvas, const QRect &Rect, bool Enabled, bool Hot, bool Pressed)
{
    if (Enabled && (Hot || Pressed))
        return;
    ShadeRectGradient(Canvas, Rect, Enabled ? 70 : 50, 4);
}

void DrawTrigModeGlyph(TCanvas *Canvas, const QRect &Rect, int32_t Mode)
{
    if (!Canvas)
        return;
    const int size = FontPoints(Canvas);
    QString letter = QStringLiteral("?");
    if (Mode == 0 || Mode == 1)
        letter = QStringLiteral("T");
    else if (Mode == 2)
        letter = QStringLiteral("s");
    else if (Mode == 3)
        letter = QStringLiteral("A");
    Canvas->TextRect(Rect, letter, CentredLine);
    if (Mode >= 0) {
        // Unicode stand-ins for the symbol font's glyphs: a ring for "always", a bullseye for
        // a configured condition, a cross for "never" and unknown modes.
        char16_t symbol = 0x2715;
        if (Mode == 0)
            symbol = 0x25CB;
        else if (Mode == 2 || Mode == 3)
            symbol = 0x25CE;
        Canvas->Font = MakeFont(QStringLiteral("webdings"), size + 6, Canvas->Font.bold());
        Canvas->TextRect(Rect, QString(QChar(symbol)), CentredLine);
    }
    Canvas->Font.setFamily(MapFontName(QStringLiteral("Arial")));
    Canvas->Font.setPointSize(size);
}

void DrawTrigConditionSymbol(TCanvas *Canvas, const QRect &Rect, int32_t Condition)
{
    if (!Canvas)
        return;
    const QFont savedFont = Canvas->Font;
    const TCanvasBrush savedBrush = Canvas->Brush;
    const int s = FontPoints(Canvas);
    const int h = s / 2;
    const int L = Rect.x(), T = Rect.y(), R = RectRight(Rect), B = RectBottom(Rect);
    const int cx = (L + R) / 2;
    const int cy = (T + B) / 2;

    auto upTriangle = [&] {
        FilledTriangle(Canvas, QPoint(cx, T + 2), T + 2 + h, cx - h, cx - h + s);
    };
    auto downTriangle = [&] {
        FilledTriangle(Canvas, QPoint(cx, B - 2), B - 2 - h, cx - h, cx - h + s);
    };

    switch (Condition) {
    case 0:
    case 1:
    case 5: {
        const QString text = Condition == 0   ? QStringLiteral("1")
                             : Condition == 1 ? QStringLiteral("0")
                                              : QStringLiteral("X");
        Canvas->Font.setBold(true);
        Canvas->Font.setPointSize(s + 4);
        Canvas->TextRect(Rect, text, CentredLine);
        break;
    }
    case 2:
        Canvas->MoveTo(L + 4, B - 4);
        Canvas->LineTo(cx, B - 4);
        Canvas->LineTo(cx, T + 4);
        upTriangle();
        break;
    case 3:
        Canvas->MoveTo(L + 4, T + 4);
        Canvas->LineTo(cx, T + 4);
        Canvas->LineTo(cx, B - 4);
        downTriangle();
        break;
    case 4:
        Canvas->MoveTo(cx, T + 2);
        Canvas->LineTo(cx, B - 2);
        upTriangle();
        downTriangle();
        break;
    case 6:
        Canvas->MoveTo(L + 8, T + 8);
        Canvas->LineTo(R - 8, B - 8);
        Canvas->MoveTo(R - 8, T + 8);
        Canvas->LineTo(L + 8, B - 8);
        Canvas->MoveTo(cx, T + 8);
        Canvas->LineTo(cx, B - 8);
        Canvas->MoveTo(L + 8, cy);
        Canvas->LineTo(R - 8, cy);
        break;
    default:
        break;
    }
    Canvas->Font.setPointSize(savedFont.pointSize());
    Canvas->Font.setBold(savedFont.bold());
    Canvas->Font.setItalic(savedFont.italic());
    Canvas->Brush.Color = savedBrush.Color;
}

void DrawWindowFrameLine(TCanvas *Canvas, const QSize &BoxSize, const QPoint &Pt, bool AtPoint)
{
    if (!Canvas)
        return;
    const int right = AtPoint ? Pt.x() - 1 : BoxSize.width() - 1;
    const int bottom = AtPoint ? Pt.y() - 1 : BoxSize.height() - 1;
    if (right < 0 || bottom < 0)
        return;
    Canvas->Pen = {ThemeColors[tciMarkerText], 1, Qt::SolidLine};
    Canvas->MoveTo(0, bottom);
    Canvas->LineTo(0, 0);
    Canvas->LineTo(right, 0);
    Canvas->Pen.Color = ThemeColors[tciMarker];
    Canvas->MoveTo(right, 0);
    Canvas->LineTo(right, bottom);
    Canvas->LineTo(-1, bottom);
}

void DrawSystemBox(TCanvas *Canvas, const QRect &Rect, const QImage &Icon)
{
    if (!Canvas)
        return;
    Canvas->Brush = {ThemeColors[tciWindow], false};
    Canvas->FontColor = ThemeColors[tciFont];
    Canvas->FillRect(Rect);
    Canvas->Draw(Rect.x() + 2, Rect.y() + 4, Icon);
    DrawSatinFinish(Canvas, Rect);
    Canvas->Pen = {ThemeColors[tciFrame], 1, Qt::SolidLine};
    Canvas->MoveTo(RectRight(Rect) + 1, Rect.y());
    Canvas->LineTo(Rect.x(), Rect.y());
    Canvas->LineTo(Rect.x(), RectBottom(Rect) + 1);
}

void DrawCaptionBox(TCanvas *Canvas, const QRect &Rect, const QString &Text, bool Selected)
{
    if (!Canvas)
        return;
    const TColor fill = Selected ? ThemeColors[tciTitle] : ThemeColors[tciWindow];
    Canvas->Brush = {fill, false};
    Canvas->Pen = {fill, 1, Qt::SolidLine};
    Canvas->FontColor = Selected ? ThemeColors[tciTitleText] : ThemeColors[tciFont];
    Canvas->Rectangle(Rect);
    Canvas->TextRect(Rect, Text, CentredLine);
    DrawSatinFinish(Canvas, Rect);
}

} // namespace kel
