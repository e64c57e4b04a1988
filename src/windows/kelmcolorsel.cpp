/*
 * Lets the user pick a colour and reports each new one to a callback while the dialog is open.
 * BuildMaps paints the map and the grey strip into shared bitmaps, and hovering or clicking reads
 * the colour back from their pixels. Going the other way, Locate searches the same pixels for a
 * given colour to place the markers and, if the map has no near match, offers two substitutes.
 * SetNewColor is the single path by which a chosen colour becomes the new one, while ShowPreview
 * changes just the preview. The bitmaps must exist before the dialog is constructed, and the
 * callback must be set before SetInitialColor.
 */
#include "windows/kelmcolorsel.h"

#include "core/canvas.h"
#include "core/dialogtypes.h"
#include "core/themes.h"
#include "coreui/animateman.h"
#include "coreui/formpos.h"
#include "coreui/kmframeline.h"
#include "coreui/themebutton.h"

#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace kel {

namespace {

constexpr TColor InitialGrey = 0x808080;
constexpr int ClientWidth = 529;
constexpr int ClientHeight = 363;

int32_t Round(double V)
{
    // In the default rounding mode, halves go to the even neighbour: 49.5 becomes 50, but 2.5
    // becomes 2.
    return static_cast<int32_t>(std::nearbyint(V));
}

int32_t Channel(TColor C, int32_t Index)
{
    return Index == 0 ? GetRValue(C) : Index == 1 ? GetGValue(C) : GetBValue(C);
}

TColor PixelAt(const QImage &Image, int X, int Y)
{
    // Three bytes per pixel are assumed and no bounds are checked, so callers test format and
    // position first.
    const uchar *p = Image.constScanLine(Y) + 3 * X;
    return RGBColor(p[0], p[1], p[2]);
}

void FillImage(QImage &Image, TColor Color)
{
    Image.fill(ToQColor(Color));
}

// Keeps a shared work bitmap at the size of its box, 24 bits per pixel.
void FitWorkBitmap(QImage &Image, const QSize &Size)
{
    // A new image has undefined pixels and the old content is lost, so the caller has to paint it
    // completely afterwards.
    if (Image.size() != Size || Image.format() != QImage::Format_RGB888)
        Image = QImage(Size, QImage::Format_RGB888);
}

QLabel *MakeLabel(QWidget *Parent, const QString &Text, int X, int Y)
{
    auto *l = new QLabel(Text, Parent);
    l->move(X, Y);
    l->adjustSize();
    return l;
}

} // namespace

// Compares the three pairwise differences. The largest is the sum of the other two, so they can
// all be equal only when all are zero; that grey case gives -1. A tie between the two smallest
// still picks a pair: (10, 20, 30) has differences 10, 10 and 20 and gives 0.
int32_t ClosestChannelPair(int32_t R, int32_t G, int32_t B)
{
    const int32_t d1 = std::abs(R - G);
    const int32_t d2 = std::abs(G - B);
    const int32_t d3 = std::abs(B - R);
    int32_t choice = -1;
    int32_t minimum = INT32_MAX;
    if (d1 < d2) {
        choice = 2;
        minimum = d1;
    }
    if (d2 < d3 && d2 < minimum) {
        choice = 0;
        minimum = d2;
    }
    if (d3 < d1 && d3 < minimum)
        choice = 1;
    return choice;
}

int32_t DominantChannel(int32_t R, int32_t G, int32_t B)
{
    // Green and blue are compared first, without looking at red: (200, 10, 20) gives 2. Equal
    // values fall through, so a grey gives 0.
    if (G < B)
        return 2;
    if (R < G)
        return 1;
    return 0;
}

