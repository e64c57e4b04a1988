#include "core/diskspace.h"
#include "core/foldermacros.h"
#include "core/folderstatus.h"
#include "core/foldertools.h"

#include "fakefolderstatus.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

using namespace kel;

namespace {

// A temporary home with the shell folders the tests use; the pictures folder lies inside
// the documents folder so the collapse order matters.
class FolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        root = tmp.path();
        folders = {{0, root + "/opt/kel"},   {5, root + "/Documents"},
                   {28, root + "/.config/"}, {39, root + "/Documents/Pictures"},
                   {37, root + "/usr/lib"},  {36, root + "/usr"}};
        SetShellFolderSource([this](int32_t c) {
            auto it = folders.find(c);
            return it == folders.end() ? QString() : it->second;
        });
        ProgramFolder.clear();
        SetFolderStatusHook(&status);
    }
    void TearDown() override
    {
        SetShellFolderSource({});
        SetFolderStatusHook(nullptr);
        ProgramFolder.clear();
    }

    QTemporaryDir tmp;
    QString root;
    std::map<int32_t, QString> folders;
    FakeFolderStatus status;
};

} // namespace

TEST_F(FolderTest, ExpandsOnlyAKnownLeadingMacro)
{
    const QString docs = root + "/Documents/";
    struct Case
    {
        QString in, out;
    } cases[] = {
        {"{EXE}Templates\\", root + "/opt/kel/Templates/"},
        {"{EXE}/Templates/", root + "/opt/kel/Templates/"},
        {"{userDocs}\\x", docs + "x"},
        {"{userDocs}x", docs + "x"},
        {"{userDocs}", docs},
        {"{userDocs}Quorbanix\\Kelmorat\\Captures\\", docs + "Quorbanix/Kelmorat/Captures/"},
        {"{userAppDat}/Quorbanix/KM.ini", root + "/.config/Quorbanix/KM.ini"},
        {"{nosuch}\\data", "{nosuch}\\data"},
        {"{userdocs}x", "{userdocs}x"},   // names are case-sensitive
        {"{programs}/x", "{programs}/x"}, // no such folder here
        {"a}b{c", "a}b{c"},
        {"/home/u/proj{1}/x", "/home/u/proj{1}/x"},
        {"x{userDocs}y", "x{userDocs}y"},
        {"{userDocs", "{userDocs"},
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(ExpandFolderMacros(c.in), c.out);
    }
    EXPECT_EQ(FolderMacroCsidl("{userDocs}"), 5);
    EXPECT_EQ(FolderMacroCsidl("{EXE}"), 0);
    EXPECT_EQ(FolderMacroCsidl("{Admin}"), 48);
    EXPECT_EQ(FolderMacroCsidl("userDocs"), -1);
}

