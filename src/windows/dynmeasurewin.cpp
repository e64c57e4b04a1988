/*
 * Shows live measurements of the signal under the mouse, one grid line per selected measurement.
 * Notifications for the window's link group lead to Update, which takes up the hot signal, its
 * group and the time span; RebuildLines then resets the lines to placeholders, and a single-shot
 * timer fills them in, at most one item per tick. A calculation may need several ticks; its
 * half-done state lives in the signal's measure record numbered by the link group, reached through
 * the Measurer hooks. FLines and FResults run parallel to the selection, and FNextItem is the next
 * one to compute, or -1 when done.
 */
#include "windows/dynmeasurewin.h"

#include "core/LAData.h"
#include "core/cfgclass.h"
#include "core/dialogtypes.h"
#include "core/shellglobals.h"
#include "core/tcolor.h"
#include "core/themes.h"
#include "core/timespans.h"
#include "core/timetexts.h"
#include "coreui/animateman.h"
#include "coreui/formpos.h"
#include "coreui/kmprogress.h"
#include "decoding/sigtypeparse.h"
#include "signals/measureitems.h"
#include "signals/sigman.h"
#include "signals/signaltypes.h"
#include "signals/sigtypebool.h"
#include "signals/sigtypebus.h"
#include "windows/WinManClass.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace kel {

namespace {

// Indexed by FGroupIndex, like FSelections; all plot series share the last entry.
const QString kGroupNames[4] = {QStringLiteral("Boolean"), QStringLiteral("Bus"),
                                QStringLiteral("Decoder/Parsed"), QStringLiteral("Active Plot")};

// A number outside the table gives an empty name, so its line starts with the bare colon.
QString itemName(int32_t Item)
{
    return Item >= 0 && Item < int32_t(TMMitems.size()) ? TMMitems[size_t(Item)].Name : QString();
}

// The waveform window's span runs from entry 17 to entry 18. The size is tested first because the
// list may be shorter than that, and both ends must be available for the span to count.
bool viewSpanAvailable()
{
    return TTimeSpans.size() > 18 && TTimeSpans[17].Available && TTimeSpans[18].Available;
}

} // namespace

// The hooks work on S.Measures, where Record is the link group. The window tests each hook before
// calling it, so a measurer may leave some unset.
TDynMeasurer SignalMeasurer()
{
    TDynMeasurer m;
    m.Measure = [](TSignal &S, int32_t Record, int32_t Item, int32_t Group, int64_t Mask,
                   int64_t Start, int64_t End, QString &Text, int64_t &Time) {
        // The done flag is not passed on; callers learn from Busy whether the calculation has to
        // go on.
        bool done = false;
        S.ComputeMeasurement(0, 0, Start, End, Mask, uint8_t(Group), uint8_t(Item), Record, done,
                             Text, Time);
        // Remembers which item the half-done state belongs to, so that a later tick can continue
        // that item and not mix it with another. A finished calculation leaves -1.
        if (Record >= 0 && Record < int32_t(S.Measures.size()))
            S.Measures[size_t(Record)].Item = S.Measures[size_t(Record)].Resume ? Item : -1;
    };
    m.Busy = [](const TSignal &S, int32_t Record, int32_t &Item) {
        // For a record the signal does not have, Item keeps the caller's value; use it only when
        // the result is true.
        if (Record < 0 || Record >= int32_t(S.Measures.size()))
            return false;
        const TSignalMeasureData &r = S.Measures[size_t(Record)];
        Item = r.Item;
        return r.Resume && r.Item >= 0;
    };
    // Drops a half-done calculation; both fields are reset because Busy reads them together.
    m.ClearBusy = [](TSignal &S, int32_t Record) {
        if (Record >= 0 && Record < int32_t(S.Measures.size())) {
            S.Measures[size_t(Record)].Resume = false;
            S.Measures[size_t(Record)].Item = -1;
        }
    };
    m.Ready = [](const TSignal &S) { return S.StatusCode() == SIGSTAT_READY; };
    return m;
}

Tkmdynameasure::Tkmdynameasure(QWidget *Parent) : Tkmvlineform(Parent) {}

