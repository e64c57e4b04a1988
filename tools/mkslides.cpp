// Writes the getting-started slide show into a folder (the program's "helpslides" folder):
// the catalogue slides.ini, the slides slide[0].jpg .. slide[n-1].jpg and noslide.jpg, all
// drawn here.
// Usage: mkslides <folder>   (runs offscreen)

#include "core/canvas.h"
#include "core/inifile.h"
#include "core/jpegwriter.h"

#include <QDir>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

// The drawing code places most things at fixed pixel positions within these 480 by 200 pixels:
// text from x 16 to 306, the picture from x 318 to 464. Changing either constant resizes the
// image, its background and the catalogue entries, but moves neither text nor picture.
constexpr int SlideWidth = 480;
constexpr int SlideHeight = 200;

// One slide's content. The strings are read as Latin-1 when drawn, so they must stay within that
// character set.
struct Slide
{
    const char *title;
    const char *lines[4];
    // Selects the branch in drawSlide; a value outside 1 to 4 falls back to the waveform.
    int picture; // 0 waveform, 1 analyser, 2 trigger, 3 decoded frames, 4 history strip
};

// The position in this table is the slide's number, both in its file name and in its catalogue
// key, so reordering entries renumbers the slides. The count is taken from the table's size.
const Slide Slides[] = {
    {"Welcome",
     {"Kelmorat captures and shows the signals", "of your KMC and KME logic analysers.",
      "Use the arrows to page through these hints;", "they turn by themselves every 10 seconds."},
     0},
    {"Connect an Analyzer",
     {"Plug the analyser into a USB port.", "The status at the top right shows its state",
      "once the analyser is found. Without one,", "projects and captures still open."},
     1},
    {"Define Signals",
     {"Configure > Signals groups channels into", "named signals: single lines, buses and",
      "merged signals. The + button of the", "main bar adds one at once."},
     0},
    {"Set a Trigger",
     {"Configure > Triggers chooses when a capture", "starts: always, never, a simple pattern",
      "or an advanced sequence drawn as a", "schematic of match units."},
     2},
    {"Run a Capture",
     {"Press Run for one capture, or Auto Run to", "capture again and again. Stop ends a run;",
      "the capture is expanded and drawn in the", "waveform views."},
     0},
    {"Explore the Waveforms",
     {"Roll the mouse wheel to zoom and drag to", "scroll. Place markers with the mouse and",
      "read times and deltas at once. Split the", "view to compare two places."},
     0},
    {"Decode Protocols",
     {"A decoded signal turns serial, SPI, I2C,", "CAN and other buses into frames and fields,",
      "shown in the waveform and listed in the", "decoded-list window."},
     3},
    {"Capture History",
     {"Every capture is kept beside the project.", "Step back through the history with the",
      "bar at the bottom, bookmark the captures", "that matter and search them all."},
     4},
};

// Fills the whole image, which has to come first: a new QImage holds uninitialised pixels, and
// anything painted earlier would be covered.
void drawBackground(QPainter &P)
{
    QLinearGradient g(0, 0, 0, SlideHeight);
    g.setColorAt(0, QColor(24, 44, 70));
    g.setColorAt(1, QColor(10, 18, 30));
    P.fillRect(0, 0, SlideWidth, SlideHeight, g);
}

// Draws three square waves over a vertical grid, one per third of the height. Each row must be
// taller than 14 pixels, or its low level would no longer lie below its high one.
void drawWaveform(QPainter &P, const QRectF &R)
{
    P.setPen(QPen(QColor(50, 80, 110), 1));
    for (qreal x = R.left(); x <= R.right(); x += 16)
        P.drawLine(QPointF(x, R.top()), QPointF(x, R.bottom()));
    const QColor colours[] = {QColor(90, 220, 120), QColor(250, 200, 70), QColor(100, 170, 250)};
    // Sixteen levels per row, sent from the lowest bit upwards: the first pattern ends in 0010, so
    // its trace starts low, high, low, low.
    const unsigned patterns[] = {0b0110100110110010u, 0b0011110000111100u, 0b0101010101010101u};
    const qreal rowH = R.height() / 3;
    for (int ch = 0; ch < 3; ++ch) {
        // With the full 140 pixel height a row is about 46.7 high: the high level lies 6 below its
        // top and the low level about 32.7 further down, leaving 8 free before the next row.
        const qreal hi = R.top() + ch * rowH + 6;
        const qreal lo = hi + rowH - 14;
        QPainterPath path;
        // Starting at the level of bit 0 keeps a false edge from appearing at the left border.
        qreal y = (patterns[ch] & 1u) ? hi : lo;
        path.moveTo(R.left(), y);
        const qreal step = R.width() / 16;
        for (int i = 0; i < 16; ++i) {
            const qreal ny = (patterns[ch] >> i) & 1u ? hi : lo;
            const qreal x = R.left() + i * step;
            // Holds the old level up to the bit boundary, then steps vertically to the new one;
            // between equal bits the second segment has no length.
            path.lineTo(x, y);
            path.lineTo(x, ny);
            y = ny;
        }
        // Gives the last bit its width, since the loop stops at that bit's left boundary.
        path.lineTo(R.right(), y);
        P.setPen(QPen(colours[ch], 2));
        // A brush would fill the area enclosed by the open path.
        P.setBrush(Qt::NoBrush);
        P.drawPath(path);
    }
}

