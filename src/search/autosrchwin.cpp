/*
 * Shows the matches of one chosen search as a list of times and lets them decide whether a capture
 * is saved, discarded or halts the run. The search manager notifies the window; HandleNotify
 * updates the rows and passes the count to DecideCapture. Painting reads a small cache of match
 * times for the visible page, which must be refetched whenever the matches change. FMarkerTime
 * holds the marker position last seen, and resetting it to NoTime makes InvalidateView scroll to
 * the marker again. The search is held by pointer and by name, so it can be found again after the
 * searches are replaced.
 */
#include "search/autosrchwin.h"

#include "core/cfgclass.h"
#include "core/dialogtypes.h"
#include "core/kmmessages.h"
#include "core/requestqueue.h"
#include "core/shellglobals.h"
#include "core/tcolor.h"
#include "core/themes.h"
#include "core/timetexts.h"
#include "coreui/animateman.h"
#include "coreui/formpos.h"
#include "search/searchbase.h"
#include "search/searchmanclass.h"
#include "search/searchwindows.h"
#include "signals/marker.h"
#include "windows/listwindows.h"
#include "windows/parrot.h"

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>

namespace kel {

// The manager's notify list holds this window, so it must be taken off before the window is
// destroyed. While the application closes, the manager is not touched.
Tautosrchwin::~Tautosrchwin()
{
    if (FMan && !AppClosing)
        FMan->NotifyList().Remove(this);
}

void Tautosrchwin::InitWindow()
{
    Tkmvlineform::InitWindow();
    linkable = true;
    SetLinkGroup(0);
    // A changed link group needs a repaint here and no new count.
    dolinkgroup = [this](int32_t) { SetNeedRepaint(true); };
    FClassTitle = QStringLiteral("Auto Search");
    FMarkerTime = NoTime;
    FMarkerPanel = FMarkerText = FMarkerFrame = GetThemeColor(tciFrame);
    LineMode = true;
    FocusFrame = true;
    SetDefaultColWidth(24);
    SetColCount(2);
    InitColumn(0, 0);
    InitColumn(1, 180);
    SetRowCount(0);
    SetCurrentRow(-1);

    const auto tool = [this](const char *Text, const char *Hint, int32_t Tag) {
        auto *b = new QToolButton(this);
        b->setText(QString::fromLatin1(Text));
        b->setToolTip(QString::fromLatin1(Hint));
        AddToolControl(b, Tag);
        return b;
    };
    Bjumptomarker = tool("\u2192M", "Scroll To Search Marker", 4);
    // The arrow is not a Latin-1 character, so the text that went through fromLatin1 in the helper
    // is replaced here.
    Bjumptomarker->setText(QStringLiteral("\u2192M"));
    EditSearch = tool("Ed", "Edit current search", 5);
    Benable = tool("On", "Disable Auto Search", 6);
    // The button is down while the auto search is disabled, hence the toggled signal feeds
    // SetDisabled directly.
    Benable->setCheckable(true);
    Bedit = tool("Opt", "Auto Search Settings", 7);
    Panmrkr = new QLabel(FMarkerLabel, this);
    Panmrkr->setToolTip(QStringLiteral("Active Search Marker"));
    Panmrkr->setAlignment(Qt::AlignCenter);
    Panmrkr->setMinimumWidth(28);
    Panmrkr->setAutoFillBackground(true);
    AddToolControl(Panmrkr, 8);
    AddToolControl(new QLabel(QStringLiteral("Matches:  "), this), 9);
    LabMatches = new QLabel(QStringLiteral("0"), this);
    LabMatches->setObjectName(QStringLiteral("LabMatches"));
    LabMatches->setMinimumWidth(48);
    AddToolControl(LabMatches, 10);
    SearchSelect = new QComboBox(this);
    SearchSelect->setObjectName(QStringLiteral("SearchSelect"));
    SearchSelect->setToolTip(QStringLiteral("Select current search"));
    SearchSelect->setMinimumWidth(120);
    AddToolControl(SearchSelect, 11);

    connect(Bjumptomarker, &QToolButton::clicked, this, [this] {
        // Forgetting the marker time makes InvalidateView take the marker as moved, and so scroll
        // to its row.
        FMarkerTime = NoTime;
        SetNeedRepaint(true);
    });
    connect(EditSearch, &QToolButton::clicked, this, [this] { editCurrentSearch(); });
    connect(Benable, &QToolButton::toggled, this, [this](bool Down) { SetDisabled(Down); });
    connect(Bedit, &QToolButton::clicked, this, [this] { EditOptions(); });
    // activated is emitted for user choices, not for setCurrentIndex, so SelectSearch can set the
    // combo without coming back here.
    connect(SearchSelect, &QComboBox::activated, this, [this](int I) { searchChosen(I); });

    if (QAction *caption = FindMenuItem(QStringLiteral("MenuCaption1")))
        caption->setText(QStringLiteral("Auto Search Window Menu"));
    connect(PopupMenu2->addAction(QStringLiteral("&Options ...")), &QAction::triggered, this,
            [this] { EditOptions(); });
    connect(PopupMenu2->addAction(QStringLiteral("&Scroll to Search Marker")), &QAction::triggered,
            this, [this] {
                FMarkerTime = NoTime;
                SetNeedRepaint(true);
            });
    connect(PopupMenu2->addAction(QStringLiteral("&Edit Current Search")), &QAction::triggered,
            this, [this] { editCurrentSearch(); });
    WireGridKeys(*this);
}

void Tautosrchwin::InitColumn(int32_t Col, int32_t Width)
{
    if (Col == 0) {
        // The width passed in is ignored for column 0, which has to hold a status icon: with a
        // ColUnit of 8 and a 16 pixel icon it is max(16, 18) = 18.
        const int32_t w = std::max(2 * ColUnit, StatusIcon(TStatusIcon::info).width() + 2);
        Tkmvlineform::InitColumn(0, w);
        Columns[0].minwidth = w;
        return;
    }
    Tkmvlineform::InitColumn(Col, Width);
    if (Col == 1 && Col < ColCount())
        Columns[1].sizable = true;
}

// Call this before using FSearch where the searches may have been replaced. It looks the pointer
// up in the manager and clears it when it is not found. FName is kept, so RefreshSearchList can
// choose the search of that name again.
bool Tautosrchwin::searchAlive()
{
    if (FSearch && (!FMan || FMan->IndexOfSearch(FSearch) < 0)) {
        // Freed with the searches of a project load: forgotten, chosen again by name.
        FSearch = nullptr;
        FIndex = -1;
    }
    return FSearch != nullptr;
}

void Tautosrchwin::SetSearchMan(TSearchMan *Manager)
{
    if (FMan == Manager)
        return;
    // The window leaves the old manager's list before it joins the new one, so it is not notified
    // by both.
    if (FMan)
        FMan->NotifyList().Remove(this);
    FMan = Manager;
    if (FMan)
        FMan->NotifyList().Add(this);
    RefreshSearchList();
    SetNeedRepaint(true);
}

// Refills the combo and settles which search is chosen. With searches A, B and C, a new window
// gets index 2, a window named "B" gets 1, and a window whose search was deleted gets -1 because
// FHadSearch is set while FName is empty.
void Tautosrchwin::RefreshSearchList()
{
    if (!FMan)
        return;
    QStringList names;
    FMan->GetNames(names);
    SearchSelect->clear();
    SearchSelect->addItems(names);
    FSeen = FMan->GetCount();
    int32_t i;
    if (FIndex == -3 || (!FHadSearch && FName.isEmpty()))
        i = FSeen - 1; // a new window, or one that never held a search: the last search
    else if (!FName.isEmpty())
        i = FMan->IndexOfName(FName);
    else
        i = -1;
    // The same search may have moved, say from index 3 to 2 after a deletion. Just the index is
    // updated then, so the rows stay. The combo was cleared above and needs its index again.
    if (FSearch && i >= 0 && FMan->GetSearch(i) == FSearch) {
        FIndex = i;
        SearchSelect->setCurrentIndex(i);
        return;
    }
    // Cleared so that SelectSearch cannot return early on an equal index.
    FSearch = nullptr;
    FIndex = -1;
    SelectSearch(i);
    RefreshMatches();
}

void Tautosrchwin::SelectSearch(int32_t I)
{
    if (FMan && I == FIndex && FSearch)
        return;
    TSearch *s = FMan ? FMan->GetSearch(I) : nullptr;
    if (!s) {
        // FHadSearch is left as it is, so a window that once held a search stays empty on the next
        // refresh and does not jump to the last one.
        FSearch = nullptr;
        FIndex = -1;
        FName.clear();
        SetWindowCaption(FClassTitle);
        SearchSelect->setCurrentIndex(-1);
        return;
    }
    FSearch = s;
    FIndex = I;
    FHadSearch = true;
    FName = s->Name;
    FMarker = s->MarkerNum();
    SetWindowCaption(FClassTitle + QStringLiteral(": ") + FName);
    FMarkerTime = NoTime;
    SearchSelect->setCurrentIndex(I);
}

// The row count goes first, because fetching the times limits the top row by it.
void Tautosrchwin::setMatchRows(int32_t Count)
{
    SetRowCount(Count);
    LabMatches->setText(QString::number(Count));
    refetchMatchTimes();
}

// Fills FTimes with the times from the top visible row on, one row more than a full page. The
// cache is kept while the top row is the same and it is long enough, so calling this on each paint
// is cheap. Rows without a time hold NoTime and are painted blank.
void Tautosrchwin::fetchMatchTimes()
{
    const int32_t rows = std::max(RowsPerPage + 1, 1);
    if (!FSearch || FSearch->Status() != SEARCHSTAT_READY || RowCount <= 0) {
        FTimes.assign(size_t(rows), NoTime);
        FTimesTop = 0;
        return;
    }
    // After the list has shrunk, TopRow can lie past the end: 40 with 12 rows becomes 11.
    const int32_t top = std::clamp(TopRow, 0, RowCount - 1);
    if (FTimesTop == top && int32_t(FTimes.size()) >= rows)
        return;
    if (!FSearch->GetMatchTimes(top, FTimes, rows - 1))
        FTimes.assign(size_t(rows), NoTime);
    FTimesTop = top;
}

void Tautosrchwin::refetchMatchTimes()
{
    // The clamped top row is never negative, so -1 cannot match it. Without this, a new capture
    // shown at the same top row would keep the old times.
    FTimesTop = -1;
    fetchMatchTimes();
}

// Brings the rows in line with the search's present matches. No rows are shown without a live
// search, in preview, while disabled or while the search is not ready. It does not call
// DecideCapture, so a refresh never raises a capture request.
void Tautosrchwin::RefreshMatches()
{
    // The searches may be replaced during a project load, so FSearch is left alone until it is
    // over.
    if (ProjectLoading)
        return;
    if (!searchAlive()) {
        setMatchRows(0);
        FMarkerTime = NoTime;
        FMarker = -1;
        return;
    }
    if (PreviewDisplayed) {
        setMatchRows(0);
        return;
    }
    // Validated before the status is read, so the test below uses the outcome.
    FSearch->Validate();
    if (FDisabled || FSearch->Status() != SEARCHSTAT_READY) {
        setMatchRows(0);
        return;
    }
    FSearch->CountMatches(NoTime);
    // An equal count can belong to a different capture, so the times are read again even though
    // the rows stay.
    if (FSearch->MatchCount() == RowCount) {
        refetchMatchTimes();
        return;
    }
    setMatchRows(FSearch->MatchCount());
}

void Tautosrchwin::RefreshContents()
{
    RefreshMatches();
    Tkmvlineform::RefreshContents();
}

// Returns the row of the last match at or before Time, from the cached page where possible. With
// FTimesTop 10 and cached times 100, 150, 200 and 250, Time 170 stops at k = 1 and gives row 11.
// Equal times give the last of them within the page. Outside the page the search itself is asked.
int32_t Tautosrchwin::MatchRowAt(int64_t Time)
{
    if (!FSearch)
        return -1;
    // The cache can be longer than the rest of the list, so entries past the last row are left
    // out.
    const int32_t rows = std::min<int32_t>(int32_t(FTimes.size()), RowCount - FTimesTop);
    if (FTimesTop >= 0 && rows > 0 && rows >= RowsPerPage && FTimes[0] != NoTime &&
        FTimes[size_t(rows - 1)] != NoTime && Time >= FTimes[0] &&
        Time <= FTimes[size_t(rows - 1)]) {
        int32_t k = 0;
        while (k + 1 < rows && FTimes[size_t(k + 1)] <= Time)
            ++k;
        return FTimesTop + k;
    }
    return FSearch->MatchIndexAt(Time);
}

// Moves the current row to the marker's match. The rows must be up to date first, since MatchRowAt
// relies on RowCount and the cached times. Marker numbers of 0 and below mean no marker.
void Tautosrchwin::followMarker()
{
    if (!FSearch || !markerlist || FMarker <= 0)
        return;
    const TMarker *m = markerlist->GetMarker(FMarker);
    if (!m)
        return;
    const int32_t row = MatchRowAt(m->ActiveTime());
    if (row >= 0)
        SetCurrentRow(row);
}

void Tautosrchwin::HandleNotify(TMessage &Msg)
{
    if (ProjectLoading)
        return;
    switch (Msg.Msg) {
    case WM_KM_REFRESH:
        if (FSearch)
            fetchMatchTimes();
        SetNeedRepaint(true);
        break;
    case WM_KM_SEARCHDONE:
        // The message carries an index, so it is resolved to a search and compared with the chosen
        // one; results of other searches are ignored.
        if (FSearch && FMan && FMan->GetSearch(int32_t(Msg.LParam)) == FSearch) {
            FMarkerTime = NoTime;
            const bool ready = !FDisabled && FSearch->Status() == SEARCHSTAT_READY;
            const int32_t count = ready ? FSearch->MatchCount() : 0;
            if (count != RowCount)
                setMatchRows(count);
            else
                refetchMatchTimes(); // as many matches, of another capture or definition
            // The one place in this window where a count leads to capture requests. A disabled
            // window, a search that is not ready and a preview decide nothing.
            if (ready && !PreviewDisplayed)
                DecideCapture(Options, FSearch->MatchCount());
            followMarker();
            SetNeedRepaint(true);
        }
        break;
    case WM_KM_SEARCHEDITED:
        // After a rename the new name must be taken first. RefreshSearchList looks up by FName and
        // would otherwise find nothing and drop the selection.
        if (FSearch && FMan && FMan->IndexOfSearch(FSearch) >= 0)
            FName = FSearch->Name;
        RefreshSearchList();
        SetNeedRepaint(true);
        break;
    case WM_KM_SEARCHDELETED:
    case WM_KM_SEARCHADDED:
        if (FSearch && FMan && FMan->IndexOfSearch(FSearch) < 0) {
            // The chosen search is gone: none until the user chooses one.
            FSearch = nullptr;
            FIndex = -1;
            FName.clear();
        }
        RefreshSearchList();
        SetNeedRepaint(true);
        break;
    default:
        break;
    }
}

void Tautosrchwin::InvalidateView()
{
    if (!FMan)
        return;
    // A count that differs from the last one seen, or a search that is gone, reveals changes for
    // which no message was handled, such as a project load.
    if (FMan->GetCount() != FSeen || (FSearch && !searchAlive())) {
        RefreshSearchList();
    } else if (FSearch) {
        FSearch->Validate();
        if (FSearch->Status() != SEARCHSTAT_READY) {
            FMarkerTime = NoTime;
            SetRowCount(0);
            fetchMatchTimes();
        } else if (markerlist && FMarker > 0) {
            // Scrolls when the marker has moved since FMarkerTime was last set, so the user can
            // scroll away from a marker that stands still.
            if (const TMarker *m = markerlist->GetMarker(FMarker);
                m && m->ActiveTime() != FMarkerTime) {
                FMarkerTime = m->ActiveTime();
                const int32_t row = MatchRowAt(FMarkerTime);
                if (row >= 0) {
                    SetCurrentRow(row);
                    // Puts the row near the middle of the page: row 50 with 20 rows per page gives
                    // top 50 - 10 + 1 = 41, while row 3 gives 0.
                    const int32_t top = std::max(0, row - RowsPerPage / 2 + 1);
                    if (top != TopRow)
                        VScrollBar->setValue(ScrollToLine(VScrollBar, top, 0, false, false));
                }
            }
        }
    }
    Tkmvlineform::InvalidateView();
}

// Prepares what PaintLine needs for this pass: the marker's time, colours and label, cleared
// drawing flags and the cached times. It also records the marker time that InvalidateView compares
// against later.
void Tautosrchwin::BeforePaintRows(int32_t FirstRow, int32_t RowNumber, QPainter &Canvas,
                                   const QRect &Rect)
{
    Tkmvlineform::BeforePaintRows(FirstRow, RowNumber, Canvas, Rect);
    FMarkerDrawn = false;
    FMarkerLine = QLine();
    const TMarker *m = nullptr;
    if (searchAlive() && FMan && markerlist && FSearch->MarkerNum() > 0) {
        FMarker = FSearch->MarkerNum();
        m = markerlist->GetMarker(FMarker);
    }
    if (m) {
        FMarkerTime = m->ActiveTime();
        const bool complement = m->shadow && m->shadowactive;
        // With its shadow active, the marker is shown in swapped colours and with a "c" after its
        // name.
        if (complement) {
            FMarkerPanel = m->complementColor;
            FMarkerText = FMarkerFrame = m->color;
            FMarkerLabel = m->name + QStringLiteral("c");
        } else {
            FMarkerPanel = FMarkerFrame = m->color;
            FMarkerText = m->complementColor;
            FMarkerLabel = m->name;
        }
    } else {
        // With NoTime, PaintLine draws neither a marker box nor a marker line.
        FMarkerTime = NoTime;
        FMarker = -1;
        FMarkerPanel = GetThemeColor(tciWindow);
        FMarkerText = GetThemeColor(tciFont);
        FMarkerFrame = GetThemeColor(tciGrid);
        FMarkerLabel = QStringLiteral("-");
    }
    Panmrkr->setText(FMarkerLabel);
    QPalette p = Panmrkr->palette();
    p.setColor(QPalette::Window, ToQColor(FMarkerPanel));
    p.setColor(QPalette::WindowText, ToQColor(FMarkerText));
    Panmrkr->setPalette(p);
    fetchMatchTimes();
}

void Tautosrchwin::AfterPaintRows(int32_t FirstRow, int32_t LastRow, QPainter &Canvas,
                                  const QRect &Rect)
{
    Tkmvlineform::AfterPaintRows(FirstRow, LastRow, Canvas, Rect);
    if (FMarkerLine.isNull())
        return;
    // The line lies 3 pixels above its row, inside the area of the row before, so it needs
    // clipping off and all rows painted first.
    Canvas.setClipping(false);
    QPen pen(ToQColor(FMarkerPanel));
    pen.setStyle(Qt::DashDotLine);
    Canvas.setPen(pen);
    Canvas.drawLine(FMarkerLine);
    FMarkerLine = QLine();
}

// Paints one row, or a status text in place of the list. The tests run in order, so "Disabled"
// hides every other state, and the search is not asked for its status before it is known to be
// set.
void Tautosrchwin::PaintLine(int32_t, int32_t Line, QPainter &Canvas, QRect &Rect)
{
    Canvas.fillRect(Rect, ToQColor(GetThemeColor(tciWindow)));
    const auto message = [&](TStatusIcon Icon, bool WithIcon, const QString &Text) {
        // The text belongs to the first line; the others are left as plain background.
        if (Line != 0)
            return;
        int32_t x = Rect.left();
        if (WithIcon) {
            const QImage icon = StatusIcon(Icon);
            Canvas.drawImage(x, Rect.top() + (Rect.height() - icon.height()) / 2, icon);
            x += icon.width();
        }
        Canvas.setPen(ToQColor(GetThemeColor(tciFont)));
        Canvas.drawText(QRect(x + 2, Rect.top() + TextOffset, Rect.width(), Rect.height()),
                        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, Text);
    };
    if (FDisabled)
        return message(TStatusIcon::info, true, QStringLiteral("Disabled"));
    if (!FSearch)
        return message(TStatusIcon::error, true, QStringLiteral("No Search Selected"));
    if (PreviewDisplayed)
        return message(TStatusIcon::info, true, QStringLiteral("Not Available in Preview"));
    if (FSearch->Status() != SEARCHSTAT_READY) {
        TStatusIcon icon = TStatusIcon::info;
        const bool has = SearchStatusIcon(FSearch->Status(), icon);
        return message(icon, has, FSearch->StatusText());
    }
    if (RowCount == 0)
        return message(TStatusIcon::warn, true, QStringLiteral("No Matches"));
    const int32_t k = Line - FTimesTop;
    const int64_t t = k >= 0 && k < int32_t(FTimes.size()) ? FTimes[size_t(k)] : NoTime;
    if (t == NoTime || Line >= RowCount)
        return;
    QRect c0, c1;
    GetCellRect(0, Line, c0);
    GetCellRect(1, Line, c1);
    c0.moveTop(Rect.top());
    c1.moveTop(Rect.top());
    c0.setHeight(Rect.height());
    c1.setHeight(Rect.height());
    const bool current = Line == CurrentRow;
    QColor text = ToQColor(GetThemeColor(tciFont));
    if (current) {
        Canvas.fillRect(Rect, Qt::white);
        text = Qt::black;
        Canvas.setPen(text);
        Canvas.drawText(c0, Qt::AlignCenter, QString(QChar(0x2022)));
    }
    // The first row at or after the marker gets the mark, which relies on rows being painted from
    // top to bottom. With times 100, 200 and 300, a marker at 200 boxes the second row, and one at
    // 250 puts a dashed line above the third.
    if (!FMarkerDrawn && FMarkerTime != NoTime && t >= FMarkerTime) {
        FMarkerDrawn = true;
        if (t == FMarkerTime) {
            QRect box = c0.adjusted(1, 2, -2, -3);
            Canvas.setBrush(ToQColor(FMarkerPanel));
            Canvas.setPen(ToQColor(FMarkerFrame));
            Canvas.drawRect(box);
            Canvas.setPen(ToQColor(FMarkerText));
            Canvas.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, FMarkerLabel);
            Canvas.setBrush(Qt::NoBrush);
        } else {
            // Above the row, outside its clip: drawn once the rows are painted.
            FMarkerLine = QLine(Rect.left(), Rect.top() - 3, Rect.right(), Rect.top() - 3);
        }
    }
    QString s;
    FormatTimeValueFull(s, true, t);
    // The marker box may have changed the pen, so the text colour is set again.
    Canvas.setPen(text);
    const QString shown =
        Canvas.fontMetrics().elidedText(QStringLiteral(" ") + s, Qt::ElideRight, c1.width() - 2);
    Canvas.drawText(c1.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    shown);
    Canvas.setPen(ToQColor(GetThemeColor(tciGrid)));
    Canvas.drawLine(Rect.left(), Rect.bottom(), Rect.right(), Rect.bottom());
    Canvas.drawLine(c1.right(), Rect.top(), c1.right(), Rect.bottom());
    if (Line == CenterRow) {
        Canvas.setBrush(Qt::NoBrush);
        Canvas.setPen(ToQColor(current ? GetThemeColor(tciGrid) : GetThemeColor(tciFont)));
        Canvas.drawRect(Rect.adjusted(0, 0, -1, -1));
    }
}

