// The window menu, the link-group menu and the font commands of the analysis window.
#include "windows/kmdockwin.h"

#include "core/canvas.h"
#include "core/requestqueue.h"
#include "core/tcolor.h"
#include "core/themes.h"
#include "coreui/animateman.h"
#include "windows/thememenustyle.h"

#include <QActionGroup>
#include <QComboBox>
#include <QFontDialog>
#include <QLabel>
#include <QMenu>

namespace kel {

namespace {

// Compares the exact, case-sensitive object name. PopupMenu2Popup hides Undock and Delete Window
// for the two names accepted here, so renaming such a window brings both commands back.
bool isBuiltInView(const QString &Name)
{
    return Name == QLatin1String("wavegridwin") || Name == QLatin1String("wavegridwin_1");
}

// The object name is the key by which FindMenuItem finds the action later. The caption plays no
// part in the lookup, so it can change at run time, as that of HideToolbar1 does.
QAction *addItem(QMenu *Menu, const char *Name, const QString &Caption)
{
    QAction *a = Menu->addAction(Caption);
    a->setObjectName(QString::fromLatin1(Name));
    return a;
}

// Font is both the preselection and the result. It is written only after the dialog was accepted,
// so a cancelled choice leaves the caller's font as it was.
bool defaultChooseFont(QFont &Font, bool FixedOnly, QWidget *Parent)
{
    QFontDialog dlg(Font, Parent);
    QFontDialog::FontDialogOptions options;
    if (FixedOnly)
        options |= QFontDialog::MonospacedFonts;
    dlg.setOptions(options);
    // The dialog filters its family list only when it builds it, which its writing-system
    // choice does: rebuild it under the options, then select the font again.
    if (auto *writingSystem = dlg.findChild<QComboBox *>()) {
        // Emitting the signal with the index that is already current runs the rebuild without
        // changing the selected writing system.
        emit writingSystem->activated(writingSystem->currentIndex());
        dlg.setCurrentFont(Font);
    }
    // Without an animation manager the dialog runs its own modal loop; both ways return a QDialog
    // result code.
    const int result = Animan() ? Animan()->ShowModal(dlg) : dlg.exec();
    if (result != QDialog::Accepted)
        return false;
    Font = dlg.selectedFont();
    return true;
}

} // namespace

// Both menus are children of the window and are deleted with it. PopupMenu2Popup and
// PopupGroupMenuPopup look the items up by the names given here and use the result without a null
// check, so a name must be changed in both places.
void Tbasekmform::buildMenus()
{
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    QAction *title = addItem(PopupMenu2, "MenuCaption1", QStringLiteral("Menu Caption"));
    title->setToolTip(QStringLiteral("Close Menu"));
    MakeMenuTitle(title);
    QMenu *window = PopupMenu2->addMenu(QStringLiteral("&Window"));
    window->menuAction()->setObjectName(QStringLiteral("Window1"));

    // An action group is exclusive by default: checking one placement unchecks the other two.
    auto *placement = new QActionGroup(window);
    const struct
    {
        const char *name;
        const char *caption;
        void (Tbasekmform::*handler)();
    } placements[] = {
        {"AutoToolbar1", "&Auto Placement of Controls", &Tbasekmform::AutoToolbar1Click},
        {"oolbarTop1", "Place Control Buttons at &Top", &Tbasekmform::oolbarTop1Click},
        {"oolbarLeft1", "Place Control Buttons at &Left", &Tbasekmform::oolbarLeft1Click},
    };
    for (const auto &p : placements) {
        QAction *a = addItem(window, p.name, QString::fromLatin1(p.caption));
        a->setCheckable(true);
        placement->addAction(a);
        // QAction emits triggered for a user's choice but not for setChecked, so the popup
        // handlers can set check marks without running these commands.
        connect(a, &QAction::triggered, this, p.handler);
    }
    connect(addItem(window, "HideToolbar1", QStringLiteral("&Hide Controls")), &QAction::triggered,
            this, &Tbasekmform::HideToolbar1Click);

    PopupGroupMenu = new QMenu(this);
    PopupGroupMenu->setObjectName(QStringLiteral("PopupGroupMenu"));
    QMenu *link = window->addMenu(QStringLiteral("Link"));
    link->menuAction()->setObjectName(QStringLiteral("SelLinkGroup1"));
    // Fills the Link submenu and the stand-alone group menu with the same five items. The suffix
    // keeps the names apart; without it FindMenuItem would return the PopupMenu2 item for both.
    auto addGroups = [this](QMenu *Menu, const QString &Suffix) {
        auto *group = new QActionGroup(Menu);
        const char *names[5] = {"LinkGroup1", "LinkGroup2", "LinkGroup3", "LinkGroup4",
                                "NoLinkGroup"};
        for (int i = 0; i < 5; ++i) {
            const QString caption = i < 4 ? QStringLiteral("Link Group %1").arg(i + 1)
                                          : QStringLiteral("No Link Group");
            QAction *a = addItem(Menu, names[i], caption);
            a->setObjectName(a->objectName() + Suffix);
            a->setCheckable(true);
            group->addAction(a);
            // Captions count from 1 and groups from 0: "Link Group 3" is i = 2 and passes 2, while
            // the fifth item passes -1 for no group.
            const int32_t g = i < 4 ? i : -1;
            connect(a, &QAction::triggered, this, [this, g] { LinkGroupClick(g); });
        }
    };
    addGroups(link, QString());
    addGroups(PopupGroupMenu, QStringLiteral("_g"));
    connect(PopupGroupMenu, &QMenu::aboutToShow, this, &Tbasekmform::PopupGroupMenuPopup);

    // The separator gets a name so that it can be hidden together with the three font commands
    // below it.
    window->addSeparator()->setObjectName(QStringLiteral("FontSeparator1"));
    connect(addItem(window, "ChangeFont1", QStringLiteral("Select Fixed Width Font")),
            &QAction::triggered, this, &Tbasekmform::ChangeFont1Click);
    connect(addItem(window, "SelectAnyFont1", QStringLiteral("Select Any Font")),
            &QAction::triggered, this, &Tbasekmform::SelectAnyFont1Click);
    connect(addItem(window, "ResetFont1", QStringLiteral("Reset Font")), &QAction::triggered, this,
            &Tbasekmform::ResetFont1Click);
    window->addSeparator();
    QAction *hints = addItem(window, "ShowHints1", QStringLiteral("Show Hints"));
    hints->setCheckable(true);
    connect(hints, &QAction::triggered, this, &Tbasekmform::ShowHints1Click);
    connect(addItem(window, "Undock1", QStringLiteral("&Undock")), &QAction::triggered, this,
            &Tbasekmform::Undock1Click);
    connect(addItem(window, "DeleteWindow1", QStringLiteral("Delete Window")), &QAction::triggered,
            this, &Tbasekmform::DeleteWindow1Click);
    connect(PopupMenu2, &QMenu::aboutToShow, this, &Tbasekmform::PopupMenu2Popup);
    ApplyThemedMenu(PopupMenu2);
    ApplyThemedMenu(PopupGroupMenu);
}

// Searches PopupMenu2 with its submenus before PopupGroupMenu, so the first menu wins if a name
// occurs in both. A menu that is not built yet is skipped, and an unknown name gives null.
QAction *Tbasekmform::FindMenuItem(const QString &Name) const
{
    for (QMenu *menu : {PopupMenu2, PopupGroupMenu}) {
        if (!menu)
            continue;
        if (auto *a = menu->findChild<QAction *>(Name))
            return a;
        for (QMenu *sub : menu->findChildren<QMenu *>())
            if (sub->menuAction()->objectName() == Name)
                return sub->menuAction();
    }
    return nullptr;
}

// Runs before each showing of the menu and derives every check mark, caption and visibility from
// the window's fields. The fields are the authority; the state left in the actions is not read
// back.
void Tbasekmform::PopupMenu2Popup()
{
    ApplyThemedMenu(PopupMenu2); // also the sub-menus a subclass added since

    FindMenuItem(QStringLiteral("AutoToolbar1"))->setChecked(Autobar);
    // With Autobar set, checking the automatic item has already cleared the other two through the
    // exclusive group. Otherwise Baralign 3 marks top and 1 marks left; another value, such as the
    // initial 5, marks neither.
    if (!Autobar) {
        FindMenuItem(QStringLiteral("oolbarTop1"))->setChecked(Baralign == 3);
        FindMenuItem(QStringLiteral("oolbarLeft1"))->setChecked(Baralign == 1);
    }
    FindMenuItem(QStringLiteral("HideToolbar1"))
        ->setText(BarHide ? QStringLiteral("&Show Controls") : QStringLiteral("&Hide Controls"));
    QAction *link = FindMenuItem(QStringLiteral("SelLinkGroup1"));
    link->setVisible(linkable && !FLinkLocked);
    const char *names[5] = {"LinkGroup1", "LinkGroup2", "LinkGroup3", "LinkGroup4", "NoLinkGroup"};
    // FLinkGroup 2 checks LinkGroup3; any negative value checks NoLinkGroup.
    for (int i = 0; i < 5; ++i)
        FindMenuItem(QString::fromLatin1(names[i]))
            ->setChecked(i < 4 ? FLinkGroup == i : FLinkGroup < 0);
    // The font commands appear only in a window that has set onFontChange.
    const bool fonts = static_cast<bool>(onFontChange);
    for (const char *n : {"FontSeparator1", "ChangeFont1", "SelectAnyFont1", "ResetFont1"})
        FindMenuItem(QString::fromLatin1(n))->setVisible(fonts);
    FindMenuItem(QStringLiteral("ShowHints1"))->setChecked(ShowHints);
    const bool builtIn = isBuiltInView(objectName());
    FindMenuItem(QStringLiteral("Undock1"))->setVisible(IsDocked() && !builtIn);
    FindMenuItem(QStringLiteral("DeleteWindow1"))->setVisible(!builtIn);
}

// Only sets check marks from FLinkGroup, so it may run twice for one showing: PanLinkGroupClick
// calls it directly and aboutToShow calls it again.
void Tbasekmform::PopupGroupMenuPopup()
{
    const char *names[5] = {"LinkGroup1_g", "LinkGroup2_g", "LinkGroup3_g", "LinkGroup4_g",
                            "NoLinkGroup_g"};
    for (int i = 0; i < 5; ++i)
        FindMenuItem(QString::fromLatin1(names[i]))
            ->setChecked(i < 4 ? FLinkGroup == i : FLinkGroup < 0);
}

void Tbasekmform::ShowWindowMenu(const QPoint &GlobalPos)
{
    PopupMenu2->popup(GlobalPos);
}

// The group is stored first because UpdateLinkGroupPanel takes no argument and has to find the new
// value in the window.
void Tbasekmform::LinkGroupClick(int32_t Group)
{
    SetLinkGroup(Group);
    PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
    UpdateLinkGroupPanel();
}

// The lock is tested here because the group menu, unlike the Link submenu, is not hidden for a
// locked window.
void Tbasekmform::PanLinkGroupClick()
{
    if (FLinkLocked || !PanLinkGroup)
        return;
    PopupGroupMenuPopup();
    PopupGroupMenu->popup(PanLinkGroup->mapToGlobal(PanLinkGroup->rect().center()));
}

// The fixed-width command starts from Courier 10, not from the window's current font; the other
// command starts from the current one. A cancelled dialog changes nothing and posts nothing.
void Tbasekmform::fontCommand(bool FixedOnly)
{
    QFont f = FixedOnly ? MakeFont(QStringLiteral("Courier"), 10) : font();
    bool ok = false;
    if (Animan())
        Animan()->SuppressBringToFront(true);
    try {
        ok = WindowEnvironment.ChooseFont ? WindowEnvironment.ChooseFont(f, FixedOnly, this)
                                          : defaultChooseFont(f, FixedOnly, this);
    } catch (...) {
        // The suppression must be lifted on this path too, or it would outlast the dialog when the
        // chooser throws.
        if (Animan())
            Animan()->SuppressBringToFront(false);
        throw;
    }
    if (Animan())
        Animan()->SuppressBringToFront(false);
    if (!ok)
        return;
    // The font is set before onFontChange runs, so the callback already sees the new one when it
    // measures or lays out text.
    SetWindowFont(f.family(), f.pointSize(), f.bold(), f.italic());
    if (onFontChange)
        onFontChange();
    SetNeedRepaint(true);
    PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
}

void Tbasekmform::ChangeFont1Click()
{
    fontCommand(true);
}

void Tbasekmform::SelectAnyFont1Click()
{
    fontCommand(false);
}

// Follows the same sequence as an accepted font choice, with Arial 8 regular and no dialog.
void Tbasekmform::ResetFont1Click()
{
    SetWindowFont(QStringLiteral("Arial"), 8, false, false);
    if (onFontChange)
        onFontChange();
    SetNeedRepaint(true);
    PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
}

// Flips the field and leaves the action alone; the check mark is set from the field when the menu
// next opens.
void Tbasekmform::ShowHints1Click()
{
    ShowHints = !ShowHints;
    PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
}

// Does nothing while docking has not filled in FloatForm.
void Tbasekmform::Undock1Click()
{
    if (DockLink.FloatForm)
        DockLink.FloatForm(this);
}

// Posting lets the menu action finish first; the menu belongs to the window and would be destroyed
// with it during its own signal. A docked window named "abc" posts REQ_DELETEWINDOW with "Undock
// and Delete abc", a floating one REQ_CLOSEWINDOW with "Delete abc".
void Tbasekmform::DeleteWindow1Click()
{
    // The request holds a guarded reference: it does nothing once the window is gone.
    if (IsDocked())
        PostRequest(REQ_DELETEWINDOW, this, QStringLiteral("Undock and Delete ") + objectName());
    else
        PostRequest(REQ_CLOSEWINDOW, this, QStringLiteral("Delete ") + objectName());
}

} // namespace kel
