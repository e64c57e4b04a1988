#pragma once

// Notes on this unit:
//
// - The run steps through the stored captures synchronously, handling pending events once
//   per capture so that Cancel works; only the selected search's own signals are re-derived
//   per capture, the windows are refreshed once at the end (REQ_REDISPLAY).
// - A capture that cannot be loaded ends the run with a text naming its position, never as
//   "Count Did Not Match".
// - Beeps go through core/beep.h; the clock is injectable (milliseconds).

#include <QDialog>
#include <QPoint>
#include <cstdint>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace kel {

class TCapman;
class TSearchMan;
class TSigMan;
class TServiceHost;

// The modal "Auto Search History" dialog: runs one search over the stored captures, forward
// or backward from the capture on display, until a capture's match count meets the halt
// condition, the history ends or the user cancels.
class THistsrch : public QDialog
{
public:
    explicit THistsrch(QWidget *Owner = nullptr);

    void SetManagers(TSearchMan *Searches, TCapman *History, TSigMan *SigMan);
    void ShowAt(const QPoint &At);
    void FillSearchList();
    // Direction +1 forward, -1 backward.
    void Run(int32_t Direction);

    // Loads the capture Step positions away; false when it cannot. The default steps the
    // capture history in its capture store and rebuilds the channel-use table.
    std::function<bool(int64_t Step)> StepCapture;
    // Milliseconds of a monotonic clock.
    std::function<int64_t()> Clock;
    // The services (capture-refresh flag); may be null.
    TServiceHost *Services = nullptr;
    // Runs the dialog modally (through the status-window service by default).
    std::function<int(QDialog &)> ShowModal;

    QLabel *Label10 = nullptr;
    QPushButton *Bclose2 = nullptr;
    QComboBox *SearchSelect = nullptr;
    QComboBox *CBhaltspec = nullptr;
    QLineEdit *EditHaltCount = nullptr;
    QCheckBox *CBincludestart = nullptr;
    QPushButton *Bsrchleft = nullptr;
    QPushButton *Bsrchright = nullptr;
    QPushButton *Bhalt1 = nullptr;
    QPushButton *Bclose = nullptr;
    QLabel *Labstat1 = nullptr;
    QLabel *LabResults1 = nullptr;
    QLabel *Labtime = nullptr;
    QLabel *LabMatchResult = nullptr;
    QProgressBar *Gauge1 = nullptr;

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;

private:
    void searchSelectChange(int Index);
    void haltSpecChange(int Index);
    void haltCountChange();
    void setRunning(bool Running);
    void setGaugeColour(uint32_t Bgr);

    TSearchMan *FSearches = nullptr;
    TCapman *FHistory = nullptr;
    TSigMan *FSigMan = nullptr;
    int32_t FSelected = -1;
    bool FStop = false;
    bool FUpdatingCount = false;
    QPoint FDragStart{-1, -1};
};

} // namespace kel
