#pragma once

// Match condition frames: one signal that a match unit watches and the condition it must meet.
// TMSEpat (each bit 0, 1 or don't care), TMSEedge (rising, falling, either edge or ignored),
// TMSEstable (stays unchanged or ignored) and TMSElogical (the value compared with a typed
// value). The page (trigger/matchedittree.h) creates one per signal entry.
//
// Notes on this unit:
//
// trigger/matcheditframes.h: a frame's own Tcfg holds its entry's lines with the entry prefix
// cut off; it keeps every line it was loaded with, so keys it does not write survive a save.
// U1, U2 (and U3 of the edge frame) are in the signal's own bit numbering, limited to the value
// mask; GetSampleMask spreads them onto channel positions. The state comes from the signal's
// status code; a good state whose clock-domain word differs from the page's word is shown as
// its mismatch variant (red border, hint). A compare text keeps its last good value: what
// ParseValueText cannot read is dropped with a beep. The delete picture asks the page's owner
// to remove the selected frame after the click has been delivered (the picture goes with it).

#include <QFrame>
#include <QPixmap>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;

namespace kel {

class Tcfg;
class TSignal;
class TFbitsel;
class TMSEtree;

// States of a condition frame.
enum TMSEstate : int
{
    msChannelError = 0,
    msParserCfgError,
    msParseError,
    msIgnored,
    msMissingData,
    msDisabled,
    msTiming,
    msStateBoth,
    msStateRising,
    msStateFalling,
    msTimingMismatch,
    msStateBothMismatch,
    msStateRisingMismatch,
    msStateFallingMismatch,
};

// The state shown for a signal's status code and clock-domain word (before the page check).
TMSEstate SignalFrameState(int StatusCode, uint16_t DomainWord);
// The frame hint of a state ("" for a good state).
QString FrameStateHint(int State);
bool IsFrameErrorState(int State);

class TMSEbase : public QFrame
{
public:
    explicit TMSEbase(TMSEtree *Page);
    ~TMSEbase() override;

    virtual void ShowOperator(int Position);
    virtual void SetState(int State);
    virtual void LoadFromCfg();
    virtual void SaveToCfg();
    virtual void RefreshBits();
    virtual void SetU1Mask(int64_t Mask);
    virtual void SetU2Mask(int64_t Mask);
    virtual int64_t GetSampleMask(int Kind) const;
    // An entry stored without masks of its own (a unit stored with only "mask1" and "mask2")
    // takes them from the unit's masks over its signal's channels, before LoadFromCfg.
    virtual void TakeUnitMasks(int64_t Mask1, int64_t Mask2) {}

    void UpdateFromSignal();
    void Select(bool On);

    // Set by the page before loading.
    TSignal *Signal = nullptr;
    int SignalIndex = -1;
    Tcfg &Definition() { return *FDefinition; }
    void SetNameCaption(const QString &Text);
    uint16_t PageWord = 0;

    int HighestBit = 0;
    int64_t ValueMask = 0;
    int64_t U1 = 0, U2 = 0;
    int State = msChannelError;
    QColor BorderColor;
    QString OperatorWord = QStringLiteral("  AND  ");

    QLabel *NameLabel() const { return FName; }
    QLabel *OperatorLabel() const { return FOperator; }
    QLabel *DeleteImage() const { return FDelete; }
    QWidget *Header() const { return FHeader; }

protected:
    void paintEvent(QPaintEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void focusInEvent(QFocusEvent *Event) override;
    // Installs the frame's click and focus handling on W.
    void watch(QWidget *W);
    TMSEtree *FPage;
    QLabel *FStatus = nullptr;
    QLabel *FOperator = nullptr;
    QLabel *FName = nullptr;
    QLabel *FDelete = nullptr;
    QWidget *FHeader = nullptr;

private:
    std::unique_ptr<Tcfg> FDefinition;
};

// The shared body of the three bit-state frames: the grid in its scroll box, the bit labels and
// the set-all buttons.
class TMSEbits : public TMSEbase
{
public:
    TMSEbits(TMSEtree *Page, int States);
    TFbitsel *Grid() const { return FGrid; }
    QLabel *FocusedBitLabel() const { return FFocusBit; }
    QLabel *MsbLabel() const { return FMsb; }
    // The set-all button of a grid state (nullptr when the frame has none).
    QToolButton *SetAllButton(int Index) const;
    // U1 and U2 are grid states 0 and 1 in every bit-state frame.
    void SetU1Mask(int64_t Mask) override;
    void SetU2Mask(int64_t Mask) override;
    void RefreshBits() override;
    int64_t GetSampleMask(int Kind) const override;

protected:
    void leaveEvent(QEvent *Event) override;
    void focusInEvent(QFocusEvent *Event) override;
    // Adds a set-all button; its picture also becomes the grid picture of GridState (-1: none).
    QToolButton *addButton(const QString &Hint, const QPixmap &Picture, int GridState,
                           std::function<void()> Click);
    // The grid for the current signal width, with the labels shown or hidden.
    void layoutGrid();
    TFbitsel *FGrid = nullptr;
    QScrollArea *FBox = nullptr;
    QLabel *FMsb = nullptr, *FLess = nullptr, *FFocusBit = nullptr, *FMore = nullptr,
           *FZero = nullptr;
    std::vector<QToolButton *> FButtons;
    bool FLoading = false;
};

class TMSEedge : public TMSEbits
{
public:
    explicit TMSEedge(TMSEtree *Page);
    void LoadFromCfg() override;
    void SaveToCfg() override;
    void TakeUnitMasks(int64_t Mask1, int64_t Mask2) override;
    void SetU3Mask(int64_t Mask);
    int64_t GetSampleMask(int Kind) const override;
    int64_t U3 = 0;
};

class TMSEpat : public TMSEbits
{
public:
    explicit TMSEpat(TMSEtree *Page);
    void LoadFromCfg() override;
    void SaveToCfg() override;
    void TakeUnitMasks(int64_t Mask1, int64_t Mask2) override;
};

class TMSEstable : public TMSEbits
{
public:
    explicit TMSEstable(TMSEtree *Page);
    void LoadFromCfg() override;
    void SaveToCfg() override;
    void TakeUnitMasks(int64_t Mask1, int64_t Mask2) override;
};

class TMSElogical : public TMSEbase
{
public:
    explicit TMSElogical(TMSEtree *Page);
    void LoadFromCfg() override;
    void SaveToCfg() override;
    void SetU1Mask(int64_t Mask) override;
    void SetOperatorCaption(const QString &Text);

    QLineEdit *Edit1 = nullptr;
    QString ValueText = QStringLiteral("0");
    QLabel *DecLabel = nullptr, *HexLabel = nullptr, *BinLabel = nullptr;

protected:
    void focusInEvent(QFocusEvent *Event) override;

private:
    void edit1Changed();
    QLabel *FCaption = nullptr;
    int FEditTag = 0;
};

} // namespace kel