void drawAnalyser(QPainter &P, const QRectF &R)
{
    // The body ends 50 pixels before the right edge, which leaves room for leads of 22 pixels and
    // clips of 26 with a margin of 2.
    const QRectF body(R.left() + 10, R.top() + 40, R.width() - 60, 70);
    P.setPen(QPen(QColor(20, 20, 20), 1.5));
    P.setBrush(QColor(80, 100, 125));
    P.drawRoundedRect(body, 8, 8);
    P.setBrush(QColor(90, 230, 110));
    P.drawEllipse(QPointF(body.right() - 14, body.top() + 12), 5, 5);
    P.setPen(QPen(QColor(70, 70, 70), 3));
    P.setBrush(Qt::NoBrush);
    QPainterPath usb;
    usb.moveTo(body.left(), body.center().y());
    usb.cubicTo(body.left() - 20, body.center().y(), R.left(), R.top() + 20, R.left() + 4, R.top());
    P.drawPath(usb);
    for (int k = 0; k < 2; ++k) {
        const qreal y = body.top() + 18 + k * 34;
        P.drawLine(QPointF(body.right(), y), QPointF(R.right() - 28, y));
        P.setPen(QPen(QColor(20, 20, 20), 1));
        P.setBrush(QColor(40, 40, 40));
        P.drawRoundedRect(QRectF(R.right() - 28, y - 9, 26, 18), 2, 2);
        // Restores the lead's pen for the next pass, because the clip was outlined with a thinner,
        // darker one.
        P.setPen(QPen(QColor(70, 70, 70), 3));
        P.setBrush(Qt::NoBrush);
    }
}

void drawTrigger(QPainter &P, const QRectF &R)
{
    P.setPen(QPen(QColor(200, 210, 230), 1.5));
    P.setBrush(QColor(40, 70, 100));
    const QRectF a(R.left(), R.top() + 20, 50, 30);
    const QRectF b(R.left(), R.top() + 90, 50, 30);
    // The gate's centre lies midway between the two boxes, so the input lines run in
    // symmetrically, 12 pixels from its top and bottom.
    const QRectF gate(R.left() + 80, R.top() + 50, 40, 40);
    for (const QRectF &r : {a, b})
        P.drawRect(r);
    P.drawRoundedRect(gate, 12, 12);
    P.drawLine(QPointF(a.right(), a.center().y()), QPointF(gate.left(), gate.top() + 12));
    P.drawLine(QPointF(b.right(), b.center().y()), QPointF(gate.left(), gate.bottom() - 12));
    P.setPen(QPen(QColor(250, 200, 70), 2));
    P.drawLine(QPointF(gate.right(), gate.center().y()), QPointF(R.right(), gate.center().y()));
    P.setFont(kel::MakeFont(QStringLiteral("Arial"), 8, true));
    P.setPen(QColor(230, 235, 245));
    P.drawText(a, Qt::AlignCenter, QStringLiteral("A = 5"));
    P.drawText(b, Qt::AlignCenter, QStringLiteral("B rise"));
    P.drawText(gate, Qt::AlignCenter, QStringLiteral("AND"));
}

// Sets four labelled boxes below a waveform limited to 80 pixels in height. The waveform's
// patterns are fixed and not derived from the labels.
void drawFrames(QPainter &P, const QRectF &R)
{
    drawWaveform(P, QRectF(R.left(), R.top(), R.width(), 80));
    P.setFont(kel::MakeFont(QStringLiteral("Courier"), 8, true));
    const char *fields[] = {"Start", "0x41", "0x6B", "Stop"};
    qreal x = R.left();
    for (const char *f : fields) {
        // Each box takes a quarter of the width less a gap of 4: at 146 pixels the boxes start
        // 36.5 apart and are 32.5 wide.
        const QRectF box(x, R.top() + 96, R.width() / 4 - 4, 22);
        P.setPen(QPen(QColor(100, 170, 250), 1));
        P.setBrush(QColor(30, 60, 95));
        P.drawRoundedRect(box, 6, 6);
        P.setPen(QColor(230, 235, 245));
        P.drawText(box, Qt::AlignCenter, QLatin1String(f));
        x += R.width() / 4;
    }
}

