#pragma once

// "Analyzer Selection": the analyser model and sample mode a project is built for when
// neither a file nor a connected device gives them. Works on a temporary, never connected
// driver of the chosen model; the caller reads SelectedDeviceId and SelectedMode after OK.

#include <QDialog>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class QLabel;
class QListWidget;
class QPushButton;

namespace kel {

class TComponentUSB;
class TKMHW;

constexpr int32_t AnalyzerRowCount = 9;

// Row text and hardware id of each model row, in list order.
struct TAnalyzerRow
{
    const char *Text;
    uint32_t Id;
};
extern const std::array<TAnalyzerRow, AnalyzerRowCount> AnalyzerRows;

// The row of Id; row 2 ("KMC20") for an id not in the table.
int32_t AnalyzerRowOfId(uint32_t Id);

// The model and mode choice without widgets.
class TAnalyzerChoice
{
public:
    TAnalyzerChoice();
    ~TAnalyzerChoice();

    // Creates the row's driver (started in SelectedMode), takes its id, brings SelectedMode
    // into 1 .. mode count and fills ModeNames.
    void ChooseModel(int32_t Row);
    // Row of the mode list; no row or one past the end takes the last mode.
    void ChooseMode(int32_t Row);
    // Description lines of SelectedMode, labels padded to 24 characters.
    QStringList InfoLines() const;

    TKMHW *Driver() const { return m_driver.get(); }

    uint32_t SelectedDeviceId = 0;
    int32_t SelectedMode = 1;
    QStringList ModeNames;

private:
    std::unique_ptr<TKMHW> m_driver;
};

class TFormCDS : public QDialog
{
public:
    explicit TFormCDS(QWidget *Parent);
    ~TFormCDS() override;

    void SetMessage(const QString &Text);
    // Every row's count: 0 for all, then row by row -1 ("Searching...") and the count.
    void DetectAnalyzers();

    uint32_t SelectedDeviceId = 0;
    int32_t SelectedMode = 1;

    // Installed devices of an id, and the pause between detection steps (tests replace
    // both; the defaults ask the USB watcher and wait 100 ms handling events).
    std::function<int32_t(uint32_t Id)> CountDevices;
    std::function<void(int32_t Ms)> Delay;

    const std::array<int32_t, AnalyzerRowCount> &Counts() const { return m_counts; }
    QListWidget *ModelList() const { return m_models; }
    QListWidget *ModeList() const { return m_modes; }
    QListWidget *InfoList() const { return m_info; }
    QLabel *Notice() const { return m_notice; }
    QPushButton *RefreshButton() const { return m_refresh; }
    // Model row texts as drawn: "Searching...", "(n)" after a bullet, or the bare text.
    QString RowDisplay(int32_t Row) const;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    void ChooseModel();
    void ChooseMode();
    void ShowModelInfo();
    void SyncFromChoice();

    TAnalyzerChoice m_choice;
    std::array<int32_t, AnalyzerRowCount> m_counts{};
    QListWidget *m_models = nullptr;
    QListWidget *m_modes = nullptr;
    QListWidget *m_info = nullptr;
    QLabel *m_notice = nullptr;
    QPushButton *m_refresh = nullptr;
    TComponentUSB *m_usb = nullptr;
    QString m_message;
    bool m_showMessage = false;
    bool m_syncing = false; // rows being set by the dialog itself
};

} // namespace kel
