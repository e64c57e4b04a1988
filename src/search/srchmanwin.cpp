/*
 * Shows the searches of a TSearchMan as grid rows and turns clicks, menus and keys into calls on
 * it. SetSearchMan registers the window with the manager's notify list; rebuildRows then takes the
 * row count, and a current index of 0 or more, from the manager. A press on a ready search button
 * is kept in FHeldCol and FHeldRow: while it is held the repeater may call DoCommand, otherwise
 * the release runs one search. New and copied searches follow one order: create, bind to a signal,
 * announce, edit.
 */
#include "search/srchmanwin.h"

#include "core/dialogtypes.h"
#include "core/kmmessages.h"
#include "core/requestqueue.h"
#include "core/shellglobals.h"
#include "core/tcolor.h"
#include "core/themes.h"
#include "coreui/animateman.h"
#include "search/searchbase.h"
#include "search/searchedit.h"
#include "search/searchmanclass.h"
#include "search/searchwindows.h"
#include "signals/sigman.h"
#include "signals/signaltypes.h"
#include "windows/listwindows.h"
#include "windows/parrot.h"

#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QToolTip>

namespace kel {

namespace {

constexpr int32_t ButtonSize = 20;

// Our own pictures of the two row buttons: a magnifier and a pencil, raised or pressed.
QImage rowButton(bool Edit, bool Down)
{
    QImage img(ButtonSize, ButtonSize, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel outline on pixel centres: with ButtonSize 20 the
    // frame runs from 0.5 to 19.5, so no edge is cut off or smeared over two pixels.
    const QRectF r(0.5, 0.5, ButtonSize - 1, ButtonSize - 1);
    p.setPen(QColor(Down ? 0x60 : 0x90, Down ? 0x60 : 0x90, Down ? 0x60 : 0x90));
    p.setBrush(Down ? QColor(0xC8, 0xC8, 0xC8) : QColor(0xEE, 0xEE, 0xEE));
    p.drawRoundedRect(r, 3, 3);
    // A pressed button shifts its picture one pixel right and down inside a frame that stays put,
    // which gives the pushed-in look.
    const qreal d = Down ? 1 : 0;
    p.setPen(QPen(QColor(0x20, 0x40, 0x80), 2));
    p.setBrush(Qt::NoBrush);
    if (Edit) {
        p.drawLine(QPointF(6 + d, 14 + d), QPointF(14 + d, 6 + d));
        p.setPen(QPen(QColor(0xC0, 0x60, 0x20), 2));
        p.drawLine(QPointF(5 + d, 15 + d), QPointF(7 + d, 13 + d));
    } else {
        p.drawEllipse(QPointF(8.5 + d, 8.5 + d), 4, 4);
        p.drawLine(QPointF(11.5 + d, 11.5 + d), QPointF(15 + d, 15 + d));
    }
    return img;
}

void explain(const char *Label, const QString &What, const QString &Reason)
{
    // Both requests are only queued, so the caller finishes its click or menu handler before the
    // message appears. The label goes in first and the message follows it.
    PostRequest(REQ_DELAY, nullptr, QString::fromLatin1(Label), 10);
    PostRequest(REQ_MESSAGE, nullptr,
                What + QStringLiteral("\r\rReason: ") + Reason +
                    QStringLiteral("\r\rSignal Definitions Window will Open after pressing 'OK'."),
                0x10000 | 64);
}

} // namespace

TSSearch::~TSSearch()
{
    // While the application closes the manager is not touched at all; at other times the window
    // must leave the list here, or the manager would go on notifying a destroyed window.
    if (FMan && !AppClosing)
        FMan->NotifyList().Remove(this);
}

void TSSearch::InitWindow()
{
    Tkmvlineform::InitWindow();
    FClassTitle = QStringLiteral("Search Manager");
    SetWindowCaption(FClassTitle);
    SetDefaultColWidth(28);
    SetColCount(4);
    for (int32_t c = 0; c < 4; ++c)
        InitColumn(c, 28);
    // The tool buttons and menu items do not exist yet at this point. SetCurrentRow is the
    // override below, so its null checks are what make this early call possible.
    SetCurrentRow(-1);
    FRowsShown = 0;
    SetRowCount(0);

    const auto tool = [this](const char *Name, const char *Text, const char *Hint, int32_t Tag) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(Name));
        b->setText(QString::fromLatin1(Text));
        b->setToolTip(QString::fromLatin1(Hint));
        AddToolControl(b, Tag);
        return b;
    };
    Badd = tool("Badd", "+", "Add New Search", 4);
    bcopy = tool("bcopy", "Copy", "Copy  Selected Search", 5);
    Bdelete = tool("Bdelete", "-", "Delete Selected Search", 6);
    SelSigMenu1 = new QMenu(this);
    SelSigMenu1->setObjectName(QStringLiteral("SelSigMenu1"));
    // The signal list is built at the moment of the click, so the menu shows the signals as they
    // are then. It opens at the lower left corner of the button.
    connect(Badd, &QToolButton::clicked, this, [this] {
        fillSignalMenu(SelSigMenu1, true);
        SelSigMenu1->popup(Badd->mapToGlobal(QPoint(0, Badd->height())));
    });
    connect(bcopy, &QToolButton::clicked, this, [this] { CopySearch(); });
    connect(Bdelete, &QToolButton::clicked, this, [this] { DeleteSearch(); });

