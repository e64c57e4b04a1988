// The match-unit editor: bit grid, condition frames, match pages, the editor's duration and
// signal rules, and the definitions it hands to the unit and the compiler.

#include "core/beep.h"
#include "core/capturescale.h"
#include "core/dialogtypes.h"
#include "core/themes.h"
#include "coreui/animateman.h"
#include "signals/signaltypes.h"
#include "trigger/bitsel.h"
#include "trigger/compile_fixture.h"
#include "trigger/matcheditframes.h"
#include "trigger/matchedittree.h"
#include "trigger/triggermatcheditor.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <cmath>

using namespace kel;
using namespace kel::test;

namespace {

// Bus 0-7, Clk 8, then a two-channel bus on 6-7, a nibble on 4-7 and a 36-bit bus.
struct EditorSignals : ProjectSignals
{
    EditorSignals()
    {
        Man.AddNewSignal(QStringLiteral("Top2"), true, QString(), SIGTYPE_BUS, true, false, 0xC0);
        Man.AddNewSignal(QStringLiteral("Nib"), true, QString(), SIGTYPE_BUS, true, false, 0xF0);
        Man.AddNewSignal(QStringLiteral("Wide"), true, QString(), SIGTYPE_BUS, true, false,
                         0xFFFFFFFFFLL);
        for (int32_t n = 2; n < Man.SignalCount(); ++n)
            List->AddSignal(n);
    }
    static constexpr int Bus = 0, Clk = 1, Top2 = 2, Nib = 3, Wide = 4;
};

// A page of a style holding the given definition lines.
std::unique_ptr<TMSEtree> loadedPage(int Style, TSignals *List, Tcfg &Definition)
{
    std::unique_ptr<TMSEtree> page(CreateMatchPage(Style, nullptr));
    page->LoadFromCfg(List, Definition);
    return page;
}

// Answers every query with Answer and counts them; the editor itself is answered by Editor.
struct ModalScript
{
    ModalScript()
    {
        animan.ModalRunner = [this](QDialog &D) {
            if (auto *e = dynamic_cast<Ttrigmatcheditor *>(&D))
                return Editor ? Editor(*e) : int(mrCancel);
            ++queries;
            return Answer;
        };
    }
    TAniman animan;
    int Answer = mrNo;
    int queries = 0;
    std::function<int(Ttrigmatcheditor &)> Editor;
};

} // namespace

TEST(BitGrid, CyclesWidthsOverlapsAndEvents)
{
    TFbitsel grid;
    grid.SetStateCount(4);
    auto cycle = [&](int Columns) {
        grid.SetBitCount(Columns - 1);
        for (int s = 0; s < 4; ++s)
            grid.SetStateMask(s, 0);
        std::vector<int> seen;
        for (int n = 0; n < 5; ++n) {
            grid.CycleBit(0);
            seen.push_back(grid.FindState(1));
        }
        return seen;
    };
    EXPECT_EQ(cycle(1), (std::vector<int>{0, 1, 2, 0, 1})) << "one bit skips the last state";
    EXPECT_EQ(cycle(8), (std::vector<int>{0, 1, 2, 3, 0}));

    for (auto [highest, width] : {std::pair{17, 26}, {31, 16}, {0, 26}, {63, 8}}) {
        grid.SetBitCount(highest);
        EXPECT_EQ(grid.ColumnWidth(), width) << highest;
    }

    // A bit the owner put in two states leaves both and goes after the last one.
    std::vector<std::pair<int, int64_t>> events;
    grid.OnBitsChanged = [&](int S, int64_t M) { events.emplace_back(S, M); };
    grid.SetBitCount(7);
    grid.SetStateMask(0, 0x5);
    grid.SetStateMask(2, 0x4);
    events.clear();
    grid.CycleBit(2);
    EXPECT_EQ(events, (std::vector<std::pair<int, int64_t>>{{0, 1}, {2, 0}, {3, 4}}));
    events.clear();
    grid.SetStateMask(3, 4); // unchanged
    grid.SetStateMask(4, 1); // no such state
    EXPECT_TRUE(events.empty());
    grid.SetStateCount(0);
    EXPECT_FALSE(grid.CycleBit(0));
}

