// Option frames: the copy-edit-commit protocol and the value kinds.

#include "acquisition/fakedriver.h"
#include "settings/options/hwopobframe.h"
#include "settings/options/hwthresholdop.h"
#include "settings/options/hwvalueops.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

namespace kel {
namespace {

using test::TFakeDriver;

// Checks the protocol shared by the option frames: an edit object holds a copy of a record,
// controls change the copy, and Commit either passes it on at once or leaves it for Apply. The
// first tests drive the edit object alone and log callbacks in order; this struct is one row of
// that table. Later tests put single frames over hand-made records and check loading, snapping,
// texts, layout and the painted slider band. Handlers set on a record or an edit object steer or
// observe each path.
struct TCommitCase
{
    const char *Name;
    bool HasRecord;
    bool Immediate;
    // The state in which the immediate callback leaves the driver's ConfigDirty; it matters only
    // when Immediate is set.
    bool LeavesDirty;
    bool ExpectChanged;
    QStringList ExpectCalls; // callbacks and notifications in order
    int ExpectRecordValue;
};

TEST(OptionEdit, CommitFollowsTheRecordsCallbacks)
{
    // An immediate callback makes Commit write the 7 to the record at once. If the driver is then
    // clean, nothing is pending and no change is announced; if it is dirty, the change is
    // announced after the callback. Without such a callback the record keeps 1 until Apply.
    const std::vector<TCommitCase> cases = {
        {"immediate and clean", true, true, false, false, {"immediate 3/2"}, 7},
        {"immediate left dirty", true, true, true, true, {"immediate 3/2", "changed 7"}, 7},
        {"applied later", true, false, false, true, {"changed 7"}, 1},
        {"no record", false, false, false, false, {}, 1},
    };
    for (const TCommitCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeDriver driver;
        ThwoRangeRec rec;
        rec.Group = 3;
        rec.Index = 2;
        rec.Value = 1;
        QStringList calls;
        // Whether the handler is set is what selects the path, so it stays empty in the other
        // cases.
        if (c.Immediate)
            rec.OnImmediateChange = [&](int32_t G, int32_t I) {
                calls << QStringLiteral("immediate %1/%2").arg(G).arg(I);
                driver.ConfigDirty = c.LeavesDirty;
            };
        // Logged although no case expects it: a commit that called the apply handler would show up
        // as an extra entry.
        rec.OnApply = [&](int32_t, int32_t) { calls << QStringLiteral("apply"); };
        THWOptionEdit edit(c.HasRecord ? &rec : nullptr, &driver);
        int refreshes = 0;
        edit.OnRefresh = [&] {
            // Updating() is true during a refresh, so a frame can tell controls being loaded from
            // controls being changed by the user.
            EXPECT_TRUE(edit.Updating());
            ++refreshes;
        };
        edit.OnChanged = [&](THWOptionRecClass *Copy) {
            calls << QStringLiteral("changed %1").arg(static_cast<ThwoRangeRec *>(Copy)->Value);
        };
        // Without a record the copy is null, and the cast of a null pointer is null, so this step
        // is skipped.
        if (auto *copy = dynamic_cast<ThwoRangeRec *>(edit.Copy()))
            copy->Value = 7;
        edit.Commit(true);
        EXPECT_EQ(edit.Changed(), c.ExpectChanged);
        EXPECT_EQ(calls, c.ExpectCalls);
        EXPECT_EQ(rec.Value, c.ExpectRecordValue);
        // Every commit with a record refreshes the controls exactly once, whichever path it takes.
        EXPECT_EQ(refreshes, c.HasRecord ? 1 : 0);
    }
}

TEST(OptionEdit, ApplyWritesTheCopyBackAndRevertRestoresTheRecord)
{
    ThwoCHANRec rec;
    rec.Group = 1;
    rec.Index = 4;
    rec.ChannelCount = 2;
    rec.Channels.resize(2);
    rec.Channels[1].Text1 = QStringLiteral("clk");
    // An array inside a channel inside a vector: the deepest level the copy has to duplicate.
    rec.Channels[1].Terms = {1, 2, 3};
    QStringList calls;
    rec.OnApply = [&](int32_t G, int32_t I) {
        calls << QStringLiteral("apply %1/%2").arg(G).arg(I);
    };
    THWOptionEdit edit(&rec, nullptr);
    edit.OnApplied = [&](int32_t, int32_t) { calls << QStringLiteral("applied"); };
    auto *copy = static_cast<ThwoCHANRec *>(edit.Copy());
    copy->Channels[1].Terms[0] = 9;
    copy->Channels[1].Text1 = QStringLiteral("data");
    edit.Commit(true);
    // The copy is deep: the record is untouched until Apply.
    EXPECT_EQ(rec.Channels[1].Terms[0], 1u);
    edit.Revert();
    EXPECT_FALSE(edit.Changed());
    // The pointer was taken before the revert, so Revert has to refill the same copy object and
    // not replace it.
    EXPECT_EQ(copy->Channels[1].Text1, QStringLiteral("clk"));

    copy->Channels[1].Text1 = QStringLiteral("data");
    edit.Commit(true);
    edit.ApplyEdit();
    EXPECT_EQ(rec.Channels[1].Text1, QStringLiteral("data"));
    // OnApplied of the edit object runs before the record's own handler, which receives the group
    // 1 and index 4.
    EXPECT_EQ(calls, (QStringList{"applied", "apply 1/4"}));
    EXPECT_FALSE(edit.Changed());
}

// Loading values into the controls of any kind never commits.
TEST(OptionFrames, LoadingNeverCommits)
{
    // The values differ from the resting state of the controls, so loading them moves sliders and
    // boxes and fires the signals that could commit by mistake.
    ThwoRangeCheckRec range;
    range.Min = 0;
    range.Max = 100;
    range.Step = 1;
    range.Value = 50;
    ThwoBuffTORec limit;
    limit.TimeUnit = 2;
    limit.UnitValue = 5;
    ThwoChkSlideRec glitch;
    glitch.Min = 4;
    glitch.Max = 32;
    glitch.Step = 1;
    glitch.Value = 10;
    glitch.Checked = 1;
    ThwoMemBuffRec buffer;
    buffer.Min = 1;
    buffer.Max = 208;
    buffer.Step = 1;
    buffer.Goal = 2000000;
    // The radio record keeps a pointer to this list, so the list must outlive the frame.
    const QStringList choices{"A", "B"};
    ThwoRadialRec radio;
    radio.Choices = &choices;
    radio.Selected = 1;
    int applies = 0;
    for (THWOptionRecClass *r :
         std::initializer_list<THWOptionRecClass *>{&range, &limit, &glitch, &buffer, &radio})
        r->OnApply = [&](int32_t, int32_t) { ++applies; };
    std::vector<std::unique_ptr<THWOpObBase1>> frames;
    frames.push_back(std::make_unique<THWOpRangeCHK>(nullptr, &range, nullptr));
    frames.push_back(std::make_unique<THWOpBuffTO>(nullptr, &limit, nullptr));
    frames.push_back(std::make_unique<THWOpChkSlider>(nullptr, &glitch, nullptr));
    frames.push_back(std::make_unique<THWOpMemBuff>(nullptr, &buffer, nullptr));
    frames.push_back(std::make_unique<THWOpRadial>(nullptr, &radio, nullptr));
    int notified = 0;
    for (auto &f : frames) {
        // Installed before AfterConstruction so that a commit during the first load is counted;
        // Revert then loads a second time.
        f->Edit.OnChanged = [&](THWOptionRecClass *) { ++notified; };
        f->AfterConstruction();
        f->Revert();
        EXPECT_FALSE(f->Changed());
    }
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(applies, 0);
    auto *memframe = static_cast<THWOpMemBuff *>(frames[3].get());
    // Two million transitions lie at position 110, one step past the 109 that stands for one
    // million.
    EXPECT_EQ(memframe->progbar->value(), 110);
    auto *to = static_cast<THWOpBuffTO *>(frames[1].get());
    EXPECT_EQ(to->modetext->text(), QStringLiteral("5 Hours"));
}

TEST(OptionFrames, FramesWithoutARecordIgnoreCommitsAndHaveDistinctNames)
{
    THWOpRange bare(nullptr, nullptr, nullptr);
    // Every step of the protocol has to accept the missing record: there is no copy, nothing
    // changes and the index reads -1.
    bare.AfterConstruction();
    bare.Commit(true);
    bare.ApplyEdit();
    EXPECT_EQ(bare.Edit.Copy(), nullptr);
    EXPECT_FALSE(bare.Changed());
    EXPECT_EQ(bare.Edit.OptionIndex, -1);

    QWidget owner;
    // The group takes ownership of both records and hands back plain pointers, so it is declared
    // before the frames that use them.
    THWGroupRecClass group(0, HWG_BUFFER);
    auto *a = group.AddOption(std::make_unique<ThwoRangeRec>());
    auto *b = group.AddOption(std::make_unique<ThwoRangeRec>());
    THWOpRange fa(&owner, a, nullptr), fb(&owner, b, nullptr);
    // Two frames of the same class under one owner would clash if the name came from the class
    // alone.
    EXPECT_NE(fa.objectName(), fb.objectName());
}

TEST(OptionFrames, RangeSnapsToItsStepHalvesToEven)
{
    struct
    {
        int Step, Position, Stored;
    } cases[] = {{10, 44, 40}, {10, 45, 40}, {10, 55, 60}, {10, 65, 60}, {1, 37, 37}, {0, 37, 37}};
    for (auto c : cases) {
        SCOPED_TRACE(testing::Message() << c.Step << " " << c.Position);
        ThwoRangeRec rec;
        rec.Min = 1;
        rec.Max = 100;
        rec.Step = c.Step;
        // Starts away from every tested position, so each move is a real change.
        rec.Value = 100;
        rec.OnApply = [](int32_t, int32_t) {};
        THWOpRange f(nullptr, &rec, nullptr);
        f.AfterConstruction();
        f.progbar->setValue(c.Position);
        EXPECT_EQ(static_cast<ThwoRangeRec *>(f.Edit.Copy())->Value, c.Stored);
        // The slider itself jumps to the snapped value, so what it shows and what is stored agree.
        EXPECT_EQ(f.progbar->value(), c.Stored);
        EXPECT_TRUE(f.Changed());
        EXPECT_EQ(rec.Value, 100);
    }
    // Snapping below the minimum gives the minimum.
    EXPECT_EQ(SnapToStep(4, 10, 1), 1);
}

TEST(OptionFrames, ValueTextsByUnit)
{
    struct
    {
        uint8_t Unit;
        int64_t N;
        bool Counts;
        const char *Text;
    } cases[] = {{HWU_PERCENT, 50, true, "50%"},
                 {HWU_MHZ, 100, true, "100 MHz"},
                 {HWU_SAMPLES, 8, true, "8 Sa"},
                 {HWU_PS, 250, true, "250 ps"},
                 {HWU_NS, 4, true, "4 ns"},
                 {HWU_COUNT, 2000, false, "2000"},
                 {0, -5, true, "-5"},
                 {HWU_VOLTS, 165, true, "165"}};
    for (auto c : cases)
        EXPECT_EQ(OptionValueText(c.Unit, c.N, c.Counts), QString::fromLatin1(c.Text)) << c.Text;
    // The flag alone makes the difference from the 2000 in the table; the exact short form is left
    // open here.
    EXPECT_NE(OptionValueText(HWU_COUNT, 2000, true), QStringLiteral("2000"));
}

TEST(OptionFrames, MemoryBufferScale)
{
    struct
    {
        int64_t Transitions;
        // Positions 1 to 99 count thousands, 100 to 108 hundred thousands, and 109 upwards
        // millions. 99500 is cut down to 99 and not rounded up to 100, 900000 gives 108, and 100
        // million gives 208. Values outside the scale stop at 1 and at the maximum of 208.
        int Position;
    } toPos[] = {{99500, 99},   {99000, 99},    {0, 1},           {100000, 100},
                 {900000, 108}, {1000000, 109}, {100000000, 208}, {2000000000, 208}};
    for (auto c : toPos)
        EXPECT_EQ(MemBuffPosition(c.Transitions, 208), c.Position) << c.Transitions;
    struct
    {
        int Position;
        int64_t Transitions;
    } toTrans[] = {{1, 1000},     {99, 99000},    {100, 100000},
                   {108, 900000}, {109, 1000000}, {208, 100000000}};
    for (auto c : toTrans)
        EXPECT_EQ(MemBuffTransitions(c.Position), c.Transitions) << c.Position;

    ThwoMemBuffRec rec;
    rec.Min = 1;
    rec.Max = 208;
    rec.Step = 1;
    rec.Goal = 1000;
    rec.OnApply = [](int32_t, int32_t) {};
    THWOpMemBuff f(nullptr, &rec, nullptr);
    f.AfterConstruction();
    f.progbar->setValue(109);
    // The goal is stored in transitions, not as a slider position: 109 becomes one million.
    EXPECT_EQ(static_cast<ThwoMemBuffRec *>(f.Edit.Copy())->Goal, 1000000);
    EXPECT_TRUE(f.Changed());

    // The goal's text: positions in percent, short counts, plain decimal for other units.
    struct
    {
        uint8_t Unit;
        QString Goal;
    } texts[] = {{HWU_PERCENT, "102%"},
                 {HWU_COUNT, OptionValueText(HWU_COUNT, 300000, true)},
                 {HWU_NS, "300000"}};
    for (const auto &t : texts) {
        rec.Unit = t.Unit;
        rec.Goal = 300000;
        THWOpMemBuff m(nullptr, &rec, nullptr);
        m.AfterConstruction();
        EXPECT_EQ(m.positiontext->text(), t.Goal) << int(t.Unit);
    }
}

TEST(OptionFrames, TimeLimitEditAndUnits)
{
    ThwoBuffTORec rec;
    rec.TimeUnit = 3;
    rec.UnitValue = 99;
    // 99 days of 86400 seconds, which matches unit 3.
    rec.Seconds = 8553600;
    rec.OnApply = [](int32_t, int32_t) {};
    THWOpBuffTO f(nullptr, &rec, nullptr);
    f.AfterConstruction();
    auto *copy = static_cast<ThwoBuffTORec *>(f.Edit.Copy());

    f.EditTimeout->setFocus();
    f.EditTimeout->selectAll();
    // With the whole text selected an accepted key would replace it, so a surviving 99 proves that
    // the letter was refused.
    QTest::keyClicks(f.EditTimeout, QStringLiteral("x"));
    EXPECT_EQ(f.EditTimeout->text(), QStringLiteral("99"));
    EXPECT_FALSE(f.Changed());

    f.EditTimeout->setText(QString());
    // An empty field falls back to 1, and that 1 is selected so the next digit typed replaces it
    // instead of following it.
    EXPECT_EQ(f.EditTimeout->text(), QStringLiteral("1"));
    EXPECT_EQ(f.EditTimeout->selectedText(), QStringLiteral("1"));
    EXPECT_EQ(copy->UnitValue, 1);

    f.EditTimeout->setText(QStringLiteral("5"));
    f.CBtimeout->setCurrentIndex(2);
    // 5 hours times 3600 is 18000 seconds. Changing the unit keeps the number and recomputes the
    // seconds.
    EXPECT_EQ(copy->Seconds, 18000);
    EXPECT_EQ(copy->TimeUnit, 2);
    EXPECT_EQ(f.modetext->text(), QStringLiteral("5 Hours"));
    EXPECT_TRUE(f.Changed());
    EXPECT_EQ(rec.Seconds, 8553600);
}

TEST(OptionFrames, HintShowsWithinInclusiveBoundsAndCheckSwapsTheModeText)
{
    ThwoRangeHintRec hint;
    hint.Min = 0;
    hint.Max = 100;
    hint.Step = 1;
    hint.Value = 10;
    hint.HintValue1 = 20;
    hint.HintValue2 = 40;
    hint.Hint = QStringLiteral("slow");
    hint.OnApply = [](int32_t, int32_t) {};
    THWOpRangeHint f(nullptr, &hint, nullptr);
    f.AfterConstruction();
    // The bounds are 20 and 40, so the table takes each bound and its neighbour just outside.
    for (auto [pos, shown] : {std::pair{19, false}, {20, true}, {40, true}, {41, false}}) {
        f.progbar->setValue(pos);
        // The frame is never shown, so isVisible() would be false throughout; isVisibleTo asks
        // whether the label would appear with the frame.
        EXPECT_EQ(f.hintcap->isVisibleTo(&f), shown) << pos;
    }

    ThwoRangeCheckRec prefill;
    prefill.Max = 100;
    prefill.Step = 1;
    prefill.CheckedText = QStringLiteral("(Triggers Ignored Until Prefilled)");
    prefill.UncheckedText = QStringLiteral("(Early Trigger Allowed)");
    prefill.OnApply = [](int32_t, int32_t) {};
    THWOpRangeCHK c(nullptr, &prefill, nullptr);
    c.AfterConstruction();
    EXPECT_EQ(c.chkmodecap->text(), prefill.UncheckedText);
    c.checkbox1->setChecked(true);
    EXPECT_EQ(c.chkmodecap->text(), prefill.CheckedText);
    EXPECT_TRUE(c.Changed());
    // Ticking the box changes the text at once but only the copy's flag; the record still reads 0.
    EXPECT_EQ(prefill.Checked, 0);
}

TEST(OptionFrames, RadioLayoutWithoutChoicesOrWithWideTexts)
{
    const QStringList none;
    const QStringList wide{QString(200, u'W'), QStringLiteral("b")};
    const QStringList many{"one", "two", "three", "four", "five"};
    for (const QStringList *choices : {&none, &wide, &many}) {
        ThwoRadialRec rec;
        rec.Choices = choices;
        rec.OnApply = [](int32_t, int32_t) {};
        THWOpRadial f(nullptr, &rec, nullptr);
        f.AfterConstruction();
        // Even an empty list yields one column, and the grid must have a cell for each choice.
        EXPECT_GE(f.Columns, 1);
        EXPECT_GE(f.Rows * f.Columns, int(choices->size()));
        if (choices == &wide) {
            // A text of 200 wide letters leaves no room for a second column, so the layout falls
            // back to one.
            EXPECT_EQ(f.Columns, 1);
        }
    }
    ThwoRadialRec rec;
    rec.Choices = &many;
    rec.OnApply = [](int32_t, int32_t) {};
    THWOpRadial f(nullptr, &rec, nullptr);
    f.AfterConstruction();
    // Button ids are indexes into the choices, so id 3 selects "four" and stores 3.
    f.Buttons->button(3)->click();
    EXPECT_EQ(static_cast<ThwoRadialRec *>(f.Edit.Copy())->Selected, 3);
    EXPECT_TRUE(f.Changed());
}

// The band covers the groove between its ends only, with a triangle at each end.
TEST(OptionFrames, TrackbarPaintsItsSelectionBand)
{
    TSelTrackbar bar;
    bar.setGeometry(0, 0, 400, 41);
    bar.setTickPosition(QSlider::NoTicks);
    bar.setRange(0, 100);
    // Parks the handle at the left end, away from the columns sampled below.
    bar.setValue(0);
    QPalette p = bar.palette();
    // Pure red for the band and pure blue for the triangles let the exact colour comparison tell
    // them apart.
    p.setColor(QPalette::Highlight, Qt::red);
    p.setColor(QPalette::WindowText, Qt::blue);
    bar.setPalette(p);
    // Counts pixels of one colour in the single pixel column that belongs to a slider value.
    const auto count = [&bar](int Value, QColor Colour) {
        const QImage img = bar.grab().toImage();
        const int x = bar.ValueX(Value);
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            n += img.pixelColor(x, y) == Colour;
        return n;
    };
    EXPECT_EQ(count(60, Qt::red), 0);
    // The ends are given in reverse; the bar sorts them into 40 and 80.
    bar.SetSelection(80, 40);
    EXPECT_EQ(bar.SelStart(), 40);
    EXPECT_EQ(bar.SelEnd(), 80);
    EXPECT_GT(count(60, Qt::red), 0);
    EXPECT_EQ(count(90, Qt::red), 0);
    EXPECT_EQ(count(30, Qt::red), 0);
    EXPECT_GT(count(40, Qt::blue), 0);
    EXPECT_GT(count(80, Qt::blue), 0);
    // The triangles belong to the two ends, so the middle of the band shows red and no blue.
    EXPECT_EQ(count(60, Qt::blue), 0);
    bar.ClearSelection();
    EXPECT_EQ(count(60, Qt::red), 0);
    EXPECT_EQ(count(80, Qt::blue), 0);
}

// The range, check-slider and threshold frames keep the selection at the (snapped) position.
TEST(OptionFrames, TrackbarSelectionFollowsThePosition)
{
    ThwoRangeRec range;
    range.Min = 1;
    range.Max = 100;
    range.Step = 10;
    range.Value = 50;
    range.OnApply = [](int32_t, int32_t) {};
    ThwoChkSlideRec glitch;
    glitch.Min = 4;
    glitch.Max = 32;
    glitch.Step = 1;
    glitch.Value = 10;
    glitch.OnApply = [](int32_t, int32_t) {};
    ThwoThreshAdjRec cable;
    cable.Min = 50;
    cable.Max = 280;
    cable.LineStep = 1;
    cable.PageStep = 5;
    cable.Value = 165;
    cable.LastChannel = 17;
    // This record commits at once, unlike the two above, which wait for Apply. That decides what a
    // revert brings back.
    cable.OnImmediateChange = [](int32_t, int32_t) {};
    THWOpRange r(nullptr, &range, nullptr);
    THWOpChkSlider g(nullptr, &glitch, nullptr);
    THWOpThreshold t(nullptr, &cable, nullptr);
    struct
    {
        THWOpObBase1 *Frame;
        TSelTrackbar *Bar;
        int Loaded, Moved, Shown;
    } cases[] = {
        {&r, r.progbar, 50, 44, 40}, {&g, g.progbar, 10, 21, 21}, {&t, t.progbar, 165, 200, 200}};
    for (auto &c : cases) {
        c.Frame->AfterConstruction();
        // A selection whose start and end coincide still counts as one, which is how the bar marks
        // a single value.
        EXPECT_TRUE(c.Bar->HasSelection()) << c.Loaded;
        EXPECT_EQ(c.Bar->SelStart(), c.Loaded);
        EXPECT_EQ(c.Bar->SelEnd(), c.Loaded);
        c.Bar->setValue(c.Moved);
        EXPECT_EQ(c.Bar->SelStart(), c.Shown) << c.Loaded;
        EXPECT_EQ(c.Bar->SelEnd(), c.Shown) << c.Loaded;
        c.Frame->Revert();
        // Revert reloads from the record. The threshold frame has already written 200 there, so it
        // stays at 200, while the others return to 50 and 10.
        EXPECT_EQ(c.Bar->SelStart(), c.Frame == &t ? c.Shown : c.Loaded);
    }
}

} // namespace
} // namespace kel
