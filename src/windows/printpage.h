#pragma once

// Page composition of the print preview: the page of the printer or image mode divided into
// header, window image and comment block, the preview's place in its panel, and the rendering
// of the page into a bitmap at the target resolution. Plain arithmetic and painting, no form.

#include <QFont>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <array>
#include <cstdint>

namespace kel {

// Region numbers of a composed page (0 is not used).
enum TPageRegion : int32_t
{
    prHeader = 1,
    prImage = 2,
    prCommentTitle = 3,
    prCommentArea = 4,
    prCommentText = 5,
    prComment = 6,
    prPrintable = 7,
    prPage = 8,
};

struct TPRNrecord
{
    int32_t Number = 0;
    QRect Local; // the region moved to (0, 0)
    QRect Page;  // the region on the page
};

// Nearest integer, halves to even; a x b / c rounded to the nearest integer.
int32_t PageRound(double X);
int32_t MulDiv(int32_t A, int32_t B, int32_t C);

// What the composition needs to know of the page.
struct TPageSetup
{
    int32_t W = 0, H = 0;        // page size in device dots
    double Hdpi = 96, Vdpi = 96; // page resolution
    double ScreenDpi = 96;       // resolution the window image was made at
    int32_t FontHeight = 0;      // fh: character cell height of the page font
    bool Header = true;
    bool Comments = false;
    double Portion = 1.0;     // comment share of the page height; 1.0 = by line count
    bool UseMeasured = false; // take MeasuredComment (by line count, or fit content)
    int32_t MeasuredComment = 0;
    QSize WindowImage; // the window image in screen pixels
};

// A composed page: the regions by number, the margins.
struct TPageLayout
{
    std::array<TPRNrecord, 9> Regions{};
    int32_t Mx = 0, My = 0;
    int32_t CommentHeight = 0;
    const QRect &operator[](int32_t Number) const { return Regions[size_t(Number)].Page; }
};

TPageLayout ComposePageLayout(const TPageSetup &Setup);

// Cell height of the page font for a point size at a vertical resolution.
int32_t PageFontCellHeight(int32_t Points, double Vdpi);
// Arial sized in pixels so that its cell height is PageFontCellHeight.
QFont PageFont(int32_t Points, double Vdpi);

// Height of the comment block for Text: its text height in a rectangle 4 m narrower than the
// page (m = Round(vdpi / 8)) plus a title line and 2 m.
int32_t MeasureCommentHeight(const QString &Text, const QFont &Font, int32_t PageWidth, double Vdpi,
                             bool WordWrap);

// The image page.
struct TImagePageInput
{
    bool FitContent = true;
    QSize WindowImage;
    double ScreenDpi = 96;
    double Scale = 1.0;      // background scale when not fitting the content
    QSize Monitor;           // the first monitor
    int32_t Orientation = 0; // 0 landscape, 1 portrait
    bool Header = true;
    bool Comments = false;
    double Portion = 1.0;
    int32_t FontPoints = 12;
    QString CommentText;
    bool WordWrap = true;
};
struct TImagePage
{
    int32_t W = 0, H = 0;
    double Dpi = 96;
    bool UseMeasured = false;
    int32_t MeasuredComment = 0;
};
TImagePage ImagePageSize(const TImagePageInput &In);

// Where the page box goes in the preview panel: mode 0 scale to height/width, 1 scale to
// width, 2 actual size; for the printer bitmap simply the page size.
QRect PlacePreviewBox(QSize Panel, int32_t W, int32_t H, int32_t Mode, bool ToPrinter);

// The texts and switches of the page's contents.
struct TPageContent
{
    QString Maker = QStringLiteral("Quorbanix");
    QString Model = QStringLiteral("[Not Specified]");
    QString Capture = QStringLiteral("[Not Specified]");
    QString CaptureDate;
    QString ProjectFile = QStringLiteral("[Not Specified]");
    QString ProjectValue; // the location or the typed project name
    QString PrintTime;
    bool PrintDetail = true;
    bool CaptureDetail = true;
    bool ProjectDetail = true;
    QString Subject = QStringLiteral("Comments:");
    QString Comment;
    bool WordWrap = true;
};

// Draws the header's columns into Header; gives the texts as drawn (elided where the header
// ran out of room).
QStringList DrawPageHeader(QPainter &P, const QRect &Header, const TPageContent &Content);

// Renders the page into Bitmap (already W x H): white page, frame, header, comment block and
// the window image stretched into its rectangle. PenWidth 1 for the printer, ScaledPenWidth
// for the preview.
void RenderPageImage(QImage &Bitmap, const TPageLayout &Layout, const TPageSetup &Setup,
                     const TPageContent &Content, const QFont &Font, const QImage &WindowImage,
                     int32_t PenWidth);
int32_t ScaledPenWidth(int32_t Width, double Vdpi, double ScreenDpi);

} // namespace kel
