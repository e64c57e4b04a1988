// The signal property editors: the channel bit selector, the editor of Boolean and bus signals
// with its preview strip and plot pages, the parsed-signal option layout and the notes reader.

#include "waveview/wavewindowfixture.h"

#include "core/LAData.h"
#include "core/capturescale.h"
#include "core/dialogtypes.h"
#include "core/foldermacros.h"
#include "core/zoomtable.h"
#include "coreui/animateman.h"
#include "coreui/themebutton.h"
#include "decoding/sigtypeparse.h"
#include "settings/editors/SEbitSel.h"
#include "settings/editors/modeexframe.h"
#include "settings/editors/ploteditseries.h"
#include "settings/editors/rtfviewer.h"
#include "settings/editors/sigeditparse.h"
#include "settings/editors/signaleditbase.h"
#include "signals/sigevents.h"
#include "signals/sigtypebus.h"
#include "windows/ChanSelhdr.h"
#include "windows/GraphicBox.h"
#include "windows/kelmcolorsel.h"
#include "windows/parrot.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

namespace kel::test {
namespace {

// Runs each case on a fresh selector. The report list is compared with a one-element vector, so a
// missing report, a second report or a wrong mask fails alike. This holds for the refused toggle
// too: the mask stays 0x4, yet 0x4 is still reported once.
TEST(SigEditBitSel, TogglesWithinTheGroupAndReportsEachChangeOnce)
{
    struct Case
    {
        const char *what;
        // A limit of 1 makes the group one-of, where a click replaces the selection; with 8,
        // clicks add and remove channels.
        int32_t maxbit;
        int64_t start;
        std::function<void(TSigEditBitSel1 &)> act;
        int64_t expected;
    };
    // Masks hold one bit per channel: 0x4 is channel 2, so moving to channel 5 gives 0x20, while
    // adding channel 0 gives 0x5. Both buttons ignore the old selection: Select All turns channels
    // 8 and 9 (0x300) into the lowest eight (0xFF), and Select One turns channels 4 and 5 into
    // channel 0.
    const std::vector<Case> cases = {
        {"one-of group: a click moves the selection", 1, 0x4,
         [](TSigEditBitSel1 &S) { S.ToggleChannel(5); }, 0x20},
        {"the last channel stays", 8, 0x4, [](TSigEditBitSel1 &S) { S.ToggleChannel(2); }, 0x4},
        {"a click adds a channel", 8, 0x4, [](TSigEditBitSel1 &S) { S.ToggleChannel(0); }, 0x5},
        {"Select All with maxbit 8", 8, 0x300, [](TSigEditBitSel1 &S) { S.Bselectall->click(); },
         0xFF},
        {"Select One", 8, 0x30, [](TSigEditBitSel1 &S) { S.Bselectone->click(); }, 0x1},
    };
    for (const Case &c : cases) {
        TSigEditBitSel1 s(nullptr);
        s.maxbit = c.maxbit;
        s.Setup(18, 1, 0, c.start);
        // The selection buttons make no sense where a single channel can be chosen, so their panel
        // is hidden for a one-of group.
        EXPECT_EQ(s.PanSelect->isHidden(), c.maxbit == 1) << c.what;
        std::vector<int64_t> reported;
        // Attached after Setup, so the list holds just what the action itself reports.
        s.updateMask = [&](int64_t M) { reported.push_back(M); };
        c.act(s);
        EXPECT_EQ(s.bitmask, c.expected) << c.what;
        EXPECT_EQ(reported, std::vector<int64_t>{c.expected}) << c.what;
        EXPECT_EQ(s.ChanSelGrid1->SelectedMask, c.expected) << c.what;
    }
}

TEST(PreviewMath, SmallestSpanAndRangeSteps)
{
    // The arguments are numerator and denominator. An exact half goes to the even neighbour: 5/2 =
    // 2.5 gives 2, 7/2 = 3.5 gives 4, and the negative values mirror this.
    EXPECT_EQ(RoundHalfEven(5, 2), 2);
    EXPECT_EQ(RoundHalfEven(7, 2), 4);
    EXPECT_EQ(RoundHalfEven(-5, 2), -2);
    EXPECT_EQ(RoundHalfEven(-7, 2), -4);
    // SamplePeriod is global, so the scale is reset before use and again at the end; otherwise the
    // period would leak into later tests.
    ResetCaptureScale();
    SamplePeriod = 4;
    int64_t span = 0;
    // The requested range 0 to 5 is shorter than the minimum span, so the span handed back has to
    // be widened, here to at least 40, ten times the period of 4.
    const int32_t step = PreviewZoomStep(0, 5, PreviewMinSpan(SamplePeriod), span);
    EXPECT_GE(span, 40);
    EXPECT_GE(step, 0);
    SamplePeriod = 1;
    EXPECT_EQ(PreviewRangeStep(70), 0);
    // One unit past 70 needs a step of at least 7. The check on the step before it shows that the
    // smallest sufficient step is taken; step 0 has no predecessor to check.
    const int32_t s71 = PreviewRangeStep(71);
    int32_t at = s71, before = s71 - 1;
    EXPECT_GE(ZoomIndexToTime(at, 0), 7);
    if (s71 > 0) {
        EXPECT_LT(ZoomIndexToTime(before, 0), 7);
    }
    ResetCaptureScale();
}

TEST(PlotPageMath, GainPositionsAndHalfRange)
{
    // The expected gains lie on two straight lines that meet at position 100: 0.1 to 1.0 below it
    // (99 gives 0.1 + 0.9 * 0.99 = 0.991) and 1.0 to 10.0 above it.
    EXPECT_NEAR(PlotGainOfPosition(99), 0.991, 1e-9);
    EXPECT_NEAR(PlotGainOfPosition(100), 1.0, 1e-9);
    EXPECT_NEAR(PlotGainOfPosition(0), 0.1, 1e-9);
    EXPECT_NEAR(PlotGainOfPosition(200), 10.0, 1e-9);
    // The inverse rounds to the nearest position: (2.5 - 1) / 0.09 = 16.67, so 100 + 17.
    EXPECT_EQ(PlotPositionOfGain(2.5), 117);
    EXPECT_EQ(PlotPositionOfGain(1.0), 100);
    EXPECT_EQ(PlotPositionOfGain(0.991), 99);
    // Half the range of a 12-bit value is 2 to the power 11.
    EXPECT_EQ(PlotHalfRange(12), 2048);
}

// A signal whose first plot field has no slices and whose second has three.
class SlicedSig : public TSignal
{
public:
    SlicedSig() : TSignal(QStringLiteral("Sliced"), true) {}
    // The two lists run in parallel: the slices at an index belong to the field name at the same
    // index, so HDR has an empty slice list.
    void GetPlotFields(QStringList &Names, std::vector<std::vector<int32_t>> &Slices) override
    {
        Names = {QStringLiteral("HDR"), QStringLiteral("DATA"), QStringLiteral("CRC")};
        Slices = {{}, {0, 1, 2}, {0}};
    }
};

TEST(PlotPage, FieldsSlicesRangeAndCompilerHint)
{
    ResetThemes();
    SlicedSig sig;
    TPlotSeriesEdit page(nullptr, QStringLiteral("TABSERDAT"), 0, &sig, nullptr);
    EXPECT_EQ(page.objectName(), QStringLiteral("PLEDTABSERDAT0"));
    int changes = 0;
    // Set after construction, so changes made while the page is built are not counted.
    page.OnChange = [&](TPlotEditopbase *) { ++changes; };
    // The field without slices is not offered.
    ASSERT_EQ(page.SelectField->count(), 2);
    EXPECT_EQ(page.SelectField->itemText(0), QStringLiteral("DATA"));
    page.SelectField->setCurrentIndex(1); // CRC: one slice, no slice choice
    // The signal stores the field's index in its own list, not the combo index. HDR is left out of
    // the combo, so item 1 (CRC) is field 2 and item 0 (DATA) is field 1.
    EXPECT_EQ(sig.PlotSeries[0].fieldSelection, 2);
    EXPECT_TRUE(page.Selectslice->isHidden());
    page.SelectField->setCurrentIndex(0);
    EXPECT_EQ(sig.PlotSeries[0].fieldSelection, 1);
    ASSERT_EQ(page.Selectslice->count(), 3);
    // Slice labels count from 1 while the stored selection counts from 0.
    EXPECT_EQ(page.Selectslice->itemText(0), QStringLiteral("%1"));
    EXPECT_EQ(page.Selectslice->itemText(2), QStringLiteral("%3"));
    page.Selectslice->setCurrentIndex(2);
    EXPECT_EQ(sig.PlotSeries[0].sliceSelection, 2);
    // A stored slice beyond the field's slices is not shown (and reset to the first).
    TPlotSeriesRec r;
    sig.GetPlotSeries(0, r);
    r.sliceSelection = 7;
    sig.SetPlotSeries(0, r);
    // The record was written straight to the signal, behind the page's back; this call makes the
    // page take it in before the combo and Work are compared.
    page.Changed(false);
    EXPECT_EQ(page.Selectslice->currentIndex(), 0);
    EXPECT_EQ(page.Work.sliceSelection, 0);

    // The item index is one less than the bit width, so index 11 makes the half-range button enter
    // 2048 as the offset.
    page.RangeSelect->setCurrentIndex(11); // 12 bits
    page.Bhalfrange->click();
    EXPECT_EQ(page.offsetedit->text(), QStringLiteral("2048"));
    EXPECT_EQ(sig.PlotSeries[0].zeroOffset, 2048);
    page.gainbar->setValue(99);
    EXPECT_NEAR(sig.PlotSeries[0].gain, 0.991, 1e-9);
    // The label rounds to two decimals, while the signal keeps the full 0.991.
    EXPECT_EQ(page.LabGain->text(), QStringLiteral("0.99 x"));

    page.editformat->setText(QStringLiteral("P(("));
    // QLineEdit emits textEdited for user input but not for setText, so the signal is raised by
    // hand.
    emit page.editformat->textEdited(page.editformat->text());
    sig.GetPlotSeries(0, r);
    // The unclosed brackets cannot compile: state 2 comes with an error text, which the page shows
    // unchanged as its hint.
    ASSERT_EQ(r.compileState, 2);
    EXPECT_FALSE(r.compileError.isEmpty());
    EXPECT_EQ(page.Labcopilehint->text(), r.compileError);
    // A lower bound, so an edit that notifies more than once does not break the test.
    EXPECT_GT(changes, 5);
}

TEST(RtfReader, WordsAccentsUnicodeAndDestinations)
{
    const struct
    {
        const char *rtf;
        // A hex escape in C++ takes in all hex digits that follow, so an expected text with "B"
        // after an escape has to be split into two literals.
        const char *text; // UTF-8
    } cases[] = {
        {R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}{\colortbl;\red0\green0\blue0;}\f0 Hello\par World})",
         "Hello\nWorld"},
        {R"({\rtf1 caf\'e9 \'80 5\tab x})", "caf\xc3\xa9 \xe2\x82\xac 5\tx"},
        {R"({\rtf1\uc1 A\u8364?B \u-4064?})", "A\xe2\x82\xac"
                                              "B \xef\x80\xa0"},
        {R"({\rtf1 {\*\generator Foo;}\b bold\b0  \{x\}\\})", "bold {x}\\"},
        {R"({\rtf1 line\line two)", "line\ntwo"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RtfToPlainText(QByteArray(c.rtf)).toStdString(), std::string(c.text)) << c.rtf;
}

