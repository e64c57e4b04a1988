/*
 * Drives a search manager through adding, selecting, deleting, loading, saving, running and
 * editing searches. The tests act on the manager and then look at its list, the window messages
 * kept by the spies, the request queue and the texts in Boxes. Where messages are compared, the
 * spy is cleared after the setup, so that what it holds comes from the step under test. Deleting a
 * search shifts the indexes behind it, so a search is followed by pointer or id where that
 * matters.
 */
#include "search/searchmanclass.h"

#include "platform/exception.h"
#include "search/searchfixture.h"

#include <gtest/gtest.h>

using namespace kel;
using namespace kel::test;

namespace {

// A search kind whose editor cannot be freed.
struct BrokenSearch : TSearch
{
    BrokenSearch() : TSearch(nullptr) {}
    void SigManEvent(uint8_t, int32_t) override {}
    void ApplyStoredCfg() override {}
    int32_t GetSearchType() override { return 0; }
    QWidget *CreateEditor(TSearchMan *) override { return nullptr; }
    void ApplyTheme() override {}
    // Deleting the search reaches this throw, so a test can see that the manager catches the
    // exception, shows its text and still drops the search.
    void FreeEditor() override { throw Exception(QStringLiteral("editor is busy")); }
    int64_t FindNext(uint8_t, uint8_t, int64_t Start, uint8_t) override { return Start; }
};

using SearchManTest = SearchFixture;

} // namespace

// A new search takes the first free name: "Search", then "Search 1". An unknown type such as 7
// gives -1 and leaves the list as it was.
TEST_F(SearchManTest, NamesTypesAndTheCurrentName)
{
    EXPECT_EQ(Searches->NewSearch(0, nullptr), 0);
    EXPECT_EQ(Searches->NewSearch(0, nullptr), 1);
    EXPECT_EQ(Searches->GetSearch(0)->Name, QStringLiteral("Search"));
    EXPECT_EQ(Searches->GetSearch(1)->Name, QStringLiteral("Search 1"));
    EXPECT_EQ(Searches->NewSearch(7, nullptr), -1);
    EXPECT_EQ(Searches->GetCount(), 2);
    EXPECT_EQ(Searches->CurrentIndex(), -2); // undecided until something is selected

    QString text;
    Searches->GetCurrentName(text);
    EXPECT_EQ(text, QStringLiteral("- not selected -"));
    Searches->SelectSearch(1);
    Searches->GetCurrentName(text);
    EXPECT_EQ(text, QStringLiteral(" Search 1 "));

    // Deleting the first search frees the name "Search" and moves "Search 1" to index 0. The next
    // new search takes the freed name but goes to the end, so the names come in list order, not
    // sorted.
    Searches->DeleteSearch(0);
    EXPECT_EQ(Searches->GetSearch(Searches->NewSearch(0, nullptr))->Name, QStringLiteral("Search"));
    QStringList names;
    Searches->GetNames(names);
    EXPECT_EQ(names, (QStringList{QStringLiteral("Search 1"), QStringLiteral("Search")}));
    EXPECT_EQ(Searches->IndexOfName(QStringLiteral("Search")), 1);
}

TEST_F(SearchManTest, CopyKeepsItsOwnNameAndTakesTheDefinition)
{
    const int32_t a = clkSearch("0");
    auto *from = static_cast<TSearchPatt *>(Searches->GetSearch(a));
    from->Duration = 50;
    // The second argument is the search to copy. The copy's name is made by the same rule as for
    // an empty new search, so IndexOfName can still tell the two apart.
    const int32_t b = Searches->NewSearch(0, from);
    auto *copy = static_cast<TSearchPatt *>(Searches->GetSearch(b));
    EXPECT_EQ(copy->Name, QStringLiteral("Search 1"));
    EXPECT_EQ(copy->patterns, QStringList{QStringLiteral("0")});
    EXPECT_EQ(copy->Duration, 50);
}