void FillMapBand(QImage &Map, int32_t X0, int32_t Width, int32_t Ramp)
{
    const int32_t H = Map.height();
    if (H <= 0 || Map.format() != QImage::Format_RGB888)
        return;
    // The level change per pixel comes from the height and is used in both directions, so one
    // pixel right or down is the same step. At 170 rows it is about 1.506.
    const double step = 256.0 / H;
    const int32_t rampLimit = Round(255 - step);
    int32_t falling = 255;
    int32_t k = H - 2;
    for (int32_t y = 0; y < H; ++y) {
        uchar *line = Map.scanLine(y);
        int32_t ramp = 0;
        for (int32_t i = 0; i < Width; ++i) {
            const int32_t x = X0 + i;
            // Columns outside the map are skipped, but the ramp still advances, so a band that is
            // cut off keeps its levels in place.
            if (x >= 0 && x < Map.width()) {
                for (int32_t c = 0; c < 3; ++c)
                    line[3 * x + c] = static_cast<uchar>(c == Ramp ? ramp : falling);
            }
            // Once past the limit the ramp stays where it is. With 170 rows the limit is 253:
            // column 168 holds 253, column 169 gets 254, and any further column keeps 254.
            if (ramp <= rampLimit)
                ramp = std::min(Round((i + 1) * step), 255);
        }
        // Sets the level for the next row. With 170 rows, row 0 has 255, row 1 has 253 (168 steps)
        // and the last row reaches 0.
        if (falling >= step)
            falling = std::clamp(Round(k * step), 0, 255);
        --k;
    }
}

