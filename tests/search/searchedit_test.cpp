#include "search/searchedit.h"

#include "core/kmmessages.h"
#include "search/searchfixture.h"
#include "windows/parrot.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace kel;
using namespace kel::test;

namespace {

class SearchEditTest : public SearchFixture
{
protected:
    void SetUp() override
    {
        SearchFixture::SetUp();
        Searches->Parrot = &Parrot;
        InstallSearchEditDialog(*Searches, nullptr);
        Index = clkSearch();
        Searches->GetSearch(Index)->Name = QStringLiteral("Clock");
    }
    // Clk high for 50 at every 100 up to 10000: each run moves the marker by one pulse.
    void LoadCapture() override
    {
        std::vector<std::pair<int64_t, int64_t>> e{{-100, 0}};
        for (int64_t t = 0; t < 10000; t += 100) {
            e.emplace_back(t, 0x100);
            e.emplace_back(t + 50, 0);
        }
        Capture.Load(e);
    }
    Tsearcheditform &open(int32_t I)
    {
        Searches->EditSearch(I);
        Tsearcheditform *d = SearchEditDialog(*Searches);
        EXPECT_NE(d, nullptr);
        return *d;
    }
    // Runs to the left so far, by how far marker 1 moved from 5000.
    int runs() const { return int((5000 - Markers.GetMarker(1)->time) / 100); }

    TParrot Parrot;
    int32_t Index = -1;
};

} // namespace

TEST_F(SearchEditTest, NameEditRenamesUniquelyAndKeepsTheTypedText)
{
    const int32_t other = clkSearch();
    Searches->GetSearch(other)->Name = QStringLiteral("Search");
    Tsearcheditform &d = open(Index);
    TSearch *s = Searches->GetSearch(Index);
    ASSERT_EQ(d.NameEdit->text(), QStringLiteral("Clock"));

    d.NameEdit->setText(QString());
    EXPECT_EQ(s->Name, QStringLiteral("Search 1"));
    EXPECT_EQ(d.NameEdit->text(), QStringLiteral("Search 1"));
    EXPECT_EQ(d.NameEdit->selectedText(), QStringLiteral("Search 1"));

    Searches->GetSearch(other)->Name = QStringLiteral("Data");
    d.NameEdit->setText(QStringLiteral("Data"));
    EXPECT_EQ(s->Name, QStringLiteral("Data 1"));
    EXPECT_EQ(d.NameEdit->text(), QStringLiteral("Data"));
    EXPECT_FALSE(only(Windows, {WM_KM_SEARCHEDITED}).empty());
}

TEST_F(SearchEditTest, MarkerOutsideTheListOpensOnM1AndChoicesGoIntoTheSearch)
{
    for (int32_t bad : {0, 9}) {
        Searches->GetSearch(Index)->SetMarkerNum(bad);
        Tsearcheditform &d = open(Index);
        EXPECT_EQ(d.MarkerSelect->currentText(), QStringLiteral("M1")) << bad;
    }
    Tsearcheditform &d = open(Index);
    d.MarkerSelect->setCurrentIndex(3);
    d.StartFrom->setCurrentIndex(1);
    EXPECT_EQ(Searches->GetSearch(Index)->MarkerNum(), 4);
    EXPECT_FALSE(Searches->GetSearch(Index)->FromCenter);
}

TEST_F(SearchEditTest, QuickClickRunsOnceAndHoldRepeats)
{
    Searches->GetSearch(Index)->FromCenter = false;
    Tsearcheditform &d = open(Index);
    ASSERT_TRUE(d.Searchwf->isEnabled());
    Markers.SetMarkerTime(1, false, 5000);
    QTest::mouseClick(d.Searchwf, Qt::LeftButton);
    EXPECT_EQ(runs(), 1);

    Markers.SetMarkerTime(1, false, 5000);
    QTest::mousePress(d.Searchwf, Qt::LeftButton);
    for (int t = 0; t < 7; ++t)
        Parrot.Tick();
    const int held = runs();
    QTest::mouseRelease(d.Searchwf, Qt::LeftButton);
    EXPECT_EQ(held, 3);
    EXPECT_EQ(runs(), held) << "a release after repeats adds no run";
}

TEST_F(SearchEditTest, DeleteCarriesTheSearchIdentityAndADeletedSearchIsReleased)
{
    const int32_t second = clkSearch();
    Tsearcheditform &d = open(second);
    const uint32_t id = Searches->SearchId(Searches->GetSearch(second));
    Animan.ModalRunner = [](QDialog &) { return int(mrYes); };
    ResetRequestQueue();
    d.Bdeletesearch->click();
    ASSERT_EQ(RequestCount, 1);
    EXPECT_EQ(RequestRing[RequestHead].Code, REQ_DELETESEARCH);
    EXPECT_EQ(uint32_t(RequestRing[RequestHead].Value), id);
    EXPECT_EQ(d.Search(), nullptr);

    Tsearcheditform &again = open(second);
    Searches->DeleteSearch(second);
    EXPECT_EQ(again.Search(), nullptr);
    EXPECT_FALSE(again.isVisible());

    open(0);
    Searches->LoadFromCfg(Tcfg());
    EXPECT_EQ(SearchEditDialog(*Searches), nullptr) << "a project load frees the dialog first";
}
