#include "core/dialogtypes.h"
#include "core/foldermacros.h"
#include "core/shellglobals.h"
#include "coreui/animateman.h"
#include "decoding/debugtimeout.h"
#include "decoding/pluginman.h"
#include "platform/clock.h"
#include "platform/exception.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kel;

namespace {

// Plug-in folders in a temporary directory, filled with copies of the test plug-in under
// the names that choose its behaviour.
class PluginHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedProgram = ProgramPluginFolder;
        m_savedUser = UserPluginFolder;
        ASSERT_TRUE(QDir(m_tmp.path()).mkpath("prog") && QDir(m_tmp.path()).mkpath("user"));
        ProgramPluginFolder = m_tmp.path() + "/prog/";
        UserPluginFolder = m_tmp.path() + "/user/";
        DebugPlugins = false;
        // The host's pauses and exit waits pass on the test clock, not in real time.
        SetSleepSource([this](int64_t ms) { m_now += ms; });
        FrozenClock();
    }
    void TearDown() override
    {
        SetClockSource({});
        SetSleepSource({});
        DebugPlugins = false;
        ProgramPluginFolder = m_savedProgram;
        UserPluginFolder = m_savedUser;
    }

    static void Install(const QString &folder, const QString &name, bool executable = true)
    {
        const QString target = folder + name;
        ASSERT_TRUE(QFile::copy(KEL_TEST_PLUGIN, target));
        QFile::Permissions perms = QFile::ReadOwner | QFile::WriteOwner;
        if (executable) {
            perms |= QFile::ExeOwner;
        }
        QFile::setPermissions(target, perms);
    }
    // Every read of the clock moves it on, so time-outs come after a few polls.
    void SteppingClock(int64_t step)
    {
        SetClockSource([this, step] { return m_now += step; });
    }
    // Time passes only while the host sleeps: no reply ever times out.
    void FrozenClock()
    {
        SetClockSource([this] { return m_now; });
    }

    QTemporaryDir m_tmp;
    QString m_savedProgram, m_savedUser;
    int64_t m_now = 1000;
};

QStringList Lines(TPlugins &host, void (TPlugins::*command)(QStringList &))
{
    QStringList list;
    (host.*command)(list);
    return list;
}

QString ErrorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const Exception &e) {
        return e.message();
    }
    return {};
}

bool ProcessGone(pid_t pid)
{
    return ::kill(pid, 0) != 0;
}

// A process of the test plug-in's child, watched through a pid descriptor (the child is not
// the test's own, so it cannot be waited for).
class ChildProcess
{
public:
    explicit ChildProcess(const QString &pidFile)
    {
        QFile file(pidFile);
        if (file.open(QIODevice::ReadOnly)) {
            pid = pid_t(file.readAll().trimmed().toInt());
        }
        if (pid > 0) {
            fd = int(::syscall(SYS_pidfd_open, pid, 0));
        }
    }
    ~ChildProcess()
    {
        if (fd >= 0) {
            ::syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0);
            ::close(fd);
        }
    }
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    bool Valid() const { return fd >= 0; }
    // Waits for the kill to take effect (an event; the limit only stops a failing test).
    bool Ends()
    {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, 10000) == 1;
    }
    bool Running()
    {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, 0) == 0;
    }

    pid_t pid = 0;
    int fd = -1;
};

} // namespace

TEST_F(PluginHostTest, ListsExecutableFilesWithAnExtensionFromBothFolders)
{
    for (const char *name : {"good.plg", "notes.txt", "readme.RTF", "noext", ".hidden.plg"}) {
        Install(ProgramPluginFolder, name);
    }
    Install(ProgramPluginFolder, "data.plg", false);
    ASSERT_TRUE(QDir(ProgramPluginFolder).mkdir("sub.plg"));
    Install(UserPluginFolder, "good.plg");
    Install(UserPluginFolder, "user.sh");

    TPlugins host;
    QStringList list;
    host.ListPlugins(list);
    EXPECT_EQ(list, QStringList({"good.plg", "good.plg", "user.sh"}));

    // Only a listed bare file name is ever started.
    for (const QString &name :
         {QString("notes.txt"), QString("noext"), QString("data.plg"), QString("sub.plg"),
          QString(".hidden.plg"), QString("missing.plg"), QString("../prog/good.plg"),
          QString("/bin/sh"), QString(m_tmp.path() + "/prog/good.plg"), QString("..")}) {
        EXPECT_FALSE(host.Load(name)) << name.toStdString();
        EXPECT_EQ(host.Current(), nullptr);
    }
    EXPECT_EQ(host.LoadedCount(), 0);
    EXPECT_TRUE(host.Load("user.sh"));
    EXPECT_TRUE(host.Release());
}

