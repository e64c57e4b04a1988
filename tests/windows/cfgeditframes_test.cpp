/*
 * Drives the option editor frames as a user would, with clicks, keys and typed text, and checks
 * the value arrays they report. A frame gets its caption, option index and parameter strings from
 * Setup, its current values from SetValues, and hands back a complete new array through
 * OnOptionChange. Tests collect those arrays in m_reports and mostly look at the last one. Kinds
 * differ in whether SetValues itself causes a report: the spinner and time edit report at once,
 * while the plain edit and the combo stay silent until the user acts.
 */
#include "windows/GraphicBox.h"
#include "windows/cfgeditframes.h"
#include "windows/parrot.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace kel;

namespace {

// A shown scroll box holding one frame, with every report kept.
class CfgFrameTest : public ::testing::Test
{
protected:
    // Builds a frame that m_box owns as its parent. The callback is attached before Setup, so
    // reports made during Setup or SetValues are kept too. OptionIndex starts at 3 and the
    // callback expects 7, which proves that the index given to Setup replaces it. Empty Values
    // skip SetValues altogether.
    template <class T>
    T *Make(const QString &Caption, const QStringList &Params, const TValArray &Values = {})
    {
        auto *frame = new T(&m_box);
        frame->OptionIndex = 3;
        frame->OnOptionChange = [this](int32_t Index, const TValArray &V) {
            EXPECT_EQ(Index, 7);
            m_reports.push_back(V);
        };
        frame->Setup(Caption, 7, Params);
        if (!Values.empty())
            frame->SetValues(Values);
        m_box.resize(std::max(frame->width(), 300), std::max(frame->height(), 100));
        m_box.show();
        return frame;
    }

    // Returns a copy, so the result can be passed to SetValues even though new reports may be
    // added to m_reports meanwhile.
    TValArray Last() const { return m_reports.empty() ? TValArray{} : m_reports.back(); }

    // Presses a channel cell of a strip (cell 0 at the right).
    static void ClickCell(TChanSelGrid *Grid, int32_t Cell)
    {
        // Cells count from the right edge, and the last term aims at the middle of the cell. In a
        // strip 180 pixels wide with 10-pixel cells, cell 7 gives 180 - 70 - 5 = 105.
        const int x = Grid->width() - Grid->CellWidth * Cell - Grid->CellWidth / 2;
        QTest::mouseClick(Grid, Qt::LeftButton, {}, QPoint(x, Grid->height() / 2));
    }

    QWidget m_box;
    std::vector<TValArray> m_reports;
};

// Lays out a channel option as flags, low mask half, high mask half and one extra value. A 64-bit
// mask needs two 32-bit elements: 0x8E becomes {Flags, 0x8E, 0, Extra}.
TValArray MaskValues(uint32_t Flags, uint64_t Mask, uint32_t Extra)
{
    return {Flags, uint32_t(Mask), uint32_t(Mask >> 32), Extra};
}

} // namespace

TEST_F(CfgFrameTest, FactoryMakesEachKind)
{
    QWidget box;
    // The range runs one past each end, so 0 and 12 check that unknown kinds give null.
    for (int32_t kind = 0; kind <= 12; ++kind) {
        // Declared after box, the pointer frees the frame first; the frame then leaves its parent,
        // and box does not delete it a second time.
        std::unique_ptr<TCfgEditFrame> f(CreateCfgEditFrame(kind, &box));
        EXPECT_EQ(f != nullptr, kind >= 1 && kind <= 11) << kind;
    }
    std::unique_ptr<TCfgEditFrame> f(CreateCfgEditFrame(10, &box));
    EXPECT_NE(dynamic_cast<TMyClkChanSelect1 *>(f.get()), nullptr);
    f.reset(CreateCfgEditFrame(9, &box));
    EXPECT_NE(dynamic_cast<TMyDatChanSelect1 *>(f.get()), nullptr);
    f.reset(CreateCfgEditFrame(7, &box));
    EXPECT_NE(dynamic_cast<TMySpinner *>(f.get()), nullptr);
}