    if (QAction *caption = FindMenuItem(QStringLiteral("MenuCaption1")))
        caption->setText(QStringLiteral("Search Manager Menu"));
    auto *newMenu = new QMenu(QStringLiteral("New Search"), PopupMenu2);
    NewSearchItem = PopupMenu2->addMenu(newMenu);
    CopySearchItem = PopupMenu2->addAction(QStringLiteral("Copy Search"));
    DeleteSearchItem = PopupMenu2->addAction(QStringLiteral("Delete Search"));
    connect(CopySearchItem, &QAction::triggered, this, [this] { CopySearch(); });
    connect(DeleteSearchItem, &QAction::triggered, this, [this] { DeleteSearch(); });
    // The submenu is emptied and filled again on each opening. Without the clear, the signals
    // would be listed once more each time, as fillSignalMenu clears only in its pop-up branch.
    connect(PopupMenu2, &QMenu::aboutToShow, this, [this, newMenu] {
        newMenu->clear();
        fillSignalMenu(newMenu, false);
    });
    WireGridKeys(*this);
    // Repeated now that the buttons and menu items exist: this call is the one that greys out copy
    // and delete for a window without a selected row.
    SetCurrentRow(-1);
}

// Both menus end in the same click handler, which reads the signal's index from the data of the
// chosen action. Without a manager the builder gets a null signal manager. The pop-up branch also
// brings the copy and delete items in line with the current row.
void TSSearch::fillSignalMenu(QMenu *Menu, bool Popup)
{
    TSigMan *sig = FMan ? FMan->SigMan() : nullptr;
    const auto click = [this](QAction *Item) { NewSearchForSignal(Item->data().toInt()); };
    if (Popup) {
        Menu->clear();
        Menu->setTitle(QStringLiteral("Select Signal to Search"));
        TSigMan::BuildSignalPopupMenu(sig, Menu, click, nullptr, -1, 0);
        const bool row = validRow(CurrentRow);
        CopySearchItem->setEnabled(row);
        DeleteSearchItem->setEnabled(row);
    } else {
        TSigMan::BuildSignalMenu(sig, Menu, click, nullptr, -1, 0);
    }
}

void TSSearch::InitColumn(int32_t Col, int32_t Width)
{
    const int32_t icon = StatusIcon(TStatusIcon::info).width();
    // Column 0 is as wide as a status icon, whatever width is asked for, and the name column gets
    // at least 96: InitWindow asks for 28 and column 3 becomes 96. The two button columns keep the
    // width asked for.
    Tkmvlineform::InitColumn(Col, Col == 0 ? icon : Col == 3 ? std::max(Width, 96) : Width);
    if (Col >= 0 && Col < ColCount()) {
        Columns[Col].autowidth = false;
        Columns[Col].sizable = Col == 3;
        if (Col == 0)
            Columns[0].minwidth = icon;
    }
}

void TSSearch::ResetColWidth(int32_t Col)
{
    if (Col < 0 || Col >= ColCount())
        return;
    SetColWidth(Col, Col == 0 ? StatusIcon(TStatusIcon::info).width() : 28);
}

int32_t TSSearch::GetMinRowHeight(int32_t Reserved)
{
    // 24 leaves room for the 20-pixel row buttons, which PaintCell centres vertically in the row.
    return std::max(24, Tkmvlineform::GetMinRowHeight(Reserved));
}

