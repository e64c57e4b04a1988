/*
 * Shows a frameless, self-painted dialog in which the user picks how to start a project, and
 * returns the pick to the main form through a hook. FormShow fills Paths and the visible list in
 * the same order, so one row number indexes both. Buttons, letter keys and the list end in
 * choose(), which stores ChosenMode and accepts, or in reject(). The hook must set ShowOnStartup
 * before it calls FormShow, and reads the chosen values once the dialog has closed.
 */
#include "app/projectselect.h"

#include "app/Main.h"
#include "app/kmprefs.h"
#include "core/canvas.h"
#include "core/foldermacros.h"
#include "core/tcolor.h"
#include "core/themebuttons.h"
#include "core/themecontrols.h"
#include "core/themes.h"
#include "coreui/animateman.h"
#include "coreui/formpos.h"
#include "coreui/themebutton.h"
#include "coreui/themewidgets.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolButton>

namespace kel {

namespace {

// Shared by the layout's top margin, the hand-placed title widgets and paintEvent; with 28 the
// layout starts at y = 32 and the painted body at y = 28.
constexpr int TitleHeight = 28;

// True for the untitled project's file name in any folder and any letter case, with or without the
// extension: "x/New.kmdat" and "x/new" both match, "x/new1.kmdat" does not.
bool newName(const QString &Path)
{
    const QString name = QFileInfo(NormalizeSeparators(Path)).fileName().toUpper();
    return name == QLatin1String("NEW.KMDAT") || name == QLatin1String("NEW");
}

// Recent-list lines as themed grid rows: text 2 pixels in, one line, centred, end ellipsis.
class TRecentDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Paints background and text itself without calling the base class, so of the item's states
    // only the selection shows.
    void paint(QPainter *Painter, const QStyleOptionViewItem &Option,
               const QModelIndex &Index) const override
    {
        TCanvas canvas(Painter);
        canvas.Font = Option.font;
        const bool selected = Option.state & QStyle::State_Selected;
        DrawThemedGridCell(&canvas, selected ? uint32_t(gdSelected) : 0u, Index.row(), -1,
                           Option.rect, false, false, true);
        canvas.TextRect(Option.rect.adjusted(2, 0, 0, 0), Index.data().toString(),
                        tfLeft | tfVCenter | tfSingleLine | tfEndEllipsis);
    }
    // Width comes from the base class; only the row height is replaced, by the one computed for
    // the list widget.
    QSize sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        const QSize s = QStyledItemDelegate::sizeHint(Option, Index);
        return {s.width(), ListItemHeight(Option.widget)};
    }
};

} // namespace

