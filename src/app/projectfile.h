#pragma once

// The project file (".kmdat") as plain units, with app/projectcapture.h (the embedded capture) and
// app/projectio.h. The writer goes through a QSaveFile: nothing replaces the old file before the
// whole project, capture included, was written, so a failing manager save or a cancelled embed
// leaves it byte-identical. Text lines are written as UTF-8 and read with the Windows-1252 fallback
// of core/textfile.h. The reader refuses an embedded capture (the rest loads) unless its widths are
// sound (1 <= TF, DF <= 64, DF = bits of Cmask), the file holds every announced record and the
// times ascend; the capture store is then left empty, never short. tests/data/project/make_small.py
// makes the golden project.

#include "app/projectcapture.h"
#include "app/projectio.h"
#include "core/cfgclass.h"

#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <memory>

namespace kel {

// The project file: NUL-ended text lines (an 8-line header, then "[Name]" sections of Tcfg
// lines), then for a project one empty line and the packed capture to the end of the file.
// Templates end after their last section.

// The format this program writes.
constexpr int32_t ProjectFormat = 6;
// The product text of a template.
inline const QString TemplateProduct = QStringLiteral("UNSPECIFIED");

struct TProjectHeader
{
    QString Product; // "$" and 8 upper-case hex digits, or "UNSPECIFIED"
    QString Smode;   // "$" and 2 upper-case hex digits
    TCaptureFields Fields;

    static TProjectHeader ForProject(uint32_t DeviceId, uint8_t Mode, const TCaptureFields &Fields);
    static TProjectHeader ForTemplate();
};

// Writes a project into a temporary file beside its target; only Commit replaces the
// target, so a failure or a cancel leaves the previous file as it was. Writes raise
// EProjectFileError.
class TProjectFileWriter
{
public:
    explicit TProjectFileWriter(int32_t BlockBytes = ProjectBlockBytes);
    ~TProjectFileWriter();

    // False with Error (the system's text) when the file cannot be created. A file that is not
    // Durable is only read back by this process while it runs: it is written in place and not
    // synced, and a failed one is left cut for the caller to remove.
    bool Open(const QString &Path, QString &Error, bool Durable = true);
    void WriteHeader(const TProjectHeader &Header);
    // "[" + Name + "]" and every non-empty line of Cfg.
    void WriteSection(const QString &Name, const Tcfg &Cfg);
    // The empty line that ends the text part of a project.
    void WriteSeparator();
    TProjectOutput &Output() { return *FOutput; }
    // Flushes and renames over the target; false with Error (the system's reason) when any
    // byte could not be stored: the target then keeps its previous content.
    bool Commit(QString &Error);

private:
    int32_t FBlockBytes;
    std::unique_ptr<QSaveFile> FFile;
    std::unique_ptr<QFile> FPlain; // a file that is not durable
    std::unique_ptr<TProjectOutput> FOutput;
};

// Product texts of older files and the id each stands for; other texts unchanged.
QString MigrateProductText(const QString &Product);
// The message that refuses a product text (after migration), empty when it is one of the
// known analyser ids. A template's "UNSPECIFIED" is not checked here.
QString ProductRefusal(const QString &Product);

// Reads a project file's text part; the capture is then read from Input().
class TProjectFileReader
{
public:
    explicit TProjectFileReader(int32_t BlockBytes = ProjectBlockBytes);
    ~TProjectFileReader();

    // False with Error when the file cannot be opened.
    bool Open(const QString &Path, QString &Error);
    // The header lines and the sections up to the first empty line (or the end of the
    // file). Raises EProjectFileError for a file that is no project file.
    void ReadText();
    // Whether the text part ended on its empty line; a project without it was cut.
    bool HasSeparator() const { return FSeparator; }

    // Lookups over every text line: the first line whose name equals Name, ignoring case;
    // a missing, empty or blank value gives Default.
    QString HeaderText(const QString &Name, const QString &Default) const;
    int64_t HeaderInt64(const QString &Name, int64_t Default) const;

    // The lines after "[" + Name + "]" (exact) up to the next section; empty when missing.
    Tcfg Section(const QString &Name) const;
    bool HasSection(const QString &Name) const;
    const QStringList &Lines() const { return FLines; }

    // The product text migrated, and the format ("Format", 0 when missing).
    QString Product() const;
    int32_t Format() const;
    // "Cmask", "TF" and "DF" (formats 4 to 6; zero otherwise).
    TCaptureFields Fields() const;
    TCaptureLayout Layout() const;

    TProjectInput &Input() { return *FInput; }
    bool IsOpen() const { return FInput != nullptr; }

private:
    int32_t FBlockBytes;
    std::unique_ptr<QFile> FFile;
    std::unique_ptr<TProjectInput> FInput;
    QStringList FLines;
    bool FSeparator = false;
};

// A number of a project file's text: decimal, or hexadecimal after "$".
bool ParseProjectInt(const QString &Text, int64_t &Value);

} // namespace kel
