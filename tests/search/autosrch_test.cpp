#include "search/autosrchwin.h"

#include "core/cfgclass.h"
#include "core/shellglobals.h"
#include "core/tcolor.h"
#include "search/searchfixture.h"
#include "search/srchmanwin.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <gtest/gtest.h>

using namespace kel;
using namespace kel::test;

namespace {

struct Flags
{
    bool Keep, Discard, Stop;
    bool operator==(const Flags &) const = default;
};

Flags flags()
{
    return {KeepCaptureRequested, DiscardCaptureRequested, StopCaptureRequested};
}

void clearFlags()
{
    KeepCaptureRequested = DiscardCaptureRequested = StopCaptureRequested = false;
}

TAutoSearchOptions saveIf(int32_t Op, int32_t Count)
{
    TAutoSearchOptions o;
    o.UseGlobalSave = false;
    o.SaveIf = true;
    o.SaveOp = Op;
    o.SaveCount = Count;
    return o;
}

TAutoSearchOptions notSaveIf(int32_t Op, int32_t Count)
{
    TAutoSearchOptions o = saveIf(Op, Count);
    o.SaveIf = false;
    o.NotSaveIf = true;
    return o;
}

TAutoSearchOptions haltIf(int32_t Op, int32_t Count)
{
    TAutoSearchOptions o;
    o.HaltIf = true;
    o.HaltOp = Op;
    o.HaltCount = Count;
    return o;
}

} // namespace

TEST(AutoSearchDecision, SetsOnlyTheRequestsItsConditionsMeet)
{
    struct Case
    {
        TAutoSearchOptions Options;
        int64_t Matches;
        Flags Want;
    };
    const TAutoSearchOptions global;
    TAutoSearchOptions badOp = saveIf(9, 0);
    const Case cases[] = {
        {saveIf(0, 0), 3, {true, false, false}},     // "Save if" > 0 with matches
        {saveIf(0, 0), 0, {false, false, false}},    // none: left to the global setting
        {notSaveIf(2, 0), 0, {false, true, false}},  // "Do Not Save if" = 0
        {notSaveIf(2, 0), 1, {false, false, false}}, //
        {haltIf(3, 5), 5, {false, false, true}},     // "Halt if" >= 5
        {haltIf(3, 5), 4, {false, false, false}},    //
        {global, 100, {false, false, false}},        // the global setting takes no part
        {badOp, 100, {false, false, false}},         // an unknown operator never holds
        {saveIf(1, 2), 1, {true, false, false}},     // <
        {saveIf(4, 2), 2, {true, false, false}},     // <=
        {saveIf(5, 2), 2, {false, false, false}},    // <>
    };
    for (const Case &c : cases) {
        clearFlags();
        DecideCapture(c.Options, c.Matches);
        EXPECT_EQ(flags(), c.Want) << "matches " << c.Matches;
    }
    // Flags are only ever set: a later window that does not hold leaves them.
    clearFlags();
    DecideCapture(saveIf(0, 0), 1);
    DecideCapture(notSaveIf(0, 5), 1);
    EXPECT_TRUE(KeepCaptureRequested);
    clearFlags();
}

TEST(AutoSearchOptionsDialog, CheckRules)
{
    struct Case
    {
        std::array<bool, 4> Start;
        int32_t Click;
        std::array<bool, 4> Want;
    };
    const Case cases[] = {
        {{true, false, false, false}, 1, {false, true, false, false}},
        {{false, true, false, false}, 2, {false, false, true, false}}, // 1 and 2 exclude
        {{false, true, false, false}, 1, {true, false, false, false}}, // last one off: item 0
        {{false, false, true, false}, 0, {true, false, false, false}},
        {{true, false, false, false}, 0, {true, false, false, false}}, // item 0 stays checked
        {{true, false, false, false}, 3, {true, false, false, true}},  // item 3 independent
        {{false, true, false, true}, 3, {false, true, false, false}},
    };
    for (const Case &c : cases) {
        Tautosrchop d(nullptr);
        TAutoSearchOptions o;
        o.UseGlobalSave = c.Start[0];
        o.SaveIf = c.Start[1];
        o.NotSaveIf = c.Start[2];
        o.HaltIf = c.Start[3];
        d.SetOptions(o);
        d.ClickItem(c.Click);
        const TAutoSearchOptions got = d.Options();
        EXPECT_EQ((std::array<bool, 4>{got.UseGlobalSave, got.SaveIf, got.NotSaveIf, got.HaltIf}),
                  c.Want)
            << "click " << c.Click;
        EXPECT_EQ(d.Pansave->isEnabled(), !got.UseGlobalSave);
        EXPECT_EQ(d.Panhalt->isEnabled(), got.HaltIf);
    }
    Tautosrchop d(nullptr);
    d.EditSaveCount->setText(QStringLiteral("x1"));
    d.EditHaltCount->setText(QStringLiteral("12"));
    EXPECT_EQ(d.Options().SaveCount, 0);
    EXPECT_EQ(d.Options().HaltCount, 12);
}

