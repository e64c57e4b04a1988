#include "signals/signaltypes.h"

#include "common/test_main.h"
#include "core/cfgclass.h"
#include "core/channelmodes.h"
#include "core/shellglobals.h"
#include "core/themes.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace kel;

namespace {

class SignalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetChannelModes();
        ResetShellGlobals();
    }
    void TearDown() override
    {
        ResetChannelModes();
        ResetShellGlobals();
    }
};

std::unique_ptr<TSignal> makeSignal(int64_t mask)
{
    auto s = std::make_unique<TSignal>(QString(), false);
    s->SetBitMask(mask);
    return s;
}

} // namespace

TEST_F(SignalTest, StatusFollowsTheFlagsInOrder)
{
    TSignal s(QString(), false);
    EXPECT_EQ(s.StatusCode(), SIGSTAT_DEFINITIONERROR);
    EXPECT_EQ(s.StatusText(), QStringLiteral(" Signal Definition Error"));
    s.UpdateStatus();
    EXPECT_EQ(s.StatusText(), QStringLiteral(" Signal is DISABLED"));

    s.SetEnabled(true);
    EXPECT_EQ(s.StatusText(), QStringLiteral(" Capture Data is Invalid"));
    s.SetDataValid(true);
    EXPECT_EQ(s.StatusText(), QStringLiteral(" No Capture Data"));
    s.SetIgnored(true);
    EXPECT_EQ(s.StatusText(), QStringLiteral(" Signal is set to IGNORE"));
    s.SetParseError(true);
    EXPECT_EQ(s.StatusText(), QStringLiteral(" Error while Parsing data"));
    s.SetSignalError(true);
    EXPECT_EQ(s.StatusText(), QStringLiteral(" Error in Signal Detected"));
    s.SetParserCfgError(true);
    EXPECT_EQ(s.StatusCode(), SIGSTAT_PARSERCFGERROR);
    EXPECT_EQ(s.StatusText(), QStringLiteral(" Error in Parser Configuration"));
}

TEST_F(SignalTest, PersistenceRoundTripsAndDefaultsMissingKeys)
{
    TSignal s(QString(), false);
    s.Name = QStringLiteral("clk");
    s.SetBitMask(0b1010);
    s.Color = 0x123456;
    s.BgColor = s.DefaultBgColor;
    s.Inverted = true;
    s.ExSeparator = 2;
    s.ExportFormat = 1;
    s.SetMeasureCount(2);
    s.PlotSeries[2].sequence = QStringLiteral("PS");
    s.PlotSeries[1].gain = 2.5;
    s.SetEnabled(true);

    Tcfg cfg;
    s.SaveToCfg(cfg, QStringLiteral("sig1"));
    EXPECT_EQ(cfg.ReadStr(QStringLiteral("sig1sigtypename"), QString()), QStringLiteral("Untyped"));
    EXPECT_TRUE(cfg.ReadStr(QStringLiteral("sig1bgcolor"), QString()).isEmpty());
    EXPECT_EQ(cfg.ReadInt64(QStringLiteral("sig1lccount"), -1), 2);

    TSignal back(QString(), false);
    back.LoadFromCfg(cfg, QStringLiteral("sig1"), 0xFF);
    EXPECT_EQ(back.Name, QStringLiteral("clk"));
    EXPECT_EQ(back.BitMask, 0b1010);
    EXPECT_EQ(back.Color, 0x123456u);
    EXPECT_EQ(back.BgColor, back.DefaultBgColor);
    EXPECT_TRUE(back.Inverted);
    EXPECT_TRUE(back.StoredEnabled);
    EXPECT_FALSE(back.Enabled); // applied later by the signal manager
    EXPECT_EQ(back.ExportFormat, 1);
    EXPECT_EQ(back.MeasureCount, 2);
    EXPECT_TRUE(back.HasMeasure);
    EXPECT_EQ(back.PlotSeries[2].sequence, QStringLiteral("PS"));
    EXPECT_DOUBLE_EQ(back.PlotSeries[1].gain, 2.5);
    EXPECT_EQ(back.PlotSeries[1].name, QStringLiteral("Series 2"));

    TSignal empty(QString(), false);
    EXPECT_EQ(empty.ExportFormat, 2); // a new signal exports binary
    empty.LoadFromCfg(Tcfg(), QStringLiteral("x"), 0xFF);
    EXPECT_EQ(empty.BitMask, 1);      // channel 0 only
    EXPECT_EQ(empty.ExportFormat, 0); // a missing key reads as hex
    EXPECT_EQ(empty.ExFromNdx, 1);
    EXPECT_EQ(empty.ExToNdx, 2);
    EXPECT_EQ(empty.CBFromUNdx, 3);

    Tcfg masked;
    masked.AddInt64(QStringLiteral("bitmask"), 0b111100);
    empty.LoadFromCfg(masked, QString(), 0b001111);
    EXPECT_EQ(empty.BitMask, 0b1100);
}

