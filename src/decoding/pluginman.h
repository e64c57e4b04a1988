#pragma once

// Notes on this unit:
//
// TPlugins is the TParserPluginHost of the program: its constructor registers it (and Plugins()),
// its destructor ends every plug-in still running before the writer thread stops.
//
// A plug-in is a plain, visible, executable file with an extension other than .txt/.rtf in
// ProgramPluginFolder or UserPluginFolder. The executable bit stands for the "open" association:
// the file is started directly with posix_spawn (scripts through their #! line), never through a
// shell, a command interpreter or a file association. Load starts only a bare file name that the
// listing would show (TPlugins::FindPlugin); anything else is refused.
//
// TPluginProcess holds the child and its three pipes; standard error has its own, emptied with
// every read of the output, and its last lines end the host's error messages. The
// child's pipe ends are closed in the host after the start, so a plug-in that ends gives EOF/EPIPE
// instead of a write that blocks forever; both host ends are non-blocking (reads never wait).
//
// Each plug-in leads a process group of its own. Ending it (Terminate, and Close after the wait
// for its exit) kills the whole group, then reaps the plug-in; the exit wait leaves the plug-in
// unreaped (WNOWAIT), so the group id cannot have passed to another process by then. Children a
// plug-in leaves behind holding its pipes go with it.
//
// TWtThread does every write (commands, quit, batches) with SIGPIPE blocked, so a dead plug-in
// never ends the program. Its event is a flag with a condition variable. It waits for room in the
// pipe with poll beside an eventfd: Cancel(fd), in Close and the host's destructor, abandons a
// write that a process outside the group keeps from finishing, so no pipe is closed under a
// running write and nothing waits on a pipe that nobody reads.
//
// Waiting loops poll the output pipe for at most 1 ms per turn; time-outs read TickCount32(), and
// the exit wait and the pauses before commands read NowMs() and sleep through SleepMs, so tests
// drive them all with a test clock (the pauses then take no real time). In debug mode a time-out
// asks through Tdebugtimeout (TAniman::ShowModal); "Continue Waiting" restarts the wait.
//
// A data exchange ends with an error, the plug-in ended, as soon as its output ends or it exits
// ("Plugin Error: the plug-in ended (signal 11)"); after the end of data one deadline covers the
// whole answer (records do not restart it); a plug-in that answers with more records than the
// data sent can produce (PLUGIN_RECORDS_PER_SENT a record or configuration word, beyond
// PLUGIN_RECORDS_BASE) is ended with "Plugin Error: too many records.".
//
// A configuration block that does not fit the 1,033-word batch is refused with "Plugin Error:
// configuration too long."; one that fills the batch to the hand-over size is written at once.
//
// tools/testplugin.cpp (kel_testplugin) is the tests' plug-in; its file name picks the behaviour
// (good, split, held, empty, wrong, hang, echoonly, garbage, longline, exit, noread, short,
// stubborn, fork, escape, and the decoder modes).
// The decoding tests get its path as KEL_TEST_PLUGIN.

#include "decoding/parserman.h"
#include "decoding/pluginproc.h"
#include "decoding/pluginwriter.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

namespace kel {

// Plug-in commands (byte 6 of a command word).
constexpr int32_t PCMD_DESCRIPTION = 0;
constexpr int32_t PCMD_OPTIONS = 1;
constexpr int32_t PCMD_FIELDFORMATS = 2;
constexpr int32_t PCMD_PREPARSER = 3;
constexpr int32_t PCMD_OPTIONVERSION = 4;
constexpr int32_t PCMD_LOOKUPTABLES = 5;

// Pipe words: 8 bytes little-endian, low half first; byte 7 is the word type.
constexpr uint8_t PW_COMMAND = 0x40;
constexpr uint8_t PW_OPTION = 0x41;
constexpr uint8_t PW_RUNPARAM = 0x45;
constexpr uint64_t PW_ENDCONFIG = 0x42FFFFFF'FFFFFFFFull;
constexpr uint64_t PW_QUIT = 0x43FFFFFF'FFFFFFFFull;
constexpr uint64_t PW_ENDDATA = 0x44FFFFFF'FFFFFFFFull;

constexpr uint64_t PluginCommandWord(int32_t command)
{
    return uint64_t(0x40000000u + (uint32_t(command & 0xFF) << 16)) << 32;
}
constexpr uint64_t PluginRunParamWord(int32_t group, int32_t index, uint32_t value)
{
    return (uint64_t(0x45000000u + (uint32_t(group & 0xFF) << 16) + (uint32_t(index & 0xFF) << 8))
            << 32) |
           value;
}
constexpr uint64_t PluginOptionWord(int32_t row, int32_t index, uint32_t value)
{
    return (uint64_t(0x41000000u + (uint32_t(row & 0xFF) << 16) + (uint32_t(index & 0xFF) << 8))
            << 32) |
           value;
}

// The configuration words of a decode run as they travel to a plug-in.
using TCfgCmds = std::vector<uint64_t>;

// The host's time limit for every wait on a plug-in.
constexpr uint32_t PLUGIN_TIMEOUT_MS = 2000;
constexpr int32_t PLUGIN_RX_SIZE = 4096;
constexpr int32_t PLUGIN_BATCH_WORDS = 1033;
// What a data exchange may answer: records per record or configuration word sent, and beyond.
constexpr int64_t PLUGIN_RECORDS_PER_SENT = 64;
constexpr int64_t PLUGIN_RECORDS_BASE = 65536;
// Lines of standard error that end an error message.
constexpr int PLUGIN_ERROR_LINES = 5;

// One running plug-in.
class TPlugIn
{
public:
    QString name;
    int32_t refCount = 0;
    TPluginProcess process;
};

// The plug-in host: lists, starts and ends plug-ins and speaks their pipe protocol. Every
// operation runs on the GUI thread; only the writer thread writes to the pipes.
class TPlugins : public TParserPluginHost
{
public:
    // Registers itself as the program's plug-in host and the decoders' plug-in hook.
    TPlugins();
    // Ends every plug-in still running, then stops the writer.
    ~TPlugins() override;
    TPlugins(const TPlugins &) = delete;
    TPlugins &operator=(const TPlugins &) = delete;

