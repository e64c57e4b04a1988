#include "windows/toolstrip.h"

#include <algorithm>

namespace kel {

TAlign ChooseToolbarSide(bool Autobar, TAlign HostAlign, uint8_t Baralign, int Width, int Height)
{
    auto side = static_cast<TAlign>(std::min<uint8_t>(Baralign, uint8_t(TAlign::alCustom)));
    if (!Autobar)
        return side;
    if (HostAlign != TAlign::alClient && HostAlign != TAlign::alNone)
        return HostAlign;
    if (side == TAlign::alClient || side == TAlign::alNone)
        side = Width > 2 * Height ? TAlign::alTop : TAlign::alLeft;
    return side;
}

TToolFlow FlowToolControls(const std::vector<QSize> &Sizes, int Available, bool Horizontal)
{
    TToolFlow flow;
    if (Sizes.empty())
        return flow;
    int largeW = 0, largeH = 0;
    for (const QSize &s : Sizes) {
        largeW = std::max(largeW, s.width());
        largeH = std::max(largeH, s.height());
    }
    int x = 0, y = 0;
    if (Horizontal) {
        const int limit = std::max(Available, largeW);
        for (const QSize &s : Sizes) {
            if (x > 0 && x + s.width() > limit) {
                x = 0;
                y += largeH;
            }
            flow.Positions.emplace_back(x, y);
            x += s.width();
        }
        flow.Extent = largeH + y;
    } else {
        const int limit = std::max(Available, largeH);
        int right = 0;
        for (const QSize &s : Sizes) {
            if (y > 0 && y + s.height() > limit) {
                y = 0;
                x = right;
            }
            flow.Positions.emplace_back(x, y);
            right = std::max(right, x + s.width());
            y += s.height();
        }
        flow.Extent = right;
    }
    return flow;
}

} // namespace kel