// Every widget gets the dialog as its parent, so Qt deletes it with the dialog. The list stays
// empty until FormShow.
Tezstartup::Tezstartup(QWidget *Owner, const QString &Current, const QStringList &Recent)
    : QDialog(Owner, Qt::FramelessWindowHint | Qt::Dialog), FCurrent(Current), FRecent(Recent)
{
    setObjectName(QStringLiteral("ezstartup"));
    setWindowTitle(QStringLiteral("Kelmorat Project Selections"));
    resize(520, 380);
    auto *v = new QVBoxLayout(this);
    // The top margin keeps the layout out of the title strip, where Title, Bclose and the painted
    // icon box are placed by hand.
    v->setContentsMargins(8, TitleHeight + 4, 8, 8);
    v->setSpacing(6);

    Title = new QLabel(QStringLiteral("  Kelmorat Project Selections"), this);
    Title->setObjectName(QStringLiteral("Title"));
    Title->setGeometry(24, 4, 400, TitleHeight - 6);
    // Presses on the title text go through to the dialog, whose mouse handlers drag the window.
    Title->setAttribute(Qt::WA_TransparentForMouseEvents);
    Bclose = new Tthemeclosex(this);
    Bclose->setObjectName(QStringLiteral("Bclose"));
    Bclose->setToolTip(QStringLiteral("Close"));
    Bclose->setGeometry(width() - 26, 4, 20, 20);
    Bclose->OnClick = [this] { reject(); };

    auto *buttons = new QHBoxLayout;
    // OnClick copies this and Tag, so it stays valid after the constructor's locals are gone. The
    // event filter lets letter keys work while a button has the focus.
    const auto button = [this, buttons](TthemeButton *&Field, const char *Name, const char *Caption,
                                        int32_t Tag) {
        Field = new TthemeButton(this);
        Field->setObjectName(QString::fromLatin1(Name));
        Field->SetButtonCaption(QString::fromLatin1(Caption));
        Field->setMinimumSize(96, 28);
        Field->OnClick = [this, Tag] { choose(Tag); };
        Field->installEventFilter(this);
        buttons->addWidget(Field);
    };
    // The last argument is the mode handed to the caller in ChosenMode; 6 is also what
    // takeListChoice() passes for a recent project.
    button(Bnew, "Bnew", "&New Project", 10);
    button(Bexample, "Bexample", "Open &Example", 1);
    button(Bopen, "Bopen", "&Open Project", 4);
    button(Bloadlast, "Bloadlast", "Open &Last", 6);
    v->addLayout(buttons);

    PathLabel = new QLabel(this);
    PathLabel->setObjectName(QStringLiteral("PathLabel"));
    v->addWidget(PathLabel);
    recentfilebox = new QListWidget(this);
    recentfilebox->setObjectName(QStringLiteral("recentfilebox"));
    recentfilebox->setItemDelegate(new TRecentDelegate(recentfilebox));
    // Without tracking, move events arrive only while a mouse button is held, and the hover
    // highlight in eventFilter would stop working.
    recentfilebox->setMouseTracking(true);
    recentfilebox->installEventFilter(this);
    // The list receives the keys but its viewport receives the mouse moves, so both need the
    // filter.
    recentfilebox->viewport()->installEventFilter(this);
    v->addWidget(recentfilebox, 1);

    auto *bottom = new QHBoxLayout;
    Ck_dostartup = new QCheckBox(this);
    Ck_dostartup->setObjectName(QStringLiteral("Ck_dostartup"));
    Label_startup = new QLabel(QStringLiteral("Always Show on Startup"), this);
    bottom->addWidget(Ck_dostartup);
    bottom->addWidget(Label_startup);
    bottom->addStretch(1);
    Bcancel = new TthemeButton(this);
    Bcancel->setObjectName(QStringLiteral("Bcancel"));
    Bcancel->SetButtonCaption(QStringLiteral("&Close"));
    Bcancel->setMinimumSize(96, 28);
    Bcancel->OnClick = [this] { reject(); };
    Bcancel->installEventFilter(this);
    bottom->addWidget(Bcancel);
    v->addLayout(bottom);

    QObject::connect(Ck_dostartup, &QCheckBox::toggled, this,
                     [this](bool On) { ShowOnStartup = On; });
    // The row is checked against Paths; a row without a path clears the choice, and
    // takeListChoice() then does nothing.
    QObject::connect(recentfilebox, &QListWidget::itemClicked, this, [this](QListWidgetItem *Item) {
        const int row = recentfilebox->row(Item);
        ChosenPath = row >= 0 && row < Paths.size() ? Paths[row] : QString();
        if (ChosenPath.isEmpty())
            ChosenMode = 0;
    });
    // The first click of the pair has already stored ChosenPath through itemClicked.
    QObject::connect(recentfilebox, &QListWidget::itemDoubleClicked, this,
                     [this](QListWidgetItem *) { takeListChoice(); });

    QPalette p = palette();
    p.setColor(QPalette::Window, ToQColor(ThemeColors[tciFrame]));
    p.setColor(QPalette::WindowText, ToQColor(ThemeColors[tciFont]));
    setPalette(p);
    QPalette t = Title->palette();
    t.setColor(QPalette::WindowText, ToQColor(ThemeColors[tciFrameText]));
    Title->setPalette(t);
    QPalette l = recentfilebox->palette();
    l.setColor(QPalette::Base, ToQColor(ThemeColors[tciSignalBG]));
    l.setColor(QPalette::Text, ToQColor(ThemeColors[tciFont]));
    recentfilebox->setPalette(l);
    ShowStartupControls(false);
}

void Tezstartup::ShowStartupControls(bool AtStartup)
{
    Bcancel->setVisible(AtStartup);
    Ck_dostartup->setVisible(AtStartup);
    Label_startup->setVisible(AtStartup);
    Bclose->setVisible(!AtStartup);
}