TEST(ParsedEditorLayout, ThreeColumnsByKind)
{
    // 5 combos and 2 radios of one height: combos 1-3 in column 0, 4 in 1, 5 in 2, radio 1 in
    // column 1, radio 2 in column 2.
    std::vector<TOptionSlot> o;
    // A slot is a kind code and a height: 1 is a combo, 2 a radio.
    for (int i = 0; i < 5; ++i)
        o.push_back({1, 30});
    o.push_back({2, 30});
    o.push_back({2, 30});
    TOptionLayout l = LayoutOptionFrames(o);
    std::vector<int32_t> cols;
    for (const TOptionPlace &p : l.Places)
        cols.push_back(p.Column);
    EXPECT_EQ(cols, (std::vector<int32_t>{0, 0, 0, 1, 2, 1, 2}));
    // Frames in a column are stacked without a gap: two combos of 30 put the third at 60, and
    // radio 1 starts at 30 below combo 4.
    EXPECT_EQ(l.Places[2].Top, 60);
    EXPECT_EQ(l.Places[5].Top, 30);

    // Tied kinds: the lower code is dominant and laid out first; channel options stack apart,
    // an unknown kind gets no place.
    o = {{4, 20}, {3, 20}, {9, 40}, {10, 30}, {77, 20}};
    l = LayoutOptionFrames(o);
    EXPECT_EQ(l.Dominant, 3);
    // Order holds indexes into the input, and slot 1 is the one with kind 3.
    EXPECT_EQ(l.Order.front(), 1);
    // Column -1 marks a channel option, stacked outside the three columns; -2 marks a slot with no
    // place.
    EXPECT_EQ(l.Places[2].Column, -1);
    EXPECT_EQ(l.Places[3].Column, -1);
    EXPECT_EQ(l.Places[4].Column, -2);
    // CHANCLKSELECT (10) is stacked before CHANDATSELECT (9).
    EXPECT_EQ(l.Places[3].Top, 0);
    // The channel stack leaves one pixel after a frame: 30 + 1.
    EXPECT_EQ(l.Places[2].Top, 31);
    // Only channel options: nothing in the columns.
    l = LayoutOptionFrames({{5, 20}, {5, 20}});
    EXPECT_EQ(l.ColumnHeights, (std::array<int32_t, 3>{0, 0, 0}));
    // The gap after the last frame counts too: 2 * (20 + 1).
    EXPECT_EQ(l.ChannelHeight, 42);
}

