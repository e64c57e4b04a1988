#pragma once

// "Create a New Project from Template" and, in manage mode, "Manage Templates": the list of
// the catalogue's templates with their previews; manage mode marks custom templates for
// deletion.

#include "app/templates.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QListWidget;

namespace kel {

class TthemeButton;
class Tthemeclosex;

class Ttemplatesel : public QDialog
{
public:
    // Folder holds the catalogue the dialog keeps (the user's templates); the templates of
    // BuiltinFolder (the program's, when given) are listed first and never changed.
    Ttemplatesel(QWidget *Parent, const QString &Folder, const QString &BuiltinFolder = {});

    // Set before LoadTemplates.
    bool ManageMode = false;

    // False when the catalogue holds no usable template.
    bool LoadTemplates();
    void SaveTemplates();
    void Accept();

    // Results: the chosen template project (empty for "Plain"), the auto-use flag.
    QString ChosenPath;
    bool AutoUse = false;

    TTemplateCatalogue &Catalogue() { return m_catalogue; }
    QListWidget *List() const { return m_list; }
    QCheckBox *StartupCheck() const { return m_startup; }
    TthemeButton *MarkButton() const { return m_mark; }
    TthemeButton *ActionButton() const { return m_action; }
    TthemeButton *CancelButton() const { return m_cancel; }
    QString HelpText() const;
    QString TitleText() const;

    static constexpr int32_t ItemHeight = 145;

private:
    void SelectionChanged();
    void StartupToggled(bool On);
    void UpdateMarkButton();
    void ToggleMark();
    int32_t Selected() const;
    // The template project of the entry of File; empty for "Plain".
    QString ProjectOf(const QString &File) const;
    QString ProjectOf(const Tplate &T) const;
    void PaintItem(QPainter &P, const QRect &R, int32_t Index) const;

    TTemplateCatalogue m_catalogue;
    QString m_builtinFolder;
    QListWidget *m_list = nullptr;
    QCheckBox *m_startup = nullptr;
    TthemeButton *m_mark = nullptr;
    TthemeButton *m_action = nullptr;
    TthemeButton *m_cancel = nullptr;
    Tthemeclosex *m_close = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_help = nullptr;
    bool m_filling = false;

    friend class TTemplateItemDelegate;
};

} // namespace kel
