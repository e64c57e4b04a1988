#pragma once

#include "waveview/floatingnote.h"

#include <QPointer>
#include <QTimer>
#include <limits>

namespace kel {

class TSignal;

// The quick-measurement note: computes the quick measurements of one signal over a time
// range item by item on timer ticks, so the user interface stays responsive.
class TQMnotes : public TNoteForm
{
    Q_OBJECT

public:
    explicit TQMnotes(QWidget *Owner = nullptr);
    ~TQMnotes() override;

    // The signals' measurement slot the note uses: the link group 0..3, else 4.
    void SetMeasureSlot(int32_t LinkGroup);
    void ShowMeasure(const QPoint &Point, TSignal *Signal, int64_t Start, int64_t End, bool Force);
    void StartMeasure(const QPoint &Point, TSignal *Signal, int64_t Start, int64_t End);
    void Timer1Timer();
    // Forgets the signal and stops the timer (closing or freeing the note).
    void Stop();

    // Capture data and its range (the view fills them before each call).
    bool DataValid = false;
    int64_t DataStart = 0;
    int64_t DataEnd = 0;

    QTimer *Timer1 = nullptr;
    QPoint Anchor;
    TSignal *Signal = nullptr;
    int64_t RangeStart = std::numeric_limits<int64_t>::max();
    int64_t RangeEnd = std::numeric_limits<int64_t>::min();
    int32_t Slot = 4;
    int32_t ItemCount = 0;
    int32_t ItemIndex = 0;
    bool Running = false;
    int32_t WorkingId = -1;
};

} // namespace kel