Tkelmcolor::Tkelmcolor(QWidget *Parent)
    : QDialog(Parent, Qt::Dialog | Qt::FramelessWindowHint), m_old(InitialGrey), m_new(InitialGrey),
      m_preview(InitialGrey), m_choice1(InitialGrey), m_choice2(InitialGrey)
{
    setObjectName(QStringLiteral("kelmcolor"));
    setWindowTitle(QStringLiteral("Choose a Color"));
    setFixedSize(ClientWidth, ClientHeight);
    QFont f(MapFontName(QStringLiteral("Arial")));
    f.setPixelSize(11);
    f.setBold(true);
    setFont(f);

    auto *panel2 = new QWidget(this);
    panel2->setGeometry(1, 1, ClientWidth - 2, 25);
    TitleText = MakeLabel(panel2, QStringLiteral("  Choose a Color:"), 4, 5);
    TitleText->setMinimumWidth(400);
    Bclose = new Tthemeclosex(panel2);
    Bclose->resize(20, 20);
    Bclose->move(panel2->width() - 24, 3);
    Bclose->setToolTip(QStringLiteral("Cancel"));
    Bclose->OnClick = [this] { reject(); };

    // The map and the grey strip: a marked picture that previews on hover and picks on a click.
    const auto wireSurface = [this](TOurPaintBox *Box, bool Map) {
        Box->setCursor(Qt::CrossCursor);
        Box->setMouseTracking(true);
        Box->OnPaint = [this, Box, Map](QPainter &P) {
            PaintMarked(Box, P, Map ? TitleWorkBitmap : CaptionWorkBitmap,
                        Map ? m_mapMarker : m_greyMarker);
        };
        // Hovering touches the preview alone; the new colour and its callback wait for the click.
        Box->OnMouseMove = [this, Map](QWidget *, Qt::KeyboardModifiers, int X, int Y) {
            ShowPreview(Map ? MapColorAt({X, Y}) : GreyColorAt({X, Y}));
            previewbox->update();
        };
        Box->OnMouseUp = [this, Map](QWidget *, Qt::MouseButton Button, Qt::KeyboardModifiers,
                                     int X, int Y) {
            if (Button == Qt::LeftButton)
                PickAt(Map, X, Y);
        };
    };
    colorwheel = new TOurColorBox(this);
    colorwheel->setGeometry(8, 28, 512, 170);

    m_examples = new QWidget(this);
    m_examples->setObjectName(QStringLiteral("Panexamples"));
    m_examples->setGeometry(8, 202, 512, 156);
    QWidget *ex = m_examples;

    // The order must follow the theme colour indexes, because hint i is attached to the box that
    // shows GetThemeColor(i).
    static constexpr const char *ThemeHints[11] = {
        "Window Background", "Window Text", "Signal Default", "Signal Background",
        "Window Grid Lines", "Marker Text", "Markers",        "Title Bar Text",
        "Title Bar",         "Frame Text",  "Frame"};
    const auto makeBox = [ex](int X, int Y, int W, int H, const char *Hint) {
        auto *b = new TOurPaintBox(ex);
        b->setGeometry(X, Y, W, H);
        b->setFocusPolicy(Qt::NoFocus);
        b->setMouseTracking(true);
        if (Hint)
            b->setToolTip(QLatin1String(Hint));
        return b;
    };
    // A box that previews Color on hover and runs Click on a left click.
    const auto wire = [this](TOurPaintBox *Box, std::function<TColor()> Color,
                             std::function<void()> Click) {
        // Color is a function and not a value, so painting, hovering and clicking each read the
        // current colour, for example m_old after SetInitialColor has changed it.
        Box->OnPaint = [this, Box, Color](QPainter &P) { FillBox(Box, P, Color()); };
        Box->OnMouseMove = [this, Color](QWidget *, Qt::KeyboardModifiers, int, int) {
            ShowPreview(Color());
            previewbox->update();
        };
        Box->OnMouseUp = [Box, Click](QWidget *, Qt::MouseButton Button, Qt::KeyboardModifiers,
                                      int X, int Y) {
            // Qt delivers the release to the box that was pressed, even when the mouse has left
            // it, so the position test lets the user drag off to cancel.
            if (Button == Qt::LeftButton && Box->rect().contains(X, Y))
                Click();
        };
    };

    MakeLabel(ex, QStringLiteral("Copy Theme Color"), 4, 0);
    for (int i = 0; i < 11; ++i) {
        TOurPaintBox *b = makeBox(4 + i * 23, 16, 20, 20, ThemeHints[i]);
        b->setCursor(Qt::PointingHandCursor);
        themebox[size_t(i)] = b;
        // Locate may return a nearby or substitute map colour instead of the theme colour, and
        // that result becomes the new colour.
        wire(
            b, [i] { return GetThemeColor(i); },
            [this, i] { SetNewColor(Locate(GetThemeColor(i), false)); });
    }

    MakeLabel(ex, QStringLiteral("Grayscale Selection"), 323, 0);
    Graybox = new TOurPaintBox(ex);
    Graybox->setGeometry(323, 16, 185, 25);
    wireSurface(colorwheel, true);
    wireSurface(Graybox, false);

    // Old, new and preview colour, each with its R/G/B values to the right.
    const auto values = [ex](int X, std::array<QLabel *, 3> &Labels) {
        static constexpr const char *Names[3] = {"R: ", "G: ", "B: "};
        for (int c = 0; c < 3; ++c) {
            MakeLabel(ex, QLatin1String(Names[c]), X, 64 + 14 * c);
            Labels[size_t(c)] = MakeLabel(ex, QStringLiteral("255"), X + 16, 64 + 14 * c);
            Labels[size_t(c)]->setMinimumWidth(28);
        }
    };
    MakeLabel(ex, QStringLiteral("Old Color"), 4, 48);
    oldbox = makeBox(4, 64, 50, 42, "Copy to New Color");
    values(58, OldValues);
    MakeLabel(ex, QStringLiteral("New Color"), 110, 48);
    selectedbox = makeBox(110, 64, 50, 42, "Reset to Old Color");
    values(164, NewValues);
    MakeLabel(ex, QStringLiteral("Color Preview"), 216, 48);
    previewbox = makeBox(216, 64, 50, 42, nullptr);
    values(270, PreviewValues);
    wire(
        oldbox, [this] { return m_old; }, [this] { TakeOldColor(); });
    // Both boxes run the same action: clicking the old colour copies it, and clicking the new
    // colour resets it, which comes to the same.
    wire(
        selectedbox, [this] { return m_new; }, [this] { TakeOldColor(); });
    // The preview box gets a paint handler but no mouse handlers, as it is just a display.
    previewbox->OnPaint = [this](QPainter &P) { FillBox(previewbox, P, m_preview); };

    labmismatch = MakeLabel(ex, QStringLiteral("!"), 334, 70);
    mismatchbox1 = makeBox(344, 64, 26, 26, "Match Choice #1");
    mismatchbox2 = makeBox(374, 64, 26, 26, "Match Choice #2");
    wire(
        mismatchbox1, [this] { return m_choice1; }, [this] { TakeChoice(m_choice1); });
    wire(
        mismatchbox2, [this] { return m_choice2; }, [this] { TakeChoice(m_choice2); });
    // Hidden explicitly, so the match choices stay away until FindInMap finds that they differ.
    for (QWidget *w : {static_cast<QWidget *>(labmismatch), static_cast<QWidget *>(mismatchbox1),
                       static_cast<QWidget *>(mismatchbox2)})
        w->hide();

    BCancel = new TthemeButton(ex);
    BCancel->setGeometry(340, 118, 80, 28);
    BCancel->SetButtonCaption(QStringLiteral("Cancel"));
    BCancel->setToolTip(QStringLiteral("Cancel Changes and close selector"));
    BCancel->OnClick = [this] { reject(); };
    Bokclose = new TthemeButton(ex);
    Bokclose->setGeometry(428, 118, 80, 28);
    Bokclose->SetButtonCaption(QStringLiteral("OK"));
    Bokclose->setToolTip(QStringLiteral("Accept changes and close selector"));
    Bokclose->OnClick = [this] { accept(); };

    // The outline over everything; presses go through to the form, which drags itself.
    auto *frameLine = new TkmFrameLine(this);
    frameLine->setGeometry(0, 0, ClientWidth, ClientHeight);
    frameLine->raise();

    // Comes last because BuildMaps takes its dimensions from the geometry of colorwheel and
    // Graybox.
    FormCreate();
}

