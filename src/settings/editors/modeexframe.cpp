/*
 * Shows a stretch of the capture as a small waveform preview with its own zoom and scroll
 * position, starting from those of the main view. SetView must come first, since commands and
 * recentring do nothing without a view. Buttons and the scroll bar lead through DoCommand,
 * SetCentre or SetZoom to setWindow, which keeps Start, Centre, End and Span consistent;
 * UpdateRange then extends the signal's range, notifies the owner, updates the label and requests
 * a repaint. Painting rebuilds Bitmap from that window. FParrot repeats commands while a button or
 * the scroll thumb is held.
 */
#include "settings/editors/modeexframe.h"

#include "core/LAData.h"
#include "core/capturescale.h"
#include "core/timetexts.h"
#include "core/utils_geometry.h"
#include "core/zoomtable.h"
#include "coreui/themebutton.h"
#include "settings/editors/sigedittheme.h"
#include "signals/marker.h"
#include "signals/signaltypes.h"
#include "waveview/kmwavegridwin.h"
#include "waveview/wavetimeaxis.h"
#include "windows/cfgeditframes.h"
#include "windows/parrot.h"

#include <QLabel>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace kel {

// The centre from which a scroll bar drag is measured. It is a single variable, so all frames of
// this kind share it.
int64_t PreviewDragOrigin = 0;

namespace {
constexpr int32_t kDivisions = 10;
// Capture ends for recentring.
int64_t clampToCapture(int64_t T)
{
    // std::clamp needs its lower bound first, so the two ends are sorted in case they are stored
    // the other way round.
    return std::clamp(T, std::min(CaptureFirstTime, CaptureLastTime),
                      std::max(CaptureFirstTime, CaptureLastTime));
}
} // namespace

// Rounds to the nearest integer, ties to the even one: 5/2 gives 2 and 7/2 gives 4. C++ division
// truncates toward zero, so a negative remainder is shifted up first: -5/2 starts as q -2, r -1,
// becomes q -3, r 1, and the tie moves the odd -3 to -2. Den must be positive.
int64_t RoundHalfEven(int64_t Num, int64_t Den)
{
    int64_t q = Num / Den;
    int64_t r = Num % Den;
    if (r < 0) {
        r += Den;
        --q;
    }
    // Num = q * Den + r with 0 <= r < Den.
    const int64_t twice = 2 * r;
    if (twice > Den || (twice == Den && (q & 1)))
        ++q;
    return q;
}

int64_t PreviewMinSpan(int32_t SamplePeriodTicks)
{
    // Each of the ten divisions covers at least one sample period; a period of 20 ticks gives a
    // minimum span of 200. A period of 0 or less counts as 1.
    return int64_t(kDivisions) * std::max(1, SamplePeriodTicks);
}

int32_t PreviewZoomStep(int32_t Index, int32_t CurrentIndex, int64_t MinSpan, int64_t &Span)
{
    // The direction of the change, 1, -1 or 0, is passed on to the zoom table with the index, so
    // CurrentIndex must still be the old step.
    const int32_t direction = Index > CurrentIndex ? 1 : (Index < CurrentIndex ? -1 : 0);
    int32_t index = std::max(0, Index);
    Span = kDivisions * ZoomIndexToTime(index, direction);
    // Steps up until the span reaches the minimum or the table ends; at the last step a span below
    // MinSpan is accepted.
    while (Span < MinSpan && index < kZoomSteps - 1) {
        NextZoomIndex(index);
        Span = kDivisions * ZoomIndexToTime(index, 1);
    }
    return index;
}

// Finds the first zoom step whose division is at least a tenth of Width: 1000 ticks look for a
// step of 100 or more. Widths up to 70, including 0, take step 0, and widths beyond the table take
// the last step.
int32_t PreviewRangeStep(int64_t Width)
{
    if (Width <= 70)
        return 0;
    const int64_t perDivision = Width / kDivisions;
    for (int32_t i = 0; i < kZoomSteps; ++i) {
        // The lookup gets a copy, so the loop counter keeps its value whatever the call does to
        // its argument.
        int32_t probe = i;
        if (ZoomIndexToTime(probe, 0) >= perDivision)
            return i;
    }
    return kZoomSteps - 1;
}

