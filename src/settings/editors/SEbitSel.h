#pragma once

// The channel bit selector of the signal property editor: the channels of one channel group
// picked in a strip of channel cells within the group's limits. Every change of the mask goes
// to updateMask once, then the hint to updateHint.

#include <QFrame>
#include <cstdint>
#include <functional>

class QLabel;
class QPushButton;

namespace kel {

class TChanSelGrid;
class ThwoCHANRec;

class TSigEditBitSel1 : public QFrame
{
public:
    using TupdateStr = std::function<void(const QString &Text)>;
    using TupdateMask = std::function<void(int64_t Mask)>;

    explicit TSigEditBitSel1(QWidget *Parent);

    // Keeps the used mask and the selection, sets the pods and shows Select All / Select One
    // only for a group of more than one channel.
    void Setup(int32_t Probes, int32_t PodsCount, int64_t UsedMask, int64_t Mask);
    void Setprobes(int32_t Value);
    void SetPods(int32_t Value);
    int32_t probes() const { return FProbes; }
    int32_t Pods() const { return FPods; }

    // A click on channel N (0..35): flips it within the limits; the last channel stays, and in
    // a one-channel group the click moves the selection.
    void ToggleChannel(int32_t N);
    void SelectAll();
    void SelectOne();

    virtual void MaskChanged();
    virtual void GetHintText(QString &Text);
    void adjustDisplayWidth();
    void Relayout();

    // Strip events the owner routes here.
    void BitGridKeyPress(int Key);
    void BitGridMouseDown(int X);
    void BitGridMouseMove(int X);

    int32_t maxbit = 1;
    int32_t minbit = 1;
    int64_t bitmask = 0;
    int64_t UsedChannels = 0;
    TupdateStr updateHint;
    TupdateMask updateMask;
    ThwoCHANRec *ChannelOption = nullptr;

    QFrame *Panel3;
    QLabel *ChildText;
    TChanSelGrid *ChanSelGrid1;
    QFrame *panoptions1;
    QFrame *PanSelect;
    QPushButton *Bselectall;
    QPushButton *Bselectone;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void enterEvent(QEnterEvent *Event) override;
    void leaveEvent(QEvent *Event) override;

private:
    void showMask();
    int32_t FProbes = 18;
    int32_t FPods = 1;
    QString FLastHint;
};

} // namespace kel
