#pragma once

// The simple-trigger pop-up of one signal: a row per signal (or per channel group of a
// decoded or merged signal) with one cell per channel, and a selector of the six conditions
// that appears where the mouse hovers. The row layout and the hover rules are plain
// functions so that they can be checked without a window.

#include "windows/flyingformnm.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <array>
#include <vector>

namespace kel {

class TOurPaintBox;
class TSigMan;
class TSignal;
class TthemeButton;

// One cell: the channel (bus row) or the whole mask (single-cell row).
struct TColDat
{
    int64_t Mask = 0;
    int32_t Bit = 0;
    uint8_t Condition = 5;
};

struct TrowDat
{
    QRect Rect;
    int64_t Mask = 0;
    int64_t LowBit = 0; // one-bit masks
    int64_t HighBit = 0;
    QString Label;
    int32_t LabelWidth = 120;
    int32_t CellsLeft = 150;
    int32_t CellsEnd = 0;
    int32_t Width = 0;
    bool Single = true;
    std::vector<TColDat> Cols;
};

// Adds a row at Y (which moves on to the next row) and returns its width.
int32_t AddSimpleTriggerRow(std::vector<TrowDat> &Rows, int32_t &Y, int64_t Mask,
                            const QString &Label, bool BusShaped);
// The rows of a signal, by its type and status; Y ends at the content height.
void BuildSimpleTriggerRows(TSignal *Signal, std::vector<TrowDat> &Rows, int32_t &Y);

enum TSmpArea : int32_t
{
    smpNone = 0,
    smpLabel = 1, // a bus row's label or the gap before its cells
    smpCell = 2,
    smpAll = 3,
};

struct TSmpHit
{
    int32_t Row = -1;
    int32_t Area = smpNone;
    int32_t Cell = -1;
    bool operator==(const TSmpHit &) const = default;
};

// What lies under (X, Y) of the paint surface.
TSmpHit HitSimpleTriggerRows(const std::vector<TrowDat> &Rows, int32_t X, int32_t Y);

// Where the six condition buttons stand for a target: their first button's position, the
// step between buttons, and the mask they act on.
struct TSmpSelector
{
    bool Shown = false;
    bool Vertical = false;
    bool OnAll = false;
    QPoint Origin;
    int64_t Mask = 0;
};
TSmpSelector SimpleTriggerSelector(const std::vector<TrowDat> &Rows, const TSmpHit &Hit);

class TFlySmpCfg : public TFlyFormNM
{
public:
    TFlySmpCfg(TSigMan *Manager, TSignal *Signal, QWidget *Parent = nullptr);

    void UpdateCaption() override;
    void GetContentSize(int32_t &Width, int32_t &Height) override;
    void doOnBeforePopup() override;

    void FormShow();
    void ConboxPaint(QPainter &Canvas);
    void ConboxMouseMove(int32_t X, int32_t Y);
    void SelBtn0Click(TthemeButton *Button);

    const std::vector<TrowDat> &Rows() const { return FRows; }
    const TSmpSelector &Selector() const { return FSel; }
    // The condition the selector shows (6: the channels differ, none selected).
    uint8_t SelectorCondition() const { return FSelCondition; }
    TSignal *Signal() const { return FSignal; }

    TOurPaintBox *Conbox = nullptr;
    std::array<TthemeButton *, 6> SelBtn{};

protected:
    void showEvent(QShowEvent *Event) override;

private:
    void readConditions();
    void placeButtons();
    uint8_t conditionOf(int64_t Mask, const TrowDat &Row, bool Whole) const;

    TSigMan *FMan;
    TSignal *FSignal;
    std::vector<TrowDat> FRows;
    int32_t FHeight = 0;
    TSmpHit FHover;
    TSmpSelector FSel;
    uint8_t FSelCondition = 5;
    bool FSignalIsBoolean = false;
};

} // namespace kel
