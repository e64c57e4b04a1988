#include "core/ZornPaintUtils.h"
#include "core/beep.h"
#include "platform/clock.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <limits>

using namespace kel;

namespace {

// Counts beeps for the lifetime of the object.
struct BeepCounter
{
    int count = 0;
    BeepCounter()
    {
        SetBeepHandler([this] { ++count; });
    }
    ~BeepCounter() { SetBeepHandler({}); }
};

} // namespace

TEST(Crc32, StandardCheckValue)
{
    uint32_t crc = 0xFFFFFFFF;
    for (const char c : QByteArrayLiteral("123456789")) {
        UpdateCrc32(static_cast<uint8_t>(c), crc);
    }
    EXPECT_EQ(~crc, 0xCBF43926u);
}

TEST(Ticks, ElapsedWrapsModulo32Bits)
{
    FakeClock clock(0x100000005LL);
    EXPECT_EQ(TicksSince(0xFFFFFFF0u), 21u);
    clock.advance(100);
    EXPECT_EQ(TicksSince(5), 100u);
}

TEST(Messages, PendingEventsAreHandledWithoutWaiting)
{
    bool ran = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&ran] { ran = true; }, Qt::QueuedConnection);
    ProcessPendingMessages();
    EXPECT_TRUE(ran);
    ProcessPendingMessages(); // nothing queued: returns at once
}

TEST(ColorNames, HexFirstThenNames)
{
    const struct
    {
        const char *text;
        int32_t expected;
    } cases[] = {
        {"", -1},
        {"Red", 0x0000FF},
        {"ff00", 0xFF00},
        {"FFFFFF", 0xFFFFFF},
        {"1000000", -2},
        {"pink", -2},
        {"GRAY", 0x808080},
        {"brown", 0x404080},
        {"0x10", -2},
        {"FFFFFFFF", -2},
        {"12 ", -2},
        {"violet", 0xFF0080},
        {"123456789ABCDEF01", -2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ColorFromText(QString::fromLatin1(c.text)), c.expected);
    }
}

TEST(TextHelpers, SplitText)
{
    const struct
    {
        const char *text;
        int maxParts;
        QStringList parts;
    } cases[] = {
        {"a = b = c", 2, {"a", "b"}},
        {"a=b", 3, {"a", "b"}},
        {"a=b", 1, {"a"}},
        {"", 3, {""}},
        {" x ", 3, {"x"}},
        {"a=", 3, {"a", ""}},
        {"a=b=", 2, {"a", "b"}},
        {"a=b", 0, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        QStringList parts{QStringLiteral("stale")};
        EXPECT_EQ(SplitText(QString::fromLatin1(c.text), QLatin1Char('='), c.maxParts, parts),
                  c.parts.size());
        EXPECT_EQ(parts, c.parts);
    }
}

TEST(TextHelpers, PadColonAndKeyFilter)
{
    EXPECT_EQ(PadToColumn(6, QStringLiteral("ab"), QStringLiteral("c")), QStringLiteral("ab    c"));
    EXPECT_EQ(PadToColumn(2, QStringLiteral("abc"), QStringLiteral("d")), QStringLiteral("abc d"));
    EXPECT_EQ(TextAfterLastColon(QStringLiteral("a:b:c")), QStringLiteral("c"));
    EXPECT_EQ(TextAfterLastColon(QStringLiteral("abc")), QStringLiteral("abc"));
    EXPECT_EQ(TextAfterLastColon(QStringLiteral("abc:")), QString());

    BeepCounter beeps;
    for (const QChar kept : {QChar(8), QChar(u'-'), QChar(u'.'), QChar(u'0'), QChar(u'9')}) {
        QChar key = kept;
        FilterNumberKey(key);
        EXPECT_EQ(key, kept);
    }
    EXPECT_EQ(beeps.count, 0);
    for (const QChar swallowed : {QChar(u'a'), QChar(u','), QChar(u' '), QChar(0x00B1)}) {
        QChar key = swallowed;
        FilterNumberKey(key);
        EXPECT_EQ(key, QChar(0));
    }
    EXPECT_EQ(beeps.count, 4);
}

TEST(Geometry, DistanceToSegment)
{
    const struct
    {
        QPoint p, a, b;
        int32_t expected;
    } cases[] = {
        {{5, 5}, {0, 0}, {10, 0}, 5},
        {{15, 5}, {0, 0}, {10, 0}, kNoDistance},
        {{10, 5}, {0, 0}, {10, 0}, kNoDistance}, // end points are outside
        {{5, 5}, {10, 0}, {0, 0}, 5},            // either direction
        {{-3, 4}, {0, 10}, {0, 0}, 3},
        {{-3, 10}, {0, 10}, {0, 0}, kNoDistance},
        {{2, 8}, {0, 0}, {10, 10}, 4}, // 4.24
        {{20, 0}, {0, 0}, {10, 10}, kNoDistance},
        {{10, 10}, {0, 0}, {3, 20}, 8}, // narrow: any x counts
        {{3, 3}, {3, 3}, {3, 3}, kNoDistance},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x() << "," << c.p.y());
        EXPECT_EQ(DistanceToSegment(c.p, c.a, c.b), c.expected);
    }
}

