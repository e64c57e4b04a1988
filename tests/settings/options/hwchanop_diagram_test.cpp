// The virtual-channel half of the channel options frame over a driver that supports virtual
// channels: wiring in either direction, hints, symbols, Virtual/Real, clearing, reverting and
// what the diagram paints.

#include "acquisition/fakedriver.h"
#include "coreui/animateman.h"
#include "settings/options/cfgoptionsbase.h"
#include "settings/options/hwchanop.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace kel {
namespace {

using test::TFakeDriver;

// Drives the virtual-channel diagram of the channel options frame with synthetic mouse events,
// then checks the logic masks, the controls, the hints and the painted pixels. The fixture puts a
// frame over a fake driver's record of 12 channels; its helpers turn diagram pins into points, and
// points into hovers and clicks. Clicks change the frame's edit copy while the record waits for
// Apply, so the tests compare the two. The last two tests build their own driver, one to switch
// support off and one to go through the options page. The frame is declared after the driver, so
// it is destroyed first.
class VirtualChannels : public testing::Test
{
protected:
    void SetUp() override
    {
        rec = driver.AddVirtualChannels(12);
        frame = std::make_unique<THWOpChannels>(nullptr, rec, &driver);
        frame->AfterConstruction();
        frame->Edit.OnChanged = [this](THWOptionRecClass *) { ++changes; };
        frame->show();
        box = frame->VChanbox;
    }

    void mouse(QEvent::Type Type, QPoint At, Qt::MouseButton Button = Qt::NoButton)
    {
        // Qt reports the buttons still held after the event: a press includes its own button, a
        // release no longer does, and a move here has none.
        const Qt::MouseButtons held =
            Type == QEvent::MouseButtonPress ? Qt::MouseButtons(Button) : Qt::NoButton;
        QMouseEvent e(Type, At, box->mapToGlobal(At), Button, held, {});
        QApplication::sendEvent(box, &e);
    }
    // The hint the diagram shows with the mouse at At.
    QString hover(QPoint At)
    {
        mouse(QEvent::MouseMove, At);
        // The grab forces a synchronous paint between the move and the read, so the hint returned
        // belongs to this position and not to an earlier one.
        box->grab();
        return box->ShownHint();
    }
    // Sends a move before the press, as a real mouse would, so the diagram knows what lies under
    // the pointer when the button goes down.
    void click(QPoint At, Qt::MouseButton Button = Qt::LeftButton)
    {
        mouse(QEvent::MouseMove, At);
        mouse(QEvent::MouseButtonPress, At, Button);
        mouse(QEvent::MouseButtonRelease, At, Button);
    }
    void leave()
    {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(box, &e);
    }
    // Takes the point from the diagram's own layout, so the tests hold no pixel positions. Column
    // 0 holds the inputs, 1 the terms, 2 the sum and 3 the result.
    QPoint pin(int Column, int Row, int Kind) const
    {
        return box->Object(Column, Row)->Pin(Kind)->Point;
    }
    QString resultText() const { return static_cast<TVCRESULTobj *>(box->Object(3, 0))->Label(); }
    Tvdata &channel(int I = -1) const
    {
        return frame->EditCopy()->Channels[size_t(I < 0 ? frame->CurrentChannel() : I)];
    }

