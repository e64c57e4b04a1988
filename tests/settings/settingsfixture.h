#pragma once

// The project settings dialog over a signal manager, a capture controller with a simulated
// third-generation driver, and a status-window service whose dialogs the test answers.

#include "acquisition/hwif_controller.h"
#include "acquisition/kmcfixture.h"
#include "core/cfgclass.h"
#include "core/requestqueue.h"
#include "coreui/animateman.h"
#include "coreui/optquery.h"
#include "settings/dialog/sigtrigcfg.h"
#include "signals/sigman.h"
#include "signals/signaltypes.h"
#include "trigger/trigmaster.h"

#include <QAbstractButton>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

namespace kel::test {

// A master whose programming operations answer Result and record what they were given.
class FakeProgramMaster : public TtrigMaster
{
public:
    int ProgramAdvancedTrigger(uint64_t Mask) override { return record("advanced", Mask); }
    int ProgramSimpleTrigger(uint64_t Mask, uint64_t IG, uint64_t HL, uint64_t EE,
                             uint64_t TM) override
    {
        Words = {IG, HL, EE, TM};
        return record("simple", Mask);
    }
    int ProgramNeverTrigger(uint64_t Mask) override { return record("never", Mask); }
    int ProgramAlwaysTrigger(uint64_t Mask) override { return record("always", Mask); }

    int Result = 0;
    std::string Called;
    uint64_t Mask = 0;
    std::vector<uint64_t> Words;

private:
    int record(const char *Name, uint64_t M)
    {
        Called = Name;
        Mask = M;
        return Result;
    }
};

// What the dialogs showed and how the test answered them.
struct DialogScript
{
    // Answers by dialog: a message box button caption ("OK", "&Ignore") or "Esc" or "Close"
    // (the close box), a query result, or
    // the text a rename box is given.
    std::vector<QString> Answers;
    std::vector<QString> Texts;
    std::vector<int> InputWidths; // the width each rename box opens with
    int Shown = 0;

    int Run(QDialog &D)
    {
        const QString answer = Shown < int(Answers.size()) ? Answers[size_t(Shown)] : QString();
        ++Shown;
        if (auto *box = qobject_cast<QMessageBox *>(&D)) {
            Texts.push_back(box->text());
            if (answer == QLatin1String("Esc") || answer == QLatin1String("Close")) {
                box->show(); // the box settles its Escape button when it shows
                if (answer == QLatin1String("Esc"))
                    QTest::keyClick(box, Qt::Key_Escape);
                else
                    box->close();
            }
            for (QAbstractButton *b : box->buttons())
                if (b->text() == answer)
                    b->click();
            return mrOk;
        }
        if (auto *input = qobject_cast<QInputDialog *>(&D)) {
            Texts.push_back(input->windowTitle() + QLatin1Char('|') + input->labelText() +
                            QLatin1Char('|') + input->textValue());
            input->show();
            InputWidths.push_back(input->width());
            input->hide();
            if (answer.isNull())
                return mrCancel;
            input->setTextValue(answer);
            return mrOk;
        }
        if (auto *query = dynamic_cast<TQueryform *>(&D))
            Texts.push_back(query->Lab_Title->text() + QLatin1Char('|') + query->Label1->text());
        else
            Texts.push_back(D.windowTitle());
        if (!qobject_cast<QMessageBox *>(&D) && !dynamic_cast<TQueryform *>(&D))
            D.reject(); // other dialogs (the match-unit editor) close as by Esc
        return answer.toInt();
    }
};

class SettingsFixture : public KmcFixture
{
protected:
    void SetUp() override
    {
        KmcFixture::SetUp();
        ResetRequestQueue();
        animan = std::make_unique<TAniman>();
        animan->ModalRunner = [this](QDialog &D) { return script.Run(D); };
        sigman = std::make_unique<TSigMan>();
        ctl = std::make_unique<TKMobj>(false);
        ctl->Wait = [](int32_t) {};
        ctl->Terminating = [] { return false; };
        form = std::make_unique<TSTsetup>(animan.get(), nullptr);
        form->trigobj1->MasterFactory = [this](uint32_t) {
            auto m = std::make_unique<FakeProgramMaster>();
            master = m.get();
            ++mastersMade;
            return m;
        };
        form->SetSigMan(sigman.get());
        form->SetCaptureController(ctl.get());
    }
    void TearDown() override
    {
        form.reset();
        sigman.reset();
        ctl.reset();
        animan.reset();
        ResetRequestQueue();
        KmcFixture::TearDown();
    }

    void AttachDriver()
    {
        device = Plug("KMC40");
        auto driver = Driver<TKMC40>(1);
        drv = driver.get();
        ctl->SetDriver(std::move(driver));
    }
    void AddSignals(int N, bool Enabled)
    {
        for (int i = 0; i < N; ++i)
            sigman->AddNewSignal(QStringLiteral("S%1").arg(i), Enabled, QString(), SIGTYPE_BOOLEAN,
                                 true, false, int64_t(1) << i);
    }
    // The form as after a project load: nothing held, nothing busy.
    void Released()
    {
        form->SetHold(false);
        form->SetBusy(false);
    }
    int PostedConfigChanged() const
    {
        int n = 0;
        for (const TRequerecord &r : RequestRing)
            n += r.Code == REQ_CONFIGCHANGED ? 1 : 0;
        return n;
    }

    DialogScript script;
    std::unique_ptr<TAniman> animan;
    std::unique_ptr<TSigMan> sigman;
    std::unique_ptr<TKMobj> ctl;
    std::unique_ptr<TSTsetup> form;
    std::shared_ptr<TSimKmcAnalyser> device;
    TKMC40 *drv = nullptr;
    FakeProgramMaster *master = nullptr;
    int mastersMade = 0;
};

} // namespace kel::test