Tmodeframe1::Tmodeframe1(QWidget *Parent, TParrot *Parrot) : QFrame(Parent), FParrot(Parrot)
{
    setObjectName(QStringLiteral("modeframe1"));
    setFixedSize(648, 86);
    SigEditColour(this);
    LabWaveNumber = new QLabel(QStringLiteral("WaveForm View: 1"), this);
    LabWaveNumber->setObjectName(QStringLiteral("LabWaveNumber"));
    LabWaveNumber->setGeometry(4, 8, 150, 18);
    labcenter = new QLabel(QStringLiteral("@"), this);
    labcenter->setObjectName(QStringLiteral("labcenter"));
    labcenter->setGeometry(156, 8, 170, 18);
    const auto tool = [this](const char *Name, const char *Text, const char *Hint, int X) {
        auto *b = new TNudgeButton(this);
        b->setObjectName(QLatin1String(Name));
        b->setText(QLatin1String(Text));
        b->setToolTip(QLatin1String(Hint));
        b->setGeometry(X, 2, 30, 30);
        return b;
    };
    ToolButton2 = tool("ToolButton2", "[Z]", "Zoom Max. In/Out", 330);
    ToolButton1 = tool("ToolButton1", "Z", "Zoom In/Out", 360);
    ToolButton7 = tool("ToolButton7", "|<>|", "Start/End of Data", 390);
    ToolButton8 = tool("ToolButton8", "<<>>", "Scroll 1 Screen (Left/Right)", 420);
    ToolButton9 = tool("ToolButton9", "<>", "Scroll 1 Div. (Left/Right)", 450);
    ScrollBar3 = new QScrollBar(Qt::Horizontal, this);
    ScrollBar3->setObjectName(QStringLiteral("ScrollBar3"));
    // The bar works like a spring-loaded lever: 50 is the rest position, the distance from it is
    // the scroll amount, and it is put back to 50 after use.
    ScrollBar3->setRange(0, 100);
    ScrollBar3->setPageStep(0);
    ScrollBar3->setValue(50);
    ScrollBar3->setGeometry(484, 8, 160, 18);
    Modetext = new QLabel(QStringLiteral("Mode Name"), this);
    Modetext->setObjectName(QStringLiteral("Modetext"));
    Modetext->setGeometry(4, 40, 110, 40);
    Modetext->setWordWrap(true);
    ModeBox1 = new TOurPaintBox(this);
    ModeBox1->setObjectName(QStringLiteral("ModeBox1"));
    ModeBox1->setGeometry(116, 36, 528, 48);
    // The bitmap has the size of the paint box, so a mouse X can be used directly as a bitmap
    // column in XToTime.
    Bitmap = QImage(ModeBox1->size(), QImage::Format_RGB32);
    Bitmap.fill(Qt::black);
    ModeBox1->OnPaint = [this](QPainter &P) {
        PaintBitmap();
        P.drawImage(0, 0, Bitmap);
    };
    ModeBox1->OnMouseUp = [this](QWidget *, Qt::MouseButton, Qt::KeyboardModifiers, int X, int) {
        SetCentre(XToTime(X));
    };

    // Left and right mouse button each get a command code for DoCommand. Only buttons wired with
    // Repeats go on firing while held; the jump to smallest or full zoom gains nothing from
    // repetition.
    const auto wire = [this](TNudgeButton *B, int32_t L, int32_t R, bool Repeats) {
        B->OnPress = [=, this](Qt::MouseButton Btn) { buttonPress(B, Btn, L, R, Repeats); };
        B->OnRelease = [=, this](Qt::MouseButton Btn) { buttonRelease(B, Btn, L, R); };
    };
    wire(ToolButton2, 25, 26, false);
    wire(ToolButton1, 23, 24, true);
    wire(ToolButton8, 19, 20, true);
    wire(ToolButton9, 17, 18, true);
    ToolButton7->OnPress = [this](Qt::MouseButton) { ToolButton7->setDown(true); };
    ToolButton7->OnRelease = [this](Qt::MouseButton B) { dataEnds(B); };
    connect(ScrollBar3, &QAbstractSlider::actionTriggered, this,
            [this](int Action) { ScrollBarAction(Action, ScrollBar3->sliderPosition()); });
    connect(ScrollBar3, &QAbstractSlider::sliderReleased, this, [this] {
        // Position 50 stops a running repeat and stores the reached centre as the new drag origin;
        // only then is the thumb moved back.
        ScrollBarAction(QAbstractSlider::SliderNoAction, 50);
        FSettingBar = true;
        ScrollBar3->setValue(50);
        FSettingBar = false;
    });
}

