#pragma once

// "Environment Settings": the program-wide switches of the preferences and the default row
// height of the waveform views. A switch takes effect the moment it is clicked; there is no
// Cancel. The project counts as modified afterwards only when a switch that changes what the
// views show or how they are laid out ended in another state than it started in, or when the
// views' row heights were reset (the other switches are preferences, not project data).

#include <QDialog>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kel {

constexpr int32_t GeneralOptionCount = 14;
constexpr int32_t WaveOptionCount = 8;

// Items of the two lists, in list order.
extern const std::array<const char *, GeneralOptionCount> GeneralOptionCaptions;
extern const std::array<const char *, WaveOptionCount> WaveOptionCaptions;

// The preference an item shows (items 1 and 3 show the inverse of 0 and 2).
bool GeneralOption(int32_t Index);
bool WaveOption(int32_t Index);

// Gutter step of the default row height.
constexpr int32_t GutterRowStep = 16;

class TENVform : public QDialog
{
public:
    explicit TENVform(QWidget *Parent = nullptr);
    ~TENVform() override;

    // Seams of the main form; each may stay empty.
    // Direct dispatch of a message to every waveform view.
    std::function<void(uint32_t Msg, int32_t WParam, int32_t LParam)> SendToWaveViews;
    // The outer dock sites lay out their windows again (title bars shown or hidden).
    std::function<void()> RelayoutDockSites;
    // An open slide window takes the new show-at-start state.
    std::function<void(bool Show)> SlideStartChanged;

    // Handlers.
    void FormCreate();
    void FormClose();
    void GenOpListClick(int32_t Index);
    void WaveOpListClick(int32_t Index);
    void RHeditChange();
    void BresetrowsClick();
    void Btn_okClick();

    // Whether closing marks the project modified.
    bool ViewsChanged() const;

    QListWidget *GenOpList = nullptr;
    QListWidget *WaveOpList = nullptr;
    QLineEdit *RHedit = nullptr;
    QPushButton *Bresetrows = nullptr;
    QPushButton *Btn_ok = nullptr;
    QLabel *Label4 = nullptr;

protected:
    void done(int Result) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void setChecked(QListWidget *List, int32_t Index, bool Checked);
    std::array<bool, WaveOptionCount + 1> viewState() const;

    std::array<bool, WaveOptionCount + 1> FStartViews{};
    bool FRowsReset = false;
    bool FClosed = false;
};

} // namespace kel
