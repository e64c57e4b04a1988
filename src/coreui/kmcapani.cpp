/*
 * Shows the live state of a capture: buffer fill, transitions or bytes, a sample count and, once a
 * save caption arrives, a panel with the save progress. Prepare sets up buttons and labels; after
 * that the caller feeds it through SetValue and SetText, whose kind selects the part to change.
 * The sample estimate depends on earlier values, as it starts only after a non-zero transition
 * count and is held while the buffer stands at 100 percent. The event button, the close box and
 * two keys all end in the same Button1Click handler.
 */
#include "coreui/kmcapani.h"

#include "core/LAData.h"
#include "core/capturescale.h"
#include "core/dialogtypes.h"
#include "core/quantitytexts.h"
#include "core/themes.h"
#include "core/utils_messages.h"
#include "coreui/kmframeline.h"
#include "coreui/kmprogress.h"
#include "coreui/themebutton.h"
#include "platform/clock.h"

#include <QKeyEvent>
#include <QLabel>
#include <cmath>

namespace kel {

namespace {

constexpr int kWidth = 407;
constexpr int kButtonTop = 123;
// The save panel starts at kButtonTop and is 96 high, so it ends at 219 and the button moved to
// 225 clears it by 6 pixels.
constexpr int kGrownTop = 225;

QString countText(bool Brief, int64_t N)
{
    QString s;
    FormatCount(Brief, s, N);
    return s;
}

} // namespace

TkmCaptureAnimate::TkmCaptureAnimate(QWidget *Owner) : Tkmanimate(Owner)
{
    m_draggable = true;
    SetClientSize(kWidth, kButtonTop + 25 + 8);
    windowframeline = new TkmFrameLine(this);
    windowframeline->setGeometry(rect());

    PanTitle = MakePanel(this, QRect(2, 2, kWidth - 4, 22), tciFrame);
    LabTitle =
        MakeLabel(PanTitle, QStringLiteral("  Capture Status"), QRect(2, 0, 370, 22), tciFrameText);
    Bclose = new Tthemeclosex(PanTitle);
    Bclose->setGeometry(kWidth - 24, 3, 16, 16);
    Bclose->OnClick = [this] { EventButton1Click(); };

    PanCounters = MakePanel(this, QRect(8, 28, kWidth - 16, 42), tciWindow);
    labStream =
        MakeLabel(PanCounters, QStringLiteral("Stream Buffer"), QRect(6, 2, 120, 18), tciFont);
    Labstreampercent = MakeLabel(PanCounters, QStringLiteral("0%"), QRect(6, 20, 120, 18), tciFont);
    Labtrans =
        MakeLabel(PanCounters, QStringLiteral("Transistions"), QRect(134, 2, 120, 18), tciFont);
    Labtranscount = MakeLabel(PanCounters, QStringLiteral("0"), QRect(134, 20, 120, 18), tciFont);
    Labsamples = MakeLabel(PanCounters, QStringLiteral("Samples"), QRect(262, 2, 125, 18), tciFont);
    Labsamplecount = MakeLabel(PanCounters, QStringLiteral("0"), QRect(262, 20, 125, 18), tciFont);

    PanBars = MakePanel(this, QRect(8, 74, kWidth - 16, 21), tciFrame);
    ProgressBar1 = new TkmProgressBox(PanBars);
    ProgressBar1->setGeometry(2, 2, kWidth - 20, 17);
    ProgressBar1->SetMaximum(100);

    LabInfo = MakeLabel(this, QString(), QRect(8, 99, kWidth - 16, 20), tciSignal);
    LabInfo->setAutoFillBackground(true);
    QPalette info = LabInfo->palette();
    info.setColor(QPalette::Window, ToQColor(ThemeColors[tciSignalBG]));
    LabInfo->setPalette(info);

    EventButton1 = new TthemeButton(this);
    EventButton1->SetButtonCaption(QStringLiteral("OK"));
    EventButton1->setGeometry((kWidth - 75) / 2, kButtonTop, 75, 25);
    EventButton1->OnClick = [this] { EventButton1Click(); };

    pansave = MakePanel(this, QRect(8, kButtonTop, kWidth - 16, 96), tciFrame);
    LabSaveCaption = MakeLabel(pansave, QStringLiteral("ocSaveCaption"),
                               QRect(0, 0, kWidth - 16, 22), tciFrameText);
    LabSaveCaption->setAlignment(Qt::AlignCenter);
    SaveProgBar = new TkmProgressBox(pansave);
    SaveProgBar->setGeometry(0, 26, kWidth - 16, 17);
    LabSaveStatus = MakeLabel(pansave, QStringLiteral("ocStatusInfo"),
                              QRect(0, 47, kWidth - 16, 20), tciFrameText);
    pansave->hide();
    // The frame line covers the whole client area, so it has to lie beneath its siblings or it
    // could paint over them.
    windowframeline->lower();
}

void TkmCaptureAnimate::resizeEvent(QResizeEvent *Event)
{
    // The window grows when the save panel opens, and the outline has to follow its edge.
    windowframeline->setGeometry(rect());
    Tkmanimate::resizeEvent(Event);
}

void TkmCaptureAnimate::PlaceEventButton(int Top)
{
    EventButton1->move(EventButton1->x(), Top);
    // The height follows from the button: a top of 123 gives 123 + 25 + 8 = 156, and the grown top
    // of 225 gives 258.
    SetClientSize(kWidth, EventButton1->y() + EventButton1->height() + 8);
}

void TkmCaptureAnimate::Prepare()
{
    Tkmanimate::Prepare();
    LabInfo->clear();
    LabSaveCaption->clear();
    if (Options & aoNoButtons) {
        Bclose->hide();
        EventButton1->hide();
        Button1Available = false;
        SetClientSize(kWidth, kButtonTop);
    } else {
        Button1Available = true;
        PlaceEventButton(kButtonTop);
    }
    Reset();
    SetBufferLabels(Options);
}

void TkmCaptureAnimate::Reset()
{
    // The title is built only here, so Message and Detail must be set before Prepare or svReset.
    LabTitle->setText(QStringLiteral("  ") + Message + Detail);
    m_transitions = 0;
    m_estimateStopped = false;
    m_estimateRunning = false;
    Labtranscount->setText(QStringLiteral("0"));
    Labsamplecount->setText(QStringLiteral("0"));
    // SetValue skips an unchanged percentage; -1 makes the 0 that follows count as a change, so
    // bar and label are always rewritten.
    m_percent = -1;
    SetValue(svBufferPercent, 0);
    LabSaveStatus->clear();
    m_saveMax = 0;
    SaveProgBar->SetPosition(-1);
    SetValue(svSavePosition, 0);
}

void TkmCaptureAnimate::SetBufferLabels(int32_t Bits)
{
    // Both bits select the stream texts, and the buffer bit alone the hardware texts. Without the
    // buffer bit the labels stay as they were.
    if ((Bits & aoStreamBuffer) && (Bits & aoStreamTrans)) {
        labStream->setText(QStringLiteral("Stream Buffer"));
        Labtrans->setText(QStringLiteral("Transistions"));
    } else if (Bits & aoStreamBuffer) {
        labStream->setText(QStringLiteral("Hardware Buffer"));
        Labtrans->setText(QStringLiteral("Bytes Used"));
    }
}

void TkmCaptureAnimate::SetSavePosition(int32_t Value)
{
    // The lower limit of 1 keeps the bar's range from being empty before a save has started or
    // when its total is 0.
    SaveProgBar->SetMaximum(qMax(m_saveMax, 1));
    SaveProgBar->SetPosition(Value);
}

void TkmCaptureAnimate::Animate()
{
    // The caption is copied at each animation step, so a change to Button1Caption shows at the
    // next one. Without a handler the button keeps its text.
    if (Button1Click)
        EventButton1->SetButtonCaption(Button1Caption);
}

bool TkmCaptureAnimate::SetValue(uint8_t ValueKind, int32_t Value)
{
    switch (ValueKind) {
    case svReset:
        Reset();
        break;
    case svBufferPercent:
        if (Value != m_percent) {
            m_percent = Value;
            ProgressBar1->SetMaximum(100);
            ProgressBar1->SetPosition(Value);
            Labstreampercent->setText(QString::number(Value) + QStringLiteral("%"));
        }
        break;
    case svTransitions:
        if (Value != m_transitions) {
            m_transitions = Value;
            Labtranscount->setText(countText(true, Value));
        }
        break;
    case svSampleEstimate:
        // A negative value stops the estimate until the next reset. The displayed counts stay,
        // although the stored transition count is cleared.
        if (Value < 0) {
            m_transitions = 0;
            m_estimateStopped = true;
            break;
        }
        // The clock starts at the first estimate call that finds transitions, so time spent
        // waiting for a signal is not counted.
        if (!m_estimateRunning && !m_estimateStopped && m_transitions != 0) {
            m_estimateRunning = true;
            m_estimateStart = TickCount32();
        }
        if (m_estimateRunning && !m_estimateStopped && m_percent != 100) {
            // Elapsed milliseconds are divided by the period, rounded, and only then multiplied,
            // so the estimate moves in whole millions. With SamplePeriod 40 and TimeScale 10 the
            // period is 4, and 501 ms give 125.25, rounded to 125, shown as 125000000 samples. A
            // zero TimeScale counts as 1, and a period that is not positive gives 0.
            const double period = double(SamplePeriod) / (TimeScale != 0 ? TimeScale : 1);
            const double ms = TicksSince(m_estimateStart);
            const int64_t samples = period > 0 ? int64_t(std::nearbyint(ms / period)) * 1000000 : 0;
            Labsamplecount->setText(countText(false, samples));
        }
        break;
    case svFinalSamples:
        // Stopping the estimate first keeps later estimate calls from overwriting the final count,
        // which comes from CaptureSpan and not from Value.
        m_estimateStopped = true;
        Labsamplecount->setText(countText(false, CaptureSpan));
        break;
    case svSaveStart:
        // The total is kept because every later position call sets the bar's maximum from it
        // again.
        m_saveMax = Value;
        SaveProgBar->SetMaximum(qMax(m_saveMax, 1));
        SaveProgBar->Clear();
        LabSaveStatus->clear();
        break;
    case svSavePosition:
        SetSavePosition(Value);
        break;
    case svBufferLabels:
        SetBufferLabels(Value);
        break;
    default:
        break;
    }
    return Finished;
}

bool TkmCaptureAnimate::SetText(uint8_t TextKind, const QString &Text)
{
    switch (TextKind) {
    case stSaveCaption:
        // Only the first caption opens the panel and enlarges the window; later ones just replace
        // the text.
        if (!m_saveShown) {
            m_saveShown = true;
            pansave->show();
            if (Options & aoNoButtons)
                SetClientSize(kWidth, kGrownTop);
            else
                PlaceEventButton(kGrownTop);
        }
        LabSaveCaption->setText(Text);
        break;
    case stSaveStatus:
        LabSaveStatus->setText(Text);
        break;
    case stInfoLine:
        LabInfo->setText(Text);
        break;
    default:
        break;
    }
    return Finished;
}

void TkmCaptureAnimate::EventButton1Click()
{
    if (!Button1Click)
        return;
    EventButton1->SetEnabled(false);
    // Counts the running handler in HandlerDepth and lowers the count on every way out, an
    // exception included. The destructor writes to the window's own field, so the window must
    // still exist when the handler returns.
    struct TDepth
    {
        int32_t &Depth;
        explicit TDepth(int32_t &D) : Depth(D) { ++Depth; }
        ~TDepth() { --Depth; }
    } depth(HandlerDepth);
    Button1Click(this);
}

void TkmCaptureAnimate::keyPressEvent(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_Escape || Event->key() == Qt::Key_S) {
        EventButton1Click();
        Event->accept();
        return;
    }
    Tkmanimate::keyPressEvent(Event);
}

void TkmCaptureAnimate::Dragged()
{
    // The base class calls this after the move, so pos() is already the new place.
    CaptureWindowPos = pos();
}

} // namespace kel