Tkmdynameasure::~Tkmdynameasure()
{
    // Tested because InitWindow makes the timer, not the constructor.
    if (Timer1)
        Timer1->stop();
}

void Tkmdynameasure::InitWindow()
{
    // Made before the base class sets itself up, since Update uses Timer1 without testing it.
    // Single shot means that each tick must ask for the next one, so a slow measurement never
    // piles up ticks.
    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    Tkmvlineform::InitWindow();
    FClassTitle = QStringLiteral("Dynamic Measurements");
    linkable = true;
    SetLinkGroup(0);
    // Hooked up after SetLinkGroup(0), because LinkGroupChanged needs the lockbox and labels,
    // which are only made further down.
    dolinkgroup = [this](int32_t) { LinkGroupChanged(); };
    AutoWidth = true;
    LineMode = true;
    ShowHints = false;
    SetDefaultRowHeight(16);
    MinRowHeight = 16;
    SetDefaultColWidth(184);
    SetColCount(1);
    InitColumn(0, 184);

    auto *status = new QWidget(ClientArea());
    status->setObjectName(QStringLiteral("Panstatus"));
    auto *lay = new QHBoxLayout(status);
    lay->setContentsMargins(0, 0, 0, 0);
    auto *labels = new QVBoxLayout;
    labels->setSpacing(0);
    // Adds a caption and value pair and returns the value label, which takes the spare width and
    // is rewritten by RebuildLines.
    auto row = [&](const QString &Caption, const QString &Value) {
        auto *h = new QHBoxLayout;
        auto *c = new QLabel(Caption, status);
        auto *v = new QLabel(Value, status);
        h->addWidget(c);
        h->addWidget(v, 1);
        labels->addLayout(h);
        return v;
    };
    Labactivesignal = row(QStringLiteral(" Signal:"), QStringLiteral("?"));
    Labmmgroup = row(QStringLiteral(" Group:"), QStringLiteral("?"));
    Labspanmode = row(QStringLiteral(" Span:"), QStringLiteral("None"));
    lay->addLayout(labels, 1);
    LABprogcount = new TkmPieGauge(status);
    LABprogcount->setFixedSize(20, 20);
    // Only a starting value; RebuildLines sets the maximum to the number of selected items.
    LABprogcount->SetMaximum(10);
    lay->addWidget(LABprogcount);
    lockbox = new QWidget(status);
    lockbox->setFixedSize(20, 20);
    // The lockbox is a plain widget without a class of its own: eventFilter both paints it and
    // handles its clicks.
    lockbox->installEventFilter(this);
    lockbox->setCursor(Qt::PointingHandCursor);
    lay->addWidget(lockbox);
    ClientArea()->layout()->addWidget(status);

    Bedit = new QToolButton(this);
    Bedit->setText(QStringLiteral("+"));
    Bedit->setToolTip(QStringLiteral("Select Dynamic Measurements"));
    Bedit->installEventFilter(this);
    AddToolControl(Bedit, 4);
    if (QAction *caption = FindMenuItem(QStringLiteral("MenuCaption1")))
        caption->setText(QStringLiteral("Dynamic Measurements Menu"));
    EditMeasurementSelections1 =
        PopupMenu2->addAction(QStringLiteral("Edit Measurement Selections ..."));
    EditMeasurementSelections1->setObjectName(QStringLiteral("EditMeasurementSelections1"));
    connect(EditMeasurementSelections1, &QAction::triggered, this,
            [this] { EditSelections(QCursor::pos(), FGroup); });
    applyOwnColors();
    FNextItem = 0;
    FComputing = false;
    FGroupIndex = -1;
    Update(false);
    RebuildLines();
}

