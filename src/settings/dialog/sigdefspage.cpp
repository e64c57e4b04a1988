/*
 * Draws and runs a settings page that lists the project's signals, one per row, and creates new
 * ones from a list of types. The grid asks for signals and their count through callbacks and
 * reports clicks and row moves the same way; the page binds these callbacks to its signal manager.
 * Column helpers give painting and hit testing the same layout. A change goes from a mouse event
 * through a callback to the signal manager, then RefreshSignalGrid sizes the grid again and sets
 * up the channel header above it. Creating and editing signals goes through posted requests rather
 * than running inside the mouse event.
 */
#include "settings/dialog/sigdefspage.h"

#include "acquisition/hwif.h"
#include "acquisition/hwif_controller.h"
#include "core/canvas.h"
#include "core/channelmodes.h"
#include "core/requestqueue.h"
#include "core/shellglobals.h"
#include "core/themecontrols.h"
#include "core/themes.h"
#include "decoding/parserman.h"
#include "signals/sigevents.h"
#include "signals/sigfactory.h"
#include "signals/sigman.h"
#include "signals/signaltypes.h"
#include "windows/ChanSelhdr.h"
#include "windows/GraphicBox.h"
#include "windows/gridutil.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolTip>
#include <QVBoxLayout>
#include <array>

