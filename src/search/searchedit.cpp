/*
 * Runs the dialog that edits one search at a time: name, start point and marker in the dialog
 * itself, the rest in an editor widget that the search creates. SetSearch binds a search, fill
 * copies its values in, and ReleaseSearch unbinds it when the dialog closes. FUpdating mutes the
 * handlers while fill writes to the controls. The search can be deleted while the dialog is open,
 * so release and deletion handling look FSearch up in the manager before using it.
 * InstallSearchEditDialog plugs the dialog into the manager's hooks.
 */
#include "search/searchedit.h"

#include "core/kmmessages.h"
#include "core/tcolor.h"
#include "core/themes.h"
#include "coreui/animateman.h"
#include "coreui/formpos.h"
#include "coreui/themewidgets.h"
#include "search/searchmanclass.h"
#include "signals/marker.h"
#include "windows/parrot.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace kel {

void TSideButton::mousePressEvent(QMouseEvent *Event)
{
    // The base handler is not called, so the button is drawn pressed by hand and no clicked signal
    // comes from the mouse; the mouse button used is passed on through OnPress.
    setDown(true);
    if (OnPress)
        OnPress(Event->button());
    Event->accept();
}

void TSideButton::mouseReleaseEvent(QMouseEvent *Event)
{
    setDown(false);
    if (OnRelease)
        OnRelease(Event->button());
    Event->accept();
}

Tsearcheditform::Tsearcheditform(TSearchMan &Manager, QWidget *Parent)
    : QDialog(Parent, Qt::Tool), FMan(Manager)
{
    setWindowTitle(QStringLiteral("Search Edit"));
    setModal(false);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);

    auto *top = new QHBoxLayout;
    Label6 = new QLabel(QStringLiteral("  Search Name"), this);
    NameEdit = new QLineEdit(this);
    NameEdit->setObjectName(QStringLiteral("NameEdit"));
    auto *label2 = new QLabel(QStringLiteral("From:"), this);
    StartFrom = new QComboBox(this);
    StartFrom->setObjectName(QStringLiteral("StartFrom"));
    StartFrom->addItems({QStringLiteral("Center Time"), QStringLiteral("Marker")});
    auto *label5 = new QLabel(QStringLiteral("Set Marker:"), this);
    MarkerSelect = new QComboBox(this);
    MarkerSelect->setObjectName(QStringLiteral("MarkerSelect"));
    top->addWidget(Label6);
    top->addWidget(NameEdit, 1);
    top->addWidget(label2);
    top->addWidget(StartFrom);
    top->addWidget(label5);
    top->addWidget(MarkerSelect);
    outer->addLayout(top);

    ObjPanel = new QFrame(this);
    ObjPanel->setObjectName(QStringLiteral("ObjPanel"));
    auto *obj = new QVBoxLayout(ObjPanel);
    obj->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(ObjPanel, 1);

    auto *bottom = new QHBoxLayout;
    Statusbarbkg = new QLabel(this);
    Statusbarbkg->setObjectName(QStringLiteral("Statusbarbkg"));
    Statusbarbkg->setAutoFillBackground(true);
    Searchwf = new TSideButton(QStringLiteral("&Search"), this);
    Searchwf->setObjectName(QStringLiteral("Searchwf"));
    Searchwf->setToolTip(QStringLiteral("Search Left/Right"));
    Bdeletesearch = new QPushButton(QStringLiteral("&Delete"), this);
    Bdeletesearch->setObjectName(QStringLiteral("Bdeletesearch"));
    Bclose = new QPushButton(QStringLiteral("&Close"), this);
    Bclose->setObjectName(QStringLiteral("Bclose"));
    bottom->addWidget(Statusbarbkg, 1);
    bottom->addWidget(Searchwf);
    bottom->addWidget(Bdeletesearch);
    bottom->addWidget(Bclose);
    outer->addLayout(bottom);

    // Without a marker list the names M1 to M6 are offered. Either way the list starts at marker
    // 1, which is why the handler below adds 1 to the index and fill subtracts 1.
    if (FMan.Markers) {
        for (int32_t m = 1; m < FMan.Markers->Count(); ++m)
            if (TMarker *marker = FMan.Markers->GetMarker(m))
                MarkerSelect->addItem(marker->name);
    } else {
        for (int32_t m = 1; m <= 6; ++m)
            MarkerSelect->addItem(QStringLiteral("M%1").arg(m));
    }

    connect(NameEdit, &QLineEdit::textChanged, this, [this](const QString &T) { nameEdited(T); });
    connect(StartFrom, &QComboBox::currentIndexChanged, this, [this](int I) {
        // currentIndexChanged also fires when code sets the index, so without this test fill would
        // count as a user's choice.
        if (FUpdating || !FSearch)
            return;
        FSearch->FromCenter = I <= 0;
        FSearch->Changed();
    });
    connect(MarkerSelect, &QComboBox::currentIndexChanged, this, [this](int I) {
        if (FUpdating || !FSearch)
            return;
        FSearch->SetMarkerNum(I + 1);
        FSearch->Changed();
    });
    Searchwf->OnPress = [this](Qt::MouseButton B) { searchPressed(B); };
    Searchwf->OnRelease = [this](Qt::MouseButton B) { searchReleased(B); };
    connect(Bdeletesearch, &QPushButton::clicked, this, [this] { deleteClicked(); });
    connect(Bclose, &QPushButton::clicked, this, [this] { close(); });
    // Notifications can arrive from here on and they touch the controls, so the dialog registers
    // only after building them.
    FMan.NotifyList().Add(this);
    InitForm();
}

