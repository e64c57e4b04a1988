// The trigger schematic frame: mouse routing, wiring by mouse, column drags, the match menu and
// the master of each analyser.

#include "acquisition/hwfactory.h"
#include "acquisition/hwif_controller.h"
#include "core/cfgclass.h"
#include "settings/dialog/trigobj.h"
#include "trigger/matchunit.h"
#include "trigger/trigmaster.h"

#include <QApplication>
#include <QScrollArea>
#include <QTest>
#include <QWheelEvent>
#include <functional>
#include <gtest/gtest.h>
#include <set>

namespace kel::test {
namespace {

// Stands in for the dialog around the frame: it notes the calls the tests ask about and ignores
// the others. Editing and Updating always answer false, so the frame works as if no editor or
// update were in progress. The formula mode reads 3 whatever SetFormulaMode was given.
class RecordingHost : public TtrigobjHost
{
public:
    void SetTriggerEditing(bool Opening) override { Edits += Opening ? 1 : -1; }
    void EndObjectEdit(TtrigBaseObj *) override { ++Ended; }
    void RebuildMatchUnits() override {}
    void SetFormulaMode(int Mode) override { FormulaModeSet = Mode; }
    int FormulaMode() const override { return 3; }
    void PopupMatchMenu(TtrigBaseObj *Unit, const QPoint &) override { MenuFor = Unit; }
    void RepaintFormula() override {}
    bool Editing() const override { return false; }
    bool Updating() const override { return false; }

    // Edits is openings minus closings, so 0 means that every opened editor was closed again.
    int Edits = 0, Ended = 0, FormulaModeSet = 0;
    TtrigBaseObj *MenuFor = nullptr;
};

// A frame over a third-generation schematic (driver without device).
class FrameTest : public ::testing::Test
{
protected:
    // Order matters here. The frame gets its controller with the driver before CreateMaster, which
    // chooses the master by the hardware id. A failed ASSERT in SetUp makes the test body be
    // skipped, so the tests may use the master unchecked.
    void SetUp() override
    {
        controller.SetDriver(CreateHardwareDriver(0x5A3C1001, 1));
        frame.Capture = &controller;
        frame.Host = &host;
        frame.resize(1000, 600);
        frame.show();
        frame.CreateMaster(Tcfg(), nullptr);
        ASSERT_TRUE(frame.Master());
        // Defined units show their output pins.
        for (const char *n : {"TC1MGM1", "TC1MGM2"})
            dynamic_cast<TtrigMatchMaster *>(obj(n))->SetStyle(matchstyle::Pattern);
        // The styles were set directly on the units, so the layout runs again before a test looks
        // for the pins.
        frame.Master()->Layout();
        box = frame.PaintBox();
    }
    // Callers use the result without a check, so a name passed here must exist in the tree.
    TtrigBaseObj *obj(const char *Name) const
    {
        return frame.Master()->FindInTree(QLatin1String(Name));
    }
    // A point where the frame finds the object, the middle one of those on its middle row.
    QPoint centre(const char *Name) const
    {
        // Searches the bounds widened by 6 pixels, because what counts is where ObjectAt answers
        // with this object and not with one lying over it. The hits are gathered row by row: for a
        // free 3 by 3 patch there are 9, and index 4 is its centre. An object that is never found
        // gives (-1, -1).
        const TtrigBaseObj *o = obj(Name);
        std::vector<QPoint> hits;
        for (int y = o->Bounds.Top - 6; y < o->Bounds.Bottom + 6; ++y)
            for (int x = o->Bounds.Left - 6; x < o->Bounds.Right + 6; ++x)
                if (frame.ObjectAt(x, y) == o)
                    hits.emplace_back(x, y);
        return hits.empty() ? QPoint(-1, -1) : hits[hits.size() / 2];
    }
    void click(const char *Name)
    {
        // The mouse is moved there first, as a user would, so the frame knows the object under it
        // when the click arrives.
        const QPoint p = centre(Name);
        QTest::mouseMove(box, p);
        QTest::mouseClick(box, Qt::LeftButton, {}, p);
    }
    // As the platform delivers one: press, release, double click, release.
    void doubleClick(const QPoint &P)
    {
        // The leading click is handled as a normal click, so it can already select or wire
        // something before the double click arrives.
        QTest::mouseClick(box, Qt::LeftButton, {}, P);
        QTest::mouseDClick(box, Qt::LeftButton, {}, P);
        QTest::mouseRelease(box, Qt::LeftButton, {}, P);
    }
    // Looks from the output's side only, among the far ends of its connections.
    bool wired(const char *Out, const char *In) const
    {
        for (const TtrigBaseObj *far : obj(Out)->Connections())
            if (far == obj(In))
                return true;
        return false;
    }
    // A point on the wire between two pins that is over no object.
    QPoint onWire(const char *Out, const char *In)
    {
        // Scans the rectangle between the two pin centres, 2 pixels taller at both ends, and takes
        // the first point where WireAt names exactly these two pins. Invisible or inactive objects
        // do not count as covering the wire. The result is (-1, -1) if the pins are not wired or
        // no free point exists.
        const QPoint a = centre(Out), b = centre(In);
        for (int x = std::min(a.x(), b.x()); x <= std::max(a.x(), b.x()); ++x)
            for (int y = std::min(a.y(), b.y()) - 2; y <= std::max(a.y(), b.y()) + 2; ++y) {
                TtrigBaseObj *pa = nullptr, *pb = nullptr;
                TtrigBaseObj *hit = frame.Master()->HitTest(x, y);
                if ((!hit || !hit->Visible || !hit->Has(TtrigState::Active)) &&
                    frame.Master()->WireAt(x, y, pa, pb) && pa == obj(Out) && pb == obj(In))
                    return {x, y};
            }
        return {-1, -1};
    }