namespace kel {

namespace {

// Widths in pixels of the columns before the channel columns. They add up to 301, so column 6
// starts at x = 301. PodGridColumnWidth indexes this array for every column below
// podgrid::ChannelColumn, so that constant must not exceed the number of entries here.
constexpr std::array<int32_t, 6> kFixedWidths = {16, 150, 60, 25, 25, 25};
// Used for the grid's channel columns and, in RefreshSignalGrid, for the header's columns. Both
// must have the same width for the header's channels to stand above the grid's.
constexpr int32_t kChannelWidth = 16;

// The cell pictures, drawn in code: 22 x 22.
QImage glyph(int32_t Column, bool On)
{
    QImage img(22, 22, QImage::Format_ARGB32_Premultiplied);
    // The transparent background lets the row's state color show through around the picture. On
    // matters only for the bulb; the cross and the pencil look the same for either value.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    if (Column == 3) { // delete: a red cross
        p.setPen(QPen(QColor(200, 30, 30), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(6, 6, 16, 16);
        p.drawLine(16, 6, 6, 16);
    } else if (Column == 4) { // edit: a pencil
        p.setPen(QPen(QColor(40, 40, 40), 1));
        p.setBrush(QColor(240, 190, 60));
        QPolygonF pencil({{5, 17}, {7, 13}, {15, 5}, {17, 7}, {9, 15}});
        p.drawPolygon(pencil);
        p.drawLine(QPointF(5, 17), QPointF(8, 16));
    } else { // enabled: a light bulb, lit or dark
        p.setPen(QPen(QColor(60, 60, 60), 1));
        p.setBrush(On ? QColor(255, 220, 40) : QColor(150, 150, 150));
        p.drawEllipse(QRectF(5, 2, 12, 12));
        p.setBrush(QColor(110, 110, 110));
        p.drawRect(QRectF(8, 14, 6, 5));
    }
    return img;
}

void drawHandle(QPainter &Canvas, const QRect &Cell)
{
    const QPoint c = Cell.center() + QPoint(-4, -8) + QPoint(4, 8);
    Canvas.setPen(QColor(128, 128, 128));
    for (int i = -1; i <= 1; ++i)
        Canvas.drawLine(c.x() - 4, c.y() + 3 * i, c.x() + 4, c.y() + 3 * i);
}

} // namespace

// One column per channel after the fixed ones: 2 pods of 16 channels give 32 +
// podgrid::ChannelColumn. Negative arguments count as zero, so the fixed columns remain in any
// case.
int32_t PodGridColumnCount(int32_t Pods, int32_t ChannelsPerPod)
{
    return std::max(Pods, 0) * std::max(ChannelsPerPod, 0) + podgrid::ChannelColumn;
}

// The spare rows lie below the last signal and hold none, so a row index inside the grid is not
// necessarily a signal index. Mouse handlers compare it with the signal count.
int32_t PodGridRowCount(int32_t Signals)
{
    return std::max(Signals, 0) + podgrid::SpareRows;
}

// A negative column also gets the channel width, because only indexes inside the fixed range may
// reach the array.
int32_t PodGridColumnWidth(int32_t Column)
{
    return Column >= 0 && Column < podgrid::ChannelColumn ? kFixedWidths[size_t(Column)]
                                                          : kChannelWidth;
}

// Sums the widths of the columns to the left. Passing the column count gives the total width of
// the grid, which SetGeometry relies on.
int32_t PodGridColumnLeft(int32_t Column)
{
    int32_t x = 0;
    for (int32_t c = 0; c < Column; ++c)
        x += PodGridColumnWidth(c);
    return x;
}

// Channels run from right to left: with 38 columns, column 37 is channel 0 and column 6 is channel
// 31. The column count must be the grid's current one, since every channel shifts when it changes.
int32_t PodGridChannel(int32_t ColumnCount, int32_t Column)
{
    return ColumnCount - Column - 1;
}

QString PodGridHint(int32_t Column)
{
    switch (Column) {
    case 0:
        return QStringLiteral("Drag to re-arrange");
    case 1:
        return QStringLiteral("Signal Name");
    case 2:
        return QStringLiteral("Signal Type & Color Example");
    case 3:
        return QStringLiteral("Click to Delete Waveform");
    case 4:
        return QStringLiteral("Click to Edit Signal Properties");
    case 5:
        return QStringLiteral("Click to Change Enabled State");
    default:
        return Column > 5 ? QStringLiteral("Assigned Channels") : QString();
    }
}

// The first matching state wins: a definition error hides a disabled state, and a disabled state
// hides invalid data. A row in none of these states gets the default values of TSigRowColors.
TSigRowColors SigRowColors(bool DefinitionError, bool Enabled, bool DataValid)
{
    if (DefinitionError)
        return {0xCEC7E0, 0xD2C8DF, 0xEFEBF3, true};
    if (!Enabled)
        return {0xE9CFC0, 0xECD7CA, 0xF9F1EC, true};
    if (!DataValid)
        return {0x9AD7DC, 0xB3DDDF, 0xE3F3F4, true};
    return {};
}

// Bit 0 means used and bit 1 means dimmed, so a used channel in a dimmed row gives 3 and an unused
// one in the same row gives 2.
int32_t ChanCellState(bool Used, bool Dimmed)
{
    return (Used ? 1 : 0) | (Dimmed ? 2 : 0);
}

// The grid.

TPodGrid::TPodGrid(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("PodGrid1"));
    // Without tracking, move events would arrive only while a button is down, and the cursor shape
    // and hints would not follow a hovering pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    QFont f = MakeFont(QStringLiteral("Arial"), 8);
    // A QFont holds one size, so the pixel size replaces the point size given above and the text
    // height no longer depends on the screen's resolution.
    f.setPixelSize(11);
    setFont(f);
}

// Rows include the spare ones. At least the fixed columns are kept, and the widget takes the exact
// size of all cells, so a surrounding scroll area scrolls it instead of stretching it.
void TPodGrid::SetGeometry(int32_t Rows, int32_t Columns)
{
    FRows = std::max(Rows, 0);
    FCols = std::max(Columns, podgrid::ChannelColumn);
    setFixedSize(PodGridColumnLeft(FCols), FRows * podgrid::RowHeight);
    update();
}

QRect TPodGrid::CellRect(int32_t Column, int32_t Row) const
{
    return QRect(PodGridColumnLeft(Column), Row * podgrid::RowHeight, PodGridColumnWidth(Column),
                 podgrid::RowHeight);
}

// Sets both results or neither: outside the cells Column and Row are both -1. A hit on a spare row
// still returns that row, so callers that need a signal must check the count themselves.
void TPodGrid::CellAt(const QPoint &At, int32_t &Column, int32_t &Row) const
{
    Column = Row = -1;
    if (At.x() < 0 || At.y() < 0)
        return;
    const int32_t r = At.y() / podgrid::RowHeight;
    if (r >= FRows)
        return;
    // Widths differ between columns, so the column is found by adding them up until the right edge
    // passes the pointer. At x = 16 the first edge is not yet passed, and the result is column 1.
    for (int32_t c = 0, x = 0; c < FCols; ++c) {
        x += PodGridColumnWidth(c);
        if (At.x() < x) {
            Column = c;
            Row = r;
            return;
        }
    }
}

void TPodGrid::paintEvent(QPaintEvent *Event)
{
    QPainter canvas(this);
    canvas.fillRect(rect(), ToQColor(GetThemeColor(tciWindow)));
    const QRect dirty = Event->rect();
    // The first cell is widened by the grid's width to stand for the whole row, so only rows that
    // touch the area to be repainted are drawn.
    for (int32_t r = 0; r < FRows; ++r)
        if (CellRect(0, r).adjusted(0, 0, width(), 0).intersects(dirty))
            paintRow(canvas, r);
    // The line shows where the row will land. Dragging row 1 to row 3 draws it below row 3, at 4
    // row heights; dragging row 3 to row 1 draws it above row 1, at 1 row height.
    if (FDragRow >= 0 && FDragTarget >= 0) {
        canvas.setPen(QPen(Qt::black, 2));
        const int32_t y =
            FDragTarget * podgrid::RowHeight + (FDragTarget > FDragRow ? podgrid::RowHeight : 0);
        canvas.drawLine(0, y, PodGridColumnLeft(podgrid::ChannelColumn), y);
    }
}

void TPodGrid::paintRow(QPainter &Canvas, int32_t Row)
{
    const QColor gridColor = ToQColor(GetThemeColor(tciGrid));
    TSignal *s = SignalOfRow ? SignalOfRow(Row) : nullptr;
    // Rows without a signal get only their bottom grid line over the window color.
    if (!s) {
        Canvas.setPen(gridColor);
        Canvas.drawLine(0, CellRect(0, Row).bottom(), width(), CellRect(0, Row).bottom());
        return;
    }
    const bool defError = s->SignalError || s->StatusCode() == SIGSTAT_DEFINITIONERROR;
    const TSigRowColors colors = SigRowColors(defError, s->Enabled, s->DataValid);
    for (int32_t c = 0; c < FCols; ++c) {
        const QRect cell = CellRect(c, Row);
        Canvas.save();
        // Clipping to the cell keeps text and icons out of the neighboring columns; restore at the
        // end of the loop drops the clip before the next cell.
        Canvas.setClipRect(cell);
        Canvas.fillRect(cell, ToQColor(colors.Fill));
        Canvas.setPen(Qt::black);
        switch (c) {
        case 0:
            drawHandle(Canvas, cell);
            break;
        case 1:
            Canvas.setPen(ToQColor(colors.Pen));
            Canvas.setBrush(ToQColor(colors.Fill));
            Canvas.drawRect(cell.adjusted(0, 0, -5, -1));
            Canvas.setPen(Qt::black);
            Canvas.drawText(
                cell.adjusted(3, 0, -5, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                Canvas.fontMetrics().elidedText(s->Name, Qt::ElideRight, cell.width() - 8));
            break;
        case 2:
            s->DrawTypeIcon(Canvas, cell.adjusted(4, 0, 0, 0));
            break;
        case 3:
        case 4:
        case 5:
            DrawCellGlyph(Canvas, cell, glyph(c, s->Enabled), false);
            break;
        default: {
            const int32_t channel = PodGridChannel(FCols, c);
            // The range test comes first because BitMask is shifted by the channel number, and a
            // negative shift or one of 64 or more is undefined.
            const bool used = channel >= 0 && channel < 64 && (s->BitMask >> channel) & 1;
            DrawChanSelCell(Canvas, ChanCellState(used, colors.Dimmed), c, -1,
                            cell.adjusted(0, 3, 0, -3), colors.CellBack, false, channel % 4 == 3);
            break;
        }
        }
        Canvas.setPen(gridColor);
        Canvas.drawLine(cell.left(), cell.bottom(), cell.right(), cell.bottom());
        Canvas.restore();
    }
}

// Starts one of two gestures: a drag in the leading columns or a cell click elsewhere. Both states
// are cleared first, so a gesture that was never finished cannot carry over into this one.
void TPodGrid::mousePressEvent(QMouseEvent *Event)
{
    int32_t col = -1, row = -1;
    CellAt(Event->position().toPoint(), col, row);
    PressedRow = PressedCol = -1;
    FDragRow = FDragTarget = -1;
    const int32_t sigCount = SignalCount ? SignalCount() : 0;
    if (Event->button() != Qt::LeftButton || row < 0 || row >= sigCount)
        return;
    if (col < podgrid::FixedColumns) {
        // The target stays -1 until the pointer moves, so a plain click on the handle or name
        // moves nothing.
        FDragRow = row; // the row moves by its handle or name
        return;
    }
    PressedRow = row;
    PressedCol = col;
    // The bulb of a signal with a definition error opens its editor.
    if (col == 5)
        if (TSignal *s = SignalOfRow ? SignalOfRow(row) : nullptr;
            s && (s->SignalError || s->StatusCode() == SIGSTAT_DEFINITIONERROR))
            PressedCol = 4;
}

void TPodGrid::mouseMoveEvent(QMouseEvent *Event)
{
    int32_t col = -1, row = -1;
    CellAt(Event->position().toPoint(), col, row);
    setCursor(col == 0 ? Qt::SizeVerCursor : Qt::ArrowCursor);
    // A drag takes over the whole handler: no hints are shown and the pressed cell is not looked
    // at until the button is released.
    if (FDragRow >= 0 && (Event->buttons() & Qt::LeftButton)) {
        const int32_t sigCount = SignalCount ? SignalCount() : 0;
        // Spare rows count as the last signal: with 5 signals, a pointer on row 6 gives target 4.
        // Outside the grid the target is -1, which removes the line and makes a release there
        // cancel the move.
        const int32_t target = row < 0 ? -1 : std::min(row, sigCount - 1);
        if (target != FDragTarget) {
            FDragTarget = target;
            update();
        }
        return;
    }
    if (row < 0) {
        setToolTip(QString());
        HintCol = -1;
        return;
    }
    setToolTip(PodGridHint(col));
    // The hint pops up at once only when the pointer enters another column, and not while a cell
    // is pressed. Moving along the same column does not bring it up again.
    if (col != HintCol && PressedRow < 0)
        QToolTip::showText(Event->globalPosition().toPoint(), PodGridHint(col), this);
    HintCol = col;
    if (PressedRow >= 0 && row != PressedRow && col != PressedCol)
        PressedRow = PressedCol = -1; // moved away from the pressed cell
}

void TPodGrid::mouseReleaseEvent(QMouseEvent *Event)
{
    int32_t col = -1, row = -1;
    CellAt(Event->position().toPoint(), col, row);
    if (FDragRow >= 0) {
        const int32_t from = FDragRow, to = FDragTarget;
        // The drag state is cleared before the callback, because the callback changes the signal
        // order and refreshes the grid, which must not be painted with the old insertion line.
        FDragRow = FDragTarget = -1;
        if (to >= 0 && to != from && OnRowMoved)
            OnRowMoved(from, to);
        update();
        return;
    }
    const int32_t pressedRow = PressedRow, pressedCol = PressedCol;
    // Cleared before the action runs for the same reason as the drag state: the action may delete
    // the row that was pressed.
    PressedRow = PressedCol = -1;
    if (pressedRow < 0)
        return;
    // Only over the pressed cell (the bulb of a row with an error stands for its edit cell).
    const int32_t releasedCol = col == 5 && pressedCol == 4 ? 4 : col;
    if (row == pressedRow && releasedCol == pressedCol && OnCellAction)
        OnCellAction(pressedRow, pressedCol);
    update();
}

void TPodGrid::keyPressEvent(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_Space && HintCol >= 3 && HintCol <= 5)
        return;
    QWidget::keyPressEvent(Event);
    update();
}

// The type list.

TSigTypeList::TSigTypeList(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("SigListBox"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(16 * 3);
}

// The selection is kept by position, not by text, and is dropped only when the new list is too
// short for it.
void TSigTypeList::SetItems(const QStringList &Items)
{
    FItems = Items;
    if (FSelected >= FItems.size())
        FSelected = -1;
    update();
}

// Any index outside the list clears the selection. OnClick is not called from here, so callers
// update the button state themselves.
void TSigTypeList::SetItemIndex(int32_t Index)
{
    FSelected = Index >= 0 && Index < FItems.size() ? Index : -1;
    update();
}

// At least one row, because ItemRect divides by this value even when the widget has almost no
// height.
int32_t TSigTypeList::rowsPerColumn() const
{
    return std::max(1, height() / 16);
}

// Items fill a column from top to bottom before the next one starts, each column a fifth of the
// width. At a height of 48 there are 3 rows, so item 4 lies in the second column, second row.
QRect TSigTypeList::ItemRect(int32_t Index) const
{
    const int32_t rows = rowsPerColumn();
    const int32_t w = std::max(1, width() / 5);
    return QRect((Index / rows) * w, (Index % rows) * 16, w, 16);
}

int32_t TSigTypeList::ItemAt(const QPoint &At) const
{
    for (int32_t i = 0; i < FItems.size(); ++i)
        if (ItemRect(i).contains(At))
            return i;
    return -1;
}

void TSigTypeList::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    TCanvas c(&p);
    c.Brush.Color = GetThemeColor(tciWindow);
    c.FillRect(rect());
    for (int32_t i = 0; i < FItems.size(); ++i) {
        const QRect r = ItemRect(i);
        const uint32_t state = i == FSelected ? uint32_t(gdSelected) : 0u;
        DrawThemedGridCell(&c, state, i, FRemembered, r, false, false, hasFocus());
        c.TextRect(r.adjusted(4, 0, 0, 0), FItems[i], tfLeft | tfVCenter | tfSingleLine);
    }
}

void TSigTypeList::mouseMoveEvent(QMouseEvent *Event)
{
    const int32_t hot = ItemAt(Event->position().toPoint());
    if (hot != FHot) {
        FHot = hot;
        // FRemembered keeps the last item hovered when the pointer leaves the items. It is passed
        // to the cell drawing and is also the item that FillTypeList selects.
        if (hot >= 0)
            FRemembered = hot;
        update();
    }
}

void TSigTypeList::mousePressEvent(QMouseEvent *Event)
{
    const int32_t i = ItemAt(Event->position().toPoint());
    if (i >= 0)
        SetItemIndex(i);
    if (OnClick)
        OnClick();
}

// Qt delivers the second press of a double click as this event and not as a press, so the press
// handling is run here to bring the selection up to date before OnDblClick reads it.
void TSigTypeList::mouseDoubleClickEvent(QMouseEvent *Event)
{
    mousePressEvent(Event);
    if (OnDblClick)
        OnDblClick();
}

void TSigTypeList::focusOutEvent(QFocusEvent *Event)
{
    QWidget::focusOutEvent(Event);
    // Losing the focus replaces a merely hovered item with the selected one, so a later
    // FillTypeList returns to the user's choice.
    if (FSelected >= 0)
        FRemembered = FSelected;
}

// The page.

TSigDefsPage::TSigDefsPage(TSigMan *SigMan, QObject *Dialog, QWidget *Parent)
    : QWidget(Parent), FSigMan(SigMan), FDialog(Dialog)
{
    setObjectName(QStringLiteral("TabSig"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    auto *buttons = new QWidget(this);
    buttons->setObjectName(QStringLiteral("PanSigbuttons"));
    auto *top = new QVBoxLayout(buttons);
    top->setContentsMargins(0, 0, 0, 0);
    Label10 = new QLabel(QStringLiteral("Available Signal Types:"), buttons);
    Label10->setObjectName(QStringLiteral("Label10"));
    top->addWidget(Label10);
    auto *typeRow = new QHBoxLayout();
    SigListBox = new TSigTypeList(buttons);
    SigListBox->setFixedHeight(16 * 3);
    typeRow->addWidget(SigListBox, 1);
    BaddSig = new QPushButton(QStringLiteral("Create Signal"), buttons);
    BaddSig->setObjectName(QStringLiteral("BaddSig"));
    BaddSig->setToolTip(QStringLiteral("Add New Signal"));
    typeRow->addWidget(BaddSig);
    top->addLayout(typeRow);
    Label6 =
        new QLabel(QStringLiteral("Double-Click on a signal type to create a signal or use the "
                                  "\"Create Signal\" button if the type is already selected."),
                   buttons);
    Label6->setObjectName(QStringLiteral("Label6"));
    Label6->setWordWrap(true);
    top->addWidget(Label6);
    Label5 = new QLabel(QStringLiteral("Project Signals:"), buttons);
    Label5->setObjectName(QStringLiteral("Label5"));
    top->addWidget(Label5);
    outer->addWidget(buttons);

    ChanSelHdr11 = new TChanSelHdr1(this);
    ChanSelHdr11->setObjectName(QStringLiteral("ChanSelHdr11"));
    outer->addWidget(ChanSelHdr11);

    GridScroll = new QScrollArea(this);
    GridScroll->setObjectName(QStringLiteral("GridScroll"));
    GridScroll->setFrameShape(QFrame::NoFrame);
    PodGrid1 = new TPodGrid();
    // The scroll area takes ownership of the grid, which is why the grid is created without a
    // parent.
    GridScroll->setWidget(PodGrid1);
    GridScroll->setWidgetResizable(false);
    NoSignals = new QLabel(
        QStringLiteral("{ No Project Signals - Please create a signal from Available Signal Types "
                       "above }"),
        this);
    NoSignals->setObjectName(QStringLiteral("NoSignals"));
    NoSignals->setAlignment(Qt::AlignCenter);
    outer->addWidget(GridScroll, 1);
    outer->addWidget(NoSignals, 1);

    // The callbacks read FSigMan on each call and keep no signal pointers, so the grid shows the
    // manager's current list. A missing manager counts as an empty list.
    PodGrid1->SignalOfRow = [this](int32_t Row) {
        return FSigMan ? FSigMan->GetSignal(Row) : nullptr;
    };
    PodGrid1->SignalCount = [this] { return FSigMan ? FSigMan->SignalCount() : 0; };
    PodGrid1->OnCellAction = [this](int32_t Row, int32_t Column) {
        GridCellAction(Row, Column);
        PodGrid1->update();
    };
    PodGrid1->OnRowMoved = [this](int32_t From, int32_t To) {
        if (!FSigMan)
            return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        FSigMan->MoveSignal(From, To);
        QApplication::restoreOverrideCursor();
        RefreshSignalGrid();
    };
    SigListBox->OnClick = [this] { BaddSig->setEnabled(SigListBox->ItemIndex() >= 0); };
    SigListBox->OnDblClick = [this] { BaddSigClick(); };
    connect(BaddSig, &QPushButton::clicked, this, [this] { BaddSigClick(); });
    // A default source for the decoder names; FillTypeList calls whatever function is set here at
    // that time.
    ParserNames = [](QStringList &Names) { GetParserNames(Names); };
    // Needs every widget created above, so it stays last. It does not fill the type list;
    // FillTypeList must be called for that.
    RefreshSignalGrid();
}

// The two built-in types must stay first and in this order, because CreateSignalOfType tells them
// apart by position: 0 is Boolean, 1 is Bus, and decoders start at 2.
void TSigDefsPage::FillTypeList()
{
    QStringList items{QStringLiteral("Boolean"), QStringLiteral("Bus")};
    QStringList parsers;
    if (ParserNames)
        ParserNames(parsers);
    items += parsers;
    SigListBox->SetItems(items);
    const int32_t remembered = SigListBox->Remembered();
    // Falls back to Boolean when the remembered position is negative or past the end, for example
    // after the list of decoders became shorter.
    SigListBox->SetItemIndex(remembered >= 0 && remembered < items.size() ? remembered : 0);
    BaddSig->setEnabled(SigListBox->ItemIndex() >= 0);
}

// Also reached by a double click in the type list, which does not depend on the button being
// enabled, so the selection is checked again here.
void TSigDefsPage::BaddSigClick()
{
    const int32_t index = SigListBox->ItemIndex();
    if (index < 0 || SigListBox->Items().isEmpty())
        return;
    // The name and index are taken now and travel with the request, so a later change of the
    // selection does not alter which type is created.
    PostRequest(REQ_CALL, BaddSig, SigListBox->Items()[index], index,
                TRequestProc::Bind(this, &TSigDefsPage::CreateSignalOfType));
}

void TSigDefsPage::CreateSignalOfType(const QString &TypeName, int64_t TypeIndex)
{
    // Posted before the checks, so the view change is requested even when no signal is created.
    PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
    if (TypeIndex < 0 || !FSigMan)
        return;
    // Every position from 2 on shares the decoded type; TypeName then tells which decoder is
    // meant.
    const uint8_t type = TypeIndex == 0   ? SIGTYPE_BOOLEAN
                         : TypeIndex == 1 ? SIGTYPE_BUS
                                          : SIGTYPE_DECODED;
    FSigMan->CreateSignal(FDialog.data(), type, TypeName);
    RefreshSignalGrid();
    LiveLevelsReceiver = ChanSelHdr11;
    PodGrid1->update();
}

// Row is checked against the current count because the grid also has spare rows. The column
// numbers are those used by glyph and PodGridHint and must change together with them.
void TSigDefsPage::GridCellAction(int32_t Row, int32_t Column)
{
    if (Row < 0 || !FSigMan || Row >= FSigMan->SignalCount())
        return;
    switch (Column) {
    case 3:
        FSigMan->DeleteSignal(Row);
        PodGrid1->SetGeometry(PodGridRowCount(FSigMan->SignalCount()), PodGrid1->ColCount());
        break;
    case 4:
        // The editor is only requested here, so the refresh at the end of this method runs before
        // the request is handled.
        PostRequest(REQ_EDITSIGNAL, FDialog.data(), {}, Row);
        break;
    case 5:
        if (TSignal *s = FSigMan->GetSignal(Row)) {
            s->SetEnabled(!s->Enabled);
            if (OnChangesPending)
                OnChangesPending(true);
            // Runs after the flag was switched, so that the revalidation sees the new state.
            FSigMan->RevalidateSignal(Row, SIGEV_SIGNALCHANGED);
        }
        break;
    default:
        break;
    }
    RefreshSignalGrid();
}

// Brings the page in line with the signal manager and the pod layout. Call it after any change to
// the number of signals, PodCount or ProbesPerPod; repeated calls do no harm, as it sets
// everything from current values.
void TSigDefsPage::RefreshSignalGrid()
{
    BaddSig->setEnabled(SigListBox->ItemIndex() >= 0);
    const int32_t sigCount = FSigMan ? FSigMan->SignalCount() : 0;
    PodGrid1->SetGeometry(PodGridRowCount(sigCount), PodGridColumnCount(PodCount, ProbesPerPod));
    // Either the grid or the label is visible, never both, so they share the same place in the
    // layout.
    GridScroll->setVisible(sigCount > 0);
    NoSignals->setVisible(sigCount == 0);
    ChanSelHdr11->PodGrid1->useFixedColwidth = true;
    ChanSelHdr11->PodGrid1->FixedColwidth = kChannelWidth;
    ChanSelHdr11->Setprobes(ProbesPerPod);
    ChanSelHdr11->bitmask = AllChannelsMask();
    ChanSelHdr11->SetPods(PodCount);
    ChanSelHdr11->PodGrid1->move(podgrid::HeaderStripX, 0);
    // The header's column width, probes, mask and pods are set before this call, and its height
    // and width are read after it, so that the sizes taken over below belong to the new layout.
    ChanSelHdr11->Relayout();
    ChanSelHdr11->setFixedHeight(ChanSelHdr11->PodGrid1->height());
    ChanSelHdr11->setMinimumWidth(ChanSelHdr11->Panel3->width());
    // Without a controller or driver the header keeps the mark mask it had.
    if (TKMobj *controller = KMobj(); controller && controller->Driver())
        ChanSelHdr11->PodGrid1->SetMarkMask(int64_t(controller->Driver()->ChannelMask));
    ChanSelHdr11->PodGrid1->SetShadeMask(ChannelModeMask(0, PodCount * ProbesPerPod));
    // A hidden page does not take over the live levels, so refreshing it in the background leaves
    // the current receiver in place.
    if (isVisible())
        LiveLevelsReceiver = ChanSelHdr11;
    PodGrid1->update();
}

} // namespace kel