void Tautosrchwin::SetDisabled(bool Disabled)
{
    FDisabled = Disabled;
    if (Benable->isChecked() != Disabled) {
        // Blocked because toggled is connected to this method and would call it a second time.
        const QSignalBlocker block(Benable);
        Benable->setChecked(Disabled);
    }
    Benable->setToolTip(Disabled ? QStringLiteral("Enable Auto Search")
                                 : QStringLiteral("Disable Auto Search"));
    // Enabling again forgets the marker time, so the view returns to the marker.
    if (!Disabled)
        FMarkerTime = NoTime;
    // The rows have to be back before followMarker can find one.
    RefreshMatches();
    if (!Disabled)
        followMarker();
    SetNeedRepaint(true);
}

// Runs the options dialog below its button and returns true when it was confirmed. RunOptions
// takes precedence over the status-window service, and a plain exec() is the fallback. New options
// apply from the next WM_KM_SEARCHDONE on; the present count is not judged again.
bool Tautosrchwin::EditOptions()
{
    Tautosrchop dialog(this);
    dialog.setWindowTitle(windowTitle());
    dialog.SetOptions(Options);
    dialog.move(Bedit->mapToGlobal(QPoint(0, Bedit->height())));
    KeepFormOnScreen(&dialog, false);
    int result;
    if (RunOptions)
        result = RunOptions(dialog);
    else if (TAniman *a = Animan())
        result = a->ShowModal(dialog);
    else
        result = dialog.exec() == QDialog::Accepted ? mrOk : mrCancel;
    if (result != mrOk)
        return false;
    Options = dialog.Options();
    PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
    return true;
}

