#pragma once

// Notes on this unit:
//
// A recorded placement is the client area's place and size (QWidget::geometry), restored by
// setGeometry: a frame's place restored as a client's moves a window by its frame at every
// save and reopen. The work-area rules below use the frame geometry. Size constraints are the
// widget's minimum and maximum sizes (Qt's maximum means "no constraint"). Windows with an undocked
// size implement TUndockSize.
//
// Monitors come from Monitors(), replaceable with SetMonitorSource (tests use fake monitors); the
// first is the primary. Rectangles follow the exclusive right/bottom convention of the placement
// rules.
//
// Numbers read back are limited to the 32-bit range instead of wrapping; applying a placement
// limits coordinates to +-QWIDGETSIZE_MAX and sizes to 0..QWIDGETSIZE_MAX, so the on-screen rules
// never overflow.

#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

namespace kel {

class Tcfg;

// The placement of a window, as stored under a caller's prefix.
struct TFormPosRec
{
    bool Valid = false;
    bool Active = false;
    bool Visible = false;
    uint8_t State = 0; // 0 normal, 1 minimized, 2 maximized
    int32_t Top = 0;
    int32_t Left = 0;
    int32_t Height = 0;
    int32_t Width = 0;
    int32_t UndockHeight = 0;
    int32_t UndockWidth = 0;
    bool Compact = false;
};

// Windows that have a size of their own for when they are undocked implement this; for
// any other window the undocked size is its current size.
class TUndockSize
{
public:
    virtual ~TUndockSize() = default;
    virtual QSize UndockSize() const = 0;
    virtual void SetUndockSize(const QSize &Size) = 0;
};

// One monitor: its whole area and its work area (without task bars and docks).
struct TMonitorInfo
{
    QRect Bounds;
    QRect WorkArea;
};

// The monitors in order, the primary first. Tests replace the source with fake monitors;
// an empty source reads the platform's screens.
std::vector<TMonitorInfo> Monitors();
void SetMonitorSource(std::function<std::vector<TMonitorInfo>()> Source);

void GetFormPos(QWidget *Form, TFormPosRec &Pos, bool Compact);
void SaveFormPos(Tcfg &Cfg, const QString &Prefix, const TFormPosRec &Pos);
void LoadFormPos(const Tcfg &Cfg, const QString &Prefix, TFormPosRec &Pos, bool WithSize);
void ApplyFormPos(QWidget *Form, const TFormPosRec &Pos, bool Compact, bool WithSize);
// Moves (and with Shrink resizes) the form into the work area of its monitor.
void KeepFormOnScreen(QWidget *Form, bool Shrink);
// The top-left position at which Form, placed at Pos, lies inside a monitor's work area.
void FitFormPosToWorkArea(const QPoint &Pos, QWidget *Form, QPoint &Result);
void GetFormMonitorRect(QWidget *Form, QRect &R);
// Room for the form's caption in a window manager's title bar, beside its icon and buttons:
// the minimum width grows to the caption's bold width plus CaptionChrome.
constexpr int CaptionChrome = 96;
// That room: the caption's bold width plus CaptionChrome.
int CaptionWidth(const QWidget &Form);
void FitWidthToCaption(QWidget *Form);

// SnapToFormEdges (core/utils_geometry.h) against the form's frame geometry.
bool SnapToFormEdges(const QWidget &Form, int32_t &X, int32_t &Y, int32_t Dist, int32_t Height,
                     int32_t Width, int32_t &Edges, int32_t &Changed);

} // namespace kel
