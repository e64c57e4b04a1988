#pragma once

// TChanSelHdr1, the channel header frame; it receives WM_KM_CHANNELLEVELS as a TNotifyReceiver
// while it is LiveLevelsReceiver.

#include "core/NotifyListClass.h"
#include "windows/GraphicBox.h"

#include <QFrame>
#include <cstdint>

namespace kel {

// The channel header above the channel lists of the signal editors and the hardware option
// pages: a TChanInfoGrid of Pods x probes channels in a panel, receiving the live channel
// levels while it is the LiveLevelsReceiver.
class TChanSelHdr1 : public QFrame, public TNotifyReceiver
{
public:
    explicit TChanSelHdr1(QWidget *Parent = nullptr);
    ~TChanSelHdr1() override;

    void SetPods(int32_t Value);
    void Setprobes(int32_t Value);
    int32_t Pods() const { return FPods; }
    int32_t probes() const { return FProbes; }
    // The grid's layout, then the panel and the frame sized to it.
    void Relayout();
    // WM_KM_CHANNELLEVELS: the grid shows LiveLevelMask.
    void DispatchNotify(TMessage &Msg) override;

    // Plain values kept for the owner.
    int32_t maxbit = 0;
    int32_t minbit = 0;
    int64_t bitmask = 0;

    QWidget *Panel3 = nullptr;
    TChanInfoGrid *PodGrid1 = nullptr;

private:
    int32_t FPods = 0;
    int32_t FProbes = 0;
};

} // namespace kel