void Tkelmcolor::FormCreate()
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(GetThemeColor(tciFrame)));
    pal.setColor(QPalette::WindowText, ToQColor(GetThemeColor(tciFrameText)));
    setPalette(pal);
    m_anchor = {-1, -1};
    m_mapMarker = {-1, -1};
    m_greyMarker = {-1, -1};
    Tag = -1;
    m_old = m_new = m_preview = InitialGrey;
    // If either bitmap is null, the map and strip rectangles stay empty and the grey ramp has no
    // entries, so the searches below find nothing and place no marker.
    if (!TitleWorkBitmap.isNull() && !CaptionWorkBitmap.isNull())
        BuildMaps();
}

void Tkelmcolor::BuildMaps()
{
    const int32_t W = colorwheel->width();
    const int32_t H = colorwheel->height();
    FitWorkBitmap(TitleWorkBitmap, {W, H});
    FillImage(TitleWorkBitmap, GetThemeColor(tciFrame));
    m_mapRect = {0, 0, W, H};
    const int32_t b = Round(W / 3.0);
    for (int32_t band = 0; band < 3; ++band) {
        // Later bands start one pixel early to make three rounded widths fit. For a width of 512,
        // b is 171 and the bands cover columns 0-170, 170-340 and 341-511; the second overwrites
        // the shared column 170.
        const int32_t x0 = band == 0 ? 0 : band * b - 1;
        m_bands[size_t(band)] = {x0, 0, b, H};
        FillMapBand(TitleWorkBitmap, x0, b, band);
    }

    const int32_t gw = Graybox->width();
    const int32_t gh = Graybox->height();
    FitWorkBitmap(CaptionWorkBitmap, {gw, gh});
    m_greyRect = {0, 0, gw, gh};
    m_greyStep = 256.0 / gw;
    m_greyRamp.assign(size_t(gw), 0);
    // With 185 columns the step is about 1.38, so the ramp runs 0, 1, 3, 4 and skips some levels,
    // such as 2. FindInGreys has to allow for these gaps.
    for (int32_t i = 0; i < gw; ++i)
        m_greyRamp[size_t(i)] = std::min(Round(i * m_greyStep), 255);
    for (int32_t y = 0; y < gh; ++y) {
        uchar *line = CaptionWorkBitmap.scanLine(y);
        for (int32_t i = 0; i < gw; ++i)
            std::fill_n(line + 3 * i, 3, static_cast<uchar>(m_greyRamp[size_t(i)]));
    }
}

