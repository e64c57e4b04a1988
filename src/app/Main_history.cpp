/*
 * Builds the capture-history buttons, their popup menu and the history bar, and registers the
 * form's handlers for history requests. Bookmark actions go straight to the capture manager and
 * then refresh the bar, while jumps by index or id and the deletes are posted as requests and
 * carried out later by handlers in the form's request table. The manager is fetched from the form
 * at each use instead of being kept. While ProjectLoading is set, bookmark actions and jump
 * dialogs are refused.
 */
#include "app/Main_history.h"

#include "acquisition/Captureman.h"
#include "acquisition/hwif_controller.h"
#include "acquisitionui/capbookmarkmenu.h"
#include "acquisitionui/capbuffbar.h"
#include "acquisitionui/capjumpform.h"
#include "app/Main.h"
#include "core/LAData.h"
#include "core/dialogtypes.h"
#include "core/requestqueue.h"
#include "core/shellglobals.h"
#include "coreui/animateman.h"
#include "coreui/themebutton.h"
#include "signals/sigman.h"
#include "windows/thememenustyle.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>

namespace kel {

namespace {

// A themed button that reports which mouse button went down and up.
class THistoryButton : public TthemeButton
{
public:
    using TthemeButton::TthemeButton;
    std::function<void(Qt::MouseButton)> OnMouseDown;
    std::function<void(Qt::MouseButton)> OnMouseUp;

protected:
    // The base class handles the press first, then the callback runs if one is set. Release works
    // the same way.
    void mousePressEvent(QMouseEvent *E) override
    {
        TthemeButton::mousePressEvent(E);
        if (OnMouseDown)
            OnMouseDown(E->button());
    }
    void mouseReleaseEvent(QMouseEvent *E) override
    {
        TthemeButton::mouseReleaseEvent(E);
        if (OnMouseUp)
            OnMouseUp(E->button());
    }
};

THistoryButton *historyButton(QWidget *Parent, const char *Name, const QString &Caption,
                              const char *Hint)
{
    auto *b = new THistoryButton(Parent);
    b->setObjectName(QLatin1String(Name));
    b->SetButtonCaption(Caption);
    b->setToolTip(QLatin1String(Hint));
    b->setFixedSize(30, 22);
    return b;
}

// Shared by the constructor, which sets it as the object name, and by CapHistoryControls, which
// searches for it; the two must agree.
const char *const ControlsName = "CapHistoryControls";

} // namespace

TCapHistoryControls *CapHistoryControls(const TForm1 &Form)
{
    return Form.findChild<TCapHistoryControls *>(QLatin1String(ControlsName));
}

// The form is the QObject parent and so owns the controls, while the button panel and the bar
// belong to the widget that holds the layout. The button handlers capture this object.
TCapHistoryControls::TCapHistoryControls(TForm1 &Form, QHBoxLayout *Bar)
    : QObject(&Form), FForm(Form)
{
    setObjectName(QLatin1String(ControlsName));
    QWidget *host = Bar->parentWidget();
    auto *panel = new QWidget(host);
    panel->setObjectName(QStringLiteral("CapHistoryButtons"));
    // Four buttons of 30, three gaps of 2 and two margins of 1 make 128, which fits in 134.
    panel->setFixedWidth(134);
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(1, 0, 1, 0);
    row->setSpacing(2);
    auto *menu =
        historyButton(panel, "BloadCapselect", QStringLiteral("\u2261"), "Capture History Menu");
    auto *view = historyButton(panel, "Bloadcapview", QStringLiteral("\u2194"),
                               "View (Previous/Next) Capture");
    auto *search =
        historyButton(panel, "BsearchBuff1", QStringLiteral("?"), "Search Capture History");
    auto *mark = historyButton(panel, "Baddbookmark", QStringLiteral("\u2691"), "Toggle Bookmark");
    for (QWidget *b : {static_cast<QWidget *>(menu), static_cast<QWidget *>(view),
                       static_cast<QWidget *>(search), static_cast<QWidget *>(mark)})
        row->addWidget(b);
    BloadCapselect = menu;
    Bloadcapview = view;
    BsearchBuff1 = search;
    Baddbookmark = mark;
    Bar->addWidget(panel);
    Capbuffbar = new Tbbuffbar(host);
    Bar->addWidget(Capbuffbar, 1);

    // The right button opens this same menu on release, so the ordinary context menu for that
    // click is suppressed at the press.
    menu->OnMouseDown = [](Qt::MouseButton B) {
        if (B == Qt::RightButton)
            SkipNextContextMenu = true;
    };
    // Both buttons open the menu, on release, at the button's top left corner.
    menu->OnMouseUp = [this, menu](Qt::MouseButton B) {
        if (B == Qt::LeftButton || B == Qt::RightButton)
            PopupHistoryMenu(menu->mapToGlobal(QPoint(0, 0)));
    };
    // Acts on the press: left goes to the previous capture, right to the next. The right press
    // also suppresses the context menu.
    view->OnMouseDown = [this](Qt::MouseButton B) {
        if (B == Qt::LeftButton) {
            dorepeat(33);
        } else if (B == Qt::RightButton) {
            SkipNextContextMenu = true;
            dorepeat(34);
        }
    };
    search->OnClick = [] { PostRequest(REQ_HISTORYSEARCH, nullptr, {}, 0); };
    mark->OnClick = [this] { ToggleBookmark(true); };

    buildMenu();
    // From here the form's REQ_UPDATEHISTORYBAR handler reaches the bar through this callback;
    // before that it finds the callback empty and skips it.
    Form.OnHistoryChanged = [this] { UpdateBar(); };
    Form.SetHistoryControlsEnabled = [this](bool Enabled) { SetEnabled(Enabled); };
}

// Builds the fixed part of the menu once. The object names matter, since item() and
// PopupHistoryMenu find entries by them. The jump and clear submenus start empty and are filled at
// each popup.
void TCapHistoryControls::buildMenu()
{
    CapHisPopup = new QMenu(BloadCapselect);
    CapHisPopup->setObjectName(QStringLiteral("CapHisPopup"));
    auto add = [this](QMenu *Menu, const char *Name, const QString &Caption) {
        QAction *a = Menu->addAction(Caption);
        a->setObjectName(QLatin1String(Name));
        return a;
    };
    // A caption, not a command: it is bold, has its own draw and measure handlers, and nothing is
    // connected to its trigger.
    QAction *title = add(CapHisPopup, "CapHisTitle", QStringLiteral("Capture History Menu"));
    title->setCheckable(true);
    title->setChecked(true);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    SetMenuItemHandlers(title, {&MenuCaptionDraw, &MenuCaption1MeasureItem});
    // Page 3 is the settings page whose history statistics the REQ_UPDATEHISTORYBAR handler
    // refreshes.
    connect(add(CapHisPopup, "CapHisOptions", QStringLiteral("Options...")), &QAction::triggered,
            this, [this] { FForm.Settings().ShowPage(3); });
    connect(add(CapHisPopup, "CapHisToggle", QStringLiteral("&Toggle Bookmark")),
            &QAction::triggered, this, [this] { ToggleBookmark(false); });
    CapHisPopup->addSeparator();
    QMenu *jump = CapHisPopup->addMenu(QStringLiteral("&Jump to Bookmark"));
    jump->setObjectName(QStringLiteral("CapHisJumpBookmark"));
    connect(add(CapHisPopup, "CapHisJumpIndex", QStringLiteral("Jump to &Index")),
            &QAction::triggered, this, [this] { JumpDialog(0); });
    connect(add(CapHisPopup, "CapHisJumpId", QStringLiteral("Jump to Capture ID")),
            &QAction::triggered, this, [this] { JumpDialog(1); });
    CapHisPopup->addSeparator();
    QMenu *clear = CapHisPopup->addMenu(QStringLiteral("&Clear Bookmark"));
    clear->setObjectName(QStringLiteral("CapHisClearBookmark"));
    connect(add(CapHisPopup, "CapHisClearAll", QStringLiteral("Clear &All Bookmarks")),
            &QAction::triggered, this, [this] { ClearAllBookmarks(); });
    CapHisPopup->addSeparator();
    QMenu *del = CapHisPopup->addMenu(QStringLiteral("Delete Captured Files"));
    del->setObjectName(QStringLiteral("CapHisDelete"));
    struct TDelete
    {
        const char *Name;
        const char *Caption;
        uint8_t Request;
    };
    // An entry with a null name stands for a separator.
    const TDelete deletes[] = {
        {"CapHisDelAll", "&All", REQ_CLEARHISTORY},
        {nullptr, nullptr, 0},
        {"CapHisDelBookmarked", "Bookmarked &Only", REQ_DELETEBOOKMARKED},
        {"CapHisDelDisplayed", "&Displayed Only", REQ_DELETEDISPLAYED},
        {nullptr, nullptr, 0},
        {"CapHisDelUnbookmarked", "All, Except &Bookmarked", REQ_DELETEUNBOOKMARKED},
        {"CapHisDelUndisplayed", "All, Except &Displayed", REQ_DELETEUNDISPLAYED},
    };
    for (const TDelete &d : deletes) {
        if (!d.Name) {
            del->addSeparator();
            continue;
        }
        // The request code is copied into the handler, because d refers to a loop element that is
        // gone by the time the entry is clicked. Only the delete of everything asks first.
        connect(add(del, d.Name, QLatin1String(d.Caption)), &QAction::triggered, this,
                [this, r = d.Request] { DeleteCaptures(r, r == REQ_CLEARHISTORY); });
    }
    // Runs at each opening, so the delete entries match the captures stored at that moment.
    connect(CapHisPopup, &QMenu::aboutToShow, this, [this] { CapHisPopupPopup(); });
    ApplyThemedMenu(CapHisPopup);
}

// The search goes through submenus too, which is how the delete entries are found. A name that
// buildMenu did not set gives null, and the callers use the result unchecked.
QAction *TCapHistoryControls::item(const char *Name) const
{
    return CapHisPopup->findChild<QAction *>(QLatin1String(Name));
}

void TCapHistoryControls::PopupHistoryMenu(const QPoint &At)
{
    // Kept for JumpDialog, which lines its window up with the menu's left edge.
    PopupAt = At;
    TCapman *man = FForm.Capman();
    auto *jump = CapHisPopup->findChild<QMenu *>(QStringLiteral("CapHisJumpBookmark"));
    auto *clear = CapHisPopup->findChild<QMenu *>(QStringLiteral("CapHisClearBookmark"));
    // The bookmark lists are refilled just before showing, so they follow the manager's current
    // bookmarks. The handlers read the chosen bookmark from the action's data.
    if (man) {
        FillBookmarkMenu(
            *man, jump, 0, false, [this](QAction *A) { JumpToBookmarkByMenu(A); }, jump);
        FillBookmarkMenu(
            *man, clear, 0, false, [this](QAction *A) { ClearBookmarkByMenu(A); }, clear);
    }
    CapHisPopup->popup(At);
}

void TCapHistoryControls::CapHisPopupPopup()
{
    TCapman *man = FForm.Capman();
    const int64_t stored = man ? man->DB.StoredCount : 0;
    auto *del = CapHisPopup->findChild<QMenu *>(QStringLiteral("CapHisDelete"));
    del->setEnabled(stored > 0);
    // With nothing stored the whole submenu is disabled, so the state of its entries does not
    // matter.
    if (stored <= 0)
        return;
    const bool discardShown = man->Veto;
    const bool marks = !man->BookMarks.empty();
    // Deleting all but the displayed capture needs a second one: with one stored, this entry is
    // off while "Displayed Only" can still be on. Veto turns both off.
    item("CapHisDelUndisplayed")->setEnabled(stored >= 2 && !discardShown);
    item("CapHisDelDisplayed")->setEnabled(stored >= 1 && !discardShown);
    item("CapHisDelBookmarked")->setEnabled(marks);
    item("CapHisDelUnbookmarked")->setEnabled(marks);
}

void TCapHistoryControls::UpdateBar()
{
    // Assigned at every refresh so the bar follows the manager the form has now, which can be
    // null.
    Capbuffbar->Manager = FForm.Capman();
    Capbuffbar->UpdateBar();
}

void TCapHistoryControls::SetEnabled(bool Enabled)
{
    Capbuffbar->Manager = FForm.Capman();
    Capbuffbar->SetBarEnabled(Enabled);
}

void TCapHistoryControls::ToggleBookmark(bool FromButton)
{
    TCapman *man = FForm.Capman();
    if (ProjectLoading || !man)
        return;
    // ToggleBookmark takes no data argument, so the manager is given the capture data beforehand.
    man->CaptureData = FForm.LAData();
    man->ToggleBookmark();
    if (FromButton)
        FForm.Settings().UpdateHistoryButtons();
    UpdateBar();
}

void TCapHistoryControls::JumpToBookmarkByMenu(QAction *Item)
{
    TCapman *man = FForm.Capman();
    if (ProjectLoading || !man || !Item)
        return;
    man->JumpToBookmark(FForm.LAData(), Item->data().toInt());
    UpdateBar();
    // The jump can change what the buffer holds, so the global validity flag is read again from it
    // before the redisplay is posted.
    TLADataBuff *b = FForm.LAData() ? FForm.LAData()->Buffer() : nullptr;
    CaptureDataValid = b && b->Valid;
    PostRequest(REQ_REDISPLAY, nullptr, {}, 0);
    FForm.Settings().HistoryDisplayStale = true;
}

void TCapHistoryControls::ClearBookmarkByMenu(QAction *Item)
{
    TCapman *man = FForm.Capman();
    if (ProjectLoading || !man || !Item)
        return;
    man->ClearBookmark(Item->data().toInt());
    UpdateBar();
}

void TCapHistoryControls::ClearAllBookmarks()
{
    TCapman *man = FForm.Capman();
    if (ProjectLoading || !man)
        return;
    man->ClearAllBookmarks();
    UpdateBar();
}

// Asks for a position or an id and posts the matching request only when the dialog ends with mrOk.
// Without an animator no dialog is shown and nothing is posted.
void TCapHistoryControls::JumpDialog(int32_t Mode)
{
    if (ProjectLoading)
        return;
    TCapJumpSelect dialog(&FForm);
    dialog.Setup(FForm.Capman(), Mode == 1);
    const QPoint mouse = QCursor::pos();
    // Puts the dialog's bottom edge at the pointer: with the mouse at y 900 and a height of 120,
    // its top is at 780.
    dialog.move(PopupAt.x(), mouse.y() - dialog.height());
    TAniman *animan = FForm.Animan();
    if (animan && animan->ShowModal(dialog) == mrOk)
        PostRequest(Mode == 1 ? REQ_SHOWCAPTUREID : REQ_SHOWCAPTUREINDEX, nullptr, {},
                    dialog.Result());
}

// Checks that there is something to delete, asks if told to, and posts the request; the deletion
// itself happens in the request handler.
void TCapHistoryControls::DeleteCaptures(uint8_t Request, bool Ask)
{
    TCapman *man = FForm.Capman();
    if (!man || man->DB.StoredCount <= 0)
        return;
    if (Ask) {
        const QChar bullet(0x2022);
        const QString message = QStringLiteral("\r") + bullet +
                                QStringLiteral(" Capture File Count is ") +
                                QString::number(man->DB.StoredCount) + QStringLiteral("\r") +
                                bullet + QStringLiteral(" Total Capture Size is ") +
                                man->GetHistorySizeText() + QStringLiteral("\r");
        bool checked = false;
        TAniman *animan = FForm.Animan();
        // Without an animator the question cannot be put, and that counts as a refusal.
        if (!animan || animan->Query(&FForm, QStringLiteral("Delete Capture History?"), message,
                                     checked, QString()) != mrYes)
            return;
    }
    PostRequest(Request, nullptr, {}, 0);
}

void TCapHistoryControls::dorepeat(int32_t Code)
{
    if (Code == 33)
        FForm.StepCapture(-1);
    else if (Code == 34)
        FForm.StepCapture(1);
}

void TForm1::RegisterHistoryRequests()
{
    TRequestTable &t = FRequests;
    t.Register(REQ_SAVECAPTURE, [this](TRequerecord &Req, int32_t) {
        // Nothing is stored while cloning or before both the capture manager and the signal
        // manager exist.
        if (Cloning || !FCapman || !FSigMan)
            return;
        // A scoped object: the hold lasts until the handler returns, so it covers the validation
        // and the steps after it.
        TCaptureHold hold(FKMobj.get());
        FCapman->ValidateHistory(FLAData.get(), Req.Value, FSigMan->GetUsedChannels());
        PostRequest(REQ_REDISPLAY, nullptr, {}, -1);
        HistoryStored(Req.Value == 1);
    });
    t.Register(REQ_UPDATEHISTORYBAR, [this](TRequerecord &, int32_t) {
        if (OnHistoryChanged)
            OnHistoryChanged();
        // The statistics are worked out only while their page is visible.
        if (FSettings->VisiblePage() == 3)
            FSettings->UpdateHistoryStats();
    });
    // One handler serves all three codes; HistoryLoad tells them apart by the code it is passed.
    for (const uint8_t code : {REQ_STEPCAPTURE, REQ_SHOWCAPTUREID, REQ_SHOWCAPTUREINDEX})
        t.Register(code, [this](TRequerecord &Req, int32_t) { HistoryLoad(Req.Code, Req.Value); });
    t.Register(REQ_CLEARHISTORY, [this](TRequerecord &, int32_t) { ClearHistory(); });
    for (const uint8_t code :
         {REQ_DELETEBOOKMARKED, REQ_DELETEUNBOOKMARKED, REQ_DELETEUNDISPLAYED, REQ_DELETEDISPLAYED})
        t.Register(code, [this](TRequerecord &Req, int32_t) {
            // The subset number is the code's distance from REQ_DELETEBOOKMARKED plus 1, so
            // bookmarked captures are subset 1. Renumbering the request codes would change which
            // captures get deleted.
            DeleteHistorySubset(Req.Code - REQ_DELETEBOOKMARKED + 1);
        });
}

} // namespace kel
