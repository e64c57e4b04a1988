#pragma once

// The property editor of a decoded signal: the signal editor whose option area and channel
// area are built from the decoder's option lines, one option frame per line. Non-channel
// options go into three columns (LayoutOptionFrames), channel options are stacked under the
// channel header. The decoder's description lines are listed below.

#include "decoding/parserdesc.h"
#include "settings/editors/signaleditbase.h"

#include <QStringList>
#include <array>
#include <cstdint>
#include <vector>

class QListWidget;

namespace kel {

class TCfgEditFrame;
class TMyChanSelect1;
class TParsedSignal;

// One option line as the layout sees it: its kind code (1..11) and frame height.
struct TOptionSlot
{
    int32_t Kind = 0;
    int32_t Height = 0;
};

// Where an option's frame goes: an option column 0..2 and its top, or (Column -1) the channel
// box at Top; Column -2 for a kind outside 1..11 (no frame). Order: the order frames are made.
struct TOptionPlace
{
    int32_t Column = -2;
    int32_t Top = 0;
};
struct TOptionLayout
{
    std::vector<TOptionPlace> Places; // by option index
    std::vector<int32_t> Order;       // option indexes in creation order
    int32_t Dominant = 1;
    std::array<int32_t, 3> ColumnHeights{};
    int32_t ChannelHeight = 0;
};
TOptionLayout LayoutOptionFrames(const std::vector<TOptionSlot> &Options);
bool IsChannelOptionKind(int32_t Kind);

class TSigParseEdit : public TSigBaseEdit
{
public:
    TSigParseEdit(const TSigEditEnvironment &Env, QWidget *Owner);

    void SetSignal(TSignal *Signal) override;
    void RefreshPreview() override;
    void Redecode() override;
    void CreateBitSelectors() override {}
    void CollapseChannelFrames() override;
    void ChannelFrameExpanded(QWidget *Frame) override;
    void ChannelFrameCollapsed(QWidget *Frame) override;

    void BuildOptionEditors(const QStringList &Lines);
    void OptionChanged(int32_t Index, const TValArray &Values);
    void RefreshChannelFrames();
    void StateModeToggled(bool On) override;
    void RefreshClicked() override;

    TParsedSignal *Parsed = nullptr;
    QListWidget *InfoBox1;
    std::vector<TMyChanSelect1 *> ChannelFrames; // data and clock frames
    std::vector<TCfgEditFrame *> OptionFrames;   // all frames, by creation
    std::vector<TMyChanSelect1 *> StackedFrames; // every channel frame, top to bottom
    bool StateMode = false;

private:
    void restack(size_t From);
    bool FHoldState = false;
};

} // namespace kel