TColor Tkelmcolor::MapColorAt(const QPoint &Pt) const
{
    const QImage &m = TitleWorkBitmap;
    // A point outside the bitmap, or a bitmap that is not in the three-byte format, reads as the
    // frame colour.
    if (Pt.x() < 0 || Pt.y() < 0 || Pt.x() >= m.width() || Pt.y() >= m.height() ||
        m.format() != QImage::Format_RGB888)
        return GetThemeColor(tciFrame);
    return PixelAt(m, Pt.x(), Pt.y());
}

TColor Tkelmcolor::GreyColorAt(const QPoint &Pt) const
{
    const QImage &m = CaptionWorkBitmap;
    if (Pt.x() < 0 || Pt.y() < 0 || Pt.x() >= m.width() || Pt.y() >= m.height() ||
        m.format() != QImage::Format_RGB888)
        return GetThemeColor(tciFrame);
    return PixelAt(m, Pt.x(), Pt.y());
}

void Tkelmcolor::SetInitialColor(TColor Color)
{
    Color &= 0xFFFFFF;
    m_old = Color;
    for (int c = 0; c < 3; ++c)
        OldValues[size_t(c)]->setText(QString::number(Channel(Color, c)));
    // Only the markers and match choices follow the map; the colour itself stays exact.
    Locate(Color, false);
    // This already calls OnColorChange, so the receiver hears the opening colour once before the
    // user has done anything.
    SetNewColor(Color);
    ShowPreview(m_new);
    oldbox->update();
    selectedbox->update();
    previewbox->update();
}

void Tkelmcolor::SetNewColor(TColor Color)
{
    m_new = Color & 0xFFFFFF;
    for (int c = 0; c < 3; ++c)
        NewValues[size_t(c)]->setText(QString::number(Channel(m_new, c)));
    // The preview follows the new colour until the mouse next moves over a box that previews.
    ShowPreview(m_new);
    // Called on each pass, even if the colour is the same as before, and after m_new is stored, so
    // a receiver that asks for NewColor gets the same value.
    if (OnColorChange)
        OnColorChange(m_new, Tag);
    RepaintExamples();
}

void Tkelmcolor::ShowPreview(TColor Color)
{
    // Updates the value and its labels but does not repaint previewbox; callers do that themselves
    // or go through RepaintExamples.
    m_preview = Color & 0xFFFFFF;
    for (int c = 0; c < 3; ++c)
        PreviewValues[size_t(c)]->setText(QString::number(Channel(m_preview, c)));
}

TColor Tkelmcolor::Locate(TColor Color, bool LocateOnly)
{
    Color &= 0xFFFFFF;
    const TColor c = FindInMap(Color, LocateOnly);
    FindInGreys(Color);
    // A grey that has a place on the strip is kept exactly, even if the map holds just a near
    // match. Other colours take what the map search returned.
    return m_greyMarker.x() >= 0 ? Color : c;
}

// Gives the map position for channel values already divided by the level step, that is, in pixels.
// The band's rising channel sets the column, and the mean of the other two sets the height above
// the bottom edge.
QPoint Tkelmcolor::BandPoint(int32_t Band, int32_t H, int32_t G, int32_t K) const
{
    const int32_t W = m_mapRect.width();
    const int32_t Ht = m_mapRect.height();
    switch (Band) {
    case 0:
        return {H, Ht - Round((G + K) / 2.0)};
    case 1:
        return {Round(W / 3.0 + G), Ht - Round((H + K) / 2.0)};
    default:
        return {Round(2.0 * W / 3.0 + K), Ht - Round((G + H) / 2.0)};
    }
}

