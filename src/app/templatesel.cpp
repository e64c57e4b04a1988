/*
 * Lets the user choose the template of a new project or, in ManageMode, mark templates for
 * deletion. ManageMode has to be set before LoadTemplates, which joins the built-in and the user's
 * entries, fills the list and sets up the controls for the mode. From then on list row n stands
 * for Entries[n], which selection, painting and marking rely on. Accept writes the catalogue and
 * leaves the project in ChosenPath, empty for the plain template. While AutoUse is set, the user
 * default decides that path.
 */
#include "app/templatesel.h"

#include "app/kmprefs.h"
#include "app/templates_drag.h"
#include "core/canvas.h"
#include "core/themes.h"
#include "coreui/themebutton.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace kel {

// Passes the drawing of a row to PaintItem, since the list item holds only the name while picture,
// description and marks are in the form's catalogue. The list owns the delegate and the form owns
// the list, so m_form outlives its use here.
class TTemplateItemDelegate : public QStyledItemDelegate
{
public:
    TTemplateItemDelegate(const Ttemplatesel *Form, QObject *Parent)
        : QStyledItemDelegate(Parent), m_form(Form)
    {}
    void paint(QPainter *P, const QStyleOptionViewItem &Option,
               const QModelIndex &Index) const override
    {
        // PaintItem changes pen and font, and the same painter goes on to draw the next rows.
        P->save();
        if (Option.state & QStyle::State_Selected)
            P->fillRect(Option.rect, ToQColor(GetThemeColor(tciTitle)));
        m_form->PaintItem(*P, Option.rect, Index.row());
        P->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return {400, Ttemplatesel::ItemHeight};
    }

private:
    const Ttemplatesel *m_form;
};

// If both folders are the same, the built-in one is left empty so that LoadTemplates does not list
// its templates twice.
Ttemplatesel::Ttemplatesel(QWidget *Parent, const QString &Folder, const QString &BuiltinFolder)
    : QDialog(Parent, Qt::Dialog | Qt::FramelessWindowHint), m_catalogue(Folder),
      m_builtinFolder(BuiltinFolder == Folder ? QString() : BuiltinFolder)
{
    const TThemedTitleBar title =
        BuildThemedTitleBar(*this, QStringLiteral("Create a New Project from Template"));
    m_title = title.Title;
    m_close = title.Close;

    m_help = new QLabel(this);
    m_help->setWordWrap(true);
    m_list = new QListWidget(this);
    m_list->setItemDelegate(new TTemplateItemDelegate(this, m_list));
    m_list->setMinimumSize(560, 3 * ItemHeight);
    QPalette lp = m_list->palette();
    lp.setColor(QPalette::Base, ToQColor(GetThemeColor(tciSignalBG)));
    m_list->setPalette(lp);
    connect(m_list, &QListWidget::currentRowChanged, this, [this] { SelectionChanged(); });
    // In ManageMode a double click must not close the dialog, because Accept would delete the
    // marked templates at once.
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] {
        if (!ManageMode)
            Accept();
    });

    m_mark = new TthemeButton(this);
    m_mark->resize(200, 25);
    m_mark->setMinimumSize(200, 25);
    m_mark->OnClick = [this] { ToggleMark(); };
    m_mark->hide();
    m_startup = new QCheckBox(
        QStringLiteral(
            "Always use this template for new projects (change in Environment Settings)"),
        this);
    // Stays disabled until a row is selected, because ticking it makes the selected template the
    // default.
    m_startup->setEnabled(false);
    connect(m_startup, &QCheckBox::toggled, this, [this](bool On) { StartupToggled(On); });

    m_action = new TthemeButton(this);
    m_action->setMinimumSize(90, 25);
    m_action->SetButtonCaption(QStringLiteral("CREATE"));
    m_action->OnClick = [this] { Accept(); };
    m_cancel = new TthemeButton(this);
    m_cancel->setMinimumSize(90, 25);
    m_cancel->SetButtonCaption(QStringLiteral("CANCEL"));
    m_cancel->OnClick = [this] { reject(); };

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_startup, 1);
    buttons->addWidget(m_action);
    buttons->addWidget(m_cancel);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(6, 0, 6, 6);
    column->addWidget(title.Bar);
    column->addWidget(m_help);
    column->addWidget(m_list, 1);
    column->addWidget(m_mark, 0, Qt::AlignLeft);
    column->addLayout(buttons);
}

