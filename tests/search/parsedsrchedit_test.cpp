/*
 * Drives the editor of a sequential search through its widgets and checks what arrives in the
 * search's terms. Tests open the editor, click buttons or choose entries, and then read the terms,
 * whose frame and field editors hang on the term objects. Deleting a term goes through the request
 * queue, so runQueue() has to run before the result can be seen. Editors are looked up again after
 * a change instead of being kept, while the terms belong to the search and outlive a reopened
 * editor.
 */
#include "core/beep.h"
#include "parsedseqfixture.h"
#include "search/parsedsrchedit.h"
#include "search/seqfieldedit.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace kel;
using namespace kel::test;

namespace {

class ParsedEditTest : public ParsedSeqFixture
{
protected:
    void SetUp() override
    {
        ParsedSeqFixture::SetUp();
        FillFrames();
        // The handler holds a pointer to this test object, so TearDown has to remove it; a later
        // beep would otherwise count into a destroyed object.
        SetBeepHandler([this] { ++beeps; });
    }
    void TearDown() override
    {
        SetBeepHandler({});
        ParsedSeqFixture::TearDown();
    }
    // Can be called again on the same search to test reopening. Editor references taken before
    // that must not be used afterwards.
    TParsedSrchEdit &open(TParsedSeqSrch &S)
    {
        // The search owns its editor.
        editor = static_cast<TParsedSrchEdit *>(S.CreateEditor(Searches.get()));
        editor->resize(700, 500);
        // Qt reports a child as visible only when its window is shown, so the visibility checks
        // depend on this.
        editor->show();
        S.EditorShow();
        return *editor;
    }
    // The term must exist and have an editor, as neither is checked here.
    static TSeqEditFieldTerm &fieldEditor(TParsedSeqSrch &S, int F, int K)
    {
        return *static_cast<TSeqEditFieldTerm *>(S.Frames().GetItem(F)->fields.GetItem(K)->editor);
    }
    // Returns a pointer and not a reference, because in field mode only the first frame has an
    // editor.
    static TSeqEditFrame1 *frameEditor(TParsedSeqSrch &S, int F)
    {
        return static_cast<TSeqEditFrame1 *>(S.Frames().GetItem(F)->editor);
    }
    // Runs the queued requests as the dispatcher does: delays count one turn, calls run.
    std::vector<uint8_t> runQueue()
    {
        std::vector<uint8_t> codes;
        TRequerecord r;
        int32_t slot = 0;
        while (FetchRequest(r, slot)) {
            codes.push_back(r.Code);
            // Requests of other kinds are only recorded. A delay is taken from the queue without
            // any waiting.
            if (r.Code == REQ_CALL)
                r.Proc.Invoke(r.Text, r.Value);
        }
        return codes;
    }
    // Qt emits activated() only for a choice made by the user, not for setCurrentIndex(), so it is
    // sent by hand to reach the editor's handlers.
    static void choose(QComboBox *Combo, int Index)
    {
        Combo->setCurrentIndex(Index);
        emit Combo->activated(Index);
    }
    // Looks at direct children only and returns those of the wanted slice class in child order.
    template <class T> static std::vector<T *> slices(TSeqEditFieldTerm &E)
    {
        std::vector<T *> out;
        for (QObject *o : E.PanSplices->children())
            if (auto *s = dynamic_cast<T *>(o))
                out.push_back(s);
        return out;
    }

    // Borrowed from the search, which owns it; it must not be used after FreeEditor().
    TParsedSrchEdit *editor = nullptr;
    int beeps = 0;
};

} // namespace