TEST_F(SignalTest, ColoursAreReadOnlyFromFormatSix)
{
    Tcfg cfg;
    cfg.AddInt64(QStringLiteral("color"), 0x0000FF);
    cfg.AddInt64(QStringLiteral("bgcolor"), 0x00FF00);
    const struct
    {
        int32_t format;
        bool stored;
    } cases[] = {{5, false}, {6, true}, {7, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        ProjectFileFormat = c.format;
        TSignal s(QString(), false);
        s.LoadFromCfg(cfg, QString(), -1);
        EXPECT_EQ(s.Color, c.stored ? 0x0000FFu : GetThemeColor(2));
        EXPECT_EQ(s.BgColor, c.stored ? 0x00FF00u : GetThemeColor(3));
    }
}

TEST_F(SignalTest, DamagedBooleanKeysTakeTheirDefaults)
{
    Tcfg cfg;
    cfg.AddStr(QStringLiteral("isinverted"), QStringLiteral("yes"));
    cfg.AddStr(QStringLiteral("isenabled"), QStringLiteral("maybe"));
    TSignal s(QString(), false);
    s.LoadFromCfg(cfg, QString(), -1);
    EXPECT_FALSE(s.Inverted);
    EXPECT_TRUE(s.StoredEnabled);
}

TEST_F(SignalTest, DamagedGroupCountIsKeptToTheChannels)
{
    const struct
    {
        int64_t stored;
        int32_t loaded;
    } cases[] = {{3, 3}, {64, 64}, {2147483647, 64}, {int64_t(1) << 40, 64}, {-5, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        Tcfg cfg;
        cfg.AddInt64(QStringLiteral("lccount"), c.stored);
        TSignal s(QString(), false);
        s.LoadFromCfg(cfg, QString(), -1);
        EXPECT_EQ(s.SavedGroupCount, c.loaded);
        s.ValidateDefinition();
        EXPECT_FALSE(s.SignalError);
    }
}

TEST_F(SignalTest, ValuePackingFollowsTheMask)
{
    auto sp = makeSignal(0b101100);
    TSignal &s = *sp; // channels 2, 3, 5
    const int64_t sample = (1 << 2) | (1 << 5);
    EXPECT_EQ(s.SampleToValue(sample), 0b101);
    EXPECT_EQ(s.ValueToSample(5), sample);
    EXPECT_EQ(s.GetValueMask(), 7);
    EXPECT_EQ(s.GetChanGroupMask(1), 1 << 3);
    EXPECT_EQ(s.GetChanGroupMask(3), 0);
    EXPECT_EQ(s.GetChanGroupMask(-1), 0);

    s.Inverted = true;
    EXPECT_EQ(s.SampleToValue(sample), 0b010);
    s.Ignored = true;
    EXPECT_EQ(s.SampleToValue(sample), 0);
    EXPECT_EQ(s.SampleToValue(-1), 0);

    // Channels at or above PodCount x ProbesPerPod never contribute.
    auto widep = makeSignal((int64_t(1) << 20) | 1);
    TSignal &wide = *widep;
    EXPECT_EQ(wide.SampleToValue(-1), 1);
    PodCount = 2;
    EXPECT_EQ(wide.SampleToValue(-1), 3);
}

TEST_F(SignalTest, PatternOfAnInvertedSignal)
{
    auto sp = makeSignal(0xF0);
    TSignal &s = *sp;
    s.Inverted = true;
    s.SetPattern(0xF, 3);
    EXPECT_EQ(s.PatternCare, 0xF0);
    EXPECT_EQ(s.PatternValue, 0xC0);
    s.Inverted = false;
    s.SetPattern(0x3, 0xF);
    EXPECT_EQ(s.PatternCare, 0x30);
    EXPECT_EQ(s.PatternValue, 0x30);
}

TEST_F(SignalTest, HexWidthAndGroups)
{
    const struct
    {
        int64_t mask;
        int32_t bits, hexWidth;
    } cases[] = {{0x1FF, 9, 3}, {0xFF, 8, 2}, {1, 1, 1}, {0, 0, 0}};
    for (const auto &c : cases) {
        auto sp = makeSignal(c.mask);
        TSignal &s = *sp;
        EXPECT_EQ(s.GetBitCount(), c.bits);
        EXPECT_EQ(s.HexWidth, c.hexWidth);
        EXPECT_EQ(s.GetChanGroupCount(), c.bits);
        EXPECT_EQ(static_cast<int32_t>(s.ChannelTable().size()), c.bits);
    }
    auto sp = makeSignal(3);
    TSignal &s = *sp;
    EXPECT_EQ(s.FindChanGroup(QStringLiteral("1:2")), 12);
    EXPECT_THROW(s.FindChanGroup(QStringLiteral("a")), EConvertError);
    QString name;
    s.GetChanGroupName(4, name);
    EXPECT_EQ(name, QStringLiteral("4"));
}

TEST_F(SignalTest, ChannelModesMergeAndCheck)
{
    auto sp = makeSignal(1 << 5);
    TSignal &s = *sp;
    EXPECT_EQ(s.GetChanGroupMode(0), -1); // disabled
    s.SetEnabled(true);
    EXPECT_EQ(s.GetChanGroupMode(0), -1);
    EXPECT_FALSE(s.UsesChannelMode(0x1234));

    // Modes of other signals already in the table: clock-mode words that differ from ours
    // give -1, other words take ours, -1 stays.
    std::array<uint16_t, 36> modes{};
    modes[5] = 0xA003;
    s.MergeChannelModes(modes);
    EXPECT_EQ(modes[5], 0xFFFF);
    modes[5] = 0x0001;
    s.MergeChannelModes(modes);
    EXPECT_EQ(modes[5], 0xFFFF);
    modes.fill(0);
    modes[4] = 0x9003;
    s.MergeChannelModes(modes);
    EXPECT_EQ(modes[4], 0x9003); // not our channel

    CaptureChannelModes[5] = 0;
    s.CheckCaptureChannels();
    EXPECT_FALSE(s.DataValid);
    CaptureChannelModes[5] = 0xFFFF;
    s.CheckCaptureChannels();
    EXPECT_TRUE(s.DataValid);
}

TEST_F(SignalTest, DefinitionValidation)
{
    auto nonep = makeSignal(0);
    TSignal &none = *nonep;
    none.SetEnabled(true);
    none.ValidateDefinition();
    EXPECT_TRUE(none.SignalError);
    EXPECT_FALSE(none.Enabled);
    EXPECT_EQ(none.StatusCode(), SIGSTAT_SIGNALERROR);

    auto onep = makeSignal(1);
    TSignal &one = *onep;
    one.ValidateDefinition();
    EXPECT_FALSE(one.SignalError);
    EXPECT_FALSE(one.Enabled); // validation never enables
}

TEST_F(SignalTest, NamesRadixesAndMeasureCount)
{
    TSignal s(QString(), false);
    EXPECT_EQ(s.RadixFromName(QStringLiteral("hex")), 0);
    EXPECT_EQ(s.RadixFromName(QStringLiteral("Octal")), 3);
    QString text;
    s.GetRadixName(7, text);
    EXPECT_EQ(text, QStringLiteral("Default"));
    s.GetRadixName(4, text);
    EXPECT_EQ(text, QStringLiteral("ASCII"));

    s.SetMeasureCount(2);
    EXPECT_TRUE(s.HasMeasure);
    s.SetMeasureCount(-3);
    EXPECT_EQ(s.MeasureCount, 0);
    EXPECT_FALSE(s.HasMeasure);

    TSignal parent(QString(), false), child(QString(), false);
    parent.Name = QStringLiteral("bus");
    child.Name = QStringLiteral("3");
    child.parentSignal = &parent;
    child.GetFullName(text);
    EXPECT_EQ(text, QStringLiteral("bus3"));

    EXPECT_THROW(s.JumpEdge(0, 0), EAbstractError);
}

TEST_F(SignalTest, TypeIconDrawsAPulseInTheSignalColour)
{
    TSignal s(QString(), false);
    s.Color = 0x0000FF;
    s.BgColor = 0xFFFFFF;
    QImage image(60, 30, QImage::Format_RGB32);
    image.fill(Qt::gray);
    {
        QPainter p(&image);
        s.DrawTypeIcon(p, QRect(0, 0, 60, 30));
    }
    const int m = 2 + 26 / 2, c = 2 + 56 / 2;
    EXPECT_EQ(image.pixelColor(c - 10, m + 5), QColor(Qt::red)); // low level
    EXPECT_EQ(image.pixelColor(c, m - 5), QColor(Qt::red));      // high level
    EXPECT_EQ(image.pixelColor(c, m + 5), QColor(Qt::white));    // inside the pulse
    // The pulse runs from c - 15 up to, not including, c + 15.
    EXPECT_EQ(image.pixelColor(c - 15, m + 5), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(c + 14, m + 5), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(c + 15, m + 5), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::black)); // frame
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::gray));  // outside
}