TEST(Geometry, InflateRectSides)
{
    QRect dst;
    InflateRectSides(QRect(10, 20, 30, 40), 1, 2, 3, 4, dst);
    EXPECT_EQ(dst, QRect(QPoint(9, 18), QPoint(42, 63)));
}

TEST(Geometry, SnapToFormEdges)
{
    // Form from (100, 100) to (300, 200) exclusive; window 50 x 40; snap distance 6.
    const QRect form(100, 100, 200, 100);
    const struct
    {
        int32_t x, y;
        int32_t expX, expY, expEdges, expChanged;
        bool snapped;
    } cases[] = {
        {0, 195, 0, 200, 0xC | 2, 1, true},   // top onto the bottom edge
        {0, 102, 0, 100, 0xC | 2, 1, true},   // top onto the top edge
        {0, 62, 0, 60, 0xC | 1, 1, true},     // bottom onto the top edge
        {0, 157, 0, 160, 0xC | 1, 1, true},   // bottom onto the bottom edge
        {298, 0, 300, 0, 8 | 3, 2, true},     // left onto the right edge
        {247, 0, 250, 0, 4 | 3, 2, true},     // right side onto the right edge
        {103, 196, 100, 200, 8 | 2, 3, true}, // both axes
        {0, 0, 0, 0, 0xF, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        int32_t x = c.x, y = c.y, edges = 0xF, changed = 0;
        EXPECT_EQ(SnapToFormEdges(form, x, y, 6, 40, 50, edges, changed), c.snapped);
        EXPECT_EQ(x, c.expX);
        EXPECT_EQ(y, c.expY);
        EXPECT_EQ(edges, c.expEdges);
        EXPECT_EQ(changed, c.expChanged);
    }
}

TEST(TimeRescale, ScalesAndRoundsHalfToEven)
{
    ResetCaptureScale();
    EXPECT_EQ(RescaleTimeValue(4, 10), 2); // 2.5
    EXPECT_EQ(RescaleTimeValue(4, 14), 4); // 3.5
    EXPECT_EQ(RescaleTimeValue(4, -10), -2);
    EXPECT_EQ(RescaleTimeValue(4, 11), 3);
    EXPECT_EQ(RescaleTimeValue(1, 10), 10);
    TimeScale = 2;
    EXPECT_EQ(RescaleTimeValue(1, 10), 20);
    EXPECT_EQ(RescaleTimeValue(1, std::numeric_limits<int64_t>::max() / 2 + 1),
              std::numeric_limits<int64_t>::max());
    EXPECT_EQ(RescaleTimeValue(1, std::numeric_limits<int64_t>::min()),
              std::numeric_limits<int64_t>::min());
    ResetCaptureScale();
}
