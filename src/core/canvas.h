#pragma once

// Notes on this unit:
//
// TCanvas is the platform canvas over a QPainter: brush, pen and a font colour kept apart from the
// pen, the platform's rectangle convention (Right and Bottom exclusive,
// RectRight/RectBottom/RectLTRB) and a LineTo that leaves its end point undrawn. The drawing
// helpers take a TCanvas * and leave its state as they set it, so callers draw cell and item texts
// afterwards in the colours a helper chose.
//
// Font names the forms use are mapped by MapFontName: Arial to Liberation Sans, Courier to
// Liberation Mono, the "webdings" symbol font to DejaVu Sans with Unicode stand-ins for its
// glyphs.
//
// The shading routines read pixels back, so they work on canvases over a QImage or QPixmap (the
// back buffers all windows paint into); on other devices they do nothing. Their arithmetic runs on
// the scan lines of WorkBitmap with one lookup table per row or column; under a scaled painter
// each device pixel takes the table of the rectangle position it belongs to.
//
// Menu, combo and grid helpers take plain descriptions (TMenuItemInfo, item texts) rather than
// widgets, so owner-draw delegates and styles of the window subsystem can call them. The helpers
// that take widgets (DrawThemedTab over a QTabBar, the themed palettes, item heights) are in
// coreui/themewidgets.h.

#include "core/tcolor.h"

#include <QFont>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <memory>

class QPainter;

namespace kel {

// Rectangles follow the platform's convention: Right and Bottom are exclusive
// (x + width, y + height), unlike QRect::right()/bottom().
inline int RectRight(const QRect &r)
{
    return r.x() + r.width();
}
inline int RectBottom(const QRect &r)
{
    return r.y() + r.height();
}
inline QRect RectLTRB(int left, int top, int right, int bottom)
{
    return QRect(left, top, right - left, bottom - top);
}

// Forms name Windows fonts; these map them to installed fonts with the same metrics
// ("Arial" -> Liberation Sans, "Courier" -> Liberation Mono, the "webdings" symbol font -> a
// font with the Unicode symbols used in its place).
QString MapFontName(const QString &name);
QFont MakeFont(const QString &name, int pointSize, bool bold = false);

// Text layout options of TCanvas::TextRect.
enum TTextFormat : uint32_t
{
    tfLeft = 0,
    tfCenter = 1,
    tfRight = 2,
    tfVCenter = 4,
    tfSingleLine = 0x20,
    // "&x" draws x underlined and "&&" a literal "&" (captions of buttons).
    tfShowPrefix = 0x4000,
    tfEndEllipsis = 0x8000,
};

// A caption as read or announced: a single "&" marks the mnemonic and is dropped, "&&" is a
// literal "&".
QString StripMnemonic(const QString &Caption);

// Owner-draw item states of menus, lists and combo boxes.
enum TOwnerDrawState : uint32_t
{
    odSelected = 1,
    odGrayed = 2,
    odDisabled = 4,
    odChecked = 8,
    odFocused = 0x10,
    odDefault = 0x20,
    odHotLight = 0x40,
    odInactive = 0x80,
    odComboBoxEdit = 0x1000,
};

// Cell states of grids.
enum TGridDrawState : uint32_t
{
    gdSelected = 1,
    gdFocused = 2,
    gdFixed = 4,
};

struct TCanvasBrush
{
    TColor Color = clWhite;
    bool Clear = false; // no fill; text is drawn transparently
};

struct TCanvasPen
{
    TColor Color = clBlack;
    int Width = 1;
    Qt::PenStyle Style = Qt::SolidLine;
};

// A drawing surface with the platform canvas's state: brush, pen, and a font whose colour is
// separate from the pen. Every operation applies this state to the painter it draws with, so
// the helpers can leave the canvas in a defined state for the caller's next drawing.
class TCanvas
{
public:
    // Draws through an active painter owned by the caller.
    explicit TCanvas(QPainter *painter);
    // Draws on the image with a painter of its own.
    explicit TCanvas(QImage *image);
    ~TCanvas();
    TCanvas(const TCanvas &) = delete;
    TCanvas &operator=(const TCanvas &) = delete;

    QPainter *Painter() const { return m_painter; }

    TCanvasBrush Brush;
    TCanvasPen Pen;
    QFont Font = MakeFont(QStringLiteral("Arial"), 8);
    TColor FontColor = clBlack;

    // Fills with the brush only.
    void FillRect(const QRect &r);
    // Outline with the pen on the rectangle's outer pixels, interior with the brush.
    void Rectangle(const QRect &r);
    void MoveTo(int x, int y);
    // Line with the pen from the current position; the end point itself is not drawn.
    void LineTo(int x, int y);
    QPoint PenPos() const { return m_penPos; }
    // Filled with the brush, outlined with the pen.
    void Polygon(const QList<QPoint> &points);

    // Text with its top-left corner at (x, y); the background is filled with the brush
    // unless the brush is clear.
    void TextOut(int x, int y, const QString &text);
    // Text laid out in the rectangle by TTextFormat flags, always transparent.
    void TextRect(const QRect &r, const QString &text, uint32_t format);
    int TextWidth(const QString &text) const;
    int TextHeight(const QString &text) const;

    void Draw(int x, int y, const QImage &image);

    // Pixel access for the shading routines. CopyRect returns the part of r that lies on the
    // device as an RGB888 image and its offset inside r; a null image when the device's pixels
    // cannot be read (only image and pixmap devices can) or r is off the device.
    QImage CopyRect(const QRect &r, QPoint *offset = nullptr) const;
    // Puts an image back at device position pos (where CopyRect found it), unblended.
    void PutImage(const QPoint &pos, const QImage &image);

private:
    void ApplyPen() const;
    void ApplyBrush() const;

    std::unique_ptr<QPainter> m_own;
    QPainter *m_painter;
    QPoint m_penPos;
};

} // namespace kel
