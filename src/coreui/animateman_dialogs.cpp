/*
 * Builds the service's dialogs and runs them through one path: RunHosted wraps a QDialog in a
 * TkmModalWin, registers that host as a status window and hands back the modal result. The dialog
 * stays the caller's property and has to live until RunHosted returns. Message boxes take their
 * answer from the clicked button instead of that result, while the query forms are filled before
 * the run and read back after it. Running out of memory while a dialog or its host is being
 * created answers mrCancel.
 */
#include "coreui/animateman.h"

#include "coreui/dualoptform.h"
#include "coreui/optquery.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <map>
#include <memory>
#include <new>

namespace kel {

namespace {

// Releases the hosted form from its host and lets the next tick free the host, also when
// the dialog ends by an exception.
struct THostRelease
{
    TkmModalWin *Host;
    ~THostRelease()
    {
        // The hosted dialog is often a local of the caller and dies soon after RunHosted returns,
        // while the host waits for a tick, so the pointer must not outlast this scope.
        Host->HostedForm = nullptr;
        Host->CloseRequested = true;
    }
};

QString standardCaption(TMsgDlgType Type)
{
    switch (Type) {
    case mtWarning:
        return QStringLiteral("Warning");
    case mtError:
        return QStringLiteral("Error");
    case mtInformation:
        return QStringLiteral("Information");
    case mtConfirmation:
        return QStringLiteral("Confirm");
    default:
        return QCoreApplication::applicationName();
    }
}

QMessageBox::Icon standardIcon(TMsgDlgType Type)
{
    switch (Type) {
    case mtWarning:
        return QMessageBox::Warning;
    case mtError:
        return QMessageBox::Critical;
    case mtInformation:
        return QMessageBox::Information;
    case mtConfirmation:
        return QMessageBox::Question;
    default:
        return QMessageBox::NoIcon;
    }
}

struct TButtonDef
{
    TMsgDlgButtons Bit;
    const char *Caption;
    QMessageBox::ButtonRole Role;
    int Result;
};

// Table order decides the default button, because TitledMessageDlg takes the first match: mbOK
// with mbCancel makes OK the default, mbYes with mbNo makes it Yes. Where a button stands on
// screen follows from its role and the platform, not from this order.
constexpr TButtonDef kButtons[] = {
    {mbYes, "&Yes", QMessageBox::YesRole, mrYes},
    {mbNo, "&No", QMessageBox::NoRole, mrNo},
    {mbOK, "OK", QMessageBox::AcceptRole, mrOk},
    {mbCancel, "Cancel", QMessageBox::RejectRole, mrCancel},
    {mbAbort, "&Abort", QMessageBox::RejectRole, mrAbort},
    {mbRetry, "&Retry", QMessageBox::AcceptRole, mrRetry},
    {mbIgnore, "&Ignore", QMessageBox::AcceptRole, mrIgnore},
    {mbAll, "&All", QMessageBox::AcceptRole, mrAll},
    {mbNoToAll, "N&o to All", QMessageBox::NoRole, mrNoToAll},
    {mbYesToAll, "Yes to &All", QMessageBox::YesRole, mrYesToAll},
    {mbHelp, "&Help", QMessageBox::HelpRole, mrNone},
};

} // namespace

int TAniman::RunHosted(QDialog &Dialog, const QString &Caption)
{
    TkmModalWin *host = nullptr;
    try {
        host = new TkmModalWin(m_mainForm);
    } catch (const std::bad_alloc &) {
        return mrCancel;
    }
    host->HostedForm = &Dialog;
    host->Runner = ModalRunner;
    host->setWindowTitle(Caption);
    host->setFixedSize(Dialog.size());
    host->move(Dialog.pos());
    // Declared before the call so that it acts after the result is known, or when an exception
    // leaves Register.
    THostRelease release{host};
    // The delay of 0 makes Register answer with the modal result rather than a window id.
    return Register(host, skModalHost, 0, 0, 0, Caption, QString());
}

int TAniman::ShowModal(QDialog &Form)
{
    return RunHosted(Form, Form.windowTitle());
}

int TAniman::TitledMessageDlg(const QString &Msg, const QString &Caption, TMsgDlgType DlgType,
                              TMsgDlgButtons Buttons)
{
    std::unique_ptr<QMessageBox> box;
    try {
        box = std::make_unique<QMessageBox>(m_mainForm);
    } catch (const std::bad_alloc &) {
        return mrCancel;
    }
    box->setWindowTitle(Caption.isEmpty() ? standardCaption(DlgType) : Caption);
    box->setIcon(standardIcon(DlgType));
    box->setText(Msg);
    // The box owns the buttons used as keys, so the map is good only while the box lives.
    std::map<QAbstractButton *, int> results;
    QPushButton *first = nullptr;
    QPushButton *escape = nullptr;
    for (const TButtonDef &def : kButtons) {
        if (!(Buttons & def.Bit))
            continue;
        QPushButton *b = box->addButton(QString::fromLatin1(def.Caption), def.Role);
        results[b] = def.Result;
        if (!first)
            first = b;
        if (def.Bit == mbCancel)
            escape = b;
    }
    // A mask that matches no table entry still gets one visible button, answering mrOk.
    if (!first) {
        first = box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        results[first] = mrOk;
    }
    box->setDefaultButton(first);
    // Escape and the close box answer Cancel; without a Cancel button they press a hidden one,
    // so closing never takes another button's answer (OK, Abort) and the close box stays live.
    if (!escape) {
        escape = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        escape->hide();
        results[escape] = mrCancel;
    }
    box->setEscapeButton(escape);
    // The return value is dropped: with custom buttons QMessageBox::exec gives an opaque number,
    // so the answer is looked up by the clicked button.
    RunHosted(*box, box->windowTitle());
    const auto it = results.find(box->clickedButton());
    // No clicked button, as when a ModalRunner ends the box without pressing one, finds no entry
    // and counts as mrCancel.
    return it == results.end() ? mrCancel : it->second;
}

// The help context is accepted but unused; the empty caption selects the standard one for DlgType.
int TAniman::MessageDlg(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int)
{
    return TitledMessageDlg(Msg, QString(), DlgType, Buttons);
}

void TAniman::ShowMessage(const QString &Msg)
{
    MessageDlg(Msg, mtInformation, mbOK);
}

int TAniman::Query(QWidget *Owner, const QString &Title, const QString &Message, bool &Checked,
                   const QString &CheckCaption)
{
    std::unique_ptr<TQueryform> form;
    try {
        // Above the window that asks, not only above the main form.
        form = std::make_unique<TQueryform>(Owner ? Owner->window() : m_mainForm.data());
    } catch (const std::bad_alloc &) {
        return mrCancel;
    }
    form->Setup(Title, Message, Checked, CheckCaption);
    if (PlaySound)
        PlaySound(QStringLiteral("KMQuery"));
    const int result = RunHosted(*form, Title);
    // Written back whatever the result, so a cancelled query can change Checked too; OptionQuery
    // differs here.
    Checked = form->IsChecked();
    return result;
}

int TAniman::OptionQuery(QWidget *Owner, const QString &Title, const QString &Caption1,
                         const QString &Caption2, int32_t &Selected)
{
    std::unique_ptr<Tdualoptionform> form;
    try {
        form = std::make_unique<Tdualoptionform>(Owner ? Owner->window() : m_mainForm.data());
    } catch (const std::bad_alloc &) {
        return mrCancel;
    }
    // Any non-zero selection means the second option: Selected 3 opens with option 1 marked, and
    // OK then stores 1.
    form->Setup(Title, Caption1, Caption2, Selected == 0 ? 0 : 1);
    if (PlaySound)
        PlaySound(QStringLiteral("KMQuery"));
    const int result = RunHosted(*form, Title);
    // Cancelling leaves the caller's value exactly as it was, even one outside 0 and 1.
    if (result != mrCancel)
        Selected = form->Choice();
    return result;
}

} // namespace kel
