/*
 * Checks the template catalogue: a templates.ini with a .kmdat project and an optional .jpg
 * picture for each entry, all in a temporary folder that is new for each test. A test usually
 * creates the project files, writes a catalogue, loads it, changes or stores an entry, and then
 * rereads the file through Written to see what reached the disk. Project files have to exist
 * before Load, which drops custom entries without one. Name counting and preview scaling are free
 * functions and are tested without the folder.
 */
#include "app/templates.h"

#include "common/filesizelimit.h"
#include "core/inifile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kel {
namespace {

class TemplateCatalogue : public ::testing::Test
{
protected:
    // QTemporaryDir gives its path without a trailing slash, and file names are appended directly
    // to folder.
    void SetUp() override { folder = tmp.path() + "/"; }
    void Touch(const QString &Name)
    {
        QFile f(folder + Name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One byte is enough, since loading only needs the project file to exist. A .jpg made this
        // way is not a readable picture.
        f.write("x");
    }
    // Writes the catalogue from rows of name, file, fixed.
    void WriteCatalog(const std::vector<std::tuple<QString, QString, int>> &Rows,
                      const QString &UserDefault = "XXX")
    {
        IniFile ini;
        ini.WriteInteger("init", "count", int64_t(Rows.size()));
        ini.WriteString("init", "userdefault", UserDefault);
        // No description key is written, so loaded entries fall back to "No Description".
        for (size_t i = 0; i < Rows.size(); ++i) {
            ini.WriteString("Templates", QString("name%1").arg(i), std::get<0>(Rows[i]));
            ini.WriteString("Templates", QString("file%1").arg(i), std::get<1>(Rows[i]));
            ini.WriteInteger("Templates", QString("fixed%1").arg(i), std::get<2>(Rows[i]));
        }
        ASSERT_TRUE(ini.Save(folder + "templates.ini"));
    }
    IniFile Written() const
    {
        IniFile ini;
        // The result of Load is not checked here; callers read the count with a default of -1, so
        // an unreadable file cannot pass for a good one.
        ini.Load(folder + "templates.ini");
        return ini;
    }
    QTemporaryDir tmp;
    QString folder;
};

TEST_F(TemplateCatalogue, LoadCleansAndRenumbers)
{
    QDir(tmp.path()).mkpath("sub");
    for (const char *f : {"One.kmdat", "Two.kmdat", "sub/In.kmdat", "Dup.kmdat"})
        Touch(f);
    // Three of the eleven rows survive. "Plain" stays without a project file because it is fixed.
    // The third row loses to the name "One" and does not claim its file, so the later "Two" can
    // still use it. sub/In.kmdat does exist, so that row is refused for its separator and not for
    // a missing file.
    WriteCatalog({{"Plain", "Plain", 1},
                  {"One", "One", 0},
                  {"One", "Two", 0},      // name taken
                  {"", "Two", 0},         // no name
                  {"Gone", "Gone", 0},    // no project
                  {"Up", "../One", 0},    // outside the folder
                  {"Sub", "sub/In", 0},   // path separator
                  {"Back", "sub\\In", 0}, // path separator
                  {"Empty", "", 0},
                  {"Two", "Two", 0},
                  {"Again", "two", 0}}, // file used by "Two"
                 "Two");
    TTemplateCatalogue c(folder);
    ASSERT_TRUE(c.Load(false, true));
    QStringList names;
    for (const Tplate &t : c.Entries)
        names << t.Name;
    EXPECT_EQ(names, (QStringList{"Plain", "One", "Two"}));
    EXPECT_EQ(c.Entries[0].Fixed, 1);
    EXPECT_EQ(c.Entries[1].Description, QStringLiteral("No Description"));
    EXPECT_TRUE(c.Entries[2].Keep);

    // Load itself has written the cleaned list back: "Two" moved from row 9 to index 2, and no key
    // of the dropped rows is left behind it.
    const IniFile ini = Written();
    EXPECT_EQ(ini.ReadInteger("init", "count", -1), 3);
    EXPECT_EQ(ini.ReadString("init", "userdefault"), QStringLiteral("Two"));
    EXPECT_EQ(ini.ReadString("Templates", "name2"), QStringLiteral("Two"));
    EXPECT_EQ(ini.ReadString("Templates", "file1"), QStringLiteral("One"));
    EXPECT_FALSE(ini.ValueExists("Templates", "name3"));
}

TEST_F(TemplateCatalogue, EmptyCatalogueIsLeftAlone)
{
    // Neither row is valid, so nothing would remain. Load then reports failure and must not write
    // an empty list over the file.
    WriteCatalog({{"Gone", "Gone", 0}, {"Up", "../x", 0}});
    // Raw bytes are kept rather than parsed values, so even a rewrite with the same contents in
    // another layout would show.
    const QByteArray before = [&] {
        QFile f(folder + "templates.ini");
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    TTemplateCatalogue c(folder);
    EXPECT_FALSE(c.Load(true, true));
    QFile f(folder + "templates.ini");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_FALSE(TTemplateCatalogue(tmp.path() + "/none/").Load(false, true));
}

TEST_F(TemplateCatalogue, MarkedCustomTemplatesAreDeletedBuiltInsKept)
{
    for (const char *f : {"Fixed.kmdat", "Fixed.jpg", "Mine.kmdat", "Mine.jpg", "Other.kmdat"})
        Touch(f);
    // Replaces the one-byte placeholder with a real JPEG, since HasPicture is checked for this
    // entry.
    QImage(8, 8, QImage::Format_RGB32).save(folder + "Mine.jpg", "jpeg");
    WriteCatalog({{"Fixed", "Fixed", 1}, {"Mine", "Mine", 0}, {"Other", "Other", 0}});
    TTemplateCatalogue c(folder);
    ASSERT_TRUE(c.Load(true, true));
    ASSERT_TRUE(c.Entries[1].HasPicture);
    c.Entries[0].Keep = false; // a built-in entry cannot go
    c.Entries[1].Keep = false;
    // Both marked entries are put to the test, but only "Mine" goes, project and picture together.
    // "Other" moves up from index 2 to 1 and the count drops from 3 to 2.
    ASSERT_TRUE(c.SaveKeeping());
    EXPECT_TRUE(QFile::exists(folder + "Fixed.kmdat"));
    EXPECT_FALSE(QFile::exists(folder + "Mine.kmdat"));
    EXPECT_FALSE(QFile::exists(folder + "Mine.jpg"));
    EXPECT_TRUE(QFile::exists(folder + "Other.kmdat"));
    const IniFile ini = Written();
    EXPECT_EQ(ini.ReadInteger("init", "count", -1), 2);
    EXPECT_EQ(ini.ReadString("Templates", "name1"), QStringLiteral("Other"));
}

TEST_F(TemplateCatalogue, StoringTheEditorsEntry)
{
    Touch("Fixed.kmdat");
    Touch("a_b.kmdat");
    WriteCatalog({{"Fixed", "Fixed", 1}, {"a_b", "a_b", 0}}, "Fixed");
    TTemplateCatalogue c(folder);
    ASSERT_TRUE(c.Load(false, false));
    const QImage preview(240, 135, QImage::Format_RGB32);
    struct Case
    {
        const char *Name;
        bool Overwrite;
        TTemplateSave Result;
        const char *File;
    };
    // The cases share one catalogue and run in order. Slash, colon and the final dot each become
    // an underscore, so "x/y:z." gives x_y_z_, while "a/b" gives a_b and collides with another
    // entry's file. The file name is filled in even when storing is refused, and overwriting does
    // not help against a fixed entry.
    const Case cases[] = {
        {"Fixed", true, TTemplateSave::ProtectedName, "Fixed"},
        {"a_b", false, TTemplateSave::Exists, "a_b"},
        {"a/b", false, TTemplateSave::FileTaken, "a_b"}, // would share a_b's files
        {"x/y:z.", false, TTemplateSave::Saved, "x_y_z_"},
        {"", false, TTemplateSave::Saved, "CustomTemplate"},
        {"a_b", true, TTemplateSave::Saved, "a_b"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.Name);
        QString file;
        EXPECT_EQ(StoreTemplateEntry(c, k.Name, "", k.Overwrite, preview, file), k.Result);
        EXPECT_EQ(file, QLatin1String(k.File));
    }
    EXPECT_TRUE(QFile::exists(folder + "x_y_z_.jpg"));
    const IniFile ini = Written();
    // Two entries at the start plus "x/y:z." and the unnamed one; the overwrite of "a_b" replaces
    // its entry in place.
    EXPECT_EQ(ini.ReadInteger("init", "count", -1), 4);
    EXPECT_EQ(ini.ReadString("init", "userdefault"), QStringLiteral("Fixed"));
    // Only the file name is altered; the entry keeps the name as typed.
    EXPECT_EQ(ini.ReadString("Templates", "name2"), QStringLiteral("x/y:z."));
    EXPECT_EQ(ini.ReadString("Templates", "desc3"), QStringLiteral("No Description Found"));
}

TEST(TemplateNames, UniqueNameCountsUp)
{
    const QStringList taken{"A", "A (1)", "A (2)", "B (7)"};
    // A number is added even to a free name, as "C" shows. A number already there is taken off and
    // counting goes on from it: "A (1)" tries 2, which is taken, and ends at 3, while "B (7)"
    // becomes "B (8)" and does not start again at 1.
    EXPECT_EQ(MakeUniqueTemplateName("A", taken), QStringLiteral("A (3)"));
    EXPECT_EQ(MakeUniqueTemplateName("A (1)", taken), QStringLiteral("A (3)"));
    EXPECT_EQ(MakeUniqueTemplateName("B (7)", taken), QStringLiteral("B (8)"));
    EXPECT_EQ(MakeUniqueTemplateName("C", taken), QStringLiteral("C (1)"));
    // A number past the counting range is part of the name.
    EXPECT_EQ(MakeUniqueTemplateName("a (9223372036854775807)", taken),
              QStringLiteral("a (9223372036854775807) (1)"));
    EXPECT_EQ(MakeUniqueTemplateName("a (99999999999999999999)", taken),
              QStringLiteral("a (99999999999999999999) (1)"));
}

// A damaged count reads only the entries the catalogue holds.
TEST_F(TemplateCatalogue, StoredCountIsBoundedByTheEntriesHeld)
{
    Touch("one.kmdat");
    WriteCatalog({{"One", "one", 0}});
    IniFile ini = Written();
    ini.WriteInteger("init", "count", 999999999);
    ASSERT_TRUE(ini.Save(folder + "templates.ini"));
    TTemplateCatalogue c(folder);
    ASSERT_TRUE(c.Load(false, false));
    ASSERT_EQ(c.Entries.size(), 1u);
    EXPECT_EQ(c.Entries[0].Name, QStringLiteral("One"));
    // Loading also repairs the stored count, from 999999999 to the one entry found.
    EXPECT_EQ(Written().ReadInteger("init", "count", -1), 1);
}

TEST(TemplatePreview, DecodesTo240By135)
{
    QTemporaryDir tmp;
    QImage screen(1000, 700, QImage::Format_RGB32);
    screen.fill(Qt::blue);
    const QImage p = MakeTemplatePreview(screen);
    EXPECT_EQ(p.size(), QSize(240, 135));
    // The screen's 10:7 shape differs from the preview's 16:9, so the colour is sampled near the
    // middle, with margins for small changes in colour.
    EXPECT_LT(p.pixelColor(120, 60).red(), 40);
    EXPECT_GT(p.pixelColor(120, 60).blue(), 200);
}

// The picture is written through a temporary file: a save that fails keeps the old one
// and the catalogue as they were, and leaves nothing behind.
TEST_F(TemplateCatalogue, AFullDiskKeepsThePreviousPicture)
{
    Touch("a_b.kmdat");
    WriteCatalog({{"a_b", "a_b", 0}});
    {
        QFile f(folder + "a_b.jpg");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Not a real JPEG; only the bytes are compared, to see that the file was left untouched.
        f.write("old");
    }
    const auto Bytes = [this](const QString &Name) {
        QFile f(folder + Name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    TTemplateCatalogue c(folder);
    ASSERT_TRUE(c.Load(false, false));
    QImage preview(240, 135, QImage::Format_RGB32);
    // A varied pattern keeps the JPEG from shrinking below the 1024-byte limit, as a plain colour
    // might, and so makes the write fail.
    for (int y = 0; y < preview.height(); ++y)
        for (int x = 0; x < preview.width(); ++x)
            preview.setPixel(x, y, qRgb(x * 31 % 256, y * 17 % 256, (x * y) % 256));
    // Taken after Load, which may rewrite templates.ini, so any difference later comes from the
    // failed save.
    const QStringList files = QDir(folder).entryList(QDir::Files);
    const QByteArray catalogue = Bytes("templates.ini");
    QString file;
    {
        // The limit lasts only for this block, so the checks that follow run without it.
        test::TFileSizeLimit full(1024);
        EXPECT_EQ(StoreTemplateEntry(c, "a_b", "", true, preview, file), TTemplateSave::Failed);
    }
    EXPECT_EQ(Bytes("a_b.jpg"), "old");
    EXPECT_EQ(Bytes("templates.ini"), catalogue);
    // An unchanged listing also shows that the temporary file was removed.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), files);
}

} // namespace
} // namespace kel