// Each case deletes one search and gives the index that must be current afterwards. When the
// current one goes, the index drops by one, so 1 becomes 0 and 0 becomes -1, which means none.
// When an earlier one goes, it also drops, from 2 to 1, but stays on the same search.
TEST_F(SearchManTest, DeleteSelectionAndMessageOrder)
{
    struct Case
    {
        int32_t Count, Current, Deleted, NewCurrent;
    } cases[] = {
        {1, 0, 0, -1}, // the only one: none
        {3, 1, 1, 0},  // the current one: the one before
        {3, 2, 2, 1},  // the current last one: the new last one
        {3, 0, 0, -1}, // the current first one: none, although two remain
        {3, 2, 0, 1},  // one before the current: the current moves down with its search
        {3, 0, 2, 0},  // one after the current: unchanged
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Count << " " << c.Current << " " << c.Deleted);
        Searches->LoadFromCfg(Tcfg());
        for (int32_t i = 0; i < c.Count; ++i)
            Searches->NewSearch(0, nullptr);
        Searches->SelectSearch(c.Current);
        // Kept as a pointer because the index of a surviving current search may change; comparing
        // it later shows that the selection followed the object.
        TSearch *kept = c.Current != c.Deleted ? Searches->GetSearch(c.Current) : nullptr;
        Windows.Got.clear();
        Searches->DeleteSearch(c.Deleted);
        EXPECT_EQ(Searches->CurrentIndex(), c.NewCurrent);
        if (kept) {
            EXPECT_EQ(Searches->GetSearch(Searches->CurrentIndex()), kept);
        }
        // The deleted message comes first with the index the search had, then the selected message
        // with the index valid after the removal. The second is sent even when the current index
        // stays the same, as in the last case: 2, then 0.
        EXPECT_EQ(only(Windows, {WM_KM_SEARCHDELETED, WM_KM_SEARCHSELECTED}),
                  (std::vector<std::pair<uint32_t, int64_t>>{
                      {WM_KM_SEARCHDELETED, c.Deleted}, {WM_KM_SEARCHSELECTED, c.NewCurrent}}));
    }
    EXPECT_GE(FindRequest(REQ_VIEWCHANGED), 0);
}

TEST_F(SearchManTest, PostedDeleteFindsItsSearchByIdentity)
{
    for (int i = 0; i < 3; ++i)
        Searches->NewSearch(0, nullptr);
    TSearch *target = Searches->GetSearch(2);
    ASSERT_TRUE(Searches->PostDelete(target));
    TRequerecord req;
    int32_t slot = -1;
    ASSERT_TRUE(FetchRequest(req, slot));
    EXPECT_EQ(req.Code, REQ_DELETESEARCH);
    // Another search goes first; the request still names its own one.
    Searches->DeleteSearch(0);
    // The request carries an id and not an index. The target has moved from index 2 to 1, so a
    // stored index would now point past the end of the list.
    const auto id = uint32_t(req.Value);
    EXPECT_EQ(Searches->IndexOfId(id), 1);
    Searches->DeleteSearch(Searches->IndexOfId(id));
    EXPECT_EQ(Searches->IndexOfSearch(target), -1);
    EXPECT_EQ(Searches->GetCount(), 1);
    EXPECT_EQ(Searches->GetSearch(0)->Name, QStringLiteral("Search 1"));
    // Run again, the request finds nothing to delete.
    EXPECT_EQ(Searches->IndexOfId(id), -1);
    // IndexOfId gives -1 for an id that is gone, and DeleteSearch does nothing with -1, so the two
    // calls can be chained without a check in between.
    Searches->DeleteSearch(Searches->IndexOfId(id));
    EXPECT_EQ(Searches->GetCount(), 1);
}

TEST_F(SearchManTest, FailureWhileDeletingIsReported)
{
    Searches->NewSearch(0, nullptr);
    Searches->AdoptSearch(std::make_unique<BrokenSearch>());
    Searches->SelectSearch(1);
    Searches->DeleteSearch(1);
    // The failure ends in one message box and does not leave DeleteSearch as an exception. The
    // search is gone all the same, and the selection falls back from 1 to 0.
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].contains(QStringLiteral("editor is busy")));
    EXPECT_EQ(Searches->GetCount(), 1);
    EXPECT_EQ(Searches->CurrentIndex(), 0);
}

TEST_F(SearchManTest, StoredCurrentIndexEdgeCases)
{
    struct Case
    {
        // A stored index is kept only when it lies from 0 to Count - 1. With two searches "1" is
        // kept, while "-3", "2" and a missing line give 0. With no searches the result is -1,
        // although "1" was stored.
        int32_t Count;
        const char *Stored;
        int32_t Current;
    } cases[] = {{2, "0", 0}, {2, "-3", 0}, {2, "2", 0},
                 {2, "1", 1}, {0, "1", -1}, {2, nullptr, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Count << " " << (c.Stored ? c.Stored : "-"));
        Tcfg cfg;
        cfg.AddInt64(QStringLiteral("count"), c.Count);
        if (c.Stored)
            cfg.AddLine(QStringLiteral("Srchndx=") + QLatin1String(c.Stored));
        // Each search needs a key of its own, because the load limits the count to the searches
        // the section holds. A name without a type is enough.
        for (int32_t i = 0; i < c.Count; ++i)
            cfg.AddStr(QStringLiteral("S%1name").arg(i), QStringLiteral("N%1").arg(i));
        Searches->LoadFromCfg(cfg);
        EXPECT_EQ(Searches->GetCount(), c.Count);
        EXPECT_EQ(Searches->CurrentIndex(), c.Current);
    }
}

