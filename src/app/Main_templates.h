#pragma once

// The main form's template and analyser-selection steps: the dialogs behind open modes 10
// to 12, the analyser of new and template projects, and "Clone Settings".
//
// The program (main.cpp, and tests that want them) fills the main form's template hooks with the
// template dialogs (templatesel.h selection and manage mode, templateed.h the editor) and the
// analyser selection (analyserselect.h), which also serves "Clone Settings". The clone's convert
// flag (TForm1::Cloning) lasts only until its copy was reopened (or its Save As did not save), so
// no later load is converted. A template keeps the layout, markers and windows, never signals. The
// editor refuses a name whose file name another template already uses. After every load that read
// the file a signal left with a definition error (channels the analyser lacks, a failed plug-in)
// posts the incomplete-signals notice. The build's tools/mktemplates writes the built-in templates
// ("Plain" and "Split Waveform Views", with previews of the program's own main window) into the
// Templates folder beside the program, which is only read; "Save as Template" writes into
// UserTemplatesFolder (the user's data folder), and the selection and manage dialogs list the
// built-in templates, then the user's.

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
