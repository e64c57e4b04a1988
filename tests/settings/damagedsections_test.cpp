// Project files damaged key by key, opened in the program with every subsystem installed: a
// value that does not read takes the key's default, and a file that fails while its sections
// are applied leaves the open project as it was.

#include "app/simkmcfixture.h"

#include "app/projectstore.h"
#include "core/LAData.h"
#include "decoding/sigtypeparse.h"
#include "platform/exception.h"
#include "search/searchservice.h"
#include "settings/exportdialogs.h"
#include "settings/sigtrigcfgservice.h"
#include "signals/sigfactory.h"
#include "signals/sigman.h"
#include "signals/signaltypes.h"
#include "trigger/trigprogram.h"
#include "windows/WinManClass.h"

#include <QFile>
#include <QMessageBox>
#include <QRegularExpression>
#include <algorithm>
#include <map>
#include <set>

namespace kel::test {
namespace {

// The text part of a project file, one line a line.
QStringList textPart(const QByteArray &Bytes)
{
    QStringList lines;
    for (const QByteArray &l : Bytes.left(Bytes.indexOf(QByteArray("\0\0", 2))).split('\0'))
        lines << QString::fromUtf8(l);
    return lines;
}

QByteArray joined(const QStringList &Lines, const QByteArray &Capture)
{
    QByteArray out;
    for (const QString &l : Lines)
        out += l.toUtf8() + '\0';
    return out + '\0' + Capture;
}

class DamagedSections : public SimKmcFixture
{
protected:
    void SetUp() override
    {
        SimKmcFixture::SetUp();
        RegisterParsedSignalKind();
    }
    void TearDown() override
    {
        if (Form().WinMan())
            Form().WinMan()->CloseAllWindows();
        store.reset();
        UninstallExportDialogs();
        SimKmcFixture::TearDown();
        ResetSignalKinds();
    }
    // A project that writes every section: a capture, a decoded signal, a pattern and a
    // protocol search, a trigger configuration with a match unit, and one window of every
    // window list.
    void build()
    {
        connectKmc();
        TForm1 &f = Form();
        f.BuildGlobalTables();
        TSearchMan &searches = InstallSearchManager(f.Context());
        InstallTriggerProgramming(f.Context());
        InstallProjectSettings(f.Context());
        InstallExportDialogs(f.Context());
        store = std::make_unique<TProjectStore>(f);
        store->Install();
        f.SigMan()->AddNewSignal("Text", true, "ASYNC", SIGTYPE_DECODED, true, false, 0x100);
        auto *text = dynamic_cast<TParsedSignal *>(f.SigMan()->GetSignal(2));
        ASSERT_NE(text, nullptr);
        ASSERT_TRUE(text->BindDecoder(false));
        Tcfg triggers;
        for (const char *line :
             {"Page=1", "Count=1", "ATC0Caption=Counter 42", "ATC0TC1MGM0Style=8",
              "ATC0TC1MGM0mask1=189", "ATC0TC1MGM0mask2=66", "ATC0TC1MGM0SigCount=1",
              "ATC0TC1MGM0sig0wndx=0", "ATC0TC1MGM0PPNCons=1", "ATC0TC1MGM0PPNC0=TC1TGT0PIPN"})
            triggers.AddLine(QString::fromLatin1(line));
        f.Settings().LoadFromCfg(triggers, false, 0, 0);
        ASSERT_GE(searches.NewSearch(0, nullptr), 0);
        ASSERT_GE(searches.NewSearch(6, nullptr), 0);
        for (const char *name :
             {"Twavegridwin", "TSSearch", "Tautosrchwin", "Tstatuswin", "Tmarkertimewin",
              "Tkmdynameasure", "TPEDmerged", "Tkmdecodelist1", "TTableForm1", "TPEDmerged"}) {
            SCOPED_TRACE(name);
            QWidget *w = f.WinMan()->CreateWindowByName(QString::fromLatin1(name));
            ASSERT_NE(w, nullptr);
            w->show();
        }
        f.resize(1200, 700);
        f.show();
        click(f.Runbtn);
        runToEnd();
        Tick(3);
    }
    QString path(const QString &Name) const { return root + "/Documents/" + Name; }
    static QByteArray readAll(const QString &Path)
    {
        QFile f(Path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void writeAll(const QString &Path, const QByteArray &Bytes)
    {
        QFile f(Path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Bytes);
    }
    // Opens Bytes as a project and saves it again: the load's warning and the text that
    // save writes.
    QStringList reopen(const QByteArray &Bytes)
    {
        const QString file = path("damaged.kmdat");
        writeAll(file, Bytes);
        QString error, warning;
        bool loaded = false;
        EXPECT_NO_THROW(loaded = store->Load(file, error, warning));
        EXPECT_TRUE(loaded) << error.toStdString();
        EXPECT_TRUE(store->Save(file, TProjectStore::Project, error)) << error.toStdString();
        return QStringList{warning} + textPart(readAll(file));
    }

    std::unique_ptr<TProjectStore> store;
};

} // namespace

// Every numeric key of every section: a value that is no number loads as the key missing from
// the file does, and neither throws nor refuses the file. Keys of one shape (digits aside: the
// same key of every row or item) are damaged together, one shape of every section a round.
TEST_F(DamagedSections, EveryKeyOfEverySectionTakesItsDefaultWhenItDoesNotRead)
{
    build();
    QString error;
    ASSERT_TRUE(store->Save(path("golden.kmdat"), TProjectStore::Project, error));
    const QByteArray golden = readAll(path("golden.kmdat"));
    const QStringList text = textPart(golden);
    const QByteArray capture = golden.mid(golden.indexOf(QByteArray("\0\0", 2)) + 2);

    // The numeric key shapes of each section, in their order, and the lines of each shape.
    struct TShape
    {
        QString Section, Key;
        std::vector<int> Lines;
    };
    std::map<QString, std::vector<TShape>> shapes;
    QString section;
    for (int i = 0; i < text.size(); ++i) {
        const QString &line = text[i];
        if (line.startsWith(u'[')) {
            section = line;
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        bool number = false;
        line.mid(eq + 1).toDouble(&number);
        if (section.isEmpty() || eq <= 0 || !number)
            continue;
        const QString key = line.left(eq).replace(QRegularExpression("[0-9]+"), "#");
        std::vector<TShape> &of = shapes[section];
        auto it = std::find_if(of.begin(), of.end(), [&](const TShape &S) { return S.Key == key; });
        if (it == of.end())
            it = of.insert(of.end(), TShape{section, key, {}});
        it->Lines.push_back(i);
    }
    // Every section that holds numbers is in the table.
    for (const char *name :
         {"[KMHW]",       "[LABuffer]",    "[Linkman1]",  "[SigMan]",     "[Markers]",
          "[Searches]",   "[Wavegrid1]",   "[Wavegrid2]", "[Capman]",     "[Triggers]",
          "[Wavegrids]",  "[SearchesWin]", "[AutoSrch]",  "[Status]",     "[MarkerMeasure]",
          "[DynaWin]",    "[Export]",      "[ListViews]", "[TableViews]", "[TabViews]",
          "[MainWindow]", "[LeftDockSite]"})
        EXPECT_TRUE(shapes.count(QString::fromLatin1(name))) << name;

    size_t rounds = 0;
    for (const auto &[name, of] : shapes)
        rounds = std::max(rounds, of.size());
    QStringList wrong; // each round whose damaged load differs from the keys' absence
    for (size_t r = 0; r < rounds; ++r) {
        QStringList bad = text, keys;
        std::set<int> gone;
        for (const auto &[name, of] : shapes)
            if (r < of.size()) {
                keys << name + of[r].Key;
                for (int i : of[r].Lines) {
                    bad[i] = bad[i].left(bad[i].indexOf(u'=') + 1) + "x";
                    gone.insert(i);
                }
            }
        QStringList missing;
        for (int i = 0; i < text.size(); ++i)
            if (!gone.count(i))
                missing << text[i];
        SCOPED_TRACE(keys.join(" ").toStdString());
        // A definition kept as it was read (a deferred search, a match unit) writes the damaged
        // line back; the time a capture was fetched defaults to the time of the load.
        const auto normal = [](QStringList Lines) {
            Lines.removeIf([](const QString &L) {
                return L.endsWith(QLatin1String("=x")) || L.startsWith(QLatin1String("FetchDate="));
            });
            return Lines;
        };
        const auto differences = [&](bool Fresh) {
            if (Fresh) // what a previous load left (a placement not applied) plays no part
                reopen(golden);
            const QStringList fromBad = normal(reopen(joined(bad, capture)));
            if (Fresh)
                reopen(golden);
            const QStringList fromMissing = normal(reopen(joined(missing, capture)));
            QStringList diff;
            for (qsizetype k = 0; k < std::max(fromBad.size(), fromMissing.size()); ++k)
                if (fromBad.value(k, "-") != fromMissing.value(k, "-"))
                    diff << fromMissing.value(k, "-") + " -> " + fromBad.value(k, "-");
            return diff;
        };
        if (QStringList diff = differences(false);
            !diff.isEmpty() && !(diff = differences(true)).isEmpty())
            wrong << keys.join(" ") + ":\n  " + diff.mid(0, 8).join("\n  ");
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join("\n").toStdString();
}

// A file that fails while its sections are applied is refused with its name and the reason,
// and the project that was open stays as it was: its signals, capture, windows and file.
TEST_F(DamagedSections, AFileThatFailsWhileItLoadsLeavesTheOpenProjectAsItWas)
{
    build();
    QStringList messages;
    auto runner = Form().Animan()->ModalRunner;
    Form().Animan()->ModalRunner = [&messages, runner](QDialog &D) {
        if (auto *box = qobject_cast<QMessageBox *>(&D))
            messages << box->text();
        return runner(D);
    };
    const auto open = [this](const QString &Path) {
        Form().ReopenFile = Path;
        Form().OpenProject(6);
        for (int i = 0; i < 200 && RequestCount > 0; ++i)
            Tick();
    };
    // A window class whose reader fails on one key.
    TWinMan &wm = *Form().WinMan();
    const TWindowClass *exports = wm.FindWindowClassByName("TPEDmerged");
    ASSERT_TRUE(exports && exports->Load);
    TWindowClass failing = *exports;
    failing.Load = [load = exports->Load](QWidget &W, const Tcfg &Cfg, const QString &Prefix) {
        if (Cfg.ReadInt64(Prefix + "Boom", 0))
            throw Exception("the window cannot be read");
        load(W, Cfg, Prefix);
    };
    wm.RegisterWindowClass(*wm.WindowClassTypeByName("TPEDmerged"), failing);

    struct TCase
    {
        const char *Name;
        bool Untitled;
    };
    for (const TCase &c : {TCase{"a saved project", false}, TCase{"an untitled project", true}}) {
        SCOPED_TRACE(c.Name);
        const QString file = path("open.kmdat");
        QString error;
        // The first load stores the capture in the history: the second is the reference.
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(store->Save(file, TProjectStore::Project, error));
            open(file);
        }
        if (c.Untitled) {
            Form().UntitledProject = true;
            Form().setWindowTitle("Kelmorat - {Untitled Project}");
        }
        Form().SetModified(true);
        const QString title = Form().windowTitle();
        const QByteArray before = readAll(file);
        const QString was = path("was.kmdat");
        ASSERT_TRUE(store->Save(was, TProjectStore::Project, error));
        Form().UntitledProject = c.Untitled;
        Form().setWindowTitle(title);
        Form().SetModified(true);

        QByteArray refused = before;
        const QByteArray section("[Export]\0", 9);
        ASSERT_GE(refused.indexOf(section), 0);
        refused.insert(refused.indexOf(section) + section.size(), QByteArray("Win0Boom=1\0", 11));
        const QString bad = path("refused.kmdat");
        writeAll(bad, refused);
        messages.clear();
        answer = mrNo; // the changes are not saved first
        open(bad);
        answer = mrOk;
        ASSERT_EQ(messages.size(), 2);
        EXPECT_TRUE(messages[0].contains("Save Changes")) << messages[0].toStdString();
        EXPECT_TRUE(messages[1].contains(bad)) << messages[1].toStdString();
        EXPECT_TRUE(messages[1].contains("the window cannot be read")) << messages[1].toStdString();
        EXPECT_TRUE(messages[1].contains("The open project was kept")) << messages[1].toStdString();
        EXPECT_EQ(Form().windowTitle(), title);
        EXPECT_EQ(Form().UntitledProject, c.Untitled);
        EXPECT_FALSE(Form().Modified()); // its changes were not to be saved
        EXPECT_EQ(Form().SigMan()->SignalCount(), 3);

        // Saved again, it is what it was: its sections and its capture.
        const bool untitled = Form().UntitledProject;
        ASSERT_TRUE(store->Save(path("now.kmdat"), TProjectStore::Project, error));
        const QByteArray now = readAll(path("now.kmdat")), then = readAll(was);
        const QStringList a = textPart(then), b = textPart(now);
        QStringList diff;
        for (qsizetype k = 0; k < std::max(a.size(), b.size()); ++k)
            if (a.value(k, "-") != b.value(k, "-"))
                diff << a.value(k, "-") + " -> " + b.value(k, "-");
        EXPECT_TRUE(diff.isEmpty()) << diff.join("\n").toStdString();
        EXPECT_EQ(now.mid(now.indexOf(QByteArray("\0\0", 2))),
                  then.mid(then.indexOf(QByteArray("\0\0", 2))));
        Form().UntitledProject = untitled;
    }
}

} // namespace kel::test
