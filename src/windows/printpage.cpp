/*
 * Turns page settings into pixel geometry and paints the page from it. ImagePageSize works out the
 * size and resolution of an image page, ComposePageLayout divides a page of given size into
 * numbered regions, and RenderPageImage paints into those regions. The same font must be used for
 * measuring and for painting, because header and comment heights derive from its cell height.
 * PlacePreviewBox concerns only the display of the finished page and has no effect on its
 * contents.
 */
#include "windows/printpage.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>

namespace kel {

namespace {

// R and B are exclusive, unlike QRect's own right() and bottom(): ltrb(12, 12, 100, 36) is 88 wide
// and its right() is 99.
QRect ltrb(int32_t L, int32_t T, int32_t R, int32_t B)
{
    return QRect(L, T, R - L, B - T);
}

void setRegion(TPageLayout &L, int32_t Number, const QRect &Page)
{
    TPRNrecord &r = L.Regions[size_t(Number)];
    r.Number = Number;
    r.Page = Page;
    r.Local = QRect(0, 0, Page.width(), Page.height());
}

int textFlags(bool WordWrap)
{
    return Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs | (WordWrap ? Qt::TextWordWrap : 0);
}

} // namespace

int32_t PageRound(double X)
{
    return int32_t(std::nearbyint(X));
}

// Works in double, so the product cannot overflow 32 bits. Halves go away from zero here, unlike
// in PageRound: MulDiv(5, 1, 2) is 3 while PageRound(2.5) is 2. A zero divisor gives -1.
int32_t MulDiv(int32_t A, int32_t B, int32_t C)
{
    if (C == 0)
        return -1;
    return int32_t(std::llround(double(A) * double(B) / double(C)));
}

// Works from the edges inwards: margins, header at the top, comments at the bottom, then the image
// centred in what is left. A page of 1056 x 816 at 96 dpi with a cell height of 18 has margins of
// 12 and a header ending at 12 + 36 = 48.
TPageLayout ComposePageLayout(const TPageSetup &S)
{
    TPageLayout L;
    L.Mx = PageRound(S.Hdpi / 8);
    L.My = PageRound(S.Vdpi / 8);
    const int32_t mx = L.Mx, my = L.My, W = S.W, H = S.H, fh = S.FontHeight;
    setRegion(L, prPage, ltrb(0, 0, W, H));
    setRegion(L, prPrintable, ltrb(mx, my, W - mx, H - my));
    const int32_t headerBottom = S.Header ? my + 2 * fh : my;
    setRegion(L, prHeader, ltrb(mx, my, W - mx, headerBottom));

    int32_t c = 0;
    // A measured height takes precedence over the share of the page. With a share of 0.2 and a
    // height of 816 the block is 163 high and starts at 816 - 12 - 163 = 641.
    if (S.Comments) {
        c = S.UseMeasured ? S.MeasuredComment : PageRound(S.Portion * H);
        // The comments take all the room below the header when they would reach into it.
        if (headerBottom >= (H - my) - c)
            c = (H - my) - headerBottom;
    }
    L.CommentHeight = c;
    const int32_t commentTop = H - my - c;
    const int32_t m = PageRound(S.Vdpi / 8);
    setRegion(L, prComment, ltrb(mx, commentTop, W - mx, H - my));
    setRegion(L, prCommentTitle, ltrb(mx, commentTop, W - mx, commentTop + fh));
    setRegion(L, prCommentArea, ltrb(mx, commentTop + fh, W - mx, H - my));
    setRegion(L, prCommentText, ltrb(mx + m, commentTop + fh + m, W - mx - m, H - my - m));

    const int32_t roomBottom = S.Comments ? commentTop : H - my;
    // The image keeps one margin clear of the frame on each side: 1056 - 48 = 1008 wide, and 641 -
    // 48 - 24 = 569 high with the comments above. The height is held at 1 or more because it is a
    // divisor below.
    const int32_t aw = W - 4 * mx;
    const int32_t ah = std::max(1, roomBottom - headerBottom - 2 * my);
    const double screen = S.ScreenDpi > 0 ? S.ScreenDpi : 96;
    // Converts screen pixels to page dots so the image keeps its physical size: 800 pixels at 96
    // dpi become 5000 dots at 600 dpi.
    const int32_t iw = PageRound(S.WindowImage.width() * S.Hdpi / screen);
    const int32_t ih = PageRound(S.WindowImage.height() * S.Vdpi / screen);
    int32_t w = iw, h = ih;
    // The tighter direction decides the scale. An image of 1600 x 900 in a room of 1008 x 569 is
    // limited by its width and becomes 1008 x 567.
    if (iw > 0 && ih > 0 && (aw < iw || ah < ih)) {
        // Fitted with its aspect kept; never enlarged.
        if (double(aw) / double(ah) > double(iw) / double(ih)) {
            h = ah;
            w = MulDiv(ah, iw, ih);
        } else {
            w = aw;
            h = MulDiv(aw, ih, iw);
        }
    }
    const int32_t left = mx + (W - 2 * mx) / 2 - w / 2;
    const int32_t top = headerBottom + (roomBottom - headerBottom) / 2 - h / 2;
    setRegion(L, prImage, QRect(left, top, w, h));
    return L;
}

// A point is 1/72 inch, so 12 points give 16 dots at 96 dpi and 100 at 600 dpi.
int32_t PageFontCellHeight(int32_t Points, double Vdpi)
{
    return std::max(1, PageRound(Points * Vdpi / 72.0));
}

// Qt sets the em size in pixels, while the wanted figure is the cell height. The search therefore
// starts at 7/8 of the target, 87 for 100, and moves one pixel at a time until the measured height
// matches or the next step would cross it. The loop is bounded at 64 steps.
QFont PageFont(int32_t Points, double Vdpi)
{
    const int32_t target = PageFontCellHeight(Points, Vdpi);
    QFont f(QStringLiteral("Arial"));
    // The cell height (ascent + descent), not the em height, is the chosen size.
    int32_t px = std::max(1, target * 7 / 8);
    f.setPixelSize(px);
    for (int i = 0; i < 64; ++i) {
        const int32_t hgt = QFontMetrics(f).height();
        if (hgt == target)
            break;
        const int32_t next = px + (hgt < target ? 1 : -1);
        if (next < 1)
            break;
        QFont g = f;
        g.setPixelSize(next);
        const int32_t gh = QFontMetrics(g).height();
        // Stop when the step passes the target: keep the size whose cell does not exceed it.
        if ((hgt < target && gh > target) || (hgt > target && gh < target)) {
            // Coming from above, the new size is the one below the target and is taken; coming
            // from below, the present size already is.
            if (hgt > target)
                f = g;
            break;
        }
        f = g;
        px = next;
    }
    return f;
}

// The result is handed back to ComposePageLayout as MeasuredComment, so the width used for
// wrapping has to agree with the comment text region. Empty text counts as no lines: with a cell
// height of 18 at 96 dpi the block is 18 + 24 = 42.
int32_t MeasureCommentHeight(const QString &Text, const QFont &Font, int32_t PageWidth, double Vdpi,
                             bool WordWrap)
{
    const int32_t m = PageRound(Vdpi / 8);
    const QFontMetrics fm(Font);
    const int32_t width = std::max(1, PageWidth - 4 * m);
    const QRect r = fm.boundingRect(QRect(0, 0, width, INT_MAX / 4), textFlags(WordWrap), Text);
    const int32_t textHeight = Text.isEmpty() ? 0 : r.height();
    return textHeight + fm.height() + 2 * m;
}

TImagePage ImagePageSize(const TImagePageInput &In)
{
    TImagePage P;
    const double screen = In.ScreenDpi > 0 ? In.ScreenDpi : 96;
    P.Dpi = In.FitContent ? screen : screen * In.Scale;
    const QFont font = PageFont(In.FontPoints, P.Dpi);
    const int32_t fh = QFontMetrics(font).height();
    // The page is built around the image so that the layout leaves it unscaled. An image of 800 x
    // 600 at 96 dpi with a header cell of 18 gives 848 x 684, and composing that page leaves a
    // room of exactly 800 x 600.
    if (In.FitContent) {
        P.W = In.WindowImage.width() + PageRound(P.Dpi / 2);
        P.H = 4 * PageRound(P.Dpi / 8) + (In.Header ? 2 * fh : 0) + In.WindowImage.height();
        if (In.Comments) {
            const int32_t c = In.Portion < 1.0 ? PageRound(In.Portion * P.H)
                                               : MeasureCommentHeight(In.CommentText, font, P.W,
                                                                      P.Dpi, In.WordWrap);
            P.H += c;
            // The page has grown by c, so taking the share again from the new height would give
            // too much: 0.2 of 684 is 137, but 0.2 of the enlarged 821 is 164. Passing the figure
            // as measured prevents that.
            P.UseMeasured = true;
            P.MeasuredComment = c;
        }
        return P;
    }
    const bool portrait = In.Orientation == 1;
    const int32_t mw = portrait ? In.Monitor.height() : In.Monitor.width();
    const int32_t mh = portrait ? In.Monitor.width() : In.Monitor.height();
    P.W = PageRound(mw * In.Scale);
    P.H = PageRound(mh * In.Scale);
    // Only the line count needs measuring here; a smaller share is taken from the fixed page
    // height when the page is composed.
    if (In.Comments && In.Portion >= 1.0) {
        P.UseMeasured = true;
        P.MeasuredComment = MeasureCommentHeight(In.CommentText, font, P.W, P.Dpi, In.WordWrap);
    }
    return P;
}

// Leaves 25 pixels around the box. In mode 0 a page of 1056 x 816 in a panel of 850 x 650 is
// limited by height and becomes 776 x 600 at (37, 25). A side too long for the panel starts at 25
// and is reached by scrolling.
QRect PlacePreviewBox(QSize Panel, int32_t W, int32_t H, int32_t Mode, bool ToPrinter)
{
    if (ToPrinter || W <= 0 || H <= 0)
        return QRect(0, 0, W, H);
    const int32_t pw = Panel.width(), ph = Panel.height();
    int32_t w = W, h = H;
    if (Mode == 0) {
        if (double(pw) / std::max(1, ph) > double(W) / double(H)) {
            h = ph - 50;
            w = MulDiv(ph - 50, W, H);
        } else {
            w = pw - 50;
            h = MulDiv(pw - 50, H, W);
        }
        const int32_t left = w > pw - 50 ? 25 : (pw - w) / 2;
        return QRect(left, 25, w, h);
    }
    if (Mode == 1) {
        w = pw - 50;
        h = MulDiv(w, H, W);
        const int32_t top = h > ph - 50 ? 25 : (ph - h) / 2;
        return QRect(25, top, w, h);
    }
    const int32_t left = w > pw - 50 ? 25 : (pw - w) / 2;
    const int32_t top = h > ph - 50 ? 25 : (ph - h) / 2;
    return QRect(left, top, w, h);
}

// Thickens lines with the resolution, from 2 at 96 dpi to 6 at 300 dpi, and does not go below 2.
int32_t ScaledPenWidth(int32_t Width, double Vdpi, double ScreenDpi)
{
    return std::max(2, PageRound(Width * Vdpi / (ScreenDpi > 0 ? ScreenDpi : 96)));
}

namespace {

// The header's columns: a vertical line at X, the text clipped to the column (and to the
// header), elided at its end or, for paths, in its middle.
class THeaderPainter
{
public:
    THeaderPainter(QPainter &P, const QRect &Header) : FP(P), FHeader(Header), X(Header.left()) {}

