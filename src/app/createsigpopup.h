#pragma once

// "Create New Signal": the pop-up behind "Add a New Signal ..." with one entry per signal
// type the program can create (Boolean, Bus, every decoder).

#include <QDialog>
#include <QStringList>
#include <cstdint>
#include <functional>

class QLabel;

namespace kel {

class TForm1;
class TOurPaintBox;
class TSigMan;
class Tthemeclosex;

// Signal type code of entry Index: 0 Boolean, 1 Bus, 8 a decoded signal.
uint8_t SignalTypeOfEntry(int32_t Index);

// Entry at (X, Y) of a grid of Columns columns and ItemWidth x ItemHeight cells holding
// Count entries; -1 outside the entries.
int32_t SignalEntryAt(int32_t X, int32_t Y, int32_t Columns, int32_t ItemWidth, int32_t ItemHeight,
                      int32_t Count);

class TcreateSignalForm : public QDialog
{
public:
    static constexpr int32_t Columns = 5;

    explicit TcreateSignalForm(QWidget *Parent);

    // Stores the manager and lists the types.
    void FillSignalTypes(TSigMan *SigMan);
    const QStringList &Entries() const { return m_entries; }

    // Creates the signal of entry Index (-1: nothing) and closes.
    void ClickEntry(int32_t Index);
    // The rectangle of entry Index in the list (for clicks).
    QRect EntryRect(int32_t Index) const;
    TOurPaintBox *List() const { return m_list; }

    // The form the new signal's editor request goes to.
    QObject *MainForm = nullptr;
    std::function<void()> OnRefreshSignalGrid;

protected:
    void keyPressEvent(QKeyEvent *Event) override;

private:
    void CloseAndRefresh();
    void PaintList(QPainter &P);
    int32_t ItemWidth() const;
    int32_t ItemHeight() const;

    TSigMan *m_sigMan = nullptr;
    QStringList m_entries;
    TOurPaintBox *m_list = nullptr;
    QLabel *m_title = nullptr;
    Tthemeclosex *m_close = nullptr;
    int32_t m_hot = -1;
};

// Runs the pop-up below Button for the main form's signal manager.
void ShowCreateSignalPopup(TForm1 &Main, QWidget *Button);

} // namespace kel