// A damaged count makes no more searches than the section holds.
TEST_F(SearchManTest, StoredCountIsBoundedByTheSearchesHeld)
{
    Tcfg cfg;
    cfg.AddInt64(QStringLiteral("count"), 100000);
    for (int32_t i = 0; i < 2; ++i) {
        cfg.AddInt64(QStringLiteral("S%1SearchType").arg(i), 0);
        cfg.AddStr(QStringLiteral("S%1name").arg(i), QStringLiteral("N%1").arg(i));
    }
    Searches->LoadFromCfg(cfg);
    EXPECT_EQ(Searches->GetCount(), 2);
}

TEST_F(SearchManTest, SectionRoundTripKeepsEverySearchApart)
{
    // Twelve searches; search 1 names a signal that is gone, so it stays deferred and is
    // written back as read, while searches 10 and 11 keep their own lines.
    Tcfg cfg;
    cfg.AddInt64(QStringLiteral("count"), 13);
    cfg.AddInt64(QStringLiteral("Srchndx"), 11);
    cfg.AddInt64(QStringLiteral("EFX"), 40);
    // These keys have no separator, so "S1" also begins the keys of searches 10 and 11. Numbered
    // names and alternating patterns make a mix-up show: search 10 must hold "0" where search 1
    // stores "1".
    for (int i = 0; i < 12; ++i) {
        const QString p = QStringLiteral("S%1").arg(i);
        cfg.AddInt64(p + "SearchType", 0);
        cfg.AddStr(p + "name", QStringLiteral("Find %1").arg(i));
        cfg.AddInt64(p + "wflistcount", 1);
        cfg.AddInt64(p + "WF0", i == 1 ? 9 : 1);
        cfg.AddStr(p + "P0", QString::number(i % 2));
    }
    // A protocol search whose signal type never comes is kept as it was; an unknown type is
    // skipped.
    cfg.AddInt64(QStringLiteral("S12SearchType"), 6);
    cfg.AddStr(QStringLiteral("S12name"), QStringLiteral("Proto"));
    cfg.AddStr(QStringLiteral("S12signame"), QStringLiteral("I2C"));
    cfg.AddInt64(QStringLiteral("S13SearchType"), 9);

    // The first pass reads keys without a separator and saves them with one; the second reads that
    // saved form. Both must give the same searches.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        Searches->LoadFromCfg(cfg);
        Windows.Got.clear();
        Searches->ApplyStoredDefinitions();
        // Applying sends one message of each kind for the whole list, not one per search. The
        // selected message carries 0 although search 11 is current, so its value is not the index
        // here.
        EXPECT_EQ(only(Windows, {WM_KM_SEARCHSELECTED, WM_KM_SEARCHLINKS}),
                  (std::vector<std::pair<uint32_t, int64_t>>{{WM_KM_SEARCHSELECTED, 0},
                                                             {WM_KM_SEARCHLINKS, 0}}));
        ASSERT_EQ(Searches->GetCount(), 13);
        EXPECT_EQ(Searches->CurrentIndex(), 11);
        EXPECT_EQ(Searches->EditLeft, 40);
        EXPECT_TRUE(Searches->GetSearch(1)->Deferred());
        for (int i : {0, 10, 11}) {
            auto *s = static_cast<TSearchPatt *>(Searches->GetSearch(i));
            EXPECT_EQ(s->Name, QStringLiteral("Find %1").arg(i));
            EXPECT_FALSE(s->Deferred());
            EXPECT_EQ(s->patterns, QStringList{QString::number(i % 2)});
        }
        EXPECT_EQ(Searches->GetSearch(12)->GetSearchType(), 6);
        Tcfg saved;
        Searches->SaveToCfg(saved);
        // Thirteen searches are written in the separated key form.
        EXPECT_EQ(saved.ReadInt64(QStringLiteral("S1_WF0"), -1), 9);
        EXPECT_EQ(saved.ReadStr(QStringLiteral("S10_name"), {}), QStringLiteral("Find 10"));
        EXPECT_EQ(saved.ReadStr(QStringLiteral("S12_signame"), {}), QStringLiteral("I2C"));
        EXPECT_EQ(saved.ReadInt64(QStringLiteral("S12_SearchType"), -1), 6);
        // After the first pass the key form alone makes the lines differ, so only the second save
        // can be compared with its input.
        if (pass == 1) {
            EXPECT_EQ(saved.Lines(), cfg.Lines()); // a second save changes nothing
        }
        cfg = saved;
    }
}