// A unit stored with only its combined masks (no masks per signal) keeps its pattern through
// the page: each signal takes its channels of the unit's masks, and a save gives them back.
TEST(ConditionFrames, AUnitStoredWithOnlyItsMasksKeepsThem)
{
    EditorSignals sig;
    struct Case
    {
        const char *Name;
        int Style;
        std::vector<int> Signals;
        int64_t Mask1, Mask2;
    } cases[] = {
        {"pattern 0x42 on the bus", matchstyle::Pattern, {EditorSignals::Bus}, 0xBD, 0x42},
        {"pattern over bus and clock",
         matchstyle::Pattern,
         {EditorSignals::Bus, EditorSignals::Clk},
         0x1BD,
         0x042},
        {"pattern with bits ignored", matchstyle::Pattern, {EditorSignals::Nib}, 0x30, 0x80},
        {"edges on the top pair", matchstyle::Edge, {EditorSignals::Top2}, 0xC0, 0x80},
        {"stable nibble", matchstyle::Stable, {EditorSignals::Nib}, 0x50, 0xA0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Tcfg def;
        def.AddInt64(QStringLiteral("mask1"), c.Mask1);
        def.AddInt64(QStringLiteral("mask2"), c.Mask2);
        def.AddInt64(QStringLiteral("SigCount"), int64_t(c.Signals.size()));
        for (size_t i = 0; i < c.Signals.size(); ++i)
            def.AddInt64(QStringLiteral("sig%1wndx").arg(i), c.Signals[i]);
        auto page = loadedPage(c.Style, sig.List, def);
        ASSERT_EQ(page->FrameCount(), int(c.Signals.size()));
        page->SaveToCfg(def);
        EXPECT_EQ(def.ReadInt64(QStringLiteral("mask1"), -1), c.Mask1);
        EXPECT_EQ(def.ReadInt64(QStringLiteral("mask2"), -1), c.Mask2);
        // Saved once, the entries hold the masks themselves: a second load gives the same.
        auto again = loadedPage(c.Style, sig.List, def);
        again->SaveToCfg(def);
        EXPECT_EQ(def.ReadInt64(QStringLiteral("mask1"), -1), c.Mask1);
        EXPECT_EQ(def.ReadInt64(QStringLiteral("mask2"), -1), c.Mask2);
    }
}

TEST(BitGrid, ClicksAndSpaceCycleTheHoveredBitMostSignificantFirst)
{
    TFbitsel grid;
    grid.SetStateCount(3);
    grid.SetBitCount(7);
    grid.show();
    QTest::mouseClick(&grid, Qt::LeftButton, {}, grid.CellRect(7).center());
    EXPECT_EQ(grid.StateMask(0), 0x80);
    QTest::mouseMove(&grid, grid.CellRect(0).center());
    QTest::keyClick(&grid, Qt::Key_Space);
    EXPECT_EQ(grid.StateMask(0), 0x81);
}

TEST(ConditionFrames, NewEntriesMasksAndCompareValues)
{
    EditorSignals sig;
    // A new entry of each kind: edges on either edge, pattern all ones, stable all stable.
    struct Case
    {
        int Style;
        std::map<QString, QString> Saved;
    } cases[] = {
        {matchstyle::Edge, {{"U1mask", "0"}, {"U2mask", "0"}, {"U3mask", "255"}, {"wndx", "0"}}},
        {matchstyle::Pattern, {{"U1mask", "0"}, {"U2mask", "255"}, {"wndx", "0"}}},
        {matchstyle::Stable, {{"U1mask", "255"}, {"wndx", "0"}}},
        {matchstyle::Equal, {{"U1str", "0"}, {"wndx", "0"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Style);
        Tcfg def;
        auto page = loadedPage(c.Style, sig.List, def);
        ASSERT_EQ(page->AddSignal(sig.List, EditorSignals::Bus, nullptr, -1), 0);
        page->SaveToCfg(def);
        EXPECT_EQ(KeysUnder(def, QStringLiteral("sig0")), c.Saved);
    }

    // Edges: U1 = 1 (rising) and U3 = 2 (either) on channels 6 and 7.
    Tcfg edges = Lines({"SigCount=1", "sig0wndx=2", "sig0U1mask=1", "sig0U3mask=2"});
    auto page = loadedPage(matchstyle::Edge, sig.List, edges);
    ASSERT_EQ(page->FrameCount(), 1);
    EXPECT_EQ(page->Frame(0)->GetSampleMask(0), 0xC0);
    EXPECT_EQ(page->Frame(0)->GetSampleMask(1), 0x80);

    // Compare values are rewritten within the value mask; 36 bits are kept whole.
    struct Value
    {
        int Signal;
        const char *Text;
        const char *Shown;
        int64_t U1;
    } values[] = {{EditorSignals::Bus, "0x1FF", "0xFF", 255},
                  {EditorSignals::Wide, "0xF80000001", "0xF80000001", 0xF80000001LL}};
    for (const Value &v : values) {
        SCOPED_TRACE(v.Text);
        Tcfg def = Lines({"SigCount=1"});
        def.SetInt64(QStringLiteral("sig0wndx"), v.Signal);
        def.SetStr(QStringLiteral("sig0U1str"), QString::fromLatin1(v.Text));
        auto equal = loadedPage(matchstyle::Equal, sig.List, def);
        auto *frame = dynamic_cast<TMSElogical *>(equal->Frame(0));
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->Edit1->text(), QLatin1String(v.Shown));
        EXPECT_EQ(frame->U1, v.U1);
        equal->SaveToCfg(def);
        EXPECT_EQ(def.ReadStr(QStringLiteral("sig0U1str"), {}), QLatin1String(v.Shown));
        EXPECT_EQ(def.ReadInt64(QStringLiteral("mask1"), 0),
                  sig.List->GetSignal(v.Signal)->ValueToSample(v.U1));
    }

    // A character that cannot be read is dropped with a beep; the last good value stays.
    int beeps = 0;
    SetBeepHandler([&] { ++beeps; });
    Tcfg def = Lines({"SigCount=1", "sig0wndx=0", "sig0U1str=0x4"});
    auto equal = loadedPage(matchstyle::Equal, sig.List, def);
    auto *frame = dynamic_cast<TMSElogical *>(equal->Frame(0));
    frame->Edit1->setFocus();
    frame->Edit1->end(false);
    QTest::keyClicks(frame->Edit1, QStringLiteral("2G"));
    EXPECT_EQ(frame->Edit1->text(), QStringLiteral("0x42"));
    EXPECT_EQ(frame->U1, 0x42);
    EXPECT_EQ(beeps, 1);
    SetBeepHandler(nullptr);
}

TEST(ConditionFrames, StatesHintsAndBorders)
{
    struct Case
    {
        int Code;
        uint16_t Word;
        int State;
    } cases[] = {
        {SIGSTAT_READY, 0xFFFF, msTiming},
        {SIGSTAT_READY, 0xB003, msStateBoth},
        {SIGSTAT_READY, 0xA003, msStateRising},
        {SIGSTAT_READY, 0x9003, msStateFalling},
        {SIGSTAT_READY, 0x0003, msChannelError},
        {SIGSTAT_NOCAPTURE, 0xFFFF, msChannelError},
        {SIGSTAT_DATAINVALID, 0, msMissingData},
        {SIGSTAT_PARSEERROR, 0, msParseError},
        {SIGSTAT_PARSERCFGERROR, 0, msParserCfgError},
        {SIGSTAT_DISABLED, 0, msDisabled},
        {SIGSTAT_IGNORED, 0, msIgnored},
        {SIGSTAT_DEFINITIONERROR, 0, msChannelError},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SignalFrameState(c.Code, c.Word), c.State) << c.Code << " " << c.Word;

    EditorSignals sig;
    TMSEPattree page;
    page.AddSignal(sig.List, EditorSignals::Bus, nullptr, -1);
    TMSEbase *frame = page.Frame(0);
    frame->PageWord = 0xFFFF; // the bus is sampled
    frame->SetState(msTiming);
    EXPECT_EQ(frame->BorderColor, QColor(41, 82, 1));
    EXPECT_TRUE(frame->toolTip().isEmpty());
    frame->PageWord = 0xB005; // a state-clocked first signal
    frame->SetState(msTiming);
    EXPECT_EQ(frame->State, msTimingMismatch);
    EXPECT_EQ(frame->BorderColor, QColor(255, 0, 0));
    EXPECT_EQ(frame->toolTip(), QStringLiteral("Clock Domain Mis-Match: All Match Signals Must be "
                                               "in the same Clock Domain"));
    frame->SetState(msDisabled);
    EXPECT_EQ(frame->toolTip(), QStringLiteral("Disabled Signal: Check Signal Definition"));

    // A name wider than the label is cut with an ellipsis and shown whole as the hint.
    const QString longName(80, u'N');
    frame->Definition().SetStr(QStringLiteral("label"), longName);
    frame->LoadFromCfg();
    EXPECT_TRUE(frame->NameLabel()->text().endsWith(QChar(0x2026)));
    EXPECT_EQ(frame->NameLabel()->toolTip(), longName);

    // The edge frame's texts.
    TMSEedgetree edges;
    edges.AddSignal(sig.List, EditorSignals::Bus, nullptr, -1);
    auto *edge = dynamic_cast<TMSEbits *>(edges.Frame(0));
    EXPECT_EQ(edge->SetAllButton(3)->toolTip(), QStringLiteral("Set All to Transition"));
    edge->SetAllButton(1)->click();
    edges.SaveToCfg(*std::make_unique<Tcfg>());
    EXPECT_EQ(edges.Mask1, 0xFFu);
    EXPECT_EQ(edges.Mask2, 0u);
}

TEST(MatchPages, EntriesMasksDomainsAndNames)
{
    EditorSignals sig;
    // Entry 1 points past the list: two frames, saved as entries 0 and 1.
    Tcfg def = Lines({"SigCount=3", "sig0wndx=0", "sig0U2mask=3", "sig1wndx=99", "sig1U2mask=9",
                      "sig2wndx=1", "sig2U1mask=1", "sig2U2mask=0", "sig2label=Clock"});
    auto page = loadedPage(matchstyle::Pattern, sig.List, def);
    ASSERT_EQ(page->FrameCount(), 2);
    page->SaveToCfg(def);
    EXPECT_EQ(def.ReadInt64(QStringLiteral("SigCount"), 0), 2);
    EXPECT_EQ(KeysUnder(def, QStringLiteral("sig1")),
              (std::map<QString, QString>{
                  {"wndx", "1"}, {"U1mask", "1"}, {"U2mask", "0"}, {"label", "Clock"}}));
    EXPECT_TRUE(KeysUnder(def, QStringLiteral("sig2")).empty());

    // A damaged count costs nothing beyond the entries that are there.
    Tcfg damaged = Lines({"SigCount=2000000000", "sig1500000000wndx=1", "sig7wndx=0"});
    EXPECT_EQ(loadedPage(matchstyle::Pattern, sig.List, damaged)->FrameCount(), 2);

    // An entry takes only the lines of its own number.
    Tcfg many = Lines({"SigCount=2", "sig0wndx=0", "sig1wndx=0", "sig10U2mask=7"});
    auto manyPage = loadedPage(matchstyle::Pattern, sig.List, many);
    EXPECT_EQ(manyPage->Frame(1)->U2, 0xFF);

    // Pattern on channels 4..7: U1 = 1 (channel 4 zero), U2 = 14 (channels 5..7 one).
    Tcfg nib = Lines({"SigCount=1", "sig0wndx=3", "sig0U1mask=1", "sig0U2mask=14"});
    auto nibPage = loadedPage(matchstyle::Pattern, sig.List, nib);
    nibPage->SaveToCfg(nib);
    EXPECT_EQ(nib.ReadInt64(QStringLiteral("mask1"), 0), 0x10);
    EXPECT_EQ(nib.ReadInt64(QStringLiteral("mask2"), 0), 0xE0);

    // Clock domains: none without frames, the sample clock's word with a sampled first signal.
    TMSEstabletree stable;
    EXPECT_EQ(stable.ClockDomain, 0);
    stable.AddSignal(sig.List, EditorSignals::Bus, nullptr, -1);
    stable.AddSignal(sig.List, EditorSignals::Clk, nullptr, -1);
    EXPECT_EQ(stable.ClockDomain, 0xFFFF);
    EXPECT_EQ(stable.Frame(1)->objectName(), stable.Frame(0)->objectName() + "_1");
    EXPECT_EQ(stable.Frame(1)->OperatorLabel()->text(), QStringLiteral("  AND  "));

    // Deleting the last frame selects the one before it; the only frame leaves no selection.
    stable.Frame(1)->Select(true);
    stable.DeleteSelected();
    EXPECT_EQ(stable.SelectedFrame, stable.Frame(0));
    stable.DeleteSelected();
    EXPECT_EQ(stable.FrameCount(), 0);
    EXPECT_EQ(stable.SelectedFrame, nullptr);
    EXPECT_EQ(stable.ClockDomain, 0);

    // One signal on a compare page; decoded and merged signals are refused.
    TMSEequaltree equal;
    EXPECT_EQ(equal.AddSignal(sig.List, EditorSignals::Bus, nullptr, -1), 0);
    EXPECT_EQ(equal.AddSignal(sig.List, EditorSignals::Clk, nullptr, -1), -1);
}

// The captions on the editor's contents read against what is painted behind them, with the
// theme's gradient and without it.
TEST(MatchEditor, CaptionsContrastWithTheirBackground)
{
    const auto luminance = [](QColor c) {
        const auto lin = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
    };
    const int saved = GradientMode;
    const QImage savedImage = GradientTall;
    // The theme's gradient: a light picture.
    GradientTall = QImage(512, 1024, QImage::Format_RGB32);
    GradientTall.fill(QColor(0xE6, 0xE6, 0xE6));
    for (const int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        GradientMode = mode;
        EditorSignals signalList;
        Ttrigmatcheditor e;
        e.resize(900, 520);
        const QImage shot = e.grab().toImage();
        for (const char *text : {"Match Identifier:", "Signals to Match:"}) {
            SCOPED_TRACE(text);
            QLabel *label = nullptr;
            for (QLabel *l : e.findChildren<QLabel *>())
                if (l->text() == QLatin1String(text))
                    label = l;
            ASSERT_TRUE(label);
            // Behind the caption: the pixel right of its text.
            const QPoint behind = label->mapTo(&e, QPoint(label->width() - 2, 2));
            const double a = luminance(label->palette().color(QPalette::WindowText));
            const double b = luminance(shot.pixelColor(behind));
            EXPECT_GE((std::max(a, b) + 0.05) / (std::min(a, b) + 0.05), 4.5);
        }
    }
    GradientMode = saved;
    GradientTall = savedImage;
}

TEST(MatchEditor, DurationRules)
{
    const int64_t P = 4, limit = 4000000;
    EXPECT_EQ(LiveDuration("3", 0, limit, P), 4);
    EXPECT_EQ(LiveDuration("5000", 2, limit, P), limit);
    EXPECT_EQ(LiveDuration("2.5", 0, limit, P), 4);
    EXPECT_EQ(DurationTextValue("2.5", 0), 2) << "halves to the even neighbour";
    EXPECT_EQ(LoadedDuration(10, limit, P), 8);
    EXPECT_EQ(LoadedDuration(9000000, limit, P), limit);
    struct Case
    {
        const char *Text;
        int Unit;
        int64_t Value;
        const char *Shown;
        int ShownUnit;
        bool Changed;
    } cases[] = {
        {"3", 0, 0, "0", 0, true},        {"5000", 2, limit, "4", 2, true},
        {"8", 0, 8, "8", 0, false},       {"1.5", 1, 1500, "1.5", 1, false},
        {"1.002", 1, 1000, "1", 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Text);
        const TDurationCheck r = CheckDuration(QString::fromLatin1(c.Text), c.Unit, limit, P);
        EXPECT_EQ(r.Value, c.Value);
        EXPECT_EQ(r.Text, QLatin1String(c.Shown));
        EXPECT_EQ(r.Unit, c.ShownUnit);
        EXPECT_EQ(r.Changed, c.Changed);
    }
    EXPECT_EQ(ClockDomainText(0xA003), QStringLiteral("CH: 2, Rising"));
}

TEST(MatchEditor, ClosingAsksAboutAnAdjustedDurationAndTypingRepairsTheText)
{
    ResetCaptureScale();
    SamplePeriod = 4;
    ModalScript modal;
    int beeps = 0;
    SetBeepHandler([&] { ++beeps; });
    {
        Ttrigmatcheditor editor;
        editor.DurationAllowed = true;
        editor.LoadFromCfg(Lines({"Style=0", "prd1=10", "udur=1"}));
        EXPECT_EQ(editor.FirstDuration, 8);
        EXPECT_EQ(editor.Usertime->text(), QStringLiteral("8"));

        editor.Usertime->setText(QStringLiteral("3"));
        EXPECT_EQ(editor.FirstDuration, 4);
        EXPECT_FALSE(editor.CloseEditor()) << "No keeps the editor open";
        EXPECT_EQ(modal.queries, 1);
        EXPECT_EQ(editor.Usertime->text(), QStringLiteral("0"));
        EXPECT_EQ(editor.FirstDuration, 0);

        editor.Usertime->setFocus();
        editor.Usertime->selectAll();
        QTest::keyClicks(editor.Usertime, QStringLiteral("-"));
        EXPECT_EQ(beeps, 1);
        editor.Usertime->setText(QStringLiteral("-12x"));
        EXPECT_EQ(editor.Usertime->text(), QStringLiteral("12"));
        EXPECT_EQ(editor.Usertime->cursorPosition(), 2);

        // Esc closes like the close button once the duration fits.
        QTest::keyClick(&editor, Qt::Key_Escape);
        EXPECT_EQ(modal.queries, 1);
        EXPECT_EQ(editor.result(), int(mrCancel));
        EXPECT_EQ(editor.FirstDuration, 12);
    }
    SetBeepHandler(nullptr);
    ResetCaptureScale();
}

TEST(MatchEditor, TheReplaceQuestionLoadAndStoreAndEdgeUnits)
{
    EditorSignals sig;
    ModalScript modal;
    Ttrigmatcheditor editor;
    editor.SignalList = sig.List;
    editor.DurationAllowed = true;
    Tcfg def = Lines({"Style=0", "SigCount=1", "sig0wndx=0", "sig0U1str=0x42", "keep=1"});
    editor.LoadFromCfg(def);
    ASSERT_EQ(editor.Page()->FrameCount(), 1);

    // The one-signal page asks before it replaces its signal; No changes nothing.
    QTreeWidgetItem *clk = editor.SigView1->topLevelItem(EditorSignals::Clk);
    editor.SigView1->setCurrentItem(clk);
    const int nodes = editor.SigView1->topLevelItemCount();
    editor.AddSelected();
    EXPECT_EQ(modal.queries, 1);
    EXPECT_EQ(editor.Page()->Frame(0)->Signal, sig.List->GetSignal(EditorSignals::Bus));
    EXPECT_EQ(editor.SigView1->currentItem(), clk) << "the list is not refreshed";
    EXPECT_EQ(editor.SigView1->topLevelItemCount(), nodes);
    modal.Answer = mrYes;
    editor.AddSelected();
    ASSERT_EQ(editor.Page()->FrameCount(), 1);
    EXPECT_EQ(editor.Page()->Frame(0)->Signal, sig.List->GetSignal(EditorSignals::Clk));
    // A frame's delete picture removes it through the editor.
    QTest::mouseClick(editor.Page()->Frame(0)->DeleteImage(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(editor.Page()->FrameCount(), 0);
    EXPECT_FALSE(editor.RemoveButton->isEnabled());

    // Load and store: the loaded lines, then the keys the page and the editor write.
    Ttrigmatcheditor hidden;
    hidden.SignalList = sig.List;
    hidden.DurationAllowed = true;
    Tcfg stored =
        Lines({"Style=8", "SigCount=1", "sig0wndx=0", "sig0U2mask=1", "sig0U1mask=2", "DFilter=7"});
    EXPECT_TRUE(hidden.LoadAndStore(QString(), stored, true));
    const std::map<QString, QString> keys = KeysUnder(stored, QString());
    EXPECT_EQ(keys.at("mask1"), "2");
    EXPECT_EQ(keys.at("mask2"), "1");
    EXPECT_EQ(keys.at("DFilter"), "65535") << "the sample-clock domain of the bus";
    EXPECT_EQ(keys.at("label"), "Match: UnNamed");
    EXPECT_EQ(keys.at("lsig"), "-1");
    EXPECT_EQ(keys.at("udur"), "1");
    EXPECT_EQ(keys.at("prd2"), "0");
    EXPECT_EQ(stored.Lines().first(), QStringLiteral("Style=8"));

    // Edges carry no duration.
    Ttrigmatcheditor edges;
    edges.SignalList = sig.List;
    Tcfg edge = Lines({"Style=2", "prd1=100"});
    edges.LoadAndStore(QString(), edge, true);
    EXPECT_FALSE(edges.Panduration->isVisibleTo(&edges));
    EXPECT_EQ(edge.ReadStr(QStringLiteral("udur"), {}), QStringLiteral("0"));
    EXPECT_EQ(edge.ReadStr(QStringLiteral("prd2"), QStringLiteral("none")), QStringLiteral("none"));
}

TEST(MatchEditor, AnEditedPatternCompilesToTheWordsOfTheSameDefinition)
{
    EditorSignals sig;
    ModalScript modal;
    // Through the editor: channel 0 must be 1, channel 1 must be 0, the rest don't care.
    KmcSchematic edited;
    TtrigMatchMaster *unit = edited.unit(0);
    unit->SetStyle(matchstyle::Pattern);
    modal.Editor = [&](Ttrigmatcheditor &E) {
        E.SigView1->setCurrentItem(E.SigView1->topLevelItem(EditorSignals::Bus));
        E.AddSelected();
        auto *frame = dynamic_cast<TMSEbits *>(E.Page()->Frame(0));
        frame->SetAllButton(0)->click(); // all don't care
        TFbitsel *grid = frame->Grid();
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->CellRect(1).center()); // 0
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->CellRect(0).center());
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->CellRect(0).center()); // 1
        EXPECT_TRUE(E.CloseEditor());
        return int(mrCancel);
    };
    unit->OpenEditorDialog(true);
    EXPECT_EQ(unit->Mask1, 2u);
    EXPECT_EQ(unit->Mask2, 1u);
    EXPECT_EQ(unit->OutputPin->ConnectionCount(), 1) << "the first unit wires itself";
    ASSERT_EQ(edited.master->ProgramAdvancedTrigger(0x1FF), 0);
    edited.config().Compile();

    KmcSchematic fixture(directUnit({"Style=8", "mask1=2", "mask2=1"}));
    ASSERT_EQ(fixture.master->ProgramAdvancedTrigger(0x1FF), 0);
    fixture.config().Compile();
    EXPECT_EQ(edited.config().Fifo.Words(), fixture.config().Fifo.Words());

    // Reopening shows the same conditions.
    modal.Editor = [&](Ttrigmatcheditor &E) {
        EXPECT_EQ(E.Page()->FrameCount(), 1);
        EXPECT_EQ(E.Page()->Frame(0)->U1, 2);
        EXPECT_EQ(E.Page()->Frame(0)->U2, 1);
        E.CloseEditor();
        return int(mrCancel);
    };
    unit->OpenEditorDialog(true);

    // The hidden editor rewrites a definition normalised, and the unit follows it.
    unit->Definition()->SetInt64(QStringLiteral("mask1"), 0);
    unit->Mask1 = 0;
    unit->RevalidateDefinition(true);
    EXPECT_EQ(unit->Definition()->ReadInt64(QStringLiteral("mask1"), -1), 2);
    EXPECT_EQ(unit->Mask1, 2u);
    EXPECT_EQ(unit->Editor(), nullptr);

    // The hint ends by what the frame edits.
    auto ending = [&] {
        bool show = false;
        QStringList lines;
        unit->TtrigMatchMaster::GetHint(0, show, lines);
        return lines.back();
    };
    EXPECT_EQ(ending(), QStringLiteral("DBL-Click to Edit."));
    edited.frame.edited = unit;
    EXPECT_EQ(ending(), QStringLiteral("Click to End Editing."));
    edited.frame.edited = edited.unit(1);
    EXPECT_EQ(ending(), QStringLiteral("Click to Edit."));
    unit->Definition()->SetInt64(QStringLiteral("SigCount"), 2000000000); // damaged
    EXPECT_EQ(ending(), QStringLiteral("Click to Edit."));
}
