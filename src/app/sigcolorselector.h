#pragma once

// "Color Theme Selection": the theme, its Custom colours, the marker colour set, the two
// marker levels and the window background, all with immediate effect on every window.
//
// Cancel (and Escape) restores the state taken when the dialog was shown: the theme, its
// marker set, the gradient mode, the levels, the eleven Custom colours and every theme's
// marker set and level pairs, whatever theme the dialog opened on (copying a theme to Custom
// or editing Custom from a built-in theme changes them too). OK keeps the current state; the
// preferences save it at program end.

#include "core/tcolor.h"
#include "core/themes.h"

#include <QDialog>
#include <array>
#include <cstdint>
#include <functional>

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QRadioButton;
class QSlider;

namespace kel {

class TForm1;
class TMarkers;
class TSigMan;
class TWinMan;
class TthemeButton;

class TSGCCselect : public QDialog
{
public:
    TSGCCselect(QWidget *Parent, TSigMan *SigMan, TMarkers *Markers, TWinMan *WinMan);

    // Takes the snapshot and shows the current state; called once before the dialog runs.
    // RestoreSnapshot puts the snapshot back once.
    void FormShow();

    void ApplyDialogColors(bool Initial);
    void SetThemeEditable(int32_t Theme);
    void ApplySelection();
    void ShowLevels();
    void ShowMarkerSet();
    void SetGradientMode(int32_t Mode);
    void RestoreSnapshot();
    // The colour picker's live change of Custom colour Index.
    void ColorPicked(TColor Color, int32_t Index);

    void ThemeSetListClick(int32_t Index);
    void MarkerSetListClick(int32_t Index);
    void ColorListClick(int32_t Index);
    void BresetClick();
    void BresetSigColorClick();

    int32_t WorkingTheme() const { return m_workTheme; }
    int32_t CheckedTheme() const { return m_checkedTheme; }
    int32_t CheckedMarkerSet() const { return m_checkedSet; }

    void reject() override;

    // Runs a pop-up menu at a screen point and returns the chosen item (tests answer here).
    std::function<QAction *(QMenu &Menu, const QPoint &At)> RunPopup;

    QListWidget *ThemeSetList = nullptr;
    QListWidget *ColorList = nullptr;
    QListWidget *MarkerSetList = nullptr;
    TthemeButton *Breset = nullptr;
    TthemeButton *BresetSigColor = nullptr;
    TthemeButton *Btn_ok = nullptr;
    TthemeButton *Bcancel = nullptr;
    QSlider *MarkerDimmer = nullptr;
    QSlider *FontDimmer = nullptr;
    QLabel *LabMarkerLevel = nullptr;
    QLabel *LabFontLevel = nullptr;
    QRadioButton *RBgradon = nullptr;
    QRadioButton *RBgradoff = nullptr;

protected:
    void paintEvent(QPaintEvent *Event) override;

private:
    struct TSnapshot
    {
        int32_t Theme = 1;
        int32_t MarkerSet = 1;
        int32_t Gradient = 0;
        std::array<TColor, ThemeColorCount> Custom{};
        int32_t MarkerLevel = 0;
        int32_t MarkerTextLevel = 0;
        std::array<int32_t, ThemeCount> MarkerSets{};
        std::array<std::array<TMarkerLevelPair, MarkerSetCount>, ThemeCount> Levels{};
    };

    void TakeSnapshot();
    void CheckListRow(QListWidget *List, int32_t Row);
    void MarkerDimmerChange(int Position);
    void FontDimmerChange(int Position);
    void RepaintButtons();
    QAction *Popup(QMenu &Menu);

    TSigMan *m_sigMan;
    TMarkers *m_markers;
    TWinMan *m_winMan;
    TSnapshot m_snapshot;
    bool m_haveSnapshot = false;
    int32_t m_workTheme = 1;
    int32_t m_workSet = 1;
    int32_t m_workGradient = 0;
    int32_t m_checkedTheme = -1;
    int32_t m_checkedSet = -1;
    bool m_listBusy = false;      // the lists' re-entry guard
    bool m_levelsBlocked = false; // the bars' change handlers ignore changes
    std::array<QWidget *, 3> m_panels{};
    std::array<QLabel *, 4> m_captions{};
    std::array<QLabel *, 2> m_levelCaptions{};
};

// Runs the dialog for the main form and refreshes its time-reference colours afterwards.
void ShowColorThemeSelector(TForm1 &Main);
// Registers the dialog as the main menu's "&Color Theme" command.
void WireThemeSelector(TForm1 &Main);

} // namespace kel
