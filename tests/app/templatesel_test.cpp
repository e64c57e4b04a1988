/*
 * Checks the template dialog against a small catalogue on disk, both in manage mode, where
 * templates are marked and deleted, and in create mode, where one is chosen for a new project. The
 * fixture writes the catalogue and its files before each test, so a test may delete or rewrite
 * them freely. One test reaches the dialog through the main form's menu command, while the others
 * build it directly and call LoadTemplates before showing it. Results are read from the dialog's
 * state, from the files left in the folder and from the saved templates.ini.
 */
#include "app/templatesel.h"

#include "app/Main_templates.h"

#include "appfixture.h"
#include "core/inifile.h"
#include "coreui/themebutton.h"

#include <QCheckBox>
#include <QFile>
#include <QListWidget>
#include <QTest>

namespace kel::test {
namespace {

// The catalogue has three rows in a fixed order that the tests address by index: 0 Plain, 1 Fixed,
// 2 Mine. Plain and Fixed carry the fixed flag, and Plain has no .kmdat file behind it.
class TemplateSelection : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        InstallTemplateDialogs(Form());
        folder = ExpandFolderMacros(TemplatesFolder);
        QDir().mkpath(folder);
        for (const char *f : {"Fixed.kmdat", "Mine.kmdat", "Mine.jpg"}) {
            QFile file(folder + f);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        // Replaces the empty Mine.jpg made by the loop above with a real JPEG of 240 by 135.
        QImage(240, 135, QImage::Format_RGB32).save(folder + "Mine.jpg", "jpeg");
        IniFile ini;
        ini.WriteInteger("init", "count", 3);
        ini.WriteString("init", "userdefault", "Mine");
        const char *rows[][3] = {
            {"Plain", "Plain", "1"}, {"Fixed", "Fixed", "1"}, {"Mine", "Mine", "0"}};
        for (int i = 0; i < 3; ++i) {
            ini.WriteString("Templates", QString("name%1").arg(i), rows[i][0]);
            ini.WriteString("Templates", QString("file%1").arg(i), rows[i][1]);
            ini.WriteString("Templates", QString("fixed%1").arg(i), rows[i][2]);
        }
        ASSERT_TRUE(ini.Save(folder + "templates.ini"));
    }
    // Clicks the middle of the row through the list's viewport, as a user would. The callers show
    // the dialog first, so that the rows are laid out.
    void Select(Ttemplatesel &D, int Row)
    {
        QListWidget *l = D.List();
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {},
                          l->visualItemRect(l->item(Row)).center());
    }
    QString folder;
};

TEST_F(TemplateSelection, ManageMarksCustomTemplatesOnly)
{
    QStringList captions;
    // Stands in for the modal loop: the menu command hands its dialog over here, the clicks run at
    // once, and the result goes back to the command.
    Form().Animan()->ModalRunner = [&](QDialog &D) {
        auto &f = dynamic_cast<Ttemplatesel &>(D);
        D.show();
        captions << f.windowTitle() << f.MarkButton()->ButtonCaption()
                 << f.ActionButton()->ButtonCaption();
        EXPECT_TRUE(f.HelpText().startsWith("Mark any unwanted Custom templates"));
        Select(f, 1);
        captions << f.MarkButton()->ButtonCaption();
        QTest::mouseClick(f.MarkButton(), Qt::LeftButton); // built-in: nothing
        EXPECT_TRUE(f.Catalogue().Entries[1].Keep);
        Select(f, 2);
        captions << f.MarkButton()->ButtonCaption();
        QTest::mouseClick(f.MarkButton(), Qt::LeftButton);
        captions << f.MarkButton()->ButtonCaption();
        QTest::mouseClick(f.ActionButton(), Qt::LeftButton);
        return D.result();
    };
    ASSERT_TRUE(Form().MenuCommands.count("ManageTemplates1"));
    Form().MenuCommands["ManageTemplates1"](nullptr);
    EXPECT_EQ(captions, (QStringList{"Manage Templates", "No Template Selected", "OK",
                                     "Built-in Template", "Mark for Deletion", "Un-Mark & keep"}));
    EXPECT_FALSE(QFile::exists(folder + "Mine.kmdat"));
    EXPECT_FALSE(QFile::exists(folder + "Mine.jpg"));
    EXPECT_TRUE(QFile::exists(folder + "Fixed.kmdat"));
    // Deleting Mine takes the count from 3 to 2; the default of -1 would expose a missing key.
    IniFile ini;
    ini.Load(folder + "templates.ini");
    EXPECT_EQ(ini.ReadInteger("init", "count", -1), 2);
}