// End is computed from Start rather than from Centre, so the window is exactly Span wide for odd
// spans too: centre 100 and span 5 give 98 to 103. It neither clamps nor repaints.
void Tmodeframe1::setWindow(int64_t C)
{
    Centre = C;
    Start = Centre - RoundHalfEven(Span, 2);
    End = Start + Span;
}

void Tmodeframe1::SetView(Twavegridwin *View)
{
    if (!View)
        return;
    FView = View;
    const TWaveTimeAxis &axis = View->Axis();
    ViewCentre = axis.CenterTime;
    ViewSpan = axis.Span;
    ViewStart = axis.ViewStart;
    ViewEnd = ViewStart + ViewSpan;
    ViewZoom = axis.ZoomIndex;
    const bool data = Signal && Signal->CapturePresent();
    // A large capture is previewed from its beginning with the main view's span, then fitted to
    // the range the signal reports: all of it if it is no longer than the span, otherwise the
    // first span of it. An empty range keeps the window just set.
    if (LargeCapture && data) {
        Start = CaptureFirstTime;
        Span = ViewSpan;
        Centre = Start + RoundHalfEven(Span, 2);
        End = Start + Span;
        Zoom = ViewZoom;
        int64_t first = 0, last = 0;
        int32_t lastIndex = 0;
        Signal->GetPreviewRange(first, last, Pending, lastIndex);
        if (last - first > 0) {
            if (Span >= last - first)
                ZoomToRange(last, first);
            else
                ZoomToRange(first + Span, first);
        }
    } else {
        if (data)
            Signal->ProcessingLimit = Signal->Buffer()->Count - 1;
        Centre = ViewCentre;
        Span = ViewSpan;
        Start = ViewStart;
        End = ViewEnd;
        Zoom = ViewZoom;
    }
    UpdateRange(false);
}

void Tmodeframe1::GotoReference()
{
    SetCentre(ViewCentre);
}

void Tmodeframe1::DoCommand(int32_t Code)
{
    if (!FView)
        return;
    // The step is changed in a copy because SetZoom compares it with the old Zoom to find the
    // direction.
    int32_t z = Zoom;
    switch (Code) {
    case 17:
        ScrollDivisions(-1);
        break;
    case 18:
        ScrollDivisions(1);
        break;
    case 19:
        // Five of the ten divisions, so the window moves by half its span.
        ScrollDivisions(-5);
        break;
    case 20:
        ScrollDivisions(5);
        break;
    case 23:
        PrevZoomIndex(z);
        SetZoom(z);
        break;
    case 24:
        NextZoomIndex(z);
        SetZoom(z);
        break;
    case 25:
        SetZoom(0);
        break;
    case 26:
        ZoomToRange(CaptureLastTime, CaptureFirstTime);
        break;
    default:
        break;
    }
}

// Zooms about the current centre. The resulting step can be higher than Index, since the span is
// held at ten samples or more where the table allows it.
void Tmodeframe1::SetZoom(int32_t Index)
{
    int64_t span = 0;
    Zoom = PreviewZoomStep(Index, Zoom, PreviewMinSpan(SamplePeriod), span);
    Span = span;
    setWindow(Centre);
    UpdateRange(true);
}

// Accepts the ends in either order: 900 and 100 give width 800, centre 500 and a step of at least
// 80 per division. The window can therefore be wider than the range. Centre must be set first,
// because SetZoom builds the window around it.
void Tmodeframe1::ZoomToRange(int64_t A, int64_t B)
{
    const int64_t lower = std::max(std::min(A, B), -TimeLimit);
    const int64_t upper = std::min(std::max(A, B), TimeLimit);
    const int64_t width = upper - lower;
    Centre = lower + RoundHalfEven(width, 2);
    SetZoom(PreviewRangeStep(width));
}