Tsearcheditform::~Tsearcheditform()
{
    FMan.NotifyList().Remove(this);
    // The search may already be gone, so its pointer is only looked up until the manager confirms
    // it. FreeEditor runs while the editor, a child widget of this dialog, still exists.
    if (FSearch && FMan.IndexOfSearch(FSearch) >= 0)
        FSearch->FreeEditor();
}

void Tsearcheditform::InitForm()
{
    QPalette p = palette();
    p.setColor(QPalette::Window, ToQColor(GetThemeColor(tciFrame)));
    p.setColor(QPalette::WindowText, ToQColor(GetThemeColor(tciFrameText)));
    setPalette(p);
    setAutoFillBackground(true);
    ApplyThemeToLabel(Label6, true);
    ApplyThemeToEdit(NameEdit, true);
    ApplyThemeToComboBox(StartFrom, true);
    ApplyThemeToComboBox(MarkerSelect, true);
    QPalette bar = Statusbarbkg->palette();
    bar.setColor(QPalette::Window, ToQColor(GetThemeColor(tciWindow)));
    Statusbarbkg->setPalette(bar);
    if (FSearch)
        FSearch->ApplyTheme();
}

int32_t Tsearcheditform::Index() const
{
    return FSearch ? FMan.IndexOfSearch(FSearch) : -1;
}

void Tsearcheditform::SetSearch(TSearch *Search)
{
    ReleaseSearch();
    FSearch = Search;
    if (!FSearch)
        return;
    FEditor = FSearch->CreateEditor(&FMan);
    if (FEditor) {
        FEditor->setParent(ObjPanel);
        ObjPanel->layout()->addWidget(FEditor);
        // Changing the parent hides a widget, so it has to be shown again.
        FEditor->show();
    }
    FSearch->ApplyTheme();
    fill();
}

void Tsearcheditform::fill()
{
    if (!FSearch)
        return;
    FUpdating = true;
    // While the update count is raised, a Changed call made during the refill only marks the
    // search stale instead of starting a count.
    FSearch->BeginUpdate();
    NameEdit->setText(FSearch->Name);
    StartFrom->setCurrentIndex(FSearch->FromCenter ? 0 : 1);
    int32_t m = FSearch->MarkerNum();
    // Only the display falls back to the first entry; the search keeps its number, say 9 with six
    // markers listed, until the user picks one.
    if (m < 1 || m > MarkerSelect->count())
        m = 1;
    MarkerSelect->setCurrentIndex(m - 1);
    FSearch->EditorShow();
    FSearch->EndUpdate();
    updateSearchButton();
    FUpdating = false;
}