void TSSearch::SetSearchMan(TSearchMan *Manager)
{
    // The old manager must drop the window before FMan is overwritten, because afterwards nothing
    // here could reach its list. Passing null detaches the window and leaves it with the single
    // row for an empty list.
    if (FMan)
        FMan->NotifyList().Remove(this);
    FMan = Manager;
    if (FMan)
        FMan->NotifyList().Add(this);
    rebuildRows();
    SetNeedRepaint(true);
}

bool TSSearch::validRow(int32_t Row) const
{
    return FMan && Row >= 0 && Row < FMan->GetCount();
}

void TSSearch::rebuildRows()
{
    const int32_t n = FMan ? FMan->GetCount() : 0;
    // One row remains when there are no searches, because PaintCell draws the "No Searches" line
    // in row 0. FRowsShown keeps the true count: after the last of three searches goes, the grid
    // has 1 row and FRowsShown is 0.
    SetRowCount(std::max(n, 1));
    // The manager's selection wins when it has one. Otherwise the window's own row is kept while
    // it still names a search, and becomes -1 when the list has shrunk past it.
    if (n > 0 && FMan->CurrentIndex() >= 0)
        SetCurrentRow(FMan->CurrentIndex());
    else if (!validRow(CurrentRow))
        SetCurrentRow(-1);
    FRowsShown = n;
}

void TSSearch::InvalidateView()
{
    // Rows are rebuilt only when the count or the manager's selection has moved away from what is
    // shown, so a plain repaint leaves the grid's rows and selection alone.
    if (!FMan)
        FRowsShown = 0;
    else if (FMan->GetCount() != FRowsShown ||
             (FMan->CurrentIndex() >= 0 && FMan->CurrentIndex() != CurrentRow))
        rebuildRows();
    Tkmvlineform::InvalidateView();
}

void TSSearch::RefreshContents()
{
    rebuildRows();
    Tkmvlineform::RefreshContents();
}

void TSSearch::SetCurrentRow(int32_t Row)
{
    Tkmvlineform::SetCurrentRow(Row);
    // Copy and delete follow the selection here, in the one place the row changes pass through.
    // The row that stands for an empty list is not valid, so selecting it leaves them disabled.
    const bool valid = validRow(Row);
    for (QWidget *b : {static_cast<QWidget *>(bcopy), static_cast<QWidget *>(Bdelete)})
        if (b)
            b->setEnabled(valid);
    for (QAction *a : {CopySearchItem, DeleteSearchItem})
        if (a)
            a->setEnabled(valid);
}

void TSSearch::HandleNotify(TMessage &Msg)
{
    // Notifications during a project load are dropped, so the window does not follow a half-built
    // list.
    if (ProjectLoading)
        return;
    switch (Msg.Msg) {
    case WM_KM_SEARCHSELECTED:
        // GridMouseDown sets the row before it tells the manager, so a notification that comes
        // back with the same row does not set it a second time.
        if (Msg.LParam != CurrentRow)
            SetCurrentRow(int32_t(Msg.LParam));
        SetNeedRepaint(true);
        break;
    case WM_KM_REFRESH:
    case WM_KM_RESYNC:
    case WM_KM_SEARCHDONE:
    case WM_KM_SEARCHEDITED:
    case WM_KM_SEARCHDELETED:
    case WM_KM_SEARCHADDED:
        SetNeedRepaint(true);
        break;
    default:
        break;
    }
}

void TSSearch::DoCommand(int32_t Command)
{
    if (!FMan)
        return;
    // This is also the repeater's call. If the row has gone while the button is held, the repeat
    // must be stopped here, or it would keep firing without a search to run. Command 0 searches
    // left, other values right.
    if (!validRow(CurrentRow)) {
        if (Parrot)
            Parrot->StopRepeat();
        return;
    }
    FMan->RunSearch(Command != 0 ? 1 : 0, CurrentRow, -1);
}

