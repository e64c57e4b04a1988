#pragma once

// The decoded-list window: the decoded content of one signal, one item per line (frame view:
// one line per frame with its fields side by side; field view: one line per field), or the
// transitions of a plain signal.
//
// Split by concern: decodelistwin.cpp (items, line cache, positioning, commands, keys, mouse,
// field selection), decodelistwin_paint.cpp (line painting, markers, buttons, menus),
// decodelistwin_events.cpp (signal events, notifications, menu entries, persistence).
//
// The grid is never scrolled: its rows are the page lines and the line cache says which item
// each shows; the vertical scroll bar's position is the current item. Only the lines on screen
// are asked of the signal, so paging costs the same anywhere in a decode. The current row is
// kept to the last row (n - 1) like the grid base. Widths read from a project are limited to
// MaxGridExtent; a window saved without "timeunits" reopens in Auto. The export request is a
// deferred call bound to the window, so a closed window's request does nothing.
//
// The rows on screen come from the signal's GetIndexesAround, so a page costs the same anywhere in
// a decode. Applying loaded or initial view switches posts no REQ_VIEWCHANGED.

#include "signals/fieldformat.h"
#include "windows/kmvlinewin.h"

#include <QString>
#include <cstdint>
#include <limits>
#include <vector>

class QAction;
class QMenu;
class QToolButton;

namespace kel {

class TSignal;
class TParsedSignal;
class TListToolButton;

// The message the first line shows for a data state other than 0.
QString DecodeListStateText(int32_t State, bool FieldView);

class Tkmdecodelist1 : public Tkmvlineform
{
    Q_OBJECT

public:
    static constexpr int64_t TimeBefore = std::numeric_limits<int64_t>::min();
    static constexpr int64_t TimeAfter = std::numeric_limits<int64_t>::max();

    // Data states: 0 ok, 1 no data, else the signal's status code (2..7), 8 no signal.
    enum : int32_t
    {
        dsOk = 0,
        dsNoData = 1,
        dsNoSignal = 8
    };

    explicit Tkmdecodelist1(QWidget *Parent = nullptr);
    ~Tkmdecodelist1() override;

    // Overrides in slot order.
    void InitWindow() override;
    void Setcentertime(int64_t Time) override;
    void InvalidateView() override;
    void RefreshContents() override;
    void DoCommand(int32_t Command) override;
    void SignalsChanged(uint8_t Event, int32_t Number) override;
    void HandleNotify(TMessage &Msg) override;
    void SaveToCfg(Tcfg &Cfg, const QString &Prefix) override;
    void LoadFromCfg(const Tcfg &Cfg, const QString &Prefix) override;
    void SetRowCount(int32_t Count) override;
    void SetCurrentRow(int32_t Row) override;
    void PaintLine(int32_t Line, int32_t Row, QPainter &Canvas, QRect &Rect) override;
    void AfterPaintRows(int32_t FirstRow, int32_t LastRow, QPainter &Canvas,
                        const QRect &Rect) override;
    void InitColumn(int32_t Col, int32_t Width) override;
    void ResetColWidth(int32_t Col) override;
    int32_t ScrollToLine(QScrollBar *Bar, int32_t Amount, int32_t Code, bool Relative,
                         bool Repaint) override;
    void GridMouseDown(QWidget *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                       int Y) override;
    void GridMouseUp(QWidget *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                     int Y) override;
    virtual void SetDataState(int32_t State);

    // Model and navigation (decodelistwin.cpp).
    void SetDecodeSignal(int32_t Signal);
    void ChooseSignal(int32_t Signal);
    void PositionAtTime(bool Scroll, int64_t Time);
    void RefreshLines(bool Select);
    int32_t LineItemIndex(int32_t Offset);
    void MoveToItem(int32_t Item, bool Select);
    int32_t FieldAtX(int32_t X, bool AddScrollOffset);
    int32_t ClampField(int32_t Index);
    void SelectField(int32_t Index);
    void ScrollFieldIntoView(int32_t Index);
    void UpdateDataState();
    void FollowLinkGroup(int32_t Group);
    void RememberDataWidth();
    void CRTboxNavigateKeyDown(int &Key, Qt::KeyboardModifiers Shift);
    // The listed signal (null when the list is empty) and its decoded kind (null for a
    // plain signal).
    TSignal *ListedSignal() const;
    TParsedSignal *ParsedSignal() const;
    int32_t Level() const { return fieldview ? 1 : 0; }

