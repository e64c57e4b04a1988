#pragma once

// The table window: captured data as text, one column per shown signal plus a time column,
// one row per transition (compressed) or per sample period (linear) around the centre time.
//
// Split by concern: tablewin.cpp (columns, rows, commands, cell texts, events),
// tablewin_view.cpp (layout, painting, mouse, keys, scroll bars, buttons, menus),
// tablewin_expand.cpp (column expansion into channel columns and persistence).
//
// The rows come from the window list's merged signal (TSignal::GetValuesAround), which costs
// the rows on screen whatever the position in the capture. Widths read from a project are
// limited to MaxGridExtent; a window saved without "timeunits" reopens in Auto like a new one.
// Export goes through a deferred call bound to the window, so a closed window's request does
// nothing; the dialog itself is the TableExportDialog hook, filled by the settings layer.
//
// Applying loaded or initial view switches posts no REQ_VIEWCHANGED.

#include "signals/signallist.h"
#include "windows/kmdockwin.h"

#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

class QAction;
class QMenu;
class QScrollBar;
class QToolButton;

namespace kel {

class TOurPaintBox;
class TSignal;
class TTableForm1;

// Remembered settings of one child column of an expanded column.
struct TTableChildState
{
    QString Name;
    bool Expanded = false;
    bool Swap = true;
    int32_t Width = -1;
    uint8_t Radix = 5;
};

// One column of the table (the row data of a signal column; the time column's is the
// window's own).
class TTBLCOLDAT : public TRowData
{
public:
    bool expanded = false;
    bool swap = true;
    uint8_t radix = 0; // 0 hex, 1 decimal, 2 binary, 4 reserves 254 characters (shown as hex)
    int32_t bitcount = 0;
    int32_t charcount = 0;
    int32_t width = 0;
    int32_t cellleft = 0;
    int32_t colleft = 0;
    QRect header; // clipped to the data area; right and bottom exclusive
    QRect data;
    std::vector<TTableChildState> childstates;
};

// What the export dialog of the table is given; Path takes the chosen path back.
struct TTableExport
{
    TSignals *List = nullptr;
    TSignal *Merged = nullptr;
    int64_t ZoomLevel = 0; // the sample period
    bool IsLinear = false;
    QString ExportName;
    QString Path;
};
// The merged export dialog, run modally; empty: nothing opens.
extern std::function<void(TTableExport &Export)> TableExportDialog;

// The remembered time-column width, shared by all table windows (-1: not measured yet).
extern int32_t TableTimeColumnWidth;

class TTableForm1 : public Tkmtoolwin
{
    Q_OBJECT

public:
    static constexpr int64_t TimeBefore = std::numeric_limits<int64_t>::min();
    static constexpr int64_t TimeAfter = std::numeric_limits<int64_t>::max();
    static constexpr int32_t ColGap = 6;
    static constexpr int32_t MarkerMargin = 20;

    explicit TTableForm1(QWidget *Parent = nullptr);
    ~TTableForm1() override;

    // Overrides in slot order.
    void InitWindow() override;
    void SetSigMan(TSigMan *Manager) override;
    void Setcentertime(int64_t Time) override;
    void InvalidateView() override;
    void DoCommand(int32_t Command) override;
    void SignalsChanged(uint8_t Event, int32_t Row) override;
    void HandleNotify(TMessage &Msg) override;
    void SaveToCfg(Tcfg &Cfg, const QString &Prefix) override;
    void LoadFromCfg(const Tcfg &Cfg, const QString &Prefix) override;
    void WheelScroll(bool Down) override;
    void RenderToBitmap(QImage &Bitmap) override;

    // Columns (tablewin.cpp).
    void AddSignalColumn(int32_t Signal, int32_t Width, int32_t Radix, bool Swap, int32_t Position);
    void ToggleSignal(int32_t Signal);
    void ShowAllSig1Click();
    void HideAllSig1Click();
    void UpdateColumns();
    void InitChildColumn(int32_t Row);
    void CreateTimeColumn();
    TTBLCOLDAT *ColumnData(int32_t Row) const;
    TTBLCOLDAT &TimeColumn() { return FTimeCol; }
    int32_t SignalColumnCount() const;
    int32_t ColumnOfSignal(int32_t Signal) const;

    // Rows, time and commands (tablewin.cpp).
    void SetCompressed(bool On);
    void SetTimeUnit(int32_t Unit);
    void SetAbsoluteTime(bool On); // Absolute1Click / Delta1Click
    void GoToTime(int64_t Time);
    void GoToFirstRow();
    void GoToLastRow();
    void StepRows(int32_t N);
    void GoToCaptureEdge(int64_t Time);
    void FetchRows();
    void FollowLinkGroup(int32_t Group);
    void GoToMarkerClick(int32_t Marker);
    void SetCursorClick(int32_t Marker);
    void clrcrsrClick(int32_t Marker);
    void ClrAllMarkersClick();
    void BbeginClick();
    void BendClick();
    void GoToLinkGroupTime(int32_t Group);
    // "?" past the fetched rows, "-" for rows outside the capture.
    QString CellText(int32_t Column, int32_t Row);
    void ExportTable();
    void exportlist1Click();

