#pragma once

// "Create a Template from current project ": name, description and the preview of a new
// template. SAVE stores the catalogue entry and the preview; the caller then writes the
// template project under the chosen file name.

#include "app/templates.h"
#include "core/dialogtypes.h"

#include <QDialog>
#include <QImage>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace kel {

class TAniman;
class TthemeButton;
class Tthemeclosex;

class Ttemplateed : public QDialog
{
public:
    // Folder ends with "/"; Animan asks the questions (none: every question is answered
    // with its default, No or OK).
    Ttemplateed(QWidget *Parent, const QString &Folder, TAniman *Animan);

    // Reads and cleans the catalogue (no pictures, "userdefault" untouched); False when it
    // holds no usable entry (new entries can still be saved).
    bool LoadTemplates();
    bool SaveTemplates();
    // The 240 x 135 preview of ScreenPicture.
    void MakePreview();
    // " (n)" counted up, or " (1)" appended, until no entry has the name.
    QString MakeUniqueName(const QString &Name) const;
    // The SAVE button: closes with OK once the entry and preview are stored.
    void Save();

    QImage ScreenPicture; // filled by the caller before showing
    QImage Preview;
    QString ChosenFile; // the template's file name after OK

    TTemplateCatalogue &Catalogue() { return m_catalogue; }
    QLineEdit *NameEdit() const { return m_name; }
    QPlainTextEdit *DescriptionEdit() const { return m_desc; }
    QLabel *PreviewLabel() const { return m_preview; }
    TthemeButton *SaveButton() const { return m_save; }
    TthemeButton *CancelButton() const { return m_cancel; }

private:
    int ask(const QString &Text, const QString &Caption, TMsgDlgType Type, TMsgDlgButtons Buttons,
            int Default) const;

    TTemplateCatalogue m_catalogue;
    TAniman *m_animan;
    QLineEdit *m_name = nullptr;
    QPlainTextEdit *m_desc = nullptr;
    QLabel *m_preview = nullptr;
    QLabel *m_title = nullptr;
    TthemeButton *m_save = nullptr;
    TthemeButton *m_cancel = nullptr;
    Tthemeclosex *m_close = nullptr;
};

} // namespace kel
