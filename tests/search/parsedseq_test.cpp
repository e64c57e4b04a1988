/*
 * Builds sequential searches over hand-filled decoded signals and checks them from several sides:
 * the stored key form, the list of frame and field terms, the conversion of older definitions, the
 * matcher and the binding to a signal. A typical test takes a search from newSearch(), makes its
 * terms with term(), fills them with set(), and then asks FindNext() for a time or saves the
 * search to a Tcfg. The mode and the marker term decide what FindNext() returns, so they are set
 * before it is called. A search that finds nothing gives back the start time it was passed, which
 * is how the tests recognise "no match".
 */
#include "parsedseqfixture.h"

#include <gtest/gtest.h>

using namespace kel;
using namespace kel::test;

namespace {

// Code of the "=" operator as it is stored in a term's operators.
constexpr int32_t kEq = 5;

// Helpers for making terms and for looking into the written lines. They are static and keep no
// state, so a test's state lies in the fixture and in its searches.
class ParsedSeqTest : public ParsedSeqFixture
{
protected:
    // Field term K of frame term F, made as needed.
    static TFieldObj &term(TParsedSeqSrch &S, int32_t F, int32_t K)
    {
        // GetOrCreate takes the index by reference and may change it: an index past the end
        // appends and is rewritten to the real position. Terms must therefore be made in ascending
        // order, or term(S, 5, 0) on a short list would give a different frame than asked for.
        int32_t f = F, k = K;
        // With false an existing term at this index is returned, so calling term() again fetches
        // the same object.
        TFrameObj *frame = S.Frames().GetOrCreate(f, false);
        TFieldObj *t = frame->fields.GetOrCreate(k, false);
        t->BindSearch(&S);
        return *t;
    }
    // Field format Format (-1 any), slice 0 "=" Value; Skip -1 means any number before.
    static void set(TFieldObj &T, int32_t Format, int64_t Value, int32_t Skip = -1)
    {
        // Entry 0 of the field selection is "any field", hence the shift by one: Format -1 gives
        // 0, DATA (0) gives 1, TAB (2) gives 3.
        T.SetFieldIndex(Format + 1);
        // Must come before the writes below, because it sizes the slice vectors to the format just
        // chosen.
        T.ReconcileSlices();
        T.operators[0] = kEq;
        T.operands[0] = Value;
        // Sequence index 0 means any number before, 1 means exactly skipcount. So Skip -1 becomes
        // index 0 with count 0, while Skip 0 becomes index 1 with count 0, "at once".
        T.SetSeqIndex(Skip < 0 ? 0 : 1);
        T.skipcount = std::max(Skip, 0);
    }
    // Compares the text before the first "=" exactly, so "S2seqndx1" does not match "S20seqndx1".
    // With duplicate keys the first line counts.
    static int32_t lineIndex(const Tcfg &C, const QString &Key)
    {
        for (int32_t i = 0; i < C.Count(); ++i)
            if (C.Lines()[i].section(u'=', 0, 0) == Key)
                return i;
        // A lost key sorts before all others. The order checks with EXPECT_LT only mean something
        // because the same keys are first checked for presence.
        return -1;
    }
};

} // namespace

