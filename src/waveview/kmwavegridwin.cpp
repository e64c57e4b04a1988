/*
 * Ties a line grid to the waveform model, its time axis and the painter, forwarding grid events to
 * them and bringing results back. Grid row 0 is the header, so signal row n sits in grid row n +
 * 1. Column widths exist both in the grid and in the axis: syncColumnsToAxis runs before the axis
 * computes, syncColumnsFromAxis after it has. A new centre time goes to the axis first, which
 * reports it back through the listener calls. When the signal list changes, UpdateRows fits the
 * grid's row array to it again.
 */
#include "waveview/kmwavegridwin.h"

#include "acquisition/hwif_controller.h"
#include "core/LAData.h"
#include "core/canvas.h"
#include "core/capturescale.h"
#include "core/cfgclass.h"
#include "core/requestqueue.h"
#include "core/shellglobals.h"
#include "core/timespans.h"
#include "signals/SignalMan.h"
#include "signals/signaltypes.h"

#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace kel {

// ---------------------------------------------------------------------------------------
// The model inside the window

void TWaveGridModel::SaveBaseKeys(Tcfg &Cfg, const QString &Prefix)
{
    // The qualified call skips Twavegridwin::SaveToCfg, which forwards to the model and would lead
    // back here.
    m_window.Tkmvlineform::SaveToCfg(Cfg, Prefix);
    // The axis owns the centre time; the base's copy may lag behind direct assignments.
    Cfg.SetInt64(Prefix + QStringLiteral("centertime"), Axis.CenterTime);
}

void TWaveGridModel::LoadBaseKeys(const Tcfg &Cfg, const QString &Prefix)
{
    m_window.Tkmvlineform::LoadFromCfg(Cfg, Prefix);
    Axis.CenterTime = ClampTime(m_window.centertime(), ViewTimeLimit);
    LinkGroup = m_window.LinkGroup();
}

void TWaveGridModel::RowsChanged()
{
    m_window.UpdateRows();
}

void TWaveGridModel::ExpandSignalRow(int32_t Row, bool ExpandAll)
{
    TWaveViewModel::ExpandSignalRow(Row, ExpandAll);
    m_window.UpdateRows();
}

// ---------------------------------------------------------------------------------------
// The window

Twavegridwin::Twavegridwin(QWidget *Parent) : Tkmvlineform(Parent), FModel(*this), FPainter(FModel)
{
    FModel.Axis.SetListener(this);
    FModel.OnViewChanged = [] { PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1); };
    FModel.OnRepaint = [this] { repaint(); };
    FModel.OnRedrawWaveCell = [this](int32_t Row) { RedrawWaveCell(Row); };
}

Twavegridwin::~Twavegridwin()
{
    // Without this the axis could call the window while it is being torn down.
    FModel.Axis.SetListener(nullptr);
}

void Twavegridwin::InitWindow()
{
    Tkmvlineform::InitWindow();
    linkable = true;
    SetLinkGroup(0);
    FClassTitle = QStringLiteral("Waveforms");
    HorzScrolling = false;
    UniformRows = false;
    FixedRows = 1;
    FixedHeight = WaveHeaderHeight;
    SetDefaultColWidth(100);
    SetColCount(WaveColumnCount);
    for (int32_t c = 0; c < WaveColumnCount; ++c)
        InitColumn(c, 0);
    FModel.MinRowHeight = 34;
    FModel.DefaultRowHeight = std::max(DRowH, FModel.MinRowHeight);
    DefaultRowHeight = MinRowHeight = FModel.DefaultRowHeight;
    Rows.clear();
    RowCount = -1;
    SetRowCount(1);
    InitRow(0, WaveHeaderHeight);
    QFont f = font();
    f.setPointSize(7);
    f.setBold(false);
    f.setItalic(false);
    FPainter.WindowFont = f;
    OnColsResized = [this] { ColumnsResized(); };
    dolinkgroup = [this](int32_t Group) { SyncToLinkGroup(Group); };
    buildToolbar();
    buildWaveMenus();
    buildOverviewStrip();
    CRTbox->OnMouseLeave = [this] { CRTboxMouseLeave(); };
    OnAbortCapture = [] {
        if (TKMobj *controller = KMobj())
            controller->Command(6);
    };
    FModel.TextHeight = QFontMetrics(f).height();
    OnBeforeScrollBarAdj = [this] {
        const int32_t w = GridRect.width();
        // Only a new, positive grid width leads to work here; other scroll bar adjustments leave
        // the axis alone.
        if (w == FAreaWidth || w <= 0)
            return;
        syncColumnsToAxis();
        TWaveTimeAxis &axis = FModel.Axis;
        if (FAreaWidth < 0) {
            // The first layout: the centre pixel goes onto the middle line.
            axis.AreaWidth = w;
            axis.SetZoomIndex(axis.ZoomIndex);
            // The centre pixel is read from the axis after this first recalculation, so a second
            // one is needed to apply it.
            axis.RecalcTimeAxis(false);
            axis.CenterPixel = axis.CenterGridX();
            axis.RecalcTimeAxis(false);
        } else {
            axis.AreaResized(w);
        }
        FAreaWidth = w;
    };
}

