// The project settings on the main form: the "Project Settings" button shows the trigger
// diagram of the project, wiring by mouse changes the formula, and Run captures with the
// trigger the diagram describes. Without signals Run asks first.

#include "acquisition/Captureman.h"
#include "app/pinout.h"
#include "app/simroadfixture.h"
#include "core/LAData.h"
#include "core/cfgclass.h"
#include "core/channelmodes.h"
#include "settings/options/acqoptions.h"
#include "settings/dialog/sigtrigcfg.h"
#include "settings/sigtrigcfgservice.h"
#include "settings/dialog/sigtrigcfgview.h"
#include "trigger/bitsel.h"
#include "trigger/matcheditframes.h"
#include "trigger/matchedittree.h"
#include "trigger/matchunit.h"
#include "trigger/triggermatcheditor.h"
#include "trigger/trigmaster.h"

#include <QInputDialog>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSizeGrip>
#include <QTabWidget>
#include <QWindow>
#include <functional>

namespace kel::test {
namespace {

// A project's "Triggers" section: Match 1 is the pattern Counter = 0x42 wired to Terms 1; the
// pass-through feeds the trigger, Terms 1 is not yet wired to it.
Tcfg patternProject()
{
    // Each string is one stored line. 66 is 0x42 (0100 0010) and 189 is 0xBD (1011 1101), its
    // complement in eight bits, so between them the two masks cover all eight bits of the counter.
    Tcfg c;
    for (const char *line :
         {"Page=1", "nohint=0", "DINDX=0", "DTLndx=0", "Count=1", "ATC0Caption=Counter 42",
          "ATC0TC1MGM0Style=8", "ATC0TC1MGM0mask1=189", "ATC0TC1MGM0mask2=66",
          "ATC0TC1MGM0SigCount=1", "ATC0TC1MGM0sig0wndx=0", "ATC0TC1MGM0PPNCons=1",
          "ATC0TC1MGM0PPNC0=TC1TGT0PIPN", "ATC0TC1FG1PTPOPNCons=1",
          "ATC0TC1FG1PTPOPNC0=TC1TOFTPIPN"})
        c.AddLine(QString::fromLatin1(line));
    return c;
}

// The parameter is the name that the tests hand to connect(), so each test body runs once per
// analyser. A test calls connect() and then install(), and only after that may it use setup or the
// pointer helpers.
class SettingsUserPath : public SimRoadFixture, public ::testing::WithParamInterface<const char *>
{
protected:
    // The flag is set after the base SetUp, so nothing done there can overwrite it.
    void SetUp() override
    {
        SimRoadFixture::SetUp();
        TriggerFromConfig = true;
    }
    // The program's project settings in the form, and the project as after its load.
    void install(const Tcfg &Triggers)
    {
        // The pointer comes from a returned reference and is not owned here. The service has to be
        // installed before the load. The hold is lifted last, because the dialog ignores change
        // notices while it is held and later edits would not become pending.
        setup = &InstallProjectSettings(Form().Context());
        Form().Settings().LoadFromCfg(Triggers, false, 0, 0);
        Form().Settings().SetHold(false);
        // This stands in for running a dialog modally, so no test waits for a user. It looks at
        // the answer when a dialog comes up, not when it is installed, which lets a test change
        // the answer between two clicks.
        Form().Animan()->ModalRunner = [this](QDialog &D) {
            if (auto *box = qobject_cast<QMessageBox *>(&D)) {
                texts.push_back(box->text());
                // Captions are compared without their mnemonic mark, so "&Ignore" matches
                // "Ignore". The click makes the box itself register the button, while the returned
                // code serves callers that look only at the result.
                for (QAbstractButton *b : box->buttons())
                    if (b->text().remove(u'&') == answerCaption())
                        b->click();
            }
            return answer;
        };
    }
    // Finds a point that the diagram itself assigns to the object. It asks ObjectAt for each pixel
    // of the bounds widened by 6, so Left 10 and Right 20 scan x from 4 to 25. It then takes the
    // middle hit, which stays away from the first and last pixels found. When another object
    // covers the whole area there is no hit and the result is (-1, -1).
    QPoint at(const char *Name) const
    {
        TtrigMaster *m = setup->trigobj1->Master();
        const TtrigBaseObj *o = m->FindInTree(QLatin1String(Name));
        std::vector<QPoint> hits;
        for (int y = o->Bounds.Top - 6; y < o->Bounds.Bottom + 6; ++y)
            for (int x = o->Bounds.Left - 6; x < o->Bounds.Right + 6; ++x)
                if (setup->trigobj1->ObjectAt(x, y) == o)
                    hits.emplace_back(x, y);
        return hits.empty() ? QPoint(-1, -1) : hits[hits.size() / 2];
    }
    // The pointer is moved onto the pin before the press, as a real mouse would do. Two calls in a
    // row draw a wire, from the first pin to the second. A failed ASSERT leaves only this helper,
    // and the calling test carries on.
    void clickPin(const char *Name)
    {
        QWidget *box = setup->trigobj1->PaintBox();
        const QPoint p = at(Name);
        ASSERT_NE(p, QPoint(-1, -1)) << Name;
        QTest::mouseMove(box, p);
        QTest::mouseClick(box, Qt::LeftButton, {}, p);
    }
    // Reads the lines from the diagram's master, whereas listed() reads them from the widget.
    // Comparing the two shows whether the list has kept up with the diagram.
    QStringList formula() const
    {
        QStringList out;
        for (const TFormulaLine &l : setup->trigobj1->Master()->FormulaLines)
            out << l.Text;
        return out;
    }

