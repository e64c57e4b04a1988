#pragma once

// Tkmvlineform, the line grid; its pure arithmetic (page, row edges, hit columns, linked resize) is
// windows/linegrid.h. The back buffer holds only the displayed grid: columns are rendered shifted
// by the horizontal scroll offset (so a horizontal scroll renders again), which keeps a damaged
// stored width from allocating a huge image; widths and heights read from a project are limited to
// MaxGridExtent. Cell and column rectangles (PaintCell, GetCellRect) are in column coordinates from
// 0. Painting honours the device pixel ratio.
//
// A mouse release always stops the hold-to-repeat and clears the drag and resize state, also while
// PollStepActive is set; only the subclass callback is skipped then.

#include "coreui/themebutton.h"
#include "windows/kmdockwin.h"
#include "windows/linegrid.h"

#include <QImage>
#include <QPointer>
#include <QRect>
#include <functional>
#include <vector>

class QPainter;
class QScrollBar;

namespace kel {

// The analysis window that shows its contents as a scrolled, owner-drawn grid of rows
// and columns, rendered into a back buffer and shown by the paint box CRTbox.
//
// For subclasses:
// - Call SetColCount / InitColumn / SetColWidth and SetRowCount in InitWindow (after the
//   base InitWindow); set LineMode to paint whole rows with PaintLine instead of cells.
// - Paint in PaintCell or PaintLine (clipped to the cell or line; the painter is restored
//   afterwards, even when the painter throws), optionally in BeforePaintRows and
//   AfterPaintRows. Rows past RowCount are painted too: decide what they show.
// - React to the mouse in GridMouseDown / GridMouseMove / GridMouseUp / GridDblClick; the
//   hot and current cells (HotCol/HotRow, CurCol/CurRow) are set before they are called.
// - Request a repaint with SetNeedRepaint(true); RedrawPart / RedrawColumn re-render one
//   cell or one column only.
// Uniform mode (every row RowHeight high, scrolled by rows) is the default; per-row mode
// (UniformRows false: row records with their own heights, the first FixedRows kept at the
// top, scrolled by pixels) is for the waveform view.
class Tkmvlineform : public Tbasekmform
{
    Q_OBJECT

public:
    explicit Tkmvlineform(QWidget *Parent = nullptr);
    ~Tkmvlineform() override;

    // Virtual operations in slot order (continuing those of Tbasekmform).
    virtual void SetRowCount(int32_t Count);
    virtual void SetCurrentRow(int32_t Row);
    virtual void FontChanged();
    virtual void PaintGrid(QImage &Bitmap);
    virtual void FocusChanged(bool PreviousFocus);
    virtual void PaintCell(int32_t Line, int32_t Col, QPainter &Canvas, QRect &Rect, uint32_t State,
                           int32_t Row);
    virtual void BeforePaintRows(int32_t FirstRow, int32_t RowNumber, QPainter &Canvas,
                                 const QRect &Rect);
    virtual void PaintLine(int32_t Line, int32_t Row, QPainter &Canvas, QRect &Rect);
    virtual void AfterPaintRows(int32_t FirstRow, int32_t LastRow, QPainter &Canvas,
                                const QRect &Rect);
    virtual void InitColumn(int32_t Col, int32_t Width);
    virtual void ResetColWidth(int32_t Col);
    virtual void InitRow(int32_t Row, int32_t Height);
    virtual bool CanResizeRow(int32_t Row);
    virtual int32_t GetMinRowHeight(int32_t Reserved);
    virtual int32_t ScrollToPixel(QScrollBar *Bar, int32_t Position, bool Relative, bool Repaint);
    virtual int32_t ScrollToLine(QScrollBar *Bar, int32_t Position, int32_t Code, bool Relative,
                                 bool Repaint);
    virtual void ScrollRowIntoView(int32_t Row);
    virtual void GridMouseMove(QWidget *Sender, Qt::KeyboardModifiers Shift, int X, int Y);
    virtual void GridMouseDown(QWidget *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                               int X, int Y);
    virtual void GridMouseUp(QWidget *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                             int X, int Y);
    virtual void GridDblClick(QWidget *Sender);

    // Overrides of Tbasekmform.
    void InitWindow() override;
    void InvalidateView() override;
    void RenderView() override;
    void ApplyColorScheme() override;
    void RefreshContents() override;
    void RefreshLayout() override;
    void RenderToBitmap(QImage &Bitmap) override;
    void SaveToCfg(Tcfg &Cfg, const QString &Prefix) override;
    void LoadFromCfg(const Tcfg &Cfg, const QString &Prefix) override;
    void WheelScroll(bool Down) override;

    // Rows and columns.
    void ResetRows();
    void ResizeRowArray(int32_t Count);
    void SetDefaultRowHeight(int32_t Height);
    void SetRowHeight(int32_t Row, int32_t Height, bool Repaint);
    void UpdateRowHeightFromFont();
    int32_t GetRowEdge(int32_t Row, bool Top) const;
    int32_t RowAtPixel(int32_t Pixel) const;
    void SetColCount(int32_t Count);
    void SetDefaultColWidth(int32_t Width);
    void SetColWidth(int32_t Col, int32_t Width);
    void ResetUnsizedColumns();
    int32_t ColCount() const { return static_cast<int32_t>(Columns.size()); }

