#include "core/shading.h"

#include "core/themes.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace kel {

namespace {

using Lut = std::array<uint8_t, 256>;

Lut FactorLut(double f)
{
    Lut lut{};
    for (int v = 0; v < 256; ++v)
        lut[v] = static_cast<uint8_t>(std::clamp(std::nearbyint(v * f), 0.0, 255.0));
    return lut;
}

// Copies the visible part of Rect into WorkBitmap, maps every byte through the table that
// lutFor(row, column) gives for its position inside Rect, and copies it back.
template <class LutFor>
void ShadeThroughWorkBitmap(TCanvas *Canvas, const QRect &Rect, LutFor lutFor)
{
    if (!Canvas || WorkBitmap.isNull())
        return;
    QPoint offset;
    QImage part = Canvas->CopyRect(Rect, &offset);
    if (part.isNull())
        return;
    // A scaled painter covers more device pixels than Rect has positions: each device
    // pixel takes the table of the position it belongs to.
    const QRect device = Canvas->Painter()->deviceTransform().mapRect(Rect);
    auto logical = [](int d, int length, int deviceLength) {
        return std::clamp(static_cast<int>(int64_t{d} * length / deviceLength), 0, length - 1);
    };
    WorkBitmap = std::move(part);
    for (int y = 0; y < WorkBitmap.height(); ++y) {
        uchar *line = WorkBitmap.scanLine(y);
        const int row = logical(y + offset.y(), Rect.height(), device.height());
        for (int x = 0; x < WorkBitmap.width(); ++x) {
            const Lut &lut = lutFor(row, logical(x + offset.x(), Rect.width(), device.width()));
            uchar *px = line + 3 * x;
            px[0] = lut[px[0]];
            px[1] = lut[px[1]];
            px[2] = lut[px[2]];
        }
    }
    Canvas->PutImage(device.topLeft() + offset, WorkBitmap);
}

int32_t LimitPercent(int32_t Percent)
{
    return std::clamp(Percent, 1, 99);
}

} // namespace

void DimRect(TCanvas *Canvas, const QRect &Rect, int32_t Percent)
{
    if (!Canvas)
        return;
    if (WorkBitmap.isNull())
        CreateThemeBitmaps();
    Percent = LimitPercent(Percent);
    Lut lut{};
    for (int v = 0; v < 256; ++v)
        lut[v] = GetRValue(ScaleColor(static_cast<TColor>(v), Percent));
    ShadeThroughWorkBitmap(Canvas, Rect, [&](int, int) -> const Lut & { return lut; });
}

void ShadeRectGradient(TCanvas *Canvas, const QRect &Rect, int32_t Percent, int32_t FadeRows)
{
    Percent = LimitPercent(Percent);
    FadeRows = std::max(FadeRows, 1);
    const double base = Percent / 100.0;
    const double step = (100 - Percent) / 100.0 / FadeRows;
    std::vector<Lut> rows;
    for (int r = 0; r <= FadeRows && r < Rect.height(); ++r)
        rows.push_back(FactorLut(base + step * (FadeRows - r)));
    const Lut below = FactorLut(base);
    ShadeThroughWorkBitmap(Canvas, Rect, [&](int row, int) -> const Lut & {
        return row < static_cast<int>(rows.size()) ? rows[row] : below;
    });
}

void ShadeRectEdges(TCanvas *Canvas, const QRect &Rect, int32_t Percent, int32_t EdgeWidth)
{
    Percent = LimitPercent(Percent);
    const int W = Rect.width();
    const double base = Percent / 100.0;
    const double step = EdgeWidth > 0 ? (100 - Percent) / 100.0 / EdgeWidth : 0.0;
    std::vector<Lut> columns(static_cast<size_t>(std::max(W, 0)));
    for (int i = 0; i < W; ++i) {
        double f = base;
        if (i < EdgeWidth)
            f = base + (EdgeWidth - i) * step;
        else if (i >= W - EdgeWidth)
            f = base + (EdgeWidth + i - W) * step;
        columns[i] = FactorLut(f);
    }
    ShadeThroughWorkBitmap(Canvas, Rect,
                           [&](int, int column) -> const Lut & { return columns[column]; });
}

void DrawSatinFinish(TCanvas *Canvas, const QRect &Rect)
{
    if (GradientMode != 0)
        return;
    const int third = Rect.height() / 3;
    ShadeRectGradient(Canvas, Rect.adjusted(0, third, 0, 0), 65, third);
}

} // namespace kel