TEST(SignalNotes, FileIsTheTypeNamePlusRtfAndNeverLeavesTheFolder)
{
    QTemporaryDir dir;
    // Both folders are globals and are put back at the end.
    const QString saveProgram = ProgramPluginFolder, saveUser = UserPluginFolder;
    // This folder does not exist, so the notes can be found just through the user folder.
    ProgramPluginFolder = dir.path() + "/none";
    UserPluginFolder = dir.path();
    QFile f(dir.path() + "/SPI v1.2.rtf");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({\rtf1 Notes of the decoder\par})");
    // Closing flushes the text to disk before the form reads it.
    f.close();
    EXPECT_EQ(SignalNotesPath("SPI v1.2"), dir.path() + "/SPI v1.2.rtf");
    // The whole type name has to match. The full stop in "v1.2" is part of the name, not the start
    // of an extension.
    EXPECT_EQ(SignalNotesPath("SPI v1"), QString());
    // A name with a path separator gives an empty path, even though this one would end in the name
    // of a real file.
    EXPECT_EQ(SignalNotesPath("../SPI v1.2"), QString());
    EXPECT_EQ(SignalNotesPath("x/SPI v1.2"), QString());
    TRTFform form(nullptr);
    EXPECT_FALSE(form.SetFile(dir.path() + "/missing.rtf"));
    ASSERT_TRUE(form.SetFile(SignalNotesPath("SPI v1.2")));
    form.show();
    // The closing \par leaves a line break at the end of the text.
    EXPECT_EQ(form.RichEdit1->toPlainText(), QStringLiteral("Notes of the decoder\n"));
    ProgramPluginFolder = saveProgram;
    UserPluginFolder = saveUser;
}

