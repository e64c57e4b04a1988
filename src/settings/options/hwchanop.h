#pragma once

// The per-channel options of the analyser's channel record: a physical channel ID, a skew and a
// filter value in nanoseconds for every hardware channel. Several channels can be selected in
// the list (Control+click, Shift+click, drag) to set their skew or filter together.
//
// When the driver supports virtual channels, the right half shows the current channel's
// virtual ID and its logic diagram (settings/options/hwchanop_diagram.h); a channel whose logic differs
// from the record's defaults is virtual. No driver supports them today, so the right half is
// hidden for every real analyser.

#include "settings/options/hwchanop_diagram.h"
#include "settings/options/hwopobframe.h"

#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;

namespace kel {

// Probe colour of channel number N (a cycle of nine).
QColor ProbeColor(int32_t N);

class THWOpChannels : public THWOpObBase1
{
public:
    THWOpChannels(QWidget *Owner, THWOptionRecClass *Record, TKMHW *Driver);
    void RefreshControls() override { RefreshChannel(); }
    void FocusEditor() override { setFocus(); }
    // The wheel: next (StepUp) or previous channel, wrapping; nothing in multiple selection.
    void StepUp(bool &Handled) override;
    void StepDown(bool &Handled) override;

    int CurrentChannel() const { return FCurrent; }
    bool MultiSelect() const { return FMulti; }
    const std::vector<int> &Selection() const { return FSelection; }
    // Index at or beyond the count becomes 0, a negative one the last channel.
    void SetCurrentChannel(int Index);
    bool VirtualSupported() const { return FVirtual; }
    ThwoCHANRec *EditCopy() const { return copy(); }
    ThwoCHANRec *ChannelRecord() const { return RecordAs<ThwoCHANRec>(); }
    // The current channel's number (first channel + index).
    int ChannelNumber() const;

    QLabel *Caplabel = nullptr;
    QLineEdit *Editchanid = nullptr;
    QLabel *Labskew = nullptr;
    QSlider *skewbar = nullptr;
    QLabel *Labfilter = nullptr;
    QSlider *filterbar = nullptr;
    QListWidget *SelectList = nullptr;
    // The virtual-channel half.
    QWidget *vedittopbox = nullptr;
    QLabel *StaticText7 = nullptr;
    QLineEdit *editvchanid = nullptr;
    QLabel *StaticText8 = nullptr;
    QLabel *labvlformula = nullptr;
    TVChanBox *VChanbox = nullptr;
    QCheckBox *showvchanhints = nullptr;
    QPushButton *Bclearsingle = nullptr;
    QPushButton *Bclearall = nullptr;

protected:
    void SetupControls() override;
    void wheelEvent(QWheelEvent *Event) override;

private:
    friend class TVChanBox;
    void RefreshChannel();
    void refreshVirtualArea(bool Have);
    // Channel Index of the copy takes the record's default logic and is real again.
    void ClearVirtualChannel(int Index);
    void ClearAllVirtualChannels();
    bool AnyVirtualChannel() const;
    void UpdateVirtualFlag();
    void clearClick(bool All);
    std::vector<QWidget *> virtualArea() const;
    void SetMultiSelect(bool Multiple);
    void CollectSelection();
    void SelectListClick();
    void barChange(bool Skew, int Position);
    void step(int By, bool &Handled);
    ThwoCHANRec *copy() const { return CopyAs<ThwoCHANRec>(); }

    int FCurrent = -1;
    bool FMulti = false;
    std::vector<int> FSelection;
    bool FGuardId = false;
    bool FGuardBars = false;
    bool FGuardList = false;
    bool FGuardVid = false;
    bool FVirtual = false;
};

} // namespace kel