    // The lines the formula list shows.
    QStringList listed() const
    {
        QStringList out;
        for (int i = 0; i < setup->Fview->count(); ++i)
            out << setup->Fview->item(i)->text();
        return out;
    }

    // Null until install() has run.
    TSTsetup *setup = nullptr;
    // Texts of the message boxes in the order they came up, so the size also tells how many
    // questions were asked.
    QStringList texts;
};

TEST_P(SettingsUserPath, TheDiagramWiredByMouseTriggersTheRunWhereThePatternHolds)
{
    connect(GetParam());
    // Mode 3 is the advanced trigger, the one that uses the diagram. It is set before the project
    // is loaded.
    Form().SigMan()->SetTriggerMode(3);
    install(patternProject());

    Form().BconfigureClick();
    ASSERT_TRUE(setup->isVisible());
    EXPECT_EQ(setup->ActivePage(), stpage::Triggers);
    ASSERT_TRUE(setup->trigobj1->Master());
    EXPECT_FALSE(setup->Pantrigadv->isHidden()) << "the schematic in mode Advanced";
    EXPECT_FALSE(setup->Panformula->isHidden());
    EXPECT_EQ(setup->CBtcselect->item(0)->text(), "Counter 42");
    EXPECT_EQ(setup->Fview->count(), int(setup->trigobj1->Master()->FormulaLines.size()));
    EXPECT_GT(setup->Fview->count(), 0) << "the formula of the diagram";

    // Taken before the first click, so the comparison below can only differ through the new wire.
    const QStringList before = formula();
    clickPin("TC1TGT0POPN");
    clickPin("TC1FG1PTPIPN");
    const QStringList after = formula();
    EXPECT_NE(after, before) << "the wire joins Terms 1 to the trigger";
    EXPECT_TRUE(after.join('\n').contains("Match 1")) << after.join('\n').toStdString();
    EXPECT_TRUE(setup->ChangesPending());
    EXPECT_TRUE(setup->Bapplynow->isEnabled());

    // Run is pressed while the edit is still pending and Apply has not been used, so the check
    // before the capture has to program the new wire itself.
    click(Form().Runbtn);
    EXPECT_TRUE(texts.isEmpty()) << texts.join('|').toStdString();
    runUntilIdle();
    TLADataBuff *store = Form().LAData()->Buffer();
    ASSERT_TRUE(store->Valid);
    const int32_t t = store->TriggerIndex;
    // Index 0 would mean the buffer starts at the trigger, so a later index shows that samples
    // from before the match were kept.
    ASSERT_GT(t, 0);
    // The counter occupies the low eight channels. The mask drops the higher ones, so a sample of
    // 0x142 would also count as 0x42.
    EXPECT_EQ(store->GetState(t) & 0xFF, 0x42);
    EXPECT_FALSE(setup->ChangesPending()) << "the check programmed the trigger";
    // The run stored the diagram into its configuration without a question.
    Tcfg saved;
    Form().Settings().SaveToCfg(saved);
    // The key is built from the configuration prefix ATC0, the pin clicked first and the
    // connection number C0. The value is the pin clicked second.
    EXPECT_TRUE(saved.Lines().contains("ATC0TC1TGT0POPNC0=TC1FG1PTPIPN"));
}

TEST_P(SettingsUserPath, WithoutSignalsRunAsksOkOpensTheSignalPageIgnoreRuns)
{
    connect(GetParam());
    install(patternProject());
    // The higher index goes first. Deleting signal 0 first would move the other one down to index
    // 0, and the second call would no longer find it at 1.
    Form().SigMan()->DeleteSignal(1);
    Form().SigMan()->DeleteSignal(0);
    ASSERT_EQ(Form().SigMan()->SignalCount(), 0);

    answer = mrOk;
    click(Form().Runbtn);
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts[0], SignalDefinitionsText);
    for (int i = 0; i < 5; ++i)
        tick();
    // Five ticks have passed by now, so a run that started late would show here. In the Ignore
    // branch below a single tick is enough to see one.
    EXPECT_FALSE(Form().KMobj()->InRun()) << "nothing runs";
    EXPECT_FALSE(Form().LAData()->Buffer()->Valid);
    EXPECT_TRUE(setup->isVisible());
    EXPECT_EQ(setup->ActivePage(), stpage::Signals);

