#include "appfixture.h"

#include "acquisition/hwif_controller.h"
#include "core/LAData.h"
#include "core/NotifyListClass.h"
#include "core/measuretables.h"
#include "core/timespans.h"
#include "platform/exception.h"

namespace kel::test {
namespace {

using MainFormTest = AppFixture;

TEST_F(MainFormTest, TimeReferenceTableHasTwentyOneRowsWithMarkersThenComplements)
{
    Form().BuildGlobalTables();
    ASSERT_EQ(TTimeSpans.size(), 21u);
    EXPECT_EQ(TTimeSpans[0].ShortName, "C");
    EXPECT_EQ(TTimeSpans[0].Color, 0x00FFFFFFu);
    EXPECT_EQ(TTimeSpans[1].LongName, "Trigger Point");
    EXPECT_EQ(TTimeSpans[2].ShortName, "@");
    EXPECT_EQ(TTimeSpans[3].ShortName, "M1");
    EXPECT_EQ(TTimeSpans[3].LongName, "Marker 1");
    EXPECT_EQ(TTimeSpans[8].ShortName, "M6");
    EXPECT_EQ(TTimeSpans[9].ShortName, "M1c");
    EXPECT_EQ(TTimeSpans[9].LongName, "Marker 1 complement");
    EXPECT_EQ(TTimeSpans[9].Part, 1);
    EXPECT_EQ(TTimeSpans[15].ShortName, "Ds");
    EXPECT_EQ(TTimeSpans[16].ShortName, "De");
    EXPECT_EQ(TTimeSpans[17].Kind, 2);
    EXPECT_EQ(TTimeSpans[19].LongName, "@Mouse Position");
    EXPECT_TRUE(TTimeSpans[19].Available);
    EXPECT_EQ(TTimeSpans[20].ShortName, "@A");
    // Complement rows swap the marker's colours.
    EXPECT_EQ(TTimeSpans[3].Color, TTimeSpans[9].TextColor);
    EXPECT_EQ(TTimeSpans[3].TextColor, TTimeSpans[9].Color);

    // Updating marks the mouse row unavailable and, without an active marker, the last one.
    Form().UpdateTimeSpans();
    EXPECT_FALSE(TTimeSpans[19].Available);
    EXPECT_FALSE(TTimeSpans[20].Available);
    // The data range follows the capture buffer's callback.
    CaptureFirstTime = -40;
    CaptureLastTime = 900;
    Form().DataRangeChanged();
    EXPECT_EQ(TTimeSpans[15].Time, -40);
    EXPECT_EQ(TTimeSpans[16].Time, 900);
    CaptureFirstTime = CaptureLastTime = 0;
}

TEST_F(MainFormTest, MeasurementItemsAndSignalKinds)
{
    Form().BuildGlobalTables();
    ASSERT_EQ(TMMitems.size(), 42u);
    struct Row
    {
        int id;
        const char *name;
        uint8_t mask;
    };
    const Row rows[] = {{0, "Time Period", 127},    {2, "Transition Count", 3},
                        {15, "Duty High/Low", 1},   {17, "Value Max/Min", 6},
                        {23, "Frame Frequency", 4}, {27, "Amplitude", 120},
                        {40, "Period Begin", 127},  {41, "Period End", 127}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(TMMitems[r.id].Id, r.id);
        EXPECT_EQ(TMMitems[r.id].Name, r.name);
        EXPECT_EQ(TMMitems[r.id].KindMask, r.mask);
    }
    EXPECT_EQ(TMMitems[40].Symbol, QString(QChar(0x0391)));
    EXPECT_EQ(TMMitems[1].Symbol, QString::fromUtf8("¹/ʈ"));

    ASSERT_EQ(MeasureCategories.size(), 7u);
    EXPECT_EQ(MeasureCategories[2].Name, "Parsed");
    // Every item's mask agrees with the kinds that list it.
    for (const TMeasureCatDat &c : MeasureCategories)
        for (const TMeasureItem &item : TMMitems) {
            const bool listed = std::find(c.Items.begin(), c.Items.end(), item.Id) != c.Items.end();
            EXPECT_EQ(listed, (item.KindMask >> c.Kind & 1) != 0) << c.Name.toStdString();
        }
    EXPECT_EQ(MeasureCategories[0].Items.front(), 0);
    EXPECT_TRUE(
        std::is_sorted(MeasureCategories[3].Items.begin(), MeasureCategories[3].Items.end()));
}

TEST_F(MainFormTest, CommandLineTakesTheLastArgumentThatIsNoDashSwitch)
{
    struct Case
    {
        QStringList args;
        bool found;
        const char *path;
    };
    const Case cases[] = {
        {{}, false, ""},
        {{"-debug", "--X"}, false, ""},
        {{"a.kmdat"}, true, "a.kmdat"},
        {{"/home/u/My Projects/a.kmdat"}, true, "/home/u/My Projects/a.kmdat"},
        {{"a.kmdat", "-s", "/b.kmdat"}, true, "/b.kmdat"},
        {{"b.kmdat", "-s"}, true, "b.kmdat"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        EXPECT_EQ(Form().ReadCommandLine(c.args), c.found);
        EXPECT_EQ(Form().StartupProjectPath(), c.path);
    }
}

TEST_F(MainFormTest, ManagersAreCreatedAndFreedInOrder)
{
    QStringList log;
    LifecycleLog = [&](const QString &Step) { log << Step; };
    {
        TForm1::TOptions o;
        o.StartTimers = false;
        o.AutoFormShow = false;
        TForm1 f(o);
        EXPECT_EQ(Form1(), &f);
        EXPECT_EQ(LinkGroups.size(), 4u);
    }
    LifecycleLog = nullptr;
    const QStringList expected = {
        "create TLAData",     "create TAniman",   "create TKMobj",   "create TParrot",
        "create TPlugins",    "create TSigMan",   "create TCapman",  "create TLinkMan x4",
        "create TFocusMan",   "create TWinMan",   "create TMarkers", "create TComponentUSB",
        "free TComponentUSB", "free TKMobj",      "free TMarkers",   "free TWinMan",
        "free TFocusMan",     "free TLinkMan x4", "free TCapman",    "free capture buffer",
        "free TLAData",       "free TParrot",     "free TSigMan",    "free TAniman",
        "free TPlugins"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(Form1(), nullptr);
    EXPECT_TRUE(LinkGroups.empty());
}

TEST_F(MainFormTest, ExceptionCategoryIsByExactClass)
{
    struct EDerived : EConvertError
    {
        using EConvertError::EConvertError;
    };
    answer = mrIgnore;
    EXPECT_FALSE(Form().AppException(nullptr));
    const EConvertError convert("bad number");
    const EDerived derived("derived");
    const std::out_of_range range("index");
    Form().AppException(&convert);
    Form().AppException(&derived);
    Form().AppException(&range);
    ASSERT_EQ(dialogTexts.size(), 4u);
    EXPECT_EQ(dialogTexts[0], "Application Error");
    answer = mrAbort;
    EXPECT_TRUE(Form().AppException(&convert));
}

TEST_F(MainFormTest, ContextMenuIsSwallowedOnce)
{
    Form();
    SkipNextContextMenu = true;
    EXPECT_TRUE(Form().SwallowContextMenu());
    EXPECT_FALSE(SkipNextContextMenu);
    EXPECT_FALSE(Form().SwallowContextMenu());
}

TEST_F(MainFormTest, SuspendIsDeniedWhileCapturingAndAVetoedSuspendRestartsTheTimer)
{
    Form().CreateHardware("$5A3C1003", "1");
    Form().DoRunStateChanged(1, 4); // a run started
    EXPECT_FALSE(Form().SleepAllowed);
    EXPECT_EQ(Form().PowerNotice(0), 0x424D5144);
    EXPECT_EQ(Form().KMobj()->SuspendCount(), 0);

    Form().DoRunStateChanged(3, 2); // the run finished
    EXPECT_TRUE(Form().SleepAllowed);
    Form().Timer1.start();
    EXPECT_EQ(Form().PowerNotice(0), 1);
    EXPECT_FALSE(Form().Timer1.isActive());
    EXPECT_EQ(Form().KMobj()->SuspendCount(), 1);
    // The suspend was vetoed: the timer runs again and polling resumes.
    EXPECT_EQ(Form().PowerNotice(2), 1);
    EXPECT_TRUE(Form().Timer1.isActive());
    Form().Timer1.stop();
    EXPECT_GE(FindRequest(REQ_RESETHW), 0);
    Tick(); // the reset ends the suspension
    EXPECT_EQ(Form().KMobj()->SuspendCount(), 0);
}

} // namespace
} // namespace kel::test
