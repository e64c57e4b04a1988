#include "core/capturebuilder.h"
#include "core/foldermacros.h"
#include "core/memutils.h"
#include "decoding/encoders.h"
#include "decoding/pluginman.h"
#include "decoding/sigtypeparse.h"
#include "platform/clock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

using namespace kel;
using namespace kel::test;

namespace {

// One record a decoder-mode test plug-in was sent, as it reports it back.
struct Sent
{
    uint8_t type;
    uint64_t value;
    int64_t time;
    bool operator==(const Sent &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Sent &s)
{
    return os << "{type " << int(s.type) << ", value " << s.value << ", time " << s.time << "}";
}

// The list with the channels of mask inverted during [from, to).
Transitions Invert(const Transitions &list, int64_t mask, int64_t from, int64_t to)
{
    std::vector<int64_t> times{from, to};
    for (const Transition &t : list)
        times.push_back(t.time);
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    Transitions out;
    size_t j = 0;
    for (int64_t t : times) {
        while (j + 1 < list.size() && list[j + 1].time <= t)
            ++j;
        out.push_back({t, list[j].channels ^ (t >= from && t < to ? mask : 0)});
    }
    return out;
}

// Decoded signals bound to copies of the test plug-in in a temporary plug-in folder, over a
// UART stream on channel 0 with pulses on channel 1.
class PluginDecodeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedProgram = ProgramPluginFolder;
        m_savedUser = UserPluginFolder;
        ProgramPluginFolder = m_tmp.path() + "/";
        UserPluginFolder = m_tmp.path() + "/none/";
        SetMemoryStatusSource([](TMemoryStatus &s) {
            s.TotalVirtual = s.AvailVirtual = 1ull << 40;
            return true;
        });
        UartEncoder uart(1e9 / 460800.0, {}); // the default baud rate, at one tick per ns
        for (uint32_t c : {0x41u, 0x5Au, 0x00u, 0xFFu})
            uart.Char(c);
        uart.Idle(4);
        m_lines = uart.Finish();
    }
    void TearDown() override
    {
        SetClockSource({});
        SetMemoryStatusSource({});
        ProgramPluginFolder = m_savedProgram;
        UserPluginFolder = m_savedUser;
    }