void Tsearcheditform::ReleaseSearch()
{
    if (!FSearch)
        return;
    // A search the manager no longer lists may be destroyed, so its pointer is dropped without
    // being used.
    if (FMan.IndexOfSearch(FSearch) >= 0) {
        FSearch->FreeEditor();
        FSearch->Validate();
    }
    FEditor = nullptr;
    FSearch = nullptr;
}

void Tsearcheditform::SignalsChanged()
{
    // Status 0, 1 and 2 keep the dialog open, with the button enabled for 0 alone; a higher one,
    // such as 8 for a definition error, closes it.
    if (FSearch && FSearch->Status() <= 2)
        updateSearchButton();
    else
        close();
}

void Tsearcheditform::updateSearchButton()
{
    Searchwf->setEnabled(FSearch && FSearch->Status() == SEARCHSTAT_READY);
}

void Tsearcheditform::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    fill();
    KeepFormOnScreen(this, false);
}

void Tsearcheditform::nameEdited(const QString &Text)
{
    if (FUpdating || !FSearch || Text == FSearch->Name)
        return;
    // An emptied field falls back to a name based on "Search", selected so that the next key typed
    // replaces it. Otherwise the field keeps what was typed, even if the stored name was altered
    // to be unique.
    const bool empty = Text.isEmpty() || Text == QStringLiteral(" ");
    const QString base = empty ? QStringLiteral("Search") : Text;
    // Its own name is no clash.
    const QString old = FSearch->Name;
    FSearch->Name.clear();
    QString unique;
    FMan.UniqueName(base, unique);
    FSearch->Name = old;
    FSearch->Name = unique;
    if (empty) {
        FUpdating = true;
        NameEdit->setText(unique);
        NameEdit->selectAll();
        FUpdating = false;
    }
    FSearch->NotifyEdited();
}

void Tsearcheditform::searchPressed(Qt::MouseButton Button)
{
    if (Button != Qt::LeftButton && Button != Qt::RightButton)
        return;
    // The left button gives 0 and the right one 1; the release handler uses the same mapping for
    // its single search.
    const int32_t direction = Button == Qt::RightButton ? 1 : 0;
    if (FMan.Parrot) {
        // If the repeat calls back after the dialog is gone, the guarded pointer is null and the
        // call does nothing.
        QPointer<Tsearcheditform> self(this);
        FMan.Parrot->StartRepeat(
            direction, false,
            [self](int32_t Code) {
                if (self)
                    self->run(Code);
            },
            this);
    }
}

void Tsearcheditform::searchReleased(Qt::MouseButton Button)
{
    if (Button != Qt::LeftButton && Button != Qt::RightButton)
        return;
    bool fired = false;
    if (FMan.Parrot) {
        // Read before the repeat is stopped. A hold that has already repeated must not add one
        // more search on release, while a short click runs one.
        fired = FMan.Parrot->Fired();
        FMan.Parrot->StopRepeat();
    }
    if (!fired)
        run(Button == Qt::RightButton ? 1 : 0);
}

void Tsearcheditform::run(int32_t Direction)
{
    const int32_t i = Index();
    if (i >= 0)
        FMan.RunSearch(uint8_t(Direction), i, -1);
}

void Tsearcheditform::deleteClicked()
{
    if (!FSearch)
        return;
    if (!ConfirmSearchDeletion(this))
        return;
    // The request comes first because close() goes through ReleaseSearch, which sets FSearch to
    // null.
    FMan.PostDelete(FSearch);
    close();
}

