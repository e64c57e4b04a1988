#pragma once

// The project-selection dialog: new project, example, project from disk, the last project or
// one of the recent projects. It opens nothing itself; the main form's selection loop opens
// what was chosen.

#include <QDialog>
#include <QPoint>
#include <QStringList>
#include <cstdint>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QCheckBox;

namespace kel {

class TForm1;
class TthemeButton;
class Tthemeclosex;

class Tezstartup : public QDialog
{
public:
    // Current: the current project (macros expanded); Recent: the recent projects, newest
    // first.
    Tezstartup(QWidget *Owner, const QString &Current, const QStringList &Recent);

    // True: the start-up look (cancel button and the show-on-startup check box); False: the
    // close cross only.
    void ShowStartupControls(bool AtStartup);
    void FormShow();

    // Read by the caller after the dialog closed.
    int32_t ChosenMode = 0;
    QString ChosenPath;
    bool ShowOnStartup = true;
    // The paths behind the recent list.
    QStringList Paths;

    TthemeButton *Bnew = nullptr;
    TthemeButton *Bexample = nullptr;
    TthemeButton *Bopen = nullptr;
    TthemeButton *Bloadlast = nullptr;
    TthemeButton *Bcancel = nullptr;
    Tthemeclosex *Bclose = nullptr;
    QListWidget *recentfilebox = nullptr;
    QCheckBox *Ck_dostartup = nullptr;
    QLabel *Label_startup = nullptr;
    QLabel *PathLabel = nullptr;
    QLabel *Title = nullptr;

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    void paintEvent(QPaintEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void showEvent(QShowEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void choose(int32_t Mode);
    void takeListChoice();
    void showPath(int Row);

    QString FCurrent;
    QStringList FRecent;
    QPoint FDragAnchor{-1, -1};
    bool FShown = false;
};

// Fills the form's project-selection hook with this dialog.
void InstallProjectSelection(TForm1 &Form);

} // namespace kel