// A field term's key is the search prefix, the frame number, the key name and the field number:
// "S20V0ndx1" is search prefix "S2", frame 0, operand of slice 0, field 1. Keys of the frame term
// itself have no frame digit before the name, as in "S2seqndx1" for frame 1.
TEST_F(ParsedSeqTest, KeysAreWrittenInTheirExactFormAndReadWithDefaults)
{
    TParsedSeqSrch &s = newSearch();
    s.SetMode(false);
    set(term(s, 0, 1), 0, 7, 2);
    // Only creates frame 1 with one field term, so that two frames are written.
    term(s, 1, 0);
    s.Frames().SetMarkedField(&term(s, 0, 1));
    Tcfg cfg;
    s.SaveToCfg(cfg, QStringLiteral("S2"));
    for (const char *k :
         {"S2signame",     "S2STname",  "S2Smode",    "S2Framecount", "S2marked0",  "S2seqndx0",
          "S2skipcount0",  "S2SOST0",   "S20FTcount", "S20marked1",   "S20seqndx1", "S20fldndx1",
          "S20skipcount1", "S20urad1",  "S20SOST1",   "S20MAC1",      "S20M0ndx1",  "S20UO0ndx1",
          "S20VAC1",       "S20V0ndx1", "S20UR0ndx1", "S21FTcount",   "S2seqndx1"})
        EXPECT_GE(lineIndex(cfg, QString::fromLatin1(k)), 0) << k;
    EXPECT_EQ(cfg.ReadInt64(QStringLiteral("S2Framecount"), -1), 2);
    // The default -1 differs from the expected value here and below, so a key that was not written
    // fails the check.
    EXPECT_EQ(cfg.ReadInt64(QStringLiteral("S20V0ndx1"), -1), 7);
    EXPECT_EQ(cfg.ReadInt64(QStringLiteral("S20skipcount1"), -1), 2);
    EXPECT_EQ(cfg.ReadInt64(QStringLiteral("S20SOST0"), 0), kNoSOST);
    // Operators before logic choices, operands before radixes.
    EXPECT_LT(lineIndex(cfg, "S20M0ndx1"), lineIndex(cfg, "S20UO0ndx1"));
    EXPECT_LT(lineIndex(cfg, "S20V0ndx1"), lineIndex(cfg, "S20UR0ndx1"));

    // Missing and zero counts read as one; missing radixes as 1.
    struct Case
    {
        const char *Name;
        QStringList Lines;
        int32_t Frames, Fields, Ops, Radix;
    };
    // The keys have no search prefix because the list is loaded with an empty one; "0FTcount"
    // belongs to frame 0. In "three ops" the operator count follows MAC0=3 although VAC0 is 2. In
    // "radix kept" a stored 0 stays 0, since the default of 1 is only for an absent key.
    for (const Case &c :
         {Case{"empty", {}, 1, 1, 1, 1},
          Case{"zero counts", {"Framecount=0", "0FTcount=0", "0MAC0=0", "0VAC0=0"}, 1, 1, 1, 1},
          Case{"three ops", {"Framecount=2", "0FTcount=3", "0MAC0=3", "0VAC0=2"}, 2, 3, 3, 1},
          Case{"radix kept", {"0UR0ndx0=0"}, 1, 1, 1, 0}}) {
        Tcfg in;
        for (const QString &l : c.Lines)
            in.AddLine(l);
        // The list gets no search, so the sizes checked come from the lines alone and not from the
        // field formats of a signal.
        TSeqFrameList list(nullptr);
        list.LoadFromCfg(nullptr, in, QString(), SEARCHTYPE_PARSEDSEQ);
        // Asserted rather than expected, as the next lines index into the list.
        ASSERT_EQ(list.Count(), c.Frames) << c.Name;
        const TSeqFieldList &fields = list.GetItem(0)->fields;
        ASSERT_EQ(fields.Count(), c.Fields) << c.Name;
        const TFieldObj &t = *fields.GetItem(0);
        EXPECT_EQ(int32_t(t.operators.size()), c.Ops) << c.Name;
        EXPECT_EQ(t.radixes.at(0), c.Radix) << c.Name;
        // No case writes these keys, so this and the checks below see the defaults: any number
        // before, any field, radix 1 and no SOST.
        EXPECT_TRUE(t.anynumber) << c.Name;
        EXPECT_EQ(t.fieldformat, -1) << c.Name;
        EXPECT_EQ(t.urad, 1) << c.Name;
        EXPECT_EQ(t.SOST, kNoSOST) << c.Name;
    }
}

