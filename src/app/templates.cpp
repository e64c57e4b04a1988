/*
 * Keeps a list of templates in step with an ini file and with the project and picture files beside
 * it. Load turns the numbered keys into Entries and drops unusable ones; StoreTemplateEntry adds
 * or replaces an entry, and SaveKeeping removes the marked ones. Both finish in WriteCatalog,
 * which rebuilds the section from Entries, so a catalogue has to be loaded before it is changed.
 * Numbers are given afresh on writing and do not identify an entry. Entries with a Folder belong
 * to another catalogue and are left out of the writing and deleting.
 */
#include "app/templates.h"

#include "core/foldertools.h"
#include "core/inifile.h"
#include "core/textfile.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QRegularExpression>
#include <algorithm>
#include <limits>

namespace kel {

namespace {

const QString sInit = QStringLiteral("init");
const QString sTemplates = QStringLiteral("Templates");

} // namespace

// The result is joined to the folder and may later be passed to QFile::remove, so the test is
// strict: ".." is refused even inside a name, as in "a..b".
bool IsBareTemplateFile(const QString &File)
{
    return !File.isEmpty() && !File.contains(u'/') && !File.contains(u'\\') &&
           !File.contains(QStringLiteral(".."));
}

QString MakeUniqueTemplateName(const QString &Name, const QStringList &Taken)
{
    // The first group is greedy, so only the last counter is split off: "A (1) (2)" gives the base
    // "A (1)" and the number 2.
    static const QRegularExpression counted(QStringLiteral("^(.*) \\((\\d+)\\)$"));
    QString base = Name;
    int64_t n = 0;
    // A number too large to count on is part of the name.
    if (const auto m = counted.match(Name); m.hasMatch()) {
        bool ok = false;
        const int64_t k = m.captured(2).toLongLong(&ok);
        // "X (2147483647)" is at the limit and keeps its number in the base, so the next name is
        // "X (2147483647) (1)".
        if (ok && k < std::numeric_limits<int32_t>::max()) {
            base = m.captured(1);
            n = k;
        }
    }
    QString candidate;
    // Counts before the first test, so the given name itself is never returned, even when it is
    // free: "Foo" starts at "Foo (1)" and "Foo (3)" at "Foo (4)".
    do {
        ++n;
        candidate = QStringLiteral("%1 (%2)").arg(base).arg(n);
    } while (Taken.contains(candidate));
    return candidate;
}

TTemplateCatalogue::TTemplateCatalogue(const QString &Folder) : m_folder(Folder) {}

QString TTemplateCatalogue::CatalogPath() const
{
    return m_folder + QStringLiteral("templates.ini");
}

QString TTemplateCatalogue::ProjectPath(const QString &File) const
{
    return m_folder + File + QStringLiteral(".kmdat");
}

QString TTemplateCatalogue::PicturePath(const QString &File) const
{
    return m_folder + File + QStringLiteral(".jpg");
}

int32_t TTemplateCatalogue::IndexOfName(const QString &Name) const
{
    for (size_t i = 0; i < Entries.size(); ++i)
        if (Entries[i].Name == Name)
            return int32_t(i);
    return -1;
}

int32_t TTemplateCatalogue::IndexOfFile(const QString &File) const
{
    // Case is ignored, unlike in IndexOfName, because "Foo.jpg" and "foo.jpg" are the same file on
    // file systems that ignore case.
    for (size_t i = 0; i < Entries.size(); ++i)
        if (Entries[i].File.compare(File, Qt::CaseInsensitive) == 0)
            return int32_t(i);
    return -1;
}

QString TTemplateCatalogue::ProjectPathOf(const Tplate &T) const
{
    return T.Folder.isEmpty() ? ProjectPath(T.File)
                              : T.Folder + T.File + QStringLiteral(".kmdat");
}

bool TTemplateCatalogue::Load(bool WithPictures, bool WithUserDefault, bool WriteBack)
{
    Entries.clear();
    if (WithPictures && QFile::exists(m_folder + QStringLiteral("missing.jpg")))
        Missing.load(m_folder + QStringLiteral("missing.jpg"));
    IniFile ini;
    ini.Load(CatalogPath());
    // Each entry has its keys in the section: a damaged count cannot make more.
    const int64_t count = std::min<int64_t>(ini.ReadInteger(sInit, QStringLiteral("count"), 0),
                                            ini.Keys(sTemplates).size());
    UserDefault = ini.ReadString(sInit, QStringLiteral("userdefault"), QStringLiteral("XXX"));
    for (int64_t n = 0; n < count; ++n) {
        const QString k = QString::number(n);
        Tplate t;
        t.Name = ini.ReadString(sTemplates, QStringLiteral("name") + k);
        // The first of several entries with the same name wins. Skipping leaves a gap in the
        // numbers, which the write at the end closes.
        if (t.Name.isEmpty() || IndexOfName(t.Name) >= 0)
            continue;
        t.File = ini.ReadString(sTemplates, QStringLiteral("file") + k);
        if (!IsBareTemplateFile(t.File) || IndexOfFile(t.File) >= 0)
            continue;
        // The plain template has no project file, so its absence must not drop the entry.
        if (t.File != QLatin1String(PlainFile) && !QFile::exists(ProjectPath(t.File)))
            continue;
        t.Description = ini.ReadString(sTemplates, QStringLiteral("desc") + k,
                                       QStringLiteral("No Description"));
        t.Fixed = int32_t(ini.ReadInteger(sTemplates, QStringLiteral("fixed") + k, 0));
        // A picture that exists but cannot be decoded leaves HasPicture false, and the entry is
        // kept.
        if (WithPictures && QFile::exists(PicturePath(t.File)))
            t.HasPicture = t.Picture.load(PicturePath(t.File));
        Entries.push_back(std::move(t));
    }
    // Returns before the write, so a catalogue that could not be read or has no usable entry is
    // not replaced by an empty one.
    if (Entries.empty())
        return false;
    if (WriteBack)
        WriteCatalog(WithUserDefault);
    return true;
}

bool TTemplateCatalogue::WriteCatalog(bool WithUserDefault) const
{
    IniFile ini;
    // Starts from the stored file so that keys not set here survive, such as "userdefault" when
    // WithUserDefault is false.
    ini.Load(CatalogPath());
    // Without this, a list cut from 3 entries to 2 would leave the keys "name2", "file2" and so on
    // behind.
    ini.EraseSection(sTemplates);
    std::vector<const Tplate *> own;
    // Filtering comes before numbering so that the numbers have no gaps: 2 entries of another
    // folder and 3 own ones give 0 to 2 and a count of 3.
    for (const Tplate &t : Entries)
        if (t.Folder.isEmpty())
            own.push_back(&t);
    for (size_t i = 0; i < own.size(); ++i) {
        const QString k = QString::number(i);
        const Tplate &t = *own[i];
        ini.WriteString(sTemplates, QStringLiteral("name") + k, t.Name);
        ini.WriteString(sTemplates, QStringLiteral("file") + k, t.File);
        ini.WriteString(sTemplates, QStringLiteral("desc") + k, t.Description);
        ini.WriteInteger(sTemplates, QStringLiteral("fixed") + k, t.Fixed);
    }
    ini.WriteInteger(sInit, QStringLiteral("count"), int64_t(own.size()));
    if (WithUserDefault)
        ini.WriteString(sInit, QStringLiteral("userdefault"), UserDefault);
    return ini.Save(CatalogPath());
}

// Works on entries loaded with pictures: HasPicture, set by Load only then, decides whether the
// picture file is deleted with the project.
bool TTemplateCatalogue::SaveKeeping()
{
    std::vector<Tplate> kept;
    for (Tplate &t : Entries) {
        if (t.Fixed == 0 && !t.Keep && t.Folder.isEmpty()) {
            // The name is checked again right before deleting, as Entries is public and may hold
            // names that did not come through Load. An entry for the plain template leaves the
            // list without a file being removed.
            if (IsBareTemplateFile(t.File) && t.File != QLatin1String(PlainFile)) {
                QFile::remove(ProjectPath(t.File));
                if (t.HasPicture)
                    QFile::remove(PicturePath(t.File));
            }
            continue;
        }
        kept.push_back(std::move(t));
    }
    Entries = std::move(kept);
    return WriteCatalog(true);
}

QImage MakeTemplatePreview(const QImage &Screen)
{
    if (Screen.isNull())
        return {};
    // The proportions of Screen are not kept: it is stretched to 16:9, the shape of the preview.
    // The conversion also drops an alpha channel, which JPEG cannot store.
    const QImage big = Screen.convertToFormat(QImage::Format_RGB888)
                           .scaled(1920, 1080, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QBuffer jpeg;
    jpeg.open(QIODevice::ReadWrite);
    {
        // The inner block ends the writer before the buffer is rewound and read again.
        QImageWriter writer(&jpeg, "jpeg");
        writer.setQuality(100);
        writer.setOptimizedWrite(true);
        writer.setProgressiveScanWrite(false);
        if (!writer.write(big))
            return {};
    }
    jpeg.seek(0);
    QImageReader reader(&jpeg, "jpeg");
    reader.setScaledSize(
        QSize(TTemplateCatalogue::PreviewWidth, TTemplateCatalogue::PreviewHeight));
    // Gives a null image when decoding fails, which callers handle like a missing screen picture.
    return reader.read();
}

// The refusing checks come before the first change, so ProtectedName, Exists and FileTaken leave
// Catalogue and the disk untouched. File is set in those cases too, so the caller should use it
// only after Saved.
TTemplateSave StoreTemplateEntry(TTemplateCatalogue &Catalogue, QString Name, QString Description,
                                 bool Overwrite, const QImage &Preview, QString &File)
{
    if (Name.isEmpty() || Name == QLatin1String("Template Name"))
        Name = QStringLiteral("CustomTemplate");
    if (Description.isEmpty() || Description == QLatin1String("Template Description"))
        Description = QStringLiteral("No Description Found");
    File = SanitizeFileName(Name);
    const int32_t existing = Catalogue.IndexOfName(Name);
    if (existing >= 0 && Catalogue.Entries[size_t(existing)].Fixed > 0)
        return TTemplateSave::ProtectedName;
    if (existing >= 0 && !Overwrite)
        return TTemplateSave::Exists;
    // Different names can sanitise to the same file. When an entry is overwritten, finding its own
    // file is no conflict, hence the comparison with existing.
    const int32_t sameFile = Catalogue.IndexOfFile(File);
    if (!IsBareTemplateFile(File) || (sameFile >= 0 && sameFile != existing))
        return TTemplateSave::FileTaken;
    Tplate entry;
    entry.Name = Name;
    entry.Description = Description;
    entry.File = File;
    // Replacing in place keeps the entry's position in the list and its Fixed value.
    if (existing >= 0) {
        entry.Fixed = Catalogue.Entries[size_t(existing)].Fixed;
        Catalogue.Entries[size_t(existing)] = entry;
    } else {
        Catalogue.Entries.push_back(entry);
    }
    // The picture is written before the catalogue, so a failure here leaves templates.ini without
    // the new entry. With a null Preview an earlier picture file stays in place.
    if (!Preview.isNull()) {
        // Through a temporary file: a failed or killed save keeps the previous picture.
        QBuffer jpeg;
        jpeg.open(QIODevice::WriteOnly);
        if (!Preview.save(&jpeg, "jpeg", 100) ||
            !WriteFileAtomically(Catalogue.PicturePath(File), jpeg.data()))
            return TTemplateSave::Failed;
    }
    return Catalogue.WriteCatalog(false) ? TTemplateSave::Saved : TTemplateSave::Failed;
}

} // namespace kel