// A bus with two channel groups of 2..4 channels (the second may be ignored) that counts its
// decodes.
class GroupedBus : public TBusSig
{
public:
    int32_t GetChanGroupCount() override { return 2; }
    void GetChanGroupName(int32_t G, QString &T) override { T = G ? "CLK" : "DATA"; }
    int32_t GetChanGroupMinBits(int32_t) override { return 2; }
    int32_t GetChanGroupMaxBits(int32_t) override { return 4; }
    // Taken from Counts instead of the bit mask, so a test can put a group out of range without
    // selecting channels.
    int32_t GetChanGroupBitCount(int32_t G) override { return Counts[size_t(G)]; }
    bool IsChanGroupIgnored(int32_t G) override { return G == 1 && IgnoreSecond; }
    void ProcessCapture() override
    {
        // Counted before the base class decodes, so the number covers each call.
        ++Decodes;
        TBusSig::ProcessCapture();
    }
    std::array<int32_t, 2> Counts{3, 3};
    bool IgnoreSecond = false;
    int Decodes = 0;
};

// The editors over the fixture's capture, signals and waveform view.
class SigEditorTest : public WaveWindowFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes first; the capture times set below must not be overwritten by it.
        WaveWindowFixture::SetUp();
        CaptureFirstTime = -3000;
        CaptureLastTime = 3000;
        // Stands in for the modal loop, which would block the test: it notes the message text, or
        // the title of other dialogs, and answers OK.
        animan.ModalRunner = [this](QDialog &D) {
            auto *box = qobject_cast<QMessageBox *>(&D);
            messages.push_back(box ? box->text() : D.windowTitle());
            return int(mrOk);
        };
        env.SigMan = &man;
        env.Parrot = &parrot;
        // Looks the view up when called, not when the environment is filled.
        env.PreviewView = [this] { return win.get(); };
        // The address of eventOwner serves as the key of the list; TearDown removes the list by
        // the same address.
        events = man.AddSignalList(&eventOwner);
        events->TakesStructuralEvents = true;
        events->TakesRowEvents = true;
        events->OnListEvent = [this](uint8_t Code, int32_t) { codes.push_back(Code); };
        // The preview tick box writes this global, so it is set again for each test.
        SignalEditPreview = true;
    }
    void TearDown() override
    {
        // Removed before the base tears down, because the list's handler captures this fixture.
        man.RemoveSignalList(&eventOwner);
        WaveWindowFixture::TearDown();
    }
    int count(uint8_t Code) const { return int(std::count(codes.begin(), codes.end(), Code)); }
    void bind(GroupedBus &B)
    {
        B.LAData = &builder.Data();
        // Channels 1 to 4.
        B.SetBitMask(0x1E);
        B.SetDataValid(true);
        B.SetEnabled(true);
    }

    TAniman animan;
    TParrot parrot;
    TSigEditEnvironment env;
    QStringList messages;
    int eventOwner = 0;
    TSignals *events = nullptr;
    std::vector<uint8_t> codes;
};

