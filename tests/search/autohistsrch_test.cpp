#include "acquisition/Captureman.h"
#include "core/beep.h"
#include "parsedseqfixture.h"
#include "search/autohistsrch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace kel;
using namespace kel::test;

namespace {

// Five stored captures whose "dec" holds Counts[position - 1] matching fields each.
class HistSearchTest : public ParsedSeqFixture
{
protected:
    void SetUp() override
    {
        ParsedSeqFixture::SetUp();
        SetBeepHandler([this] { ++beeps; });
        TParsedSeqSrch &s = newSearch();
        TFieldObj &t = *s.Frames().GetItem(0)->fields.GetItem(0);
        t.SetFieldIndex(1);
        t.ReconcileSlices();
        t.operators[0] = 5;
        t.operands[0] = 1;
        static_cast<StoreSignal *>(dec)->OnProcess = [this](TParsedSignal &D) { load(D); };
        History.StoredCount = 5;
        goTo(2);
        dialog.SetManagers(Searches.get(), &History, &Man);
        dialog.StepCapture = [this](int64_t Step) {
            if (OnStep && !OnStep(History.Position + Step))
                return false;
            goTo(History.Position + Step);
            return true;
        };
        dialog.Clock = [] { return int64_t(0); };
        dialog.ShowModal = [](QDialog &) { return 0; };
        dialog.ShowAt(QPoint(10, 10));
        dialog.CBhaltspec->setCurrentIndex(0); // ">"
        dialog.EditHaltCount->setText(QStringLiteral("5"));
    }
    void TearDown() override
    {
        SetBeepHandler({});
        ParsedSeqFixture::TearDown();
    }
    void goTo(int64_t Position)
    {
        History.Position = Position;
        History.CurrentId = 100 + Position;
        load(*dec);
    }
    void load(TParsedSignal &D)
    {
        std::vector<Rec> records;
        for (int i = 0; i < Counts[size_t(History.Position - 1)]; ++i)
            records.push_back({PREC_FIELD, 0, 1, 10 * (i + 1)});
        records.push_back({PREC_END, 0xFF, 0, 1000});
        Fill(D, records);
    }
    QString result() const { return dialog.LabResults1->text(); }

    std::vector<int> Counts{0, 2, 0, 7, 1};
    TCapman History;
    THistsrch dialog;
    int beeps = 0;
    std::function<bool(int64_t)> OnStep;
};

} // namespace

TEST_F(HistSearchTest, HaltsOnTheFirstCaptureThatMeetsTheCondition)
{
    EXPECT_EQ(dialog.Labstat1->text(), QStringLiteral("Ready to search 5 Files."));
    EXPECT_TRUE(dialog.CBincludestart->isChecked());
    EXPECT_FALSE(dialog.Bhalt1->isEnabled());
    dialog.Bsrchright->click();
    EXPECT_EQ(result(), QStringLiteral("Count Matched in Capture #104 @ position 4"));
    EXPECT_EQ(dialog.LabMatchResult->text(), QStringLiteral("Match\nCount:\n7"));
    EXPECT_FALSE(dialog.CBincludestart->isChecked());
    EXPECT_EQ(beeps, 1);
    EXPECT_FALSE(Searches->HistorySearchRunning);
    EXPECT_TRUE(dialog.Bsrchright->isEnabled());
    // Going on starts after the match and reaches the end with a beep.
    dialog.Bsrchright->click();
    EXPECT_EQ(result(), QStringLiteral("Count Did Not Match. Stopped @ position 5"));
    EXPECT_EQ(beeps, 2);
    // The settings live in the history.
    EXPECT_EQ(History.haltsrchval, 5);
}

TEST_F(HistSearchTest, IncludeStartSearchesTheCaptureOnDisplay)
{
    Counts = {0, 9, 0, 0, 0};
    dialog.Bsrchright->click();
    EXPECT_EQ(result(), QStringLiteral("Count Matched in Capture #102 @ position 2"));
    // Unchecked, the run begins with the neighbour: backward from 2 finds nothing.
    dialog.Bsrchleft->click();
    EXPECT_EQ(result(), QStringLiteral("Count Did Not Match. Stopped @ position 1"));
}

TEST_F(HistSearchTest, CancelStopsAfterTheCurrentCapture)
{
    OnStep = [this](int64_t Position) {
        if (Position == 3)
            dialog.Bhalt1->click();
        return true;
    };
    dialog.Bsrchright->click();
    EXPECT_EQ(result(), QStringLiteral("Count Did Not Match. Stopped @ position 3"));
    EXPECT_EQ(beeps, 0);
}

TEST_F(HistSearchTest, AnUnreadableCaptureIsNamed)
{
    OnStep = [](int64_t Position) { return Position != 4; };
    dialog.Bsrchright->click();
    EXPECT_EQ(result(), QStringLiteral("Could Not Load the Capture @ position 4. Stopped @ "
                                       "position 3"));
}

TEST_F(HistSearchTest, HaltCountTakesDigitsOnly)
{
    dialog.EditHaltCount->setText(QStringLiteral("0"));
    EXPECT_EQ(dialog.EditHaltCount->text(), QStringLiteral("1"));
    EXPECT_EQ(History.haltsrchval, 1);
    dialog.EditHaltCount->setFocus();
    dialog.EditHaltCount->end(false);
    QTest::keyClicks(dialog.EditHaltCount, QStringLiteral("a2"));
    EXPECT_EQ(dialog.EditHaltCount->text(), QStringLiteral("12"));
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(History.haltsrchval, 12);
}

TEST_F(HistSearchTest, NothingToSearch)
{
    struct Case
    {
        int64_t Stored;
        bool Disabled;
        const char *Text;
    };
    for (const Case &c :
         {Case{0, false, "No Capture History to Search, Stored Capture Count is 0."},
          Case{5, true, "Selected Search is Invalid"}}) {
        History.StoredCount = c.Stored;
        dec->Enabled = !c.Disabled;
        Searches->GetSearch(0)->Validate();
        dialog.ShowAt(QPoint());
        dialog.Bsrchright->click();
        EXPECT_EQ(dialog.Labstat1->text(), QString::fromLatin1(c.Text));
        EXPECT_EQ(History.Position, 2);
    }
}

TEST_F(HistSearchTest, RunsKeepTheDialogsWidth)
{
    dialog.show();
    QCoreApplication::processEvents();
    const int width = dialog.width();
    for (int i = 0; i < 2; ++i) {
        dialog.Bsrchright->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog.width(), width) << dialog.Labstat1->text().toStdString();
    }
    EXPECT_TRUE(dialog.LabResults1->text().startsWith("Count Did Not Match"));
}
