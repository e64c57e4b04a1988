#pragma once

#include "signals/signaltypes.h"

#include <span>

namespace kel {

// The single-channel signal: its row is a line between a high and a low level. It builds
// the display index of its transitions after every capture.
class TBoolSig : public TSignal
{
public:
    explicit TBoolSig(const QString &TypeName = QString(), bool HasPlots = false);

    void ClearData() override;
    void ProcessCapture() override;
    bool EditProperties(QWidget *Owner, bool &Changed, int32_t X, int32_t Y) override;
    int64_t FindEdge(int32_t Direction, int64_t Time) override;
    void DrawWave(const QRect &Row, QPainter &Canvas, const TWaveDrawParams &Params) override;
    int32_t GetBitCount() override;
    uint8_t GetSigType() override;
    int32_t GetQuickMeasureCount() override;
    void GetQuickMeasureText(int32_t Record, int32_t ItemId, QString &Text, int64_t From,
                             int64_t To) override;
    int32_t GetQuickMeasureId(int32_t Index) override;
};

// Free address space (physical memory on this platform) that building a display index
// leaves to the capture store: 75 MiB.
constexpr int64_t DisplayIndexMemoryReserve = 78643200;

// Rebuilds the display index of a signal from the current capture (Boolean and bus
// signals). The index is cleared first, so a signal that is not ready, or a machine with
// too little free memory, never keeps the index of an earlier capture. Out of memory while
// building keeps the entries made so far. While the signal's editor previews it, the walk
// stops early and the processing limit becomes the entry it reached, so the editor's close
// knows the whole capture is still to be processed.
void BuildDisplayIndex(TSignal &Signal);
void ClearDisplayIndex(TSignal &Signal);

// The property editor of Boolean and bus signals (through SignalHooks): True unless it was
// cancelled; a failure beeps and gives False.
bool EditSignalProperties(TSignal &Signal, QWidget *Owner, bool &Changed, int32_t X, int32_t Y);

// One entry of a quick-measure list: measurement id and name.
struct TQuickMeasureItem
{
    uint8_t Id;
    const char *Name;
};

// The text of a quick-measure item: name, ": " and the measured value, or name and ": - "
// when nothing was measured. Ids outside the list give an empty text.
void QuickMeasureItemText(TSignal &Signal, std::span<const TQuickMeasureItem> Items, uint8_t Source,
                          int32_t Record, int32_t ItemId, QString &Text, int64_t From, int64_t To);

} // namespace kel