    // Expansion (tablewin_expand.cpp).
    void ExpandSignals1Click(int32_t Row);
    void SwapExpandOrder1Click(int32_t Row);
    void SaveChildStates(int32_t Row, bool Collapse);
    void ExpandColumn(int32_t Row);
    void ReExpandColumn(int32_t Row);
    void SwapExpandOrder(int32_t Row);
    QString NamePrefix(int32_t Row) const;

    // View (tablewin_view.cpp).
    void LayoutColumns();
    void UpdateTotalWidth();
    void UpdateHScroll();
    void MSRboxPaint(QPainter &Canvas);
    void PaintColumn(QPainter &Canvas, int32_t Column);
    void PaintCellBox(QPainter &Canvas, int32_t Column, const QRect &Box, const QString &Text,
                      TColor TextColor, TColor BoxColor, TColor PenColor);
    void PaintMarkers(QPainter &Canvas);
    void HitTestColumnEdge(int32_t X);
    void ResizeColumnTo(int32_t X);
    void HitTestRow(int32_t Y);
    void ShowSignalMenu(int32_t X, int32_t Y);
    void ScrollHorizontallyTo(int32_t Offset);
    void MSRboxMouseMove(Qt::KeyboardModifiers Shift, int X, int Y);
    void MSRboxMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void MSRboxMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void MSRboxNavigateKeyDown(int &Key, Qt::KeyboardModifiers Shift);
    void DataScrollScroll(int Action);
    void DataScrollChange();
    void bshowtimeClick();
    void ApplyTimeColumnVisible();
    void Bsearch1MouseDown(Qt::MouseButton Button);
    void Bsearch1MouseUp(Qt::MouseButton Button);
    void BuildMenus();
    void BuildShowSIGMenu();
    void SetRadixClick(uint8_t Radix); // Binary1Click, Hex1Click, Decimal1Click
    void EditSignal1Click();
    void BGpanelResize();

    // State.
    bool showtime = true;
    bool abstime = true;
    int32_t timeunit = 9;
    bool linear = false;
    int64_t step = 0;
    int32_t stepzoomindex = 0;
    QString xpath;
    std::vector<int64_t> rowtimes;
    std::vector<int64_t> rowvalues;
    bool rowsdirty = true;
    int32_t pendingoffset = 0;
    int32_t visiblerows = 1;
    int32_t centerrow = 0;
    int32_t hoverrow = -1;
    int32_t hovercol = -1;
    bool hoverfound = false; // a hover row was ever found

    // Layout state.
    int32_t headerheight = 20;
    int32_t rowheight = 20;
    int32_t textheight = 14;
    QRect dataarea;
    int32_t hoffset = 0;
    int32_t firstvisible = 0;
    int32_t visiblecount = 0;
    int32_t totalwidth = 0;
    int32_t fontsize = -1;
    bool ongrip = false;
    bool resizing = false;
    bool dragarmed = false;
    bool dragging = false;
    bool overdatarow = false;
    int32_t gripcol = -1;
    int32_t dragsource = -1;
    int32_t lastscrollx = -1;
    int32_t prevtrack = 50;
    // The target of the signal menu's entries (rows of the list; -1 none).
    int32_t menuedit = -1;
    int32_t menuexpand = -1;
    int32_t menuradix = -1;

    // Components.
    QWidget *BGpanel = nullptr;
    TOurPaintBox *MSRbox = nullptr;
    QScrollBar *DataScroll = nullptr;
    QWidget *WinScrollpanel = nullptr;
    QScrollBar *WinScroll = nullptr;
    QToolButton *Bsearch1 = nullptr;
    QToolButton *bshowtime = nullptr;
    QToolButton *Bcompressed = nullptr;
    QToolButton *PanTU = nullptr;
    QMenu *PopupSignalMenu1 = nullptr;
    QMenu *PopupTUMenu1 = nullptr;
    QMenu *ShowSig1 = nullptr;
    QAction *SignalMenuCaption = nullptr;
    QAction *EditSignal1 = nullptr;
    QAction *ExpandSignals1 = nullptr;
    QAction *SwapExpandOrder1 = nullptr;
    QMenu *Radix1 = nullptr;
    QAction *Binary1 = nullptr;
    QAction *Hex1 = nullptr;
    QAction *Decimal1 = nullptr;
    QAction *ShowTimeColumn1 = nullptr;
    QAction *Absolute1 = nullptr;
    QAction *Delta1 = nullptr;
    std::vector<QAction *> UnitItems;   // window menu "&Units": Auto, ns .. Wks
    std::vector<QAction *> TUMenuItems; // PopupTUMenu1: the same

protected:
    void resizeEvent(QResizeEvent *Event) override;
    void showEvent(QShowEvent *Event) override;

private:
    void buildComponents();
    void buildWindowMenu();
    void buildSignalMenu();
    int32_t textWidth(const QString &Text) const;
    int32_t defaultWidth(int32_t CharCount) const;
    void changed(); // rows dirty, repaint
    void checkUnitItems();

    TTBLCOLDAT FTimeCol;
    bool FHasTimeCol = false;
};

// The character count of a value of Bits in Radix (radix 3 and above 4 count as binary,
// and the radix then becomes 2).
int32_t TableCharCount(int32_t Bits, uint8_t &Radix);

} // namespace kel
