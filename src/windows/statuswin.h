#pragma once

// The status window: six lines of facts about the capture on display (samples, time span,
// place in the capture history, fetch date, history size, this run's counters).

#include "windows/kmvlinewin.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class QAction;

namespace kel {

// What the status window shows, gathered by the shell from the capture store, the capture
// history and the run counters.
struct TStatusFacts
{
    int64_t SampleCount = 0;
    int64_t FirstTime = 0, LastTime = 0; // first and last transition time
    bool Stored = false;                 // the capture on display is in the history
    int64_t CaptureId = 0;
    bool Discarded = false; // a preview or discarded capture is shown
    int64_t FetchDate = 0;  // milliseconds since 1899-12-30
    int64_t HistoryFiles = 0;
    int64_t RunSaves = 0, RunCaptures = 0;
};

// Filled by the shell; empty: no capture, nothing stored.
extern std::function<void(TStatusFacts &Facts)> StatusWindowFacts;

struct TStatusLineDat
{
    int32_t Kind = 0;
    QString Text;
    int32_t Value = 0;
};

// The six lines for the facts; TimeFormat 0 single units, 1 expanded units.
std::vector<TStatusLineDat> BuildStatusLines(const TStatusFacts &Facts, int32_t TimeFormat);

class Tstatuswin : public Tkmvlineform
{
    Q_OBJECT

public:
    using Tkmvlineform::Tkmvlineform;

    void InitWindow() override;
    void InvalidateView() override;
    void RefreshContents() override;
    void DoCommand(int32_t Command) override;
    void HandleNotify(TMessage &Msg) override;
    void SaveToCfg(Tcfg &Cfg, const QString &Prefix) override;
    void LoadFromCfg(const Tcfg &Cfg, const QString &Prefix) override;
    void WheelScroll(bool Down) override;
    void PaintLine(int32_t Line, int32_t Row, QPainter &Canvas, QRect &Rect) override;
    void InitColumn(int32_t Col, int32_t Width) override;
    void GridMouseMove(QWidget *Sender, Qt::KeyboardModifiers Shift, int X, int Y) override;
    void GridMouseDown(QWidget *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                       int Y) override;

    void Single1Click();
    void ExpandedTimeUnits1Click();
    void PopupBodyMenu1Popup();
    void CRTboxKeyDown(int &Key, Qt::KeyboardModifiers Shift);
    void CRTboxNavigateKeyDown(int &Key, Qt::KeyboardModifiers Shift);

    int32_t TimeFormat() const { return FTimeFormat; }
    const std::vector<TStatusLineDat> &Lines() const { return FLines; }

    QAction *Single1 = nullptr;
    QAction *ExpandedTimeUnits1 = nullptr;

private:
    void setTimeFormat(int32_t Format);

    std::vector<TStatusLineDat> FLines;
    int32_t FTimeFormat = 0;
    bool FInRefresh = false;
};

} // namespace kel