    void ListPlugins(QStringList &list) override;
    bool Load(const QString &name) override;
    bool Select(bool load, const QString &name) override;
    bool Release() override;
    void GetPreParserName(QString &name) override;
    int32_t GetOptionFormatVersion() override;

    void GetDescription(QStringList &list);
    void GetOptions(QStringList &list);
    void GetFieldFormats(QStringList &list);
    void GetLookupTables(QStringList &list);

    // Words 0 to high of words, then the end-of-configuration word.
    void SendConfiguration(const TCfgCmds &words, int32_t high);
    bool SendRecord(const TParsedRecord &record);
    bool SendEndOfData();
    bool ReceiveRecord(TParsedRecord &record);
    void Kill();

    bool ExchangeActive() const { return m_exchangeActive; }
    TPlugIn *Current() const { return m_current; }
    int32_t LoadedCount() const { return int32_t(m_loaded.size()); }

    // The full path of a plug-in: the name must be a bare file name that ListPlugins would
    // list from one of the plug-in folders; empty otherwise.
    static QString FindPlugin(const QString &name);

private:
    void Close();
    void StartWrite(const uint64_t *words, int32_t count);
    void WaitWriterIdle(int32_t pauseMs);
    void FillRxBuffer();
    bool ReadLine(QString &line);
    bool FindWord(uint64_t word);
    void Command(int32_t number, QStringList &list);
    // Command on the current plug-in; on an error the plug-in is ended and the error raised.
    void TextCommand(int32_t number, QStringList &list, int32_t idlePauseMs);
    bool TimedOut(uint32_t &start);
    // Ends the current plug-in and raises Text with its last lines of standard error.
    [[noreturn]] void Fail(const QString &Text);
    // Fail with how the plug-in ended.
    [[noreturn]] void FailEnded();
    // True once the plug-in's output has ended or it has exited; what it wrote before is
    // read first.
    bool PluginGone();
    void Pace();
    TPlugIn *FindLoaded(const QString &name) const;
    void ClearRx() { m_rxFilled = m_rxConsumed = m_rxScan = 0; }

    TPlugIn *m_current = nullptr;
    std::vector<std::unique_ptr<TPlugIn>> m_loaded;
    bool m_echoPending = false;
    bool m_exchangeActive = false;
    uint32_t m_lastActivity = 0;
    bool m_endSent = false;
    uint32_t m_answerStart = 0; // the end of data: the deadline of the whole answer
    int64_t m_sentCount = 0;
    int64_t m_receivedCount = 0;
    char m_rx[PLUGIN_RX_SIZE] = {};
    int32_t m_rxFilled = 0;
    int32_t m_rxConsumed = 0;
    int32_t m_rxScan = 0;
    uint64_t m_batch[PLUGIN_BATCH_WORDS] = {};
    int32_t m_batchWords = 0;
    uint64_t m_single = 0;
    // Declared last so it is stopped before the buffers it writes from go away.
    TWtThread m_writer;
};

// The program's plug-in host (null while none exists).
TPlugins *Plugins();
// The program's plug-in host; raises "No plug-in host" while none exists.
TPlugins &RequirePlugins();

} // namespace kel