// Fills the dialog from FCurrent, FRecent and ShowOnStartup. Setting FShown keeps showEvent from
// filling it a second time when the caller has done so already.
void Tezstartup::FormShow()
{
    FShown = true;
    // The toggled signal writes the same value back to ShowOnStartup, so the order of the two does
    // not matter.
    Ck_dostartup->setChecked(ShowOnStartup);
    recentfilebox->clear();
    Paths.clear();
    const QString current = NormalizeSeparators(FCurrent);
    // The last project can be offered only if it has a path, is not the untitled one and still
    // exists on disk.
    const bool last = !current.isEmpty() && !newName(current) && QFileInfo::exists(current);
    Bloadlast->setEnabled(last);
    PathLabel->setText(QStringLiteral("{no recent project history}"));
    if (!FRecent.isEmpty()) {
        PathLabel->setText(QStringLiteral("{Choose a Project Below or one of the options above}"));
        if (last) {
            PathLabel->setText(current);
            // The current project goes on top unless the newest recent entry is the same file:
            // current C with recents A, B gives C, A, B; with recents C, A it stays C, A.
            if (NormalizeSeparators(FRecent.constFirst()) != current)
                Paths << current;
        }
    }
    for (const QString &r : FRecent)
        Paths << r;
    // Shown numbers start at 1 while rows start at 0: Paths[0] "x/a.b.kmdat" reads " 1.  a.b".
    for (qsizetype i = 0; i < Paths.size(); ++i)
        recentfilebox->addItem(QStringLiteral(" ") + QString::number(i + 1) +
                               QStringLiteral(".  ") +
                               QFileInfo(NormalizeSeparators(Paths[i])).completeBaseName());
    recentfilebox->setEnabled(!Paths.isEmpty());
    if (!Paths.isEmpty()) {
        // Row 0 is chosen in advance, so Enter works before any click.
        recentfilebox->setCurrentRow(0);
        ChosenPath = Paths.constFirst();
        recentfilebox->setFocus();
    }
}

// The close cross is placed again because the width may differ from the 520 set in the
// constructor.
void Tezstartup::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    Bclose->move(width() - 26, 4);
    if (!FShown)
        FormShow();
}

void Tezstartup::choose(int32_t Mode)
{
    ChosenMode = Mode;
    accept();
}

void Tezstartup::takeListChoice()
{
    if (ChosenPath.isEmpty() || Paths.isEmpty())
        return;
    choose(6);
}

// Changes the label only; ChosenPath stays as it is.
void Tezstartup::showPath(int Row)
{
    if (Row >= 0 && Row < Paths.size())
        PathLabel->setText(Paths[Row]);
}

// Handles plain letters without modifiers; anything else, such as Escape, goes to QDialog.
void Tezstartup::keyPressEvent(QKeyEvent *Event)
{
    const struct
    {
        int Key;
        TthemeButton *Button;
    } keys[] = {{Qt::Key_N, Bnew},      {Qt::Key_E, Bexample}, {Qt::Key_O, Bopen},
                {Qt::Key_L, Bloadlast}, {Qt::Key_C, Bcancel},  {Qt::Key_X, Bcancel}};
    for (const auto &k : keys)
        if (Event->key() == k.Key && Event->modifiers() == Qt::NoModifier) {
            // A disabled button still uses up its key. Bcancel stays enabled while hidden, so C
            // and X close the dialog in both looks.
            if (k.Button->isEnabled()) {
                if (k.Button == Bcancel)
                    reject();
                else
                    k.Button->OnClick();
            }
            Event->accept();
            return;
        }
    QDialog::keyPressEvent(Event);
}