TEST_F(SigEditorTest, CaptionPlotPagesAndTheNameField)
{
    TSignal *bus = man.GetSignal(1);
    TSigBaseEdit d(env, nullptr);
    d.SetSignal(bus);
    d.show();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Edit Bus Signal Properties"));
    EXPECT_EQ(d.LabTitle->text(), QStringLiteral("  Signal Editor - Bus"));
    EXPECT_FALSE(d.Loading);
    // A plotting bus has one plot page.
    ASSERT_TRUE(bus->HasPlots());
    EXPECT_EQ(d.PageControlOptions->count(), 2);
    // The second tab is the single plot page. A bus offers no choice of data field, so that panel
    // is hidden.
    EXPECT_EQ(d.PlotPages.size(), 1u);
    EXPECT_TRUE(d.PlotPages[0]->Pandataselect->isHidden());
    ASSERT_EQ(d.BitSelectors.size(), 1u);
    EXPECT_EQ(d.BitSelectors[0]->ChildText->text(), QStringLiteral("Data:  "));
    EXPECT_EQ(d.BitSelectors[0]->bitmask, 0x1E);

    // Three rename events for three keys show that a key press renames at once and that clearing
    // the field from code raises none. The colon is not allowed in a name and becomes "_".
    codes.clear();
    d.EditName->clear();
    QTest::keyClicks(d.EditName, "a:b");
    EXPECT_EQ(bus->Name, QStringLiteral("a_b"));
    EXPECT_EQ(count(SIGEV_RENAMED), 3);
    // Pasted text arrives whole, so its final full stop is replaced at once, and both characters
    // make one rename event.
    QApplication::clipboard()->setText(QStringLiteral("X."));
    d.EditName->paste();
    EXPECT_EQ(bus->Name, QStringLiteral("a_bX_"));
    EXPECT_EQ(d.EditName->text(), QStringLiteral("a_bX_"));
    EXPECT_EQ(count(SIGEV_RENAMED), 4);
    // Typed, a full stop may be followed by more; left at the end, OK makes it "_".
    QTest::keyClicks(d.EditName, " v1.2.");
    // The stop at the end survives while typing; TryAccept replaces just that one and keeps the
    // stop inside "v1.2".
    EXPECT_EQ(bus->Name, QStringLiteral("a_bX_ v1.2."));
    d.TryAccept();
    EXPECT_EQ(bus->Name, QStringLiteral("a_bX_ v1.2_"));

    // Without a notes file, Help says so.
    d.Bhelp->click();
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.back(), QStringLiteral("Additional information is not available."));

    // A channel dropped in the selector reaches the signal.
    d.BitSelectors[0]->ToggleChannel(4);
    // Clearing bit 4 of 0x1E leaves 0x0E.
    EXPECT_EQ(bus->BitMask, 0x0E);
}

