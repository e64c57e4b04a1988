#include "signals/sigtypebus.h"

#include "common/test_main.h"
#include "core/canvas.h"
#include "core/channelmodes.h"
#include "core/radixtypes.h"
#include "core/timetexts.h"
#include "signals/sigfactory.h"
#include "signals/signalcapture.h"

#include <QImage>
#include <QPainter>

using namespace kel;
using namespace kel::test;

namespace {

constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kWhite = 0xFFFFFFFF;

class BusSigTest : public SignalCaptureTest
{
protected:
    void SetUp() override
    {
        SignalCaptureTest::SetUp();
        S.Color = 0x0000FF;
        S.BgColor = 0xFFFFFF;
    }
    // One entry per tick; the bus on channels 4..11 takes Values[k] from entry At[k] on.
    void LoadValues(int32_t Entries, const std::vector<int32_t> &At,
                    const std::vector<int64_t> &Values)
    {
        C.Times.clear();
        C.States.clear();
        int64_t value = 0;
        size_t next = 0;
        for (int32_t i = 0; i < Entries; ++i) {
            if (next < At.size() && At[next] == i)
                value = Values[next++];
            C.Times.push_back(i);
            C.States.push_back((value << 4) | (i & 1)); // channel 0 changes every entry
        }
        Load(C);
        Bind(S, 0xFF0);
        S.ProcessCapture();
    }
    QImage Draw(int64_t Start, int64_t Span, int32_t Radix = 0)
    {
        QImage image(1020, 40, QImage::Format_RGB32);
        image.fill(kWhite);
        QPainter p(&image);
        p.setFont(MakeFont(QStringLiteral("Arial"), 8));
        TWaveDrawParams params;
        params.StartTime = Start;
        params.TimeSpan = Span;
        params.Radix = Radix;
        S.DrawWave(QRect(10, 0, 1000, 40), p, params);
        return image;
    }
    // Text pixels (neither background nor line colour) in the columns X1..X2 - 1 between
    // the lines.
    static int TextPixels(const QImage &I, int X1, int X2)
    {
        int n = 0;
        for (int x = X1; x < X2; ++x)
            for (int y = 5; y < 35; ++y)
                n += I.pixel(x, y) != kWhite && I.pixel(x, y) != kRed;
        return n;
    }

    PlainCapture C;
    TBusSig S;
};

} // namespace

TEST_F(BusSigTest, KindTypeAndLists)
{
    EXPECT_EQ(S.TypeName, QStringLiteral("Bus"));
    EXPECT_EQ(S.ExportFormat, 0);
    EXPECT_EQ(S.GetSigType(), 1);
    QChar ch;
    S.GetTypeChar(ch);
    EXPECT_EQ(ch, QLatin1Char('z'));
    EXPECT_EQ(S.GetMaxBits(), PodCount * ProbesPerPod);
    EXPECT_EQ(S.GetChanGroupMaxBits(3), PodCount * ProbesPerPod);

    const auto ids = [&] {
        std::vector<int32_t> r;
        for (int32_t i = 0; i < S.GetQuickMeasureCount(); ++i)
            r.push_back(S.GetQuickMeasureId(i));
        r.push_back(S.GetQuickMeasureId(S.GetQuickMeasureCount()));
        return r;
    };
    EXPECT_EQ(ids(), (std::vector<int32_t>{2, 4, 6, 5, 16, 19, 18, -1}));
    QString text;
    S.GetQuickMeasureText(0, 2, text, 0, 10);
    EXPECT_EQ(text, QStringLiteral("Transition Count: - "));
    S.ShowAsPlot = true;
    EXPECT_EQ(ids(), (std::vector<int32_t>{29, 30, 33, 16, 18, 19, -1}));
    S.GetQuickMeasureText(0, 29, text, 0, 10);
    EXPECT_EQ(text, QStringLiteral("Cycle Count: - "));
}

TEST_F(BusSigTest, QuickMeasureGivesTheRunOrAnchorsThePlot)
{
    LoadValues(1000, {100, 300, 600}, {5, 9, 5});
    QString text;
    int64_t t1 = 0, t2 = 0, t3 = 0;
    ASSERT_EQ(S.QuickMeasureAt(t1, text, t3, t2, 10, 200), 2);
    QString expected;
    FormatTimeValueFull(expected, true, t2 - t1);
    EXPECT_EQ(text, expected);
    EXPECT_FALSE(S.QuickAnchorSet);

    S.ShowAsPlot = true;
    EXPECT_EQ(S.QuickMeasureAt(t1, text, t3, t2, 10, 450), 0);
    EXPECT_TRUE(S.QuickAnchorSet);
    EXPECT_EQ(S.QuickAnchorTime, 450);

    S.ShowAsPlot = false;
    CaptureDataValid = false;
    EXPECT_EQ(S.QuickMeasureAt(t1, text, t3, t2, 10, 200), 0);
}

TEST_F(BusSigTest, QuickMeasureOfARunLongerThanTheTimeRange)
{
    C.Times = {-9000000000000000000, 0, 9000000000000000000};
    C.States = {0x10, 0x10, 0x20};
    Load(C);
    Bind(S, 0xFF0);
    QString text, expected;
    int64_t t1 = 0, t2 = 0, t3 = 0;
    ASSERT_EQ(S.QuickMeasureAt(t1, text, t3, t2, 10, 5), 2);
    FormatTimeValueFull(expected, true, TimeAfterData);
    EXPECT_EQ(text, expected);
}

