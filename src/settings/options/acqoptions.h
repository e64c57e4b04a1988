#pragma once

// The acquisition options page of the project settings: what happens after each capture
// (where the views scroll, whether the capture is stored, the Auto Run pause) takes effect at
// once; the history limits are edited in a working copy and take effect with the page's own
// Apply (a deferred call), which makes the history manager delete the oldest captures until
// the limits hold.
//
// - The number fields take only 1 up to their maximum: a text that is not such a number
//   (pasted "00", letters, too many digits) keeps the previous value, so Apply can never set a
//   limit of 0 and delete every capture. Empty, "-", " " and "0" become "1", selected.
// - The free space shown is that of the filesystem holding the history folder.

#include <QWidget>
#include <cstdint>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSlider;

namespace kel {

class TCapman;

// The working copy of the history limits.
struct THistoryLimits
{
    bool Count = true;
    int32_t MaxCount = 10;
    bool Size = false;
    int32_t MaxSize = 50;
    int32_t SizeUnit = 1;
    bool Free = false;
    int32_t MinFree = 100;
    int32_t FreeUnit = 1;
    bool Halt = false;
};

class TAcqOptionsPage : public QWidget
{
public:
    explicit TAcqOptionsPage(QWidget *Parent = nullptr);

    void SetHistory(TCapman *History) { FHistory = History; }
    TCapman *History() const { return FHistory; }

    void RefreshAcquisitionPage();
    void LoadHistoryLimits();
    void UpdateHistoryStats();
    void UpdateHistoryButtons();
    // The deferred target of Apply.
    void ApplyHistoryLimits();
    const THistoryLimits &Limits() const { return FLimits; }

    // The history's limits are applied through this (default: TCapman::ApplyLimits).
    std::function<void(TCapman &History, const THistoryLimits &Limits)> OnApplyLimits;
    // Free bytes of the filesystem of a folder, -1 unknown (default: std::filesystem::space).
    std::function<int64_t(const QString &Folder)> FreeSpace;

    QListWidget *TriggerOpList = nullptr;
    QWidget *PanMarkeroption = nullptr;
    QListWidget *MarkerOpList = nullptr;
    QListWidget *CapSaveOpList = nullptr;
    QListWidget *CapOpList = nullptr;
    QLineEdit *Editmaxfiles = nullptr;
    QLineEdit *EditMaxDisk = nullptr;
    QLineEdit *EditMinfreedisk = nullptr;
    QComboBox *CBmaxdiskunits = nullptr;
    QComboBox *CBmindiskunits = nullptr;
    QLabel *labCCC = nullptr;
    QLabel *labCCS = nullptr;
    QLabel *labDFS = nullptr;
    QWidget *PanApplyHighlight = nullptr;
    QPushButton *BupdateCapOp = nullptr;
    QPushButton *BcancelCapOp = nullptr;
    QPushButton *BclearCapOp = nullptr;
    QPushButton *BclearBMCAP = nullptr;
    QPushButton *BclearDisplayed = nullptr;
    QPushButton *BclearNonBMCAP = nullptr;
    QPushButton *Bclearnotdisplay = nullptr;
    QListWidget *AutoRunOpList = nullptr;
    QSlider *RunDelayTrackBar = nullptr;
    QLabel *LabARseconds = nullptr;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void showLimits();
    void limitsEdited();
    void numberEdited(QLineEdit *Edit, int32_t &Value, int32_t Max);
    void capOpClicked(int Row);
    void setTick(QListWidget *List, int Row, bool On);
    void setHighlight(bool Pending);
    void clearHistory();

    TCapman *FHistory = nullptr;
    THistoryLimits FLimits;
    bool FUpdating = false;
};

} // namespace kel