TEST_F(PluginHostTest, TextCommandsReturnTheReplyLines)
{
    for (const char *mode : {"good", "split"}) {
        SCOPED_TRACE(mode);
        const QString name = QString(mode) + ".plg";
        Install(UserPluginFolder, name);
        TPlugins host;
        ASSERT_TRUE(host.Load(name));
        EXPECT_EQ(Lines(host, &TPlugins::GetDescription),
                  QStringList({"Test plug-in",
                               "Working folder " + QDir(UserPluginFolder).canonicalPath()}));
        EXPECT_EQ(Lines(host, &TPlugins::GetOptions), QStringList({"Option A", "Option B"}));
        EXPECT_EQ(Lines(host, &TPlugins::GetFieldFormats),
                  QStringList({"Field one", "Field two", "Field three"}));
        EXPECT_EQ(Lines(host, &TPlugins::GetLookupTables), QStringList({"Table"}));
        QString pre;
        host.GetPreParserName(pre);
        EXPECT_EQ(pre, "ASYNC");
        EXPECT_EQ(host.GetOptionFormatVersion(), 2);
        EXPECT_TRUE(host.Release());
        EXPECT_EQ(host.LoadedCount(), 0);
    }
}

TEST_F(PluginHostTest, EmptyAndWrongRepliesGiveEmptyTextsAndNoVersion)
{
    Install(ProgramPluginFolder, "empty.plg");
    Install(ProgramPluginFolder, "wrong.plg");
    TPlugins host;
    ASSERT_TRUE(host.Load("empty.plg"));
    EXPECT_TRUE(Lines(host, &TPlugins::GetDescription).isEmpty());
    QString pre = "x";
    host.GetPreParserName(pre);
    EXPECT_EQ(pre, "");
    EXPECT_EQ(host.GetOptionFormatVersion(), -1);
    EXPECT_TRUE(host.Release());

    // A pre-parser nobody knows: no decoder, and the plug-in is ended again.
    EXPECT_EQ(CreateParser("wrong.plg"), nullptr);
    EXPECT_EQ(host.LoadedCount(), 0);
    ASSERT_TRUE(host.Load("wrong.plg"));
    EXPECT_EQ(host.GetOptionFormatVersion(), -1);
    EXPECT_TRUE(host.Release());

    // Without a current plug-in nothing is asked.
    EXPECT_TRUE(Lines(host, &TPlugins::GetDescription).isEmpty());
    EXPECT_EQ(host.GetOptionFormatVersion(), -1);
    EXPECT_FALSE(host.Release());
}