void Tautosrchwin::editCurrentSearch()
{
    if (!searchAlive() || !FMan)
        return;
    // The index is looked up afresh, since FIndex may be out of date after searches were added or
    // deleted.
    FMan->EditSearch(FMan->IndexOfSearch(FSearch));
}

void Tautosrchwin::searchChosen(int Item)
{
    // Cleared so that choosing the entry already selected loads it again, where SelectSearch would
    // otherwise return at once.
    FSearch = nullptr;
    FIndex = -1;
    SelectSearch(Item);
    PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
    // The old rows belong to the previous search, so they go before the new matches are counted.
    SetRowCount(0);
    FMarkerTime = NoTime;
    RefreshMatches();
    followMarker();
    SetNeedRepaint(true);
}

// Runs a key or mouse command: 0 and 1 move the current row down and up, 6 moves the marker to the
// row under the mouse, and 8 moves it to the current row. Commands 0 and 1 stop at the ends of the
// list.
void Tautosrchwin::DoCommand(int32_t Command)
{
    if (!searchAlive() || !FMan)
        return;
    if (CurrentRow < 0 || CurrentRow >= RowCount) {
        if (Parrot)
            Parrot->StopRepeat();
        // Command 6 works on HotRow, so it may go on without a valid current row.
        if (Command != 6)
            return;
    }
    switch (Command) {
    case 0:
        if (CurrentRow < RowCount - 1)
            SetCurrentRow(CurrentRow + 1);
        ScrollRowIntoView(CurrentRow);
        SetNeedRepaint(true);
        break;
    case 1:
        if (CurrentRow > 0)
            SetCurrentRow(CurrentRow - 1);
        ScrollRowIntoView(CurrentRow);
        SetNeedRepaint(true);
        break;
    case 6: {
        if (HotRow < 0 || HotRow >= RowCount)
            break;
        const int64_t t = FSearch->GetMatchTime(HotRow);
        if (t != NoTime) {
            SetCurrentRow(HotRow);
            // A mouse command passes the window's link group, while command 8 passes 0.
            FMan->MoveMarkerToResult(FSearch->MarkerNum(), LinkGroup(), t);
        }
        break;
    }
    case 8: {
        const int64_t t = FSearch->GetMatchTime(CurrentRow);
        if (t != NoTime)
            FMan->MoveMarkerToResult(FSearch->MarkerNum(), 0, t);
        break;
    }
    default:
        break;
    }
}

