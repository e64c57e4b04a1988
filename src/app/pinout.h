#pragma once

// The data cable pin-out window: the rear view of every cable pod of the current hardware
// mode, each pin numbered by its channel, grounds marked "G", and each pin ringed in the
// resistor colour code of its position in its group of ten.

#include "core/tcolor.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>

class QLabel;

namespace kel {

class TOurPaintBox;
class TthemeButton;

// Pins per pod: one ground ahead of every group of up to nine channels, so every channel
// has a pin.
int32_t PinsPerPod(int32_t ChannelsPerPod);

// Labels of the pins of pod Pod (0 = "Cable 1") in drawing order: "G" or the channel number,
// channels counted on across pods.
QStringList PodPinLabels(int32_t Pod, int32_t ChannelsPerPod, bool FromZero);

// Resistor colour code of a pin's position 0..9 in its group (0 is the ground).
TColor PinPositionColor(int32_t Position);

// Geometry of the drawing for cell size Cell.
struct TPinoutGeometry
{
    int32_t Cell = 0;
    int32_t Pins = 0;    // per pod
    int32_t Columns = 0; // cells per pod
    int32_t PodWidth = 0;
    int32_t PodHeight = 0;
    int32_t Width = 0; // bitmap
    int32_t Height = 0;

    static TPinoutGeometry Make(int32_t Cell, int32_t Pods, int32_t ChannelsPerPod);
    // Top-left of pod k (1 = the rightmost) and of pin i (0-based) of that pod.
    QPoint PodOrigin(int32_t k) const;
    QPoint PinOrigin(int32_t k, int32_t i) const;
};

// Draws the connectors for Pods pods of ChannelsPerPod channels.
QImage RenderPinout(int32_t Pods, int32_t ChannelsPerPod, bool FromZero);

class Tfpinout : public QWidget
{
public:
    explicit Tfpinout(QWidget *Owner);

    // Lays out for the current hardware mode and shows the window.
    void ShowPinout();
    void UpdateLayout();
    void ApplyTheme();

    // Tests read the shown state.
    const QImage &Bitmap() const { return m_bitmap; }
    QString PodsText() const;
    QString ProbesText() const;
    TthemeButton *CloseButton() const { return m_close; }

protected:
    void closeEvent(QCloseEvent *Event) override;

private:
    void SetNeedRender();
    void Paint(QPainter &P);

    QLabel *m_pods = nullptr;
    QLabel *m_probes = nullptr;
    QLabel *m_podsCaption = nullptr;
    QLabel *m_probesCaption = nullptr;
    QLabel *m_footer = nullptr;
    TOurPaintBox *m_box = nullptr;
    TthemeButton *m_close = nullptr;
    QWidget *m_bottom = nullptr;
    QImage m_bitmap;
    int32_t m_pending = 0;
    int32_t m_podCount = 1;
    int32_t m_perPod = 18;
};

// The one pin-out window while it exists (closing it frees it).
Tfpinout *PinoutWindow();
// Opens it (created owned by Owner when there is none) for the current hardware mode.
Tfpinout *ShowPinoutWindow(QWidget *Owner);
// Themes the open window, if any.
void ApplyThemeToPinout();

} // namespace kel
