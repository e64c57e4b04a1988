#pragma once

// One plot-series page: edits one TPlotSeriesRec of the signal live. Every control change is
// written into the signal at once (TSignal::SetPlotSeries), read back, shown and announced.

#include "settings/editors/plotoptionedit.h"
#include "signals/plotseries.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace kel {

class TOurPaintBox;

// Gain trackbar (0..200) and gain 0.1 .. 10.0: position 0 is 0.1, 100 is 1.0, 200 is 10.0.
double PlotGainOfPosition(int32_t Position);
int32_t PlotPositionOfGain(double Gain);
// "Range / 2": 2^(Bits - 1).
int64_t PlotHalfRange(int32_t Bits);
// The help text of the plot-sequence box.
QString PlotSequenceHelpText();

class TPlotSeriesEdit : public TPlotEditopbase
{
public:
    TPlotSeriesEdit(QWidget *Owner, const QString &Prefix, int32_t Series, TSignal *Signal,
                    QWidget *Parent);

    bool ApplyToSignal(int32_t Series) override;
    void LoadFromSignal(int32_t Series) override;
    void ShowValues() override;
    void ShowFieldSelection();
    void ShowSliceSelection();
    void SetPlotColor(TColor Color);
    // The colour picker over the series colour; Cancel restores it.
    void ChooseColor();

    TPlotSeriesRec Work;

    QLineEdit *Editname;
    QComboBox *RangeSelect;
    QLineEdit *offsetedit;
    QCheckBox *Ckpolate;
    TOurPaintBox *Plotcolorbox;
    TOurPaintBox *Selectedcolorbox;
    QPushButton *Bchoosecolor;
    QSlider *gainbar;
    QLabel *LabGain;
    QPushButton *Bresetgain;
    QSlider *vposbar;
    QLabel *LabVPOS;
    QPushButton *Bresetvpos;
    QPushButton *Bhalfrange;
    QCheckBox *Ckshowbase;
    QCheckBox *CKEnable;
    QComboBox *signselect;
    QFrame *Pandataselect;
    QLabel *LabDataSel;
    QComboBox *SelectField;
    QLabel *LabSlice;
    QComboBox *Selectslice;
    QLineEdit *editformat;
    QCheckBox *CkRestartonframe;
    QLabel *Labcopilehint;
    QLabel *LabHelp;

private:
    void edit(const std::function<void()> &Change);
    bool FShowing = false;
};

} // namespace kel
