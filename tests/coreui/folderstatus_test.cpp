/*
 * Checks that a folder error is reported through the hook that exists while a TAniman is alive,
 * with ModalRunner answering the dialog so that its text can be read without waiting for a user.
 */
#include "core/dialogtypes.h"
#include "core/folderstatus.h"
#include "core/foldertools.h"
#include "coreui/animateman.h"

#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kel;

TEST(FolderStatusTest, MessagesGoToTheStatusServiceOfTheRun)
{
    TAniman animan;
    QStringList shown;
    animan.ModalRunner = [&](QDialog &Dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(&Dialog)) {
            shown << box->text();
        }
        return int(mrOk);
    };
    QTemporaryDir tmp;
    QFile file(tmp.path() + "/plain");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The parent of the wanted folder is a plain file, so creation has to fail.
    EXPECT_FALSE(ForceFolder(tmp.path() + "/plain/sub"));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("Error Creating File Location:"));
}

TEST(FolderStatusTest, TheServiceEndsWithTheStatusWindowManager)
{
    {
        TAniman animan;
        EXPECT_NE(FolderStatusHook(), nullptr);
    }
    EXPECT_EQ(FolderStatusHook(), nullptr);
}