TEST_F(ParsedSeqTest, FrameListKeepsOneMarkerTermAndUniqueNames)
{
    TParsedSeqSrch &s = newSearch();
    s.SetMode(false);
    TSeqFrameList &frames = s.Frames();
    for (int f = 0; f < 3; ++f)
        for (int k = 0; k < 2; ++k)
            term(s, f, k);
    // Field mode takes the marker to frame term 0; frame mode leaves it there.
    frames.SetMarkedField(&term(s, 2, 1));
    // The marker was on frame 2, field 1, and must end up on frame 0, field 0.
    s.SetMode(true);
    // Started at -1 so that a FindMarked that writes nothing cannot pass as (0, 0). They are reset
    // before the second call for the same reason.
    int32_t f = -1, k = -1;
    frames.FindMarked(f, k);
    EXPECT_EQ(std::pair(f, k), std::pair(0, 0));
    s.SetMode(false);
    f = k = -1;
    frames.FindMarked(f, k);
    EXPECT_EQ(std::pair(f, k), std::pair(0, 0));

    // A copy marks the same position and nothing else.
    frames.SetMarkedField(&term(s, 1, 1));
    TSeqFrameList copy(&s);
    frames.CopyTo(copy);
    // Sums the flags over all six copied terms, so a second marker anywhere would give 2.
    int32_t marked = 0;
    for (int i = 0; i < copy.Count(); ++i)
        for (int j = 0; j < copy.GetItem(i)->fields.Count(); ++j)
            marked += copy.GetItem(i)->fields.GetItem(j)->marked;
    EXPECT_EQ(marked, 1);
    EXPECT_TRUE(copy.GetItem(1)->fields.GetItem(1)->marked);
    EXPECT_TRUE(copy.GetItem(1)->marked);
    EXPECT_FALSE(copy.FieldMode());

    // Names: the smallest free number; a large index appends.
    TSeqFrameList two(&s);
    // Variables and not literals, because GetOrCreate needs an index it can write back.
    int32_t i0 = 0, i1 = 1;
    two.GetOrCreate(i0, true);
    two.GetOrCreate(i1, true);
    EXPECT_EQ(two.GetItem(1)->name, QStringLiteral("SeqFrameEdit1"));
    // Leaves only "SeqFrameEdit1", now at index 0.
    two.Delete(two.GetItem(0));
    int32_t again = 0;
    // With true a new term is made even though index 0 is taken. The number 0 was freed by the
    // deletion, so it is given out again and not 2.
    EXPECT_EQ(two.GetOrCreate(again, true)->name, QStringLiteral("SeqFrameEdit0"));
    int32_t five = 5;
    two.GetOrCreate(five, false);
    // Two terms exist at this point, so asking for index 5 appends at 2 and reports that position.
    EXPECT_EQ(five, 2);
    EXPECT_EQ(two.Count(), 3);
}

TEST_F(ParsedSeqTest, ReconcileSizesSlicesToTheFieldFormat)
{
    TParsedSeqSrch &s = newSearch();
    TFieldObj &t = term(s, 0, 0);
    // Any field: the largest format (TAB, two slices).
    EXPECT_EQ(t.operators.size(), 2u);
    // TAB has a table slice and a plain one. Both slices get different contents, so that the later
    // checks show which one was kept.
    t.operators = {5, 6};
    t.operands = {9, 8};
    t.radixes = {0, 2};
    t.logicchoices = {5, 6};
    t.SetFieldIndex(1); // DATA: one slice, slice 0 kept
    t.ReconcileSlices();
    EXPECT_EQ(t.operators, (std::vector<int32_t>{5}));
    EXPECT_EQ(t.operands, (std::vector<int64_t>{9}));
    EXPECT_EQ(t.radixes, (std::vector<int32_t>{0}));
    EXPECT_EQ(t.logicchoices, (std::vector<int32_t>{5}));
    t.SetFieldIndex(3); // TAB: grows with zeros
    t.ReconcileSlices();
    EXPECT_EQ(t.operands, (std::vector<int64_t>{9, 0}));
    // Past the formats: fldndx and the field format both go to the last format.
    t.SetFieldIndex(7);
    t.ReconcileSlices();
    // fldndx counts the "any field" entry and fieldformat does not, so with three formats the last
    // one is 3 in the first and 2 in the second.
    EXPECT_EQ(t.fldndx, 3);
    EXPECT_EQ(t.fieldformat, 2);
    // A copy is never marked.
    s.Frames().SetMarkedField(&t);
    TFieldObj c(&s);
    t.CopyTo(c);
    EXPECT_FALSE(c.marked);
    EXPECT_EQ(c.operands, t.operands);
}