TEST_F(ParsedEditTest, AnyFieldShowsTheWidestFormatWithMixedSlices)
{
    TParsedSeqSrch &s = newSearch();
    open(s);
    TSeqEditFieldTerm &e = fieldEditor(s, 0, 0);
    // "Any field" plus the three formats of the fixture.
    EXPECT_EQ(e.FieldSel1->count(), 4);
    EXPECT_EQ(e.FieldSel1->itemText(1), QStringLiteral("DATA    (%1)"));
    EXPECT_EQ(e.mainlabel->text(), QStringLiteral("Find Field Match"));
    const auto mixed = slices<TFieldSliceCombo>(e);
    ASSERT_EQ(mixed.size(), 1u);
    EXPECT_EQ(mixed[0]->SelLogic->itemText(0), QStringLiteral("Table 0"));
    EXPECT_EQ(mixed[0]->SelLogic->itemText(1), QStringLiteral("ANY"));
    EXPECT_EQ(slices<TFieldSliceInt>(e).size(), 1u);
    // A table entry of the mixed slice, then reopening restores it.
    choose(mixed[0]->SelLogic, 0);
    choose(mixed[0]->ValueCombo, 2);
    // Refers to the search's term and not to the editor, so it stays usable when the editor is
    // opened again.
    TFieldObj &t = *s.Frames().GetItem(0)->fields.GetItem(0);
    EXPECT_EQ(t.operators[0], kOpTable);
    EXPECT_EQ(t.operands[0], 2);
    EXPECT_EQ(t.radixes[0], 4);
    open(s);
    const auto again = slices<TFieldSliceCombo>(fieldEditor(s, 0, 0));
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0]->SelLogic->currentIndex(), 0);
    EXPECT_EQ(again[0]->ValueCombo->currentIndex(), 2);
    // Filling the new widgets must not write anything else back into the term.
    EXPECT_EQ(t.operators[0], kOpTable);
    EXPECT_EQ(t.operands[0], 2);
}

TEST_F(ParsedEditTest, TableSliceAndTypedValues)
{
    TParsedSeqSrch &s = newSearch();
    open(s);
    TSeqEditFieldTerm &e = fieldEditor(s, 0, 0);
    choose(e.FieldSel1, 3); // TAB
    TFieldObj &t = *e.FieldObj;
    EXPECT_EQ(t.fieldformat, 2);
    const auto table = slices<TFieldSliceTable>(e);
    ASSERT_EQ(table.size(), 1u);
    // In a pure table slice the table is entry 1 of the logic choice, whereas in the mixed slice
    // it is entry 0.
    choose(table[0]->SelLogic, 1);
    EXPECT_EQ(t.operators[0], kOpTable);
    choose(table[0]->ValueCombo, 0);
    EXPECT_EQ(t.operands[0], 0);
    EXPECT_EQ(t.radixes[0], 4);
    // Plain value: a bad character is dropped, a value wider than the slice refused.
    choose(e.FieldSel1, 1); // DATA, 8 bits
    // Fetched only now, since the change to DATA brings other slice editors.
    auto *in = slices<TFieldSliceInt>(e).at(0);
    choose(in->SelLogic, 5);
    in->ValueEdit->clear();
    // The "g" is dropped, leaving 0x41. One more "1" would make 0x411, which needs 11 bits and
    // does not fit the slice's 8, so text and operand stay as they are.
    QTest::keyClicks(in->ValueEdit, QStringLiteral("0x4g1"));
    EXPECT_EQ(t.operands[0], 0x41);
    EXPECT_EQ(t.operators[0], 5);
    QTest::keyClicks(in->ValueEdit, QStringLiteral("1"));
    EXPECT_EQ(t.operands[0], 0x41);
    EXPECT_EQ(in->ValueEdit->text(), QStringLiteral("0x41"));
    EXPECT_EQ(beeps, 1);
}

TEST_F(ParsedEditTest, TermsAreDeletedOneQueueTurnAfterTheClick)
{
    TParsedSeqSrch &s = newSearch();
    open(s);
    // Clears what opening the editor may have queued, so the requests found below come from the
    // clicks.
    ResetRequestQueue();
    // "-" on the only field term changes nothing.
    fieldEditor(s, 0, 0).Bdel->click();
    runQueue();
    EXPECT_EQ(s.Frames().GetItem(0)->fields.Count(), 1);
    fieldEditor(s, 0, 0).Badd->click();
    ASSERT_EQ(s.Frames().GetItem(0)->fields.Count(), 2);
    EXPECT_EQ(fieldEditor(s, 0, 1).Labpos->text(), QStringLiteral("b."));
    // Deleting the marked term marks the first one.
    fieldEditor(s, 0, 1).Gripper->click();
    EXPECT_TRUE(s.Frames().GetItem(0)->fields.GetItem(1)->marked);
    fieldEditor(s, 0, 1).Bdel->click();
    // Still there after the click. The button belongs to the editor that goes with the term, so
    // the removal waits until the click handler has returned.
    EXPECT_EQ(s.Frames().GetItem(0)->fields.Count(), 2);
    EXPECT_GE(FindRequest(REQ_DELAY), 0);
    EXPECT_GE(FindRequest(REQ_CALL), 0);
    runQueue();
    EXPECT_EQ(s.Frames().GetItem(0)->fields.Count(), 1);
    EXPECT_TRUE(s.Frames().GetItem(0)->fields.GetItem(0)->marked);
    // A gone editor's deferred call does nothing.
    fieldEditor(s, 0, 0).Badd->click();
    fieldEditor(s, 0, 1).Bdel->click();
    // The deletion is still queued when its editor goes. The call then runs without effect and
    // both terms remain.
    s.FreeEditor();
    runQueue();
    EXPECT_EQ(s.Frames().GetItem(0)->fields.Count(), 2);
}

