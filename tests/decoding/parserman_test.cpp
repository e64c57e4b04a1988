#include "decoding/parserman.h"

#include <gtest/gtest.h>

#include <map>

using namespace kel;

namespace {

// Stands in for the plug-in host: counts references per plug-in and records every load.
class FakePluginHost : public TParserPluginHost
{
public:
    struct Plugin
    {
        QString preParser;
        int32_t version = 2;
    };
    std::map<QString, Plugin> available;
    std::map<QString, int> refs;
    QStringList loadRequests;
    QString current;

    void ListPlugins(QStringList &list) override
    {
        for (const auto &p : available) {
            list.append(p.first);
        }
    }
    bool Load(const QString &name) override
    {
        loadRequests.append(name);
        if (!available.count(name)) {
            return false;
        }
        ++refs[name];
        current = name;
        return true;
    }
    bool Select(bool, const QString &name) override
    {
        current = refs[name] > 0 ? name : QString();
        return !current.isEmpty();
    }
    bool Release() override
    {
        if (current.isEmpty() || refs[current] <= 0) {
            return false;
        }
        --refs[current];
        return true;
    }
    void GetPreParserName(QString &name) override { name = available[current].preParser; }
    int32_t GetOptionFormatVersion() override { return available[current].version; }
};

class ParserRegistry : public ::testing::Test
{
protected:
    void SetUp() override { SetParserPluginHost(&host); }
    void TearDown() override { SetParserPluginHost(nullptr); }
    FakePluginHost host;
};

} // namespace

TEST(ParsedRecord, PacksValueCodeTypeAndTimeInSixteenBytes)
{
    TParsedRecord r;
    r.Set(0xFFFF123456789ABCull, 7, PREC_FIELD, -5);
    EXPECT_EQ(r.Value(), 0x123456789ABCull); // cut to 48 bits, nothing spills
    EXPECT_EQ(r.Code(), 7);
    EXPECT_EQ(r.Type(), PREC_FIELD);
    const auto *bytes = reinterpret_cast<const uint8_t *>(&r);
    EXPECT_EQ(bytes[0], 0xBC);
    EXPECT_EQ(bytes[5], 0x12);
    EXPECT_EQ(bytes[6], 7);
    EXPECT_EQ(bytes[7], 0x84);
    EXPECT_EQ(bytes[8], 0xFB); // -5 little-endian
    EXPECT_EQ(bytes[15], 0xFF);
}

TEST_F(ParserRegistry, ListsBuiltInNamesInOrderThenPlugins)
{
    host.available[QStringLiteral("mine.py")] = {};
    QStringList names;
    GetParserNames(names);
    EXPECT_EQ(names,
              (QStringList{"ASYNC", "SYNC", "STATE", "I2C", "SPI", "I2S", "CAN", "mine.py"}));
    for (const char *n : {"ASYNC", "SYNC", "STATE", "I2C", "SPI", "I2S", "CAN"}) {
        EXPECT_TRUE(IsBuiltInParser(QString::fromLatin1(n))) << n;
    }
    EXPECT_FALSE(IsBuiltInParser(QStringLiteral("RAW")));
    EXPECT_FALSE(IsBuiltInParser(QStringLiteral("i2c")));
}

TEST_F(ParserRegistry, CreatesRawByNameButNothingForUnknownOrWrongCase)
{
    auto raw = CreateParser(QStringLiteral("RAW"));
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->name, QStringLiteral("RAW"));
    EXPECT_FALSE(raw->isPlugin);
    EXPECT_EQ(raw->optionFormatVersion, 2);
    EXPECT_TRUE(raw->HasFrameIdles());
    QStringList lines;
    raw->GetSampleOptions(lines, 2, 0, 2);
    raw->GetFieldFormats(lines);
    EXPECT_TRUE(lines.isEmpty());

    EXPECT_FALSE(CreateParser(QStringLiteral("i2c")));
    EXPECT_FALSE(CreateParser(QStringLiteral("nosuch.exe")));
    EXPECT_EQ(host.loadRequests, (QStringList{"RAW", "i2c", "nosuch.exe"}));
}

TEST_F(ParserRegistry, NamesThatAreNotBareFileNamesNeverReachTheHost)
{
    host.available[QStringLiteral("../evil.sh")] = {QStringLiteral("RAW"), 2};
    for (const char *n :
         {"../evil.sh", "/bin/sh", "sub/x.py", "..\\x.bat", "C:\\x.exe", "a..b", ""}) {
        EXPECT_FALSE(CreateParser(QString::fromLatin1(n))) << n;
    }
    EXPECT_TRUE(host.loadRequests.isEmpty());
}

TEST_F(ParserRegistry, PluginTakesItsPreParserAndVersion)
{
    host.available[QStringLiteral("dec.py")] = {QStringLiteral("RAW"), 1};
    {
        auto p = CreateParser(QStringLiteral("dec.py"));
        ASSERT_TRUE(p);
        EXPECT_EQ(p->name, QStringLiteral("RAW"));
        EXPECT_TRUE(p->isPlugin);
        EXPECT_EQ(p->pluginName, QStringLiteral("dec.py"));
        EXPECT_EQ(p->optionFormatVersion, 1);
        auto second = CreateParser(QStringLiteral("dec.py"));
        EXPECT_EQ(host.refs[QStringLiteral("dec.py")], 2);
        second.reset(); // freeing releases exactly one reference
        EXPECT_EQ(host.refs[QStringLiteral("dec.py")], 1);
    }
    EXPECT_EQ(host.refs[QStringLiteral("dec.py")], 0);
}

TEST_F(ParserRegistry, PluginWithoutKnownPreParserIsReleasedAtOnce)
{
    host.available[QStringLiteral("empty.py")] = {QString(), 2};
    host.available[QStringLiteral("lower.py")] = {QStringLiteral("raw"), 2};
    EXPECT_FALSE(CreateParser(QStringLiteral("empty.py")));
    EXPECT_FALSE(CreateParser(QStringLiteral("lower.py")));
    EXPECT_EQ(host.refs[QStringLiteral("empty.py")], 0);
    EXPECT_EQ(host.refs[QStringLiteral("lower.py")], 0);
}

TEST(ParserRegistryWithoutHost, CreatesBuiltInsAndNoPlugins)
{
    EXPECT_TRUE(CreateParser(QStringLiteral("RAW")));
    EXPECT_FALSE(CreateParser(QStringLiteral("x.py")));
    QStringList names;
    GetParserNames(names);
    EXPECT_EQ(names.size(), 7);
}
