/*
 * Drives the time range frame, which turns two chosen ends (a reference such as the trigger or a
 * marker, or a custom time) into FromTime and ToTime. Tests choose an end through place, SetEnd or
 * the frame's event methods, then read back the resolved times, references, units and texts.
 * Capture limits and sample period are shared globals, so a test sets them before it reloads the
 * frame. The last test covers the text clean-up of the custom time editor.
 */
#include "exportdialogfixture.h"

#include "core/NotifyListClass.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

using namespace kel;
using namespace kel::test;

namespace {

class TimeRangeTest : public DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        CaptureFirstTime = -500;
        CaptureLastTime = 10000;
        FillTimeSpans(-500, 10000);
        frame.EditCustomTime = [this](QString &, int32_t &) {
            ++editorRuns;
            return false;
        };
        frame.OnChange = [this](TTimeRange1 *) { ++changes; };
        // Suppressed holds back change reports while both ends are set. Reload ends the
        // suppression and reports one change itself, which is why the counter is cleared
        // afterwards.
        frame.Suppressed = true;
        frame.SetEnd(false, RefDataStart, 0, 0);
        frame.SetEnd(true, RefDataEnd, 0, 0);
        frame.Reload();
        changes = 0;
    }
    // Sets an end to a reference (and a custom text in ns) and reloads quietly.
    void place(bool ToEnd, int32_t Ref, const QString &Text = {})
    {
        frame.Suppressed = true;
        frame.SetEnd(ToEnd, Ref, 0, 0);
        // An empty Text leaves the edit as it is, while the unit goes to index 0 (ns) either way,
        // so a number in Text is read as nanoseconds.
        if (!Text.isEmpty())
            (ToEnd ? frame.EditTo : frame.EditFrom)->setText(Text);
        (ToEnd ? frame.CBtoU : frame.CBfromU)->setCurrentIndex(0);
        frame.Reload();
        changes = 0;
    }

    TTimeRange1 frame;
    int changes = 0;
    int editorRuns = 0;
};

} // namespace