TEST_F(PluginHostTest, BadRepliesFailWithAClearErrorAndEndThePlugin)
{
    const struct
    {
        const char *mode;
        const char *error;
    } cases[] = {
        {"hang", "Plugin Error: Command Timeout."},
        {"echoonly", "Plugin Error: Command Timeout."},
        {"garbage", "Plugin Error: Command Timeout."},
        {"exit", "Plugin Error: Command Timeout."},
        {"longline", "Protocol Error: Rx line too long"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        const QString name = QString(c.mode) + ".plg";
        Install(ProgramPluginFolder, name);
        TPlugins host;
        ASSERT_TRUE(host.Load(name));
        const pid_t pid = host.Current()->process.Pid();
        SteppingClock(5);
        EXPECT_EQ(ErrorOf([&] { Lines(host, &TPlugins::GetDescription); }), c.error);
        EXPECT_EQ(host.Current(), nullptr);
        EXPECT_EQ(host.LoadedCount(), 0);
        EXPECT_TRUE(ProcessGone(pid));
        FrozenClock();
    }
}

TEST_F(PluginHostTest, ReferencesShareOneProcessAndTheLastEndsIt)
{
    Install(ProgramPluginFolder, "good.plg");
    Install(ProgramPluginFolder, "stubborn.plg");
    TPlugins host;
    for (const char *name : {"good.plg", "stubborn.plg"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(host.Load(name));
        const pid_t pid = host.Current()->process.Pid();
        ASSERT_TRUE(host.Load(QString(name).toUpper()));
        EXPECT_EQ(host.Current()->process.Pid(), pid);
        EXPECT_EQ(host.Current()->refCount, 2);
        EXPECT_TRUE(host.Release());
        EXPECT_EQ(host.LoadedCount(), 1);
        EXPECT_FALSE(ProcessGone(pid));
        ASSERT_TRUE(host.Select(false, name));
        EXPECT_TRUE(host.Release());
        EXPECT_EQ(host.LoadedCount(), 0);
        EXPECT_TRUE(ProcessGone(pid));
        EXPECT_FALSE(host.Select(false, name));
        EXPECT_EQ(host.Current(), nullptr);
    }
    EXPECT_TRUE(host.Select(true, "good.plg"));
    EXPECT_EQ(host.LoadedCount(), 1);
}

TEST_F(PluginHostTest, DataExchangeCarriesConfigurationAndRecordsInBatches)
{
    Install(ProgramPluginFolder, "good.plg");
    TPlugins host;
    ASSERT_TRUE(host.Load("good.plg"));
    const TCfgCmds cfg = {PluginRunParamWord(0, 0, 10), PluginRunParamWord(2, 1, 7),
                          PluginOptionWord(3, 1, 0xDEADBEEF), PluginOptionWord(9, 9, 9)};
    host.SendConfiguration(cfg, 2);
    ASSERT_TRUE(host.ExchangeActive());

    constexpr int records = 3000;
    std::vector<TParsedRecord> got;
    int sent = 0;
    bool endSent = false;
    while (host.ExchangeActive()) {
        if (sent < records) {
            if (host.SendRecord(TParsedRecord::Make(uint64_t(sent) * 77, 0, PREC_SAMPLE, sent))) {
                ++sent;
            }
        } else if (!endSent) {
            endSent = host.SendEndOfData();
        }
        TParsedRecord r;
        if (host.ReceiveRecord(r)) {
            got.push_back(r);
        }
    }
    ASSERT_EQ(got.size(), size_t(3 + records));
    EXPECT_EQ(got[0].head, (cfg[0] & 0x00FFFFFF'FFFFFFFFull) | (uint64_t(PREC_FIELD) << 56));
    EXPECT_EQ(got[1].head, (cfg[1] & 0x00FFFFFF'FFFFFFFFull) | (uint64_t(PREC_FIELD) << 56));
    EXPECT_EQ(got[2].Value() & 0xFFFFFFFF, 0xDEADBEEFu);
    EXPECT_EQ(uint32_t(got[2].head >> 32) & 0x00FFFF00u, 0x00030100u);
    bool allMatch = true;
    for (int i = 0; i < records; ++i) {
        const TParsedRecord &r = got[size_t(3 + i)];
        allMatch =
            allMatch && r.Value() == uint64_t(i) * 77 && r.Type() == PREC_FIELD && r.time == i;
    }
    EXPECT_TRUE(allMatch);
    // Commands work again after the exchange.
    EXPECT_EQ(host.GetOptionFormatVersion(), 2);
    EXPECT_TRUE(host.Release());
}

TEST_F(PluginHostTest, ASilentPluginEndsTheExchangeWithATimeout)
{
    for (const char *mode : {"noread", "short"}) {
        SCOPED_TRACE(mode);
        const QString name = QString(mode) + ".plg";
        Install(ProgramPluginFolder, name);
        TPlugins host;
        ASSERT_TRUE(host.Load(name));
        SteppingClock(5);
        host.SendConfiguration({PluginRunParamWord(0, 0, 1)}, 0);
        int received = 0;
        const QString error = ErrorOf([&] {
            for (int i = 0;;) {
                for (int k = 0;
                     k < 64 && host.SendRecord(TParsedRecord::Make(i, 0, PREC_SAMPLE, i)); ++k) {
                    ++i;
                }
                TParsedRecord r;
                received += host.ReceiveRecord(r) ? 1 : 0;
                // Gives the plug-in real time to answer; the time-out itself is counted by the
                // clock.
                QThread::msleep(1);
            }
        });
        EXPECT_EQ(error, "Plugin Error: timeout");
        EXPECT_EQ(received, std::string(mode) == "short" ? 1 : 0);
        EXPECT_EQ(host.LoadedCount(), 0);
        EXPECT_FALSE(host.ExchangeActive());
        FrozenClock();
    }
}

// After the end of data one deadline covers the whole answer: a plug-in that sends a record
// every 1.5 s does not keep the host waiting for good.
TEST_F(PluginHostTest, TheAnswerToTheEndOfDataHasOneDeadline)
{
    Install(ProgramPluginFolder, "decdrip.plg");
    TPlugins host;
    ASSERT_TRUE(host.Load("decdrip.plg"));
    host.SendConfiguration({PluginRunParamWord(0, 0, 1)}, 0);
    ASSERT_TRUE(host.SendRecord(TParsedRecord::Make(1, 0, PREC_SAMPLE, 1)));
    ASSERT_TRUE(host.SendEndOfData());
    int received = 0;
    const QString error = ErrorOf([&] {
        TParsedRecord r;
        while (host.ExchangeActive()) {
            if (host.ReceiveRecord(r)) {
                ++received;
                m_now += 1500;
            }
        }
    });
    EXPECT_EQ(error, "Plugin Error: timeout");
    EXPECT_EQ(received, 2);
    EXPECT_EQ(host.LoadedCount(), 0);
}

TEST_F(PluginHostTest, DebugModeAnnouncesTheLoadAndAsksOnTimeouts)
{
    Install(ProgramPluginFolder, "held.plg");
    Install(ProgramPluginFolder, "hang.plg");
    DebugPlugins = true;
    TAniman animan;
    QStringList messages;
    int timeouts = 0;
    int ignoreLeft = 0;
    animan.ModalRunner = [&](QDialog &dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(&dialog)) {
            messages << box->text();
            return int(mrOk);
        }
        EXPECT_EQ(dialog.windowTitle(), "Debug Timeout");
        ++timeouts;
        // The held plug-in answers once a time-out has been seen.
        QFile(ProgramPluginFolder + "held.go").open(QIODevice::WriteOnly);
        return ignoreLeft-- > 0 ? int(mrIgnore) : int(mrAbort);
    };
    TPlugins host;
    ASSERT_TRUE(host.Load("held.plg"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], "Plugin: held.plg loaded.\n\r  Reference count: 1,  PID: " +
                               QString::number(host.Current()->process.Pid()) +
                               "\n\r\n\rAttach a debugger if desired and press OK to start "
                               "parsing data.");

    // A plug-in that is slow to answer goes on once the user keeps waiting.
    ignoreLeft = 1000000;
    SteppingClock(1000);
    EXPECT_EQ(Lines(host, &TPlugins::GetOptions), QStringList({"Option A", "Option B"}));
    EXPECT_GT(timeouts, 0);

    ASSERT_TRUE(host.Load("hang.plg"));
    timeouts = 0;
    ignoreLeft = 2;
    EXPECT_EQ(ErrorOf([&] { Lines(host, &TPlugins::GetDescription); }),
              "Plugin Error: Command Timeout.");
    EXPECT_EQ(timeouts, 3);
}

TEST_F(PluginHostTest, AStuckInputPipeFailsCommandsAndNeverHangsTheHost)
{
    Install(ProgramPluginFolder, "noread.plg");
    for (bool destroyWhileBlocked : {false, true}) {
        SCOPED_TRACE(destroyWhileBlocked);
        auto host = std::make_unique<TPlugins>();
        ASSERT_TRUE(host->Load("noread.plg"));
        host->SendConfiguration({}, -1);
        // Fill the pipe until the writer stays blocked.
        int refusals = 0;
        for (int i = 0; refusals < 200; ++i) {
            if (!host->SendRecord(TParsedRecord::Make(i, 0, PREC_SAMPLE, i))) {
                ++refusals;
                QThread::msleep(1);
            }
        }
        if (destroyWhileBlocked) {
            host.reset();
            continue;
        }
        SteppingClock(5);
        EXPECT_EQ(ErrorOf([&] { Lines(*host, &TPlugins::GetDescription); }),
                  "Plugin Error: OUT PIPE stuck.");
        EXPECT_EQ(host->LoadedCount(), 0);
        FrozenClock();
    }
}

TEST_F(PluginHostTest, EndingAPluginEndsTheChildrenThatHoldItsPipes)
{
    Install(ProgramPluginFolder, "fork.plg");
    TPlugins host;
    ASSERT_TRUE(host.Load("fork.plg"));
    // The reply comes once the child runs.
    EXPECT_EQ(Lines(host, &TPlugins::GetOptions), QStringList({"Option A", "Option B"}));
    ChildProcess child(ProgramPluginFolder + "fork.child");
    ASSERT_TRUE(child.Valid());
    const pid_t pid = host.Current()->process.Pid();
    // The plug-in no longer reads and ignores the quit word: it is ended, and its group.
    EXPECT_TRUE(host.Release());
    EXPECT_TRUE(ProcessGone(pid));
    EXPECT_TRUE(child.Ends());
    EXPECT_FALSE(QFile::exists(ProgramPluginFolder + "fork.ended"));
}

TEST_F(PluginHostTest, DestroyingTheHostNeverWaitsForAPipeHeldOpen)
{
    // A child in the plug-in's group goes with it; one that left the group keeps the pipe
    // open, and the write to it is abandoned.
    for (const char *mode : {"fork", "escape"}) {
        SCOPED_TRACE(mode);
        const QString name = QString(mode) + ".plg";
        Install(ProgramPluginFolder, name);
        auto host = std::make_unique<TPlugins>();
        ASSERT_TRUE(host->Load(name));
        EXPECT_EQ(host->GetOptionFormatVersion(), 2);
        ChildProcess child(ProgramPluginFolder + mode + ".child");
        ASSERT_TRUE(child.Valid());
        // One batch is more than the smallest pipe holds: the writer stays in the middle of it.
        ASSERT_GT(::fcntl(host->Current()->process.WriteFd(), F_SETPIPE_SZ, 4096), 0);
        host->SendConfiguration({}, -1);
        for (int i = 0; i < 512;) {
            i += host->SendRecord(TParsedRecord::Make(i, 0, PREC_SAMPLE, i)) ? 1 : 0;
        }
        host.reset();
        if (std::string(mode) == "fork") {
            EXPECT_TRUE(child.Ends());
        } else {
            EXPECT_TRUE(child.Running());
        }
        EXPECT_FALSE(QFile::exists(ProgramPluginFolder + mode + ".ended"));
    }
}

TEST_F(PluginHostTest, ConfigurationBlocksUpToTheBatchSize)
{
    Install(ProgramPluginFolder, "good.plg");
    TPlugins host;
    ASSERT_TRUE(host.Load("good.plg"));
    TCfgCmds big(PLUGIN_BATCH_WORDS, PluginOptionWord(1, 2, 3));
    EXPECT_EQ(ErrorOf([&] { host.SendConfiguration(big, int32_t(big.size()) - 1); }),
              "Plugin Error: configuration too long.");
    EXPECT_FALSE(host.ExchangeActive());

    // A block that fills the batch on its own is written at once; records follow it.
    const int32_t high = PLUGIN_BATCH_WORDS - 5;
    host.SendConfiguration(big, high);
    size_t received = 0;
    bool endSent = false;
    for (int i = 0; host.ExchangeActive();) {
        if (i < 10) {
            i += host.SendRecord(TParsedRecord::Make(i, 0, PREC_SAMPLE, i)) ? 1 : 0;
        } else if (!endSent) {
            endSent = host.SendEndOfData();
        }
        TParsedRecord r;
        received += host.ReceiveRecord(r) ? 1 : 0;
    }
    EXPECT_EQ(received, size_t(high + 1 + 10));
    EXPECT_TRUE(host.Release());
}

TEST(DebugTimeoutDialogTest, ButtonsGiveAbortAndIgnore)
{
    for (const auto &[button, result] : {std::pair{"terminate", mrAbort}, {"resume", mrIgnore}}) {
        Tdebugtimeout dialog;
        EXPECT_EQ(dialog.windowTitle(), "Debug Timeout");
        dialog.findChild<QPushButton *>(button)->click();
        EXPECT_EQ(dialog.result(), int(result));
    }
}