TEST_F(CfgFrameTest, SliderSnapsToStepsFromItsMinimum)
{
    struct Case
    {
        QStringList params;
        int32_t moveTo, reported;
        const char *label;
    };
    // The parameters are minimum, maximum, step and number format. Positions round down to a step
    // counted from the minimum: 37 is 27 above 10, so two whole steps give 30, where rounding to
    // the nearest would give 40. Likewise 27 from a minimum of 5 becomes 25, and 40 in steps of 16
    // becomes 32, shown as 0x20.
    for (const Case &c :
         {Case{{"10", "50", "10", "dec"}, 37, 30, "30"},
          Case{{"5", "50", "10", "dec"}, 27, 25, "25"}, Case{{"5", "50", "10", "dec"}, 7, 5, "5"},
          Case{{"0", "255", "16", "hex"}, 40, 32, "0x20"}}) {
        m_reports.clear();
        auto *f = Make<TMySlider>("Glitch Filter", c.params, {50});
        f->comp->setValue(c.moveTo); // a drag of the bar
        EXPECT_EQ(Last(), TValArray{uint32_t(c.reported)}) << c.moveTo;
        EXPECT_EQ(f->comp->value(), c.reported);
        EXPECT_EQ(f->Labpos->text(), c.label);
        delete f;
    }
    auto *f = Make<TMySlider>("Glitch Filter", {"10", "50", "10"}, {30});
    f->comp->setFocus();
    // An arrow key moves a whole step, 30 to 40. A move by a single unit would be rounded back
    // down to 30 and the key would seem dead.
    QTest::keyClick(f->comp, Qt::Key_Right);
    EXPECT_EQ(Last(), TValArray{40});
    QTest::keyClick(f->comp, Qt::Key_Home);
    EXPECT_EQ(Last(), TValArray{10});
}

TEST_F(CfgFrameTest, SpinnerWrapsAndRepeatsWhileHeld)
{
    auto *f = Make<TMySpinner>("Bits", {"0", "8", "1"}, {0});
    EXPECT_EQ(Last(), TValArray{0});
    // The left button steps down and the right one up, each wrapping at the ends: 0 goes to 8,
    // then 8 back to 0. Other buttons report nothing.
    QTest::mouseClick(f->Bnudge, Qt::LeftButton);
    EXPECT_EQ(Last(), TValArray{8});
    QTest::mouseClick(f->Bnudge, Qt::RightButton);
    EXPECT_EQ(Last(), TValArray{0});
    const size_t reports = m_reports.size();
    QTest::mouseClick(f->Bnudge, Qt::MiddleButton);
    EXPECT_EQ(m_reports.size(), reports);

    // Held down with the auto-repeat driver: one step per tick after its start delay, and no
    // extra step on release.
    TParrot parrot;
    f->Parrot = &parrot;
    QTest::mousePress(f->Bnudge, Qt::RightButton);
    // Six ticks take the value from 0 to 2; the others are spent on the start delay.
    for (int i = 0; i < 6; ++i)
        parrot.Tick();
    QTest::mouseRelease(f->Bnudge, Qt::RightButton);
    EXPECT_EQ(f->Value, 2);
    EXPECT_EQ(f->Labpos->text(), "2");
    // A short click with the driver still steps once.
    QTest::mouseClick(f->Bnudge, Qt::LeftButton);
    EXPECT_EQ(f->Value, 1);

    // A minimum off the step grid: steps count from it, wrapping lands on the grid.
    auto *g = Make<TMySpinner>("Odd", {"1", "10", "3", "HEX"}, {1});
    // Steps of 3 from 1 give 1, 4, 7 and 10, so going down from 1 wraps to 10.
    QTest::mouseClick(g->Bnudge, Qt::LeftButton);
    EXPECT_EQ(Last(), TValArray{10});
    QTest::mouseClick(g->Bnudge, Qt::RightButton);
    EXPECT_EQ(Last(), TValArray{1});
    EXPECT_EQ(g->Labpos->text(), "0x1");
    // 6 is not on that grid and drops to the step below it, 4.
    g->SetValues({6});
    EXPECT_EQ(Last(), TValArray{4});
}