// The converter adds the new keys to the same Tcfg, and the result is compared as an ordered list,
// so the order of the lines counts as well as their content. An I2C data list such as "0x01 0x02
// 0x03" becomes three field terms of frame 0: the first has sequence index 0 and the marker, the
// other two have index 1 with skip count 0.
TEST_F(ParsedSeqTest, OlderDefinitionsConvertToFieldTerms)
{
    const auto convert = [](int32_t Type, const QStringList &Lines) {
        Tcfg c;
        for (const QString &l : Lines)
            c.AddLine(l);
        const QString p = ConvertOldProtocolSearch(c, QString(), Type);
        // The prefix returned is that of frame 0 below the given one, here empty plus "0".
        EXPECT_EQ(p, QStringLiteral("0"));
        QStringList out;
        // Old keys start with a letter and new ones with the frame digit, so this keeps just what
        // the converter added.
        for (const QString &l : c.Lines())
            if (l.startsWith(u'0'))
                out << l;
        return out;
    };
    // The eleven lines of one field term with a single slice, in the order they are expected. The
    // term number n ends each key.
    const auto oneTerm = [](int n, bool marked, int seq, int fld, int skip, int urad, int op,
                            int logic, int64_t v, int rad) {
        const QString s = QString::number(n);
        return QStringList{QStringLiteral("0marked%1=%2").arg(s).arg(marked ? 1 : 0),
                           QStringLiteral("0seqndx%1=%2").arg(s).arg(seq),
                           QStringLiteral("0fldndx%1=%2").arg(s).arg(fld),
                           QStringLiteral("0skipcount%1=%2").arg(s).arg(skip),
                           QStringLiteral("0urad%1=%2").arg(s).arg(urad),
                           QStringLiteral("0MAC%1=1").arg(s),
                           QStringLiteral("0M0ndx%1=%2").arg(s).arg(op),
                           QStringLiteral("0UO0ndx%1=%2").arg(s).arg(logic),
                           QStringLiteral("0VAC%1=1").arg(s),
                           QStringLiteral("0V0ndx%1=%2").arg(s).arg(v),
                           QStringLiteral("0UR0ndx%1=%2").arg(s).arg(rad)};
    };
    Tcfg probe;
    probe.AddBool(QStringLiteral("x"), true);
    // oneTerm writes the marker as 1 or 0; this makes sure that AddBool uses the same form before
    // anything is compared.
    ASSERT_EQ(probe.Lines().at(0), QStringLiteral("x=1"));

    // I2C: restart start, then an address "=" 0x50 right after it.
    EXPECT_EQ(convert(1, {"Stypendx=2", "formatndx=1", "addndx=1", "Addstr=0x50"}),
              oneTerm(0, true, 0, 1, 0, 0, 1000, 1, 2, 0) +
                  oneTerm(1, false, 1, 3, 0, 0, 5, 5, 0x50, 0) + QStringList{"0FTcount=2"});
    // I2C data list: the first any number later, the others at once.
    EXPECT_EQ(convert(1, {"Stypendx=3", "datandx=1", "Datastr=0x01 0x02 0x03"}),
              oneTerm(0, true, 0, 5, 0, 0, 5, 5, 1, 0) + oneTerm(1, false, 1, 5, 0, 0, 5, 5, 2, 0) +
                  oneTerm(2, false, 1, 5, 0, 0, 5, 5, 3, 0) + QStringList{"0FTcount=3"});
    // An empty I2C definition is one START term of any value.
    EXPECT_EQ(convert(1, {}), oneTerm(0, true, 0, 1, 0, 0, 0, 0, 0, 0) + QStringList{"0FTcount=1"});
    // ASYNC: "<>" 5 on DATA, then BREAK; the second old term is marked.
    EXPECT_EQ(convert(2, {"termcount=2", "udatndx0=2", "Datastr0=5", "udatndx1=6", "Datastr1=1",
                          "marked1=1", "seqndx1=1", "skipcount1=3"}),
              oneTerm(0, false, 0, 1, 0, 1, 6, 6, 5, 1) + oneTerm(1, true, 1, 3, 3, 1, 0, 0, 1, 1) +
                  QStringList{"0FTcount=2"});
    // An empty ASYNC definition writes no term.
    EXPECT_EQ(convert(2, {}), QStringList{"0FTcount=0"});
}

