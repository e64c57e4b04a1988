// The hardware triggers page: formula highlight and scroll rules, mode texts, the match menu
// and the editing count that runs Apply.

#include "settings/settingsfixture.h"
#include "settings/dialog/sigtrigcfgview.h"
#include "trigger/matchunit.h"

#include <QLabel>
#include <QMenu>
#include <QTest>

namespace kel::test {
namespace {

TEST(FormulaView, HighlightClassesOpenFillAndCloseTheBlock)
{
    TtrigBaseObj a, b, c;
    const TFormulaLines lines = {{"a", &a},     {"b", &b}, {"b", &b}, {"c", &c},
                                 {"", nullptr}, {"b", &b}, {"a", &a}, {"b", &b}};
    int end = 0;
    EXPECT_EQ(FormulaHighlightClasses(lines, &b, end), (std::vector<int>{0, 1, 1, 2, 2, 3, 0, 1}));
    EXPECT_EQ(end, 7);
    // The empty line carries a null object too, yet it must not count as a match when nothing is
    // selected. All eight classes are 0 and the end index is reset from 7 to -1.
    EXPECT_EQ(FormulaHighlightClasses(lines, nullptr, end), std::vector<int>(8, 0));
    EXPECT_EQ(end, -1);
}

TEST(FormulaView, ScrollTopKeepsCentresOrJumpsToTheBlock)
{
    struct Case
    {
        const char *Name;
        // Top is the first line in view and Fit the number of lines the view holds. First and End
        // bound the block, with -1 for no block, and Count is the number of lines.
        int Top, Fit, First, End, Count, Expected;
    };
    const Case cases[] = {
        {"no lines", 7, 10, 3, 5, 0, 7},
        {"no block", 7, 10, -1, -1, 30, 7},
        {"above the view", 10, 10, 5, 6, 30, 4},
        {"first line is its own line above", 3, 10, 0, 2, 30, 0},
        {"inside the view", 0, 10, 3, 6, 30, 0},
        {"below, fits: centred", 0, 10, 20, 23, 40, 16},
        {"too long, starts in view", 0, 10, 5, 30, 40, 0},
        {"too long, starts below", 0, 10, 15, 40, 50, 14},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(FormulaScrollTop(c.Top, c.Fit, c.First, c.End, c.Count), c.Expected);
    }
}

TEST(FormulaView, NamesAndModeTexts)
{
    EXPECT_EQ(FormulaModeName(3), "Direct to Trigger");
    EXPECT_EQ(FormulaModeName(7), "Overview");
    EXPECT_EQ(FormulaModeName(8), "Formula Error");
    EXPECT_EQ(TriggerModeInfo(0), "Always Trigger immediately on any activity.");
    // The texts separate their lines with carriage returns, which ShowTriggerMode has to turn into
    // newlines for the label.
    EXPECT_EQ(TriggerModeInfo(2),
              "Trigger on selected Patterns and Edges....\r\rConfigure any bit of any signal in "
              "any WaveForm view using the \"trigger\" button to the right of the signal's "
              "name.\r\rEach bit has the following choices:\r  \u2022 Logic 1\r  \u2022 Logic 0\r"
              "  \u2022 Rising Edge\r  \u2022 Falling Edge\r  \u2022 Either Edge\r  \u2022 Don't "
              "Care (ignore)\r\rThe Trigger will occur when:\r  1. All Logic 1's and 0's "
              "match.\r  2. Any selected Edge condition occurs.\r  3. Condition 1 && 2 are both "
              "true.");
    EXPECT_TRUE(TriggerModeInfo(1).contains("\"STOP\" button to be pressed.\r\rWe recommend"));
    // A mode without a text gives an empty string.
    EXPECT_EQ(TriggerModeInfo(4), QString());
}

TEST_F(SettingsFixture, TriggerModeShowsTheDiagramOnlyWhenAdvanced)
{
    form->LoadFromCfg(Tcfg(), false, 0, 0);
    for (const uint8_t mode : {0, 1, 2, 3}) {
        SCOPED_TRACE(int(mode));
        // The mode is set directly in the signal manager, so the form learns of it only through
        // the call that follows.
        sigman->TriggerMode = mode;
        form->ShowTriggerMode();
        // isHidden() looks at the widget's own state. isVisible() would also be false whenever a
        // parent window is not shown.
        EXPECT_EQ(!form->Pantrigadv->isHidden(), mode == 3);
        EXPECT_EQ(!form->Panformula->isHidden(), mode == 3);
        EXPECT_EQ(form->Labtrigmodeinfo->isHidden(), mode == 3);
        EXPECT_EQ(form->Labtrigmodeinfo->text(),
                  QString(TriggerModeInfo(mode)).replace('\r', '\n'));
    }
}

TEST_F(SettingsFixture, ClosingTheLastObjectEditorRunsApply)
{
    form->LoadFromCfg(Tcfg(), false, 0, 0);
    Released();
    // The only answer is meant for the message that Apply raises when the last editor closes.
    script.Answers = {"&Ignore"};
    // Two editors are opened, so the first close brings the count to 1 and only the second one to
    // 0.
    form->SetTriggerEditing(true);
    form->SetTriggerEditing(true);
    form->SetTriggerEditing(false);
    EXPECT_EQ(script.Shown, 0) << "one editor is still open";
    EXPECT_TRUE(form->Editing());
    form->SetTriggerEditing(false);
    EXPECT_FALSE(form->Editing());
    ASSERT_EQ(script.Texts.size(), 1u);
    EXPECT_EQ(script.Texts[0], SignalDefinitionsText) << "Apply checks a project without signals";
    // One close too many must leave the count at 0. At -1 the next opening would bring it to 0 and
    // the form would not count as editing.
    form->SetTriggerEditing(false);
    EXPECT_EQ(form->OpenObjectEditors(), 0) << "never below 0";
}

TEST_F(SettingsFixture, MatchMenuItemsSetTheirStyles)
{
    AttachDriver();
    form->trigobj1->MasterFactory = {};
    form->LoadFromCfg(Tcfg(), false, 0, 0);
    TtrigMaster *m = form->trigobj1->Master();
    ASSERT_TRUE(m);
    auto *unit = dynamic_cast<TtrigMatchMaster *>(m->FindInTree("TC1MGM2"));
    ASSERT_TRUE(unit);
    QMenu *types = nullptr;
    QAction *remove = nullptr;
    // The submenu is found by having a menu and the delete item by its object name, so the test
    // does not depend on their captions.
    for (QAction *a : form->KMCMatchpop->actions()) {
        if (a->menu())
            types = a->menu();
        if (a->objectName() == "DeleteMatch")
            remove = a;
    }
    ASSERT_TRUE(types && remove);
    // The expected styles in menu order, which is not numeric order: the first item sets 8 and the
    // last one 6.
    const int styles[] = {8, 2, 3, 0, 1, 7, 5, 4, 6};
    ASSERT_EQ(types->actions().size(), int(std::size(styles)));
    form->PopupMatchMenu(unit, QPoint(0, 0));
    // The unit has no style yet, hence "Define". After the loop it has one, and the same menu
    // reads "Change".
    EXPECT_EQ(types->title(), "&Define Match Type");
    form->KMCMatchpop->hide();
    for (int i = 0; i < int(std::size(styles)); ++i) {
        // Selection is cleared and set anew for every item, so no round leans on what the previous
        // one left behind.
        form->trigobj1->SelectObject(nullptr);
        form->trigobj1->SelectObject(unit);
        types->actions()[i]->trigger();
        EXPECT_EQ(unit->MatchStyle(), styles[i]) << types->actions()[i]->text().toStdString();
    }
    form->PopupMatchMenu(unit, QPoint(0, 0));
    EXPECT_EQ(types->title(), "&Change Match Type");
    EXPECT_TRUE(remove->isEnabled());
    form->KMCMatchpop->hide();
    form->trigobj1->HighlightObject(unit, true);
    remove->trigger();
    EXPECT_EQ(unit->MatchStyle(), matchstyle::Undefined);
}

// The menu pops up by a right click on a defined unit; the mouse then leaves the diagram for
// the menu, which drops the highlight. "Edit Match" still opens the editor of that unit.
TEST_F(SettingsFixture, EditMatchOpensTheEditorOfTheUnitTheMenuWasFor)
{
    AttachDriver();
    form->trigobj1->MasterFactory = {};
    form->LoadFromCfg(Tcfg(), false, 0, 0);
    // The diagram is hidden in the other modes, and the mouse events below need it on screen with
    // its layout done.
    sigman->TriggerMode = 3;
    form->ShowTriggerMode();
    form->resize(900, 620);
    form->ShowPage(stpage::Triggers);
    TtrigMaster *m = form->trigobj1->Master();
    ASSERT_TRUE(m);
    auto *unit = dynamic_cast<TtrigMatchMaster *>(m->FindInTree("TC1MGM1"));
    ASSERT_TRUE(unit);
    unit->SetStyle(matchstyle::Pattern);
    QAction *edit = nullptr;
    for (QAction *a : form->KMCMatchpop->actions())
        if (a->objectName() == "EditMatch")
            edit = a;
    ASSERT_TRUE(edit);
    QWidget *box = form->trigobj1->PaintBox();
    // The point is taken from Bounds only after the form has been sized and shown, because the
    // layout decides where the unit lies.
    const QPoint p((unit->Bounds.Left + unit->Bounds.Right) / 2,
                   (unit->Bounds.Top + unit->Bounds.Bottom) / 2);
    // The move comes first so that the frame has the unit under the mouse before the button goes
    // down.
    QTest::mouseMove(box, p);
    QTest::mousePress(box, Qt::RightButton, {}, p);
    QTest::mouseRelease(box, Qt::RightButton, {}, p);
    ASSERT_TRUE(form->KMCMatchpop->isVisible());
    EXPECT_TRUE(edit->isEnabled());
    form->trigobj1->PaintBox1MouseLeave();
    EXPECT_EQ(form->trigobj1->HighlightedObject, nullptr);
    form->KMCMatchpop->hide();
    // Shown counts the boxes so far, so this value is also the index in Texts of the first box
    // that the edit item opens.
    const int before = script.Shown;
    edit->trigger();
    ASSERT_GT(script.Shown, before);
    EXPECT_EQ(script.Texts[size_t(before)], "Trigger Property Editor") << "the unit's editor";
}

} // namespace
} // namespace kel::test