// The base class may ask for colours before InitWindow has built the status panel. The gauge is
// made after the labels, so once it exists they do too.
void Tkmdynameasure::applyOwnColors()
{
    if (!LABprogcount)
        return;
    const QColor title = ToQColor(GetThemeColor(tciTitle));
    const QColor text = ToQColor(GetThemeColor(tciTitleText));
    for (QLabel *l : {Labactivesignal, Labmmgroup, Labspanmode}) {
        QWidget *panel = l->parentWidget();
        QPalette p = panel->palette();
        p.setColor(QPalette::Window, title);
        p.setColor(QPalette::WindowText, text);
        panel->setPalette(p);
        panel->setAutoFillBackground(true);
    }
    LABprogcount->SetColors(GetThemeColor(tciWindow), GetThemeColor(tciFont));
}

void Tkmdynameasure::ApplyColorScheme()
{
    applyOwnColors();
    Tkmvlineform::ApplyColorScheme();
}

void Tkmdynameasure::DoCommand(int32_t) {}

// FSignal is a plain pointer that can outlive its signal. It is only compared here, not
// dereferenced, so the test also works for a deleted signal; call it before using FSignal after
// control has been elsewhere. The hot signal counts even when the manager's list does not hold it.
bool Tkmdynameasure::signalAlive() const
{
    if (!FSignal)
        return false;
    const TSigMan *m = SigMan();
    return m && (m->HotSignal == FSignal || m->IndexOfSignal(FSignal) >= 0);
}

// Only stores the lists; the lines follow with the next RebuildLines.
void Tkmdynameasure::SetSelections(const std::array<std::vector<int32_t>, 4> &Selections)
{
    FSelections = Selections;
}

// Stops the timer first, then either restores it as it was (nothing changed) or takes up the hot
// signal and starts over. With CheckChanges false the signal and span are not compared at all.
void Tkmdynameasure::Update(bool CheckChanges)
{
    const bool wasRunning = Timer1->isActive();
    Timer1->stop();
    const bool wasComputing = FComputing;
    FComputing = false;
    // This test comes before the pending reset, so whoever sets FResetPending must clear FLocked
    // first.
    if (FLocked)
        return;
    // Lets go of the signal without touching it, as it may be gone after a new capture. The timer
    // stays stopped, and a later Update takes up the hot signal afresh.
    if (FResetPending) {
        FSignal = nullptr;
        RebuildLines();
        FResetPending = false;
        SetNeedRepaint(true);
        return;
    }
    // Continues an unfinished run at the 10 ms pace; a run that had already ended is not started
    // again.
    auto resume = [&] {
        Timer1->setInterval(10);
        FComputing = wasComputing;
        if (wasRunning)
            Timer1->start();
    };
    if (!CheckChanges) {
        resume();
        return;
    }
    if (!signalAlive())
        FSignal = nullptr;
    TSigMan *m = SigMan();
    TSignal *hot = m ? m->HotSignal : nullptr;
    int64_t mask = 0, start = 0, end = 0;
    int32_t group = DMG_NONE;
    if (hot) {
        mask = hot->BitMask;
        const bool plot = hot->ShowAsPlot && hot->HasPlots();
        const int32_t series = std::clamp<int32_t>(m->HotSeries, 0, 3);
        // Boolean signals stay in their group even when plotted. A bus or parsed signal shown as a
        // plot gets one group per series: series 2 gives DMG_PLOT + 2.
        if (dynamic_cast<TBoolSig *>(hot))
            group = DMG_BOOLEAN;
        else if (dynamic_cast<TBusSig *>(hot))
            group = plot ? DMG_PLOT + series : DMG_BUS;
        else if (dynamic_cast<TParsedSignal *>(hot))
            group = plot ? DMG_PLOT + series : DMG_PARSED;
        // Mode 2 measures the quick measure span and mode 1 the waveform window; otherwise both
        // ends start from zero.
        if (FRequestedMode == 2) {
            start = hot->QuickMeasureStart;
            end = hot->QuickMeasureEnd;
        } else if (FRequestedMode == 1 && viewSpanAvailable()) {
            start = TTimeSpans[17].Time;
            end = TTimeSpans[18].Time;
        }
        // Cuts the span to the captured data: a window of -50 to 400 over a capture of 0 to 300 is
        // measured from 0 to 300.
        start = std::max(start, CaptureFirstTime);
        end = std::min(end, CaptureLastTime);
    }
    // Same signal, span, group and mask: the results so far stay and the run goes on. Without this
    // test each repeated notification would reset the lines to dashes.
    if (hot && hot == FSignal && FRequestedMode == FSpanMode && start == FSpanStart &&
        end == FSpanEnd && group == FGroup && mask == FMask) {
        resume();
        return;
    }
    const int32_t record = LinkGroup();
    // A half-done calculation on the same signal covers the old span; continuing it would mix two
    // spans in one result.
    if (hot && hot == FSignal && (start != FSpanStart || end != FSpanEnd) && record >= 0 &&
        record <= 3 && Measurer.ClearBusy)
        Measurer.ClearBusy(*hot, record);
    // These fields must be set before RebuildLines, which reads them, and they are what the next
    // Update compares with.
    FGroup = group;
    FSpanStart = start;
    FSpanEnd = end;
    FMask = mask;
    FSpanMode = FRequestedMode;
    FGroupIndex = -1;
    FSignal = hot;
    RebuildLines();
    SetNeedRepaint(true);
    int32_t busyItem = -1;
    const bool busy =
        hot && record >= 0 && record <= 3 && Measurer.Busy && Measurer.Busy(*hot, record, busyItem);
    // A half-done calculation goes on after 10 ms. Otherwise the wait is 50 ms, and since each
    // change restarts it, a mouse sweeping over many signals does not start a calculation on each.
    Timer1->setInterval(busy ? 10 : 50);
    Timer1->start();
}

