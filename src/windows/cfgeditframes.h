#pragma once

// Notes on this unit:
//
// The option-editor frames of a decoded signal's property editor: one frame per option line of
// its decoder, made by CreateCfgEditFrame from the option kind code. A frame holds no option
// record: the editor gives it the caption, the option's parameters and its values, and the frame
// reports every change as the complete value array through OnOptionChange. Implementation:
// cfgeditbase.cpp (base, factory), cfgeditkinds.cpp (the kinds without channels), cfgchansel.cpp
// (the channel selection kinds).
//
// Sliders and spinners snap to whole steps counted from their minimum, so a minimum that is not
// a multiple of the step stays reachable and no value below the minimum is ever reported.
//
// Values that the frame itself shows (SetValues) report nothing for the combo, radio, check box,
// edit and slider kinds unless showing them changed the value; the time and unit-value kinds
// report what they show, as the editor keeps their normal form.

#include "decoding/parserdesc.h"

#include <QFrame>
#include <QLabel>
#include <QStringList>
#include <QToolButton>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;

namespace kel {

class TChanSelGrid;
class TParrot;
class ThwoCHANRec;

using TOptionChangeEvent = std::function<void(int32_t OptionIndex, const TValArray &Values)>;

// A label that reports mouse clicks (the label of a check box or radio choice).
class TClickLabel : public QLabel
{
public:
    explicit TClickLabel(const QString &Text, QWidget *Parent) : QLabel(Text, Parent) {}
    std::function<void()> OnClick;

protected:
    void mousePressEvent(QMouseEvent *Event) override;
};

// A tool button that reports presses and releases of every mouse button.
class TNudgeButton : public QToolButton
{
public:
    explicit TNudgeButton(QWidget *Parent) : QToolButton(Parent) {}
    std::function<void(Qt::MouseButton)> OnPress;
    std::function<void(Qt::MouseButton)> OnRelease;

protected:
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
};

// Base of the option frames: theme colours, focus highlight and the change report.
class TCfgEditFrame : public QFrame
{
public:
    explicit TCfgEditFrame(QWidget *ScrollBox);

    // Builds the controls from the option line's parameters and shows the caption.
    virtual void Setup(const QString &Caption, int32_t Index, const QStringList &Params) = 0;
    // Shows stored values.
    virtual void SetValues(const TValArray &Values) = 0;
    // Highlight colour while focused, else the background colour (inner panels too).
    virtual void SetFocused(bool Focused);

    int32_t RowHeight = 26;
    int32_t OptionIndex = 0;
    QString Caption;
    TOptionChangeEvent OnOptionChange;
    TParrot *Parrot = nullptr; // the auto-repeat driver, set by the editor

protected:
    void Report(const TValArray &Values);
    // Enter and exit of an inner control highlight the frame.
    void WatchFocus(QWidget *Control);
    // An inner panel that takes the frame's colours.
    void AddPanel(QWidget *Panel);
    QLabel *MakeCaptionLabel(const QString &ObjectName);
    // Keeps the caption and option index and shows the caption.
    void TakeCaption(const QString &Text, int32_t Index, QLabel *Label);
    bool eventFilter(QObject *Watched, QEvent *Event) override;

    std::vector<QWidget *> Panels;
};

// "combo": one choice of a drop-down list; reports [item index].
class TMYCombo : public TCfgEditFrame
{
public:
    explicit TMYCombo(QWidget *ScrollBox);
    void Setup(const QString &Caption, int32_t Index, const QStringList &Params) override;
    void SetValues(const TValArray &Values) override;

    QLabel *mylabel;
    QComboBox *comp;

private:
    bool FSetting = false;
};

// "radio": one radio button per choice; reports [choice index].
class TMyRadio : public TCfgEditFrame
{
public:
    explicit TMyRadio(QWidget *ScrollBox);
    void Setup(const QString &Caption, int32_t Index, const QStringList &Params) override;
    void SetValues(const TValArray &Values) override;
    QRadioButton *Button(int32_t Tag) const;

    QLabel *mylabel;
    QFrame *Comppanel;
    QButtonGroup *Group;
    std::vector<TClickLabel *> Labels;
};

// "checkbox": reports [1] checked or [0].
class TMYChkBox : public TCfgEditFrame
{
public:
    explicit TMYChkBox(QWidget *ScrollBox);
    void Setup(const QString &Caption, int32_t Index, const QStringList &Params) override;
    void SetValues(const TValArray &Values) override;