    // The frame holds pointers to the controller and the host. Members are destroyed in reverse
    // order, so declaring the frame after both keeps them alive until it is gone.
    TKMobj controller{false};
    RecordingHost host;
    Ttrigobj frame;
    QWidget *box = nullptr;
};

// The pins used by the wiring tests. The output belongs to TC1MGM1, one of the two units SetUp
// gives a style, as only defined units show theirs.
const char *const Out = "TC1MGM1PPN";
const char *const In = "TC1TGT0PIPN";

TEST_F(FrameTest, AnOutputPinThenAnInputPinMakesAWireAndAgainRemovesIt)
{
    ASSERT_FALSE(wired(Out, In));
    click(Out);
    EXPECT_EQ(frame.SelectedObject, obj(Out));
    click(In);
    EXPECT_TRUE(wired(Out, In));
    EXPECT_EQ(frame.SelectedObject, nullptr) << "the selection is dropped";

    // The same two clicks work as a toggle, so repeating them takes the wire away again.
    click(Out);
    click(In);
    EXPECT_FALSE(wired(Out, In));
    EXPECT_EQ(frame.SelectedObject, nullptr);
}

TEST_F(FrameTest, WithAPinSelectedARefusedPinIsNeitherHighlightedNorHinted)
{
    click(Out);
    const char *refused = "TC1MGM2PPN"; // output to output
    QTest::mouseMove(box, centre(refused));
    EXPECT_NE(frame.HighlightedObject, obj(refused));
    // The frame's pointer and the pin's own state flag are checked separately, since either could
    // be set without the other.
    EXPECT_FALSE(obj(refused)->Has(TtrigState::Highlighted));
    QTest::mouseMove(box, centre(In));
    EXPECT_EQ(frame.HighlightedObject, obj(In)) << "an allowed pin is";
}

TEST_F(FrameTest, PinHintsSayWhatAClickDoes)
{
    // The last hint line is the one that tells what a click does. When GetHint leaves show at
    // false the lambda answers "(none)" and does not touch the list, which may be empty.
    const auto hint = [this](const char *Pin) {
        bool show = false;
        QStringList lines;
        obj(Pin)->GetHint(0, show, lines);
        return show ? lines.last() : QStringLiteral("(none)");
    };
    EXPECT_EQ(hint(In), " Click to Connect or Disconnect");
    click(Out);
    EXPECT_EQ(hint(Out), " Click to Cancel");
    EXPECT_EQ(hint(In), " Click to Connect to \"" + obj("TC1TGT0")->Title + "\"");
    EXPECT_EQ(hint("TC1MGM2PPN"), "(none)") << "a pin the rules refuse";
    // This click completes the wire and drops the selection, so the output has to be selected
    // again before the input can offer to disconnect.
    click(In);
    click(Out);
    EXPECT_EQ(hint(In), " Click to Disconnect from \"" + obj("TC1TGT0")->Title + "\"");
}

TEST_F(FrameTest, ADoubleClickRightAfterAWiringClickDoesNothing)
{
    click(Out);
    const QPoint p = centre(In);
    QTest::mouseMove(box, p);
    // The first click of the sequence makes the wire. Double clicking can also clear a connection,
    // so one that was not swallowed could undo the wire at once.
    doubleClick(p);
    EXPECT_TRUE(wired(Out, In)) << "the wiring click wired it; the double click was swallowed";
    // The flag must be used up by the swallowed double click, otherwise the next real one would be
    // lost too.
    EXPECT_FALSE(frame.SuppressDblClick);
}

TEST_F(FrameTest, HoveringAWireHintsAndMarksItsPinDeleteOrDoubleClickRemovesIt)
{
    // Both ways run on the same frame. Each pass wires the pins anew, which works only because the
    // pass before has removed the wire.
    for (const bool byDelete : {true, false}) {
        SCOPED_TRACE(byDelete ? "delete" : "double click");
        click(Out);
        click(In);
        ASSERT_TRUE(wired(Out, In));
        const QPoint p = onWire(Out, In);
        ASSERT_NE(p, QPoint(-1, -1));
        frame.PaintBox1MouseMove({}, Qt::ControlModifier, p.x(), p.y());
        EXPECT_EQ(frame.HighlightedObject, obj(Out)) << "Ctrl: the output pin";
        // The second move, without Ctrl, goes over to the input pin and leaves the wire marked as
        // hit, the state in which Delete is then tried.
        frame.PaintBox1MouseMove({}, {}, p.x(), p.y());
        EXPECT_TRUE(frame.WireHit);
        EXPECT_EQ(frame.HighlightedObject, obj(In));
        EXPECT_EQ(frame.Master()->HintBox->HintCaption,
                  "Dbl-Click or Press Delete to Clear Connection");
        if (byDelete)
            EXPECT_TRUE(frame.RemoveWireUnderMouse());
        else
            doubleClick(p);
        EXPECT_FALSE(wired(Out, In));
    }
}

TEST_F(FrameTest, ARightButtonDragScrollsItsColumnOnlyPastFivePixels)
{
    // A low frame cannot show the whole column, which is what gives it a scroll range.
    frame.resize(1000, 160);
    TtrigBaseObj *unit = obj("TC1MGM1");
    auto *column = frame.Master()->FindColumnOf(unit->Name);
    ASSERT_TRUE(column);
    // The lowest offset is negative. The drag below moves the column by 24 pixels, so this much
    // room keeps the limit from cutting it short.
    ASSERT_LT(column->MinOffset, -40) << "the column must have room to scroll";
    const QPoint p = centre("TC1MGM1");
    const int32_t before = column->VScroll;
    frame.PaintBox1MouseDown(Qt::RightButton, {}, p.x(), p.y());
    frame.PaintBox1MouseMove(Qt::RightButton, {}, p.x(), p.y() - 4);
    EXPECT_FALSE(frame.Dragging);
    EXPECT_EQ(column->VScroll, before);
    // The distance counts from where the button went down, not from the last move: 6 pixels up
    // times 4 gives the 24 expected below.
    frame.PaintBox1MouseMove(Qt::RightButton, Qt::ControlModifier, p.x(), p.y() - 6);
    EXPECT_TRUE(frame.Dragging);
    EXPECT_EQ(column->VScroll, before - 24) << "4 pixels per pixel with Ctrl";
    frame.PaintBox1MouseUp(Qt::RightButton, {}, p.x(), p.y() - 6);
    EXPECT_FALSE(frame.Dragging);
}

// In a frame smaller than the schematic every object comes fully into view: the paint box
// scrolls sideways and the wheel over a column scrolls that column's contents, each block with
// its ports and pins in place.
TEST_F(FrameTest, EveryObjectComesIntoViewInASmallFrameByScrollingAndTheWheel)
{
    frame.resize(500, 260);
    auto *area = frame.DrawArea();
    ASSERT_EQ(area->widget(), box);
    // The event is sent straight to the paint box and handled before the call returns, so
    // positions can be checked right after it. A delta of 120 is one notch of a usual wheel.
    const auto wheel = [this](const QPoint &P, int Delta) {
        QWheelEvent e(P, box->mapToGlobal(P), {}, {0, Delta}, Qt::NoButton, {}, Qt::NoScrollPhase,
                      false);
        QApplication::sendEvent(box, &e);
    };
    for (const int mode : {3, 4}) {
        SCOPED_TRACE(mode);
        frame.Master()->SetFormulaMode(mode);
        // The paint box has to be as wide as all columns together, or scrolling sideways could not
        // reach the last ones.
        EXPECT_GE(box->width(), frame.Master()->ColumnsWidth());
        // Every shown object inside a block, with its column and its place in the block.
        struct Shown
        {
            const TtrigBaseObj *Object;
            const TtrigColumn *Column;
            int InBlock;
        };
        // InBlock is recorded before any scrolling and serves as the reference for every later
        // position.
        std::vector<Shown> all;
        // Walks the tree and hands the nearest enclosing column down to the children. An invisible
        // object is skipped with everything inside it. Only objects that lie in a block and have a
        // size are recorded.
        const std::function<void(const TtrigBaseObj &, const TtrigColumn *)> walk =
            [&](const TtrigBaseObj &O, const TtrigColumn *Column) {
                for (const auto &child : O.Contents()) {
                    if (!child->Visible)
                        continue;
                    auto *column = dynamic_cast<const TtrigColumn *>(child.get());
                    if (child->Block && child->Width > 0 && child->Height > 0)
                        all.push_back({child.get(), Column,
                                       child->FrameRect.Top - child->Block->FrameRect.Top});
                    walk(*child, column ? column : Column);
                }
            };
        walk(*frame.Master(), nullptr);
        // Guards against an empty list, with which the final check would pass without having
        // looked at anything.
        ASSERT_GT(all.size(), 40u);
        std::set<const TtrigBaseObj *> seen;
        // Runs at every scroll position. Each object must keep its distance from the top of its
        // block, and it counts as seen once its whole frame lies below the column's header and
        // inside the paint box. A column without a header leaves the full height.
        const auto look = [&] {
            for (const Shown &s : all) {
                const TtrigRect &r = s.Object->FrameRect;
                EXPECT_EQ(r.Top - s.Object->Block->FrameRect.Top, s.InBlock)
                    << s.Object->Name.toStdString() << " moved within its block";
                const int top = s.Column && s.Column->ShowHeader ? s.Column->HeaderRect.Bottom : 0;
                if (r.Left >= 0 && r.Right <= box->width() && r.Top >= top &&
                    r.Bottom <= box->height())
                    seen.insert(s.Object);
            }
        };
        for (const auto &child : frame.Master()->Contents()) {
            const QPoint p(child->Left + child->Width / 2, box->height() - 20);
            QTest::mouseMove(box, p);
            // Thirty notches up take the column to its start. The loop after it looks before each
            // notch down, and one more look follows the last notch, so both end positions are
            // covered.
            for (int i = 0; i < 30; ++i)
                wheel(p, 120);
            for (int i = 0; i < 30; ++i) {
                look();
                wheel(p, -120);
            }
            look();
        }
        for (const Shown &s : all)
            EXPECT_TRUE(seen.count(s.Object)) << s.Object->Name.toStdString() << " never in view";
    }
}

TEST_F(FrameTest, DoubleClickingAnUndefinedMatchUnitAsksForTheMatchMenu)
{
    // SetUp gives this unit no style, so it is still undefined and has nothing an editor could
    // show.
    auto *unit = dynamic_cast<TtrigMatchMaster *>(obj("TC1MGM5"));
    ASSERT_TRUE(unit);
    ASSERT_FALSE(unit->Defined());
    const QPoint p = centre("TC1MGM5");
    QTest::mouseMove(box, p);
    doubleClick(p);
    EXPECT_EQ(host.MenuFor, unit);
    EXPECT_EQ(frame.OpenEditors, 0) << "no editor opened";
}

TEST_F(FrameTest, ColumnsScrollByTheirHeaderButtonsThroughMouseDownAt)
{
    frame.resize(1000, 160);
    auto *column = frame.Master()->FindColumnOf(QStringLiteral("TC1MGM0"));
    ASSERT_TRUE(column);
    const TtrigRect r = column->Buttons[1].Rect;
    const int32_t before = column->VScroll;
    // The return value is the object that took the press, here the column itself rather than
    // something inside it.
    EXPECT_EQ(
        column->MouseDownAt(Qt::LeftButton, {}, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2),
        column);
    column->MouseUpAt(Qt::LeftButton, {}, 0, 0);
    // Only the change is checked, not its direction or size.
    EXPECT_NE(column->VScroll, before) << "a short click scrolls one step";
}

// Replaces the hardware id the frame would otherwise get from its controller, so a master can be
// created for any id without a driver.
class FixedIdFrame : public Ttrigobj
{
public:
    uint32_t Id = 0;
    uint32_t CurrentHardwareId() const override { return Id; }
};

TEST(TrigobjMaster, CreatedByHardwareIdUnknownProgramsNothing)
{
    // Pairs of hardware id and expected family. Several ids share family 2. The id after the last
    // known one and 0 both give family 0, which means there is no master.
    const std::pair<uint32_t, int> ids[] = {
        {0x5A3C1000, 1}, {0x5A3C1001, 2}, {0x5A3C1002, 3}, {0x5A3C1003, 4},
        {0x5A3C1004, 7}, {0x5A3C1005, 6}, {0x5A3C1006, 5}, {0x5A3C1007, 2},
        {0x5A3C1008, 2}, {0x5A3C1009, 2}, {0x5A3C100A, 0}, {0, 0},
    };
    for (const auto &[id, family] : ids) {
        SCOPED_TRACE(id);
        // A new frame for each id, so no master from the previous round can hide a missing one.
        FixedIdFrame frame;
        frame.Id = id;
        frame.CreateMaster(Tcfg(), nullptr);
        EXPECT_EQ(frame.HardwareFamily(), family);
        EXPECT_EQ(frame.Master() != nullptr, family != 0);
        if (family == 0) {
            // Without a master the four programming calls still have to answer 1, so the caller
            // does not take the unknown hardware for a failure.
            EXPECT_EQ(frame.ProgramAdvancedTrigger(1), 1);
            EXPECT_EQ(frame.ProgramSimpleTrigger(1, 1, 1, 0, 1), 1);
            EXPECT_EQ(frame.ProgramNeverTrigger(1), 1);
            EXPECT_EQ(frame.ProgramAlwaysTrigger(1), 1);
        } else {
            // The root has the same name in every family, and the object names looked up in these
            // tests begin with it.
            EXPECT_EQ(frame.Master()->Name, "TC1");
        }
    }
}

} // namespace
} // namespace kel::test