void Twavegridwin::SetSigMan(TSigMan *Manager)
{
    Tkmvlineform::SetSigMan(Manager);
    FModel.Attach(Manager, SignalList());
    FModel.LinkGroup = LinkGroup();
}

void Twavegridwin::Attach(TSigMan *Manager, TMarkers *Markers, TLAData *Store)
{
    // Markers and store come first, so that they are set when SetSigMan attaches the model.
    markerlist = Markers;
    FModel.Markers = Markers;
    FModel.Store = Store;
    SetSigMan(Manager);
}

void Twavegridwin::syncColumnsToAxis()
{
    std::vector<TWaveColumn> &axis = FModel.Axis.Columns;
    axis.resize(Columns.size());
    for (size_t i = 0; i < Columns.size(); ++i)
        axis[i] = {Columns[i].width, Columns[i].minwidth, Columns[i].sizable};
    FModel.Axis.AreaWidth = GridRect.width();
}

void Twavegridwin::syncColumnsFromAxis()
{
    // Only the widths come back; minimum widths and the sizable flag stay as the grid has them.
    const std::vector<TWaveColumn> &axis = FModel.Axis.Columns;
    for (size_t i = 0; i < Columns.size() && i < axis.size(); ++i)
        Columns[i].width = axis[i].Width;
}

void Twavegridwin::InitColumn(int32_t Col, int32_t Width)
{
    Tkmvlineform::InitColumn(Col, Width);
    if (Col < 0 || Col >= ColCount())
        return;
    TcolDat &c = Columns[size_t(Col)];
    c.sizable = false;
    c.rightgrip = true;
    c.autowidth = false;
    c.hideable = false;
    c.visible = true;
    c.minwidth = DefaultColWidth;
    c.text.clear();
    // The Width argument does not decide the final width: the defaults for the paint box width, or
    // for 360 without a paint box, replace it. Columns past WaveColumn use its entry.
    const std::vector<TWaveColumn> defaults = DefaultWaveColumns(CRTbox ? CRTbox->width() : 360);
    const TWaveColumn &d = defaults[size_t(std::min(Col, WaveColumn))];
    c.width = d.Width;
    c.minwidth = d.MinWidth;
    c.sizable = d.Sizable;
    c.linked = d.Sizable ? WaveColumn : -1;
}

void Twavegridwin::ResetColWidth(int32_t Col)
{
    // A zero marks a column that is left as it is: column 2 goes back to 20, column 1 keeps its
    // width. The table needs an entry for each column before WaveColumn.
    static const int32_t kFixed[] = {22, 0, 20, 0, 24};
    if (Col >= 0 && Col < WaveColumn && kFixed[Col] > 0 && Col < ColCount()) {
        Columns[size_t(Col)].width = kFixed[Col];
        Columns[size_t(Col)].minwidth = kFixed[Col];
    }
}

