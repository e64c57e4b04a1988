#pragma once

// The channel strips TChanInfoGrid and TChanSelGrid with their cell painters (windows/gridutil.h).

#include "core/tcolor.h"
#include "coreui/themebutton.h"

#include <QRect>
#include <array>
#include <cstdint>

class QPainter;

namespace kel {

// Colours of the probe leads, column i taking entry i mod 9.
extern const std::array<TColor, 9> ProbeColors;

// System colours of the channel strips.
inline constexpr TColor ClBtnFace = RGBColor(240, 240, 240);
inline constexpr TColor ClBtnShadow = RGBColor(160, 160, 160);
inline constexpr TColor ClBtnText = RGBColor(0, 0, 0);
inline constexpr TColor ClNavy = RGBColor(0, 0, 128);
inline constexpr TColor ClCream = RGBColor(255, 251, 240);

// Left edge of column I (from the right) of a band whose columns share Right exactly:
// Right - Round(Right / Count x (I + 1)), halves to even.
int32_t ChannelColumnLeft(int32_t Right, int32_t Count, int32_t I);

// A passive three-band header of the analyser's channels, lowest channel at the right:
// channel numbers, probe colours and live level arrows.
class TChanInfoGrid : public TOurPaintBox
{
public:
    explicit TChanInfoGrid(QWidget *Parent = nullptr);

    void SetLevelMask(int64_t Mask);
    void SetMarkMask(int64_t Mask);
    void SetShadeMask(int64_t Mask);
    void Relayout();
    // Lays out (when needed) and draws the bands; nothing without channels.
    void Paint(QPainter &Canvas);
    void Layout();
    bool LaidOut() const { return FLaidOut; }

    bool useFixedColwidth = false;
    int32_t FixedColwidth = 16;
    int32_t ChannelCount = 0;
    int32_t FirstChannel = 0;

    // Layout results
    int32_t ColWidth = 0;
    QRect StripRect, NumberBand, ColorBand, LevelBand;
    int32_t NumberTop = 0;
    int32_t UpperAnchor = 0;
    int32_t LowerAnchor = 0;

    int64_t LevelMask = 0;
    int64_t MarkMask = 0;
    int64_t ShadeMask = 0;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void paintNumberBand(QPainter &Canvas);
    void paintLevelBand(QPainter &Canvas);
    bool FLaidOut = false;
};

// A one-row strip of selectable channel cells (cell 0 at the right) with mouse and keyboard
// focus.
class TChanSelGrid : public TOurPaintBox
{
public:
    explicit TChanSelGrid(QWidget *Parent = nullptr);

    void SetChannels(bool ReadOnly, int64_t AvailableMask, int64_t SelectedMask);
    void Relayout();
    void Layout();
    // The cell under X, kept within the strip (the mouse is captured while a button is down).
    int32_t CellAt(int32_t X) const;
    // Home, End and the arrows move the focus; a key that moved it becomes 0.
    void NavigateKeyDown(int &Key);
    void Paint(QPainter &Canvas);
    void PaintCell(QPainter &Canvas, int32_t State, int32_t Index, int32_t FocusIndex,
                   const QRect &Rect, TColor BackColor, bool Focused, bool Separator);

    int32_t ChannelCount = 0;
    int32_t ClickedCell = -1;
    int32_t FocusCell = -1;
    int64_t SelectedMask = 0;
    int64_t AvailableMask = 0;
    bool ReadOnly = false;
    int32_t CellWidth = 0;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;

private:
    bool FLaidOut = false;
};

} // namespace kel
