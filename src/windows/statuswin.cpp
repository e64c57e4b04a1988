/*
 * Turns a set of capture facts into six text lines and shows them as a one-column grid.
 * RefreshContents fetches the facts, has BuildStatusLines format them into FLines, then fits the
 * column width and row count; PaintLine later draws from FLines without asking for the facts
 * again. InvalidateView and a change of time units run that same route. Arrow keys and the wheel
 * end in DoCommand, which moves the current row for codes 0 and 1.
 */
#include "windows/statuswin.h"

#include "core/cfgclass.h"
#include "core/cfgnumber.h"
#include "core/quantitytexts.h"
#include "core/requestqueue.h"
#include "core/shellglobals.h"
#include "core/tcolor.h"
#include "core/themes.h"
#include "core/timetexts.h"
#include "windows/listwindows.h"
#include "windows/parrot.h"

#include <QActionGroup>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>

#include <algorithm>

namespace kel {

// While this is empty, RefreshContents works with default facts: zero counts and "<Not a
// Capture>".
std::function<void(TStatusFacts &Facts)> StatusWindowFacts;

// Adds one line per topic whatever the facts are, so the result has six lines in a fixed order.
// Kind and Value stay 0. Stored is tested before Discarded, so a capture with both flags set shows
// its number.
std::vector<TStatusLineDat> BuildStatusLines(const TStatusFacts &F, int32_t TimeFormat)
{
    std::vector<TStatusLineDat> lines;
    auto add = [&](const QString &Text) { lines.push_back({0, Text, 0}); };
    QString s;
    FormatCount(false, s, F.SampleCount);
    add(QStringLiteral("Captured Samples:   ") + s);
    const int64_t span = F.LastTime - F.FirstTime;
    if (TimeFormat == 0)
        FormatTimeValue(false, s, span);
    else
        FormatTimeSpan(s, span);
    add(QStringLiteral("Total Timespan:        ") + s);
    if (F.Stored)
        add(QStringLiteral("Capture History ID:   #") + QString::number(F.CaptureId));
    else if (F.Discarded)
        add(QStringLiteral("Capture History ID:     <Discarded>"));
    else
        add(QStringLiteral("Capture History ID:     <Not a Capture>"));
    // A discarded capture still has its fetch date shown; the date is unavailable only when
    // neither flag is set.
    if (!F.Stored && !F.Discarded) {
        add(QStringLiteral("(Capture Date Unavailable)"));
    } else {
        FormatCaptureDate(s, F.FetchDate);
        add(s);
    }
    add(QStringLiteral("Files in History:        ") + QString::number(F.HistoryFiles));
    add(QStringLiteral("Saves / Captures this run: ") + QString::number(F.RunSaves) +
        QStringLiteral(" / ") + QString::number(F.RunCaptures));
    return lines;
}

// The base class sets up first, since the column, the menu and the grid used below belong to it.
// RefreshContents comes last because it measures with the grid's font and widens column 0, which
// must exist by then.
void Tstatuswin::InitWindow()
{
    Tkmvlineform::InitWindow();
    linkable = false;
    FClassTitle = QStringLiteral("Status");
    LineMode = true;
    FTimeFormat = 0;
    SetDefaultColWidth(80);
    SetColCount(1);
    InitColumn(0, 80);
    SetRowCount(0);
    if (QAction *caption = FindMenuItem(QStringLiteral("MenuCaption1")))
        caption->setText(QStringLiteral("Status Window Menu"));
    // The group makes the two entries exclusive. Their check marks are set only when the menu
    // opens.
    auto *group = new QActionGroup(PopupMenu2);
    Single1 = PopupMenu2->addAction(QStringLiteral("&Single Time Units"));
    Single1->setObjectName(QStringLiteral("Single1"));
    ExpandedTimeUnits1 = PopupMenu2->addAction(QStringLiteral("&Expanded Time Units"));
    ExpandedTimeUnits1->setObjectName(QStringLiteral("ExpandedTimeUnits1"));
    for (QAction *a : {Single1, ExpandedTimeUnits1}) {
        a->setCheckable(true);
        group->addAction(a);
    }
    connect(Single1, &QAction::triggered, this, [this] { Single1Click(); });
    connect(ExpandedTimeUnits1, &QAction::triggered, this, [this] { ExpandedTimeUnits1Click(); });
    connect(PopupMenu2, &QMenu::aboutToShow, this, [this] { PopupBodyMenu1Popup(); });
    WireGridKeys(*this);
    RefreshContents();
}

// The lines are rebuilt before the base class invalidates, so the repaint that follows draws the
// new texts.
void Tstatuswin::InvalidateView()
{
    RefreshContents();
    Tkmvlineform::InvalidateView();
}

void Tstatuswin::RefreshContents()
{
    if (FInRefresh)
        return;
    // Changing the column width or row count may lead back here through InvalidateView; the flag
    // makes such a nested call return at once instead of recursing.
    FInRefresh = true;
    TStatusFacts facts;
    if (StatusWindowFacts)
        StatusWindowFacts(facts);
    FLines = BuildStatusLines(facts, FTimeFormat);
    const QFontMetrics fm(CRTbox->font());
    int32_t widest = 0;
    for (const TStatusLineDat &l : FLines)
        widest = std::max<int32_t>(widest, fm.horizontalAdvance(l.Text));
    // The column only grows: a widest text of 200 pixels turns a width of 80 into 210, and a later
    // widest text of 150 leaves it at 210. The extra 10 cover the 4 pixel indent in PaintLine.
    if (ColCount() > 0 && Columns[0].width < widest + 10)
        SetColWidth(0, widest + 10);
    SetRowCount(int32_t(FLines.size()));
    FInRefresh = false;
}

// Code 0 moves one row down and 1 one row up, stopping at the ends. Other codes sent by the key
// handlers pass the row check and change nothing.
void Tstatuswin::DoCommand(int32_t Command)
{
    const int32_t n = int32_t(FLines.size());
    if (n == 0)
        return;
    // Without a valid current row there is nothing to move from, so the key repeat is stopped; a
    // click on a line makes a row current.
    if (CurrentRow < 0 || CurrentRow >= n) {
        if (Parrot)
            Parrot->StopRepeat();
        return;
    }
    if (Command == 0) {
        if (CurrentRow < n - 1) {
            SetCurrentRow(CurrentRow + 1);
            ScrollRowIntoView(CurrentRow);
        }
    } else if (Command == 1) {
        // At the top the row stays, but row 0 is still scrolled into view.
        if (CurrentRow <= 0) {
            ScrollRowIntoView(0);
        } else {
            SetCurrentRow(CurrentRow - 1);
            ScrollRowIntoView(CurrentRow);
        }
    }
}

void Tstatuswin::HandleNotify(TMessage &Msg)
{
    // While a project loads, messages are dropped before the base class sees them.
    if (ProjectLoading)
        return;
    if (Msg.Msg == WM_KM_FOCUSCHANGED) {
        // Never shown as the focused window.
        if (focussed())
            Setfocussed(false);
        return;
    }
    Tkmvlineform::HandleNotify(Msg);
    if (Msg.Msg == WM_KM_REFRESH)
        SetNeedRepaint(true);
}

void Tstatuswin::SaveToCfg(Tcfg &Cfg, const QString &Prefix)
{
    Tkmvlineform::SaveToCfg(Cfg, Prefix);
    Cfg.AddInt64(Prefix + QStringLiteral("TimeFMT"), FTimeFormat);
    // Without a column the default width is written, so the key is present either way.
    Cfg.AddInt64(Prefix + QStringLiteral("c0width"),
                 ColCount() > 0 ? Columns[0].width : DefaultColWidth);
}

// Stored values are held to their ranges: a format of 7 becomes 1, a width of 0 becomes 1. A
// loaded format reaches the texts when RefreshContents next builds them.
void Tstatuswin::LoadFromCfg(const Tcfg &Cfg, const QString &Prefix)
{
    Tkmvlineform::LoadFromCfg(Cfg, Prefix);
    FTimeFormat =
        std::clamp<int32_t>(ReadCfgInt(Cfg, Prefix + QStringLiteral("TimeFMT"), FTimeFormat), 0, 1);
    // The width is clamped as a 64-bit number before the cast, so a huge stored value cannot wrap
    // to a negative one.
    const int64_t w = Cfg.ReadInt64(Prefix + QStringLiteral("c0width"), DefaultColWidth);
    SetColWidth(0, int32_t(std::clamp<int64_t>(w, 1, MaxGridExtent)));
}

void Tstatuswin::WheelScroll(bool Down)
{
    if (CaptureWindowLive)
        return;
    DoCommand(Down ? 0 : 1);
}

// A line outside FLines is left unpainted. Text too long for the cell ends in an ellipsis.
void Tstatuswin::PaintLine(int32_t Line, int32_t, QPainter &Canvas, QRect &Rect)
{
    if (Line < 0 || Line >= int32_t(FLines.size()))
        return;
    Canvas.setPen(ToQColor(GetThemeColor(tciFont)));
    const QRect text = Rect.adjusted(4, 0, 0, 0);
    Canvas.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    Canvas.fontMetrics().elidedText(FLines[size_t(Line)].Text, Qt::ElideRight,
                                                    std::max(0, text.width())));
    Canvas.setPen(ToQColor(GetThemeColor(tciGrid)));
    Canvas.drawLine(Rect.right(), Rect.top(), Rect.right(), Rect.bottom());
    Canvas.setBrush(ToQColor(GetThemeColor(tciFrame)));
}