TEST_F(BusSigTest, ValueBoxesCrossAtTheirChanges)
{
    LoadValues(3000, {300, 600, 2500}, {0xA5, 0x3C, 0x11});
    const QImage image = Draw(100, 1000);
    const int upper = 3, lower = 37, middle = 20;
    for (const int x : {210, 510}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(image.pixel(x, middle), kRed);
        EXPECT_NE(image.pixel(x, upper), kRed);
        EXPECT_EQ(image.pixel(x - 4, upper), kRed);
        EXPECT_EQ(image.pixel(x + 4, lower), kRed);
    }
    EXPECT_EQ(image.pixel(800, upper), kRed);
    EXPECT_EQ(image.pixel(800, lower), kRed);
    EXPECT_NE(image.pixel(1015, upper), kRed);
    // Every box carries its value: 00 (from the row's edge), A5, 3C.
    EXPECT_GT(TextPixels(image, 12, 208), 0);
    EXPECT_GT(TextPixels(image, 212, 508), 0);
    EXPECT_GT(TextPixels(image, 512, 1008), 0);
}

TEST_F(BusSigTest, ABoxTooNarrowForItsValueIsCutWithAnEllipsis)
{
    LoadValues(3000, {300, 330, 900}, {0xABC, 0x55, 0});
    S.SetBitMask(0xFFF0);
    S.ProcessCapture();
    const QImage image = Draw(100, 1000, cfBin);
    // The box from x 210 to 240 holds the binary value cut to fit its 26 pixels.
    const QRect box = RectLTRB(212, 3, 238, 37);
    const QFont font = MakeFont(QStringLiteral("Arial"), 8);
    const QString full = QStringLiteral("101010111100");
    ASSERT_GT(QFontMetrics(font, &image).horizontalAdvance(full), box.width());
    const auto reference = [&](const QString &Text, uint32_t Cut) {
        QImage r(1020, 40, QImage::Format_RGB32);
        r.fill(kWhite);
        QPainter p(&r);
        TCanvas c(&p);
        c.Font = font;
        c.FontColor = GetThemeColor(1);
        c.TextRect(box, Text, tfCenter | tfVCenter | tfSingleLine | Cut);
        return r;
    };
    const auto same = [&](const QImage &A, const QImage &B) {
        for (int x = box.left() + 1; x < RectRight(box) - 1; ++x)
            for (int y = box.top() + 3; y < RectBottom(box) - 3; ++y)
                if (A.pixel(x, y) != B.pixel(x, y))
                    return false;
        return true;
    };
    const QString elided = QFontMetrics(font, &image).elidedText(full, Qt::ElideRight, box.width());
    EXPECT_TRUE(elided.endsWith(QChar(0x2026)));
    EXPECT_TRUE(same(image, reference(elided, 0)));
    EXPECT_FALSE(same(image, reference(full, 0))); // merely clipped
    // The wide box after it shows its value in full, in the radix asked for.
    EXPECT_GT(TextPixels(image, 245, 795), 0);
}

TEST_F(BusSigTest, ValuesChangingFasterThanTwoPixelsAreOneHatchedBlock)
{
    // Ten ticks per pixel; the value changes every entry from 2000 to 2015.
    std::vector<int32_t> at;
    std::vector<int64_t> values;
    for (int32_t i = 2000; i <= 2015; ++i) {
        at.push_back(i);
        values.push_back(i & 0xFF);
    }
    at.push_back(6000);
    values.push_back(0x77);
    LoadValues(9000, at, values);
    const QImage image = Draw(0, 10000);
    // Block from x 210 to about 213: cross-hatched, no text.
    int red = 0, white = 0;
    for (int x = 210; x <= 213; ++x)
        for (int y = 5; y < 35; ++y) {
            red += image.pixel(x, y) == kRed;
            white += image.pixel(x, y) == kWhite;
        }
    EXPECT_GT(red, 10);
    EXPECT_GT(white, 10);
    EXPECT_EQ(TextPixels(image, 209, 216), 0);
    // Boxes on both sides carry their values.
    EXPECT_GT(TextPixels(image, 20, 200), 0);
    EXPECT_GT(TextPixels(image, 220, 600), 0);
}

TEST_F(BusSigTest, NoDataAndTypeIcon)
{
    QImage image = Draw(0, 1000);
    EXPECT_EQ(image.pixel(16, 20), ToQColor(GetThemeColor(4)).rgb());

    QImage icon(40, 20, QImage::Format_RGB32);
    icon.fill(0xFF00FF00);
    {
        QPainter p(&icon);
        S.DrawTypeIcon(p, QRect(0, 0, 40, 20));
    }
    EXPECT_EQ(icon.pixel(2, 10), 0xFF000000);                             // frame
    EXPECT_TRUE(icon.pixel(20, 9) == kRed || icon.pixel(20, 10) == kRed); // the crossing
    EXPECT_EQ(icon.pixel(5, 6), kRed);                                    // upper line on the left
    // The lower line lies 4 above the inset box's bottom edge (exclusive, at 18).
    EXPECT_EQ(icon.pixel(5, 14), kRed);
    EXPECT_EQ(icon.pixel(5, 13), kWhite);
    EXPECT_EQ(icon.pixel(10, 10), kWhite); // background inside
}

TEST_F(BusSigTest, TheManagerMakesBusesForBothBusCodes)
{
    for (const uint8_t code : {SIGTYPE_BUS, SIGTYPE_BUSPLOT}) {
        const TSignalKind *kind = FindSignalKind(code);
        ASSERT_TRUE(kind && kind->Create);
        const std::unique_ptr<TSignal> s = kind->Create(true, QString());
        EXPECT_EQ(s->GetSigType(), 1);
        EXPECT_TRUE(s->HasPlots());
    }
}
