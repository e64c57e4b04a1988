/*
 * Declares a modal prompt for one number: call Setup, run the dialog, then read Result if it ended
 * with mrOk.
 */
#pragma once

#include <QDialog>
#include <cstdint>

class QLabel;
class QLineEdit;

namespace kel {

class TCapman;
class TthemeButton;

// The modal "Capture Selection" dialog: asks for a capture id (by id) or a position.
class TCapJumpSelect : public QDialog
{
public:
    explicit TCapJumpSelect(QWidget *Parent = nullptr);

    void Setup(TCapman *Manager, bool ById);
    // Stays 0 until a number is accepted; cancelling keeps the number of an earlier showing.
    int64_t Result() const { return FResult; }

    QLabel *LabMode = nullptr;
    QLineEdit *EditCapNumber = nullptr;
    TthemeButton *Boldest = nullptr;
    TthemeButton *Bnewest = nullptr;
    QLabel *Labrange = nullptr;
    TthemeButton *btncancel = nullptr;
    TthemeButton *Btn_ok = nullptr;

    void Btn_okClick();
    void BoldestClick();
    void BnewestClick();

protected:
    void keyPressEvent(QKeyEvent *Event) override;

private:
    void finishWith(int64_t Value);

    // Not owned. It must stay alive while the dialog is in use, because the end buttons read it
    // when clicked.
    TCapman *FManager = nullptr;
    bool FById = false;
    int64_t FFilled = 1;
    int64_t FResult = 0;
};

} // namespace kel