void Tkmdynameasure::setNotice(const QString &Text)
{
    if (FLines.size() == 1)
        FLines[0] = Text;
    else
        FLines = QStringList{Text};
}

// Brings labels, lines, results and gauge in line with the state taken up by Update, without
// measuring anything. FResults starts with one NoValue entry for the notice line and grows to the
// selection's size when there are items to compute.
void Tkmdynameasure::RebuildLines()
{
    FResults.assign(1, NoValue);
    // Mode 1 without an available window span is shown as None.
    const bool viewSpan = FSpanMode == 1 && viewSpanAvailable();
    const QString spanText = FSpanMode == 2 ? QStringLiteral("Quick Measure")
                             : viewSpan     ? QStringLiteral("Waveform Window")
                                            : QStringLiteral("None");
    auto gaugeFull = [this] { LABprogcount->SetProgress(LABprogcount->Maximum()); };
    if (FSignal) {
        QString name;
        FSignal->GetFullName(name);
        Labactivesignal->setText(name);
        Labspanmode->setText(spanText);
        if (FGroup == DMG_NONE) {
            setNotice(QStringLiteral("No Measurements"));
            Labmmgroup->setText(QStringLiteral("None"));
        } else {
            // Folds the plot groups into one selection: DMG_PLOT + 2 uses the entry at DMG_PLOT.
            // FGroup itself keeps the series, which the measurement needs.
            FGroupIndex = FGroup < DMG_PLOT ? FGroup : DMG_PLOT;
            Labmmgroup->setText(kGroupNames[FGroupIndex]);
            const std::vector<int32_t> &sel = FSelections[size_t(FGroupIndex)];
            if (sel.empty()) {
                setNotice(QStringLiteral("Click to Select..."));
                gaugeFull();
            } else if (CaptureDataValid) {
                FLines.clear();
                for (int32_t item : sel)
                    FLines << itemName(item) + QStringLiteral(": - ");
                FResults.assign(sel.size(), NoValue);
                // Restarts the run at the first item; after finish() it would otherwise stay at -1
                // and the next tick would end at once.
                FNextItem = 0;
                LABprogcount->SetMaximum(int32_t(sel.size()));
                LABprogcount->SetProgress(0);
            } else {
                setNotice(QStringLiteral("No Data..."));
                gaugeFull();
            }
        }
    } else {
        // Clears the remembered state so that it describes no signal; FSpanMode stays, as the span
        // label still shows it.
        FGroup = DMG_NONE;
        FMask = 0;
        FSpanStart = FSpanEnd = 0;
        FGroupIndex = -1;
        setNotice(CaptureDataValid ? QStringLiteral("Mouse not over a signal..")
                                   : QStringLiteral("No Data..."));
        Labactivesignal->setText(QStringLiteral("?"));
        Labmmgroup->setText(QStringLiteral("?"));
        Labspanmode->setText(spanText);
        gaugeFull();
    }
    SetRowCount(int32_t(FLines.size()));
}

