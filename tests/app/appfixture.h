/*
 * Gives tests of the main form a common base: global state is reset before each test, and the form
 * is built on first use. A test can set preferences or globals first and then call Form(), which
 * creates the form once and returns the same one afterwards. Modal dialogs do not block, because
 * the form's ModalRunner is replaced by a lambda that reads answer at the moment a dialog comes
 * up. Time passes through Tick, one direct call of the timer's handler per turn.
 */
#pragma once

#include "app/Main.h"
#include "app/kmprefs.h"
#include "app/usbcounts.h"
#include "core/foldermacros.h"
#include "core/requestqueue.h"
#include "core/shellglobals.h"
#include "core/themes.h"
#include "coreui/animateman.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace kel::test {

// A main form that does nothing by itself: no timers, no USB watcher, no start-up steps.
// Its folders point into a temporary home; dialogs are answered by Answer.
class AppFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = tmp.path();
        QDir(root).mkpath("Documents");
        QDir(root).mkpath(".config");
        QDir(root).mkpath("opt/kel");
        folders = {{0, root + "/opt/kel"}, {5, root + "/Documents"}, {28, root + "/.config"}};
        SetShellFolderSource([this](int32_t c) {
            auto it = folders.find(c);
            return it == folders.end() ? QString() : it->second;
        });
        ResetRequestQueue();
        ResetShellGlobals();
        ResetMainFormGlobals();
        ResetPreferences();
        ResetThemes();
        PrinterCountSource = [] { return 0; };
    }
    void TearDown() override
    {
        // The form goes first, while the globals around it are still set up. The folder source
        // must go too, since its lambda points at this fixture.
        form.reset();
        ResetRequestQueue();
        ResetShellGlobals();
        ResetMainFormGlobals();
        SetShellFolderSource({});
        ProgramFolder.clear();
    }

    TForm1 &Form()
    {
        if (!form) {
            TForm1::TOptions o;
            o.StartTimers = false;
            o.WatchUsb = false;
            o.AutoFormShow = false;
            form = std::make_unique<TForm1>(o);
            form->Animan()->ModalRunner = [this](QDialog &D) {
                dialogTexts.push_back(D.windowTitle());
                // Only a message box gets a button clicked. The '&' is dropped because a caption
                // may carry a shortcut mark, as in "&Yes".
                if (auto *box = qobject_cast<QMessageBox *>(&D))
                    for (QAbstractButton *b : box->buttons())
                        if (b->text().remove(u'&') == answerCaption()) {
                            b->click();
                            break;
                        }
                // Other dialogs are never shown here; their caller just receives answer.
                return answer;
            };
        }
        return *form;
    }
    QString answerCaption() const
    {
        switch (answer) {
        case mrYes:
            return "Yes";
        case mrNo:
            return "No";
        case mrOk:
            return "OK";
        case mrAbort:
            return "Abort";
        case mrIgnore:
            return "Ignore";
        default:
            return "Cancel";
        }
    }
    // Runs n turns of the main timer.
    void Tick(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            Form().Timer1Timer();
    }

    QTemporaryDir tmp;
    QString root;
    std::map<int32_t, QString> folders;
    std::unique_ptr<TForm1> form;
    int answer = mrOk;
    QStringList dialogTexts;
};

} // namespace kel::test
