#pragma once

#include "coreui/kmanimation.h"

#include <cstdint>

class QLabel;

namespace kel {

class TkmFrameLine;
class TkmProgressBox;
class TthemeButton;
class Tthemeclosex;

// Kind 5: the capture status window. Values: 1 reset, 4 buffer percentage, 5 transitions or
// bytes, 6 sample estimate, 7 final samples, 11 save start, 12 save position, 19 buffer
// labels. Texts: 13 save caption, 14 save status, 15 information line.
class TkmCaptureAnimate : public Tkmanimate
{
public:
    explicit TkmCaptureAnimate(QWidget *Owner = nullptr);

    void Prepare() override;
    void Animate() override;
    bool SetText(uint8_t TextKind, const QString &Text) override;
    bool SetValue(uint8_t ValueKind, int32_t Value) override;

    // The event and close buttons, and the Esc and S keys.
    void EventButton1Click();

    TkmFrameLine *windowframeline = nullptr;
    QWidget *PanTitle = nullptr;
    QLabel *LabTitle = nullptr;
    Tthemeclosex *Bclose = nullptr;
    QWidget *PanCounters = nullptr;
    QLabel *labStream = nullptr;
    QLabel *Labstreampercent = nullptr;
    QLabel *Labtrans = nullptr;
    QLabel *Labtranscount = nullptr;
    QLabel *Labsamples = nullptr;
    QLabel *Labsamplecount = nullptr;
    QWidget *PanBars = nullptr;
    TkmProgressBox *ProgressBar1 = nullptr;
    QLabel *LabInfo = nullptr;
    TthemeButton *EventButton1 = nullptr;
    QWidget *pansave = nullptr;
    QLabel *LabSaveCaption = nullptr;
    TkmProgressBox *SaveProgBar = nullptr;
    QLabel *LabSaveStatus = nullptr;

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    void Dragged() override;

private:
    void Reset();
    void SetBufferLabels(int32_t Bits);
    void SetSavePosition(int32_t Value);
    void PlaceEventButton(int Top);

    int32_t m_percent = -1;
    int64_t m_transitions = 0;
    bool m_estimateRunning = false;
    bool m_estimateStopped = false;
    uint32_t m_estimateStart = 0;
    int32_t m_saveMax = 0;
    bool m_saveShown = false;
};

} // namespace kel