TEST_F(FolderTest, CollapsesAFolderAtTheStartOnASeparatorBoundary)
{
    struct Case
    {
        QString in, out;
    } cases[] = {
        {root + "/Documents/x/y.kmdat", "{userDocs}/x/y.kmdat"},
        {root + "/Documents", "{userDocs}"},
        {root + "/Documents/Pictures/a.jpg", "{userRPics}/a.jpg"},
        {root + "/Documents2/x", root + "/Documents2/x"},
        {root + "/documents/x", root + "/documents/x"},
        {"/elsewhere" + root + "/Documents/x", "/elsewhere" + root + "/Documents/x"},
        {root + "/opt/kel/Templates/", root + "/opt/kel/Templates/"}, // never {EXE}
        {root + "/.config/KM.ini", "{userAppDat}/KM.ini"},            // trailing "/" ignored
        {root + "/usr/lib/x", "{sysDir}/x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        const QString collapsed = CollapseFolderMacros(c.in);
        EXPECT_EQ(collapsed, c.out);
        if (collapsed != c.in && !c.in.endsWith("/Documents")) {
            EXPECT_EQ(ExpandFolderMacros(collapsed), c.in);
        }
    }
    EXPECT_EQ(FindFolderMacroIndex(root + "/usr/lib/a"), 9);
    EXPECT_EQ(FindFolderMacroIndex(root + "/usr/bin/a"), 8);
    EXPECT_EQ(FindFolderMacroIndex(root + "/usr2/a"), -1);
    EXPECT_EQ(FindFolderMacroIndex(root + "/opt/kel/a"), -1);
}

TEST_F(FolderTest, InitDefaultFoldersSetsPathsAndCreatesTheUserFolders)
{
    InitDefaultFolders();
    EXPECT_EQ(ProgramFolder, root + "/opt/kel/");
    EXPECT_EQ(ProgramPluginFolder, root + "/opt/kel/Plugins/");
    EXPECT_EQ(UserPluginFolder, root + "/Documents/Quorbanix/Kelmorat/Plugins/");
    EXPECT_EQ(DefaultProjectFile, "{userDocs}Quorbanix/Kelmorat/Captures/Kelmorat.kmdat");
    EXPECT_EQ(DefaultExportFile, "{userDocs}Quorbanix/Kelmorat/Export/newexport.csv");
    EXPECT_EQ(DefaultImageFile, "{userDocs}Quorbanix/Kelmorat/Images/Kelmorat.jpg");
    EXPECT_EQ(TempFolder, "{userDocs}Quorbanix/Kelmorat/Tempfiles/");
    EXPECT_EQ(ExpandFolderMacros(TemplatesFolder), root + "/opt/kel/Templates/");
    for (const char *sub : {"Plugins", "Captures", "Export", "Images"}) {
        EXPECT_TRUE(FolderExists(root + "/Documents/Quorbanix/Kelmorat/" + sub)) << sub;
    }
    EXPECT_TRUE(status.messages.empty());

    folders.erase(5); // no documents folder: nothing is created relative to the cwd
    InitDefaultFolders();
    EXPECT_EQ(UserPluginFolder, "{userDocs}Quorbanix/Kelmorat/Plugins/");
    EXPECT_FALSE(QDir("{userDocs}Quorbanix").exists());
}

TEST_F(FolderTest, ForceFolderCreatesTheWholePathOrReportsWhy)
{
    EXPECT_TRUE(ForceFolder(root + "\\a\\b/c"));
    EXPECT_TRUE(FolderExists(root + "/a/b/c"));
    EXPECT_TRUE(ForceFolder(root + "/a/b/c/"));

    QFile file(root + "/plain");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(ForceFolder(root + "/plain/sub"));
    ASSERT_EQ(status.messages.size(), 1u);
    EXPECT_TRUE(status.messages[0].first.startsWith("Error Creating File Location:\n\n" + root +
                                                    "/plain/sub\n"));
    EXPECT_GT(status.messages[0].first.size(),
              QString("Error Creating File Location:\n\n" + root + "/plain/sub\n").size());
    EXPECT_EQ(status.messages[0].second, 0);
    EXPECT_FALSE(FolderExists(root + "/plain"));
}

TEST(FileNameTest, SanitizeFileName)
{
    struct Case
    {
        QString in, out;
    } cases[] = {
        {"a:b?.c", "a_b_.c"},
        {"x.", "x_"},
        {"name ", "name_"},
        {"\"'*,/:;<>?\\|", "____________"},
        {"ok name.kmdat", "ok name.kmdat"},
        {"", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SanitizeFileName(c.in), c.out) << c.in.toStdString();
    }
}

TEST(DiskSpaceTest, ComputesClusterAndFreeBytesOrReportsFailure)
{
    FakeFolderStatus status;
    SetFolderStatusHook(&status);
    SetDiskSpaceSource([](const QString &Folder, TDiskGeometry &G, QString &Error) {
        if (Folder == "bad") {
            Error = "No such device";
            return false;
        }
        G = {8, 512, 1000, 5000};
        return true;
    });
    int64_t bps = 0;
    EXPECT_TRUE(QueryDiskSpace("/x", bps));
    EXPECT_EQ(bps, 512);
    EXPECT_EQ(DiskClusterSize, 4096);
    EXPECT_EQ(DiskFreeBytes, 4096000);

    EXPECT_FALSE(QueryDiskSpace("bad", bps));
    EXPECT_EQ(DiskClusterSize, 1);
    EXPECT_EQ(DiskFreeBytes, 0);
    ASSERT_EQ(status.messages.size(), 1u);
    EXPECT_EQ(status.messages[0], std::make_pair(QString("No such device"), 2));

    SetDiskSpaceSource({}); // statvfs, also for a folder that does not exist yet
    QTemporaryDir tmp;
    EXPECT_TRUE(QueryDiskSpace(tmp.path() + "/not/yet", bps));
    EXPECT_GT(bps, 0);
    EXPECT_GE(DiskClusterSize, 1);
    SetFolderStatusHook(nullptr);
}

TEST(FolderMacroDefaultsTest, SystemFoldersHaveNoLinuxCounterpart)
{
    SetShellFolderSource({});
    for (const char *m : {"{winDir}x", "{sysDir}x", "{programs}x", "{Admin}x"}) {
        EXPECT_EQ(ExpandFolderMacros(m), m);
    }
    EXPECT_TRUE(ExpandFolderMacros("{userDocs}x").endsWith("/x"));
    EXPECT_TRUE(ExpandFolderMacros("{EXE}x").startsWith('/'));
}
