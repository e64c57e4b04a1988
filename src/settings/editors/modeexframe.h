#pragma once

// The preview strip of the signal property editor: the signal being edited drawn over a time
// window of its own, taken from a waveform view once and then zoomed, scrolled and recentred
// by its toolbar, its scroll bar and a click, without touching the view. Every change of the
// window lets the signal decode far enough to cover it, raises OnRangeChanged and repaints.
//
// Times are capture ticks; the smallest span is 10 sample periods (SamplePeriod, in ticks).
// The window arithmetic is in the plain functions below (round() halves to even).

#include <QFrame>
#include <QImage>
#include <cstdint>
#include <functional>

class QLabel;
class QScrollBar;

namespace kel {

class TNudgeButton;
class TOurPaintBox;
class TParrot;
class TSignal;
class Twavegridwin;

// Num / Den rounded to the nearest integer, halves to the even neighbour (Den > 0).
int64_t RoundHalfEven(int64_t Num, int64_t Den);
// The smallest span of the strip: 10 sample periods (ticks).
int64_t PreviewMinSpan(int32_t SamplePeriodTicks);
// Zoom step for a requested Index (SetZoom): below 0 becomes 0; coarser steps while the span
// (10 divisions) is below MinSpan. Span receives the span of the step taken.
int32_t PreviewZoomStep(int32_t Index, int32_t CurrentIndex, int64_t MinSpan, int64_t &Span);
// Zoom step that shows a range of Width ticks: 0 up to 70, else the first step whose division
// is at least Width div 10.
int32_t PreviewRangeStep(int64_t Width);

class Tmodeframe1 : public QFrame
{
public:
    // Parrot: the auto-repeat driver of the held toolbar buttons and scroll bar (may be null).
    Tmodeframe1(QWidget *Parent, TParrot *Parrot);

    void SetView(Twavegridwin *View);
    void GotoReference();
    void DoCommand(int32_t Code);
    void SetZoom(int32_t Index);
    void ZoomToRange(int64_t A, int64_t B);
    void SetCentre(int64_t Time);
    void ScrollDivisions(int32_t N);
    int32_t TimeToX(double TimePerPixel, int64_t Time) const;
    int64_t XToTime(int32_t X) const;
    void UpdateRange(bool Repaint);
    // The scroll bar's action (QAbstractSlider::SliderAction) at thumb position Q.
    void ScrollBarAction(int Action, int Q);
    // Paints the bitmap and copies it to the box.
    void PaintBitmap();
    void RepaintBox();

    TSignal *Signal = nullptr;
    int32_t DisplayMode = 0;
    bool Pending = false;
    std::function<void(Tmodeframe1 *)> OnRangeChanged;

    // The view's window as copied when binding.
    int64_t ViewCentre = 0, ViewSpan = 0, ViewStart = 0, ViewEnd = 0;
    int32_t ViewZoom = 0;
    // The strip's own window.
    int64_t Centre = 0, Span = 0, Start = 0, End = 0;
    int32_t Zoom = 0;
    QImage Bitmap;

    QLabel *LabWaveNumber;
    QLabel *labcenter;
    QLabel *Modetext;
    TOurPaintBox *ModeBox1;
    QScrollBar *ScrollBar3;
    TNudgeButton *ToolButton1, *ToolButton2, *ToolButton7, *ToolButton8, *ToolButton9;

    Twavegridwin *View() const { return FView; }

private:
    void setWindow(int64_t C);
    void buttonPress(TNudgeButton *B, Qt::MouseButton Button, int32_t Left, int32_t Right,
                     bool Repeats);
    void buttonRelease(TNudgeButton *B, Qt::MouseButton Button, int32_t Left, int32_t Right);
    void dataEnds(Qt::MouseButton Button);

    Twavegridwin *FView = nullptr;
    TParrot *FParrot = nullptr;
    bool FSettingBar = false;
};

// The scroll bar's drag origin, one for the program.
extern int64_t PreviewDragOrigin;

} // namespace kel