bool Tezstartup::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(Event);
        // Taken here, before QDialog could turn Enter into a click on its default button.
        if (Watched == recentfilebox &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            takeListChoice();
            return true;
        }
        if (key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z) {
            keyPressEvent(key);
            // A letter no button claims comes back ignored from QDialog, so false is returned and
            // the focused widget still receives it.
            return key->isAccepted();
        }
    } else if (Event->type() == QEvent::KeyRelease && Watched == recentfilebox) {
        PathLabel->setText(ChosenPath);
    } else if (Event->type() == QEvent::MouseMove && Watched == recentfilebox->viewport()) {
        const auto *m = static_cast<QMouseEvent *>(Event);
        // Below the last item itemAt gives null and row gives -1; the highlight then stays where
        // it was.
        const int row = recentfilebox->row(recentfilebox->itemAt(m->position().toPoint()));
        if (row >= 0) {
            recentfilebox->setCurrentRow(row);
            showPath(row);
        }
    } else if (Event->type() == QEvent::Enter && Watched == Bloadlast && !Paths.isEmpty()) {
        recentfilebox->setCurrentRow(0);
        showPath(0);
    }
    return QDialog::eventFilter(Watched, Event);
}

void Tezstartup::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    TCanvas canvas(&painter);
    canvas.Brush.Color = ThemeColors[tciWindow];
    // Leaves a 4 pixel border at the sides and bottom in the palette's frame colour: 520 x 380
    // gives a body of 512 x 348 at (4, 28).
    canvas.FillRect(QRect(4, TitleHeight, width() - 8, height() - TitleHeight - 4));
    DrawSystemBox(&canvas, QRect(2, 2, TitleHeight - 4, TitleHeight - 4),
                  windowIcon().pixmap(16).toImage());
    DrawWindowFrameLine(&canvas, size(), QPoint(), false);
}

void Tezstartup::mousePressEvent(QMouseEvent *Event)
{
    if (Event->button() == Qt::LeftButton)
        FDragAnchor = Event->globalPosition().toPoint();
    QDialog::mousePressEvent(Event);
}

void Tezstartup::mouseMoveEvent(QMouseEvent *Event)
{
    // An anchor of (-1, -1) means no drag began on the dialog itself, so such moves are ignored.
    if ((Event->buttons() & Qt::LeftButton) && FDragAnchor != QPoint(-1, -1)) {
        const QPoint now = Event->globalPosition().toPoint();
        // Moves by the step since the last event and then advances the anchor: from (100, 100) to
        // (110, 105) the window shifts by (10, 5).
        move(pos() + now - FDragAnchor);
        FDragAnchor = now;
    }
    QDialog::mouseMoveEvent(Event);
}

void Tezstartup::mouseReleaseEvent(QMouseEvent *Event)
{
    FDragAnchor = QPoint(-1, -1);
    QDialog::mouseReleaseEvent(Event);
}

void InstallProjectSelection(TForm1 &Form)
{
    // Returns mrOk or mrCancel. The dialog lives on the stack for one call, so each call starts
    // from the form's present recent list.
    Form.StartupDialogHook = [&Form](bool AtStartup, int32_t &Mode, QString &Path, bool &Show) {
        QStringList recent;
        Form.FillRecentProjects(recent);
        Tezstartup dialog(&Form, ExpandFolderMacros(Prefs.ProjectPath), recent);
        dialog.ShowStartupControls(AtStartup);
        dialog.Bcancel->SetButtonCaption(AtStartup ? QStringLiteral("E&xit Kelmorat")
                                                   : QStringLiteral("&Close"));
        dialog.ShowOnStartup = Show;
        if (!AtStartup) {
            // Below the application-menu button, at its right edge.
            const QWidget *button = Form.Bappmenu;
            const int below = Form.TopBar1 ? Form.TopBar1->height() : 0;
            // Without the menu button the form's own position is the starting point.
            QPoint at = button ? button->mapToGlobal(QPoint(button->width(), below)) : Form.pos();
            FitFormPosToWorkArea(at, &dialog, at);
            dialog.move(at);
        }
        dialog.FormShow();
        // Without an animation manager the dialog runs through exec(), and its result is mapped to
        // the same mrOk and mrCancel.
        const int result = Form.Animan()                        ? Form.Animan()->ShowModal(dialog)
                           : dialog.exec() == QDialog::Accepted ? int(mrOk)
                                                                : int(mrCancel);
        // Copied before the cancel test, so a changed check box counts even when no project is
        // picked; Mode and Path keep the caller's values then.
        Show = dialog.ShowOnStartup;
        if (result != mrOk)
            return int(mrCancel);
        Mode = dialog.ChosenMode;
        Path = dialog.ChosenPath;
        return int(mrOk);
    };
}

} // namespace kel
