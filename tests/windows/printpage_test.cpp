/*
 * Checks how a printed or exported page is measured, laid out and drawn. Page settings go into
 * ComposePageLayout, which returns named rectangles, and RenderPageImage then draws into those
 * same rectangles. Other tests cover the size of an image page, the height of the comment block,
 * the preview box and the header texts. Sizes are in dots of the target resolution, so the
 * expected numbers follow from the dpi as well as from the inputs.
 */
#include "windows/printpage.h"

#include <QFontMetrics>
#include <QPainter>
#include <gtest/gtest.h>

namespace kel {
namespace {

// With page and screen both at 100 dpi, one window pixel is one page dot, and the margin is an
// eighth of an inch before rounding. Tests change single fields from here.
TPageSetup letterAt100()
{
    TPageSetup s;
    s.W = 1100;
    s.H = 850;
    s.Hdpi = s.Vdpi = 100;
    s.ScreenDpi = 100;
    s.FontHeight = 20;
    return s;
}

TEST(PrintPage, WindowImageIsCentredAtItsSizeOrFittedWithItsAspect)
{
    // Margins Round(12.5) = 12 (halves to even); header bottom 12 + 2 x 20 = 52; room
    // 1052 x 762.
    struct Case
    {
        const char *Name;
        QSize Image;
        double ScreenDpi;
        QRect Expected;
    } cases[] = {
        {"small stays natural", {200, 100}, 100, QRect(450, 395, 200, 100)},
        {"screen pixels grow to page dots", {200, 100}, 50, QRect(350, 345, 400, 200)},
        {"wide is fitted to the width", {3000, 1000}, 100, QRect(24, 270, 1052, 351)},
        {"tall is fitted to the height", {500, 2000}, 100, QRect(455, 64, 191, 762)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TPageSetup s = letterAt100();
        s.WindowImage = c.Image;
        s.ScreenDpi = c.ScreenDpi;
        const TPageLayout l = ComposePageLayout(s);
        EXPECT_EQ(l.Mx, 12);
        EXPECT_EQ(l[prHeader], QRect(12, 12, 1076, 40));
        EXPECT_EQ(l[prPrintable], QRect(12, 12, 1076, 826));
        EXPECT_EQ(l[prImage], c.Expected);
    }
}

TEST(PrintPage, CommentBlockTakesItsShareOrStartsRightBelowTheHeader)
{
    struct Case
    {
        const char *Name;
        int H, FontHeight;
        double Portion;
        bool Measured;
        int MeasuredHeight;
        int CommentTop;
    } cases[] = {
        {"20 percent", 850, 20, 0.2, false, 0, 668},
        {"by line count", 850, 20, 1.0, true, 120, 718},
        // 50 % of 150 = 75 would reach into the header (bottom 92): cut to start there.
        {"50 percent on a short page", 150, 40, 0.5, false, 0, 92},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TPageSetup s = letterAt100();
        s.H = c.H;
        s.FontHeight = c.FontHeight;
        s.Comments = true;
        s.Portion = c.Portion;
        s.UseMeasured = c.Measured;
        s.MeasuredComment = c.MeasuredHeight;
        s.WindowImage = QSize(100, 50);
        const TPageLayout l = ComposePageLayout(s);
        const int bottom = c.H - 12;
        EXPECT_EQ(l[prComment], QRect(12, c.CommentTop, 1076, bottom - c.CommentTop));
        EXPECT_EQ(l[prCommentTitle], QRect(12, c.CommentTop, 1076, c.FontHeight));
        // The text sits one margin inside the block and below the title line. In the first case
        // its top is 668 + 20 + 12 = 700 and its height 170 - 20 - 24 = 126.
        EXPECT_EQ(l[prCommentText], QRect(24, c.CommentTop + c.FontHeight + 12, 1052,
                                          bottom - c.CommentTop - c.FontHeight - 24));
        // The image stays between the header and the comments.
        EXPECT_GE(l[prImage].top(), l[prHeader].bottom());
        EXPECT_LE(l[prImage].bottom(), c.CommentTop);
    }
}

TEST(PrintPage, ImagePageFollowsContentOrTheScaledMonitor)
{
    TImagePageInput in;
    in.WindowImage = QSize(300, 200);
    in.ScreenDpi = 96;
    in.Monitor = QSize(1920, 1080);
    const int fh = QFontMetrics(PageFont(12, 96)).height();
    // The two ways to get the line height have to agree, or a page sized with one would not fit
    // text drawn with the other.
    EXPECT_EQ(fh, PageFontCellHeight(12, 96));

    TImagePage p = ImagePageSize(in);
    // A quarter inch at the screen's resolution on each side, plus the header.
    EXPECT_EQ(p.W, 300 + 48);
    EXPECT_EQ(p.H, 4 * 12 + 2 * fh + 200);
    EXPECT_EQ(p.Dpi, 96);

    in.Comments = true;
    in.Portion = 0.5;
    p = ImagePageSize(in);
    const int base = 4 * 12 + 2 * fh + 200;
    // The portion is taken from the page without comments and then added to it, so half of the
    // base makes the page one and a half times as high.
    EXPECT_EQ(p.MeasuredComment, PageRound(0.5 * base));
    EXPECT_EQ(p.H, base + p.MeasuredComment);
    EXPECT_TRUE(p.UseMeasured);

    in.Comments = false;
    // Without FitContent the window's size no longer matters. The monitor's 1920 x 1080 times 1.5
    // gives 2880 x 1620, and the dpi grows alike from 96 to 144, so the text keeps its proportion
    // to the page.
    in.FitContent = false;
    in.Scale = 1.5;
    in.Orientation = 1;
    p = ImagePageSize(in);
    EXPECT_EQ(QSize(p.W, p.H), QSize(1620, 2880)); // the monitor upright, times 1.5
    EXPECT_EQ(p.Dpi, 144);
    in.Orientation = 0;
    p = ImagePageSize(in);
    EXPECT_EQ(QSize(p.W, p.H), QSize(2880, 1620));
}

TEST(PrintPage, CommentsByLineCountGrowOnlyWithLinesWithoutWordWrap)
{
    const QFont f = PageFont(12, 96);
    const int line = QFontMetrics(f).height();
    const int one = MeasureCommentHeight(QStringLiteral("short"), f, 400, 96, false);
    // One line for the title, one for the text, and two margins of an eighth of an inch, 12 dots
    // each at 96 dpi.
    EXPECT_EQ(one, line + line + 2 * 12);
    EXPECT_EQ(MeasureCommentHeight(QString(300, QLatin1Char('w')), f, 400, 96, false), one);
    const QString longLine(300, QLatin1Char('w'));
    const int three = MeasureCommentHeight(QStringLiteral("a\nb\nc"), f, 400, 96, false);
    // This is a lower bound because a font may add leading between lines.
    EXPECT_GE(three, one + 2 * line);
    EXPECT_EQ(MeasureCommentHeight(longLine + "\n" + longLine + "\nc", f, 400, 96, false), three);
    // With word wrap the long text takes more lines.
    EXPECT_GT(MeasureCommentHeight(QStringLiteral("word ").repeated(100), f, 400, 96, true), one);
}

TEST(PrintPage, PreviewBoxPlacement)
{
    struct Case
    {
        const char *Name;
        QSize Panel;
        int W, H, Mode;
        QRect Expected;
    } cases[] = {
        {"fit to height", {600, 400}, 1100, 850, 0, QRect(73, 25, 453, 350)},
        {"fit to width", {600, 900}, 1100, 850, 0, QRect(25, 25, 550, 425)},
        {"width, taller than the panel", {600, 400}, 1100, 850, 1, QRect(25, 25, 550, 425)},
        {"width, centred", {600, 900}, 1100, 850, 1, QRect(25, 237, 550, 425)},
        {"actual size, larger than the panel", {600, 400}, 1100, 850, 2, QRect(25, 25, 1100, 850)},
        {"actual size, centred", {600, 400}, 200, 100, 2, QRect(200, 150, 200, 100)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(PlacePreviewBox(c.Panel, c.W, c.H, c.Mode, false), c.Expected);
    }
    // With the last argument true the panel and the mode are ignored, and the page lies at the
    // origin in its full size.
    EXPECT_EQ(PlacePreviewBox({600, 400}, 1100, 850, 0, true), QRect(0, 0, 1100, 850));
}

TEST(PrintPage, RenderedPageShowsFrameCommentTitleAndImage)
{
    TPageSetup s = letterAt100();
    s.Comments = true;
    s.Portion = 0.2;
    s.WindowImage = QSize(200, 100);
    const TPageLayout l = ComposePageLayout(s);
    QImage window(200, 100, QImage::Format_RGB32);
    window.fill(QColor(10, 200, 30));
    QImage page(s.W, s.H, QImage::Format_RGB32);
    TPageContent content;
    content.Comment = QStringLiteral("A comment");
    RenderPageImage(page, l, s, content, PageFont(12, 100), window, 1);
    EXPECT_EQ(page.pixelColor(2, 2), QColor(Qt::white));
    EXPECT_EQ(page.pixelColor(12, 400), QColor(Qt::black)); // printable frame
    EXPECT_EQ(page.pixelColor(l[prImage].center()), QColor(10, 200, 30));
    const QRect title = l[prCommentTitle];
    // Sampled close to the right end of the title bar, away from the title text, so that the pixel
    // shows the background.
    EXPECT_EQ(page.pixelColor(title.right() - 3, title.center().y()), QColor(Qt::gray));
    // The width scales with the resolution: 2 x 300 / 96 = 6.25 gives 6, and 2 x 72 / 96 = 1.5
    // gives 2.
    EXPECT_EQ(ScaledPenWidth(2, 300, 96), 6);
    EXPECT_EQ(ScaledPenWidth(2, 72, 96), 2);
}

// A header with room for its texts shows them whole, at every font size and resolution; only
// a header too narrow cuts the last of them short.
TEST(PrintPage, HeaderTextsAreWholeWhenThereIsRoom)
{
    TPageContent c;
    c.Maker = QStringLiteral("Quorbanix Kelmorat");
    c.Model = QStringLiteral("KMC50 (250 Msps / 36 Channels)");
    c.PrintTime = QStringLiteral("27 Dec 2026 17:36:21");
    c.Capture = QStringLiteral("<No Capture Displayed>");
    c.CaptureDate = QStringLiteral("27 Dec 2026, 05:56:02 (182 ms)");
    c.ProjectFile = QStringLiteral("new.kmdat");
    c.ProjectValue = QStringLiteral("/home/user/Documents/Quorbanix/Kelmorat/Captures");
    for (const double dpi : {96.0, 100.0, 300.0, 600.0, 1200.0})
        for (const int points : {10, 12, 14, 20, 32}) {
            SCOPED_TRACE(testing::Message() << points << " pt at " << dpi << " dpi");
            const QFont font = PageFont(points, dpi);
            // A small bitmap does: what lies outside it is clipped, not measured differently.
            QImage page(200, 100, QImage::Format_RGB32);
            QPainter p(&page);
            p.setFont(font);
            // DrawPageHeader returns the seven texts as they were drawn, after any shortening, so
            // the test can look for the ellipsis (U+2026) without reading pixels. The rectangle is
            // 40 inches wide, which leaves room even at 32 points.
            const QStringList drawn = DrawPageHeader(p, QRect(0, 0, int(40 * dpi), int(dpi)), c);
            ASSERT_EQ(drawn.size(), 7);
            for (const QString &t : drawn)
                EXPECT_FALSE(t.contains(QChar(0x2026))) << t.toStdString();
        }
    QImage narrow(2000, 60, QImage::Format_RGB32);
    QPainter p(&narrow);
    p.setFont(PageFont(12, 96));
    const QStringList whole = DrawPageHeader(p, QRect(0, 0, 2000, 60), c);
    // The same texts and font in 600 dots instead of 2000: the first text stays whole, and the
    // last one gives way.
    const QStringList cut = DrawPageHeader(p, QRect(0, 0, 600, 60), c);
    EXPECT_EQ(cut.first(), whole.first());
    EXPECT_NE(cut.last(), whole.last());
}

} // namespace
} // namespace kel
