#pragma once

// Option frames that edit one value or a small set of values of a driver option record:
// ranges (plain, with a hint, with a check box), the check-box slider, the memory buffer, the
// capture time limit and radio choices. Each stores control changes into the edit copy and
// commits (hwopobframe.h).

#include "settings/options/hwopobframe.h"
#include "settings/options/hwoptionlooks.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;

namespace kel {

// Transitions to a position of the memory-buffer scale (1 to 99: thousands, 100 to 108:
// hundreds of thousands, from 109: millions), kept within 1 and Max.
int32_t MemBuffPosition(int64_t Transitions, int32_t Max);
int64_t MemBuffTransitions(int32_t Position);
// Seconds of Value in unit Index (0 seconds .. 3 days); -1 for an unknown unit.
int64_t TimeLimitSeconds(int32_t Index, int32_t Value);

// Kind 0.
class THWOpRange : public THWOpObBase1
{
public:
    THWOpRange(QWidget *Owner, THWOptionRecClass *Record, TKMHW *Driver);
    void ApplyTheme() override;
    void RefreshControls() override;
    void FocusEditor() override;

    QLabel *Caplabel = nullptr;
    TSelTrackbar *progbar = nullptr;
    QLabel *positiontext = nullptr;
    QFrame *Bevel1 = nullptr;

protected:
    void SetupControls() override;
    void progbarChange(int Position);
    virtual QString valueText(int32_t Value) const;
};

// Kind 1: the hint shows while the position lies within the copy's bounds.
class THWOpRangeHint : public THWOpRange
{
public:
    THWOpRangeHint(QWidget *Owner, THWOptionRecClass *Record, TKMHW *Driver);
    void ApplyTheme() override;
    void RefreshControls() override;

    QLabel *hintcap = nullptr;

protected:
    void SetupControls() override;
    QString valueText(int32_t Value) const override;
};

// Kind 2: the drivers' "Prefill:".
class THWOpRangeCHK : public THWOpRange
{
public:
    THWOpRangeCHK(QWidget *Owner, THWOptionRecClass *Record, TKMHW *Driver);
    void ApplyTheme() override;
    void RefreshControls() override;

    QCheckBox *checkbox1 = nullptr;
    QLabel *chkmodecap = nullptr;

protected:
    void SetupControls() override;
    QString valueText(int32_t Value) const override;
};

// Kind 8: the drivers' "Glitch Filter:".
class THWOpChkSlider : public THWOpObBase1
{
public:
    THWOpChkSlider(QWidget *Owner, THWOptionRecClass *Record, TKMHW *Driver);
    void ApplyTheme() override;
    void RefreshControls() override;
    void FocusEditor() override;

    QLabel *Caplabel = nullptr;
    QCheckBox *checkbox1 = nullptr;
    QLabel *positiontext = nullptr;
    QLabel *Labposresult = nullptr;
    TSelTrackbar *progbar = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *chkmodecap = nullptr;

protected:
    void SetupControls() override;
};

// Kind 10: the stream buffer goal and the driver's current allocation (read-only).
class THWOpMemBuff : public THWOpObBase1
{
public:
    THWOpMemBuff(QWidget *Owner, THWOptionRecClass *Record, TKMHW *Driver);
    void ApplyTheme() override;
    void RefreshControls() override;
    void FocusEditor() override;

    QLabel *Caplabel = nullptr;
    TSelTrackbar *progbar = nullptr;
    QLabel *positiontext = nullptr;
    TSelTrackbar *allocbar = nullptr;
    QLabel *alloctext = nullptr;

protected:
    void SetupControls() override;
};

// Kind 3: the capture time limit, 1 second to 99 days.
class THWOpBuffTO : public THWOpObBase1
{
public:
    THWOpBuffTO(QWidget *Owner, THWOptionRecClass *Record, TKMHW *Driver);
    void ApplyTheme() override;
    void RefreshControls() override;

    QLabel *Caplabel = nullptr;
    QLabel *modetext = nullptr;
    QLineEdit *EditTimeout = nullptr;
    QComboBox *CBtimeout = nullptr;

protected:
    void SetupControls() override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void EditTimeoutChange(const QString &Text);
    void CBtimeoutChange(int Index);
    void UpdateSeconds();
};

// Kind 7: one radio button per choice, in as many columns as fit.
class THWOpRadial : public THWOpObBase1
{
public:
    THWOpRadial(QWidget *Owner, THWOptionRecClass *Record, TKMHW *Driver);
    void RefreshControls() override;
    void FocusEditor() override;

    QLabel *Caplabel = nullptr;
    QWidget *RadioGroup1 = nullptr;
    QButtonGroup *Buttons = nullptr;
    int Columns = 1;
    int Rows = 1;

protected:
    void SetupControls() override;

private:
    void RadioGroup1Click(int Index);
    bool FGuard = false;
};

} // namespace kel