void TSSearch::PaintCell(int32_t, int32_t Col, QPainter &Canvas, QRect &Rect, uint32_t, int32_t Row)
{
    Canvas.setBrush(Qt::NoBrush);
    const QColor text = ToQColor(GetThemeColor(tciFont));
    const QColor grid = ToQColor(GetThemeColor(tciGrid));
    TSearch *s = FMan && FMan->GetCount() > 0 ? FMan->GetSearch(Row) : nullptr;
    if (!FMan || FMan->GetCount() == 0) {
        // With no searches only row 0 is painted: a warning icon in column 0 and the text in
        // column 3, while the button columns stay empty.
        if (Row != 0)
            return;
        if (Col == 0) {
            Canvas.drawImage(Rect.topLeft(), StatusIcon(TStatusIcon::warn));
        } else if (Col == 3) {
            Canvas.setPen(text);
            Canvas.drawText(Rect.adjusted(2, TextOffset, 0, 0),
                            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                            QStringLiteral("No Searches"));
        }
        return;
    }
    if (!s)
        return;
    Canvas.setPen(text);
    switch (Col) {
    case 0: {
        TStatusIcon icon;
        // The status icon takes precedence over the selection mark: the bullet for the current row
        // is drawn only when the search's status has no icon.
        if (SearchStatusIcon(s->Status(), icon))
            Canvas.drawImage(Rect.topLeft(), StatusIcon(icon));
        else if (Row == CurrentRow)
            Canvas.drawText(Rect, Qt::AlignCenter, QString(QChar(0x2022)));
        break;
    }
    case 1:
    case 2: {
        // The button looks pressed only while the held cell is this one. GridMouseDown and
        // GridMouseUp change the held cell and then ask for a repaint.
        const bool down = FHeldCol == Col && FHeldRow == Row;
        const QImage pic = rowButton(Col == 2, down);
        Canvas.drawImage(Rect.left(), Rect.top() + (Rect.height() - pic.height()) / 2, pic);
        Canvas.setPen(grid);
        Canvas.drawLine(Rect.left(), Rect.bottom(), Rect.right(), Rect.bottom());
        break;
    }
    case 3:
        Canvas.drawText(Rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                        QStringLiteral("  ") + s->Name);
        Canvas.setPen(grid);
        Canvas.drawLine(Rect.left(), Rect.bottom(), Rect.right(), Rect.bottom());
        Canvas.drawLine(Rect.right(), Rect.top(), Rect.right(), Rect.bottom());
        break;
    default:
        break;
    }
}

QString TSSearch::CellHint(int32_t Col, int32_t Row) const
{
    // GetSearch gives null for a row without a search, which turns into an empty hint. A search
    // that is not ready shows its description even on the search button, because clicking there
    // would do nothing.
    TSearch *s = FMan ? FMan->GetSearch(Row) : nullptr;
    if (!s)
        return {};
    QString description;
    s->GetDescription(description);
    const bool ready = s->Status() == SEARCHSTAT_READY;
    if (Col == 1 && ready)
        return QStringLiteral("Search Left/Right");
    if (Col == 2)
        return ready ? QStringLiteral("Click to Edit Search")
                     : description + QStringLiteral("\rClick to Edit Project Signals");
    return description;
}

void TSSearch::GridMouseMove(QWidget *Sender, Qt::KeyboardModifiers, int X, int Y)
{
    if (!ShowHints) {
        QToolTip::hideText();
        // -2 matches no cell of the grid, so once hints are switched on again the next move does
        // not count as staying in the same cell and the hint is looked up afresh.
        FHintCol = FHintRow = -2;
        return;
    }
    if (HotCol == FHintCol && HotRow == FHintRow)
        return;
    FHintCol = HotCol;
    FHintRow = HotRow;
    const QString hint = CellHint(HotCol, HotRow);
    if (hint.isEmpty())
        QToolTip::hideText();
    else
        ShowHintAt(Sender ? Sender : CRTbox, hint, X, Y);
}

void TSSearch::GridMouseDown(QWidget *, Qt::MouseButton Button, Qt::KeyboardModifiers, int, int)
{
    if (ResizingCol || !FMan)
        return;
    const int32_t row = HotRow;
    if (!validRow(row))
        return;
    SetCurrentRow(row);
    if (FMan->CurrentIndex() != row)
        FMan->SelectFromWindow(this, row);
    TSearch *s = FMan->GetSearch(row);
    // The state is checked anew before it is read: signals may have changed since the row was last
    // painted, and the press may start a search only when the search is ready and not deferred.
    s->Validate();
    if (HotCol == 1 && s->Status() == SEARCHSTAT_READY && !s->Deferred()) {
        if (Button == Qt::LeftButton || Button == Qt::RightButton) {
            FHeldCol = 1;
            FHeldRow = row;
            // The right button means search right here, so the context menu that would normally
            // follow the click is suppressed once.
            if (Button == Qt::RightButton)
                SkipNextContextMenu = true;
            if (Parrot) {
                // The repeater can outlive the window. The QPointer becomes null when the window
                // is destroyed, and the callback then does nothing instead of calling into freed
                // memory.
                QPointer<TSSearch> self(this);
                Parrot->StartRepeat(
                    Button == Qt::RightButton ? 1 : 0, false,
                    [self](int32_t Code) {
                        if (self)
                            self->DoCommand(Code);
                    },
                    this);
            }
        }
        SetNeedRepaint(true);
    } else if (HotCol == 2 && Button == Qt::LeftButton) {
        SetNeedRepaint(true);
        FMan->EditSearch(row);
        // Nothing is held after editing, so a button release that arrives later finds no search to
        // run.
        FHeldCol = FHeldRow = -1;
        SetNeedRepaint(true);
    }
}