void Tmodeframe1::SetCentre(int64_t Time)
{
    if (!FView || !Signal || !Signal->CapturePresent())
        return;
    // Only the centre is held inside the capture, so near its ends the window can extend up to
    // half a span beyond the data.
    setWindow(clampToCapture(Time));
    UpdateRange(true);
}

void Tmodeframe1::ScrollDivisions(int32_t N)
{
    if ((N > 0 && Centre >= ViewTimeLimit) || (N < 0 && Centre <= -ViewTimeLimit))
        return;
    // Ties to even round alike in both directions, so a step back cancels a step forward: a span
    // of 25 moves by 2 either way.
    SetCentre(Centre + RoundHalfEven(Span * N, kDivisions));
}

// Returns -1 for a time outside the window, a missing view or a scale that is not positive, and
// callers skip drawing on it. With 2 ticks per pixel, a time 300 after Start lands on column 150.
int32_t Tmodeframe1::TimeToX(double TimePerPixel, int64_t Time) const
{
    const int64_t t = std::clamp(Time, -TimeLimit, TimeLimit);
    if (!FView || TimePerPixel <= 0)
        return -1;
    const int64_t d = t - Start;
    if (d < 0 || d > Span)
        return -1;
    return int32_t(std::nearbyint(double(d) / TimePerPixel));
}

int64_t Tmodeframe1::XToTime(int32_t X) const
{
    const int w = std::max(1, Bitmap.width());
    // The inverse of TimeToX: a span of 5280 over 528 columns is 10 ticks each, so X 100 is Start
    // + 1000.
    return Start + int64_t(std::nearbyint(double(Span) / w * X));
}

void Tmodeframe1::UpdateRange(bool Repaint)
{
    if (Signal)
        Signal->ExtendPreviewRange(Repaint, End);
    if (OnRangeChanged)
        OnRangeChanged(this);
    QString t;
    FormatTimeValueFull(t, true, Centre);
    labcenter->setText(QStringLiteral("@ ") + t);
    if (Repaint)
        RepaintBox();
}

void Tmodeframe1::RepaintBox()
{
    ModeBox1->update();
}

void Tmodeframe1::ScrollBarAction(int Action, int Q)
{
    if (!FView)
        return;
    const auto back = [this] {
        FSettingBar = true;
        // Qt emits actionTriggered before it turns the slider position into the value, so the
        // position has to be reset as well, or the step would be applied after this handler
        // returns.
        ScrollBar3->setSliderPosition(50);
        ScrollBar3->setValue(50);
        FSettingBar = false;
    };
    switch (Action) {
    case QAbstractSlider::SliderSingleStepSub:
        DoCommand(17);
        back();
        return;
    case QAbstractSlider::SliderSingleStepAdd:
        DoCommand(18);
        back();
        return;
    case QAbstractSlider::SliderPageStepSub:
        DoCommand(19);
        back();
        return;
    case QAbstractSlider::SliderPageStepAdd:
        DoCommand(20);
        back();
        return;
    default:
        break;
    }
    // Ignores changes the frame makes to the bar itself while putting it back to 50.
    if (FSettingBar)
        return;
    const auto repeat = [this](int32_t Code) {
        if (FParrot)
            FParrot->StartRepeat(
                Code, false, [this](int32_t C) { DoCommand(C); }, this);
    };
    // At either end of the bar the drag distance is used up, so scrolling continues by repeating
    // one division at a time.
    if (Q >= 100) {
        repeat(18);
        back();
    } else if (Q <= 0) {
        repeat(17);
        back();
    } else if (Q == 50) {
        if (FParrot)
            FParrot->StopRepeat();
        PreviewDragOrigin = Centre;
    } else {
        const int64_t step = Span / kDivisions;
        if (FParrot && FParrot->Active()) {
            FParrot->StopRepeat();
            // Taking the thumb off an end stops the repeat and moves the origin so that the drag
            // carries on from where the repeat arrived: at 98 the origin plus 48 steps is exactly
            // Centre, and 99 is one division further. The low end mirrors this at 2.
            PreviewDragOrigin = Q > 50 ? Centre - 48 * step : Centre + 48 * step;
        }
        // The thumb position is measured from a fixed origin, not added to the last centre: with a
        // span of 1000, position 53 means origin + 300 however often it is reported.
        SetCentre(PreviewDragOrigin + int64_t(Q - 50) * step);
    }
}