// Draws a strip of eight cells, the sixth highlighted and the third marked with a dot above it.
// Pen and brush are set anew for each cell, so the dot's red does not carry over.
void drawHistory(QPainter &P, const QRectF &R)
{
    for (int i = 0; i < 8; ++i) {
        const QRectF cell(R.left() + i * (R.width() / 8), R.top() + 50, R.width() / 8 - 3, 40);
        P.setPen(QPen(QColor(20, 20, 20), 1));
        P.setBrush(i == 5 ? QColor(250, 200, 70) : QColor(60, 90, 120));
        P.drawRect(cell);
        if (i == 2) {
            P.setBrush(QColor(230, 80, 80));
            P.drawEllipse(QPointF(cell.center().x(), cell.top() - 8), 4, 4);
        }
    }
}

// Paints background, title, rule, text and picture in that order. The four text rows start at y
// 56, 82, 108 and 134, so the last ends at 158.
QImage drawSlide(const Slide &S)
{
    QImage img(SlideWidth, SlideHeight, QImage::Format_RGB888);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    drawBackground(p);
    p.setPen(QColor(250, 250, 255));
    p.setFont(kel::MakeFont(QStringLiteral("Arial"), 16, true));
    p.drawText(QRectF(16, 10, 290, 32), Qt::AlignLeft | Qt::AlignVCenter, QLatin1String(S.title));
    p.setPen(QPen(QColor(250, 200, 70), 2));
    p.drawLine(16, 44, 140, 44);
    p.setFont(kel::MakeFont(QStringLiteral("Arial"), 10));
    p.setPen(QColor(215, 225, 240));
    for (int i = 0; i < 4; ++i)
        p.drawText(QRectF(16, 56 + i * 26, 290, 24), Qt::AlignLeft | Qt::AlignVCenter,
                   QLatin1String(S.lines[i]));
    const QRectF art(318, 30, 146, 140);
    switch (S.picture) {
    case 1:
        drawAnalyser(p, art);
        break;
    case 2:
        drawTrigger(p, art);
        break;
    case 3:
        drawFrames(p, art);
        break;
    case 4:
        drawHistory(p, art);
        break;
    default:
        drawWaveform(p, art);
        break;
    }
    return img;
}

// Makes the stand-alone picture at the same size and on the same background as the slides.
QImage drawNoSlide()
{
    QImage img(SlideWidth, SlideHeight, QImage::Format_RGB888);
    QPainter p(&img);
    drawBackground(p);
    p.setPen(QColor(215, 225, 240));
    p.setFont(kel::MakeFont(QStringLiteral("Arial"), 14, true));
    p.drawText(img.rect(), Qt::AlignCenter, QStringLiteral("This hint has no picture yet"));
    return img;
}

} // namespace

int main(int argc, char **argv)
{
    // Qt needs the application object before fonts can be used for drawing text.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkslides <folder>\n");
        return 2;
    }
    // The trailing slash lets the file names below be appended directly.
    const QString folder = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "mkslides: cannot create %s\n", argv[1]);
        return 1;
    }
    try {
        // One set of options serves every picture, so all share the same quality.
        kel::TJpegOptions jpeg;
        jpeg.Quality = 90;
        jpeg.Progressive = false;
        kel::IniFile ini;
        const QString init = QStringLiteral("init");
        ini.WriteString(init, QStringLiteral("subject"), QStringLiteral("Getting Started"));
        ini.WriteInteger(init, QStringLiteral("slidewidth"), SlideWidth);
        ini.WriteInteger(init, QStringLiteral("slideheight"), SlideHeight);
        ini.WriteInteger(init, QStringLiteral("slidecount"), int64_t(std::size(Slides)));
        // Numbering starts at zero: eight slides give a count of 8 and a last index of 7.
        ini.WriteInteger(init, QStringLiteral("lastindex"), int64_t(std::size(Slides)) - 1);
        // The same index forms the title's key and the file name, so key 0 belongs to
        // slide[0].jpg.
        for (size_t i = 0; i < std::size(Slides); ++i) {
            ini.WriteString(QStringLiteral("slide"), QString::number(i),
                            QLatin1String(Slides[i].title));
            kel::SaveJpeg(drawSlide(Slides[i]), folder + QStringLiteral("slide[%1].jpg").arg(i),
                          jpeg);
        }
        kel::SaveJpeg(drawNoSlide(), folder + QStringLiteral("noslide.jpg"), jpeg);
        // The catalogue is collected in memory and written last, so an exception while drawing or
        // saving a picture leaves slides.ini untouched.
        if (!ini.Save(folder + QStringLiteral("slides.ini"))) {
            std::fprintf(stderr, "mkslides: cannot write slides.ini\n");
            return 1;
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "mkslides: %s\n", e.what());
        return 1;
    }
    return 0;
}