TEST_F(TemplateSelection, CreateModeChoosesAProjectOrPlain)
{
    struct Case
    {
        int Row;
        QString Expected;
    };
    // Row 0 is accepted with an empty path, since Plain stands for a project without a template
    // file; row 1 gives folder + "Fixed.kmdat".
    const Case cases[] = {{0, ""}, {1, "Fixed.kmdat"}, {2, "Mine.kmdat"}};
    for (const Case &c : cases) {
        Ttemplatesel d(nullptr, folder);
        ASSERT_TRUE(d.LoadTemplates());
        d.show();
        EXPECT_EQ(d.ActionButton()->ButtonCaption(), QStringLiteral("CREATE"));
        QTest::mouseClick(d.ActionButton(), Qt::LeftButton); // nothing selected: stays open
        EXPECT_TRUE(d.isVisible());
        Select(d, c.Row);
        QTest::mouseClick(d.ActionButton(), Qt::LeftButton);
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(d.ChosenPath, c.Expected.isEmpty() ? QString() : folder + c.Expected);
    }
}

// A double-click on an entry creates from it; in manage mode it only selects.
TEST_F(TemplateSelection, DoubleClickCreatesOnlyInCreateMode)
{
    for (const bool manage : {false, true}) {
        SCOPED_TRACE(manage);
        Ttemplatesel d(nullptr, folder);
        d.ManageMode = manage;
        ASSERT_TRUE(d.LoadTemplates());
        d.show();
        QListWidget *l = d.List();
        const QPoint at = l->visualItemRect(l->item(2)).center();
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(l->viewport(), Qt::LeftButton, {}, at);
        // The dialog stays visible only when manage is true; in create mode the double-click has
        // accepted row 2 and closed it.
        EXPECT_EQ(d.isVisible(), manage);
        EXPECT_EQ(d.ChosenPath, manage ? QString() : folder + "Mine.kmdat");
    }
}

TEST_F(TemplateSelection, AlwaysUseMakesTheDefault)
{
    // With ShowTemplates off, LoadTemplates alone settles the choice from "userdefault", and the
    // dialog is never shown.
    Prefs.ShowTemplates = false;
    {
        Ttemplatesel d(nullptr, folder);
        ASSERT_TRUE(d.LoadTemplates());
        EXPECT_TRUE(d.AutoUse); // "userdefault" names Mine
        EXPECT_EQ(d.ChosenPath, folder + "Mine.kmdat");
        EXPECT_TRUE(d.StartupCheck()->isChecked());
    }
    Prefs.ShowTemplates = true;
    Ttemplatesel d(nullptr, folder);
    ASSERT_TRUE(d.LoadTemplates());
    EXPECT_FALSE(d.AutoUse);
    d.show();
    Select(d, 1);
    // Ticking the box turns ShowTemplates off and AutoUse on at once. After CREATE, "userdefault"
    // has moved from Mine to the selected Fixed.
    d.StartupCheck()->click();
    EXPECT_FALSE(Prefs.ShowTemplates);
    EXPECT_TRUE(d.AutoUse);
    QTest::mouseClick(d.ActionButton(), Qt::LeftButton);
    EXPECT_EQ(d.ChosenPath, folder + "Fixed.kmdat");
    IniFile ini;
    ini.Load(folder + "templates.ini");
    EXPECT_EQ(ini.ReadString("init", "userdefault"), QStringLiteral("Fixed"));
}

} // namespace
} // namespace kel::test
