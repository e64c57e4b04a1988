#pragma once

// The "Signal Definitions" page of the project settings: the list of signal types with
// "Create Signal", and the grid of the project's signals (name, type symbol, delete, edit and
// enable cells, one cell per analyser channel) under the channel header. Creating and editing
// signals is left to the signal manager and the signal editors; the page only starts them.
// The grid's geometry, colours and hints are plain functions.
//
// Notes on this unit:
//
// A grid action (delete, edit, enable) runs only when the button is released over the cell
// it was pressed on, so sliding off the delete cell cancels the delete.

#include "core/tcolor.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;

namespace kel {

class TChanSelHdr1;
class TSigMan;
class TSignal;

namespace podgrid {
constexpr int32_t FixedColumns = 2;
constexpr int32_t ChannelColumn = 6; // the first channel column
constexpr int32_t SpareRows = 15;
constexpr int32_t RowHeight = 26;
constexpr int32_t HeaderStripX = 301; // the channel header's strip stands above column 6
} // namespace podgrid

int32_t PodGridColumnCount(int32_t Pods, int32_t ChannelsPerPod);
int32_t PodGridRowCount(int32_t Signals);
int32_t PodGridColumnWidth(int32_t Column);
int32_t PodGridColumnLeft(int32_t Column);
// The channel a column shows: the highest channel is leftmost, channel 0 the last column.
int32_t PodGridChannel(int32_t ColumnCount, int32_t Column);
QString PodGridHint(int32_t Column);

struct TSigRowColors
{
    TColor Pen = 0xFFFFFF;
    TColor Fill = 0xFFFFFF;
    TColor CellBack = 0xFFFFFF;
    bool Dimmed = false;
};
// Colours of a signal's row: definition error, else disabled, else capture data not valid.
TSigRowColors SigRowColors(bool DefinitionError, bool Enabled, bool DataValid);
// The state DrawChanSelCell shows: bit 0 the channel is used, bit 1 a dimmed row.
int32_t ChanCellState(bool Used, bool Dimmed);

// The owner-drawn grid of the project's signals.
class TPodGrid : public QWidget
{
public:
    explicit TPodGrid(QWidget *Parent = nullptr);

    void SetGeometry(int32_t Rows, int32_t Columns);
    int32_t RowCount() const { return FRows; }
    int32_t ColCount() const { return FCols; }
    QRect CellRect(int32_t Column, int32_t Row) const;
    // Column and row at a point (-1 outside).
    void CellAt(const QPoint &At, int32_t &Column, int32_t &Row) const;

    std::function<TSignal *(int32_t Row)> SignalOfRow;
    std::function<int32_t()> SignalCount;
    std::function<void(int32_t Row, int32_t Column)> OnCellAction;
    std::function<void(int32_t From, int32_t To)> OnRowMoved;

    // The cell pressed (-1 none) and the column hinted last.
    int32_t PressedRow = -1;
    int32_t PressedCol = -1;
    int32_t HintCol = -1;

protected:
    void paintEvent(QPaintEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;

private:
    void paintRow(QPainter &Canvas, int32_t Row);
    int32_t FRows = 0;
    int32_t FCols = 0;
    int32_t FDragRow = -1; // a row held by its handle or name
    int32_t FDragTarget = -1;
};

// The signal type list: five columns of owner-drawn items.
class TSigTypeList : public QWidget
{
public:
    explicit TSigTypeList(QWidget *Parent = nullptr);
    void SetItems(const QStringList &Items);
    const QStringList &Items() const { return FItems; }
    int32_t ItemIndex() const { return FSelected; }
    void SetItemIndex(int32_t Index);
    int32_t HotItem() const { return FHot; }
    int32_t Remembered() const { return FRemembered; }
    void SetRemembered(int32_t Index) { FRemembered = Index; }
    QRect ItemRect(int32_t Index) const;
    int32_t ItemAt(const QPoint &At) const;

    std::function<void()> OnClick;
    std::function<void()> OnDblClick;

protected:
    void paintEvent(QPaintEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseDoubleClickEvent(QMouseEvent *Event) override;
    void focusOutEvent(QFocusEvent *Event) override;

private:
    int32_t rowsPerColumn() const;
    QStringList FItems;
    int32_t FSelected = -1;
    int32_t FHot = -1;
    int32_t FRemembered = 0;
};

class TSigDefsPage : public QWidget
{
public:
    // Dialog: the object that edit requests name (the project settings dialog).
    TSigDefsPage(TSigMan *SigMan, QObject *Dialog, QWidget *Parent = nullptr);

    void SetSigMan(TSigMan *SigMan) { FSigMan = SigMan; }
    // Fills the type list (when the dialog is shown).
    void FillTypeList();
    void RefreshSignalGrid();
    void CreateSignalOfType(const QString &TypeName, int64_t TypeIndex);
    void GridCellAction(int32_t Row, int32_t Column);
    void BaddSigClick();

    // Changes pending (the dialog's SetChangesPending).
    std::function<void(bool)> OnChangesPending;
    // The driver's mark mask, when a driver publishes one.
    std::function<bool(int64_t &Mask)> MarkMask;
    // The decoder and plug-in names (GetParserNames by default).
    std::function<void(QStringList &Names)> ParserNames;

    QLabel *Label10 = nullptr;
    TSigTypeList *SigListBox = nullptr;
    QLabel *Label6 = nullptr;
    QPushButton *BaddSig = nullptr;
    QLabel *Label5 = nullptr;
    TChanSelHdr1 *ChanSelHdr11 = nullptr;
    QScrollArea *GridScroll = nullptr;
    TPodGrid *PodGrid1 = nullptr;
    QLabel *NoSignals = nullptr;

private:
    TSigMan *FSigMan;
    QPointer<QObject> FDialog;
};

} // namespace kel