void Tautosrchwin::CRTboxKeyDown(int &Key, Qt::KeyboardModifiers)
{
    switch (Key) {
    case Qt::Key_Space:
        DoCommand(8);
        // Handled keys are cleared to 0; others reach the caller unchanged.
        Key = 0;
        break;
    case Qt::Key_Down:
    case Qt::Key_Right:
        DoCommand(0);
        Key = 0;
        break;
    case Qt::Key_Up:
    case Qt::Key_Left:
        DoCommand(1);
        Key = 0;
        break;
    default:
        break;
    }
}

void Tautosrchwin::GridMouseDown(QWidget *Sender, Qt::MouseButton Button,
                                 Qt::KeyboardModifiers Shift, int X, int Y)
{
    Tkmvlineform::GridMouseDown(Sender, Button, Shift, X, Y);
    if (Button == Qt::LeftButton && HotCol == 1 && Parrot) {
        // The repeat callback may run after the window is gone; the QPointer is null by then and
        // the call is skipped.
        QPointer<Tautosrchwin> self(this);
        Parrot->StartRepeat(
            6, false,
            [self](int32_t Code) {
                if (self)
                    self->DoCommand(Code);
            },
            this);
    }
}

void Tautosrchwin::GridMouseUp(QWidget *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                               int X, int Y)
{
    if (Button == Qt::LeftButton && HotCol == 1) {
        // When the repeat has already run command 6, the release must not run it again. A short
        // click has not fired yet and runs it once here, also when there is no Parrot.
        const bool fired = Parrot && Parrot->Fired();
        if (Parrot)
            Parrot->StopRepeat();
        if (!fired)
            DoCommand(6);
    }
    Tkmvlineform::GridMouseUp(Sender, Button, Shift, X, Y);
}