    answer = mrIgnore;
    click(Form().Runbtn);
    // A second text means the question is asked again on each Run and the earlier answer is not
    // remembered.
    EXPECT_EQ(texts.size(), 2);
    tick();
    EXPECT_TRUE(Form().KMobj()->InRun()) << "Ignore runs";
    // The run is stopped and allowed to finish, so the test does not end in the middle of a
    // capture.
    Form().KMobj()->Command(RUNCMD_STOP);
    runUntilIdle();
}

TEST_P(SettingsUserPath, TheAcquisitionPageShowsTheProgramsHistory)
{
    connect(GetParam());
    install(patternProject());
    TAcqOptionsPage *page = setup->AcquisitionPage();
    // The page constant doubles as the tab index, so moving a tab without changing stpage fails
    // here.
    ASSERT_EQ(setup->STpages->widget(stpage::Acquisition), page);
    TCapman *history = Form().Context().History;
    // Both sides must be the same object, because the test changes the history through its own
    // pointer below and expects the page to see it.
    EXPECT_EQ(page->History(), history);

    Form().Settings().ShowPage(stpage::Acquisition);
    EXPECT_TRUE(page->isVisible());
    EXPECT_FALSE(page->BclearCapOp->isEnabled()) << "nothing stored yet";
    // What the shell says after a capture was stored reaches the page.
    history->StoredCount = 1;
    // The counters are written directly instead of running a capture. The buttons are refreshed by
    // the UpdateHistoryButtons call that follows.
    history->Position = 1;
    Form().Settings().UpdateHistoryButtons();
    EXPECT_TRUE(page->BclearCapOp->isEnabled());
    EXPECT_TRUE(page->BclearDisplayed->isEnabled());
}

TEST_P(SettingsUserPath, CableConnectorPinoutShowsThePinoutWindow)
{
    connect(GetParam());
    install(patternProject());
    Form().BconfigureClick();
    // The button is looked up by its object name, so renaming it in the dialog breaks this test
    // and the next one.
    auto *button = setup->findChild<QPushButton *>(QStringLiteral("Bpinout"));
    ASSERT_TRUE(button);
    button->click();
    ASSERT_TRUE(PinoutWindow());
    EXPECT_TRUE(PinoutWindow()->isVisible());
    EXPECT_EQ(PinoutWindow()->windowTitle(), QStringLiteral("Data Cable PIN-OUT"));
}

// A project opened for another hardware mode redraws the pin-out window that is already open.
TEST_P(SettingsUserPath, ProjectLoadLaysAnOpenPinoutWindowOutAnew)
{
    connect(GetParam());
    install(patternProject());
    Form().BconfigureClick();
    setup->findChild<QPushButton *>(QStringLiteral("Bpinout"))->click();
    ASSERT_TRUE(PinoutWindow());
    // Both are globals shared with other tests, so their values are kept and put back at the end.
    // Use only EXPECT between the change and the restore, since a failing ASSERT would return
    // early and leave 4 and 9 behind.
    const int32_t pods = PodCount, probes = ProbesPerPod;
    PodCount = 4;
    ProbesPerPod = 9;
    Form().Settings().LoadFromCfg(patternProject(), false, 0, 0);
    EXPECT_EQ(PinoutWindow()->PodsText(), "4");
    EXPECT_EQ(PinoutWindow()->ProbesText(), "9");
    // The expected size comes from a fresh rendering with the same arguments, so the test holds no
    // pixel numbers of its own.
    EXPECT_EQ(PinoutWindow()->Bitmap().size(), RenderPinout(4, 9, ChannelNumbersFromZero).size());
    PodCount = pods;
    ProbesPerPod = probes;
    PinoutWindow()->close();
}

// At the size it opens with on a 1280x800 screen the dialog shows every object of the
// schematic, on either tab; it stays above the main form and has a grip to resize it.
TEST_P(SettingsUserPath, TheDialogShowsTheWholeSchematicAboveTheMainForm)
{
    connect(GetParam());
    Form().SigMan()->SetTriggerMode(3);
    install(patternProject());
    Form().BconfigureClick();
    ASSERT_TRUE(setup->isVisible());
    ASSERT_TRUE(setup->windowHandle());
    // The transient parent is what a window manager uses to keep one window above another. It
    // exists only on the native window handle, hence the ASSERT on that handle first.
    EXPECT_EQ(setup->windowHandle()->transientParent(), Form().window()->windowHandle());
    EXPECT_EQ(setup->windowType(), Qt::Dialog) << "only dialogs are kept above their owner";
    EXPECT_TRUE(setup->findChild<QSizeGrip *>()) << "a frameless window resizes by its grip";
    EXPECT_LE(setup->width(), 1280);
    EXPECT_LE(setup->height(), 800);
    setup->resize(1180, 720); // the size it asks for, which a 1280x800 screen holds
    QWidget *box = setup->trigobj1->PaintBox();
    for (const int mode : {3, 4}) {
        SCOPED_TRACE(mode);
        setup->FormulaModeRequested(mode);
        // Fetched inside the loop, so it is the master in place after the switch to this mode.
        TtrigMaster *m = setup->trigobj1->Master();
        EXPECT_LE(box->width(), setup->trigobj1->DrawArea()->viewport()->width())
            << "no need to scroll";
        int shown = 0;
        // A std::function is used because the lambda calls itself, which it cannot do through an
        // auto variable.
        const std::function<void(const TtrigBaseObj &)> walk = [&](const TtrigBaseObj &O) {
            for (const auto &child : O.Contents()) {
                // Skipping here also skips the children, so nothing below a hidden object is
                // measured.
                if (!child->Visible)
                    continue;
                const TtrigRect &r = child->FrameRect;
                // An object without an area is not measured, but its children are still visited
                // further down.
                if (child->Width > 0 && child->Height > 0) {
                    ++shown;
                    EXPECT_TRUE(r.Left >= 0 && r.Top >= 0 && r.Right <= box->width() &&
                                r.Bottom <= box->height())
                        << child->Name.toStdString() << " at " << r.Left << "," << r.Top << ","
                        << r.Right << "," << r.Bottom;
                }
                walk(*child);
            }
        };
        walk(*m);
        // Guards against an empty or mostly hidden tree, for which the bounds checks above would
        // pass without testing anything.
        EXPECT_GT(shown, 40);
    }
}

// A copy of a configuration whose Terms 1 fires the trigger directly, with a sequence built on
// the Sequencer tab: the formula there names both paths. Editing Match 1 then shows the new
// condition at once, in the formula list and in the unit's hint.
TEST_P(SettingsUserPath, TheFormulaNamesEveryPathAndFollowsAnEditAtOnce)
{
    connect(GetParam());
    Form().SigMan()->SetTriggerMode(3);
    install(patternProject());
    Form().BconfigureClick();
    // At this size the schematic fits without scrolling, so the pins clicked below lie inside the
    // visible area.
    setup->resize(1180, 720);
    clickPin("TC1TGT0POPN");
    clickPin("TC1FG1PTPIPN");
    EXPECT_EQ(listed(), formula()) << "the list follows the wire";
    std::function<int(QDialog &)> editor;
    // Replaces the runner from install(). It captures locals by reference, so it may run only
    // while this test body is active, and assigning editor later changes what it does. Until then
    // a match editor is simply cancelled.
    Form().Animan()->ModalRunner = [&](QDialog &D) {
        if (auto *e = dynamic_cast<Ttrigmatcheditor *>(&D)) {
            EXPECT_EQ(e->parentWidget(), setup) << "the editor stays above the dialog";
            return editor ? editor(D) : int(mrCancel);
        }
        if (auto *box = qobject_cast<QMessageBox *>(&D))
            texts.push_back(box->text());
        // The rename box that follows a copy is cancelled, and other dialogs are answered with
        // Yes.
        return int(qobject_cast<QInputDialog *>(&D) ? mrCancel : mrYes);
    };
    setup->CopyConfigClick();
    ASSERT_EQ(setup->CBtcselect->count(), 2);
    // The status service's timer gives the windows the rename box disabled back their input.
    Form().Animan()->EnableDisabledWindows();
    setup->FormulaModeRequested(4);
    // This is the same output pin as in the first wire. The second wire must add a path and not
    // replace the first one, which the two contains() checks below confirm.
    clickPin("TC1TGT0POPN");
    clickPin("TC1SGSM0PI0PN");
    EXPECT_EQ(listed(), formula()) << "the list follows the wire";
    const QString seq = formula().join('\n');
    EXPECT_TRUE(seq.contains("Sequencer 1")) << seq.toStdString();
    EXPECT_TRUE(seq.contains("Direct")) << "the direct wire still fires: " << seq.toStdString();

    // Bit 1 of Match 1 clicked in its editor, which "Close Editor" closes.
    setup->FormulaModeRequested(3);
    auto *unit = dynamic_cast<TtrigMatchMaster *>(setup->trigobj1->Master()->FindInTree("TC1MGM0"));
    ASSERT_TRUE(unit);
    editor = [](QDialog &D) {
        auto &e = dynamic_cast<Ttrigmatcheditor &>(D);
        auto *frame = dynamic_cast<TMSEbits *>(e.Page()->Frame(0));
        EXPECT_TRUE(frame);
        // EXPECT with an if is used because ASSERT returns without a value and cannot stand in a
        // lambda that returns int. The close click below is sent even when the frame is missing.
        if (frame)
            QTest::mouseClick(frame->Grid(), Qt::LeftButton, {},
                              frame->Grid()->CellRect(1).center());
        QTest::mouseClick(e.CloseButton, Qt::LeftButton);
        return int(mrCancel);
    };
    const QStringList before = formula();
    setup->trigobj1->SelectObject(unit);
    ASSERT_TRUE(setup->trigobj1->OpenEditor(unit));
    // 0x42 has bits 6 and 1 set, so a click on cell 1 touches the bit worth 2 and the mask can no
    // longer be 0x42.
    EXPECT_NE(unit->Mask2, 0x42u) << "bit 1 no longer has to be 1";
    // The list is copied before BuildFormula runs. Reading it afterwards could hide a list that
    // was left stale by the edit.
    const QStringList shown = listed();
    setup->trigobj1->Master()->BuildFormula();
    EXPECT_EQ(shown, formula()) << "the list shows the diagram as it is";
    EXPECT_NE(shown, before);
    bool show = false;
    QStringList hint;
    unit->GetHint(0, show, hint);
    EXPECT_FALSE(hint.join('\n').contains("No Assigned Signals")) << hint.join('\n').toStdString();
    const QStringList &boxLines = setup->trigobj1->Master()->HintBox->Lines;
    // The box is compared only while it is on show, so a hidden one does not fail the test.
    if (setup->trigobj1->Master()->HintBox->Visible) {
        EXPECT_EQ(boxLines, hint) << "the hint on show follows";
    }
}

// The parameter also becomes the end of the test name, so a new analyser name may contain only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Analysers, SettingsUserPath, ::testing::Values("KMC20", "KME18"),
                         [](const auto &Info) { return std::string(Info.param); });

} // namespace
} // namespace kel::test
