#pragma once

// The search edit dialog: one search's name, start point and marker, with the search kind's
// own editor frame in its object panel. Every change goes straight into the search; there is
// no OK or Cancel. The dialog follows the manager's notifications: a search deleted by any
// means is released at once (the dialog hides), and its Search button runs the search at its
// present index, looked up by identity.
//
// Delete queues the deletion by the search's identity (TSearchMan::PostDelete), so a search
// deleted meanwhile is never followed by whichever search took its place.

#include "core/NotifyListClass.h"

#include <QDialog>
#include <QPushButton>
#include <cstdint>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QFrame;

namespace kel {

class TSearch;
class TSearchMan;

// A push button that tells the left from the right press and hands both over.
class TSideButton : public QPushButton
{
public:
    using QPushButton::QPushButton;
    std::function<void(Qt::MouseButton)> OnPress;
    std::function<void(Qt::MouseButton)> OnRelease;

protected:
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
};

class Tsearcheditform : public QDialog, public TNotifyReceiver
{
public:
    Tsearcheditform(TSearchMan &Manager, QWidget *Parent = nullptr);
    ~Tsearcheditform() override;

    // Theme colours; the search's frame is coloured too.
    void InitForm();
    // Takes the search, builds its editor frame and fills the controls (the search is not
    // changed by filling them).
    void SetSearch(TSearch *Search);
    // Frees the editor frame, validates the search and forgets it.
    void ReleaseSearch();
    TSearch *Search() const { return FSearch; }
    // After a signal event: closes when the search can no longer be used (status 3 or above),
    // otherwise enables the Search button for a ready search only.
    void SignalsChanged();
    // The search's present index in the manager, -1 when released.
    int32_t Index() const;

    void DispatchNotify(TMessage &Msg) override;

    QLabel *Label6 = nullptr;
    QLineEdit *NameEdit = nullptr;
    QComboBox *StartFrom = nullptr;
    QComboBox *MarkerSelect = nullptr;
    QFrame *ObjPanel = nullptr;
    QLabel *Statusbarbkg = nullptr;
    TSideButton *Searchwf = nullptr;
    QPushButton *Bdeletesearch = nullptr;
    QPushButton *Bclose = nullptr;

protected:
    void showEvent(QShowEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    void done(int Result) override;

private:
    void fill();
    void nameEdited(const QString &Text);
    void searchPressed(Qt::MouseButton Button);
    void searchReleased(Qt::MouseButton Button);
    void run(int32_t Direction);
    void deleteClicked();
    void updateSearchButton();
    void storePlacement();

    TSearchMan &FMan;
    TSearch *FSearch = nullptr;
    QWidget *FEditor = nullptr;
    bool FUpdating = false;
};

// Asks whether the selected search is to be deleted; true for Yes.
bool ConfirmSearchDeletion(QWidget *Owner);

// Makes Manager open its searches in one edit dialog under Parent: the manager's EditSearch
// shows "Building Search Sequence" while the dialog is built, frees an earlier dialog and
// shows the new one at the stored placement.
void InstallSearchEditDialog(TSearchMan &Manager, QWidget *Parent);
// The manager's open edit dialog, null when none.
Tsearcheditform *SearchEditDialog(const TSearchMan &Manager);

} // namespace kel