// With 36 channels in a narrow editor the channel numbers scroll with the rows: each row's
// strip stays under the header's grid.
TEST_F(SigEditorTest, TheChannelHeaderScrollsWithTheRows)
{
    // The pod layout is global. It has to be changed before the editor is built and is restored
    // below; 2 * 18 gives the 36 channels.
    const int32_t pods = PodCount, probes = ProbesPerPod;
    PodCount = 2;
    ProbesPerPod = 18;
    TSignal *bus = man.GetSignal(1);
    TSigBaseEdit d(env, nullptr);
    d.SetSignal(bus);
    d.resize(520, d.height());
    d.show();
    // Lets the pending layout run, so the scroll range is known.
    QApplication::processEvents();
    QScrollBar *bar = d.ScrollBox2->horizontalScrollBar();
    // With a range of 0 the three positions below would be the same and would check nothing.
    ASSERT_GT(bar->maximum(), 0) << "the rows need scrolling";
    ASSERT_FALSE(d.BitSelectors.empty());
    QWidget *strip = d.BitSelectors[0]->ChanSelGrid1;
    QWidget *numbers = d.ChanSelHdr11->PodGrid1;
    for (const int at : {0, bar->maximum() / 2, bar->maximum()}) {
        SCOPED_TRACE(at);
        bar->setValue(at);
        // The two widgets have different parents, so their positions are compared in screen
        // coordinates.
        EXPECT_EQ(strip->mapToGlobal(QPoint(0, 0)).x(), numbers->mapToGlobal(QPoint(0, 0)).x());
    }
    PodCount = pods;
    ProbesPerPod = probes;
}