// The width ends at 80 whatever Width says; RefreshContents then widens it to the texts.
void Tstatuswin::InitColumn(int32_t Col, int32_t Width)
{
    Tkmvlineform::InitColumn(Col, Width);
    if (Col < 0 || Col >= ColCount())
        return;
    TcolDat &c = Columns[size_t(Col)];
    c.sizable = true;
    c.autowidth = false;
    c.width = 80;
    c.visible = true;
}

// The cursor is reset only when no resize is running or on offer, so the resize cursors survive
// mouse moves.
void Tstatuswin::GridMouseMove(QWidget *, Qt::KeyboardModifiers, int, int)
{
    if (!ResizingCol && !ResizingRow && !OverColGrip && !OverRowBorder)
        CRTbox->unsetCursor();
}

// The row is made current before a right click opens the menu. A click below the last line keeps
// the current row, and a press on a column grip is left to resizing.
void Tstatuswin::GridMouseDown(QWidget *, Qt::MouseButton Button, Qt::KeyboardModifiers, int X,
                               int Y)
{
    if (ResizingCol || ResizingRow || OverColGrip)
        return;
    const int32_t row = CurRow;
    if (row >= 0 && row < int32_t(FLines.size())) {
        SetCurrentRow(row);
        SetNeedRepaint(true);
    }
    if (Button == Qt::RightButton)
        PopupMenu2->popup(CRTbox->mapToGlobal(QPoint(X, Y)));
}