TColor Tkelmcolor::FindInMap(TColor Color, bool LocateOnly)
{
    const QImage &m = TitleWorkBitmap;
    m_mapMarker = {-1, -1};
    TColor c = Color;
    bool found = false;
    const int32_t W = m_mapRect.width();
    const int32_t H = m_mapRect.height();
    if (H > 0 && m.format() == QImage::Format_RGB888 && m.width() >= W && m.height() >= H) {
        const double step = 256.0 / H;
        // A near match may differ by just under this amount in each channel. With 170 rows it is
        // about 2.5, so a channel of 100 gives the exclusive bounds 97 and 103 and accepts 98 to
        // 102.
        const double t = step + 1;
        int32_t lo[3], hi[3];
        for (int32_t k = 0; k < 3; ++k) {
            lo[k] = Round(Channel(Color, k) - t);
            hi[k] = Round(Channel(Color, k) + t);
        }
        for (int32_t y = 0; y < H; ++y) {
            const uchar *line = m.constScanLine(y);
            for (int32_t x = 0; x < W; ++x) {
                const uchar *p = line + 3 * x;
                const TColor v = RGBColor(p[0], p[1], p[2]);
                if (v == Color) {
                    m_mapMarker = {x, y};
                    c = v;
                    found = true;
                    y = H; // an exact match ends the scan
                    break;
                }
                // The scan goes on after a near match, so without an exact one the last near pixel
                // in row order wins, not the closest.
                if (lo[0] < p[0] && p[0] < hi[0] && lo[1] < p[1] && p[1] < hi[1] && lo[2] < p[2] &&
                    p[2] < hi[2]) {
                    m_mapMarker = {x, y};
                    c = v;
                    found = true;
                }
            }
        }
    }
    // With LocateOnly the choices and their visibility stay untouched, so the user can still
    // switch between them after taking one.
    if (!LocateOnly) {
        m_choice1 = m_choice2 = c;
        if (!found && H > 0) {
            // Example with 170 rows and 512 columns: (200, 190, 50) becomes 133, 126, 33 pixels.
            // Red and green are closest, so choice 1 is read at (374, 40) as (194, 194, 50). Red
            // dominates, so choice 2 is read at (133, 90) as (200, 119, 119). They differ, and
            // both boxes appear.
            const double step = 256.0 / H;
            const int32_t h = Round(GetRValue(Color) / step);
            const int32_t g = Round(GetGValue(Color) / step);
            const int32_t k = Round(GetBValue(Color) / step);
            const int32_t pair = ClosestChannelPair(h, g, k);
            m_choice1 = pair < 0 ? GetThemeColor(tciFrame) : MapColorAt(BandPoint(pair, h, g, k));
            const QPoint p2 = BandPoint(DominantChannel(h, g, k), h, g, k);
            m_choice2 = MapColorAt(p2);
            // The marker and the returned colour follow the second choice, so the two agree on the
            // map.
            m_mapMarker = p2;
            c = m_choice2;
        }
        // After a match both choices equal c, which hides the boxes again. They also stay hidden
        // when both rules lead to the same colour.
        const bool same = m_choice1 == c && m_choice2 == c;
        for (QWidget *w :
             {static_cast<QWidget *>(labmismatch), static_cast<QWidget *>(mismatchbox1),
              static_cast<QWidget *>(mismatchbox2)})
            w->setVisible(!same);
        if (!same) {
            mismatchbox1->update();
            mismatchbox2->update();
        }
    }
    colorwheel->update();
    return c;
}

void Tkelmcolor::FindInGreys(TColor Color)
{
    m_greyMarker = {-1, -1};
    const int32_t r = GetRValue(Color);
    // Colours with unequal channels have no place on the strip and leave its marker cleared.
    if (r == GetGValue(Color) && r == GetBValue(Color)) {
        const int32_t u = Round(m_greyStep + 1);
        const int32_t y = m_greyRect.height() / 2;
        for (size_t i = 0; i < m_greyRamp.size(); ++i) {
            const int32_t level = m_greyRamp[i];
            if (level == r) {
                m_greyMarker = {int32_t(i), y};
                break;
            }
            // Covers levels the ramp skips; the last one close enough wins. With 185 columns u is
            // 2, so level 2 matches column 1 (level 1) and then column 2 (level 3), where the
            // marker stays.
            if (std::abs(level - r) < u)
                m_greyMarker = {int32_t(i), y};
        }
    }
    Graybox->update();
}

bool Tkelmcolor::MatchChoicesShown() const
{
    // isHidden reports the box's own flag, so the answer is right even while the dialog itself is
    // not on screen; isVisible would be false then.
    return !mismatchbox1->isHidden();
}

void Tkelmcolor::FillBox(TOurPaintBox *Box, QPainter &P, TColor Color) const
{
    TCanvas c(&P);
    c.Brush = {Color, false};
    c.Pen = {GetThemeColor(tciFrameText), 1, Qt::SolidLine};
    c.Rectangle(Box->rect());
}

