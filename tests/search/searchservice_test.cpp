/*
 * Runs the search manager inside the application's main form, to check the connections between the
 * two. Each test starts with build(), which opens a project, fills the capture buffer and installs
 * the manager last. The tests then go through the form: its ticks run posted requests, its search
 * menu makes searches, the project store saves and loads them, and a waveform view runs them
 * through its hooks.
 */
#include "search/searchservice.h"

#include "app/appfixture.h"
#include "app/projectstore.h"
#include "core/LAData.h"
#include "core/channelmodes.h"
#include "core/shellglobals.h"
#include "search/pattsrch.h"
#include "signals/marker.h"
#include "signals/sigfactory.h"
#include "signals/sigman.h"
#include "signals/signaltypes.h"
#include "waveview/kmwavegridwin.h"

namespace kel::test {

namespace {

class SearchServiceTest : public AppFixture
{
protected:
    // An untitled project with "CLK" high on every other entry, and the search manager.
    TSearchMan &build()
    {
        EXPECT_FALSE(Form().OpenProject(2));
        // The requests that finish the open run first.
        for (int i = 0; i < 100 && RequestCount > 0; ++i)
            Tick();
        Form().SigMan()->AddNewSignal("CLK", true, QString(), SIGTYPE_BOOLEAN, true, false, 1);
        TLADataBuff *buff = Form().LAData()->Buffer();
        buff->SetCapacity(100);
        buff->Clear();
        // Entry i lies at time i * 10 and is high when i is odd. The 21 entries are thus high at
        // 10, 30 and so on up to 190, which gives the 10 matches expected further down.
        for (int i = 0; i < 21; ++i)
            buff->Append(int64_t(i) * 10, i & 1);
        buff->FinishCapture(10, 21);
        CaptureChannelModes[0] = 0xFFFF; // channel 0 captured in any mode
        Form().SigMan()->GetSignal(0)->SetDataValid(true);
        return InstallSearchManager(Form().Context());
    }
    TSearchPatt &clkSearch(TSearchMan &Man, const QString &Name)
    {
        auto &s = *static_cast<TSearchPatt *>(Man.GetSearch(Man.NewSearch(0, nullptr)));
        s.Name = Name;
        s.AssignSignal(0);
        s.patterns.back() = "1";
        // The name and pattern are written straight into the fields, which tells the search
        // nothing, so Changed() has to follow them.
        s.Changed();
        return s;
    }
};

} // namespace

TEST_F(SearchServiceTest, TheMainFormRunsPostedDeletesByIdentity)
{
    TSearchMan &man = build();
    for (const char *name : {"A", "B", "C"})
        clkSearch(man, name);
    ASSERT_TRUE(man.PostDelete(man.GetSearch(2)));
    // Moves "C" from index 2 to 1 while its delete is still waiting. The ticks then run the
    // request, which must remove "C" and leave "B".
    man.DeleteSearch(0);
    Tick(3);
    QStringList names;
    man.GetNames(names);
    EXPECT_EQ(names, QStringList{"B"});
}

TEST_F(SearchServiceTest, TheSearchMenuMakesAPatternSearchForASignal)
{
    TSearchMan &man = build();
    EXPECT_TRUE(Form().Search().Available());
    Form().Search().NewSearchForSignal(0);
    ASSERT_EQ(man.GetCount(), 1);
    auto *s = static_cast<TSearchPatt *>(man.GetSearch(0));
    ASSERT_EQ(s->RowCount(), 1);
    EXPECT_EQ(s->RowSignal(0)->Name, "CLK");
    EXPECT_EQ(Form().Search().GetNames(), QStringList{"Search"});
    EXPECT_EQ(man.CurrentIndex(), 0);
}

TEST_F(SearchServiceTest, SearchesTravelWithTheProject)
{
    TSearchMan &man = build();
    clkSearch(man, "Odd").Duration = 5;
    clkSearch(man, "Other");
    EXPECT_EQ(man.GetSearch(1)->MatchCount(), 10);
    // Index 1 is chosen because a load without a stored index would select 0 and hide a lost
    // selection.
    man.SelectSearch(1);
    TProjectStore store(Form());
    QString error, warning;
    const QString path = root + "/Documents/s.kmdat";
    ASSERT_TRUE(store.Save(path, TProjectStore::Project, error)) << error.toStdString();

    // Empties the manager, so that the searches found after the load can only come from the
    // project file.
    man.LoadFromCfg(Tcfg());
    ASSERT_TRUE(store.Load(path, error, warning)) << error.toStdString();
    ASSERT_EQ(man.GetCount(), 2);
    EXPECT_TRUE(man.GetSearch(0)->Deferred());
    Form().ProjectLoaded(); // applies the stored definitions
    auto *odd = static_cast<TSearchPatt *>(man.GetSearch(0));
    EXPECT_EQ(odd->Name, "Odd");
    EXPECT_FALSE(odd->Deferred());
    EXPECT_EQ(odd->Duration, 5);
    EXPECT_EQ(odd->patterns, QStringList{"1"});
    EXPECT_EQ(man.CurrentIndex(), 1);
    EXPECT_EQ(odd->MatchCount(), 10) << odd->StatusText().toStdString();
}

TEST_F(SearchServiceTest, AWaveformViewRunsTheCurrentSearchInItsGroup)
{
    TSearchMan &man = build();
    auto *view = dynamic_cast<Twavegridwin *>(Form().MainWaveView());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->SearchReady && view->OnRunSearch && view->CurrentSearchName);
    EXPECT_FALSE(view->SearchReady());
    EXPECT_EQ(view->CurrentSearchName(), "- not selected -");
    clkSearch(man, "Rise");
    man.SelectSearch(0);
    EXPECT_TRUE(view->SearchReady());
    EXPECT_EQ(view->CurrentSearchName(), " Rise ");
    CaptureDataValid = true;
    // From 35 the next high entry forward is at 50, and both marker 1 and the group's centre go
    // there. The backward run then starts from 50 and ends at 30, not on the entry it started
    // from.
    GetLinkGroup(1)->SetCenterTime(nullptr, false, 35);
    view->OnRunSearch(1, 1);
    EXPECT_EQ(Form().Markers()->GetMarker(1)->time, 50);
    EXPECT_EQ(GetLinkGroup(1)->CenterTime(), 50);
    view->OnRunSearch(0, 1);
    EXPECT_EQ(GetLinkGroup(1)->CenterTime(), 30);
}

} // namespace kel::test