void Tautosrchwin::WheelScroll(bool Down)
{
    // The wheel is ignored while the capture window is live.
    if (CaptureWindowLive)
        return;
    Tkmvlineform::WheelScroll(Down);
}

// The keys and types must match those in LoadFromCfg. Without a manager just the base class's
// settings are written.
void Tautosrchwin::SaveToCfg(Tcfg &Cfg, const QString &Prefix)
{
    Tkmvlineform::SaveToCfg(Cfg, Prefix);
    if (!FMan)
        return;
    Cfg.SetInt64(Prefix + QStringLiteral("srchndx"), FIndex);
    Cfg.SetStr(Prefix + QStringLiteral("srchname"), FName);
    Cfg.SetBool(Prefix + QStringLiteral("disable"), FDisabled);
    Cfg.SetBool(Prefix + QStringLiteral("ugsaveop"), Options.UseGlobalSave);
    Cfg.SetBool(Prefix + QStringLiteral("usaveop"), Options.SaveIf);
    Cfg.SetBool(Prefix + QStringLiteral("unsaveop"), Options.NotSaveIf);
    Cfg.SetBool(Prefix + QStringLiteral("uhaltop"), Options.HaltIf);
    Cfg.SetInt64(Prefix + QStringLiteral("saveopi"), Options.SaveOp);
    Cfg.SetInt64(Prefix + QStringLiteral("haltopi"), Options.HaltOp);
    Cfg.SetInt64(Prefix + QStringLiteral("saveopv"), Options.SaveCount);
    Cfg.SetInt64(Prefix + QStringLiteral("haltopv"), Options.HaltCount);
}

