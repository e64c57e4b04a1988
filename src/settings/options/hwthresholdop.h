#pragma once

// The logic threshold of one probe cable: a trackbar in 10 mV steps, a list of the standard
// logic families within the record's range, and the cable's channel strip. Threshold records
// carry an immediate callback, so every change reaches the driver (and the analyser) at once;
// only a send that left the driver's configuration dirty marks the frame changed.

#include "settings/options/hwopobframe.h"
#include "settings/options/hwoptionlooks.h"

#include <array>
#include <vector>

class QLabel;
class QListWidget;
class QFrame;

namespace kel {

class TChanInfoGrid;

struct TThresholdLevel
{
    int32_t Level; // 10 mV units
    const char *Family;
};
// The standard levels in ascending order.
extern const std::array<TThresholdLevel, 13> ThresholdLevels;

// Value / 100 with two decimals and " V": 165 -> "1.65 V", -130 -> "-1.30 V".
QString FormatVolts(int32_t Value);

class THWOpThreshold : public THWOpObBase1
{
public:
    THWOpThreshold(QWidget *Owner, THWOptionRecClass *Record, TKMHW *Driver);
    void ApplyTheme() override;
    void RefreshControls() override;
    void FocusEditor() override;

    // The strip's live levels and its shading by the channels' capture modes.
    void UpdateLevels();
    void UpdateShading();

    // Table row of each list item.
    const std::vector<int> &LevelMap() const { return FLevelMap; }
    // List items just below and above a value between standard levels; -1 for none.
    int MarkBelow() const { return FMarkBelow; }
    int MarkAbove() const { return FMarkAbove; }
    int HoveredItem() const { return FHover; }

    QLabel *Caplabel = nullptr;
    TChanInfoGrid *PodGrid1 = nullptr;
    QLabel *positiontext = nullptr;
    QListWidget *SelectList = nullptr;
    QFrame *Panel1 = nullptr;
    TSelTrackbar *progbar = nullptr;
    QLabel *Labmin = nullptr;
    QLabel *Labmax = nullptr;

protected:
    void SetupControls() override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void progbarChange(int Position);
    void SelectListClick();
    void MarkStandardLevel();
    void setHover(int Item);

    std::vector<int> FLevelMap;
    int FMarkBelow = -1;
    int FMarkAbove = -1;
    int FHover = -1;
};

} // namespace kel
