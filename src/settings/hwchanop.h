#pragma once

// The per-channel options of the analyser's channel record: a physical channel ID, a skew and a
// filter value in nanoseconds for every hardware channel. Several channels can be selected in
// the list (Control+click, Shift+click, drag) to set their skew or filter together.
//
// Fields of a channel (Tvdata): Value1 channel number, Value2 skew, Value3 filter, Text1
// physical ID, Text2 virtual ID, Flag1 virtual. No driver reports virtual channels, so the
// virtual-channel area is not part of this frame.

#include "settings/hwopobframe.h"

#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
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

    QLabel *Caplabel = nullptr;
    QLineEdit *Editchanid = nullptr;
    QLabel *Labskew = nullptr;
    QSlider *skewbar = nullptr;
    QLabel *Labfilter = nullptr;
    QSlider *filterbar = nullptr;
    QListWidget *SelectList = nullptr;

protected:
    void SetupControls() override;
    void wheelEvent(QWheelEvent *Event) override;

private:
    void RefreshChannel();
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
};

} // namespace kel
