// Damaged project files opened through the main form: a bad value takes its default, a file
// read only in part says so, and Save replaces such a file only when the user agrees.

#include "appfixture.h"

#include "app/projectstore.h"
#include "core/LAData.h"
#include "decoding/sigtypeparse.h"
#include "signals/sigfactory.h"
#include "signals/sigman.h"
#include "signals/signaltypes.h"
#include "windows/WinManClass.h"
#include "windows/decodelistwin.h"
#include "windows/kmdockwin.h"
#include "windows/tabform.h"
#include "windows/tablewin.h"

#include <QApplication>
#include <QFile>

namespace kel::test {
namespace {

class DamagedProjectTest : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        RegisterParsedSignalKind();
        store = std::make_unique<TProjectStore>(Form());
        store->Install();
        // Message boxes: their texts, answered by `answer`.
        auto runner = Form().Animan()->ModalRunner;
        Form().Animan()->ModalRunner = [this, runner](QDialog &D) {
            if (auto *box = qobject_cast<QMessageBox *>(&D))
                messages << box->text();
            return runner(D);
        };
    }
    void TearDown() override
    {
        store.reset();
        AppFixture::TearDown();
        ResetSignalKinds();
    }
    QString path(const QString &Name) const { return root + "/Documents/" + Name; }
    void drain()
    {
        for (int i = 0; i < 200 && RequestCount > 0; ++i)
            Tick();
    }
    // A project with two signals and a capture on their channels, saved as Name.
    QByteArray saveProject(const QString &Name)
    {
        EXPECT_FALSE(Form().OpenProject(2));
        drain();
        Form().SigMan()->AddNewSignal("CLK", true, QString(), SIGTYPE_BOOLEAN, true, false, 1);
        Form().SigMan()->AddNewSignal("Bus", true, QString(), SIGTYPE_BUS, true, false, 0x6);
        TLADataBuff *buff = Form().LAData()->Buffer();
        buff->SetCapacity(1000);
        buff->Clear();
        for (int i = 0; i < 600; ++i)
            buff->Append(int64_t(i) * 10, i & 7);
        buff->FinishCapture(300, 600);
        QString error;
        EXPECT_TRUE(store->Save(path(Name), TProjectStore::Project, error)) << error.toStdString();
        return readAll(path(Name));
    }
    // Opens Path as the user does (the file named to the open command).
    void open(const QString &Path)
    {
        Form().ReopenFile = Path;
        Form().OpenProject(6);
        drain();
    }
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

    std::unique_ptr<TProjectStore> store;
    QStringList messages;
};

} // namespace

TEST_F(DamagedProjectTest, DamagedFilesOpenWhatCanBeReadAndAreReplacedOnlyWhenAsked)
{
    const QByteArray golden = saveProject("golden.kmdat");
    const qsizetype cut = golden.indexOf(QByteArray("[Triggers]", 10));
    ASSERT_GT(cut, 0);
    struct TCase
    {
        const char *Name;
        QByteArray Bytes;
        const char *Warning; // nullptr: the file opens whole, without a word
    };
    const TCase cases[] = {
        // One view key that is no number takes its default; nothing else is lost.
        {"view key",
         QByteArray(golden).replace(QByteArray("AMnView=0\0", 10), QByteArray("AMnView=x\0", 10)),
         nullptr},
        {"DF=0", QByteArray(golden).replace(QByteArray("DF=3\0", 5), QByteArray("DF=0\0", 5)),
         "The capture was not restored"},
        {"negative count",
         QByteArray(golden).replace(QByteArray("SampleCount=600\0", 16),
                                    QByteArray("SampleCount=-600\0", 17)),
         "negative sample count"},
        {"cut text", golden.left(cut + 5), "ends inside its settings"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_NE(c.Bytes, golden);
        const QString file = path("damaged.kmdat");
        writeAll(file, c.Bytes);
        messages.clear();
        open(file);
        EXPECT_FALSE(Form().UntitledProject);
        EXPECT_EQ(Form().windowTitle(), "Kelmorat - " + file);
        ASSERT_EQ(Form().SigMan()->SignalCount(), 2);
        EXPECT_EQ(Form().SigMan()->GetSignal(1)->Name, "Bus");
        if (!c.Warning) {
            EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
            // Saved without a question.
            EXPECT_TRUE(Form().SaveProjectFile(file));
            EXPECT_EQ(messages.size(), 0);
            continue;
        }
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains(c.Warning)) << messages[0].toStdString();

        // Save asks first; No keeps the file as it is and the project unsaved.
        Form().SetModified(true);
        answer = mrNo;
        EXPECT_FALSE(Form().SaveProjectFile(file));
        ASSERT_EQ(messages.size(), 2);
        EXPECT_TRUE(messages[1].contains("read only in part")) << messages[1].toStdString();
        EXPECT_EQ(readAll(file), c.Bytes);
        EXPECT_TRUE(Form().Modified());
        // Yes replaces it; the project read back is what was saved, with no question.
        answer = mrYes;
        EXPECT_TRUE(Form().SaveProjectFile(file));
        EXPECT_NE(readAll(file), c.Bytes);
        EXPECT_FALSE(Form().Modified());
        answer = mrOk;
        messages.clear();
        open(file);
        EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
        EXPECT_TRUE(Form().SaveProjectFile(file));
        EXPECT_TRUE(messages.isEmpty());
    }
}