void Tkmdynameasure::finish()
{
    // With FNextItem at -1 a later tick ends at once, until RebuildLines sets it back to 0.
    FComputing = false;
    LABprogcount->SetProgress(LABprogcount->Maximum());
    FNextItem = -1;
}

// Makes one measuring step and builds the line from it. When the signal is not ready the value
// stays a dash and Time stays NoValue. After a step that leaves the record busy the line is
// provisional, and the caller must not store it.
void Tkmdynameasure::measureItem(int32_t Item, QString &Line, int64_t &Time)
{
    Time = NoValue;
    if (!FSignal || FGroup == DMG_NONE) {
        Line = QStringLiteral("?");
        return;
    }
    QString value = QStringLiteral("-");
    if (CaptureDataValid && Measurer.Ready && Measurer.Ready(*FSignal) && Measurer.Measure)
        Measurer.Measure(*FSignal, LinkGroup(), Item, FGroup, FMask, FSpanStart, FSpanEnd, value,
                         Time);
    Line = itemName(Item) + QStringLiteral(": ") + value;
}

// Makes one step of the run and rearms itself, so the user interface stays responsive between
// steps.
void Tkmdynameasure::Timer1Timer()
{
    Timer1->stop();
    if (AppClosing || BeingDestroyed())
        return;
    // The signal may have been deleted since the last tick, so this must come before any use of
    // it.
    if (!signalAlive())
        FSignal = nullptr;
    if (CaptureProcessing || !CaptureDataValid || !FSignal || FGroup == DMG_NONE ||
        FGroupIndex < 0) {
        finish();
        return;
    }
    const std::vector<int32_t> &sel = FSelections[size_t(FGroupIndex)];
    if (sel.empty())
        return;
    FComputing = true;
    // The lines are those of the selection the signal was taken up with.
    const int32_t count = std::min<int32_t>(int32_t(sel.size()), int32_t(FLines.size()));
    // Also ends a run whose FNextItem was set to -1 by finish().
    if (FNextItem < 0 || FNextItem >= count) {
        finish();
        return;
    }
    const int32_t record = LinkGroup();
    // Measure records are used for link groups 0 to 3 only.
    if (record < 0 || record > 3) {
        finish();
        return;
    }
    const int32_t next = sel[size_t(FNextItem)];
    int32_t busyItem = -1;
    const bool busy = Measurer.Busy && Measurer.Busy(*FSignal, record, busyItem);
    // The record may still hold another item's half-done calculation. That one is finished first
    // and its result dropped: with next 4 and busy item 7, ticks go to 7 until it is done, and the
    // following tick starts 4.
    const int32_t item = busy && busyItem != next ? busyItem : next;
    QString line;
    int64_t time = NoValue;
    measureItem(item, line, time);
    const bool stillBusy = Measurer.Busy && Measurer.Busy(*FSignal, record, busyItem);
    // While an item is unfinished the gauge circles to show activity: with a maximum of 3 it goes
    // 2, 3, 0, 1. Once a step completes, it shows the position in the selection.
    if (stillBusy)
        LABprogcount->SetProgress(
            LABprogcount->Progress() >= LABprogcount->Maximum() ? 0 : LABprogcount->Progress() + 1);
    else
        LABprogcount->SetProgress(FNextItem);
    // Stores only a finished result of the item that was due; in the other cases FNextItem stays
    // and the next tick tries again.
    if (!stillBusy && item == next) {
        FLines[FNextItem] = line;
        FResults[size_t(FNextItem)] = time;
        SetNeedRepaint(true);
        ++FNextItem;
    }
    if (FNextItem < count)
        Timer1->start(10);
    else
        finish();
}