    // Rounded up, with a pixel to spare: a column as wide as its text keeps it whole.
    int32_t Width(const QString &Text) const
    {
        return int32_t(std::ceil(QFontMetricsF(FP.font(), FP.device()).horizontalAdvance(Text))) +
               1;
    }

    // VAlign 0 top, 1 centred, 2 bottom.
    void Field(const QString &Text, int32_t ColWidth, int VAlign, bool MoveOn, bool PathEllipsis)
    {
        FP.drawLine(X, FHeader.top(), X, FHeader.bottom());
        const int32_t right = std::min(X + ColWidth, FHeader.left() + FHeader.width());
        const QRect r = ltrb(X, FHeader.top(), right, FHeader.top() + FHeader.height());
        // Only a column the header cuts short loses text.
        const QString shown =
            right >= X + ColWidth
                ? Text
                : FP.fontMetrics().elidedText(Text, PathEllipsis ? Qt::ElideMiddle : Qt::ElideRight,
                                              std::max(0, r.width()));
        const int align = VAlign == 0   ? Qt::AlignTop
                          : VAlign == 1 ? Qt::AlignVCenter
                                        : Qt::AlignBottom;
        FP.drawText(r, Qt::AlignLeft | align | Qt::TextSingleLine | Qt::TextExpandTabs, shown);
        Drawn << shown;
        if (MoveOn)
            X = right;
    }
    // Label and value share one column: the first call stays at the same X, the second moves on to
    // the next column.
    void Column(const QString &Label, const QString &Value, bool PathEllipsis)
    {
        const int32_t w = std::max(Width(Label), Width(Value));
        Field(Label, w, 0, false, false);
        Field(Value, w, 2, true, PathEllipsis);
    }