QString Ttemplatesel::HelpText() const
{
    return m_help->text();
}

QString Ttemplatesel::TitleText() const
{
    return m_title->text();
}

int32_t Ttemplatesel::Selected() const
{
    const int32_t row = m_list->currentRow();
    // Also checks the row against Entries, so that callers can index with the result after testing
    // only for a negative value.
    return row >= 0 && row < int32_t(m_catalogue.Entries.size()) ? row : -1;
}

QString Ttemplatesel::ProjectOf(const Tplate &T) const
{
    return T.File == QLatin1String(TTemplateCatalogue::PlainFile) ? QString()
                                                                  : m_catalogue.ProjectPathOf(T);
}

QString Ttemplatesel::ProjectOf(const QString &File) const
{
    // Looks for a listed entry first, because it may live in the built-in folder; only an unlisted
    // file name is taken to be in the user's folder.
    const int32_t i = m_catalogue.IndexOfFile(File);
    if (i >= 0)
        return ProjectOf(m_catalogue.Entries[size_t(i)]);
    return File == QLatin1String(TTemplateCatalogue::PlainFile) ? QString()
                                                                : m_catalogue.ProjectPath(File);
}

bool Ttemplatesel::LoadTemplates()
{
    // This load also writes the user's catalogue back cleaned, while the built-in one below is
    // only read.
    const bool own = m_catalogue.Load(true, true);
    if (!m_builtinFolder.isEmpty()) {
        // The program's templates first, then the user's.
        TTemplateCatalogue builtin(m_builtinFolder);
        if (builtin.Load(true, false, false)) {
            std::vector<Tplate> all;
            for (Tplate &t : builtin.Entries) {
                // The folder marks the entry as foreign: ProjectPathOf finds its project there,
                // and WriteCatalog and SaveKeeping pass it over.
                t.Folder = m_builtinFolder;
                all.push_back(std::move(t));
            }
            for (Tplate &t : m_catalogue.Entries)
                all.push_back(std::move(t));
            m_catalogue.Entries = std::move(all);
            // A "missing.jpg" in the user's folder takes precedence over the built-in one.
            if (m_catalogue.Missing.isNull())
                m_catalogue.Missing = builtin.Missing;
        }
    }
    // Fails only when neither folder gives an entry; the list and the controls then stay as they
    // were.
    if (!own && m_catalogue.Entries.empty())
        return false;
    // Clearing the list, changing the row and setting the check box emit signals. Without this
    // flag, a row that becomes current during filling with AutoUse set would replace UserDefault.
    m_filling = true;
    m_list->clear();
    for (const Tplate &t : m_catalogue.Entries) {
        m_list->addItem(t.Name);
        // AutoUse needs the default to be still listed. If its template has gone, the user has to
        // choose one even though the preference says not to ask.
        if (!Prefs.ShowTemplates && t.File == m_catalogue.UserDefault) {
            AutoUse = true;
            ChosenPath = ProjectOf(m_catalogue.UserDefault);
        }
    }
    m_list->setCurrentRow(-1);
    m_startup->setChecked(!Prefs.ShowTemplates);
    m_filling = false;
    m_mark->setVisible(ManageMode);
    UpdateMarkButton();
    if (ManageMode) {
        m_action->SetButtonCaption(QStringLiteral("OK"));
        m_action->SetEnabled(true);
        setWindowTitle(QStringLiteral("Manage Templates"));
        m_title->setText(QStringLiteral("  Manage Templates"));
        m_help->setText(QStringLiteral(
            "Mark any unwanted Custom templates using the button just below the template "
            "information. The button will be disabled and indicate \"Built-in Template\" when "
            "viewing one of the default templates"));
    } else {
        m_action->SetButtonCaption(QStringLiteral("CREATE"));
        // No row is selected after filling, so CREATE waits for SelectionChanged to enable it.
        m_action->SetEnabled(false);
    }
    m_help->setVisible(!m_help->text().isEmpty());
    return true;
}

