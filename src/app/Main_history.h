#pragma once

// The capture-history controls of the main window: the four buttons left of the history bar
// (menu, previous/next, history search, bookmark), the capture-history menu with its enabling,
// bookmarks, jump dialogs and deletes, and the history bar itself. They act through the capture
// history and the main window's deferred requests.
//
// The history bar is acquisitionui/capbuffbar.h, with the jump dialog acquisitionui/capjumpform.h;
// the controls post the history requests and take the form's OnHistoryChanged and
// SetHistoryControlsEnabled. Deleting every stored capture keeps the track file (the ids of new
// captures go on from the last one) and drops the bookmarks with the captures.

#include <QObject>
#include <QPoint>
#include <cstdint>

class QAction;
class QHBoxLayout;
class QMenu;
class QWidget;

namespace kel {

class TForm1;
class Tbbuffbar;
class TthemeButton;

class TCapHistoryControls : public QObject
{
public:
    // Adds the buttons and the bar to Bar (the main window's bottom bar) and takes the form's
    // history seams.
    TCapHistoryControls(TForm1 &Form, QHBoxLayout *Bar);

    // Opens the capture-history menu at a screen point (BloadCapselect's corner).
    void PopupHistoryMenu(const QPoint &At);
    // The enabling of the delete entries when the menu opens.
    void CapHisPopupPopup();
    void ToggleBookmark(bool FromButton);
    void JumpToBookmarkByMenu(QAction *Item);
    void ClearBookmarkByMenu(QAction *Item);
    void ClearAllBookmarks();
    // Mode 0 by position, 1 by capture id.
    void JumpDialog(int32_t Mode);
    void DeleteCaptures(uint8_t Request, bool Ask);
    // 33 steps back one capture, 34 forward; other codes do nothing.
    void dorepeat(int32_t Code);
    void UpdateBar();
    void SetEnabled(bool Enabled);

    TthemeButton *BloadCapselect = nullptr;
    TthemeButton *Bloadcapview = nullptr;
    TthemeButton *BsearchBuff1 = nullptr;
    TthemeButton *Baddbookmark = nullptr;
    QMenu *CapHisPopup = nullptr;
    Tbbuffbar *Capbuffbar = nullptr;
    // Where the menu last popped up.
    QPoint PopupAt;

private:
    QAction *item(const char *Name) const;
    void buildMenu();

    TForm1 &FForm;
};

// The controls of the form (null before they were built).
TCapHistoryControls *CapHistoryControls(const TForm1 &Form);

} // namespace kel