    TFakeDriver driver;
    ThwoCHANRec *rec = nullptr;
    std::unique_ptr<THWOpChannels> frame;
    TVChanBox *box = nullptr;
    int changes = 0;
};

TEST_F(VirtualChannels, ConnectingInEitherDirectionSetsBothEndsAndDisconnectingClearsBoth)
{
    struct Case
    {
        const char *name;
        int fromColumn, fromRow, fromKind; // the pin clicked first
        int toColumn, toRow, toKind;
        // The sum cases carry -1 as input. That value is never used as an index, because ends
        // tests sumWire before it reads Inputs.
        int input, term; // the input (column 0) or term (column 1) row at the far end
        bool sumWire;    // a term-to-sum wire rather than an input-to-term wire
        bool inverted;
    };
    const Case cases[] = {
        {"input true output to term", 0, 1, VCP_OUTPUT, 1, 2, VCP_INPUT, 1, 2, false, false},
        {"term to input inverted output", 1, 2, VCP_INPUT, 0, 1, VCP_INVERTED, 1, 2, false, true},
        {"term output to sum", 1, 3, VCP_OUTPUT, 2, 0, VCP_INPUT, -1, 3, true, false},
        {"sum to term output", 2, 0, VCP_INPUT, 1, 3, VCP_OUTPUT, -1, 3, true, false},
    };
    // The bits of the wire at the input (or sum) end and at the term end.
    auto ends = [this](const Case &C) {
        const Tvdata &d = channel();
        const uint8_t near = C.sumWire    ? uint8_t(d.SumMask)
                             : C.inverted ? d.Inputs[size_t(C.input)].InvMask
                                          : d.Inputs[size_t(C.input)].TrueMask;
        const uint8_t far = QuadByte(d.Terms[size_t(C.term)], C.sumWire ? 2 : C.inverted ? 1 : 0);
        const int nearBit = C.term, farBit = C.sumWire ? 0 : C.input;
        return std::make_pair(bool((near >> nearBit) & 1), bool((far >> farBit) & 1));
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        frame->Revert();
        // Shows that the wire is absent from the default logic. Otherwise the two clicks below
        // would remove it instead of adding it.
        ASSERT_EQ(ends(c), std::make_pair(false, false));
        click(pin(c.fromColumn, c.fromRow, c.fromKind));
        ASSERT_TRUE(box->Connecting());
        click(pin(c.toColumn, c.toRow, c.toKind));
        EXPECT_FALSE(box->Connecting());
        EXPECT_EQ(ends(c), std::make_pair(true, true));
        EXPECT_TRUE(frame->Changed());
        // One added wire is enough to turn the channel from Real to Virtual, which also enables
        // its ID field and the button that clears it.
        EXPECT_EQ(resultText(), QStringLiteral("Virtual"));
        EXPECT_EQ(frame->labvlformula->text(), QStringLiteral("?"));
        EXPECT_TRUE(frame->editvchanid->isEnabled());
        EXPECT_TRUE(frame->Bclearsingle->isEnabled());
        // The driver's record waits for Apply.
        EXPECT_EQ(rec->Channels[0], driver.Option<ThwoCHANRec>(0, 0)->Channels[0]);
        EXPECT_EQ(rec->Channels[0].Flag1, 0);

        // The same two clicks, from the other end, remove the wire at both ends.
        click(pin(c.toColumn, c.toRow, c.toKind));
        // The connection is now pending from the far end, so the hint on the first pin depends on
        // the pair: these two ends are already wired, and a click would part them.
        EXPECT_EQ(hover(pin(c.fromColumn, c.fromRow, c.fromKind)),
                  QStringLiteral("Click to Disconnect"));
        click(pin(c.fromColumn, c.fromRow, c.fromKind));
        EXPECT_EQ(ends(c), std::make_pair(false, false));
        EXPECT_EQ(resultText(), QStringLiteral("Real"));
        EXPECT_EQ(frame->labvlformula->text(), QStringLiteral("n/a"));
        EXPECT_FALSE(frame->editvchanid->isEnabled());
        // A channel that is Real again shows its default name in the disabled ID field.
        EXPECT_EQ(frame->editvchanid->text(), QStringLiteral("CH0"));
    }
}

TEST_F(VirtualChannels, HintsLeadThroughAConnection)
{
    const QPoint start = pin(0, 2, VCP_OUTPUT);
    EXPECT_EQ(hover(start), QStringLiteral("Click to Start a Connection"));
    // Input 0 feeds term 0 by default.
    EXPECT_EQ(hover(pin(0, 0, VCP_OUTPUT)), QStringLiteral("Click to Connect or Disconnect"));
    // The centre of a gate is no connection point, so it offers the symbol list instead of a wire.
    EXPECT_EQ(hover(static_cast<TVCLOGICobj *>(box->Object(1, 1))->Gate.center()),
              QStringLiteral("Right-Click to change symbol"));
    click(start);
    struct Step
    {
        const char *name;
        QPoint at;
        const char *hint;
    };
    // With a wire pending from the true output of input 2, a hint appears only where a click does
    // something. Term 0 is wired, but to input 0, so it still offers to finish. Another input, the
    // sum and a term's output are no valid ends for a wire that starts at an input, and give an
    // empty hint.
    const Step steps[] = {
        {"a term's input", pin(1, 3, VCP_INPUT), "Click to Finish Connection"},
        {"a wired term", pin(1, 0, VCP_INPUT), "Click to Finish Connection"},
        {"another input's pin", pin(0, 3, VCP_INVERTED), ""},
        {"the sum", pin(2, 0, VCP_INPUT), ""},
        {"a term's output", pin(1, 3, VCP_OUTPUT), ""},
        {"the source pin", start, "Click to Cancel"},
        {"the source object elsewhere", box->Object(0, 2)->Body.topLeft() + QPoint(2, 2),
         "Mouse over a Connection Point for help"},
    };
    // Hovering must not end the pending connection, since each step relies on the one click made
    // above.
    for (const Step &s : steps)
        EXPECT_EQ(hover(s.at), QLatin1String(s.hint)) << s.name;
    // Unticking Hints hides them.
    frame->showvchanhints->setChecked(false);
    // This pin gave "Click to Finish Connection" a moment ago, so the empty text comes from the
    // checkbox and not from the place.
    EXPECT_EQ(hover(pin(1, 3, VCP_INPUT)), QString());
    frame->showvchanhints->setChecked(true);

    // Leaving the diagram abandons the connection without touching the copy.
    leave();
    EXPECT_FALSE(box->Connecting());
    EXPECT_FALSE(frame->Changed());
    // The same pin offers to start a wire again, which shows that the diagram has really dropped
    // its source pin.
    EXPECT_EQ(hover(pin(1, 3, VCP_INPUT)), QStringLiteral("Click to Start a Connection"));
    // A click on the source pin cancels; the wires stay as they were.
    click(start);
    click(start);
    EXPECT_FALSE(box->Connecting());
    // Compares the whole channel, so a stray bit at either end of a wire would fail here as well.
    EXPECT_EQ(channel(), rec->Channels[0]);
}

TEST_F(VirtualChannels, SymbolsCountOnlyOnWiredGates)
{
    struct Case
    {
        const char *name;
        int column, row;
        uint8_t symbol;
        const char *result;
    };
    // By default input 0 feeds term 0 and term 0 feeds the sum, so a new symbol on either of those
    // gates makes the channel Virtual. Term 4 has no wire, so its symbol is stored but the channel
    // stays Real.
    const Case cases[] = {
        {"unwired term", 1, 4, VCG_NOR, "Real"},
        {"wired term", 1, 0, VCG_NOR, "Virtual"},
        {"sum", 2, 0, VCG_AND, "Virtual"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        frame->Revert();
        auto *gate = static_cast<TVCLOGICobj *>(box->Object(c.column, c.row));
        const uint8_t before = gate->GetSymbol();
        click(gate->Gate.center(), Qt::RightButton);
        ASSERT_TRUE(box->ListMode());
        const TVCdrawobj *list = box->ListObject();
        EXPECT_EQ(list->ListCount, 4);
        // However low the gate sits, the list has to end at least 4 pixels above the lower border
        // of the diagram.
        EXPECT_LE(list->ListRect.y() + list->ListRect.height(),
                  box->BorderRect().y() + box->BorderRect().height() - 4);
        // The symbol's value is also its row in the list. The click lands in the middle of that
        // row: symbol * height + height / 2 below the top.
        click(list->ListRect.topLeft() +
              QPoint(4, c.symbol * list->ListEntryHeight + list->ListEntryHeight / 2));
        EXPECT_FALSE(box->ListMode());
        // Looks the gate up again, so the check does not rest on a pointer taken before the symbol
        // changed.
        gate = static_cast<TVCLOGICobj *>(box->Object(c.column, c.row));
        EXPECT_EQ(gate->GetSymbol(), c.symbol);
        // Guards the table: a case whose symbol equals the default would pass without changing
        // anything.
        EXPECT_NE(gate->GetSymbol(), before);
        EXPECT_TRUE(frame->Changed());
        EXPECT_EQ(resultText(), QLatin1String(c.result));
    }
    // A list that would run below the diagram ends 4 pixels above its border.
    frame->Revert();
    // Term 4 sits low enough for its list to be pushed up, so the bottom edge must lie exactly on
    // the limit and not merely within it.
    click(static_cast<TVCLOGICobj *>(box->Object(1, 4))->Gate.center(), Qt::RightButton);
    const QRect r = box->ListObject()->ListRect;
    EXPECT_EQ(r.y() + r.height(), box->BorderRect().y() + box->BorderRect().height() - 4);
    leave();
    // Leaving closes an open list, just as it drops a pending connection.
    EXPECT_FALSE(box->ListMode());
}

TEST_F(VirtualChannels, ClearRevertAndApplyWorkOnTheCopy)
{
    // Nothing is virtual yet, so there is nothing to clear.
    EXPECT_FALSE(frame->Bclearall->isEnabled());
    click(pin(0, 4, VCP_INVERTED));
    click(pin(1, 4, VCP_INPUT));
    frame->editvchanid->setText(QStringLiteral("gated"));
    // The virtual name goes to Text2 of the edit copy. The field accepts it because the wire just
    // made the channel Virtual.
    EXPECT_EQ(channel().Text2, QStringLiteral("gated"));
    // Another channel keeps its logic; the list marks the virtual one.
    frame->SetCurrentChannel(5);
    click(pin(1, 1, VCP_OUTPUT));
    click(pin(2, 0, VCP_INPUT));
    EXPECT_TRUE(channel(5).Flag1);
    EXPECT_TRUE(frame->Bclearall->isEnabled());

    // Cancel: everything reverts to the driver's record.
    frame->Revert();
    // Covers all 12 channels and not just the two edited ones, so a change that leaked into a
    // neighbour would show too.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(channel(i), rec->Channels[size_t(i)]) << i;
    EXPECT_EQ(resultText(), QStringLiteral("Real"));

    // Apply writes both channels; clearing one restores the defaults.
    frame->SetCurrentChannel(0);
    click(pin(0, 4, VCP_INVERTED));
    click(pin(1, 4, VCP_INPUT));
    frame->SetCurrentChannel(5);
    click(pin(1, 1, VCP_OUTPUT));
    click(pin(2, 0, VCP_INPUT));
    frame->ApplyEdit();
    EXPECT_TRUE(rec->Channels[0].Flag1);
    // Input 4 reaches term 4 through its inverted output, so bit 4 of InvMask is set, a value of
    // 16.
    EXPECT_EQ(rec->Channels[0].Inputs[4].InvMask, 1 << 4);
    EXPECT_TRUE(rec->Channels[5].Flag1);
    // Bit 0 is the default wire from term 0, and bit 1 is the wire just drawn from term 1.
    // Connecting adds to the sum and does not replace what feeds it.
    EXPECT_EQ(rec->Channels[5].SumMask, 0b11);
    frame->Bclearsingle->click();
    EXPECT_FALSE(channel(5).Flag1);
    // The default is not an empty sum: term 0 still feeds it, so the mask is 1 and not 0.
    EXPECT_EQ(channel(5).SumMask, 1);
    // The default labels count from the channel's own number, so input 2 of channel 5 is IN7, from
    // 5 + 2.
    EXPECT_EQ(channel(5).Inputs[2].Label, QStringLiteral("IN7"));
    // Clearing the current channel must leave the other virtual channel alone, which is what keeps
    // the button for clearing all of them useful.
    EXPECT_TRUE(channel(0).Flag1);
    frame->Bclearall->click();
    EXPECT_FALSE(channel(0).Flag1);
    EXPECT_EQ(channel(0).Inputs[4].InvMask, 0);
    EXPECT_FALSE(frame->Bclearall->isEnabled());
    // The record still holds both applied networks, so clearing them in the copy is itself an edit
    // that waits for Apply.
    EXPECT_TRUE(frame->Changed());

    // The wheel over the diagram steps through the channels as over the frame.
    QWheelEvent wheel(QPointF(10, 10), box->mapToGlobal(QPointF(10, 10)), {}, QPoint(0, -120),
                      Qt::NoButton, {}, Qt::NoScrollPhase, false);
    // A delta of -120 is one notch down. It goes to the diagram and not to the frame, and still
    // moves the selection from channel 5 to 6.
    QApplication::sendEvent(box, &wheel);
    EXPECT_EQ(frame->CurrentChannel(), 6);

    // In multiple selection the virtual half is out of reach.
    QListWidget *l = frame->SelectList;
    l->item(3)->setSelected(true);
    l->item(7)->setSelected(true);
    EXPECT_EQ(frame->editvchanid->text(), QStringLiteral("Multiple Channels Selected..."));
    // One diagram cannot show the logic of two channels, so the ID, the clear button and the
    // diagram all give way while 3 and 7 are selected.
    EXPECT_FALSE(frame->Bclearsingle->isEnabled());
    EXPECT_FALSE(box->isEnabled());
}

// Colours at known places of a painted network, within a small tolerance.
TEST_F(VirtualChannels, TheDiagramPaintsItsNetwork)
{
    click(pin(0, 1, VCP_INVERTED));
    click(pin(1, 1, VCP_INPUT));
    click(pin(1, 1, VCP_OUTPUT));
    click(pin(2, 0, VCP_INPUT));
    // Takes the mouse away first, so that no hint or hover effect covers the pixels sampled below.
    leave();
    const QImage img = box->grab().toImage();
    // Searches the square of side 2 * Reach + 1 around the point and allows 8 per colour
    // component. Reach 1 gives 3 by 3 pixels, which absorbs rounding in the midpoint of a thin
    // line.
    auto near = [&img](QPoint At, QColor Want, int Reach = 0) {
        for (int dy = -Reach; dy <= Reach; ++dy)
            for (int dx = -Reach; dx <= Reach; ++dx) {
                const QColor c = img.pixelColor(At + QPoint(dx, dy));
                if (std::abs(c.red() - Want.red()) <= 8 &&
                    std::abs(c.green() - Want.green()) <= 8 &&
                    std::abs(c.blue() - Want.blue()) <= 8)
                    return true;
            }
        return false;
    };
    auto gate = [this](int Column, int Row) {
        return static_cast<TVCLOGICobj *>(box->Object(Column, Row))->Gate.center();
    };
    auto mid = [](QPoint A, QPoint B) { return (A + B) / 2; };
    const auto *result = static_cast<TVCRESULTobj *>(box->Object(3, 0));
    const auto *input1 = static_cast<TVCPHYSobj *>(box->Object(0, 1));
    struct Spot
    {
        const char *name;
        QPoint at;
        QColor colour;
        int reach;
    };
    // The network runs from the inverted output of input 1 through term 1 to the sum. Term 3 is
    // left unwired, to give the idle fill and a gap where plain background must show between two
    // pins.
    const Spot spots[] = {
        {"background", QPoint(box->width() / 2, 4), QColor(247, 244, 234), 0},
        {"active term", gate(1, 1), QColor(255, 251, 240), 0},
        {"idle term", gate(1, 3), QColor(240, 240, 240), 0},
        {"sum", gate(2, 0), QColor(255, 251, 240), 0},
        {"input wire", mid(pin(0, 1, VCP_INVERTED), box->Object(1, 1)->InputPoint), Qt::blue, 1},
        {"sum wire", mid(box->Object(1, 1)->OutputPoint, box->Object(2, 0)->InputPoint), Qt::blue,
         1},
        {"result outline", QPoint(result->ResultBox.x() + 1, result->ResultBox.center().y()),
         ProbeColor(0), 0},
        {"probe colour", input1->ColorBox.center(), ProbeColor(1), 0},
        {"no wire", mid(pin(0, 3, VCP_OUTPUT), box->Object(1, 3)->InputPoint),
         QColor(247, 244, 234), 0},
    };
    // A failure prints the colour at the exact point, even where the search covered its neighbours
    // too.
    for (const Spot &s : spots)
        EXPECT_TRUE(near(s.at, s.colour, s.reach))
            << s.name << " at " << s.at.x() << "," << s.at.y() << ": "
            << img.pixelColor(s.at).name().toStdString();
}

TEST(VirtualChannelsUnsupported, TheRightHalfStaysHidden)
{
    // The record is built the same way in both rounds and only the driver's flag differs, so the
    // flag alone decides. It is set before the frame exists.
    for (bool supported : {false, true}) {
        TFakeDriver driver;
        ThwoCHANRec *rec = driver.AddVirtualChannels(4);
        driver.VirtualChannels = supported;
        THWOpChannels f(nullptr, rec, &driver);
        f.AfterConstruction();
        f.show();
        for (QWidget *w : std::initializer_list<QWidget *>{f.VChanbox, f.editvchanid, f.Bclearall,
                                                           f.showvchanhints})
            EXPECT_EQ(w->isVisible(), supported) << w->objectName().toStdString();
        // Without support the diagram is not merely hidden: its objects are never built.
        EXPECT_EQ(f.VChanbox->Built(), supported);
    }
}

// The options page shows the right half for such a driver; Cancel and Apply reach it.
TEST(VirtualChannelsPage, TheChannelGroupEditsVirtualChannels)
{
    TFakeDriver driver;
    ThwoCHANRec *rec = driver.AddVirtualChannels(8);
    int applied = 0;
    rec->OnApply = [&applied](int32_t, int32_t) { ++applied; };
    TAniman animan;
    Tcfgopframe1 page(&animan);
    page.resize(1000, 700);
    page.SetDriver(&driver);
    page.BuildGroups();
    page.show();
    // The frames are reached through the selected group, so the group has to be selected before
    // Current() is asked for them.
    page.SelectGroup(page.IndexOfGroup(0));
    ASSERT_NE(page.Current(), nullptr);
    // The dynamic cast checks that the page chose the channel frame for this record; a static cast
    // would hide a wrong choice.
    auto *frame = dynamic_cast<THWOpChannels *>(page.Current()->Frames.at(0).get());
    ASSERT_NE(frame, nullptr);
    TVChanBox *box = frame->VChanbox;
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(frame->Bclearall->isVisible());

    // Clicks the true output of input 3 and then the input of term 3, each as move, press and
    // release. Run on a wired pair it would remove the wire again.
    auto connect = [box] {
        for (int col : {0, 1}) {
            const QPoint at = box->Object(col, 3)->Pin(col == 0 ? VCP_OUTPUT : VCP_INPUT)->Point;
            for (QEvent::Type t :
                 {QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                const Qt::MouseButton b = t == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
                QMouseEvent e(t, at, box->mapToGlobal(at), b,
                              t == QEvent::MouseButtonPress ? Qt::MouseButtons(b) : Qt::NoButton,
                              {});
                QApplication::sendEvent(box, &e);
            }
        }
    };
    connect();
    EXPECT_TRUE(page.ChangesPending());
    EXPECT_TRUE(frame->EditCopy()->Channels[0].Flag1);
    page.CancelChanges();
    EXPECT_FALSE(frame->EditCopy()->Channels[0].Flag1);
    EXPECT_EQ(frame->labvlformula->text(), QStringLiteral("n/a"));

    // Wires the pair afresh. This works only because the cancel has removed the first wire;
    // otherwise the same clicks would disconnect.
    connect();
    page.ApplyChanges();
    // One apply of the page must reach the record's handler exactly once.
    EXPECT_EQ(applied, 1);
    EXPECT_TRUE(rec->Channels[0].Flag1);
    // Bit 3 stands for term 3 here and for input 3 in the next check, so both ends read 8.
    EXPECT_EQ(rec->Channels[0].Inputs[3].TrueMask, 1 << 3);
    EXPECT_EQ(QuadByte(rec->Channels[0].Terms[3], 0), 1 << 3);
    EXPECT_FALSE(page.ChangesPending());
}

} // namespace
} // namespace kel