TEST_F(CfgFrameTest, TimeEditShowsUnitsAndCleansTyping)
{
    // The two values are the low and high halves of a time in nanoseconds, and the frame picks the
    // unit: 1500000 is shown as 1.5 ms.
    auto *f = Make<TMyTimeEdit>("Timeout", {}, {1500000, 0});
    EXPECT_EQ(f->EditBox1->text(), "1.5");
    EXPECT_EQ(f->ComboBox1->currentText(), "ms");
    EXPECT_EQ(Last(), (TValArray{1500000, 0}));

    // Changing the unit keeps the typed number and changes the time, so 1.5 now means 1500
    // nanoseconds.
    f->ComboBox1->setCurrentIndex(1);
    EXPECT_EQ(Last(), (TValArray{1500, 0}));
    f->EditBox1->setFocus();
    f->EditBox1->selectAll();
    QTest::keyClicks(f->EditBox1, "2");
    EXPECT_EQ(Last(), (TValArray{2000, 0}));

    struct Case
    {
        const char *typed;
        const char *shown;
    };
    // The cases build on each other, starting from the "2" typed above. Signs and letters are
    // dropped, so "a5" only adds the 5, and a second decimal point is refused. The final 25.5
    // stands for 25500 nanoseconds.
    for (const Case &c : {Case{"+", "2"}, Case{"-", "2"}, Case{"a5", "25"}, Case{".5", "25.5"},
                          Case{".", "25.5"}}) {
        QTest::keyClicks(f->EditBox1, c.typed);
        EXPECT_EQ(f->EditBox1->text(), c.shown) << c.typed;
    }
    EXPECT_EQ(Last(), (TValArray{25500, 0}));
    f->EditBox1->clear();
    EXPECT_EQ(f->EditBox1->text(), "0");

    // Five seconds need the high half.
    f->SetValues({uint32_t(5000000000u & 0xFFFFFFFF), 1});
    // 5000000000 is 4294967296 + 705032704, hence 1 in the high half.
    EXPECT_EQ(f->EditBox1->text(), "5");
    EXPECT_EQ(f->ComboBox1->currentText(), "Sec");
    EXPECT_EQ(Last(), (TValArray{uint32_t(5000000000u & 0xFFFFFFFF), 1}));
}

TEST_F(CfgFrameTest, EditAndEditComboReportTheirNormalForm)
{
    auto *e = Make<TMyInitEdit>("Lengths", {}, {8});
    EXPECT_EQ(e->comp->text(), "8");
    EXPECT_TRUE(m_reports.empty());
    e->comp->setFocus();
    e->comp->end(false);
    // The text is a comma-separated list, so one edit can report several values: "8,16" gives {8,
    // 16}. An emptied box becomes a single 0.
    QTest::keyClicks(e->comp, ",16");
    EXPECT_EQ(Last(), (TValArray{8, 16}));
    e->comp->clear();
    EXPECT_EQ(e->comp->text(), "0");
    EXPECT_EQ(Last(), TValArray{0});

    auto *c = Make<TmyEditCombo>("Rate && Scale:", {"Hz", "KHz", "MHz"}, {5});
    EXPECT_EQ(c->mylabel->text(), "Rate & Scale:");
    // One value is too few for this frame, which works with three, so the 5 is not taken and the
    // frame starts at 1 with the first unit. The last element is the unit's index.
    EXPECT_EQ(c->EditBox1->text(), "1");
    EXPECT_EQ(Last(), (TValArray{1, 0, 0}));
    c->SetValues({7, 0, 2});
    EXPECT_EQ(c->ComboBox1->currentText(), "MHz");
    EXPECT_EQ(Last(), (TValArray{7, 0, 2}));
    c->EditBox1->setFocus();
    c->EditBox1->end(false);
    QTest::keyClicks(c->EditBox1, "5");
    EXPECT_EQ(Last(), (TValArray{75, 0, 2}));
    c->ComboBox1->setCurrentIndex(1);
    EXPECT_EQ(Last(), (TValArray{75, 0, 1}));
}