// For the messages handled here WParam is the link group, and those of other groups are ignored; a
// new capture concerns every group.
void Tkmdynameasure::HandleNotify(TMessage &Msg)
{
    if (ProjectLoading)
        return;
    const int32_t group = LinkGroup();
    switch (Msg.Msg) {
    case WM_KM_NEWCAPTURE:
        FResetPending = true;
        // Unlocked before Update, which would otherwise return before it reaches the reset.
        FLocked = false;
        lockbox->update();
        if (FSignal && signalAlive() && group >= 0 && group <= 3 && Measurer.ClearBusy)
            Measurer.ClearBusy(*FSignal, group);
        Update(true);
        break;
    case WM_KM_VIEWSPANCHANGED:
    case WM_KM_HOTSIGNALCHANGED:
        if (Msg.WParam == group)
            Update(true);
        break;
    case WM_KM_MOUSETIMECHANGED:
        // The mouse time matters only to the quick measure span, so the other modes skip the work.
        if (FSpanMode == 2 && Msg.WParam == group)
            Update(true);
        break;
    case WM_KM_DYNMEASURE:
        if (Msg.WParam == group) {
            // The mode is the low byte of LParam: 0x102 requests mode 2. Update moves it to
            // FSpanMode once it is taken up.
            FRequestedMode = Msg.LParam & 0xFF;
            Update(true);
        }
        break;
    case WM_KM_DYNMEASURELOCK:
        if (Msg.WParam == group)
            ToggleLock();
        break;
    default:
        Tkmvlineform::HandleNotify(Msg);
        break;
    }
}

// The same reset as for a new capture: the window shows no signal until a later notification
// brings one.
void Tkmdynameasure::LinkGroupChanged()
{
    FResetPending = true;
    FLocked = false;
    lockbox->update();
    const int32_t group = LinkGroup();
    if (FSignal && signalAlive() && group >= 0 && group <= 3 && Measurer.ClearBusy)
        Measurer.ClearBusy(*FSignal, group);
    Update(true);
}

// Unlocking returns to the waveform window span whatever mode was set before, so a quick measure
// has to be requested again.
void Tkmdynameasure::ToggleLock()
{
    FLocked = !FLocked;
    if (!FLocked) {
        FRequestedMode = 1;
        Update(true);
    }
    lockbox->update();
}

void Tkmdynameasure::lockboxClick()
{
    ToggleLock();
    // Only an unlock by click is announced to the link group. The lock message calls ToggleLock
    // directly and so sends nothing back.
    if (!FLocked)
        if (auto *wm = dynamic_cast<TWinMan *>(WinMan))
            wm->SendToWindows(WM_KM_DYNMEASURELOCKED, LinkGroup(), 0);
}

void Tkmdynameasure::lockboxPaint()
{
    QPainter p(lockbox);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(lockbox->rect(), ToQColor(GetThemeColor(tciTitle)));
    const QColor c = ToQColor(GetThemeColor(tciTitleText));
    // A padlock: the shackle closed when locked, swung open when not.
    const QRectF body(5, 9, 10, 8);
    p.setPen(QPen(c, 1.5));
    p.setBrush(Qt::NoBrush);
    const QRectF shackle(6.5, 3, 7, 10);
    // drawArc counts in sixteenths of a degree, so 180 * 16 is the upper half of the ellipse. The
    // open shackle is the same arc moved 4 right and 1 up.
    if (FLocked)
        p.drawArc(shackle, 0, 180 * 16);
    else
        p.drawArc(shackle.translated(4, -1), 0, 180 * 16);
    p.setBrush(c);
    p.drawRect(body);
}

bool Tkmdynameasure::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == lockbox) {
        // Qt allows painting on a widget only during its paint event, so lockboxPaint must be
        // called from here alone; elsewhere use lockbox->update().
        if (Event->type() == QEvent::Paint) {
            lockboxPaint();
            return true;
        }
        if (Event->type() == QEvent::MouseButtonRelease) {
            lockboxClick();
            return true;
        }
    }
    if (Watched == Bedit && Event->type() == QEvent::MouseButtonRelease) {
        auto *m = static_cast<QMouseEvent *>(Event);
        if (m->button() == Qt::LeftButton)
            EditSelections(Bedit->mapToGlobal(QPoint(0, Bedit->height())), FGroup);
        return true;
    }
    return Tkmvlineform::eventFilter(Watched, Event);
}