void Ttemplatesel::SaveTemplates()
{
    m_catalogue.SaveKeeping();
}

void Ttemplatesel::Accept()
{
    // SaveKeeping also stores UserDefault, so a default changed in the handlers below reaches the
    // disk here and not when the dialog is cancelled.
    SaveTemplates();
    const int32_t sel = Selected();
    // With neither a selected row nor a default there is nothing to create, so the dialog stays
    // open. ManageMode may close without a selection, as its purpose is the saving.
    if (!ManageMode && sel < 0 && !AutoUse)
        return;
    if (AutoUse)
        ChosenPath = ProjectOf(m_catalogue.UserDefault);
    else if (sel >= 0)
        ChosenPath = ProjectOf(m_catalogue.Entries[size_t(sel)]);
    accept();
}

void Ttemplatesel::SelectionChanged()
{
    if (m_filling)
        return;
    const int32_t sel = Selected();
    m_startup->setEnabled(sel >= 0);
    if (!ManageMode)
        m_action->SetEnabled(sel >= 0);
    // While AutoUse is set the default follows the selection. In ManageMode a row marked for
    // deletion is passed over, so that the default does not move to a template about to be
    // removed.
    if (sel >= 0 && AutoUse && (!ManageMode || m_catalogue.Entries[size_t(sel)].Keep)) {
        m_catalogue.UserDefault = m_catalogue.Entries[size_t(sel)].File;
        ChosenPath = ProjectOf(m_catalogue.UserDefault);
    }
    UpdateMarkButton();
    // The tick for the default may have moved to another row, so the whole list is redrawn.
    m_list->viewport()->update();
}

void Ttemplatesel::StartupToggled(bool On)
{
    // The check box also changes when LoadTemplates sets it from the preference, and that must not
    // count as a choice of the user.
    if (m_filling || m_catalogue.Entries.empty())
        return;
    const int32_t sel = Selected();
    if (On) {
        if (sel < 0)
            return;
        Prefs.ShowTemplates = false;
        m_catalogue.UserDefault = m_catalogue.Entries[size_t(sel)].File;
        AutoUse = true;
        ChosenPath = ProjectOf(m_catalogue.UserDefault);
    } else {
        // UserDefault keeps its value; only its automatic use ends, and Accept goes back to the
        // selected row.
        Prefs.ShowTemplates = true;
        AutoUse = false;
    }
    m_list->viewport()->update();
}

// Has to be called after a change of the selection or of Keep, since caption, tool tip and enabled
// state are set only here.
void Ttemplatesel::UpdateMarkButton()
{
    const int32_t sel = Selected();
    m_mark->setToolTip(QString());
    if (sel < 0) {
        m_mark->SetEnabled(false);
        m_mark->SetButtonCaption(QStringLiteral("No Template Selected"));
        return;
    }
    const Tplate &t = m_catalogue.Entries[size_t(sel)];
    // Fixed is tested before Keep, so a built-in template is never offered for deletion.
    if (t.Fixed != 0) {
        m_mark->SetEnabled(false);
        m_mark->SetButtonCaption(QStringLiteral("Built-in Template"));
    } else if (t.Keep) {
        m_mark->SetEnabled(true);
        m_mark->SetButtonCaption(QStringLiteral("Mark for Deletion"));
        m_mark->setToolTip(QStringLiteral("Click to mark this template for deletion"));
    } else {
        m_mark->SetEnabled(true);
        m_mark->SetButtonCaption(QStringLiteral("Un-Mark & keep"));
        m_mark->setToolTip(QStringLiteral("Click to keep this template (unmark)"));
    }
}

