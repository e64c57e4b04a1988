#pragma once

// What an auto search decides after each capture, and its options dialog.
//
// The decision only ever sets the program-wide capture requests (KeepCaptureRequested,
// DiscardCaptureRequested, StopCaptureRequested); the main form clears them before the
// searches recount and reads them afterwards, so several windows decide together and a save
// wins over a discard.

#include <QDialog>
#include <array>
#include <cstdint>

class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QWidget;

namespace kel {

struct TAutoSearchOptions
{
    bool UseGlobalSave = true; // item 0: neither save option chosen
    bool SaveIf = false;       // item 1
    bool NotSaveIf = false;    // item 2
    bool HaltIf = false;       // item 3
    int32_t SaveOp = 0;        // 0 ">", 1 "<", 2 "=", 3 ">=", 4 "<=", 5 "<>"
    int32_t HaltOp = 0;
    int32_t SaveCount = 0;
    int32_t HaltCount = 0;
};

// N compared with V by operator Op (any other operator: false).
bool CompareMatchCountOp(int64_t N, int32_t Op, int64_t V);

// Sets the capture requests for a capture with N matches.
void DecideCapture(const TAutoSearchOptions &Options, int64_t N);

// The option list's rules after the user clicked item Clicked (its tick already toggled):
// item 0 checks itself and unchecks 1 and 2; items 1 and 2 exclude each other and unchecking
// the last of them falls back to item 0; item 3 is independent.
void ApplyAutoSearchCheckRule(std::array<bool, 4> &Checks, int32_t Clicked);

// The options dialog of one auto search window (modal, through the status-window service).
class Tautosrchop : public QDialog
{
public:
    explicit Tautosrchop(QWidget *Owner);

    void SetOptions(const TAutoSearchOptions &Options);
    // The dialog's present choice (counts that are not integers read 0).
    TAutoSearchOptions Options() const;
    // Clicks item I as the user does.
    void ClickItem(int32_t I);

    QListWidget *ActionOpList = nullptr;
    QWidget *Pansave = nullptr;
    QWidget *Panhalt = nullptr;
    QComboBox *CBsavespec = nullptr;
    QComboBox *CBhaltspec = nullptr;
    QLineEdit *EditSaveCount = nullptr;
    QLineEdit *EditHaltCount = nullptr;

protected:
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;

private:
    void itemChanged(QListWidgetItem *Item);
    void showChecks(const std::array<bool, 4> &Checks);
    std::array<bool, 4> checks() const;
    void updatePanels();

    bool FUpdating = false;
    QPoint FDragStart;
};

} // namespace kel