void Tkmdynameasure::SelectMeasurements()
{
    EditSelections(Bedit->mapToGlobal(QPoint(0, Bedit->height())), FGroup);
}

void Tkmdynameasure::EditSelections(const QPoint &Point, int32_t Group)
{
    TDMedit dlg(this);
    // Opens the dialog on the signal's group, or on the first one without a group; plot groups are
    // capped to the shared plot entry.
    dlg.LoadSelections(FSelections, Group == DMG_NONE ? 0 : std::min(Group, int32_t(DMG_PLOT)));
    QPoint at;
    FitFormPosToWorkArea(Point, &dlg, at);
    dlg.move(at);
    TAniman *a = Animan();
    // Without an animation manager the dialog runs by itself, and its result is mapped to the same
    // two codes.
    const int result = a ? a->ShowModal(dlg) : (dlg.exec() == QDialog::Accepted ? mrOk : mrCancel);
    if (result == mrOk) {
        FSelections = dlg.Selections();
        Update(true);
    }
}

// Splits at the first colon, which stays with the name: "Name: 5 ns" gives "Name:" and "5 ns", and
// later colons stay in the value. A notice without a colon is all name.
void Tkmdynameasure::SplitLine(const QString &Line, QString &Name, QString &Value)
{
    const int colon = Line.indexOf(QLatin1Char(':'));
    if (colon < 0) {
        Name = Line;
        Value.clear();
        return;
    }
    Name = Line.left(colon + 1);
    Value = Line.mid(colon + 1).trimmed();
}

