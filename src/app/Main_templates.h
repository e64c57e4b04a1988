#pragma once

// The main form's template and analyser-selection steps: the dialogs behind open modes 10
// to 12, the analyser of new and template projects, and "Clone Settings".

#include <QImage>

namespace kel {

class TForm1;

// "Save as Template ..." and "Manage Templates ..." of the main menu.
void RegisterTemplateCommands(TForm1 &Main);
// Fills the template hooks of the open modes with their dialogs.
void InstallTemplateDialogs(TForm1 &Main);
// Fills the analyser selection of new projects and the clone request with the analyser
// selection dialog.
void InstallAnalyserSelection(TForm1 &Main);

// Open mode 10: "plain" for a new empty project, empty for nothing, else the template project.
QString SelectTemplateFile(TForm1 &Main);
// Open mode 11: the template editor, then the project saved as a template.
void CreateTemplateFromProject(TForm1 &Main);
// Open mode 12: the selection dialog in manage mode; OK deletes the marked templates.
void ManageTemplates(TForm1 &Main);
// The request "Clone Settings": the analyser of the copy, then Save As for it.
void CloneSettings(TForm1 &Main);

// The desktop in the frame colour with the monitors outlined, the main window and the
// floating analysis windows at their screen places, cropped to those windows.
QImage TemplateScreenPicture(TForm1 &Main);

} // namespace kel