// The format must be stored before the lines are rebuilt, as RefreshContents reads it. The posted
// request reports the view as changed.
void Tstatuswin::setTimeFormat(int32_t Format)
{
    FTimeFormat = Format;
    RefreshContents();
    SetNeedRepaint(true);
    PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
}

void Tstatuswin::Single1Click()
{
    setTimeFormat(0);
}

void Tstatuswin::ExpandedTimeUnits1Click()
{
    setTimeFormat(1);
}

// The marks are taken from FTimeFormat at each opening, because LoadFromCfg changes the format
// without touching the menu entries.
void Tstatuswin::PopupBodyMenu1Popup()
{
    Single1->setChecked(FTimeFormat == 0);
    ExpandedTimeUnits1->setChecked(FTimeFormat > 0);
}

void Tstatuswin::CRTboxKeyDown(int &Key, Qt::KeyboardModifiers)
{
    // Ctrl and Space are taken (the window has no use for them).
    if (Key == Qt::Key_Control) {
        if (HotRow >= 0)
            DoCommand(7);
        Key = 0;
    } else if (Key == Qt::Key_Space) {
        DoCommand(8);
        Key = 0;
    }
}

// Ctrl wins over Shift, and with either one Up and Down send codes 2 to 5, which move nothing
// here. Left and Right scroll by one column, or by ten with Shift. Key is zeroed for unhandled
// keys too, so callers see each key as used up.
void Tstatuswin::CRTboxNavigateKeyDown(int &Key, Qt::KeyboardModifiers Shift)
{
    const bool ctrl = Shift & Qt::ControlModifier, shift = Shift & Qt::ShiftModifier;
    switch (Key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        ScrollGridColumns(*this, (Key == Qt::Key_Left ? -1 : 1) * (shift ? 10 : 1));
        break;
    case Qt::Key_Up:
        DoCommand(ctrl ? 3 : shift ? 5 : 1);
        break;
    case Qt::Key_Down:
        DoCommand(ctrl ? 2 : shift ? 4 : 0);
        break;
    default:
        break;
    }
    Key = 0;
}

} // namespace kel
