#pragma once

// The colour picker: a frameless modal dialog with a colour map of three bands, a grey strip,
// the eleven theme colours, the old, new and preview colours with their R/G/B values and two
// match choices. Every change of the new colour goes to OnColorChange at once; on Cancel the
// caller restores its old colour.
//
// The map and the strip live in the shared work bitmaps TitleWorkBitmap and CaptionWorkBitmap
// (core/themes.h); without them nothing is built and the boxes read as the frame colour.
//
// Opening the picker keeps the caller's colour exactly as the new colour (OK without a choice
// changes nothing); the markers and match choices still show where the colour lies in the map.

#include "core/tcolor.h"

#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QLabel;

namespace kel {

class TOurColorBox;
class TOurPaintBox;
class TthemeButton;
class Tthemeclosex;

// Band code whose two falling channels are closest: 0 (green and blue), 1 (blue and red),
// 2 (red and green), or -1 when no pair is strictly closer.
int32_t ClosestChannelPair(int32_t R, int32_t G, int32_t B);
// Band code of the channel that dominates by the picker's rule.
int32_t DominantChannel(int32_t R, int32_t G, int32_t B);
// One band of the colour map over columns X0 .. X0 + Width - 1 of Map (RGB888): channel Ramp
// (0 red, 1 green, 2 blue) rises to the right, the other two fall to the bottom.
void FillMapBand(QImage &Map, int32_t X0, int32_t Width, int32_t Ramp);

class Tkelmcolor : public QDialog
{
public:
    using TColorChange = std::function<void(TColor Color, int32_t Tag)>;

    explicit Tkelmcolor(QWidget *Parent);

    void SetInitialColor(TColor Color);
    void SetNewColor(TColor Color);
    void ShowPreview(TColor Color);
    // The colour to take as the new colour; places the markers (and, unless LocateOnly, the
    // match choices).
    TColor Locate(TColor Color, bool LocateOnly);
    TColor MapColorAt(const QPoint &Pt) const;
    TColor GreyColorAt(const QPoint &Pt) const;

    TColor OldColor() const { return m_old; }
    TColor NewColor() const { return m_new; }
    TColor PreviewColor() const { return m_preview; }
    TColor MatchChoice1() const { return m_choice1; }
    TColor MatchChoice2() const { return m_choice2; }
    // (-1, -1): no marker.
    QPoint MapMarker() const { return m_mapMarker; }
    QPoint GreyMarker() const { return m_greyMarker; }
    bool MatchChoicesShown() const;

    TColorChange OnColorChange;
    int32_t Tag = -1;

    QLabel *TitleText = nullptr;
    Tthemeclosex *Bclose = nullptr;
    TOurColorBox *colorwheel = nullptr;
    TOurPaintBox *Graybox = nullptr;
    std::array<TOurPaintBox *, 11> themebox{};
    TOurPaintBox *oldbox = nullptr;
    TOurPaintBox *selectedbox = nullptr;
    TOurPaintBox *previewbox = nullptr;
    TOurPaintBox *mismatchbox1 = nullptr;
    TOurPaintBox *mismatchbox2 = nullptr;
    QLabel *labmismatch = nullptr;
    TthemeButton *BCancel = nullptr;
    TthemeButton *Bokclose = nullptr;
    // R, G, B value labels of the preview, the new and the old colour.
    std::array<QLabel *, 3> PreviewValues{};
    std::array<QLabel *, 3> NewValues{};
    std::array<QLabel *, 3> OldValues{};

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;

private:
    void FormCreate();
    void BuildMaps();
    TColor FindInMap(TColor Color, bool LocateOnly);
    void FindInGreys(TColor Color);
    QPoint BandPoint(int32_t Band, int32_t H, int32_t G, int32_t K) const;
    void FillBox(TOurPaintBox *Box, QPainter &P, TColor Color) const;
    void PaintMarked(TOurPaintBox *Box, QPainter &P, const QImage &Image, const QPoint &Marker);
    // The mouse-up of the colour map (Map) or the grey strip.
    void PickAt(bool Map, int X, int Y);
    void TakeOldColor();
    void TakeChoice(TColor Choice);
    void RepaintExamples();

    TColor m_old;
    TColor m_new;
    TColor m_preview;
    TColor m_choice1;
    TColor m_choice2;
    QPoint m_mapMarker{-1, -1};
    QPoint m_greyMarker{-1, -1};
    QPoint m_anchor{-1, -1};
    QRect m_mapRect;
    std::array<QRect, 3> m_bands{};
    QRect m_greyRect;
    double m_greyStep = 0;
    std::vector<int32_t> m_greyRamp;
    QWidget *m_examples = nullptr;
};

// The caller's protocol for dialogs that let the user pick a colour: the picker titled Title,
// near the mouse, run through the status-window service. OnChange gets every new colour with
// Tag. Returns the modal result; the caller restores its colour when it is not OK.
int RunColorPicker(QWidget *Owner, const QString &Title, TColor Color, int32_t Tag,
                   const Tkelmcolor::TColorChange &OnChange);

} // namespace kel