// Custom times are cut down to a multiple of the sample period: 5000 / 3 is 1666 whole periods,
// and 1666 * 3 = 4998. Times outside the capture are clamped to it, so 99999 gives 10000 and -9000
// gives -500.
TEST_F(TimeRangeTest, EndsResolveToWholeSamplePeriodsInsideTheData)
{
    struct Case
    {
        const char *what;
        int32_t ref;
        const char *text;
        int32_t period;
        int64_t from;
    } cases[] = {
        {"custom 5000 with a period of 3", RefCustom, "5000", 3, 4998},
        {"custom beyond the data", RefCustom, "99999", 10, 10000},
        {"custom before the data", RefCustom, "-9000", 10, -500},
        {"marker 3 off falls back to marker 2", RefMarker3, "", 10, 1200},
        {"trigger", RefTrigger, "", 10, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SamplePeriod = c.period;
        place(false, c.ref, QString::fromLatin1(c.text));
        EXPECT_EQ(frame.FromTime, c.from);
        EXPECT_EQ(frame.Reference(false), c.ref == RefMarker3 ? RefMarker2 : c.ref);
    }
    // Choosing an unavailable marker falls back to the nearest available one before it.
    frame.ReferenceChosen(false, RefMarker3);
    EXPECT_EQ(frame.Reference(false), RefMarker2);
    FillTimeSpans(-500, 10000);
    // With markers 3 and 2 both unavailable the search goes on to the centre. Its 700 comes from
    // the test's time spans and is not the midpoint of -500 and 10000, which would be 4750.
    TTimeSpans[RefMarker2].Available = false;
    frame.Reload();
    frame.ReferenceChosen(false, RefMarker3);
    EXPECT_EQ(frame.Reference(false), RefCentre);
    EXPECT_EQ(frame.FromTime, 700);
}

TEST_F(TimeRangeTest, ReversedEndsSwapReferencesUnitsAndTexts)
{
    // From on marker 2 (1200), To a custom 300 ns: reversed.
    frame.Suppressed = true;
    frame.SetEnd(false, RefMarker2, 0, 0);
    frame.SetEnd(true, RefCustom, 300, 0);
    // Index 2 is a unit that must not survive the swap: the To end shows 1200 ns as 1.2 at unit
    // index 1.
    frame.CBfromU->setCurrentIndex(2);
    frame.Reload();
    EXPECT_EQ(frame.Reference(false), RefCustom);
    EXPECT_EQ(frame.Reference(true), RefMarker2);
    EXPECT_EQ(frame.FromTime, 300);
    EXPECT_EQ(frame.ToTime, 1200);
    // The custom end took its text and unit along; each end shows its time anew.
    EXPECT_EQ(frame.EditFrom->text(), "300");
    EXPECT_EQ(frame.Unit(false), 0);
    EXPECT_EQ(frame.EditTo->text(), "1.2");
    EXPECT_EQ(frame.Unit(true), 1);
    EXPECT_EQ(changes, 1);

    // A From chosen after To swaps at once.
    frame.ReferenceChosen(false, RefDataEnd);
    EXPECT_EQ(frame.Reference(false), RefMarker2);
    EXPECT_EQ(frame.Reference(true), RefDataEnd);
    EXPECT_LE(frame.FromTime, frame.ToTime);
}

TEST_F(TimeRangeTest, OneChangePerActionAndNoneWhileSuppressed)
{
    const std::vector<std::pair<const char *, std::function<void()>>> actions = {
        {"reference", [this] { frame.ReferenceChosen(false, RefTrigger); }},
        {"custom reference (editor cancelled)", [this] { frame.ReferenceChosen(true, 0); }},
        {"unit", [this] { frame.UnitChosen(false, 1); }},
        {"edit ended", [this] { frame.EditEnded(true); }},
        {"click into an edit", [this] { frame.EditClicked(false); }},
    };
    for (const auto &[what, act] : actions) {
        SCOPED_TRACE(what);
        changes = 0;
        act();
        EXPECT_EQ(changes, 1);
        // The same action must stay silent while suppressed; Reload then brings the count to 2 and
        // lifts the suppression for the next action.
        frame.Suppressed = true;
        act();
        EXPECT_EQ(changes, 1);
        frame.Reload();
        EXPECT_EQ(changes, 2);
    }
    EXPECT_EQ(editorRuns, 2); // the Custom choice and the click, unsuppressed
}

// An owner widget that counts the messages it is sent.
class MessageOwner : public QWidget, public TNotifyReceiver
{
public:
    void DispatchNotify(TMessage &Msg) override { received.push_back(Msg.Msg); }
    std::vector<uint32_t> received;
};

TEST_F(TimeRangeTest, WithoutAHandlerTheOwnerIsToldByMessage)
{
    MessageOwner owner;
    // A plain widget sits between owner and frame, so the message must reach an ancestor beyond
    // the direct parent. Declaring the children after their parent has them destroyed first;
    // otherwise the parent would delete objects on the stack.
    QWidget between(&owner);
    TTimeRange1 inner(&between);
    inner.EditCustomTime = [](QString &, int32_t &) { return false; };
    inner.Reload();
    ASSERT_EQ(owner.received, std::vector<uint32_t>{WM_KM_TIMERANGECHANGED});
    inner.ReferenceChosen(false, RefTrigger);
    EXPECT_EQ(owner.received.size(), 2u);
    inner.Suppressed = true;
    inner.ReferenceChosen(false, RefCentre);
    EXPECT_EQ(owner.received.size(), 2u);
    // A handler takes the change instead.
    int handled = 0;
    inner.OnChange = [&](TTimeRange1 *) { ++handled; };
    inner.Reload();
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(owner.received.size(), 2u);
}

TEST_F(TimeRangeTest, TypedTimesResolveWhenTheEditEnds)
{
    place(false, RefTrigger);
    place(true, RefDataEnd);
    frame.EditFrom->clear();
    // Typing alone resolves nothing: From stays at the trigger's 0 until Return ends the edit, and
    // then the end turns from trigger to custom.
    QTest::keyClicks(frame.EditFrom, "2000");
    EXPECT_EQ(frame.FromTime, 0);
    EXPECT_EQ(changes, 0);
    QTest::keyClick(frame.EditFrom, Qt::Key_Return);
    EXPECT_EQ(frame.Reference(false), RefCustom);
    EXPECT_EQ(frame.FromTime, 2000);
    EXPECT_EQ(changes, 1);

    // A typed From after To swaps the ends once the edit ends.
    place(false, RefTrigger);
    place(true, RefCustom, "1000");
    frame.EditFrom->setText("5000");
    frame.CBfromU->setCurrentIndex(0);
    frame.EditEnded(false);
    EXPECT_EQ(frame.FromTime, 1000);
    EXPECT_EQ(frame.ToTime, 5000);
}

TEST_F(TimeRangeTest, ACustomEndClampedToAShortCaptureKeepsItsTime)
{
    SamplePeriod = 1;
    const struct
    {
        const char *what;
        bool retype; // the user types the clamped text shown
        int64_t kept;
    } cases[] = {{"left alone", false, 9000}, {"the shown text typed", true, 5000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        CaptureLastTime = 10000;
        frame.Suppressed = true;
        frame.SetEnd(true, RefCustom, 9000, 0);
        CaptureLastTime = 5000; // a shorter capture
        frame.Reload();
        EXPECT_EQ(frame.ToTime, 5000);
        if (c.retype) {
            // Typing the very text already on display still counts as an edit, so the 9000 is
            // dropped and 5000 becomes the custom time. Comparing old and new text would miss
            // this.
            const QString shown = frame.EditTo->text();
            frame.EditTo->clear();
            QTest::keyClicks(frame.EditTo, shown);
            frame.EditEnded(true);
        }
        EXPECT_EQ(frame.CustomTime(true), c.kept);
        CaptureLastTime = 10000; // a longer one again
        frame.Reload();
        EXPECT_EQ(frame.ToTime, c.kept);
        EXPECT_EQ(frame.Reference(true), RefCustom);
    }
}

// Mending keeps digits, a leading minus and the first point: 12.3.4 loses its second point and
// becomes 12.34. Nothing left gives 0, and a lone point gets a 0 before it, but a lone minus stays
// so that a negative number can be begun.
TEST(CustomTimeEditor, TextRules)
{
    struct Case
    {
        const char *in, *out;
    } cases[] = {{"1x", "1"},         {"", "0"},  {".", "0."},     {"-", "-"},
                 {"12.3.4", "12.34"}, {"x", "0"}, {"-2a5", "-25"}, {"7", "7"}};
    for (const Case &c : cases) {
        int caret = 0;
        EXPECT_EQ(MendTimeText(QString::fromLatin1(c.in), caret), QString::fromLatin1(c.out))
            << c.in;
    }
    Ttimeedit1 editor;
    editor.Usertime->setText("1x");
    EXPECT_EQ(editor.Usertime->text(), "1");
    editor.Usertime->setText("");
    EXPECT_EQ(editor.Usertime->text(), "0");
    EXPECT_EQ(editor.windowTitle(), "Custom Time Editor");
}