namespace {

class AutoSearchWindowTest : public SearchFixture
{
protected:
    void SetUp() override
    {
        SearchFixture::SetUp();
        clearFlags();
        PreviewDisplayed = false;
    }
    void TearDown() override
    {
        for (Tautosrchwin *w : Wins)
            delete w;
        clearFlags();
        SearchFixture::TearDown();
    }
    Tautosrchwin &window()
    {
        auto *w = Tbasekmform::Create<Tautosrchwin>();
        w->markerlist = &Markers;
        w->SetSearchMan(Searches.get());
        w->resize(300, 200);
        Wins.push_back(w);
        return *w;
    }
    std::vector<Tautosrchwin *> Wins;
};

} // namespace

TEST_F(AutoSearchWindowTest, TwoWindowsDecideTogetherAndSaveWins)
{
    clkSearch(); // two matches (100 and 500)
    Tautosrchwin &discard = window();
    Tautosrchwin &keep = window();
    ASSERT_EQ(discard.Search(), Searches->GetSearch(0));
    discard.Options = notSaveIf(0, 0);
    keep.Options = saveIf(2, 2);
    Searches->DataChanged();
    EXPECT_EQ(flags(), (Flags{true, true, false}));
    EXPECT_EQ(keep.RowCount, 2);

    clearFlags();
    keep.SetDisabled(true);
    Searches->GetSearch(0)->SetStale(true);
    Searches->DataChanged();
    EXPECT_EQ(flags(), (Flags{false, true, false})) << "a disabled window decides nothing";
    EXPECT_EQ(keep.RowCount, 0);
    keep.SetDisabled(false);
    EXPECT_EQ(keep.RowCount, 2);
}

TEST_F(AutoSearchWindowTest, ADeletedSearchLeavesNoSearchSelectedAndNoDecision)
{
    clkSearch();
    clkSearch();
    Tautosrchwin &w = window();
    ASSERT_EQ(w.SearchIndex(), 1);
    w.Options = saveIf(0, 0);
    Searches->DeleteSearch(1);
    EXPECT_EQ(w.Search(), nullptr);
    Searches->GetSearch(0)->SetStale(true);
    Searches->DataChanged();
    EXPECT_EQ(flags(), (Flags{false, false, false}));

    QImage img;
    w.RenderToBitmap(img);
    ASSERT_FALSE(img.isNull());
    // The user chooses again: the window decides with that search.
    w.SearchSelect->setCurrentIndex(0);
    emit w.SearchSelect->activated(0);
    EXPECT_EQ(w.Search(), Searches->GetSearch(0));
    Searches->GetSearch(0)->SetStale(true);
    Searches->DataChanged();
    EXPECT_TRUE(KeepCaptureRequested);
}

// A window opened before any search existed takes the last search once searches come, told
// by the creating window or at its next view update; one whose search was deleted stays on
// none whatever searches come later.
TEST_F(AutoSearchWindowTest, AWindowThatNeverHadASearchTakesTheLastOneCreated)
{
    for (const bool told : {true, false}) {
        SCOPED_TRACE(told ? "told" : "view update");
        Searches->LoadFromCfg(Tcfg());
        Tautosrchwin &w = window();
        ASSERT_EQ(w.Search(), nullptr);
        clkSearch();
        const int32_t last = clkSearch();
        if (told)
            Searches->NotifyList().Notify(nullptr, WM_KM_SEARCHADDED, 0);
        else
            w.InvalidateView();
        EXPECT_EQ(w.Search(), Searches->GetSearch(last));

        Searches->DeleteSearch(last);
        ASSERT_EQ(w.Search(), nullptr);
        clkSearch();
        Searches->NotifyList().Notify(nullptr, WM_KM_SEARCHADDED, 0);
        w.InvalidateView();
        EXPECT_EQ(w.Search(), nullptr) << "the deleted choice is not replaced";
    }
}

TEST_F(AutoSearchWindowTest, SearchesFreedByAProjectLoadAreForgotten)
{
    clkSearch();
    Tautosrchwin &w = window();
    ASSERT_NE(w.Search(), nullptr);
    Searches->LoadFromCfg(Tcfg());
    w.InvalidateView();
    w.RefreshMatches();
    w.DoCommand(8);
    QImage img;
    w.RenderToBitmap(img);
    EXPECT_EQ(w.Search(), nullptr);
}