TEST_F(SigEditorTest, OkChecksEveryGroupThatIsNotIgnored)
{
    GroupedBus b;
    bind(b);
    TSigBaseEdit d(env, nullptr);
    d.SetSignal(&b);
    d.show();
    // Changed with the editor already open, so the counts are read on accepting. DATA with 3
    // passes; CLK with 5 exceeds its maximum of 4.
    b.Counts = {3, 5};
    EXPECT_FALSE(d.TryAccept());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QStringLiteral("CLK must have between 2 and 4 channels selected\r"));
    // A result of 0 means the dialog was not closed by the refused OK.
    EXPECT_EQ(d.result(), 0);
    b.IgnoreSecond = true;
    EXPECT_TRUE(d.TryAccept());
    EXPECT_EQ(d.result(), int(mrOk));
    // Still the one message from the first attempt: the ignored group raises none, although its
    // count is still 5.
    EXPECT_EQ(messages.size(), 1);
}

TEST_F(SigEditorTest, PreviewOffDefersTheDecodeUntilTickedAndColourCancelRestores)
{
    GroupedBus b;
    bind(b);
    b.Color = 0x123456;
    TSigBaseEdit d(env, nullptr);
    d.SetSignal(&b);
    d.show();
    d.CBpreview->setChecked(false);
    EXPECT_FALSE(SignalEditPreview);
    const int before = b.Decodes;
    // The inversion reaches the signal at once, but its decode is put off: the pending flag is
    // set, and -1 marks that nothing is processed for the preview.
    d.ChkInvert->setChecked(true);
    EXPECT_TRUE(b.Inverted);
    EXPECT_TRUE(d.RedecodePending);
    EXPECT_EQ(b.PreviewProcessedTo, -1);
    EXPECT_EQ(b.Decodes, before);
    d.CBpreview->setChecked(true);
    // Ticking the box makes up for the pending decode with exactly one run.
    EXPECT_EQ(b.Decodes, before + 1);
    EXPECT_FALSE(d.RedecodePending);

    // The picker tries colours and is cancelled: the colour the editor started with.
    animan.ModalRunner = [&](QDialog &D) {
        auto *picker = dynamic_cast<Tkelmcolor *>(&D);
        if (!picker)
            return int(mrOk);
        // Colours are applied to the signal while the picker is still open, which is why
        // cancelling has to restore one.
        picker->OnColorChange(0xFF0000, picker->Tag);
        EXPECT_EQ(b.Color, TColor(0xFF0000));
        picker->OnColorChange(0x00FF00, picker->Tag);
        return int(mrCancel);
    };
    d.ChooseColor(1);
    // Back to the colour from before the picker, not to the first one tried.
    EXPECT_EQ(b.Color, TColor(0x123456));
}