// Each case builds its terms from a table and searches forward over the four frames of
// FillFrames(). The result is the time of the record matched by the marker term, not of the first
// term.
TEST_F(ParsedSeqTest, MatcherFollowsSkipCountsAndBacktracks)
{
    FillFrames();
    // Lies before the first record at 10, so no real match can be mistaken for it.
    constexpr int64_t kStart = 0;
    struct Case
    {
        const char *Name;
        bool FieldMode;
        // frame, field, format, value, skip (-1 any), frame skip (-1 any, only field 0)
        std::vector<std::array<int32_t, 6>> Terms;
        std::pair<int32_t, int32_t> Marker;
        int64_t Expect;
    };
    // Traced on the records: DATA 1 at 20 is followed by 2 at 30, so "A then B at once" fails
    // there and succeeds at 50, followed by 3 at 60. With any number between, 20 already reaches
    // the 3 at 60. For backtracking, ADDR 0x10 in frame 0 is followed by 0x20, so the matcher
    // drops it and starts again at frame 2, whose next frame has 0x30. In the last case the record
    // two places after 10 and 20, 30 is ADDR 0x20 at 40, but it belongs to frame 1.
    const std::vector<Case> cases{
        {"field A then B at once, marker A",
         true,
         {{0, 0, 0, 1, -1, -1}, {0, 1, 0, 3, 0, -1}},
         {0, 0},
         50},
        {"field A then any later B, marker A",
         true,
         {{0, 0, 0, 1, -1, -1}, {0, 1, 0, 3, -1, -1}},
         {0, 0},
         20},
        {"field marker on B", true, {{0, 0, 0, 1, -1, -1}, {0, 1, 0, 2, 0, -1}}, {0, 1}, 30},
        {"frame skip 1", false, {{0, 0, 1, 0x10, -1, -1}, {1, 0, 1, 0x10, -1, 1}}, {1, 0}, 70},
        {"frame skip 0 never",
         false,
         {{0, 0, 1, 0x10, -1, -1}, {1, 0, 1, 0x10, -1, 0}},
         {1, 0},
         kStart},
        {"frame backtracking",
         false,
         {{0, 0, 1, 0x10, -1, -1}, {1, 0, 1, 0x30, -1, 0}},
         {0, 0},
         70},
        {"fields inside one frame",
         false,
         {{0, 0, 1, 0x20, -1, -1}, {0, 1, 0, 3, -1, -1}},
         {0, 1},
         60},
        {"skip never leaves the frame",
         false,
         {{0, 0, 1, 0x10, -1, -1}, {0, 1, 1, 0x20, 2, -1}},
         {0, 1},
         kStart},
    };
    for (const Case &c : cases) {
        TParsedSeqSrch &s = newSearch();
        s.SetMode(c.FieldMode);
        for (const auto &t : c.Terms) {
            set(term(s, t[0], t[1]), t[2], t[3], t[4]);
            TFrameObj &frame = *s.Frames().GetItem(t[0]);
            // The frame's skip is written again for each of its field terms, so the last one
            // listed wins. Further field terms must repeat the frame's value.
            frame.SetSeqIndex(t[5] < 0 ? 0 : 1);
            frame.skipcount = std::max(t[5], 0);
        }
        // Has to come before the marker is set, because SetMode may move the marker to the default
        // term.
        s.SetMode(c.FieldMode);
        s.Frames().SetMarkedField(&term(s, c.Marker.first, c.Marker.second));
        EXPECT_EQ(s.FindNext(1, 0, kStart, 0), c.Expect) << c.Name;
    }
}

// The search is strict in both directions: from 20 forward it gives 50, from 50 backward it gives
// 20. A start of 51 backward still finds 50. Where expected and start are equal, nothing lies
// further that way.
TEST_F(ParsedSeqTest, ForwardAndBackwardNeverReturnTheStart)
{
    FillFrames();
    TParsedSeqSrch &s = newSearch();
    set(term(s, 0, 0), 0, 1); // DATA = 1: records at 20 and 50
    struct Case
    {
        uint8_t Dir;
        int64_t Start, Expect;
    };
    for (const Case &c :
         {Case{1, -100, 20}, Case{1, 0, 20}, Case{1, 20, 50}, Case{1, 50, 50}, Case{1, 300, 300},
          Case{0, 50, 20}, Case{0, 51, 50}, Case{0, 20, 20}, Case{0, 1000, 50}, Case{0, 5, 5}})
        EXPECT_EQ(s.FindNext(c.Dir, 0, c.Start, 0), c.Expect) << int(c.Dir) << " " << c.Start;
    s.Changed();
    EXPECT_EQ(s.MatchCount(), 2);

    // No marker term: no movement.
    term(s, 0, 0).marked = false;
    // The result is the time of the marker term, so without one there is nothing to return but the
    // start.
    EXPECT_EQ(s.FindNext(1, 0, 0, 0), 0);
    // SetMode restores the default marker term.
    s.SetMode(true);
    EXPECT_TRUE(term(s, 0, 0).marked);
    // Nothing decoded: no match.
    Fill(*dec, {});
    // Two different starts are used to show that the start itself comes back and not a fixed 0.
    EXPECT_EQ(s.FindNext(1, 0, 0, 0), 0);
    EXPECT_EQ(s.FindNext(0, 0, 500, 0), 500);
}

