#include "core/savefile.h"

#include "common/filesizelimit.h"
#include "core/inifile.h"
#include "core/jpegwriter.h"
#include "core/textfile.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

namespace kel {
namespace {

QByteArray readAll(const QString &Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every writer of whole files, on a disk that is full after 1 KB: the previous file stays,
// the reason is the system's, and no temporary file is left behind. Small writes stay in
// Qt's buffer until the commit, large ones fail at once.
TEST(SaveFile, AFullDiskKeepsThePreviousFileAndSaysWhy)
{
    struct TCase
    {
        const char *Name;
        std::function<bool(const QString &Path, QString &Error)> Write;
    };
    const TCase cases[] = {
        {"buffered", [](const QString &P,
                        QString &E) { return WriteFileAtomically(P, QByteArray(3000, 'n'), &E); }},
        {"large", [](const QString &P,
                     QString &E) { return WriteFileAtomically(P, QByteArray(300000, 'n'), &E); }},
        {"ini",
         [](const QString &P, QString &E) {
             IniFile ini;
             for (int i = 0; i < 200; ++i)
                 ini.WriteString(QStringLiteral("MRU"), QString::number(i), QString(20, 'p'));
             return ini.Save(P, &E);
         }},
        {"jpeg",
         [](const QString &P, QString &E) {
             QImage image(200, 200, QImage::Format_RGB32);
             for (int y = 0; y < image.height(); ++y)
                 for (int x = 0; x < image.width(); ++x)
                     image.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x ^ y) % 256));
             try {
                 SaveJpeg(image, P);
             } catch (const EJpegError &e) {
                 E = e.message();
                 return false;
             }
             return true;
         }},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("KM.ini"));
        ASSERT_TRUE(WriteFileAtomically(path, "old"));
        QString error;
        bool written = true;
        {
            test::TFileSizeLimit full(1024);
            written = c.Write(path, error);
        }
        EXPECT_FALSE(written);
        EXPECT_TRUE(error.contains(qt_error_string(EFBIG))) << error.toStdString();
        EXPECT_EQ(readAll(path), "old");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("KM.ini")});
    }
}

TEST(SaveFile, StaleTemporariesOfOurOwnAreRemoved)
{
    QTemporaryDir dir;
    const QDateTime now = QDateTime::currentDateTime();
    const auto make = [&](const QString &Name, int AgeSeconds) {
        QFile f(dir.filePath(Name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.flush();
        f.setFileTime(now.addSecs(-AgeSeconds), QFileDevice::FileModificationTime);
    };
    make(QStringLiteral("KM.ini"), 3600);
    make(QStringLiteral("KM.ini.Ab12Cd"), 3600);    // killed save of KM.ini
    make(QStringLiteral("KM.ini.Xy34Zw"), 10);      // a save still running
    make(QStringLiteral("a b.kmdat.q1W2e3"), 3600); // killed template save
    make(QStringLiteral("tmp.jpg"), 3600);          // preview leftover
    make(QStringLiteral("notes.txt.Ab12Cd"), 3600); // not ours
    make(QStringLiteral("KM.ini.bak"), 3600);       // not a temporary name
    EXPECT_EQ(RemoveStaleSaveFiles(dir.path(),
                                   {QStringLiteral("KM.ini"), QStringLiteral("*.kmdat")},
                                   {QStringLiteral("tmp.jpg")}, now.addSecs(-600)),
              3);
    QStringList left = QDir(dir.path()).entryList(QDir::Files);
    left.sort();
    EXPECT_EQ(left, (QStringList{"KM.ini", "KM.ini.Xy34Zw", "KM.ini.bak", "notes.txt.Ab12Cd"}));
}

} // namespace
} // namespace kel