TEST_F(AutoSearchWindowTest, OptionsAndChosenSearchRoundTrip)
{
    clkSearch();
    const int32_t i = clkSearch();
    Searches->GetSearch(i)->Name = QStringLiteral("Edges");
    Searches->GetSearch(0)->Name = QStringLiteral("First");
    Tautosrchwin &w = window();
    w.SelectSearch(0);
    w.Options = notSaveIf(4, 7);
    w.Options.HaltIf = true;
    w.Options.HaltOp = 5;
    w.Options.HaltCount = 3;
    w.SetDisabled(true);
    Tcfg cfg;
    w.SaveToCfg(cfg, QStringLiteral("A"));
    EXPECT_EQ(cfg.ReadStr(QStringLiteral("Asrchname"), {}), QStringLiteral("First"));

    Tautosrchwin &back = window();
    back.LoadFromCfg(cfg, QStringLiteral("A"));
    EXPECT_EQ(back.Search(), Searches->GetSearch(0));
    EXPECT_TRUE(back.Disabled());
    const TAutoSearchOptions &o = back.Options;
    EXPECT_EQ((std::array<int32_t, 8>{o.UseGlobalSave, o.SaveIf, o.NotSaveIf, o.HaltIf, o.SaveOp,
                                      o.HaltOp, o.SaveCount, o.HaltCount}),
              (std::array<int32_t, 8>{0, 0, 1, 1, 4, 5, 7, 3}));

    Tcfg empty;
    Tautosrchwin &fresh = window();
    fresh.LoadFromCfg(empty, QStringLiteral("A"));
    EXPECT_TRUE(fresh.Options.UseGlobalSave);
    EXPECT_FALSE(fresh.Disabled());
    EXPECT_EQ(fresh.Search(), Searches->GetSearch(i)) << "no stored name: the last search";

    Tcfg gone;
    gone.AddStr(QStringLiteral("Asrchname"), QStringLiteral("Removed"));
    Tautosrchwin &lost = window();
    lost.LoadFromCfg(gone, QStringLiteral("A"));
    EXPECT_EQ(lost.Search(), nullptr) << "a stored search that is gone chooses none";
}

TEST_F(AutoSearchWindowTest, MarkerOnAMatchShowsItsLabelBetweenMatchesADashDotLine)
{
    clkSearch();
    Tautosrchwin &w = window();
    w.show();
    Searches->DataChanged();
    ASSERT_EQ(w.RowCount, 2);
    TMarker *m = Markers.GetMarker(1);
    m->enabled = true;
    const QColor panel = ToQColor(m->color);

    const auto render = [&](int64_t Time) {
        Markers.SetMarkerTime(1, false, Time);
        w.InvalidateView();
        QImage img;
        w.RenderToBitmap(img);
        return img.convertToFormat(QImage::Format_RGB32);
    };
    const auto countColour = [&](const QImage &Img, const QRect &R) {
        int n = 0;
        for (int y = std::max(0, R.top()); y <= std::min(Img.height() - 1, R.bottom()); ++y)
            for (int x = std::max(0, R.left()); x <= std::min(Img.width() - 1, R.right()); ++x)
                n += QColor(Img.pixel(x, y)) == panel ? 1 : 0;
        return n;
    };
    QRect row1, row0;
    w.GetCellRect(0, 1, row1);
    w.GetCellRect(0, 0, row0);

    const QImage plain = render(NoTime);
    QRect time0;
    w.GetCellRect(1, 0, time0);
    int ink = 0;
    for (int y = time0.top(); y <= time0.bottom(); ++y)
        for (int x = time0.left(); x <= time0.right(); ++x)
            ink += QColor(plain.pixel(x, y)).lightness() < 80 ? 1 : 0;
    EXPECT_GT(ink, 10) << "the outlined centre row keeps its time";

    QImage on = render(500);
    EXPECT_EQ(w.MarkerLabel(), QStringLiteral("M1"));
    EXPECT_EQ(w.CurrentRow, 1);
    EXPECT_GT(countColour(on, row1.adjusted(2, 3, -3, -4)), 4) << "label box on the match";

    QImage between = render(300);
    EXPECT_EQ(w.CurrentRow, 0) << "the earlier match is current";
    QRect wholeRow1;
    w.GetCellRect(1, 1, wholeRow1);
    const QRect line(row1.left(), row1.top() - 3, wholeRow1.right() - row1.left(), 1);
    const int onLine = countColour(between, line);
    EXPECT_GT(onLine, 4) << "dash-dot line above the later match";
    EXPECT_LT(onLine, line.width()) << "the line is broken";
    EXPECT_EQ(countColour(between, row1.adjusted(2, 3, -3, -4)), 0);
}