// A section whose searches carry keys of both forms reads in one form, the section's, and a
// save writes back what the load read: the keys do not change from one save to the next.
TEST_F(SearchManTest, BothKeyFormsInOneSectionReadInTheSectionsForm)
{
    struct Case
    {
        const char *Name;
        int Count;
        const char *Names[2]; // the name each form gives search 6
        const char *Expected; // the one read
    } cases[] = {
        {"seven searches: plain", 7, {"Plain", "Separated"}, "Plain"},
        {"twelve searches: separated", 12, {"Plain", "Separated"}, "Separated"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Tcfg cfg;
        cfg.AddInt64(QStringLiteral("count"), c.Count);
        for (int i = 0; i < c.Count; ++i) {
            // SearchKeyPrefix picks the form from the number of searches: plain for 7, as in "S6",
            // and separated for 12, as in "S6_".
            const QString p = SearchKeyPrefix(i, c.Count);
            cfg.AddInt64(p + "SearchType", 0);
            cfg.AddStr(p + "name", i == 6 ? QString() : QStringLiteral("Find %1").arg(i));
        }
        // Search 6 holds both forms, and a key of the separated form behind the plain prefix.
        cfg.DeleteName(SearchKeyPrefix(6, c.Count) + "name");
        for (int form = 0; form < 2; ++form) {
            const QString p = SearchKeyPrefix(6, form == 0 ? 1 : 10);
            cfg.AddInt64(p + "SearchType", 0);
            cfg.AddStr(p + "name", QLatin1String(c.Names[form]));
        }
        cfg.AddInt64(QStringLiteral("S6__SearchType"), 0);
        std::vector<QStringList> saves;
        for (int pass = 0; pass < 3; ++pass) {
            Searches->LoadFromCfg(cfg);
            ASSERT_EQ(Searches->GetCount(), c.Count);
            EXPECT_EQ(Searches->GetSearch(6)->Name, QLatin1String(c.Expected)) << pass;
            EXPECT_EQ(Searches->GetSearch(5)->Name, QStringLiteral("Find 5")) << pass;
            Tcfg saved;
            Searches->SaveToCfg(saved);
            saves.push_back(saved.Lines());
            cfg = saved;
        }
        EXPECT_EQ(saves[1], saves[0]);
        EXPECT_EQ(saves[2], saves[1]);
    }
}

// A run starts at the group's centre or, with FromCenter off, at the marker. It moves the marker
// to the match, makes it active and centres the group there. The signal matches at 100 and 500, so
// forward from 150 gives 500; from 700 there is no further match, and the marker is put on 700
// itself. Marker numbers 0 and 7 fall back to marker 1, and group -1 to group 0.
TEST_F(SearchManTest, RunMovesTheMarkerAndCentresTheGroup)
{
    struct Case
    {
        const char *Name;
        bool FromCenter;
        int32_t MarkerNum, Group;
        int64_t Centre, MarkerTime;
        uint8_t Direction;
        int32_t ExpectMarker, ExpectGroup;
        int64_t ExpectTime;
    } cases[] = {
        {"centre forward", true, 2, 2, 150, 0, 1, 2, 2, 500},
        {"centre backward", true, 2, 2, 550, 0, 0, 2, 2, 100},
        {"no match stays on the centre", true, 3, 2, 700, 0, 1, 3, 2, 700},
        {"marker 0 runs marker 1", true, 0, 2, 0, 0, 1, 1, 2, 100},
        {"marker 7 runs marker 1", true, 7, 2, 0, 0, 1, 1, 2, 100},
        {"from the marker", false, 4, 0, 0, 300, 1, 4, 0, 500},
        {"no focused view: group 0", true, 1, -1, 0, 0, 1, 1, 0, 100},
    };
    const int32_t i = clkSearch();
    TSearch *s = Searches->GetSearch(i);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        s->FromCenter = c.FromCenter;
        s->SetMarkerNum(c.MarkerNum);
        // Group 2 gets the case's centre, and so do the others when no group is focused. In the
        // marker case the centre is 0, from which the next match would be 100; reaching 500 shows
        // that the run began at the marker's 300.
        for (int g = 0; g < 4; ++g)
            LinkGroups[size_t(g)]->SetCenterTime(nullptr, false,
                                                 g == 2 || c.Group < 0 ? c.Centre : 0);
        Markers.PlaceMarker(c.ExpectMarker, true, false, c.MarkerTime);
        Group0.Got.clear();
        Group2.Got.clear();
        Searches->RunSearch(c.Direction, i, c.Group);
        EXPECT_EQ(Markers.GetMarker(c.ExpectMarker)->time, c.ExpectTime);
        EXPECT_EQ(Markers.Active, c.ExpectMarker);
        EXPECT_EQ(LinkGroups[size_t(c.ExpectGroup)]->CenterTime(), c.ExpectTime);
        const Spy &group = c.ExpectGroup == 2 ? Group2 : Group0;
        // The centre message is expected only when the centre really changes. Without a match the
        // group is at 700 before and after, so nothing is sent.
        const bool moved = c.ExpectTime != (c.FromCenter ? c.Centre : 0);
        EXPECT_EQ(only(group, {WM_KM_CENTERTIME}).size(), moved ? 1u : 0u);
    }
    EXPECT_TRUE(Boxes.isEmpty());
    EXPECT_EQ(Searches->CurrentIndex(), i);
}