TEST_F(CfgFrameTest, ChoiceFramesReportTheirIndex)
{
    auto *combo = Make<TMYCombo>("Mode", {"A", "B", "C"}, {1});
    EXPECT_EQ(combo->comp->currentIndex(), 1);
    EXPECT_TRUE(m_reports.empty());
    combo->comp->setFocus();
    QTest::keyClick(combo->comp, Qt::Key_Down);
    EXPECT_EQ(Last(), TValArray{2});

    auto *radio = Make<TMyRadio>("Order", {"MSB", "LSB", "Auto"}, {0});
    EXPECT_EQ(radio->height(), 26 + 52); // 36 pixels of choices take two rows
    EXPECT_TRUE(radio->Button(0)->isChecked());
    QTest::mouseClick(radio->Labels[2], Qt::LeftButton);
    EXPECT_EQ(Last(), TValArray{2});
    EXPECT_TRUE(radio->Button(2)->isChecked());
    // A radio button accepts clicks only on its indicator and text, and the default click position
    // is the widget's centre, so the click is aimed near the corner.
    QTest::mouseClick(radio->Button(1), Qt::LeftButton, {}, QPoint(6, 6));
    EXPECT_EQ(Last(), TValArray{1});

    auto *check = Make<TMYChkBox>("Show Idles", {}, {1});
    EXPECT_TRUE(check->comp->isChecked());
    QTest::mouseClick(check->myLabel, Qt::LeftButton);
    EXPECT_EQ(Last(), TValArray{0});
    check->comp->click();
    EXPECT_EQ(Last(), TValArray{1});
}

TEST_F(CfgFrameTest, ChannelStripTogglesWithinTheMaximum)
{
    struct Case
    {
        QStringList params;
        uint64_t start;
        int32_t click;
        uint64_t result;
    };
    // The parameters are the least and most channels allowed. With four of four selected, adding
    // channel 7 to 0xF pushes out channel 0 and gives 0x8E. With a maximum of one, a click moves
    // the selection, 0x4 to 0x200, and clicking the only selected channel changes nothing because
    // one must remain.
    for (const Case &c : {Case{{"1", "4"}, 0xF, 7, 0x8E}, Case{{"1", "4"}, 0xF, 0, 0xE},
                          Case{{"1", "1"}, 0x4, 9, 0x200}, Case{{"1", "1"}, 0x4, 2, 0x4},
                          Case{{"1", "1"}, 0x200, 3, 0x8}}) {
        m_reports.clear();
        auto *f = new TMyOldChanSelect1(&m_box);
        f->OnOptionChange = [this](int32_t, const TValArray &V) { m_reports.push_back(V); };
        // The grid is set before Setup here, an order that Make cannot provide because it calls
        // Setup itself. The last argument marks channels 0 and 9.
        f->SetChannelGrid(9, 2, 0, 0x201);
        f->Setup("Data", 7, c.params);
        f->SetValues(MaskValues(0, c.start, 5));
        m_box.resize(f->size());
        m_box.show();
        ClickCell(f->ChanSelGrid1, c.click);
        EXPECT_EQ(Last(), MaskValues(0, c.result, 5)) << c.click;
        EXPECT_EQ(f->ChanSelGrid1->SelectedMask, int64_t(c.result));
        delete f;
    }

    auto *f = new TMyOldChanSelect1(&m_box);
    f->OnOptionChange = [this](int32_t, const TValArray &V) { m_reports.push_back(V); };
    f->SetChannelGrid(9, 2, 0, 0x201);
    f->Setup("Data", 7, {"1", "8"});
    f->SetValues(MaskValues(0, 0x1, 0));
    f->Bselectall->click();
    // Selecting all stops at the maximum of eight, so the lowest eight channels are taken.
    EXPECT_EQ(Last(), MaskValues(0, 0xFF, 0));
    f->Bselectone->click();
    EXPECT_EQ(Last(), MaskValues(0, 0x1, 0));
    // Channel 9 is marked by 0x201 and gives 3; channel 1 is neither marked nor selected and gives
    // 2.
    EXPECT_EQ(f->GetMarkedCellState(0x200), 3);
    EXPECT_EQ(f->GetMarkedCellState(0x2), 2);
    // The space key toggles the current cell.
    f->ChanSelGrid1->setFocus();
    f->ChanSelGrid1->FocusCell = 4;
    QTest::keyClick(f->ChanSelGrid1, Qt::Key_Space);
    EXPECT_EQ(Last(), MaskValues(0, 0x11, 0));
}

