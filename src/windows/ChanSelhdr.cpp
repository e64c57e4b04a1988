/*
 * Keeps a channel grid of pods times probes columns and sizes its panel and itself around it.
 * Either setter recomputes the count and lays out again, so there are no channels until both
 * values are set. Of the messages it gets, only the level message has an effect: it hands the
 * shared LiveLevelMask to the grid.
 */
#include "windows/ChanSelhdr.h"

#include "acquisition/hwif.h"
#include "acquisition/hwif_controller.h"
#include "core/kmmessages.h"
#include "core/shellglobals.h"

#include <QPalette>

namespace kel {

TChanSelHdr1::TChanSelHdr1(QWidget *Parent) : QFrame(Parent)
{
    setObjectName(QStringLiteral("ChanSelHdr1"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(225, 230, 236));
    setPalette(p);
    Panel3 = new QWidget(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    PodGrid1 = new TChanInfoGrid(Panel3);
    PodGrid1->setObjectName(QStringLiteral("PodGrid1"));
    PodGrid1->move(160, 0);
    if (HardwareReady)
        if (TKMobj *controller = KMobj(); controller && controller->Driver())
            PodGrid1->SetMarkMask(int64_t(controller->Driver()->ChannelMask));
}

TChanSelHdr1::~TChanSelHdr1()
{
    // Cleared only while it still points here, so destroying one header does not cut off another
    // that has become the receiver since.
    if (LiveLevelsReceiver == this)
        LiveLevelsReceiver = nullptr;
}

void TChanSelHdr1::SetPods(int32_t Value)
{
    FPods = Value;
    PodGrid1->ChannelCount = FProbes * FPods;
    Relayout();
}

void TChanSelHdr1::Setprobes(int32_t Value)
{
    FProbes = Value;
    PodGrid1->ChannelCount = FProbes * FPods;
    Relayout();
}

void TChanSelHdr1::Relayout()
{
    PodGrid1->Relayout();
    // The grid starts at x 160, so that strip stays free at the left of the panel.
    Panel3->resize(PodGrid1->x() + PodGrid1->width(), PodGrid1->height());
    resize(Panel3->size());
}

void TChanSelHdr1::DispatchNotify(TMessage &Msg)
{
    if (Msg.Msg == WM_KM_CHANNELLEVELS)
        PodGrid1->SetLevelMask(int64_t(LiveLevelMask));
}

} // namespace kel