void Tmodeframe1::buttonPress(TNudgeButton *B, Qt::MouseButton Button, int32_t Left, int32_t Right,
                              bool Repeats)
{
    B->setDown(true);
    if (!FParrot)
        return;
    if (Repeats && (Button == Qt::LeftButton || Button == Qt::RightButton))
        FParrot->StartRepeat(
            Button == Qt::LeftButton ? Left : Right, false, [this](int32_t C) { DoCommand(C); },
            this);
    else
        FParrot->StopRepeat(); // clears the fired flag
}

void Tmodeframe1::buttonRelease(TNudgeButton *B, Qt::MouseButton Button, int32_t Left,
                                int32_t Right)
{
    // The flag must be read before StopRepeat clears it. If the repeat has already fired, the
    // release adds no further step; a short click, or a frame without FParrot, runs the command
    // here once.
    const bool fired = FParrot && FParrot->Fired();
    if (FParrot)
        FParrot->StopRepeat();
    B->setDown(false);
    if (fired)
        return;
    if (Button == Qt::LeftButton)
        DoCommand(Left);
    else if (Button == Qt::RightButton)
        DoCommand(Right);
}

void Tmodeframe1::dataEnds(Qt::MouseButton Button)
{
    ToolButton7->setDown(false);
    if (!Signal)
        return;
    // The left button goes to the signal's first edge, the right one to the end of the capture;
    // SetCentre clamps both.
    if (Button == Qt::LeftButton)
        SetCentre(Signal->GetFirstEdgeTime());
    else if (Button == Qt::RightButton)
        SetCentre(CaptureLastTime);
}

void Tmodeframe1::PaintBitmap()
{
    if (!FView || !Signal || Bitmap.isNull())
        return;
    const QRect box(0, 0, Bitmap.width(), Bitmap.height());
    const QColor frame = ToQColor(GetThemeColor(tciFrame));
    {
        // This painter lives in its own block because Qt allows one active painter per image, and
        // DrawPreview draws into the same Bitmap next. The background and centre line thus lie
        // beneath the waveform.
        QPainter p(&Bitmap);
        p.setPen(QPen(frame, 2));
        p.setBrush(ToQColor(GetThemeColor(tciWindow)));
        p.drawRect(box.adjusted(1, 1, -1, -1));
        const double perPixel = double(Span) / Bitmap.width();
        const int32_t cx = TimeToX(perPixel, Centre);
        if (cx >= 0) {
            p.setPen(QPen(ToQColor(GetThemeColor(tciGrid)).lighter(150), 3, Qt::DotLine));
            p.drawLine(cx, 0, cx, box.bottom());
        }
    }
    TWaveDrawParams params;
    params.TimeSpan = Span;
    params.StartTime = Start;
    params.Radix = DisplayMode;
    QRect r;
    InflateRectSides(box, -2, 2, 2, -4, r);
    Signal->DrawPreview(Bitmap, params, r);
    // Markers are drawn after the waveform to stay visible on top of it, and the thicker frame
    // comes last to cover whatever reached the border.
    QPainter p(&Bitmap);
    const double perPixel = double(Span) / Bitmap.width();
    if (TMarkers *markers = FView->Model().Markers) {
        for (int32_t i = 0; i < markers->Count(); ++i) {
            const TMarker *m = markers->GetMarker(i);
            if (!m || !m->enabled)
                continue;
            const int32_t x = TimeToX(perPixel, m->time);
            if (x < 0)
                continue;
            p.setPen(QPen(ToQColor(m->color), 1, Qt::DashLine));
            p.drawLine(x, 0, x, box.bottom());
        }
    }
    p.setPen(QPen(frame, 4));
    p.setBrush(Qt::NoBrush);
    p.drawRect(box.adjusted(2, 2, -2, -2));
}

} // namespace kel