void Twavegridwin::InitRow(int32_t Row, int32_t Height)
{
    // Grows the row array when needed. The header ignores Height; other rows are raised to
    // DefaultRowHeight, so with a default of 34 a height of 20 becomes 34 and 50 stays.
    if (UniformRows || Row < 0)
        return;
    if (Row >= int32_t(Rows.size()))
        Rows.resize(size_t(Row) + 1);
    TRowDat &r = Rows[size_t(Row)];
    if (Row == 0) {
        r.height = r.minheight = WaveHeaderHeight;
        r.sizable = false;
        return;
    }
    r.sizable = true;
    r.minheight = DefaultRowHeight;
    r.height = std::max(Height, DefaultRowHeight);
}

bool Twavegridwin::CanResizeRow(int32_t Row)
{
    TSignals *list = SignalList();
    TSignal *s = Row >= 1 && list ? list->GetSignal(Row - 1) : nullptr;
    return s && !s->IsChildRow;
}

void Twavegridwin::UpdateRows()
{
    TSignals *list = SignalList();
    const int32_t count = list ? list->Count() : 0;
    // The default comes from the model before InitRow uses it as the lower limit, and the minimum
    // is kept at or below it. Without a list only the header remains.
    DefaultRowHeight = FModel.DefaultRowHeight;
    MinRowHeight = std::min(FModel.MinRowHeight, DefaultRowHeight);
    SetRowCount(count + 1);
    ResizeRowArray(count + 1);
    InitRow(0, WaveHeaderHeight);
    for (int32_t r = 0; r < count; ++r) {
        if (!FModel.RowData(r)) // a child row inserted by an expansion
            FModel.InitChildRow(r);
        TGridSig *g = FModel.RowData(r);
        // Kept for the comparison after InitRow has applied its lower limit, so a row is marked
        // for redrawing here only when its real height changed.
        const int32_t before = Rows[size_t(r) + 1].height;
        InitRow(r + 1, g->rowheight);
        if (Rows[size_t(r) + 1].height != before)
            g->redraw = true;
    }
    RecalcLayout();
    repaint();
}

void Twavegridwin::RowMoved(int32_t From, int32_t To)
{
    TSignals *list = SignalList();
    if (!SigMan() || !list || From == To || From < 1 || To < 1)
        return;
    list->MoveRow(From - 1, To - 1);
    UpdateRows();
}

void Twavegridwin::InvalidateRowCaches()
{
    FModel.InvalidateRowCaches();
}

void Twavegridwin::ColumnsResized()
{
    syncColumnsToAxis();
    FModel.Axis.ColumnsResized();
    SetNeedRepaint(true);
}

void Twavegridwin::Setcentertime(int64_t Time)
{
    FModel.Axis.SetCenterTime(Time);
}

void Twavegridwin::AxisCenterTimeChanged(int64_t Time)
{
    // Calls the base directly: going through the overridden Setcentertime would send the time back
    // to the axis that reported it.
    Tbasekmform::Setcentertime(Time);
}

void Twavegridwin::AxisRecalculated(bool Notify)
{
    // The widths are copied back first, so the steps below find the grid as the axis computed it.
    syncColumnsFromAxis();
    UpdateQuickMeasurePixels();
    InvalidateOverview();
    if (Notify)
        PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
}

void Twavegridwin::ApplyColorScheme()
{
    // Rows cached in the old colours are dropped before the base applies the scheme.
    InvalidateRowCaches();
    Tkmvlineform::ApplyColorScheme();
    InvalidateOverview();
}

void Twavegridwin::FontChanged()
{
    Tkmvlineform::FontChanged();
    // Unlike InitWindow, this keeps the font's own size. The text height is renewed before the
    // model is asked for its minimum row height.
    QFont f = font();
    FPainter.WindowFont = f;
    FModel.TextHeight = QFontMetrics(f).height();
    InvalidateRowCaches();
    FModel.SetDefaultRowHeight(FModel.GetMinRowHeight(false), false);
}