    QCheckBox *comp;
    TClickLabel *myLabel;
};

// "edit": a comma list of integers; reports one value per item.
class TMyInitEdit : public TCfgEditFrame
{
public:
    explicit TMyInitEdit(QWidget *ScrollBox);
    void Setup(const QString &Caption, int32_t Index, const QStringList &Params) override;
    void SetValues(const TValArray &Values) override;

    QLabel *mylabel;
    QLineEdit *comp;

private:
    void TextChanged();
    bool FBusy = false;
};

// "slider": minimum, maximum, step and radix ("HEX" or decimal); reports [position].
class TMySlider : public TCfgEditFrame
{
public:
    explicit TMySlider(QWidget *ScrollBox);
    void Setup(const QString &Caption, int32_t Index, const QStringList &Params) override;
    void SetValues(const TValArray &Values) override;

    QLabel *mylabel;
    QSlider *comp;
    QLabel *Labpos;
    int32_t Minimum = 0, Maximum = 100, Step = 1;
    int32_t Position = 0;

private:
    void PositionChanged(int32_t Value);
    bool FBusy = false;
    bool FHex = false;
};

// "spinner": a value stepped by a nudge button (left button down, right up), wrapping at the
// ends; reports [value].
class TMySpinner : public TCfgEditFrame
{
public:
    explicit TMySpinner(QWidget *ScrollBox);
    void Setup(const QString &Caption, int32_t Index, const QStringList &Params) override;
    void SetValues(const TValArray &Values) override;
    // Wraps, snaps, shows and reports a value.
    void SetValue(int64_t Value);
    // One step: code 0 down, 1 up.
    void StepValue(int32_t Code);

    QLabel *mylabel;
    QLabel *Labpos;
    TNudgeButton *Bnudge;
    int32_t Minimum = 0, Maximum = 100, Step = 1;
    int32_t Value = 0;

private:
    bool FBusy = false;
    bool FHex = false;
};

// "timeedit": a time in ns, us, ms or Sec; reports [low half, high half] in nanoseconds.
class TMyTimeEdit : public TCfgEditFrame
{
public:
    explicit TMyTimeEdit(QWidget *ScrollBox);
    void Setup(const QString &Caption, int32_t Index, const QStringList &Params) override;
    void SetValues(const TValArray &Values) override;

    QLabel *mylabel;
    QLineEdit *EditBox1;
    QComboBox *ComboBox1;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void ReportTime();
    void TextChanged();
    bool FBusy = false;
};

// "editcombo": a decimal value and a unit from the option's list; reports [low half,
// high half, unit index].
class TmyEditCombo : public TCfgEditFrame
{
public:
    explicit TmyEditCombo(QWidget *ScrollBox);
    void Setup(const QString &Caption, int32_t Index, const QStringList &Params) override;
    void SetValues(const TValArray &Values) override;

    QLabel *mylabel;
    QLineEdit *EditBox1;
    QComboBox *ComboBox1;

private:
    void ReportValue(bool Rewrite);
    bool FBusy = false;
    uint8_t FRadix = 1; // decimal
};

// Base of the channel selection frames: a caption row with a strip of channel cells and an
// option panel that opens below it.
class TMyChanSelect1 : public TCfgEditFrame
{
public:
    explicit TMyChanSelect1(QWidget *ScrollBox);
    void Setup(const QString &Caption, int32_t Index, const QStringList &Params) override;
    void SetValues(const TValArray &Values) override;

    virtual void GetStatusText(const QString &Prefix, QString &Text);
    virtual void ToggleChannel(int32_t Cell);
    virtual int32_t GetMarkedCellState(int64_t ChannelBit);
    virtual void CommitValues();
    virtual void UpdateWidth();

    void SetChannelGrid(int32_t ChannelsPerPod, int32_t PodCount, int64_t UsedMask,
                        int64_t MarkedMask);
    void ShowOptions();
    void HideOptions();
    void SelectAll();
    void SelectOne();
    void RefreshCells();
    void SendStatus();