    void Install(const QString &name)
    {
        const QString target = ProgramPluginFolder + name;
        if (QFile::exists(target))
            return;
        ASSERT_TRUE(QFile::copy(KEL_TEST_PLUGIN, target));
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void LoadCapture(const Transitions &list)
    {
        std::vector<int64_t> times, states;
        for (const Transition &t : list) {
            times.push_back(t.time);
            states.push_back(t.channels);
        }
        m_capture.Load(times, states);
    }

    // A bound signal on the plug-in; its "Lines" option takes the given channels (0: ignored).
    std::unique_ptr<TParsedSignal> Bind(const QString &name, int64_t lines)
    {
        Install(name);
        auto s = std::make_unique<TParsedSignal>(name, false);
        s->LAData = &m_capture.Data();
        EXPECT_TRUE(s->BindDecoder(false)) << s->LoadError.toStdString();
        for (int32_t i = s->parsercfghigh + 1; i < s->OptionCount(); ++i) {
            if (s->Option(i).name == QLatin1String("Lines"))
                s->SetOptionValues(i,
                                   lines ? TValArray{0, uint32_t(lines), 0} : TValArray{2, 2, 0});
        }
        for (int32_t i = 0; i <= s->parsercfghigh; ++i) {
            if (IsChannelOption(s->Option(i).kind))
                s->SetOptionValues(i, {0, 1, 0});
        }
        s->RebuildChannelMask();
        return s;
    }

    // The records the plug-in reported back: first its configuration words, then what it was
    // sent, one pair of fields each.
    static void Split(const TParsedSignal &s, std::vector<uint64_t> &config,
                      std::vector<Sent> &sent)
    {
        const TParsedStore &st = s.Store;
        const int32_t configCount = 5 + int32_t(s.Option(s.OptionCount() - 2).values.size()) +
                                    int32_t(s.Option(s.OptionCount() - 1).values.size());
        ASSERT_GE(st.RecordCount, configCount + 1);
        ASSERT_EQ((st.RecordCount - 1 - configCount) % 2, 0);
        for (int32_t i = 0; i < configCount; ++i)
            config.push_back(st.Record(i).Value());
        for (int32_t i = configCount; i + 1 < st.RecordCount; i += 2) {
            const uint64_t v = st.Record(i).Value();
            sent.push_back(
                {uint8_t(v >> 40), v & 0xFF'FFFFFFFFull, int64_t(st.Record(i + 1).Value())});
        }
    }

    // What the plug-in channels' own walk yields: every change on mask after the first entry,
    // the capture's last entry left out.
    std::vector<Sent> RawTransitions(int64_t mask) const
    {
        std::vector<Sent> out{
            {PREC_SYNC, uint64_t(m_lines.front().channels), m_lines.front().time}};
        for (size_t i = 1; i + 1 < m_lines.size(); ++i)
            if ((m_lines[i].channels ^ m_lines[i - 1].channels) & mask)
                out.push_back({PREC_SYNC, uint64_t(m_lines[i].channels & mask), m_lines[i].time});
        return out;
    }

    QTemporaryDir m_tmp;
    QString m_savedProgram, m_savedUser;
    Transitions m_lines;
    CaptureBuilder m_capture;
    TPlugins m_host;
};

} // namespace

TEST_F(PluginDecodeTest, RawPluginGetsEveryTransitionOfItsChannelsAndTheConfiguration)
{
    m_lines = Invert(m_lines, 2, 150, 450);
    LoadCapture(m_lines);
    auto s = Bind("raw.plg", 3);
    ASSERT_EQ(s->parsercfghigh, -1);
    s->SetOptionValues(1, {1}); // Level: High
    ASSERT_TRUE(s->Decode()) << s->LoadError.toStdString();

    std::vector<uint64_t> config;
    std::vector<Sent> sent;
    Split(*s, config, sent);
    const uint64_t first = uint64_t(m_lines.front().time), last = uint64_t(m_lines.back().time);
    // Run parameters (group, index, value), then the plug-in's own option values (row, index,
    // value).
    const std::vector<uint64_t> words{1,
                                      (1ull << 40) | first,
                                      (1ull << 40) | (1ull << 32),
                                      (2ull << 40) | last,
                                      (2ull << 40) | (1ull << 32),
                                      0,
                                      (1ull << 32) | 3,
                                      (2ull << 32),
                                      (1ull << 40) | 1};
    EXPECT_EQ(config, words);

    std::vector<Sent> expected;
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (i == 0 || i + 1 == m_lines.size() ||
            ((m_lines[i].channels ^ m_lines[i - 1].channels) & 3))
            expected.push_back({i + 1 == m_lines.size() ? PREC_SYNCLAST : PREC_SYNC,
                                uint64_t(m_lines[i].channels & 3), m_lines[i].time});
    expected.front().value = uint64_t(m_lines.front().channels);
    EXPECT_EQ(sent, expected);
    // The first field replaced the seed frame idle; the end marker closes the store.
    EXPECT_EQ(s->Store.FrameCount, 1);
    EXPECT_EQ(s->Store.Record(0).Type(), PRF_FRAMESTART);
    EXPECT_EQ(s->Store.Record(s->Store.RecordCount - 1).Code(), PREC_NOFORMAT);
    EXPECT_EQ(s->Store.Record(s->Store.RecordCount - 1).time, m_lines.back().time);
}

TEST_F(PluginDecodeTest, PreParserRecordsInterleaveWithThePluginChannelsRawFirst)
{
    LoadCapture(m_lines);
    auto alone = Bind("async.plg", 0);
    ASSERT_EQ(alone->PluginMask, 0);
    ASSERT_TRUE(alone->Decode()) << alone->LoadError.toStdString();
    std::vector<uint64_t> config;
    std::vector<Sent> samples;
    Split(*alone, config, samples);
    ASSERT_GE(samples.size(), 2u);
    for (const Sent &r : samples)
        EXPECT_EQ(r.type & 0x90, 0x80) << r; // sample-stage records only

    // Pulses on channel 1, one starting exactly at a sample record's time.
    m_lines = Invert(m_lines, 2, samples[0].time, samples[0].time + 250);
    const int64_t between = (samples[0].time + samples[1].time) / 2;
    m_lines = Invert(m_lines, 2, between, between + 40);
    LoadCapture(m_lines);
    auto merged = Bind("async.plg", 2);
    ASSERT_EQ(merged->PluginMask, 2);
    ASSERT_TRUE(merged->Decode()) << merged->LoadError.toStdString();
    config.clear();
    std::vector<Sent> sent;
    Split(*merged, config, sent);

    std::vector<Sent> expected;
    const std::vector<Sent> raw = RawTransitions(2);
    size_t k = 0;
    for (const Sent &r : samples) {
        while (k < raw.size() && raw[k].time <= r.time)
            expected.push_back(raw[k++]);
        expected.push_back(r);
    }
    expected.insert(expected.end(), raw.begin() + long(k), raw.end());
    EXPECT_EQ(sent, expected);
}

// What a plug-in writes to standard error stays out of its answer.
TEST_F(PluginDecodeTest, WarningsOnStandardErrorLeaveTheAnswerWhole)
{
    LoadCapture(m_lines);
    auto quiet = Bind("async.plg", 0);
    auto warning = Bind("decwarn.plg", 0);
    ASSERT_TRUE(quiet->Decode()) << quiet->LoadError.toStdString();
    ASSERT_TRUE(warning->Decode()) << warning->LoadError.toStdString();
    ASSERT_EQ(warning->Store.RecordCount, quiet->Store.RecordCount);
    for (int32_t i = 0; i < quiet->Store.RecordCount; ++i) {
        EXPECT_EQ(warning->Store.Record(i).Value(), quiet->Store.Record(i).Value()) << i;
        EXPECT_EQ(warning->Store.Record(i).time, quiet->Store.Record(i).time) << i;
    }
}

TEST_F(PluginDecodeTest, MisbehavingPluginsFailTheRunPlainlyAndKeepTheCapture)
{
    LoadCapture(m_lines);
    struct Case
    {
        const char *name;
        const char *error;
        int64_t step; // how far the host's clock moves each time it is read (0: frozen)
    };
    // A plug-in that ends or dies fails at once with what happened, one that floods once it
    // passes what the data can produce: the clock is frozen, no time-out ends them. One that
    // goes silent runs into the time-out.
    for (const Case &c :
         {Case{"dechang.plg", "Plugin Error: timeout", 50},
          Case{"decexit.plg", "Plugin Error: the plug-in ended (exit code 0)", 0},
          Case{"decsegv.plg", "Plugin Error: the plug-in ended (signal 11)\ndecsegv: giving up", 0},
          Case{"decflood.plg", "Plugin Error: too many records.", 0},
          Case{"decbad.plg", "Unknown field type: 153 in field #", 0}}) {
        SCOPED_TRACE(c.name);
        auto s = Bind(c.name, 0);
        int64_t now = 0;
        SetClockSource([&now, &c] { return now += c.step; });
        for (int run = 0; run < 2; ++run) { // the second run starts the plug-in afresh
            EXPECT_FALSE(s->Decode());
            EXPECT_TRUE(s->LoadError.startsWith(c.error)) << s->LoadError.toStdString();
            EXPECT_TRUE(s->ParseError);
            EXPECT_EQ(s->Store.RecordCount, 0);
            EXPECT_FALSE(m_host.ExchangeActive());
        }
        SetClockSource({});
        EXPECT_EQ(m_capture.Buffer().Count, int32_t(m_lines.size()));
    }

    // A plug-in that can no longer be started.
    auto s = Bind("async.plg", 0);
    ASSERT_TRUE(m_host.Select(false, "async.plg"));
    m_host.Kill();
    ASSERT_TRUE(QFile::remove(ProgramPluginFolder + "async.plg"));
    EXPECT_FALSE(s->Decode());
    EXPECT_EQ(s->LoadError.toStdString(), "Error loading Plugin: async.plg");
    EXPECT_TRUE(s->ParserCfgError);
    EXPECT_TRUE(s->ParseError);
}
