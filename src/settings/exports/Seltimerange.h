#pragma once

// Notes on this unit:
//
// TTimeRange1 chooses a time range (From, To) of the capture: each end is a named time reference
// of the shell's table (core/timespans.h, refreshed through RefreshTimeSpans) or a custom time
// typed in a unit. Both ends resolve to ticks, are clamped to the capture (CaptureFirstTime ..
// CaptureLastTime) and From is kept not after To. One change is reported per user action,
// none while Suppressed; Reload clears Suppressed and fires exactly one. Without OnChange the
// change goes as WM_KM_TIMERANGECHANGED (no parameters) to the nearest owner widget that is a
// TNotifyReceiver.
//
// A typed custom time resolves when the edit ends (Enter or focus out), not at every keystroke,
// and then a reversed range swaps. Clicking into an end's edit makes it Custom and opens the
// custom time editor (Ttimeedit1), run through TAniman::ShowModal.
//
// A Custom end keeps the time it was set to (SetEnd, or a text the user changed) apart from
// the clamped time it resolves to: while its shown text and unit stay as the frame wrote them,
// every resolve starts again from that time, so a range clamped to a short capture comes back
// whole on a longer one. CustomTime gives it for storing.
//
// MendTimeText is the custom editor's text rule (a lone "-" stays, "" -> "0", "." -> "0.", any
// character that stops the text from reading as a number is removed).

#include <QDialog>
#include <QFrame>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;

namespace kel {

// The frame's copy of one entry of the time-reference table.
struct TTimeItem
{
    bool Available = true;
    int64_t Time = 0;
    uint32_t BoxColor = 0;
    uint32_t TextColor = 0;
    uint32_t OutlineColor = 0;
    QString ShortName;
    QString LongName;
};

// Unit captions of the unit combos (indexes 0 to 7).
const QStringList &TimeUnitNames();

// The custom editor's rule: the text after one change, and where the caret goes (-1: select
// everything).
QString MendTimeText(const QString &Text, int &Caret);

class Ttimeedit1 : public QDialog
{
public:
    explicit Ttimeedit1(QWidget *Owner = nullptr);

    QLineEdit *Usertime = nullptr;
    QComboBox *UserUnits = nullptr;

protected:
    void showEvent(QShowEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void UsertimeChange();
    bool FMending = false;
};

class TTimeRange1 : public QFrame
{
public:
    explicit TTimeRange1(QWidget *Owner = nullptr);

    // The end's choice: a reference index of the table (0 Custom).
    void Reload();
    void LoadTimeItems();
    void SetUpdating(bool Begin);
    void ApplyTheme();
    // Selects the reference choices, and for Custom ends the shown time and unit, without
    // firing (the caller holds Suppressed).
    void SetEnd(bool ToEnd, int32_t Reference, int64_t CustomTime, int32_t Unit);
    int32_t Reference(bool ToEnd) const;
    int32_t Unit(bool ToEnd) const;
    // A Custom end's time as set, before the clamp to the capture.
    int64_t CustomTime(bool ToEnd) const { return FCustom[ToEnd ? 1 : 0].Time; }

    // User actions (also the combos' and edits' handlers).
    void ReferenceChosen(bool ToEnd, int32_t Index);
    void EditEnded(bool ToEnd);
    void UnitChosen(bool ToEnd, int32_t Unit);
    void EditClicked(bool ToEnd);

    const std::vector<TTimeItem> &Items() const { return items; }

    QComboBox *CBfrom = nullptr;
    QComboBox *CBto = nullptr;
    QLineEdit *EditFrom = nullptr;
    QLineEdit *EditTo = nullptr;
    QComboBox *CBfromU = nullptr;
    QComboBox *CBtoU = nullptr;

    int64_t FromTime = 0;
    int64_t ToTime = 0;
    bool Suppressed = false;
    std::function<void(TTimeRange1 *Sender)> OnChange;
    // Refreshes the shell's time-reference table before it is copied (UpdateTimeSpans).
    std::function<void()> RefreshTimeSpans;
    // The custom time editor (tests answer it); returns True for OK.
    std::function<bool(QString &Text, int32_t &Unit)> EditCustomTime;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    // A Custom end's time as set and the text and unit the frame last showed for it; Known is
    // False until then (and for an end on a reference).
    struct TCustom
    {
        int64_t Time = 0;
        QString Shown;
        int32_t ShownUnit = 0;
        bool Known = false;
    };
    struct TEnd
    {
        QComboBox *Ref;
        QLineEdit *Edit;
        QComboBox *UnitBox;
        int64_t *Time;
        TCustom *Custom;
    };
    TEnd end(bool ToEnd) const;
    void FillReferenceList(QComboBox *Combo);
    int32_t AvailableAtOrBefore(int32_t Index) const;
    void ResolveTime(bool ToEnd);
    void SwapIfReversed();
    void SelectReference(QComboBox *Combo, int32_t Index);
    bool RunCustomEditor(bool ToEnd);
    bool busy() const { return Suppressed || FUpdating; }

    std::vector<TTimeItem> items;
    TCustom FCustom[2];
    bool FUpdating = false;
    int32_t FDepth = 0;
    bool FFilling = false;
};

} // namespace kel