bool ConfirmSearchDeletion(QWidget *Owner)
{
    bool checked = false;
    TAniman *a = Animan();
    // With no Animan() object no question is put and the answer counts as yes.
    return !a || a->Query(Owner, QStringLiteral("Confirm Search Deletion"),
                          QStringLiteral("This action will delete the selected search definition."
                                         "\r\rAre you Sure you want to delete this search?\r"),
                          checked, QString()) == mrYes;
}

void Tsearcheditform::storePlacement()
{
    FMan.EditLeft = x();
    FMan.EditTop = y();
    FMan.EditHeight = height();
}

void Tsearcheditform::closeEvent(QCloseEvent *Event)
{
    // QDialog's close handling can lead on to done(), which repeats these two steps; the second
    // ReleaseSearch finds no search and returns.
    storePlacement();
    ReleaseSearch();
    QDialog::closeEvent(Event);
}

void Tsearcheditform::done(int Result)
{
    // Escape: closes as the close button does.
    storePlacement();
    ReleaseSearch();
    QDialog::done(Result);
}

void Tsearcheditform::DispatchNotify(TMessage &Msg)
{
    switch (Msg.Msg) {
    case WM_KM_SEARCHDELETED:
        // The pointer is only compared here, not followed, since the object may be gone. Clearing
        // it before hide() keeps later events away from it.
        if (FSearch && FMan.IndexOfSearch(FSearch) < 0) {
            // Its editor went with it.
            FEditor = nullptr;
            FSearch = nullptr;
            hide();
        }
        break;
    case WM_KM_SEARCHDONE:
    case WM_KM_SEARCHEDITED:
        updateSearchButton();
        break;
    case WM_KM_THEMECHANGED:
        InitForm();
        break;
    default:
        break;
    }
}

void InstallSearchEditDialog(TSearchMan &Manager, QWidget *Parent)
{
    // The hook can run after the parent is destroyed; the dialog then gets a null parent instead
    // of a dangling pointer.
    QPointer<QWidget> parent(Parent);
    Manager.EditDialogHook = [parent](TSearchMan &Man, TSearch &Search, int32_t) {
        TAniman *a = Animan();
        const int32_t status =
            a ? a->OpenStepStatus(QStringLiteral("Building Search Sequence"),
                                  QStringLiteral("Building Search Sequence..."), 100, true)
              : 0;
        if (auto *old = dynamic_cast<Tsearcheditform *>(Man.EditForm.data())) {
            // An earlier dialog goes first; a failure there costs only a beep.
            try {
                old->ReleaseSearch();
                delete old;
            } catch (...) {
                QApplication::beep();
            }
        }
        auto *dialog = new Tsearcheditform(Man, parent);
        // Set before SetSearch, so that SearchEditDialog already finds the dialog while its editor
        // is being built.
        Man.EditForm = dialog;
        dialog->SetSearch(&Search);
        dialog->adjustSize();
        // A negative left or top leaves the position alone. A stored height is raised to the
        // minimum if needed: 150 with a minimum of 200 gives 200. Both come before show(), whose
        // event handler passes the placement to KeepFormOnScreen.
        if (Man.EditLeft >= 0 && Man.EditTop >= 0)
            dialog->move(Man.EditLeft, Man.EditTop);
        if (Man.EditHeight > 0)
            dialog->resize(dialog->width(), std::max(Man.EditHeight, dialog->minimumHeight()));
        dialog->show();
        dialog->raise();
        // Status 0 means that no step display was opened, so there is none to close.
        if (a && status)
            a->Close(status, 500);
    };
    Manager.EditDialogSignalsChanged = [](QWidget &Dialog) {
        if (auto *d = dynamic_cast<Tsearcheditform *>(&Dialog))
            d->SignalsChanged();
    };
}

Tsearcheditform *SearchEditDialog(const TSearchMan &Manager)
{
    // Null when no dialog exists or the manager holds a form of another type.
    return dynamic_cast<Tsearcheditform *>(Manager.EditForm.data());
}

} // namespace kel