TEST_F(ParsedEditTest, FramesFollowTheMode)
{
    TParsedSeqSrch &s = newSearch();
    TParsedSrchEdit &ed = open(s);
    ed.RBFrames->click();
    EXPECT_FALSE(s.FieldMode());
    ASSERT_NE(frameEditor(s, 0), nullptr);
    frameEditor(s, 0)->Badd->click();
    frameEditor(s, 1)->Badd->click();
    ASSERT_EQ(s.Frames().Count(), 3);
    // "+" on frame 2 of 3 inserts number 3 and renumbers.
    frameEditor(s, 1)->Badd->click();
    ASSERT_EQ(s.Frames().Count(), 4);
    for (int f = 0; f < 4; ++f)
        EXPECT_EQ(frameEditor(s, f)->Labpos->text(), QString::number(f + 1) + ".");
    EXPECT_EQ(fieldEditor(s, 0, 0).mainlabel->text(), QStringLiteral("Then in this Frame"));
    ed.RBFields->click();
    EXPECT_TRUE(s.FieldMode());
    // Field mode hides the further frames but does not delete them, so switching back finds all
    // four.
    EXPECT_EQ(s.Frames().Count(), 4);
    EXPECT_NE(frameEditor(s, 0), nullptr);
    for (int f = 1; f < 4; ++f)
        EXPECT_EQ(frameEditor(s, f), nullptr);
    EXPECT_FALSE(frameEditor(s, 0)->PanHeader->isVisible());
    ed.RBFrames->click();
    for (int f = 0; f < 4; ++f)
        EXPECT_NE(frameEditor(s, f), nullptr);
    // A frame term's skip choice recounts like a field-term change.
    // Every frame: one DATA = 1 term; with "any number" two frames match.
    for (int f = 0; f < 4; ++f) {
        TFieldObj &t = *s.Frames().GetItem(f)->fields.GetItem(0);
        t.SetFieldIndex(1);
        t.ReconcileSlices();
        t.operators[0] = 5;
        t.logicchoices[0] = 5;
        t.operands[0] = 1;
    }
    // Removes the frames from the end until only the first is left.
    while (s.Frames().Count() > 1)
        s.Frames().Delete(s.Frames().GetItem(s.Frames().Count() - 1));
    ed.RBFrames->click();
    s.Changed();
    const int32_t before = s.MatchCount();
    // DATA 1 occurs in frames 0 and 1, at 20 and 50; frames 2 and 3 hold 2 and 5.
    EXPECT_EQ(before, 2);
    choose(frameEditor(s, 0)->SeqSel1, 1);
    EXPECT_TRUE(frameEditor(s, 0)->SkipCount->isEnabled());
    QTest::keyClicks(frameEditor(s, 0)->SkipCount, QStringLiteral("1"));
    EXPECT_EQ(s.Frames().GetItem(0)->skipcount, 1);
    // Frame 0 has no frame before it and drops out, while frame 1 has exactly one. Changed() is
    // not called here, so the recount comes from the editor.
    EXPECT_EQ(s.MatchCount(), 1); // exactly one frame between matches: frame 1 only
    // "-" on the only frame changes nothing.
    frameEditor(s, 0)->Bdel->click();
    runQueue();
    EXPECT_EQ(s.Frames().Count(), 1);
}

TEST_F(ParsedEditTest, NoSignalOfTheTypeShowsNoMatchingSignals)
{
    // Made directly and never given a signal, unlike the searches from newSearch(), so the
    // selection offers only the placeholder entry.
    TParsedSeqSrch s(&Man);
    // Declared after the search it refers to, so it is destroyed first.
    TParsedSrchEdit ed(s);
    EXPECT_EQ(ed.SigSelect->count(), 1);
    EXPECT_EQ(ed.SigSelect->itemText(0), QStringLiteral("{No Matching Signals}"));
}
