// The main form's project bar (Pan_files) and the project and configuration commands that
// the main menu shares with it.

#include "app/Main.h"

#include "acquisition/hwif_controller.h"
#include "app/createsigpopup.h"
#include "app/kmprefs.h"
#include "core/foldermacros.h"
#include "core/shellglobals.h"
#include "coreui/formpos.h"
#include "coreui/themebutton.h"
#include "signals/sigman.h"
#include "windows/WinManClass.h"

#include <QAction>
#include <QBoxLayout>
#include <QFileInfo>
#include <QMenu>

namespace kel {

namespace {

// Pages of the project settings.
enum : int32_t
{
    // These numbers go straight to FSettings->ShowPage, so they must agree with its pages.
    // BconfigureClick passes -1, which names none of them.
    PageSignals = 0,
    PageTriggers = 1,
    PageAnalyzer = 2,
    PageAcquisition = 3,
};

// A checked, bold title entry at the top of a pop-up menu.
void setMenuTitle(QMenu *Menu, const QString &Caption)
{
    // The first action is taken to be the title and is reused, so calling this again on the same
    // menu changes the text instead of adding a second title. A menu that already has other
    // entries would have its first one overwritten.
    QAction *title = Menu->actions().isEmpty() ? nullptr : Menu->actions().constFirst();
    if (!title) {
        title = new QAction(Menu);
        Menu->addAction(title);
    }
    title->setText(Caption);
    title->setCheckable(true);
    title->setChecked(true);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
}

} // namespace

// The object names given here are also lookup keys: the click handlers find their button by name
// to place a pop-up. Renaming a button in the table without its handler makes PointUnderButton
// fall back to the form's corner.
void TForm1::BuildFilesBar(QWidget *Bar)
{
    Pan_files = new QWidget(Bar);
    Pan_files->setObjectName(QStringLiteral("Pan_files"));
    auto *h = new QHBoxLayout(Pan_files);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(2);
    struct TDef
    {
        const char *Name;
        const char *Caption;
        const char *Hint;
        void (TForm1::*Click)();
    };
    const TDef defs[] = {
        {"SPsave", "Save", "Save Project", &TForm1::Save1Click},
        {"Bconfigure", "Setup", "Project Settings", &TForm1::BconfigureClick},
        {"Baddsig", "+Sig", "Add a New Signal ...", &TForm1::BaddsigClick},
        {"Bdeletesig", "-Sig", "Delete a Signal ...", &TForm1::BdeletesigClick},
        {"Baddwindow", "+Win", "Open an additional Feature Window ...", &TForm1::BaddwindowClick},
        {"Bsearchman", "Find", "Open Search Manager", &TForm1::BsearchmanClick},
    };
    for (const TDef &d : defs) {
        auto *b = new TthemeButton(Pan_files);
        b->setObjectName(QString::fromLatin1(d.Name));
        b->SetButtonCaption(QString::fromLatin1(d.Caption));
        b->setToolTip(QString::fromLatin1(d.Hint));
        b->setMinimumWidth(44);
        // The member pointer is captured by value because the table is a local array, gone by the
        // time a button is clicked.
        b->OnClick = [this, click = d.Click] { (this->*click)(); };
        h->addWidget(b);
    }
    // Index 0 puts the project bar before whatever the bar already holds. If Bar has no box
    // layout, the panel remains a child that no layout positions.
    if (auto *layout = qobject_cast<QBoxLayout *>(Bar->layout()))
        layout->insertWidget(0, Pan_files);
    // The main menu's project items.
    MenuCommands[QStringLiteral("SaveProject1")] = [this](QAction *) { Save1Click(); };
    MenuCommands[QStringLiteral("SaveProjectAs1")] = [this](QAction *) { Saveas1Click(); };
}

QPoint TForm1::PointUnderButton(const QWidget *Button) const
{
    if (!Button)
        return mapToGlobal(QPoint(0, 0));
    // The offset runs from the button's top edge and uses the height of the whole top bar when
    // there is one. With a 40 pixel bar and a 30 pixel button, the point lies 40 pixels below the
    // button's top.
    return Button->mapToGlobal(QPoint(0, TopBar1 ? TopBar1->height() : Button->height()));
}

void TForm1::PopupMenu(QMenu *Menu, const QPoint &At)
{
    if (!Menu)
        return;
    // A hook takes over completely. Without one, popup() returns at once, so callers cannot expect
    // a choice to have been made when this method returns.
    if (PopupMenuHook)
        PopupMenuHook(Menu, At);
    else
        Menu->popup(At);
}

void TForm1::BconfigureClick()
{
    FSettings->ShowPage(-1);
}

void TForm1::signalsetup1Click()
{
    FSettings->ShowPage(PageSignals);
}

void TForm1::TriggerSetup1Click()
{
    FSettings->ShowPage(PageTriggers);
}

void TForm1::AnalyzerOptions1Click()
{
    FSettings->ShowPage(PageAnalyzer);
}

void TForm1::AcquisitionOptions1Click()
{
    FSettings->ShowPage(PageAcquisition);
}

void TForm1::BaddsigClick()
{
    ShowCreateSignalPopup(*this, findChild<QWidget *>(QStringLiteral("Baddsig")));
}

void TForm1::BdeletesigClick()
{
    // Created on first use, owned by the form and reused afterwards; its signal entries are built
    // again at each click.
    if (!SelSigMenu1) {
        SelSigMenu1 = new QMenu(this);
        SelSigMenu1->setObjectName(QStringLiteral("SelSigMenu1"));
    }
    setMenuTitle(SelSigMenu1, QStringLiteral("Select Signal to Delete"));
    TSigMan::BuildSignalPopupMenu(
        FSigMan.get(), SelSigMenu1,
        [this](QAction *Item) {
            // Each entry carries its signal's index as data. The index is checked again when
            // chosen, because the signal manager is looked up at that moment and not when the menu
            // was built.
            const int32_t tag = Item->data().toInt();
            if (!FSigMan || tag < 0 || tag >= FSigMan->SignalCount())
                return;
            FSigMan->DeleteSignal(tag);
            // The settings grid still lists the deleted signal until it is refreshed, so this has
            // to follow the deletion.
            FSettings->RefreshSignalGrid();
        },
        nullptr, -1, 1);
    PopupMenu(SelSigMenu1, PointUnderButton(findChild<QWidget *>(QStringLiteral("Bdeletesig"))));
}

void TForm1::BaddwindowClick()
{
    // The main menu's feature-window menu fills itself when it opens.
    PopupMenu(NewWinPopupMenu1,
              PointUnderButton(findChild<QWidget *>(QStringLiteral("Baddwindow"))));
}

// Keeps to one search window: an open one is shown and brought to the front, and a new one is
// created only if none is found.
void TForm1::BsearchmanClick()
{
    if (!FWinMan)
        return;
    // The class is looked up by its registered name, which spares this code a dependency on its
    // header. A null result means it is not registered, and the click does nothing.
    const std::type_info *type = FWinMan->WindowClassTypeByName(QStringLiteral("TSSearch"));
    if (!type)
        return;
    if (QWidget *open = FWinMan->FindWindowOfClass(*type)) {
        open->show();
        open->raise();
        open->activateWindow();
        return;
    }
    QWidget *w = FWinMan->CreateWindow(*type);
    if (!w)
        return;
    w->move(PointUnderButton(findChild<QWidget *>(QStringLiteral("Bsearchman"))));
    w->show();
}

void TForm1::Save1Click()
{
    // Stops a running acquisition before the project is written.
    FKMobj->Command(RUNCMD_ABORT);
    // Compares only the file name, ignoring case: a path ending in "/New.kmdat" marks the project
    // as untitled, while "/New2.kmdat" does not. The flag must be set before SaveCurrentProject
    // runs.
    if (QFileInfo(NormalizeSeparators(ExpandFolderMacros(Prefs.ProjectPath)))
            .fileName()
            .toUpper() == QLatin1String("NEW.KMDAT"))
        UntitledProject = true;
    SaveCurrentProject(true);
}

void TForm1::Saveas1Click()
{
    FKMobj->Command(RUNCMD_ABORT);
    SaveProjectAs(QStringLiteral("Save Project As...."), true, false);
}

void TForm1::SaveasTemplate1Click()
{
    // Template creation and management go through OpenProject as modes 11 and 12, not directly to
    // the hooks.
    OpenProject(11);
}

void TForm1::ManageTemplates1Click()
{
    OpenProject(12);
}

void TForm1::Exit1Click()
{
    // Set before close(), because the close event is handled inside that call and can then already
    // see the flag.
    AppClosing = true;
    // A refused close leaves the program running as before.
    if (!close())
        AppClosing = false;
}

void TForm1::quitClick()
{
    close();
}

} // namespace kel