void TSSearch::GridMouseUp(QWidget *, Qt::MouseButton Button, Qt::KeyboardModifiers, int, int)
{
    if (ResizingCol || !FMan)
        return;
    // A short click runs one search on release. If the repeater has already fired, the searches
    // were run through DoCommand and the release adds none. The row used is the one pressed, even
    // when the pointer has moved to another row since.
    if (FHeldCol == 1 && validRow(FHeldRow) && !(Parrot && Parrot->Fired())) {
        if (Button == Qt::LeftButton)
            FMan->RunSearch(0, FHeldRow, -1);
        else if (Button == Qt::RightButton)
            FMan->RunSearch(1, FHeldRow, -1);
    }
    FHeldCol = FHeldRow = -1;
    SetNeedRepaint(true);
}

void TSSearch::NewSearchForSignal(int32_t Index)
{
    if (!FMan)
        return;
    TSigMan *sig = FMan->SigMan();
    TSignal *signal = sig ? sig->GetSignal(Index) : nullptr;
    // Index comes from a menu, and the signal may be missing or in a state that allows no search.
    // Both cases end in the explanation below, with the signal's own status text when there is a
    // signal.
    if (signal && signal->StatusCode() < 3) {
        const int32_t kind = signal->GetSearchKind();
        const int32_t i = FMan->NewSearch(kind, nullptr);
        if (TSearch *s = FMan->GetSearch(i)) {
            // The signal is bound before the search is announced, so that listeners do not see an
            // unbound search. The view change is posted last, behind the editing.
            s->AssignSignal(Index);
            FMan->NotifyList().Notify(TNotifySender(this), WM_KM_SEARCHADDED, i);
            FMan->EditSearch(i);
            PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
        }
    } else {
        const QString reason = signal ? signal->Name + signal->StatusText()
                                      : QStringLiteral("[Unknown Signal Definition Error]");
        explain("Create Search Failure - Opening Signal Definitions",
                QStringLiteral("A Search can not be created for the Selected Signal at this time."),
                reason);
    }
    SetNeedRepaint(true);
}

void TSSearch::CopySearch()
{
    if (!validRow(CurrentRow))
        return;
    TSearch *s = FMan->GetSearch(CurrentRow);
    if (s->Deferred() || s->Status() != SEARCHSTAT_READY) {
        explain("Copy Search Failure - Opening Signal Definitions",
                QStringLiteral("The Selected Search can not be copied at this time."),
                s->StatusText());
        return;
    }
    const int32_t i = FMan->NewSearch(s->GetSearchType(), s);
    TSearch *copy = FMan->GetSearch(i);
    if (!copy) {
        SetNeedRepaint(true);
        return;
    }
    // The copy is bound to the same signal by looking up its index. Type 6, a source without a
    // bound signal, and a missing signal manager skip this and leave the copy as NewSearch made
    // it.
    if (s->GetSearchType() != 6 && s->BoundSignal() && FMan->SigMan())
        copy->AssignSignal(FMan->SigMan()->IndexOfSignal(s->BoundSignal()));
    FMan->NotifyList().Notify(TNotifySender(this), WM_KM_SEARCHADDED, i);
    FMan->EditSearch(i);
    PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
    SetNeedRepaint(true);
}

void TSSearch::DeleteSearch()
{
    if (!validRow(CurrentRow))
        return;
    if (!ConfirmSearchDeletion(this))
        return;
    FMan->DeleteSearch(CurrentRow);
    SetNeedRepaint(true);
}

void TSSearch::CRTboxKeyDown(int &Key, Qt::KeyboardModifiers)
{
    // The Delete key takes the same path as the button and the menu, confirmation included. Key is
    // cleared so that the caller no longer sees it as an open key press; other keys pass
    // unchanged.
    if (Key == Qt::Key_Delete) {
        DeleteSearch();
        Key = 0;
    }
}

} // namespace kel