void Tkelmcolor::PaintMarked(TOurPaintBox *Box, QPainter &P, const QImage &Image,
                             const QPoint &Marker)
{
    if (Image.isNull())
        P.fillRect(Box->rect(), ToQColor(GetThemeColor(tciFrame)));
    else
        P.drawImage(0, 0, Image);
    if (Marker.x() < 0 || Marker.y() < 0)
        return;
    P.setBrush(Qt::NoBrush);
    // A white square inside a black one keeps the marker visible on both dark and light colours.
    P.setPen(Qt::white);
    P.drawRect(Marker.x() - 3, Marker.y() - 3, 5, 5);
    P.setPen(Qt::black);
    P.drawRect(Marker.x() - 4, Marker.y() - 4, 7, 7);
}

void Tkelmcolor::PickAt(bool Map, int X, int Y)
{
    // A pick on one surface clears the other's marker.
    m_mapMarker = Map ? QPoint(X, Y) : QPoint(-1, -1);
    m_greyMarker = Map ? QPoint(-1, -1) : QPoint(X, Y);
    // The colour is read from the clicked pixel and Locate is not called, so the marker stays
    // under the mouse and the match choices keep their state.
    ShowPreview(Map ? MapColorAt({X, Y}) : GreyColorAt({X, Y}));
    SetNewColor(m_preview);
    colorwheel->update();
    Graybox->update();
}

void Tkelmcolor::TakeOldColor()
{
    SetNewColor(m_old);
    // Moves the markers to the restored colour. The result is ignored, because the old colour is
    // to be taken exactly and not as its nearest map pixel.
    Locate(m_new, true);
}

void Tkelmcolor::TakeChoice(TColor Choice)
{
    SetNewColor(Choice);
    Locate(m_new, true);
}

void Tkelmcolor::RepaintExamples()
{
    // Covers the boxes inside this panel. The colour map is a child of the dialog itself, so code
    // that moves its marker updates it separately.
    m_examples->update();
    for (QWidget *w : m_examples->findChildren<TOurPaintBox *>())
        w->update();
}

void Tkelmcolor::keyPressEvent(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(Event);
}

void Tkelmcolor::mousePressEvent(QMouseEvent *Event)
{
    if (Event->button() == Qt::LeftButton)
        m_anchor = Event->globalPosition().toPoint();
    QDialog::mousePressEvent(Event);
}

void Tkelmcolor::mouseMoveEvent(QMouseEvent *Event)
{
    // Global coordinates are needed because local ones shift as the window moves under the mouse.
    const QPoint g = Event->globalPosition().toPoint();
    if ((Event->buttons() & Qt::LeftButton) && m_anchor != QPoint(-1, -1)) {
        // Moves by the distance since the last event and then resets the anchor: from (100, 100)
        // to (104, 98) the window goes 4 right and 2 up.
        move(pos() + (g - m_anchor));
        m_anchor = g;
    }
    QDialog::mouseMoveEvent(Event);
}

void Tkelmcolor::mouseReleaseEvent(QMouseEvent *Event)
{
    m_anchor = Event->globalPosition().toPoint();
    QDialog::mouseReleaseEvent(Event);
}

int RunColorPicker(QWidget *Owner, const QString &Title, TColor Color, int32_t Tag,
                   const Tkelmcolor::TColorChange &OnChange)
{
    Tkelmcolor form(Owner);
    form.TitleText->setText(Title);
    // The constructor leaves Tag at -1, so both the tag and the callback must be in place before
    // SetInitialColor makes its first report.
    form.Tag = Tag;
    form.OnColorChange = OnChange;
    form.SetInitialColor(Color);
    QPoint at;
    FitFormPosToWorkArea(QCursor::pos(), &form, at);
    form.move(at);
    // With an animation manager its modal result is passed on as it is; otherwise the dialog runs
    // its own loop and the result is mapped to mrOk or mrCancel.
    if (TAniman *a = Animan())
        return a->ShowModal(form);
    return form.exec() == QDialog::Accepted ? int(mrOk) : int(mrCancel);
}

} // namespace kel
