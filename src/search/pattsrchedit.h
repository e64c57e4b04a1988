#pragma once

// Notes on this unit:
//
// - A typed pattern is stored as typed (trimmed). The value normaliser of the value editors
//   rewrites "0x1x" as "0x1" and "True" as a number, which would silently turn don't-care
//   digits into exact ones; the search's own grammar reads the text, and a text it cannot read
//   marks the row invalid.
// - The signal selector lists the Boolean and bus signals each time it drops down; the first
//   signal is highlighted.

#include <QComboBox>
#include <QFrame>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace kel {

class TSearchPatt;

// A drop-down list that tells its owner before it opens.
class TDropDownCombo : public QComboBox
{
public:
    using QComboBox::QComboBox;
    std::function<void()> OnDropDown;
    void showPopup() override;
};

// The editor frame of a pattern search: its signals with one pattern each, the match
// duration with its sense and unit. Every change goes into the search at once.
class TPattSrchEdit : public QFrame
{
public:
    explicit TPattSrchEdit(TSearchPatt *Search, QWidget *Parent = nullptr);

    // Rewrites every control from the search.
    void Fill();
    // One grid row per signal of the search.
    void RefreshGrid();
    void ApplyTheme();

    TDropDownCombo *SigSelect = nullptr;
    QPushButton *Bless = nullptr;
    QComboBox *DurType = nullptr;
    QLineEdit *SetDur = nullptr;
    QComboBox *DurUnits = nullptr;
    QTableWidget *patterns = nullptr;
    QLabel *FormatHint = nullptr;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void sigSelectDropDown();
    void sigSelectChosen(int Index);
    void removeCurrentRow();
    void patternEdited(int Row, int Column);

    TSearchPatt *FSearch;
    bool FUpdating = false;
};

} // namespace kel