// The text part of a project file, one line a line.
QStringList textPart(const QByteArray &Bytes)
{
    QStringList lines;
    for (const QByteArray &l : Bytes.left(Bytes.indexOf(QByteArray("\0\0", 2))).split('\0'))
        lines << QString::fromUtf8(l);
    return lines;
}

// A project with a decoded list and a table window: every load and save after the first
// load writes the same text, and the table's merged signal keeps its own name.
TEST_F(DamagedProjectTest, LoadSaveLoadGivesWhatTheFirstLoadGave)
{
    saveProject("a.kmdat");
    TSigMan *man = Form().SigMan();
    man->AddNewSignal("Serial", true, "ASYNC", SIGTYPE_DECODED, true, false, 0x1);
    auto *serial = dynamic_cast<TParsedSignal *>(man->GetSignal(man->SignalCount() - 1));
    ASSERT_NE(serial, nullptr);
    ASSERT_TRUE(serial->BindDecoder(false));
    Form().ProjectLoaded();
    drain();
    TWinMan *wm = Form().WinMan();
    wm->OpenDecodeList(2);
    Tkmdecodelist1 *list = nullptr;
    for (const auto &w : wm->Windows())
        if (auto *l = dynamic_cast<Tkmdecodelist1 *>(w.data()))
            list = l;
    ASSERT_NE(list, nullptr);
    list->Setcentertime(1520);

    auto *table = dynamic_cast<TTableForm1 *>(wm->CreateWindow(typeid(TTableForm1)));
    ASSERT_NE(table, nullptr);
    table->AddSignalColumn(0, -1, 5, true, -1);
    table->AddSignalColumn(1, -1, 5, true, -1);
    table->show();
    QString error;
    ASSERT_TRUE(store->Save(path("a.kmdat"), TProjectStore::Project, error));
    // The first load stores the capture in the history: what it gives is the reference.
    open(path("a.kmdat"));
    ASSERT_TRUE(store->Save(path("a.kmdat"), TProjectStore::Project, error));
    QStringList last = textPart(readAll(path("a.kmdat")));
    const qsizetype tables = last.indexOf("[TableViews]");
    ASSERT_GE(tables, 0);
    EXPECT_GT(last.indexOf("Win0name=merged", tables), tables);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        open(path("a.kmdat"));
        ASSERT_TRUE(store->Save(path("a.kmdat"), TProjectStore::Project, error));
        const QStringList now = textPart(readAll(path("a.kmdat")));
        QStringList diff;
        for (qsizetype i = 0; i < std::max(now.size(), last.size()); ++i)
            if (i >= now.size() || i >= last.size() || now[i] != last[i])
                diff << (i < last.size() ? last[i] : "-") + " -> " + (i < now.size() ? now[i] : "-");
        EXPECT_TRUE(diff.isEmpty()) << diff.join("\n").toStdString();
        last = now;
    }

    // A tab window section without pages opens no window that would outlive the others.
    QByteArray bytes = readAll(path("a.kmdat"));
    const QByteArray tabs("[TabViews]\0", 11);
    const qsizetype at = bytes.indexOf(tabs);
    ASSERT_GE(at, 0);
    bytes.insert(at + tabs.size(), QByteArray("count=1\0Win0Visible=1\0Win0controlcount=0\0", 41));
    writeAll(path("b.kmdat"), bytes);
    open(path("b.kmdat"));
    wm->CloseAllWindows();
    QApplication::processEvents();
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<TTabForm *>(w) && w->isVisible());
}

} // namespace kel::test