TEST_F(CfgFrameTest, ChannelOptionsIgnoreInvertAndEdges)
{
    auto *f = new TMyDatChanSelect1(&m_box);
    f->OnOptionChange = [this](int32_t, const TValArray &V) { m_reports.push_back(V); };
    QStringList statuses;
    f->OnStatusText = [&](const QString &T) { statuses.append(T); };
    f->SetChannelGrid(9, 2, 0, 0);
    f->Setup("Data", 7, {"1", "8", "yes", "1"});
    f->SetValues(MaskValues(0, 0x3, 1));
    EXPECT_TRUE(f->mysamplemode->isChecked());
    EXPECT_TRUE(f->Beditoptions->isVisibleTo(f));
    m_box.resize(f->width(), 200);
    m_box.show();

    const int collapsed = f->height();
    f->Beditoptions->click();
    EXPECT_TRUE(f->OptionsOpen);
    EXPECT_GT(f->height(), collapsed);
    f->myignore->click();
    // Ignoring sets bit 1 of the flags and leaves the mask alone, so the selection is still there
    // when it is switched off.
    EXPECT_EQ(Last(), MaskValues(2, 0x3, 1));
    EXPECT_TRUE(f->ChanSelGrid1->isEnabled()); // read-only only once the editor sets the values
    f->SetValues(Last());
    EXPECT_FALSE(f->ChanSelGrid1->isEnabled());
    f->Beditoptions->click();
    EXPECT_EQ(f->height(), collapsed);

    // Inversion not offered: the box never reports bit 0.
    auto *g = new TMyOldChanSelect1(&m_box);
    g->OnOptionChange = [this](int32_t, const TValArray &V) { m_reports.push_back(V); };
    g->SetChannelGrid(9, 2, 0, 0);
    g->Setup("Data", 7, {"1", "1", "no", "0"});
    EXPECT_FALSE(g->Beditoptions->isVisibleTo(g));
    // Bit 0 of the flags asks for inversion, but the "no" parameter wins and the box stays clear.
    g->SetValues(MaskValues(1, 0x1, 0));
    EXPECT_FALSE(g->myinvert->isChecked());

    // The clock frame reports once when first shown, then on each new edge.
    m_reports.clear();
    auto *k = new TMyClkChanSelect1(&m_box);
    k->OnOptionChange = [this](int32_t, const TValArray &V) { m_reports.push_back(V); };
    k->SetChannelGrid(9, 2, 0, 0);
    k->Setup("Clock", 7, {"1", "1", "", "", "yes"});
    EXPECT_TRUE(k->Beditoptions->isVisibleTo(k));
    k->SetValues({9, 0x4, 0, 1, 1, 42});
    EXPECT_EQ(m_reports, std::vector<TValArray>({{9, 0x4, 0, 1, 1, 42}}));
    // The fourth element is the edge; the click changes it from 1 to 2 and the other five pass
    // through untouched.
    QTest::mouseClick(k->LabRG[2], Qt::LeftButton);
    EXPECT_EQ(Last(), (TValArray{9, 0x4, 0, 2, 1, 42}));
    EXPECT_TRUE(k->RBedge[2]->isChecked());
    k->SetEdge(2);
    // One report came from the first showing and one from the click; setting the same edge again
    // adds none.
    EXPECT_EQ(m_reports.size(), 2u);

    auto *n = new TMyClkChanSelect1(&m_box);
    n->SetChannelGrid(9, 2, 0, 0);
    n->Setup("Clock", 7, {"1", "1", "", "", "false"});
    EXPECT_FALSE(n->Beditoptions->isVisibleTo(n));
    EXPECT_FALSE(n->Panedge->isVisibleTo(n));

    // Status line: the caption and the prefix (the flags only while the strip has the focus);
    // nothing without either.
    QString text;
    k->GetStatusText(QStringLiteral("Note "), text);
    EXPECT_EQ(text, "Clock:   Note ");
    // The text still holds the previous line, so this also shows that the call clears it.
    k->GetStatusText(QString(), text);
    EXPECT_TRUE(text.isEmpty());
}
