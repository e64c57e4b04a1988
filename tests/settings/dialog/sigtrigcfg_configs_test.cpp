// The named trigger configurations and the project section "Triggers".

#include "coreui/formpos.h"
#include "settings/settingsfixture.h"

#include <QListWidget>
#include <QTabWidget>

namespace kel::test {
namespace {

// Appends the literals in the order given, so a test can hand LoadFromCfg exactly the "key=value"
// lines a project section would hold.
Tcfg section(std::initializer_list<const char *> Lines)
{
    Tcfg c;
    for (const char *l : Lines)
        c.AddLine(QString::fromLatin1(l));
    return c;
}

// Lists the captions in index order. A configuration without a Caption line comes out as
// "Invalid", the default passed to ReadStr, so it fails the comparison instead of going unnoticed.
QStringList captions(const TSTsetup &Form)
{
    QStringList out;
    for (int i = 0; i < Form.Configs()->Count(); ++i)
        out << Form.Configs()->GetItem(i)->ReadStr("Caption", "Invalid");
    return out;
}

TEST_F(SettingsFixture, TriggersSectionIsWrittenInItsOrder)
{
    AttachDriver();
    // The input has Count first and DINDX last, while the expected output has DINDX ahead of
    // Count. The order therefore has to come from saving, not from the loaded lines.
    form->LoadFromCfg(section({"Count=2", "ATC0Caption=First", "ATC1Caption=Second", "DINDX=0"}),
                      false, 0, 0);
    // Set after the load because loading picks a page itself. The Page=1 in the output can then
    // only stem from the tab that is current at saving.
    form->STpages->setCurrentIndex(1);
    Tcfg out;
    form->SaveToCfg(out);
    // "nohint" and "DTLndx" were not in the input, so saving has to write them even when the
    // project never held them.
    EXPECT_EQ(out.Lines(), (QStringList{"Page=1", "nohint=0", "DINDX=0", "DTLndx=0", "Count=2",
                                        "ATC0Caption=First", "ATC1Caption=Second"}));
}

TEST_F(SettingsFixture, TwelveConfigurationsSurviveSaveAndLoad)
{
    // Twelve entries take the index to two digits, where "ATC1" is also the start of "ATC10" and
    // "ATC11".
    Tcfg in;
    in.AddInt64("Count", 12);
    for (int i = 0; i < 12; ++i) {
        // A single arg() fills both places: i = 11 gives "ATC11Caption=C11".
        in.AddLine(QStringLiteral("ATC%1Caption=C%1").arg(i));
        // The styles run from 0 to 8 and start over, so entry 9 gets 0 and entry 11 gets 2.
        in.AddLine(QStringLiteral("ATC%1TC1MGM0Style=%2").arg(i).arg(i % 9));
    }
    in.AddInt64("DINDX", 11);
    form->LoadFromCfg(in, false, 0, 0);
    ASSERT_EQ(form->Configs()->Count(), 12);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        const Tcfg *c = form->Configs()->GetItem(i);
        // Loading strips the "ATC<index>" prefix and keeps the remaining lines in their order, so
        // each configuration holds just its own two.
        EXPECT_EQ(c->Lines(), (QStringList{QStringLiteral("Caption=C%1").arg(i),
                                           QStringLiteral("TC1MGM0Style=%1").arg(i % 9)}))
            << "ATC1 takes no lines of ATC10 and ATC11";
    }
    // Without a master the diagram writes nothing of its own: the lines go back unchanged.
    Tcfg out;
    form->SaveToCfg(out);
    // A second form starts without the first one's state, so whatever it shows has travelled
    // through the saved section.
    TSTsetup again(animan.get(), nullptr);
    again.LoadFromCfg(out, false, 0, 0);
    ASSERT_EQ(again.Configs()->Count(), 12);
    EXPECT_EQ(again.Configs()->GetItem(11)->Lines(), form->Configs()->GetItem(11)->Lines());
    EXPECT_EQ(again.CurrentConfig(), 11);
}

TEST_F(SettingsFixture, LoadSelectsByDindxAndDropsUnusableCaptions)
{
    struct Case
    {
        const char *Name;
        Tcfg In;
        QStringList Captions;
        int Current;
    };
    // All cases load into the same form one after another, so each load must replace the previous
    // list entirely. A DINDX that is absent or out of range selects the last configuration. In the
    // negative case -4294967295 has 1 as its low 32 bits, so cutting it to 32 bits would wrongly
    // select "B" instead of "C".
    const Case cases[] = {
        {"past the end",
         section({"Count=3", "ATC0Caption=A", "ATC1Caption=B", "ATC2Caption=C", "DINDX=7"}),
         {"A", "B", "C"},
         2},
        {"missing",
         section({"Count=3", "ATC0Caption=A", "ATC1Caption=B", "ATC2Caption=C"}),
         {"A", "B", "C"},
         2},
        {"in range",
         section({"Count=3", "ATC0Caption=A", "ATC1Caption=B", "ATC2Caption=C", "DINDX=1"}),
         {"A", "B", "C"},
         1},
        {"invalid dropped",
         section({"Count=3", "ATC0Caption=A", "ATC1Caption=Invalid", "ATC2Caption=", "DINDX=0"}),
         {"A"},
         0},
        {"none", section({"DINDX=0"}), {"Configuration (1)"}, 0},
        // Beyond 32 bits: still past the end, not the index the low word names.
        {"2^32",
         section(
             {"Count=3", "ATC0Caption=A", "ATC1Caption=B", "ATC2Caption=C", "DINDX=4294967296"}),
         {"A", "B", "C"},
         2},
        {"2^32 + 1",
         section(
             {"Count=3", "ATC0Caption=A", "ATC1Caption=B", "ATC2Caption=C", "DINDX=4294967297"}),
         {"A", "B", "C"},
         2},
        {"1 - 2^32",
         section(
             {"Count=3", "ATC0Caption=A", "ATC1Caption=B", "ATC2Caption=C", "DINDX=-4294967295"}),
         {"A", "B", "C"},
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        form->LoadFromCfg(c.In, false, 0, 0);
        EXPECT_EQ(captions(*form), c.Captions);
        EXPECT_EQ(form->CurrentConfig(), c.Current);
        // The list box has to follow the selection, not just the index held by the form.
        EXPECT_EQ(form->CBtcselect->currentRow(), c.Current);
    }
}

TEST_F(SettingsFixture, LoadShowsTheStoredPageOrTheFirst)
{
    // Both values outside 32 bits have 1 as their low word, so a truncated number would show page
    // 1 where page 0 is expected.
    const struct
    {
        const char *Page;
        int Shown;
    } cases[] = {{"Page=1", 1}, {"Page=99", 2}, {"Page=4294967297", 0}, {"Page=-4294967295", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Page);
        // Starting from page 2 makes the fall to page 0 visible, since a load that left the tab
        // alone would still show 2.
        form->STpages->setCurrentIndex(2);
        form->LoadFromCfg(section({"Count=1", "ATC0Caption=A", c.Page}), false, 0, 0);
        EXPECT_EQ(form->ActivePage(), c.Shown);
    }
}

TEST_F(SettingsFixture, AddCopyRenameKeepCaptionsUnique)
{
    // The only entry already bears the first default caption, so the new one has to move on to
    // number 2.
    form->LoadFromCfg(section({"Count=1", "ATC0Caption=Configuration (1)"}), false, 0, 0);
    script.Answers = {QString()}; // the rename box after adding: cancelled
    form->NewConfigClick();
    EXPECT_EQ(captions(*form), (QStringList{"Configuration (1)", "Configuration (2)"}));
    EXPECT_EQ(form->CurrentConfig(), 1);
    ASSERT_EQ(script.Texts.size(), 1u);
    EXPECT_EQ(script.Texts[0], "Rename Configuration|Enter New Name|Configuration (2)");
    // Wide enough for its caption beside a title bar's icon and buttons.
    QFont bold = form->font();
    bold.setBold(true);
    EXPECT_GE(script.InputWidths.at(0),
              QFontMetrics(bold).horizontalAdvance("Rename Configuration") + CaptionChrome);

    struct Rename
    {
        const char *Typed;
        const char *Stored;
    };
    // The rows run in order on entry 1, each starting from the caption the row before left. The
    // third row restores "Alpha", which gives the refused names after it a known caption to keep.
    const Rename renames[] = {
        {"Alpha", "Alpha"},
        {"Configuration (1)", "Configuration (2)"}, // taken: the counter is raised
        {"Alpha", "Alpha"},
        {"", "Alpha"},        // refused: would be dropped at the next load
        {"   ", "Alpha"},     // refused
        {"Invalid", "Alpha"}, // refused
    };
    for (const Rename &r : renames) {
        SCOPED_TRACE(r.Typed);
        script = {};
        script.Answers = {QString::fromLatin1(r.Typed)};
        form->RenameConfigClick();
        EXPECT_EQ(captions(*form).at(1), QString::fromLatin1(r.Stored));
    }
    // A copy takes the caption with " (1)" appended.
    script = {};
    // A null answer cancels the rename box, so the generated caption stays.
    script.Answers = {QString()};
    form->CopyConfigClick();
    EXPECT_EQ(captions(*form), (QStringList{"Configuration (1)", "Alpha", "Alpha (1)"}));
}

TEST_F(SettingsFixture, DeletingTheOnlyConfigurationLeavesANewDefaultAndAsksItsName)
{
    form->LoadFromCfg(section({"Count=1", "ATC0Caption=Mine"}), false, 0, 0);
    script.Answers = {"Renamed"};
    form->DeleteConfigClick();
    EXPECT_EQ(captions(*form), (QStringList{"Renamed"}));
    EXPECT_EQ(form->CurrentConfig(), 0);
    EXPECT_EQ(script.Shown, 1) << "no question before deleting, the rename box after";
}

TEST_F(SettingsFixture, SaveQuestionOnlyForChangedDiagramsAndNeverWhenForced)
{
    AttachDriver();
    form->trigobj1->MasterFactory = {}; // the analyser's real master
    form->LoadFromCfg(section({"Count=1", "ATC0Caption=Mine"}), false, 0, 0);
    // This pointer is used to the end of the test, which relies on saving into this same object
    // rather than replacing it.
    Tcfg *config = form->Configs()->GetItem(0);
    const QStringList stored = config->Lines();

    // Unchanged and not forced: no question, nothing written.
    EXPECT_TRUE(form->ConfirmSaveTriggerConfig());
    EXPECT_EQ(script.Shown, 0);
    EXPECT_EQ(config->Lines(), stored);

    // Changed: asked; Cancel keeps everything.
    form->SetTriggerChanged(true);
    // The scripted answer is the dialog's result number as text.
    script.Answers = {QString::number(mrCancel)};
    EXPECT_FALSE(form->ConfirmSaveTriggerConfig());
    // The flag has to survive Cancel, otherwise the change would no longer be asked about next
    // time.
    EXPECT_TRUE(form->TriggerChanged());
    ASSERT_EQ(script.Texts.size(), 1u);
    EXPECT_EQ(script.Texts[0],
              "Changes Not Saved|Save Changes to Trigger Configuration:\n   \"Mine\"?");
    // No: nothing stored, flags cleared.
    script = {};
    script.Answers = {QString::number(mrNo)};
    EXPECT_TRUE(form->ConfirmSaveTriggerConfig());
    EXPECT_FALSE(form->TriggerChanged());
    EXPECT_EQ(config->Lines(), stored);

    // A run sets force-save: stored without a question, "Caption" first.
    form->SetTriggerChanged(true);
    // Force-save holds for one call: the check at the end expects it to be cleared, so a later
    // change is asked about again.
    form->ForceSave = true;
    script = {};
    EXPECT_TRUE(form->ConfirmSaveTriggerConfig());
    EXPECT_EQ(script.Shown, 0);
    ASSERT_GT(config->Count(), 1);
    EXPECT_EQ(config->Lines().at(0), "Caption=Mine");
    EXPECT_TRUE(config->Lines().at(1).startsWith("TC1"));
    EXPECT_FALSE(form->ForceSave);
}

} // namespace
} // namespace kel::test