// The operand 1 << 40 has only zeros in its lower 32 bits. Cut to 32 bits it would be 0, and the
// record's 0xFF would no longer be less than it, so the match at 10 depends on the full width.
TEST_F(ParsedSeqTest, OperandsAreSixtyFourBit)
{
    Fill(*dec, {{PREC_FIELD, 0, 0xFF, 10}, {PREC_END, 0xFF, 0, 20}});
    TParsedSeqSrch &s = newSearch();
    set(term(s, 0, 0), 0, int64_t(1) << 40);
    term(s, 0, 0).operators[0] = 2; // value < operand
    EXPECT_EQ(s.FindNext(1, 0, 0, 0), 10);
    Tcfg c;
    s.SaveToCfg(c, QStringLiteral("S0"));
    EXPECT_EQ(c.ReadInt64(QStringLiteral("S00V0ndx0"), 0), int64_t(1) << 40);
}

TEST_F(ParsedSeqTest, StoredDefinitionsWaitForTheirSignal)
{
    struct Case
    {
        int32_t Type;
        const char *TypeName;
        bool FieldMode;
    };
    // The fixture's decoded signals are all of type "FAKE", so none of these older types finds a
    // signal to bind to.
    for (const Case &c : {Case{1, "I2C", false}, Case{2, "ASYNC", true}, Case{3, "SYNC", true},
                          Case{4, "STATE", true}, Case{5, "{No Matching Signals}", true}}) {
        Tcfg in;
        in.AddStr(QStringLiteral("S3name"), QStringLiteral("Old"));
        in.AddStr(QStringLiteral("S3signame"), QStringLiteral("bus"));
        in.AddInt64(QStringLiteral("S3Stypendx"), 1);
        TParsedSeqSrch s(&Man);
        s.LoadFromCfg(in, c.Type, QStringLiteral("S3"));
        // Loading only takes in the stored lines; this call tries to resolve them against the
        // signals of the manager.
        s.ApplyStoredCfg();
        EXPECT_EQ(s.SignalTypeName(), QString::fromLatin1(c.TypeName)) << c.Type;
        EXPECT_TRUE(s.Deferred()) << c.Type;
        EXPECT_EQ(s.Status(), SEARCHSTAT_DEFINITIONERROR);
        EXPECT_EQ(s.StatusText(), QStringLiteral("No Signal Assigned"));
        // Written back as read while the signal never comes.
        Tcfg out;
        s.SaveToCfg(out, QStringLiteral("S3"));
        EXPECT_EQ(out.ReadStr(QStringLiteral("S3signame"), {}), QStringLiteral("bus"));
        // The old key comes back unchanged, which means the definition was not converted while it
        // waits.
        EXPECT_EQ(out.ReadInt64(QStringLiteral("S3Stypendx"), 0), 1);
        EXPECT_EQ(out.ReadInt64(QStringLiteral("S3oldsearchtype"), -1), -1);
    }
    // Type 6 of this signal type binds at once, in the stored mode.
    Tcfg in;
    in.AddStr(QStringLiteral("S0signame"), QStringLiteral("dec2"));
    in.AddStr(QStringLiteral("S0STname"), QStringLiteral("FAKE"));
    in.AddBool(QStringLiteral("S0Smode"), false);
    in.AddInt64(QStringLiteral("S0Framecount"), 2);
    TParsedSeqSrch s(&Man);
    s.LoadFromCfg(in, 6, QStringLiteral("S0"));
    s.ApplyStoredCfg();
    EXPECT_FALSE(s.Deferred());
    EXPECT_FALSE(s.FieldMode());
    // No field lines are stored, so the two frames rest on the defaults for absent keys.
    EXPECT_EQ(s.Frames().Count(), 2);
    // Both decoded signals have the right type; the name decides, not the first one that fits.
    EXPECT_EQ(s.BoundSignal(), decs[1]);
    EXPECT_EQ(s.StatusText(), QStringLiteral("Ready"));
}