TEST_F(SearchManTest, RunRefusalsExplainThemselves)
{
    // An index of -1 and a search without a signal are refused with different texts. Both go to a
    // message box, whereas a refused edit goes through the request queue.
    Searches->RunSearch(1, -1, 0);
    const int32_t bad = Searches->NewSearch(0, nullptr); // no signal
    Searches->RunSearch(1, bad, 0);
    ASSERT_EQ(Boxes.size(), 2);
    EXPECT_EQ(Boxes[0], QStringLiteral("Selected Search Does Not Exist.\r\rPlease select another "
                                       "search or create one."));
    EXPECT_EQ(Boxes[1], QStringLiteral("The Selected Search can not complete your request. "
                                       "\r\rReason: No Signal Assigned\r"));
}

TEST_F(SearchManTest, EditingASearchThatIsNotReadyExplainsAndOpensTheSignals)
{
    const int32_t empty = Searches->NewSearch(0, nullptr);
    int opened = 0;
    Searches->EditDialogHook = [&](TSearchMan &, TSearch &, int32_t) { ++opened; };
    Searches->EditSearch(empty);
    EXPECT_EQ(opened, 0);
    TRequerecord req;
    int32_t slot = -1;
    // The refusal queues two requests whose order counts: the delay is taken out first, the
    // message after it.
    ASSERT_TRUE(FetchRequest(req, slot));
    EXPECT_EQ(req.Code, REQ_DELAY);
    EXPECT_EQ(req.Text, QStringLiteral("Edit Search Failure - Opening Signal Definitions"));
    EXPECT_EQ(req.Value, 10);
    slot = -1;
    ASSERT_TRUE(FetchRequest(req, slot));
    EXPECT_EQ(req.Code, REQ_MESSAGE);
    EXPECT_EQ(req.Text, QStringLiteral("The Selected Search can not be edited at this time.\r\r"
                                       "Reason: No Signal Assigned\r\rSignal Definitions Window "
                                       "will Open after pressing 'OK'."));
    EXPECT_EQ(req.Value, 0x10000 | 64);

    const int32_t ready = clkSearch();
    Searches->EditSearch(ready);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(Searches->CurrentIndex(), ready);
}

TEST_F(SearchManTest, SignalEventsReachTheSearchesAndNewCapturesRecount)
{
    const int32_t i = clkSearch();
    TSearch *s = Searches->GetSearch(i);
    // The capture loaded next has a set bit only in the entry at time 100, so the count must fall
    // from 2 to 1 once DataChanged has run.
    EXPECT_EQ(s->MatchCount(), 2);
    // A new capture: every search recounts and says so.
    Capture.Load({{-100, 0}, {0, 0}, {100, 0x100}, {200, 0}, {900, 0}});
    Windows.Got.clear();
    Searches->DataChanged();
    EXPECT_EQ(s->MatchCount(), 1);
    EXPECT_EQ(only(Windows, {WM_KM_SEARCHDONE}),
              (std::vector<std::pair<uint32_t, int64_t>>{{WM_KM_SEARCHDONE, i}}));
    // Deleting the search's signal reaches it through the manager's own list.
    Man.DeleteSignal(1);
    // The search object outlives its signal: it drops the row that used it and changes its status,
    // so s can still be read.
    EXPECT_EQ(static_cast<TSearchPatt *>(s)->RowCount(), 0);
    EXPECT_EQ(s->Status(), 8);
}
