#include "signals/sigtypebus.h"

#include "core/LAData.h"
#include "core/canvas.h"
#include "core/channelmodes.h"
#include "core/shellglobals.h"
#include "core/timetexts.h"
#include "signals/sigtypebool.h"

#include <QPainter>
#include <algorithm>
#include <iterator>

namespace kel {

namespace {

constexpr TQuickMeasureItem kBusItems[] = {
    {2, "Transition Count"}, {4, "Duration Average"}, {6, "Duration Max"},  {5, "Duration Min"},
    {16, "Value Average"},   {19, "Value Highest"},   {18, "Value Lowest"},
};

constexpr TQuickMeasureItem kPlotItems[] = {
    {29, "Cycle Count"},   {30, "Cycle Period"}, {33, "Cycle Frequency"},
    {16, "Value Average"}, {18, "Value Lowest"}, {19, "Value Highest"},
};

} // namespace

TBusSig::TBusSig(const QString &TypeName_, bool HasPlots) : TSignal(TypeName_, HasPlots)
{
    TypeName = QStringLiteral("Bus");
    ExportFormat = 0; // hex
}

void TBusSig::ClearData()
{
    ClearDisplayIndex(*this);
    TSignal::ClearData();
}

void TBusSig::ProcessCapture()
{
    TSignal::ProcessCapture();
    BuildDisplayIndex(*this);
}

bool TBusSig::EditProperties(QWidget *Owner, bool &Changed, int32_t X, int32_t Y)
{
    return EditSignalProperties(*this, Owner, Changed, X, Y);
}

// Two crossing bus edges in the signal's colour.
void TBusSig::DrawTypeIcon(QPainter &Canvas, const QRect &Rect)
{
    const QRect box = Rect.adjusted(2, 2, -2, -2);
    Canvas.save();
    TCanvas canvas(&Canvas);
    canvas.Pen.Color = clBlack;
    canvas.Brush.Color = BgColor;
    canvas.Rectangle(box);
    // Right and bottom are exclusive, and line ends are not drawn, as on the platform canvas.
    const int left = box.left(), right = RectRight(box);
    const int top = box.top() + 4, bottom = RectBottom(box) - 4;
    const int m = box.left() + box.width() / 2;
    canvas.Pen.Color = Color;
    canvas.MoveTo(left, top);
    canvas.LineTo(m - 2, top);
    canvas.LineTo(m + 2, bottom);
    canvas.LineTo(right, bottom);
    canvas.MoveTo(left, bottom);
    canvas.LineTo(m - 2, bottom);
    canvas.LineTo(m + 2, top);
    canvas.LineTo(right, top);
    Canvas.restore();
}

int32_t TBusSig::GetMaxBits()
{
    return PodCount * ProbesPerPod;
}

int32_t TBusSig::GetChanGroupMaxBits(int32_t Group)
{
    return PodCount * ProbesPerPod;
}

uint8_t TBusSig::GetSigType()
{
    return 1;
}

void TBusSig::GetTypeChar(QChar &Ch)
{
    Ch = QLatin1Char('z');
}

int32_t TBusSig::QuickMeasureAt(int64_t &T1, QString &Text, int64_t &T3, int64_t &T2, int64_t Range,
                                int64_t Time)
{
    if (ShowAsPlot) {
        // The plot statistics measure from the anchor; the view sets the anchor's series.
        QuickAnchorTime = Time;
        QuickAnchorSet = true;
        return 0;
    }
    QuickAnchorSet = false;
    const TLADataBuff *buffer = Buffer();
    if (!buffer || !CaptureDataValid)
        return 0;
    const int32_t r = buffer->MeasureCycleAt(Time, Range, BitMask, T1, T2, T3);
    if (r == 0)
        return 0;
    if (r == 1) {
        FormatTimeValueFull(Text, true, T1);
        return 1;
    }
    // The run the clicked time lies in; a run longer than the 64-bit range saturates.
    int64_t duration = 0;
    if (__builtin_sub_overflow(T2, T1, &duration))
        duration = TimeAfterData;
    FormatTimeValueFull(Text, true, duration);
    return 2;
}

int32_t TBusSig::GetQuickMeasureCount()
{
    return ShowAsPlot ? int32_t(std::size(kPlotItems)) : int32_t(std::size(kBusItems));
}

void TBusSig::GetQuickMeasureText(int32_t Record, int32_t ItemId, QString &Text, int64_t From,
                                  int64_t To)
{
    if (ShowAsPlot)
        QuickMeasureItemText(*this, kPlotItems, uint8_t(3 + std::clamp(QuickAnchorSeries, 0, 3)),
                             Record, ItemId, Text, From, To);
    else
        QuickMeasureItemText(*this, kBusItems, 1, Record, ItemId, Text, From, To);
}

int32_t TBusSig::GetQuickMeasureId(int32_t Index)
{
    if (Index < 0 || Index >= GetQuickMeasureCount())
        return -1;
    return ShowAsPlot ? kPlotItems[Index].Id : kBusItems[Index].Id;
}

} // namespace kel
