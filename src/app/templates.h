#pragma once

// The templates catalogue "templates.ini" in the Templates folder: entries with a display
// name, a bare file name (project "<file>.kmdat", preview "<file>.jpg"; "Plain" is the
// built-in empty template without files), a description and a built-in mark.

#include <QImage>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace kel {

struct Tplate
{
    bool HasPicture = false;
    QString Name;
    QString Description;
    QString File;
    int32_t Fixed = 0;
    QImage Picture;
    bool Keep = true; // false: marked for deletion
    // The folder of an entry listed from another catalogue (ends with "/"); empty for the
    // catalogue's own entries. Such entries are never written to or deleted from this one.
    QString Folder;
};

// A catalogue file name that stays inside the Templates folder: not empty, no path
// separator, no "..".
bool IsBareTemplateFile(const QString &File);

// " (n)" at the end counts up (n below 2^31; a larger number is part of the name), else " (1)"
// is appended, until Taken holds no such name.
QString MakeUniqueTemplateName(const QString &Name, const QStringList &Taken);

class TTemplateCatalogue
{
public:
    static constexpr const char *PlainFile = "Plain";
    static constexpr int32_t PreviewWidth = 240;
    static constexpr int32_t PreviewHeight = 135;

    // Folder ends with "/".
    explicit TTemplateCatalogue(const QString &Folder);

    const QString &Folder() const { return m_folder; }
    QString CatalogPath() const;
    QString ProjectPath(const QString &File) const; // folder + file + ".kmdat"
    QString PicturePath(const QString &File) const;
    // The template project of an entry, in its own folder.
    QString ProjectPathOf(const Tplate &T) const;

    // Reads the usable entries: a name that is empty or taken, a file that is empty, not
    // bare, already used, or (except "Plain") without its project drops the entry. With at
    // least one entry the catalogue is written back cleaned and renumbered (with
    // "userdefault" when WithUserDefault); false, and the file left alone, when none.
    // Without WriteBack (a catalogue the program only reads) the file is never written.
    bool Load(bool WithPictures, bool WithUserDefault, bool WriteBack = true);
    // Drops entries marked for deletion (not built-in) with their files, then writes.
    bool SaveKeeping();
    // Writes every entry numbered from 0, "count" and, when WithUserDefault, "userdefault".
    bool WriteCatalog(bool WithUserDefault) const;

    int32_t IndexOfName(const QString &Name) const;
    int32_t IndexOfFile(const QString &File) const;

    std::vector<Tplate> Entries;
    QString UserDefault = QStringLiteral("XXX");
    QImage Missing; // "missing.jpg" when present

private:
    QString m_folder;
};

// A 24-bit 1920 x 1080 JPEG of Screen, decoded back at one eighth: the 240 x 135 preview.
// Encoded and decoded in memory.
QImage MakeTemplatePreview(const QImage &Screen);

// Outcome of storing the editor's entry.
enum class TTemplateSave
{
    Saved,
    ProtectedName, // the name of a built-in template
    Exists,        // an entry of that name exists: ask before overwriting
    FileTaken,     // another entry already uses the file the name gives
    Failed,
};

// The editor's entry: Name (empty or the placeholder gives "CustomTemplate"), the file
// name the sanitised name gives, and whether an existing entry may be overwritten.
TTemplateSave StoreTemplateEntry(TTemplateCatalogue &Catalogue, QString Name, QString Description,
                                 bool Overwrite, const QImage &Preview, QString &File);

} // namespace kel