void Ttemplatesel::ToggleMark()
{
    const int32_t sel = Selected();
    if (!ManageMode || sel < 0 || m_catalogue.Entries[size_t(sel)].Fixed != 0)
        return;
    // Only flips the flag, which can be undone until Accept; the files are deleted in SaveKeeping.
    m_catalogue.Entries[size_t(sel)].Keep = !m_catalogue.Entries[size_t(sel)].Keep;
    UpdateMarkButton();
    m_list->viewport()->update();
}

void Ttemplatesel::PaintItem(QPainter &P, const QRect &R, int32_t Index) const
{
    // The row number comes from the list widget, so it is checked before it is used on Entries.
    if (Index < 0 || Index >= int32_t(m_catalogue.Entries.size()))
        return;
    const Tplate &t = m_catalogue.Entries[size_t(Index)];
    // In a row 560 wide starting at 0, the picture covers x 311 to 550 and the text gets 311 - 16
    // = 295 pixels from x 8, which leaves 8 between them.
    const QRect pic(R.right() - 8 - 240, R.top() + 5, 240, 135);
    const QRect text(R.left() + 8, R.top() + 6, pic.left() - R.left() - 16, R.height() - 12);
    P.setPen(ToQColor(GetThemeColor(tciFont)));
    QFont bold = P.font();
    bold.setPointSize(14);
    bold.setBold(true);
    P.setFont(bold);
    // The measured height places the description 4 pixels below the name whatever the font's real
    // size is.
    const int32_t nameHeight = QFontMetrics(bold).height();
    P.drawText(QRect(text.topLeft(), QSize(text.width(), nameHeight)), Qt::AlignLeft,
               QFontMetrics(bold).elidedText(t.Name, Qt::ElideRight, text.width()));
    QFont small = P.font();
    small.setPointSize(10);
    small.setBold(false);
    P.setFont(small);
    P.drawText(text.adjusted(0, nameHeight + 4, 0, 0), Qt::AlignLeft | Qt::TextWordWrap,
               t.Description);
    if (t.HasPicture) {
        P.drawImage(pic, t.Picture);
    } else if (!m_catalogue.Missing.isNull()) {
        P.drawImage(pic, m_catalogue.Missing);
    } else {
        P.setPen(ToQColor(GetThemeColor(tciFont)));
        // drawRect with a thin pen reaches one pixel beyond the rectangle's size, so it is reduced
        // by 1 to keep the frame within the 240 x 135 area.
        P.drawRect(pic.adjusted(0, 0, -1, -1));
        P.drawText(pic, Qt::AlignCenter, QStringLiteral("NO IMAGE"));
    }
    if (!t.Keep) {
        P.fillRect(R, QColor(0, 0, 0, 112)); // darkened to 56 %
        // The red cross is drawn after the darkening so that it keeps its full colour; it stays 20
        // pixels inside the picture's corners.
        P.setPen(QPen(QColor(220, 0, 0), 6));
        P.drawLine(pic.topLeft() + QPoint(20, 20), pic.bottomRight() - QPoint(20, 20));
        P.drawLine(pic.topRight() + QPoint(-20, 20), pic.bottomLeft() + QPoint(20, -20));
    } else if (AutoUse && t.File == m_catalogue.UserDefault) {
        // The green tick shows which template is used without asking. A deletion mark takes
        // precedence, so a row never shows both.
        P.setPen(QPen(QColor(0, 170, 0), 6));
        const QPoint o = pic.topLeft() + QPoint(12, 12);
        P.drawLine(o + QPoint(0, 14), o + QPoint(10, 26));
        P.drawLine(o + QPoint(10, 26), o + QPoint(32, 0));
    }
    // Drawn last so that the line between rows stays visible over the darkened area.
    P.setPen(ToQColor(GetThemeColor(tciGrid)));
    P.drawLine(R.left(), R.bottom(), R.right(), R.bottom());
}

} // namespace kel