    // Layout and scrolling.
    void RecalcLayout();
    void UpdateColumnExtent();
    void UpdateVerticalRange();
    void ResizeBackBuffer();
    void ApplyAutoWidth();
    int32_t ScrollToColumnUnit(int32_t Position);
    void UpdateFirstVisibleColumn();
    // Scroll-bar actions mapped onto the grid's scroll codes.
    enum TScrollCode
    {
        scLineUp,
        scLineDown,
        scPageUp,
        scPageDown,
        scPosition,
        scTrack,
        scTop,
        scBottom,
        scEndScroll
    };
    void VScrollBarScroll(TScrollCode Code, int32_t &Position);
    void HScrollBarScroll(TScrollCode Code, int32_t &Position);

    // Painting, hit testing and hints.
    void RedrawPart(int32_t Mode, int32_t Row, int32_t Col);
    void RedrawColumn(int32_t Col);
    void GetCellRect(int32_t Col, int32_t Row, QRect &Rect);
    void GetCellAt(int32_t X, int32_t Y, int32_t &Col, int32_t &Row);
    void HitTest(int32_t X, int32_t Y, bool Select);
    // Shows Text as a hint at (X, Y) of Box at once, for 70 ms per character (at least
    // 2500 ms); returns the duration (0 for an empty text, which shows nothing). Carriage
    // returns break lines; the hint goes when the pointer leaves Box.
    int32_t ShowHintAt(QWidget *Box, const QString &Text, int32_t X, int32_t Y);
    static int32_t HintDuration(const QString &Text);

    // Paint-box handlers.
    void CRTboxPaint(QPainter &Canvas);
    void CRTboxMouseMove(QWidget *Sender, Qt::KeyboardModifiers Shift, int X, int Y);
    void CRTboxMouseDown(QWidget *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                         int X, int Y);
    void CRTboxMouseUp(QWidget *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                       int Y);
    void CRTboxDblClick();
    void CRTboxWantFocus();
    bool CRTboxMouseWheel(bool Down);
    void kmtoolbarClick();
    void paintpanelResize();

    // Column and row model (read freely; change through the operations above).
    std::vector<TcolDat> Columns;
    std::vector<TRowDat> Rows;

    // Switches and events of subclasses.
    bool AutoWidth = false;
    bool LineMode = false;
    bool TwoLineRows = false;
    bool UniformRows = true;
    bool VertScrolling = true;
    bool VertAutoHide = true;
    bool HorzScrolling = true;
    bool FocusFrame = true;
    std::function<void()> OnBeforeScrollBarAdj;
    std::function<void()> OnColsResized;
    std::function<void()> OnRowResized;

    // Grid state (read by subclasses; see the operations for how it changes).
    int32_t FixedRows = 0;
    int32_t FixedHeight = 0;
    int32_t RowCount = 1;
    int32_t DefaultRowHeight = 20;
    int32_t MinRowHeight = 20;
    int32_t RowHeight = 20;
    int32_t TextOffset = 0;
    int32_t ColUnit = 10;
    int32_t DefaultColWidth = 18;
    QRect GridRect = QRect(4, 4, 20, 20);
    QImage BackBuffer;
    int32_t RowsPerPage = 1;
    bool PartialRow = false;
    int32_t CenterRowOffset = 0;
    int32_t TopRow = 0;
    int32_t CenterRow = 0;
    int32_t VertOffset = 0;
    int32_t VertRange = 0;
    int32_t HorzOffset = 0;
    int32_t HorzPos = 0;
    int32_t HorzExtent = 2;
    int32_t ColsPerPage = 2;
    int32_t FirstVisibleCol = 0;
    int32_t CurrentRow = 0;
    int32_t ScrollDelta = 0;

    // Painting and mouse state.
    int32_t RepaintMode = 0; // 0 all, 2 one cell, 3 one column
    int32_t TargetRow = -1;
    int32_t TargetCol = -1;
    int32_t CurRowTop = 0;
    int32_t CurRowBottom = 0;
    bool CurRowPainted = false;
    int32_t HotCol = -1;
    int32_t HotRow = -1;
    int32_t CurCol = -1;
    int32_t CurRow = -1;
    int32_t GrabbedCol = -1;
    int32_t GrabbedRow = -1;
    bool OverColGrip = false;
    bool OverRowBorder = false;
    bool ResizingCol = false;
    bool ResizingRow = false;
    bool DragActive = false;
    bool Dragged = false;
    QPoint DragPoint;
    QPoint DragDelta;
    QPoint LastMousePos = QPoint(-1, -1);
    int32_t LastHotCol = -1;
    int32_t LastHotRow = -1;
    int32_t MouseGridX = 0;

    // Widgets.
    QWidget *paintpanel = nullptr;
    TOurPaintBox *CRTbox = nullptr;
    QWidget *HSpanel = nullptr;
    QWidget *VSpanel = nullptr;
    QScrollBar *HScrollBar = nullptr;
    QScrollBar *VScrollBar = nullptr;

protected:
    void showEvent(QShowEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    // FormActivate / FormDeactivate.
    void changeEvent(QEvent *Event) override;

private:
    QPointer<QWidget> FHintBox;
    void layoutPaintPanel();
    void paintRow(QPainter &Canvas, const QImage &Bitmap, int32_t Line, int32_t Row, int32_t Y,
                  int32_t Bottom, int32_t &LastRight, int32_t ClipTop);
    int32_t textWidth(const QString &Text) const;
    int32_t textHeight(const QString &Text) const;
    void onVScrollAction(int Action);
    void onHScrollAction(int Action);
    bool FInLayout = false;
};

} // namespace kel
