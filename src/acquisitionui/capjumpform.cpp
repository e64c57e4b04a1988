/*
 * Asks for one capture number in a small frameless dialog, either a stored id or a position
 * counted from 1. Setup takes the range and the starting value from the capture manager. OK, Enter
 * and the two end buttons all end in finishWith, which stores the number and closes with mrOk;
 * Cancel and Escape close with mrCancel and leave the stored number as it was. Call Setup with a
 * manager before showing the dialog, since the constructor prepares it without one.
 */
#include "acquisitionui/capjumpform.h"

#include "acquisition/Captureman.h"
#include "core/dialogtypes.h"
#include "core/tcolor.h"
#include "core/themes.h"
#include "coreui/themebutton.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace kel {

TCapJumpSelect::TCapJumpSelect(QWidget *Parent) : QDialog(Parent)
{
    setWindowTitle(QStringLiteral("Capture Selection"));
    setWindowFlag(Qt::FramelessWindowHint);
    resize(378, 118);
    auto *grid = new QGridLayout(this);
    LabMode = new QLabel(this);
    LabMode->setObjectName(QStringLiteral("LabMode"));
    grid->addWidget(LabMode, 0, 0, 1, 4);
    Boldest = new TthemeButton(this);
    Boldest->setObjectName(QStringLiteral("Boldest"));
    Boldest->SetButtonCaption(QString(QChar(0x00AB)));
    Boldest->setToolTip(QStringLiteral("First Capture"));
    Boldest->setFixedSize(24, 22);
    grid->addWidget(Boldest, 1, 0);
    EditCapNumber = new QLineEdit(QStringLiteral("1"), this);
    EditCapNumber->setObjectName(QStringLiteral("EditCapNumber"));
    grid->addWidget(EditCapNumber, 1, 1, 1, 2);
    Bnewest = new TthemeButton(this);
    Bnewest->setObjectName(QStringLiteral("Bnewest"));
    Bnewest->SetButtonCaption(QString(QChar(0x00BB)));
    Bnewest->setToolTip(QStringLiteral("Last Capture"));
    Bnewest->setFixedSize(24, 22);
    grid->addWidget(Bnewest, 1, 3);
    Labrange = new QLabel(this);
    Labrange->setObjectName(QStringLiteral("Labrange"));
    grid->addWidget(Labrange, 2, 0, 1, 2);
    btncancel = new TthemeButton(this);
    btncancel->setObjectName(QStringLiteral("btncancel"));
    btncancel->SetButtonCaption(QStringLiteral("Cancel"));
    btncancel->setFixedSize(75, 22);
    grid->addWidget(btncancel, 2, 2);
    Btn_ok = new TthemeButton(this);
    Btn_ok->setObjectName(QStringLiteral("Btn_ok"));
    Btn_ok->SetButtonCaption(QStringLiteral("OK"));
    Btn_ok->setFixedSize(75, 22);
    grid->addWidget(Btn_ok, 2, 3);
    Btn_ok->OnClick = [this] { Btn_okClick(); };
    btncancel->OnClick = [this] { done(mrCancel); };
    Boldest->OnClick = [this] { BoldestClick(); };
    Bnewest->OnClick = [this] { BnewestClick(); };
    connect(EditCapNumber, &QLineEdit::returnPressed, this, [this] { Btn_okClick(); });
    QPalette p = palette();
    p.setColor(QPalette::Window, ToQColor(GetThemeColor(tciWindow)));
    p.setColor(QPalette::WindowText, ToQColor(GetThemeColor(tciFont)));
    setPalette(p);
    setAutoFillBackground(true);
    // Gives the labels, the edit field and FFilled usable values until a caller passes a manager.
    Setup(nullptr, false);
}

void TCapJumpSelect::Setup(TCapman *Manager, bool ById)
{
    FManager = Manager;
    FById = ById;
    LabMode->setText(ById ? QStringLiteral(" Jump to Capture ID:")
                          : QStringLiteral(" Jump to Capture Index:"));
    if (!Manager) {
        FFilled = 1;
        EditCapNumber->setText(QStringLiteral("1"));
        Labrange->setText(QStringLiteral("  Range: 1"));
        return;
    }
    // With FirstId 12, LastId 40 and CurrentId 17 the label reads "Range: 12 - 40" and the field
    // starts at 17.
    if (ById) {
        FFilled = Manager->CurrentId;
        Labrange->setText(QStringLiteral("  Range: ") + QString::number(Manager->DB.FirstId) +
                          QStringLiteral(" - ") + QString::number(Manager->DB.LastId));
    } else {
        FFilled = Manager->Position;
        Labrange->setText(QStringLiteral("  Range: 1 - ") + QString::number(Manager->StoredCount));
    }
    EditCapNumber->setText(QString::number(FFilled));
    // The value is selected so that the first typed digit replaces it.
    EditCapNumber->selectAll();
    EditCapNumber->setFocus();
}

void TCapJumpSelect::finishWith(int64_t Value)
{
    // Stored before done(), because done() ends the modal loop and the caller reads Result() right
    // after it.
    FResult = Value;
    done(mrOk);
}

void TCapJumpSelect::Btn_okClick()
{
    // toLongLong clears ok for empty, non-numeric or overflowing text, and the value Setup filled
    // in is used then. So " 25 " gives 25, while "abc" gives FFilled. The range label is
    // information for the user; the number is passed on as typed.
    bool ok = false;
    const qlonglong v = EditCapNumber->text().trimmed().toLongLong(&ok);
    finishWith(ok ? int64_t(v) : FFilled);
}

void TCapJumpSelect::BoldestClick()
{
    // Positions start at 1, so the manager is needed here just for ids.
    const int64_t v = FById && FManager ? FManager->DB.FirstId : 1;
    EditCapNumber->setText(QString::number(v));
    finishWith(v);
}

void TCapJumpSelect::BnewestClick()
{
    const int64_t v = FManager ? (FById ? FManager->DB.LastId : FManager->StoredCount) : 1;
    EditCapNumber->setText(QString::number(v));
    finishWith(v);
}

void TCapJumpSelect::keyPressEvent(QKeyEvent *Event)
{
    // QDialog would close on Escape with its own Rejected code; handling the key first gives
    // callers the same mrCancel as the Cancel button.
    if (Event->key() == Qt::Key_Escape) {
        done(mrCancel);
        return;
    }
    QDialog::keyPressEvent(Event);
}

} // namespace kel