    // Painting, buttons and menus (decodelistwin_paint.cpp).
    void PaintFields(QPainter &Canvas, int32_t Line, const QRect &Rect, int32_t Left,
                     int32_t Limit);
    QString LineTimeText(int32_t Line);
    // The field information a line shows for a record (decoded signal) or, for a plain
    // signal, its value at the line's time under the name "Data".
    TFieldInfoRecord FieldInfo(int32_t Record, int64_t LineTime);
    void PaintMarkers(QPainter &Canvas);
    void bshowtimeClick();
    void BshownamesClick();
    void BtoggleframesClick();
    void BcolsizeMouseDown(Qt::MouseButton Button);
    void BcolsizeMouseUp(Qt::MouseButton Button);
    void bsearchMouseDown(Qt::MouseButton Button);
    void bsearchMouseUp(Qt::MouseButton Button);
    void AutoFieldWidthsClick();
    void SetRadixClick(uint8_t Radix);
    void BuildMenus();

    // Menu entries, events and persistence (decodelistwin_events.cpp).
    void GoToMarkerClick(int32_t Marker);
    void SetCursorClick(int32_t Marker); // SetMarker
    void clrcrsrClick(int32_t Marker);
    void ClrAllMarkersClick();
    void BbeginClick();
    void BendClick();
    void GoToLinkGroupTime(int32_t Group);
    void SetTimeUnit(int32_t Unit);
    void SetAbsoluteTime(bool On);
    void EditSignal1Click();
    void exportlist1Click();
    void ExportList();
    void Reposition();

    // State.
    bool fieldview = true;
    int64_t crowtime = 0;
    std::vector<int32_t> cacheindex;
    std::vector<int64_t> cachetime;
    std::vector<int64_t> fieldtimes;
    std::vector<int32_t> fieldright;
    int32_t curfield = 0;
    int32_t clickoffset = 0;
    int32_t clickx = 0;
    bool parsed = false;
    int32_t datastate = dsNoSignal;
    bool showtime = true;
    bool shownames = false;
    bool fixedwidths = true;
    int32_t fieldwidth = 40;
    int32_t fieldviewwidth = 40;
    int32_t frameviewwidth = 4000;
    bool abstime = true;
    int32_t timeunit = 9;
    QString xpath;
    uint8_t Radix() const { return Columns.size() > 3 ? Columns[3].option : 0; }

    // Components.
    TListToolButton *bsearch = nullptr;
    QToolButton *bshowtime = nullptr;
    QToolButton *Bshownames = nullptr;
    QToolButton *Btoggleframes = nullptr;
    TListToolButton *Bcolsize = nullptr;
    QToolButton *PanTU = nullptr;
    QMenu *PopupTUMenu1 = nullptr;
    QMenu *ShowSig1 = nullptr;
    QMenu *Radix1 = nullptr;
    QAction *ShowTimeColumn1 = nullptr;
    QAction *ShowFieldNames1 = nullptr;
    QAction *ShowFrames1 = nullptr;
    QAction *AutoFieldWidths1 = nullptr;
    QAction *EditSignal1 = nullptr;
    QAction *PrintList1 = nullptr;
    QAction *SaveImage1 = nullptr;
    QAction *exportlist1 = nullptr;
    QAction *Absolute1 = nullptr;
    QAction *Delta1 = nullptr;
    std::vector<QAction *> RadixItems; // Binary, Decimal, Hex, Octal, ASCII
    std::vector<QAction *> UnitItems;
    std::vector<QAction *> TUMenuItems;

private:
    void buildComponents();
    void buildMenus();
    void checkUnitItems();
    void afterLineMove(); // scroll delta 0, positions refreshed, repaint
    void setCaption();
    // The field list of the centre line's frame: record range and count (count 0: none).
    void frameFields(int32_t Frame, int32_t &First, int32_t &Last, int32_t &Count) const;
    bool FInitialised = false;
};

} // namespace kel
