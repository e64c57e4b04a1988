/*
 * Declares a dialog that lets the user pick one of two options; call Setup, run it, then read
 * Choice when the result is not mrCancel.
 */
#pragma once

#include <QDialog>
#include <cstdint>

class QLabel;
class QPushButton;
class QRadioButton;

namespace kel {

class TQueryClickLabel;

// The two-choice query ("&OK" 1, "&Cancel" 2; Esc cancels), run by TAniman.OptionQuery.
class Tdualoptionform : public QDialog
{
public:
    explicit Tdualoptionform(QWidget *Owner = nullptr);

    // Choice 0 selects the first option, 1 the second.
    void Setup(const QString &Title, const QString &Caption1, const QString &Caption2,
               int32_t Choice);
    int32_t Choice() const { return m_choice; }
    void SetChoice(int32_t Choice);
    void LayoutForm();

    // The child widgets belong to the dialog through Qt's parent links and are not deleted
    // separately.
    QLabel *Image1 = nullptr;
    QLabel *Lab_Title = nullptr;
    QRadioButton *RadioButton1 = nullptr;
    QRadioButton *RadioButton2 = nullptr;
    TQueryClickLabel *opcap1 = nullptr;
    TQueryClickLabel *opcap2 = nullptr;
    QWidget *PanButtons = nullptr;
    QPushButton *ButOK = nullptr;
    QPushButton *ButCancel = nullptr;

protected:
    void reject() override;
    void showEvent(QShowEvent *Event) override;

private:
    // Held at 0 or 1 by SetChoice; no radio button is marked until that has run.
    int32_t m_choice = 0;
};

} // namespace kel