TEST_F(SigEditorTest, PreviewStripClickMarkersScrollBarAndCentreLine)
{
    TSignal *clk = man.GetSignal(0);
    Tmodeframe1 strip(nullptr, &parrot);
    strip.Signal = clk;
    // Set on the fixture's own signal, so it is cleared again at the end.
    clk->PreviewDecoding = true;
    strip.SetView(win.get());
    EXPECT_EQ(strip.Centre, win->Axis().CenterTime);
    EXPECT_EQ(strip.Start, strip.Centre - strip.Span / 2);
    const int w = strip.Bitmap.width();
    // The centre line lies in the middle column.
    EXPECT_EQ(strip.TimeToX(double(strip.Span) / w, strip.Centre), w / 2);

    strip.PaintBitmap();
    const QRgb line = ToQColor(GetThemeColor(tciGrid)).lighter(150).rgb();
    const auto columnHasLine = [&](int X) {
        for (int y = 3; y < strip.Bitmap.height() / 3; ++y)
            if (strip.Bitmap.pixel(X, y) == line)
                return true;
        return false;
    };
    EXPECT_TRUE(columnHasLine(w / 2));
    // The line colour must be missing nine columns away, or the match above could come from the
    // background.
    EXPECT_FALSE(columnHasLine(w / 2 + 9));

    // A marker inside the window draws in its colour; disabled, it draws nothing.
    TMarker *m = markers.GetMarker(1);
    m->enabled = true;
    // A quarter into the window keeps the marker clear of the centre line.
    m->time = strip.Start + strip.Span / 4;
    m->color = 0x00FF00FF;
    const int mx = strip.TimeToX(double(strip.Span) / w, m->time);
    const auto columnHas = [&](int X, QRgb C) {
        // The alpha byte is masked out, so colours compare by red, green and blue.
        for (int y = 0; y < strip.Bitmap.height(); ++y)
            if ((strip.Bitmap.pixel(X, y) & 0xFFFFFF) == (C & 0xFFFFFF))
                return true;
        return false;
    };
    const QRgb magenta = ToQColor(m->color).rgb();
    strip.PaintBitmap();
    EXPECT_TRUE(columnHas(mx, magenta));
    m->enabled = false;
    strip.PaintBitmap();
    EXPECT_FALSE(columnHas(mx, magenta));

    // A click at x = 0 recentres on the window's start, kept within the capture.
    strip.ZoomToRange(CaptureFirstTime - 4000, CaptureFirstTime + 2000);
    // Copied first, because the click moves the window.
    const int64_t start = strip.Start;
    QTest::mouseClick(strip.ModeBox1, Qt::LeftButton, {}, QPoint(0, 10));
    EXPECT_EQ(strip.Centre, std::max(start, CaptureFirstTime));

    // The thumb pushed to the right end scrolls one division per tick until moved back.
    strip.SetZoom(8);
    strip.SetCentre(0);
    const int64_t div = strip.Span / 10;
    // Position 100 is the right end and 50 the middle. Reaching the end starts the repeating
    // action, which the test drives through Tick instead of a timer.
    strip.ScrollBarAction(QAbstractSlider::SliderMove, 100);
    EXPECT_TRUE(parrot.Active());
    EXPECT_EQ(parrot.Code(), 18);
    for (int i = 0; i < 6; ++i)
        parrot.Tick();
    const int64_t scrolled = strip.Centre;
    EXPECT_GT(scrolled, 0);
    // Scrolling began at 0 in whole divisions, so the centre must be a multiple of one.
    EXPECT_EQ(scrolled % div, 0);
    strip.ScrollBarAction(QAbstractSlider::SliderMove, 50);
    EXPECT_FALSE(parrot.Active());
    // Back in the middle, the repeat stops and the current centre becomes the origin for dragging.
    // Position 53 is then 3 from the middle and moves the centre 3 divisions from that origin.
    EXPECT_EQ(PreviewDragOrigin, scrolled);
    strip.ScrollBarAction(QAbstractSlider::SliderMove, 53);
    EXPECT_EQ(strip.Centre, scrolled + 3 * div);
    clk->PreviewDecoding = false;
}
} // namespace
} // namespace kel::test

namespace kel::test {
namespace {

TEST_F(SigEditorTest, ParsedEditorWithoutDecoderHidesStateModeAndSaysThereIsNoDescription)
{
    TParsedSignal i2c(QStringLiteral("I2C"), false);
    TSigParseEdit d(env, nullptr);
    d.SetSignal(&i2c);
    // An empty option list leaves the editor without option frames and channel selectors; the info
    // box then holds a single placeholder line instead of staying blank.
    d.BuildOptionEditors({});
    d.show();
    EXPECT_TRUE(d.Panstateclock->isHidden());
    EXPECT_TRUE(d.Paninvert->isHidden());
    EXPECT_TRUE(d.OptionFrames.empty());
    ASSERT_EQ(d.InfoBox1->count(), 1);
    EXPECT_EQ(d.InfoBox1->item(0)->text(), QStringLiteral("No Decoder Description Available"));
    EXPECT_TRUE(d.BitSelectors.empty());
}

} // namespace
} // namespace kel::test
