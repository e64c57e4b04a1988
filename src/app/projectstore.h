#pragma once

#include "app/projectcapture.h"

#include <QString>
#include <cstdint>

namespace kel {

class TForm1;
class TProjectFileReader;

// Writes the main form's project into a project file through the managers' own sections,
// and loads one back. The form's project hooks (`SaveProjectFileHook`) call it.
class TProjectStore
{
public:
    explicit TProjectStore(TForm1 &Form);

    enum TKind
    {
        Project = 0,  // every section, the separator and the capture
        Template = 1, // the layout sections only
    };

    // False with Error when nothing was saved: the previous file is then unchanged and the
    // project stays modified. A project save clears the modified and untitled flags.
    bool Save(const QString &Path, int32_t Kind, QString &Error,
              const TCaptureProgress &Progress = {});

    // The header, product and format are checked before anything of the current project
    // changes: false with Error then. A capture that could not be restored leaves an empty
    // store and its reason in Warning; the rest of the project loads.
    bool Load(const QString &Path, QString &Error, QString &Warning);

    // Fills the form's save hook: failures are reported in a message box.
    void Install();

private:
    void writeSections(class TProjectFileWriter &Writer, bool Full);
    void applySections(const TProjectFileReader &Reader);

    TForm1 &FForm;
};

} // namespace kel
