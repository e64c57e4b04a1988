/*
 * Measures one signal over a time range and shows the results in a floating note, a step per timer
 * tick. ShowMeasure limits the range to the captured data and, when signal or range changed, has
 * StartMeasure reset the state and fill in placeholder lines. Timer1Timer then works on the item
 * at ItemIndex, writes its text into Lines and rearms the single-shot timer until the last line is
 * done.
 */
#include "waveview/QMnoteform.h"

#include "signals/signaltypes.h"

namespace kel {

TQMnotes::TQMnotes(QWidget *Owner) : TNoteForm(Owner)
{
    MinTextWidth = 65;
    MaxTextWidth = 300;
    Title = QStringLiteral("Quick Measure - No Signal");
    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    Timer1->setInterval(200);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

TQMnotes::~TQMnotes()
{
    Stop();
}

// Signal is a raw pointer that the ticks follow, so this must run before the signal is freed.
void TQMnotes::Stop()
{
    Timer1->stop();
    Signal = nullptr;
    Running = false;
}

void TQMnotes::SetMeasureSlot(int32_t LinkGroup)
{
    Slot = LinkGroup >= 0 && LinkGroup <= 3 ? LinkGroup : 4;
}

void TQMnotes::ShowMeasure(const QPoint &Point, TSignal *S, int64_t Start, int64_t End, bool Force)
{
    const bool wasRunning = Timer1->isActive();
    Timer1->stop();
    if (S && DataValid) {
        // Clamped before the comparison because the stored range is clamped too: with data ending
        // at 900, asking for 500 to 950 after 500 to 1000 gives 500 to 900 again and restarts
        // nothing.
        Start = std::max(Start, DataStart);
        End = std::min(End, DataEnd);
        if (Force || S != Signal || Start != RangeStart || End != RangeEnd) {
            StartMeasure(Point, S, Start, End);
            Timer1->start(50);
        } else {
            Timer1->setInterval(10);
            // Resumes pending work only; a finished measurement needs no further tick.
            if (wasRunning)
                Timer1->start();
        }
    } else {
        Signal = nullptr;
        RangeStart = std::numeric_limits<int64_t>::max();
        RangeEnd = std::numeric_limits<int64_t>::min();
        ItemCount = ItemIndex = 0;
        Running = false;
        Lines.clear();
        Title = !DataValid ? QStringLiteral("Quick Measure - No Data to Measure")
                : S        ? QStringLiteral("Quick Measure - None Available")
                           : QStringLiteral("Quick Measure - No Signal");
    }
    ShowAt(Point, true);
}

void TQMnotes::StartMeasure(const QPoint &Point, TSignal *S, int64_t Start, int64_t End)
{
    Anchor = Point;
    Signal = S;
    RangeStart = Start;
    RangeEnd = End;
    ItemCount = S ? S->GetQuickMeasureCount() : 0;
    ItemIndex = 0;
    Running = false;
    WorkingId = -1;
    Lines.clear();
    if (S) {
        QString name;
        S->GetFullName(name);
        Title = QStringLiteral("Quick Measure - ") + name;
        // One placeholder per item gives the note its full height at once and lets ItemIndex
        // address Lines.
        for (int32_t i = 0; i < ItemCount; ++i)
            Lines << QStringLiteral(" ");
        if (ItemCount > 0)
            Lines[0] = QStringLiteral("Calculating.....");
    } else {
        Title = QStringLiteral("Quick Measure - No Signal");
        Lines << QStringLiteral("Nothing to Calculate .....");
    }
}

void TQMnotes::Timer1Timer()
{
    Timer1->stop();
    if (!Signal)
        return;
    if (!Running && ItemCount > 0)
        Running = true;
    if (!Running)
        return;
    if (ItemIndex < 0 || ItemIndex >= ItemCount) {
        Running = false;
        ItemIndex = 0;
        return;
    }
    const int32_t id = Signal->GetQuickMeasureId(ItemIndex);
    if (id < 0) {
        Running = false;
        ItemIndex = 0;
        return;
    }
    // A measurement of another item still in progress in this slot is finished first.
    const bool busy = Signal->Measures[size_t(Slot)].Resume;
    const int32_t computed = busy && WorkingId >= 0 && WorkingId != id ? WorkingId : id;
    WorkingId = computed;
    QString text;
    Signal->GetQuickMeasureText(Slot, computed, text, RangeStart, RangeEnd);
    if (ItemIndex < Lines.size()) {
        // A text is kept only when Resume is clear and the wanted item was computed. With
        // WorkingId 7 left over and id 4, item 7 is stepped, its text dropped and ItemIndex stays,
        // so a later tick computes 4.
        if (!Signal->Measures[size_t(Slot)].Resume && computed == id) {
            Lines[ItemIndex] = text;
            ++ItemIndex;
            WorkingId = -1;
        }
        if (ItemIndex < Lines.size())
            Lines[ItemIndex] = QStringLiteral("Calculating..... ");
        ShowAt(Anchor, true);
    }
    if (ItemIndex < Lines.size())
        Timer1->start(10);
    else
        Running = false;
}

} // namespace kel