// Restores the window and finds its search by name, so a changed order of searches does not
// matter. The manager has to be set beforehand, as without one the method stops after the base
// class's part.
void Tautosrchwin::LoadFromCfg(const Tcfg &Cfg, const QString &Prefix)
{
    Tkmvlineform::LoadFromCfg(Cfg, Prefix);
    // The old selection is dropped so that RefreshSearchList chooses from the loaded name.
    FIndex = -1;
    FSearch = nullptr;
    if (!FMan)
        return;
    FName = Cfg.ReadStr(Prefix + QStringLiteral("srchname"), FName);
    FHadSearch = !FName.isEmpty();
    const bool disabled = Cfg.ReadFlag(Prefix + QStringLiteral("disable"), false);
    Options.UseGlobalSave = Cfg.ReadFlag(Prefix + QStringLiteral("ugsaveop"), true);
    Options.SaveIf = Cfg.ReadFlag(Prefix + QStringLiteral("usaveop"), false);
    Options.NotSaveIf = Cfg.ReadFlag(Prefix + QStringLiteral("unsaveop"), false);
    Options.HaltIf = Cfg.ReadFlag(Prefix + QStringLiteral("uhaltop"), false);
    const auto op = [&](const char *Key) {
        const int64_t v = Cfg.ReadInt64(Prefix + QString::fromLatin1(Key), 0);
        // Values beyond the six operators end at -1 or 6: a stored 9 becomes 6, for which
        // CompareMatchCountOp is false with any count.
        return int32_t(std::clamp<int64_t>(v, -1, 6));
    };
    const auto count = [&](const char *Key) {
        const int64_t v = Cfg.ReadInt64(Prefix + QString::fromLatin1(Key), 0);
        // Limited before the cast, so a stored 5000000000 becomes 2147483647 and does not wrap.
        return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    Options.SaveOp = op("saveopi");
    Options.HaltOp = op("haltopi");
    Options.SaveCount = count("saveopv");
    Options.HaltCount = count("haltopv");
    // No stored name (an older project): the last search, as for a new window. A stored name
    // that is gone chooses none.
    if (FName.isEmpty())
        FIndex = -3;
    RefreshSearchList();
    // Applied last, since it refreshes the rows and follows the marker of the search chosen just
    // above.
    SetDisabled(disabled);
}

} // namespace kel