TEST_F(ParsedSeqTest, MissingSignalKeepsItsNameAndNeverBindsAnother)
{
    FillFrames();
    // DATA 1 is at 5 here and at 20 on "dec", so the time returned tells which signal was
    // searched.
    Fill(*decs[1], {{PREC_FIELD, 0, 1, 5}, {PREC_END, 0xFF, 0, 9}});
    TParsedSeqSrch &s = newSearch(3); // on dec2
    set(term(s, 0, 0), 0, 1);
    EXPECT_EQ(s.FindNext(1, 0, 0, 0), 5);
    // Deleting another signal of the type leaves the search bound.
    s.SigManEvent(SIGEV_DELETING, 2);
    EXPECT_EQ(s.BoundSignal(), decs[1]);
    // Only the event is sent. The signal itself stays in the manager.
    s.SigManEvent(SIGEV_DELETING, 3);
    EXPECT_EQ(s.BoundSignal(), nullptr);
    EXPECT_EQ(s.Status(), SEARCHSTAT_DEFINITIONERROR);
    // Since the signal still exists, it is renamed so that rebuilding the list cannot find "dec2"
    // again.
    Man.GetSignal(3)->Name = QStringLiteral("gone");
    s.RebuildSignalList();
    EXPECT_EQ(s.SignalName(), QStringLiteral("dec2"));
    // "dec" would give 20. The start shows that the search did not move over to the other signal
    // of the type.
    EXPECT_EQ(s.FindNext(1, 0, 0, 0), 0);
    EXPECT_EQ(s.StatusText(), QStringLiteral("No Signal Assigned"));
}

TEST_F(ParsedSeqTest, ValidateTextsFollowTheSignalStatus)
{
    TParsedSeqSrch &s = newSearch();
    EXPECT_EQ(s.StatusText(), QStringLiteral("Ready"));
    dec->Enabled = false;
    // The status text is brought up to date by this call after the signal was disabled.
    s.Validate();
    EXPECT_TRUE(s.StatusText().startsWith(QStringLiteral("DISABLED - dec:")))
        << s.StatusText().toStdString();
    QString d;
    s.GetDescription(d);
    EXPECT_EQ(d.count(u'\r'), 4);
    EXPECT_TRUE(d.contains(QStringLiteral("Type: Sequential   ")));
    EXPECT_TRUE(d.contains(QStringLiteral("Signal Name: dec   ")));
}

// With plain prefixes, field 1 of frame 0 in search 1 has the key "S10V0ndx1", which also begins
// with search 10's prefix "S10". With eleven searches the prefix becomes "S1_", and with nine the
// plain form is kept.
TEST_F(ParsedSeqTest, ManyProtocolSearchesSurviveSaveAndReload)
{
    FillFrames();
    // Eleven searches: search 1's field terms ("S1" + "0...") and search 10's keys never mix.
    for (int i = 0; i < 11; ++i) {
        TParsedSeqSrch &s = newSearch();
        set(term(s, 0, 0), 0, i);
        if (i == 1)
            set(term(s, 0, 1), 0, 77);
    }
    Tcfg cfg;
    Searches->SaveToCfg(cfg);
    EXPECT_EQ(cfg.ReadInt64(QStringLiteral("S1_0V0ndx1"), -1), 77);
    // Loads into the manager that still holds the eleven searches; the count below shows that they
    // are replaced and not added to.
    Searches->LoadFromCfg(cfg);
    // Needed after loading, as the searches are only bound to their signals here.
    Searches->ApplyStoredDefinitions();
    ASSERT_EQ(Searches->GetCount(), 11);
    for (int i = 0; i < 11; ++i) {
        auto *s = dynamic_cast<TParsedSeqSrch *>(Searches->GetSearch(i));
        ASSERT_TRUE(s);
        EXPECT_FALSE(s->Deferred()) << i;
        ASSERT_EQ(s->Frames().Count(), 1) << i;
        const TSeqFieldList &f = s->Frames().GetItem(0)->fields;
        ASSERT_EQ(f.Count(), i == 1 ? 2 : 1) << i;
        // Each search was given its own number as the operand, so a term read from another
        // search's keys would show.
        EXPECT_EQ(f.GetItem(0)->operands.at(0), i) << i;
    }
    // Nine searches keep the plain form.
    while (Searches->GetCount() > 9)
        Searches->DeleteSearch(Searches->GetCount() - 1);
    Tcfg nine;
    Searches->SaveToCfg(nine);
    EXPECT_EQ(nine.ReadInt64(QStringLiteral("S10V0ndx1"), -1), 77);
    EXPECT_EQ(nine.ReadInt64(QStringLiteral("S1SearchType"), -1), 6);
}
