#pragma once

#include "waveview/instantmeasure.h"
#include "waveview/wavepaint.h"
#include "waveview/waveviewmodel.h"
#include "windows/kmvlinewin.h"

#include <functional>

namespace kel {

class Twavegridwin;

// The view's data with the window bases' keys saved and loaded around it.
class TWaveGridModel : public TWaveViewModel
{
public:
    explicit TWaveGridModel(Twavegridwin &Window) : m_window(Window) {}
    void ExpandSignalRow(int32_t Row) override;

protected:
    void SaveBaseKeys(Tcfg &Cfg, const QString &Prefix) override;
    void LoadBaseKeys(const Tcfg &Cfg, const QString &Prefix) override;
    void RowsChanged() override;

private:
    Twavegridwin &m_window;
};

// The waveform view: a line-grid window whose rows are the signals of its own signal list
// and whose last column shows each signal's waveform over the view's time window. The
// arithmetic lives in TWaveTimeAxis and TWaveViewModel, the drawing in TWaveViewPainter;
// this class forwards the grid's events to them.
class Twavegridwin : public Tkmvlineform, public TWaveAxisListener, public TInstantMeasureView
{
    Q_OBJECT

public:
    explicit Twavegridwin(QWidget *Parent = nullptr);
    ~Twavegridwin() override;

    // Overrides of the window bases.
    void InitWindow() override;
    void SetSigMan(TSigMan *Manager) override;
    void Setcentertime(int64_t Time) override;
    void ApplyColorScheme() override;
    void DoCommand(int32_t Command) override;
    void SignalsChanged(uint8_t Event, int32_t Row) override;
    void HandleNotify(TMessage &Msg) override;
    void SaveToCfg(Tcfg &Cfg, const QString &Prefix) override;
    void LoadFromCfg(const Tcfg &Cfg, const QString &Prefix) override;
    void WheelScroll(bool Down) override;
    void FontChanged() override;
    void PaintCell(int32_t Line, int32_t Col, QPainter &Canvas, QRect &Rect, uint32_t State,
                   int32_t Row) override;
    void AfterPaintRows(int32_t FirstRow, int32_t LastRow, QPainter &Canvas,
                        const QRect &Rect) override;
    void InitColumn(int32_t Col, int32_t Width) override;
    void ResetColWidth(int32_t Col) override;
    void InitRow(int32_t Row, int32_t Height) override;
    bool CanResizeRow(int32_t Row) override;
    void GridMouseMove(QWidget *Sender, Qt::KeyboardModifiers Shift, int X, int Y) override;
    bool IsWaveformView() const override { return true; }

    // Attaches the managers the view works with (the window manager or the main form).
    void Attach(TSigMan *Manager, TMarkers *Markers, TLAData *Store);
    void LoadMainViewFromCfg(const Tcfg &Cfg, bool Convert, int32_t FileTimeScale);
    void AddAllSignals() { FModel.AddAllSignals(); }
    // The grid rows follow the signal list (one header row, then one row per signal).
    void UpdateRows();
    void ColumnsResized();
    void InvalidateRowCaches();
    void UpdateInstantMeasure(int32_t SignalRow, bool Shift, int64_t Time);

    // TWaveAxisListener
    void AxisCenterTimeChanged(int64_t Time) override;
    void AxisSpanChanged() override;
    void AxisRecalculated(bool Notify) override;
    void AxisRowCachesInvalid() override { InvalidateRowCaches(); }
    void AxisRepaint() override { SetNeedRepaint(true); }
    // TInstantMeasureView
    void RepaintWholeView() override { SetNeedRepaint(true); }
    void RedrawWaveCell(int32_t Row) override;

    TWaveViewModel &Model() { return FModel; }
    TWaveTimeAxis &Axis() { return FModel.Axis; }
    TWaveViewPainter &Painter() { return FPainter; }

    // Fired whenever the view's time window changes.
    std::function<void(Twavegridwin *Sender)> OnSpanChange;

private:
    friend class TWaveGridModel;
    void syncColumnsToAxis();
    void syncColumnsFromAxis();

    TWaveGridModel FModel;
    TWaveViewPainter FPainter;
    int32_t FAreaWidth = -1;
};

} // namespace kel
