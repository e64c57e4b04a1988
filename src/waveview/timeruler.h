#pragma once

#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace kel {

class TCanvas;
class TMarkers;
class TWaveTimeAxis;

// How the ruler divides a screen: one tick per sample when a division holds fewer than ten
// samples and the samples per screen are even, else 100 ticks with medium and major ones.
struct TRulerScheme
{
    bool PerSample = false;
    int32_t Count = 100;     // ticks per screen
    long double Spacing = 0; // ticks between two ticks
    int32_t MajorEvery = 10; // ticks from one major tick to the next
};

TRulerScheme RulerTickScheme(int64_t Span, int64_t SamplePeriod, int32_t TimeScale);

inline constexpr int32_t RulerMinorTick = 6;
inline constexpr int32_t RulerMediumTick = 10;
inline constexpr int32_t RulerMajorTick = 14;
inline constexpr int32_t MarkerFlagWidth = 16;

struct TRulerTick
{
    int32_t X = 0;
    int32_t Length = RulerMinorTick;
    int64_t Offset = 0; // time from the centre
    bool Label = false; // a labelled major tick
};

// The ticks of the ruler, leftwards from the centre time first, then rightwards.
std::vector<TRulerTick> RulerTicks(const TWaveTimeAxis &Axis, const TRulerScheme &Scheme);

// The label of a tick: the offset from the centre, "+" before rightward ones.
QString RulerLabel(int64_t Offset);

struct TRulerLabel
{
    QRect Box; // text width + 8 wide, centred on the tick, its bottom at Bottom
    QString Text;
};
// The labels of the labelled ticks, in the ticks' order, leaving out each one whose box would
// come closer than RulerLabelGap to one already kept: in a narrow view labels never overlap,
// and those nearer the centre stay.
inline constexpr int32_t RulerLabelGap = 4;
std::vector<TRulerLabel> RulerLabels(const std::vector<TRulerTick> &Ticks,
                                     const std::function<int32_t(const QString &)> &TextWidth,
                                     int32_t Bottom, int32_t Height);

// The text of the time-per-division box: "<time>/Div" and "(<n> Screens)" with the capture's
// length in screens.
QString RulerDivisionText(int64_t Span);
QString RulerScreensText(int64_t FirstTime, int64_t LastTime, int64_t Span);

// What the ruler draws besides the axis.
struct TRulerInputs
{
    TMarkers *Markers = nullptr;
    int32_t ActiveMarker = 0; // the view's active marker index
    int32_t HotMarker = -1;   // the marker under the mouse in the ruler
    bool CaptureValid = false;
    int64_t FirstTime = 0; // the capture's first and last time
    int64_t LastTime = 0;
};

// Paints the header cell of the waveform column.
void PaintTimeRuler(TCanvas &Canvas, const QRect &Cell, TWaveTimeAxis &Axis,
                    const TRulerInputs &In);

} // namespace kel