    QStringList Drawn;

private:
    QPainter &FP;
    QRect FHeader;
    int32_t X;
};

} // namespace

// The columns are laid from left to right in call order, so a switched-off detail moves the later
// ones left. When room runs out, the rightmost texts are shortened first.
QStringList DrawPageHeader(QPainter &P, const QRect &Header, const TPageContent &C)
{
    P.setPen(QPen(Qt::black, P.pen().widthF()));
    THeaderPainter h(P, Header);
    const QString first =
        QStringLiteral("  ") + C.Maker + QLatin1Char(' ') + C.Model + QStringLiteral("  ");
    h.Field(first, h.Width(first), 1, true, false);
    if (C.PrintDetail)
        h.Column(QStringLiteral(" Print Time:"),
                 QStringLiteral("  ") + C.PrintTime + QStringLiteral("  "), false);
    if (C.CaptureDetail)
        h.Column(QStringLiteral(" Capture: ") + C.Capture,
                 QStringLiteral("  ") + C.CaptureDate + QStringLiteral("  "), false);
    if (C.ProjectDetail)
        h.Column(QStringLiteral(" Project: ") + QStringLiteral("  ") + C.ProjectFile,
                 QStringLiteral("  ") + C.ProjectValue + QStringLiteral("  "), true);
    return h.Drawn;
}

// The layout must have been composed for this bitmap's size, since its regions are used as pixel
// positions without scaling.
void RenderPageImage(QImage &Bitmap, const TPageLayout &L, const TPageSetup &S,
                     const TPageContent &C, const QFont &Font, const QImage &WindowImage,
                     int32_t PenWidth)
{
    if (Bitmap.isNull())
        return;
    QPainter p(&Bitmap);
    p.setFont(Font);
    p.fillRect(Bitmap.rect(), Qt::white);
    const QPen pen(Qt::black, std::max(1, PenWidth), Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRect &printable = L[prPrintable];
    p.drawRect(printable.adjusted(0, 0, -1, -1));
    const QRect &header = L[prHeader];
    const int32_t hb = header.top() + header.height();
    // With the header off its region has no height, so this line falls on the top edge of the
    // frame.
    p.drawLine(header.left(), hb, header.left() + header.width(), hb);
    if (S.Comments) {
        const QRect title = L[prCommentTitle];
        p.setBrush(Qt::gray);
        p.drawRect(title);
        p.setBrush(Qt::NoBrush);
        p.setPen(Qt::white);
        const QString subject = QStringLiteral("  ") + C.Subject;
        p.drawText(title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   p.fontMetrics().elidedText(subject, Qt::ElideRight, title.width()));
        p.setPen(pen);
    }
    if (S.Header)
        DrawPageHeader(p, header, C);
    if (S.Comments) {
        p.setPen(Qt::black);
        p.drawText(L[prCommentText], textFlags(C.WordWrap), C.Comment);
        p.setPen(pen);
    }
    const QRect &img = L[prImage];
    if (!WindowImage.isNull() && img.width() > 0 && img.height() > 0)
        p.drawImage(img, WindowImage);
}

} // namespace kel