void Tkmdynameasure::PaintLine(int32_t Line, int32_t, QPainter &Canvas, QRect &Rect)
{
    if (Line >= RowCount)
        return;
    const QColor back = ToQColor(GetThemeColor(Line % 2 ? tciWindow : tciSignalBG));
    Canvas.setBrush(back);
    Canvas.setPen(back);
    const QRect r = Rect.adjusted(6, 0, 0, 0);
    if (FLines.isEmpty()) {
        Canvas.drawRect(r);
        Canvas.setPen(ToQColor(GetThemeColor(tciFont)));
        Canvas.drawText(r, Qt::AlignLeft | Qt::AlignVCenter,
                        QStringLiteral("No Measurements Selected"));
        return;
    }
    // A result with a time gets a rounded box, which marks the rows where a click jumps to that
    // time.
    const bool hasValue = Line < int32_t(FResults.size()) && FResults[size_t(Line)] != NoValue;
    if (hasValue) {
        Canvas.fillRect(r, back);
        Canvas.setPen(ToQColor(GetThemeColor(tciFont)));
        Canvas.setRenderHint(QPainter::Antialiasing);
        Canvas.drawRoundedRect(QRectF(r).adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
        Canvas.setRenderHint(QPainter::Antialiasing, false);
    } else {
        // Qt draws the outline of a QRect one pixel beyond its width and height, hence the -1.
        Canvas.drawRect(r.adjusted(0, 0, -1, -1));
    }
    QString name, value;
    SplitLine(Line < FLines.size() ? FLines[Line] : QString(), name, value);
    const QFontMetrics fm = Canvas.fontMetrics();
    const QRect inner = r.adjusted(8, 0, -8, 0);
    // The value is laid out first and the name gets the rest: of 200 pixels, a value of 60 leaves
    // 136 after the 4 pixel gap. A value filling the line leaves the name no width, not a negative
    // one.
    const QString shownValue = fm.elidedText(value, Qt::ElideRight, inner.width());
    const int valueWidth = fm.horizontalAdvance(shownValue);
    Canvas.setPen(ToQColor(GetThemeColor(tciFont)));
    const int flags = Qt::AlignVCenter | Qt::TextSingleLine;
    Canvas.drawText(inner, flags | Qt::AlignRight, shownValue);
    const QRect nameRect(inner.left(), inner.top(), std::max(0, inner.width() - valueWidth - 4),
                         inner.height());
    Canvas.drawText(nameRect, flags | Qt::AlignLeft,
                    fm.elidedText(name, Qt::ElideRight, nameRect.width()));
}

void Tkmdynameasure::GridMouseMove(QWidget *, Qt::KeyboardModifiers, int X, int Y)
{
    const int32_t row = HotRow;
    if (row >= 0 && row < int32_t(FResults.size()) && FResults[size_t(row)] != NoValue) {
        CRTbox->setCursor(Qt::PointingHandCursor);
        QString t;
        FormatTimeValue(false, t, FResults[size_t(row)]);
        const QString hint = QStringLiteral("@") + t;
        // Compared first so that the hint is not shown anew at each mouse move within the row.
        if (CRTbox->toolTip() != hint) {
            CRTbox->setToolTip(hint);
            ShowHintAt(CRTbox, hint, X, Y);
        }
    } else {
        CRTbox->unsetCursor();
        // Clearing the text also makes the hint appear again on return to the same row.
        CRTbox->setToolTip(QString());
    }
}

void Tkmdynameasure::GridMouseDown(QWidget *, Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y)
{
    const int32_t row = CurRow;
    // A row with a time centres on it; other rows, notices included, open the selection dialog at
    // the mouse.
    if (row >= 0 && row < int32_t(FResults.size()) && FResults[size_t(row)] != NoValue) {
        Setcentertime(FResults[size_t(row)]);
        return;
    }
    EditSelections(CRTbox->mapToGlobal(QPoint(X, Y)), FGroup);
}

void Tkmdynameasure::SaveToCfg(Tcfg &Cfg, const QString &Prefix)
{
    Tkmvlineform::SaveToCfg(Cfg, Prefix);
    Cfg.AddBool(Prefix + QStringLiteral("DynaMode"), FDynaMode);
    if (!FDynaMode)
        Cfg.AddStr(Prefix + QStringLiteral("sigtext"), FSigText);
    // The key is the group number followed by the item's position: the third item of group 1 is
    // "selgroup12", and the group's size is "selgroup1count".
    for (int g = 0; g < 4; ++g) {
        const QString key = Prefix + QStringLiteral("selgroup") + QString::number(g);
        const std::vector<int32_t> &sel = FSelections[size_t(g)];
        Cfg.AddInt64(key + QStringLiteral("count"), int64_t(sel.size()));
        for (size_t j = 0; j < sel.size(); ++j)
            Cfg.AddInt64(key + QString::number(j), sel[j]);
    }
}

void Tkmdynameasure::LoadFromCfg(const Tcfg &Cfg, const QString &Prefix)
{
    Tkmvlineform::LoadFromCfg(Cfg, Prefix);
    FDynaMode = Cfg.ReadFlag(Prefix + QStringLiteral("DynaMode"), true);
    if (!FDynaMode)
        FSigText = Cfg.ReadStr(Prefix + QStringLiteral("sigtext"), QString());
    // Stands for an absent key, so that a stored -1 is not taken for one.
    constexpr int64_t missing = std::numeric_limits<int64_t>::min();
    for (int g = 0; g < 4; ++g) {
        const QString name = QStringLiteral("selgroup") + QString::number(g);
        // The limit keeps a damaged count from causing an endless loop of reads.
        const int64_t count = std::clamp<int64_t>(
            Cfg.ReadInt64(Prefix + name + QStringLiteral("count"), 0), 0, MeasureItemCount * 4);
        std::vector<int32_t> &sel = FSelections[size_t(g)];
        sel.clear();
        for (int64_t j = 0; j < count; ++j) {
            int64_t v = Cfg.ReadInt64(Prefix + name + QString::number(j), missing);
            // An item absent under the window's prefix is looked up without it; if that fails too,
            // -1 makes the test below skip it.
            if (v == missing)
                v = Cfg.ReadInt64(name + QString::number(j), -1);
            // Missing items are skipped, and so are numbers no measurement has.
            if (v < 0 || v >= MeasureItemCount)
                continue;
            sel.push_back(int32_t(v));
        }
    }
}

} // namespace kel