void Twavegridwin::DoCommand(int32_t Command)
{
    // Several numbers share one action, such as 3 and 17. Numbers without a case are ignored and
    // not passed to the base.
    TWaveTimeAxis &axis = FModel.Axis;
    switch (Command) {
    case 1:
    case 2:
        if (OnRunSearch)
            OnRunSearch(Command - 1, LinkGroup());
        break;
    case 3:
    case 17:
        axis.ScrollDivisions(-1);
        break;
    case 4:
    case 18:
        axis.ScrollDivisions(1);
        break;
    case 5:
    case 6:
        if (VScrollBar)
            VScrollBar->setValue(ScrollToPixel(VScrollBar, Command == 5 ? -12 : 12, true, true));
        break;
    case 9:
    case 13:
        axis.StepViewHistory(false);
        break;
    case 10:
    case 14:
        axis.StepViewHistory(true);
        break;
    case 19:
        axis.ScrollDivisions(-5);
        break;
    case 20:
        axis.ScrollDivisions(5);
        break;
    case 21:
        axis.ScrollDivisions(-10);
        break;
    case 22:
        axis.ScrollDivisions(10);
        break;
    case 23:
        axis.ZoomIn();
        break;
    case 24:
        axis.ZoomOut();
        break;
    default:
        break;
    }
}

void Twavegridwin::SaveToCfg(Tcfg &Cfg, const QString &Prefix)
{
    FModel.SaveToCfg(Cfg, Prefix);
}

void Twavegridwin::LoadFromCfg(const Tcfg &Cfg, const QString &Prefix)
{
    // The window's object name, when set, replaces the model's name before the keys are read.
    FModel.Name = objectName().isEmpty() ? FModel.Name : objectName();
    FModel.LoadFromCfg(Cfg, Prefix);
    UpdateRows();
    UpdateInstantButtonHint();
}

void Twavegridwin::LoadMainViewFromCfg(const Tcfg &Cfg, bool Convert, int32_t FileTimeScale)
{
    FModel.LoadMainViewFromCfg(Cfg, Convert, FileTimeScale);
    UpdateRows();
    UpdateInstantButtonHint();
}

void Twavegridwin::WheelScroll(bool Down)
{
    // The wheel zooms instead of scrolling, and does nothing while CaptureWindowLive is set.
    if (CaptureWindowLive)
        return;
    if (Down)
        FModel.Axis.ZoomOut();
    else
        FModel.Axis.ZoomIn();
}

void Twavegridwin::PaintCell(int32_t, int32_t Col, QPainter &Canvas, QRect &Rect, uint32_t,
                             int32_t Row)
{
    TCanvas canvas(&Canvas);
    FPainter.PaintCell(Col, Row, canvas, Rect);
}

void Twavegridwin::AfterPaintRows(int32_t FirstRow, int32_t LastRow, QPainter &Canvas,
                                  const QRect &Rect)
{
    // The zoom band comes after the base's work, so it lies on top of the rows.
    Tkmvlineform::AfterPaintRows(FirstRow, LastRow, Canvas, Rect);
    TCanvas canvas(&Canvas);
    FPainter.PaintZoomBand(canvas, Rect);
}

bool Twavegridwin::InstantMeasureAllowed() const
{
    // A streaming analyser measures only while it is halted or idle.
    return FModel.InstantMeasure && CaptureDataValid && HardwareReady &&
           StreamingHardwareState <= 4;
}

void Twavegridwin::UpdateInstantMeasure(int32_t SignalRow, bool Shift, int64_t Time)
{
    TSignals *list = SignalList();
    const TLADataBuff *buffer = FModel.Store ? FModel.Store->Buffer() : nullptr;
    TInstantMeasureInput in;
    // SignalRow does not count the header, and a negative one stands for no signal.
    in.Signal = list && SignalRow >= 0 ? list->GetSignal(SignalRow) : nullptr;
    in.Row = SignalRow;
    in.Shift = Shift;
    in.Time = Time;
    in.Focused = true;
    in.CaptureValid = buffer && buffer->Valid;
    in.Busy = CaptureProcessing;
    in.Span = FModel.Axis.Span;
    in.SamplePeriod = SamplePeriod;
    // The member function of the same name hides the free one, so the kel:: qualifier is needed.
    kel::UpdateInstantMeasure(FModel.Instant, in, *this);
}

void Twavegridwin::RedrawWaveCell(int32_t Row)
{
    // A cleared measurement leaves row -1, which has no cell. Other values are signal rows, so the
    // header adds one below.
    if (Row < 0)
        return;
    ++CellRepaints;
    RedrawPart(2, Row + 1, WaveColumn);
}

} // namespace kel
