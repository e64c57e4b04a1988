/*
 * Lets the user name and describe a new template and puts its entry, with a preview picture, into
 * the catalogue. The caller fills ScreenPicture and calls LoadTemplates and MakePreview before the
 * user presses SAVE. Save hands the texts and the preview to StoreTemplateEntry and turns the
 * result into a closed dialog, a question or a message. Only a stored entry ends in accept() with
 * ChosenFile set; a refused name leaves the dialog open for another try, and a failed write
 * rejects it.
 */
#include "app/templateed.h"

#include "app/templates_drag.h"
#include "core/tcolor.h"
#include "core/themes.h"
#include "coreui/animateman.h"
#include "coreui/themebutton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace kel {

Ttemplateed::Ttemplateed(QWidget *Parent, const QString &Folder, TAniman *Animan)
    : QDialog(Parent, Qt::Dialog | Qt::FramelessWindowHint), m_catalogue(Folder), m_animan(Animan)
{
    const TThemedTitleBar title =
        BuildThemedTitleBar(*this, QStringLiteral("Create a Template from current project "));
    m_title = title.Title;
    m_close = title.Close;

    QPalette fields = palette();
    fields.setColor(QPalette::Base, ToQColor(GetThemeColor(tciSignalBG)));
    fields.setColor(QPalette::Text, ToQColor(GetThemeColor(tciFont)));
    m_name = new QLineEdit(this);
    m_name->setPlaceholderText(QStringLiteral("Template Name"));
    m_name->setPalette(fields);
    m_desc = new QPlainTextEdit(this);
    m_desc->setPlaceholderText(QStringLiteral("Template Description"));
    m_desc->setPalette(fields);
    // The name field, a gap of 6 and this field together match the height of the preview: with a
    // name field 25 high it gets 135 - 25 - 6 = 104.
    m_desc->setFixedHeight(TTemplateCatalogue::PreviewHeight - m_name->sizeHint().height() - 6);
    m_preview = new QLabel(this);
    m_preview->setFixedSize(TTemplateCatalogue::PreviewWidth, TTemplateCatalogue::PreviewHeight);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setFrameShape(QFrame::Box);

    m_save = new TthemeButton(this);
    m_save->setMinimumSize(90, 25);
    m_save->SetButtonCaption(QStringLiteral("SAVE"));
    m_save->OnClick = [this] { Save(); };
    m_cancel = new TthemeButton(this);
    m_cancel->setMinimumSize(90, 25);
    m_cancel->SetButtonCaption(QStringLiteral("CANCEL"));
    m_cancel->OnClick = [this] { reject(); };

    auto *texts = new QVBoxLayout;
    texts->addWidget(m_name);
    texts->addWidget(m_desc);
    texts->addStretch(1);
    auto *content = new QHBoxLayout;
    content->addLayout(texts, 1);
    content->addWidget(m_preview);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_save);
    buttons->addWidget(m_cancel);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(6, 0, 6, 6);
    column->addWidget(title.Bar);
    column->addLayout(content);
    column->addLayout(buttons);
    setMinimumWidth(560);
}

bool Ttemplateed::LoadTemplates()
{
    // Has to run before Save, because saving replaces the stored entries by those in memory. No
    // pictures are decoded, as this dialog shows only the new preview.
    return m_catalogue.Load(false, false);
}

bool Ttemplateed::SaveTemplates()
{
    return m_catalogue.WriteCatalog(false);
}

void Ttemplateed::MakePreview()
{
    // A null ScreenPicture gives a null Preview, and StoreTemplateEntry then writes no picture
    // file.
    Preview = MakeTemplatePreview(ScreenPicture);
    if (Preview.isNull())
        m_preview->setText(QStringLiteral("NO IMAGE"));
    else
        m_preview->setPixmap(QPixmap::fromImage(Preview));
}

QString Ttemplateed::MakeUniqueName(const QString &Name) const
{
    QStringList taken;
    for (const Tplate &t : m_catalogue.Entries)
        taken << t.Name;
    return MakeUniqueTemplateName(Name, taken);
}

int Ttemplateed::ask(const QString &Text, const QString &Caption, TMsgDlgType Type,
                     TMsgDlgButtons Buttons, int Default) const
{
    // Without m_animan nobody can be asked, so the overwrite question is answered mrNo and an
    // existing template stays as it is.
    return m_animan ? m_animan->TitledMessageDlg(Text, Caption, Type, Buttons) : Default;
}

void Ttemplateed::Save()
{
    QString name = m_name->text();
    if (name.isEmpty())
        name = QStringLiteral("CustomTemplate");
    const QString description = m_desc->toPlainText();
    QString file;
    // The first try never overwrites, so an existing name comes back as Exists before the
    // catalogue is touched.
    TTemplateSave result = StoreTemplateEntry(m_catalogue, name, description, false, Preview, file);
    if (result == TTemplateSave::Exists) {
        if (ask(QStringLiteral("Overwrite existing \"") + name + QStringLiteral("\" template?"),
                QStringLiteral("Template already exists"), mtConfirmation, mbYesNo,
                mrNo) != mrYes) {
            // Puts a free name into the field, such as "Foo (1)" for "Foo", and waits for the user
            // to press SAVE again.
            m_name->setText(MakeUniqueName(name));
            return;
        }
        // The second try can still end in FileTaken or Failed, since those checks come after the
        // one for Exists; the switch therefore serves both tries.
        result = StoreTemplateEntry(m_catalogue, name, description, true, Preview, file);
    }
    switch (result) {
    case TTemplateSave::Saved:
        ChosenFile = file;
        accept();
        return;
    case TTemplateSave::ProtectedName:
        ask(QStringLiteral("Can not use the same name as the built-in template \"") + name +
                QStringLiteral("\"\r Please enter a new name."),
            QStringLiteral("Protected Template Name"), mtInformation, mbOK, mrOk);
        return;
    case TTemplateSave::FileTaken:
        // Another name already gives this file: saving would replace that template's files.
        ask(QStringLiteral("The name \"") + name +
                QStringLiteral("\" gives the file of another template.\r Please enter a new "
                               "name."),
            QStringLiteral("Template File Name in Use"), mtInformation, mbOK, mrOk);
        return;
    // Only Failed arrives here: Exists was dealt with above and is not returned when overwriting
    // is allowed.
    default:
        ask(QStringLiteral("Error writing to File: \r") + m_catalogue.CatalogPath(),
            QStringLiteral("Template not saved"), mtError, mbOK, mrOk);
        reject();
        return;
    }
}

} // namespace kel