    int32_t Pods = 1;
    int32_t ChannelsPerPod = 1;
    int64_t WorkingMask = 1;
    int64_t CommittedMask = 1;
    int32_t MinChannels = 1;
    int32_t MaxChannels = std::numeric_limits<int32_t>::max();
    bool IsInverted = false;
    bool IsIgnored = false;
    TValArray Values;
    QStringList Params;
    int32_t CollapsedHeight = 0;
    int32_t ExpandedHeight = 77;
    bool OptionsOpen = false;
    int64_t UsedChannels = 0;
    int64_t MarkedChannels = 0;
    ThwoCHANRec *ChannelOption = nullptr;

    std::function<void(TMyChanSelect1 *)> OnBeforeOpen;
    std::function<void(TMyChanSelect1 *)> OnAfterOpen;
    std::function<void(TMyChanSelect1 *)> OnAfterClose;
    std::function<void(const QString &)> OnStatusText;

    QFrame *Panel3;
    QLabel *ChildText;
    QToolButton *Beditoptions;
    TChanSelGrid *ChanSelGrid1;
    QFrame *panoptions1;
    QFrame *PanSelect;
    QPushButton *Bselectall;
    QPushButton *Bselectone;

protected:
    // The status line of the ignored and inverted flags, each followed by Gap.
    void FlagStatusText(const QString &Prefix, const QString &Gap, QString &Text);
    // Lays out the rows after a change of the strip or of the panels shown.
    void Relayout();
    // Places the shown panels of the option panel side by side.
    void ArrangeOptionPanels();
    QFrame *AddOptionPanel(const QString &ObjectName);
    // A check box with its label on an option panel; a click commits.
    QCheckBox *AddCheckPanel(const QString &PanelName, const QString &BoxName, const QString &Text,
                             QFrame *&Panel);
    bool eventFilter(QObject *Watched, QEvent *Event) override;

    bool FSettingBoxes = false;
    QString FLastHint;
};

// "chanselect": channels with optional inversion and ignoring.
class TMyOldChanSelect1 : public TMyChanSelect1
{
public:
    explicit TMyOldChanSelect1(QWidget *ScrollBox);
    void Setup(const QString &Caption, int32_t Index, const QStringList &Params) override;
    void SetValues(const TValArray &Values) override;
    void GetStatusText(const QString &Prefix, QString &Text) override;
    void CommitValues() override;

    bool InvertOffered = true;
    bool IgnoreOffered = true;
    QFrame *Panignore = nullptr;
    QFrame *Paninvert = nullptr;
    QCheckBox *myignore = nullptr;
    QCheckBox *myinvert = nullptr;

protected:
    void BuildValues();
};

// "CHANDATSELECT": as "chanselect", with the (hidden) sync-to-clock box.
class TMyDatChanSelect1 : public TMyOldChanSelect1
{
public:
    explicit TMyDatChanSelect1(QWidget *ScrollBox);
    void SetValues(const TValArray &Values) override;
    void CommitValues() override;

    QFrame *Pansamplemode = nullptr;
    QCheckBox *mysamplemode = nullptr;
};

// "CHANCLKSELECT": one clock channel and its edge.
class TMyClkChanSelect1 : public TMyChanSelect1
{
public:
    explicit TMyClkChanSelect1(QWidget *ScrollBox);
    void Setup(const QString &Caption, int32_t Index, const QStringList &Params) override;
    void SetValues(const TValArray &Values) override;
    void GetStatusText(const QString &Prefix, QString &Text) override;
    void CommitValues() override;
    // Commits when the edge differs from the last one set.
    void SetEdge(int32_t Edge);

    int32_t LastEdge = -1;
    int32_t Edge = 0; // 0 rising, 1 falling, 2 both
    bool ClockMode = false;
    bool EdgeChoice = true;
    QFrame *Panedge = nullptr;
    std::vector<QRadioButton *> RBedge;
    std::vector<TClickLabel *> LabRG;
};

// The frame of an option kind code (1 combo, 2 radio, 3 checkbox, 4 edit, 5 chanselect,
// 6 slider, 7 spinner, 8 timeedit, 9 CHANDATSELECT, 10 CHANCLKSELECT, 11 editcombo); null for
// other codes. The frame is a child of ScrollBox.
TCfgEditFrame *CreateCfgEditFrame(int32_t Kind, QWidget *ScrollBox);

// Snaps Value down to a whole number of steps from Minimum, never below it.
int64_t SnapToStep(int64_t Value, int64_t Minimum, int64_t Step);

} // namespace kel
