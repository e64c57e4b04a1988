/*
 * Keeps a set of running plug-in processes, one of them current, and carries commands and data
 * exchanges to it over its pipes. Load or Select makes a plug-in current; a text command then
 * writes one word, waits for its echo and collects lines up to an empty one. A data exchange goes
 * through SendConfiguration, SendRecord and SendEndOfData, with ReceiveRecord called repeatedly to
 * take the answer. Both kinds share one receive buffer and one writer, so the writer must be idle
 * and old input dropped before a new exchange starts. Release gives up a reference, and Kill ends
 * the plug-in at once.
 */
#include "decoding/pluginman.h"

#include "core/dialogtypes.h"
#include "core/foldermacros.h"
#include "core/shellglobals.h"
#include "coreui/animateman.h"
#include "decoding/debugtimeout.h"
#include "platform/clock.h"
#include "platform/exception.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cstring>

namespace kel {

namespace {

TPlugins *g_plugins = nullptr;

const char *const TextCommandTimeout = "Plugin Error: Command Timeout.";
const char *const TextTimeout = "Plugin Error: timeout";
const char *const TextPipeStuck = "Plugin Error: OUT PIPE stuck.";
const char *const TextLineTooLong = "Protocol Error: Rx line too long";
const char *const TextConfigTooLong = "Plugin Error: configuration too long.";
const char *const TextTooManyRecords = "Plugin Error: too many records.";

// Records are handed to the writer once the batch holds this many words.
constexpr int32_t BatchFull = 1024;
// The receive buffer is compacted once this much of it has been consumed.
constexpr int32_t RxCompactAt = 3840;

// Unset folders are skipped and the rest get a closing slash, so callers can append a file name
// directly. The program's folder comes first, which gives it precedence in FindPlugin.
QStringList PluginFolders()
{
    QStringList folders;
    for (const QString &f : {ProgramPluginFolder, UserPluginFolder}) {
        if (!f.isEmpty()) {
            folders.append(f.endsWith('/') ? f : f + '/');
        }
    }
    return folders;
}

// A plug-in is a plain, visible, executable file with an extension other than .txt and .rtf.
// It is started as it is, so the executable bit stands for the platform's "open" association.
bool IsPluginFile(const QFileInfo &fi)
{
    if (!fi.isFile() || fi.isHidden() || !fi.isExecutable()) {
        return false;
    }
    // Only the part after the last dot counts, in any case: "NOTES.TXT" is refused, and so are
    // "tool" and "tool.", whose suffix is empty.
    const QString ext = fi.suffix().toLower();
    return !ext.isEmpty() && ext != "rtf" && ext != "txt";
}

// Without this check a name such as "../x" would lead out of the plug-in folder when appended to
// it.
bool IsBareFileName(const QString &name)
{
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') &&
           !name.contains('\\') && !name.contains(QChar(0));
}

} // namespace

TPlugins *Plugins()
{
    return g_plugins;
}

TPlugins &RequirePlugins()
{
    if (g_plugins == nullptr) {
        throw Exception(QStringLiteral("No plug-in host"));
    }
    return *g_plugins;
}

TPlugins::TPlugins()
{
    g_plugins = this;
    SetParserPluginHost(this);
}

TPlugins::~TPlugins()
{
    // Ending a plug-in's group fails a write to its pipe; a pipe that a process outside the
    // group still holds open is let go of by cancelling the write.
    for (auto &p : m_loaded) {
        p->process.Terminate();
        m_writer.Cancel(p->process.WriteFd());
    }
    m_current = nullptr;
    m_loaded.clear();
    // Another host may have registered since; only this one's own registration is withdrawn.
    if (ParserPluginHost() == this) {
        SetParserPluginHost(nullptr);
    }
    if (g_plugins == this) {
        g_plugins = nullptr;
    }
}

QString TPlugins::FindPlugin(const QString &name)
{
    if (!IsBareFileName(name)) {
        return {};
    }
    for (const QString &folder : PluginFolders()) {
        const QFileInfo fi(folder + name);
        if (fi.exists()) {
            // The first folder that holds the name decides. A file there that is no plug-in gives
            // an empty result, even if the second folder has a usable one.
            return IsPluginFile(fi) && fi.fileName() == name ? fi.absoluteFilePath() : QString();
        }
    }
    return {};
}

// Appends to list without clearing it. Names are sorted within each folder, not across both, and a
// name present in both folders appears twice.
void TPlugins::ListPlugins(QStringList &list)
{
    for (const QString &folder : PluginFolders()) {
        const QFileInfoList entries =
            QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo &fi : entries) {
            if (IsPluginFile(fi)) {
                list.append(fi.fileName());
            }
        }
    }
}

TPlugIn *TPlugins::FindLoaded(const QString &name) const
{
    for (const auto &p : m_loaded) {
        if (p->name.compare(name, Qt::CaseInsensitive) == 0) {
            return p.get();
        }
    }
    return nullptr;
}

// A plug-in that already runs is reused, whatever the case of the name, and gains a reference.
// After a failure no plug-in is current, so later text commands do nothing.
bool TPlugins::Load(const QString &name)
{
    TPlugIn *plugin = FindLoaded(name);
    if (plugin == nullptr) {
        const QString path = FindPlugin(name);
        if (path.isEmpty()) {
            m_current = nullptr;
            return false;
        }
        auto created = std::make_unique<TPlugIn>();
        created->name = name;
        if (!created->process.Start(path, QFileInfo(path).absolutePath())) {
            m_current = nullptr;
            return false;
        }
        // The pointer stays valid when m_loaded grows, because the vector moves only the owning
        // pointers and not the objects.
        plugin = created.get();
        m_loaded.push_back(std::move(created));
    }
    m_current = plugin;
    ++plugin->refCount;
    if (DebugPlugins && Animan() != nullptr) {
        Animan()->ShowMessage("Plugin: " + name + " loaded.\n\r  Reference count: " +
                              QString::number(plugin->refCount) +
                              ",  PID: " + QString::number(plugin->process.Pid()) +
                              "\n\r\n\rAttach a debugger if desired and press OK to start "
                              "parsing data.");
    }
    return true;
}

// Choosing a running plug-in adds no reference; only the path through Load does. Releases must
// therefore be matched with successful loads, not with selections.
bool TPlugins::Select(bool load, const QString &name)
{
    if (TPlugIn *plugin = FindLoaded(name)) {
        m_current = plugin;
        return true;
    }
    if (load) {
        return Load(name);
    }
    m_current = nullptr;
    return false;
}

// Drops one reference of the current plug-in: after two loads the first call only lowers the count
// to 1, the second sends the quit word and closes. False means there was nothing to release.
bool TPlugins::Release()
{
    if (m_current == nullptr || m_current->refCount <= 0) {
        return false;
    }
    if (m_current->refCount > 1) {
        --m_current->refCount;
        return true;
    }
    try {
        WaitWriterIdle(250);
        // The word lives in a member because the writer thread reads it after StartWrite has
        // returned; a local variable would be gone by then.
        m_single = PW_QUIT;
        StartWrite(&m_single, 1);
        Close();
    } catch (const Exception &) {
        Kill();
    }
    return true;
}

void TPlugins::Kill()
{
    if (m_current != nullptr) {
        // Once the process is terminated and reaped, the exit wait in Close returns immediately.
        m_current->process.Terminate();
        Close();
    }
}

void TPlugins::Close()
{
    m_exchangeActive = false;
    m_echoPending = false;
    m_endSent = false;
    if (m_current == nullptr) {
        return;
    }
    TPluginProcess &proc = m_current->process;
    // Whether or not it ended in time, what is left of its group is ended, and no write to
    // its pipe outlives it.
    proc.WaitExit(1000);
    proc.Terminate();
    m_writer.Cancel(proc.WriteFd());
    proc.ClosePipes();
    // The erase destroys the process that proc refers to, so it follows the last use of proc, and
    // m_current is reset right after.
    for (auto it = m_loaded.begin(); it != m_loaded.end(); ++it) {
        if (it->get() == m_current) {
            m_loaded.erase(it);
            break;
        }
    }
    m_current = nullptr;
    // Bytes left from this plug-in would otherwise be taken for the next one's answer.
    ClearRx();
}

// Needs a current plug-in and an idle writer. The words are not to be changed until the writer is
// no longer busy.
void TPlugins::StartWrite(const uint64_t *words, int32_t count)
{
    m_writer.Start(m_current->process.WriteFd(), words, size_t(count) * sizeof(uint64_t));
}

void TPlugins::Pace()
{
    if (m_current != nullptr) {
        m_current->process.WaitReadable(1);
    }
}

// Discards incoming output while it waits: a plug-in blocked on a full output pipe would not read
// its input, and the write would never finish. Unread answers are lost, so this belongs only
// before a new command, configuration or quit.
void TPlugins::WaitWriterIdle(int32_t pauseMs)
{
    ClearRx();
    uint32_t start = TickCount32();
    while (m_writer.Busy()) {
        FillRxBuffer();
        ClearRx();
        if (TimedOut(start)) {
            throw Exception(TextPipeStuck);
        }
        Pace();
    }
    SleepMs(pauseMs);
}

bool TPlugins::TimedOut(uint32_t &start)
{
    // Unsigned subtraction survives the wrap of the tick counter: from 0xFFFFFF00 to 0x100 it
    // gives 512 ms.
    if (TickCount32() - start < PLUGIN_TIMEOUT_MS) {
        return false;
    }
    if (!DebugPlugins || Animan() == nullptr) {
        return true;
    }
    Tdebugtimeout dialog(Animan()->MainForm());
    if (Animan()->ShowModal(dialog) == mrIgnore) {
        start = TickCount32();
        return false;
    }
    return true;
}

// The indices keep the order consumed, scan, filled: bytes before m_rxConsumed are spent, and
// those up to m_rxScan have been searched for a line end. With 3900, 4000 and 4096, compaction
// moves 196 bytes to the front and leaves 0, 100 and 196.
void TPlugins::FillRxBuffer()
{
    if (m_rxConsumed > RxCompactAt || m_rxScan >= PLUGIN_RX_SIZE) {
        // The whole buffer was searched and nothing in it is spent, so a line of this length can
        // never be completed.
        if (m_rxConsumed == 0) {
            throw Exception(TextLineTooLong);
        }
        const int32_t rest = m_rxFilled - m_rxConsumed;
        if (rest > 0) {
            std::memmove(m_rx, m_rx + m_rxConsumed, size_t(rest));
        }
        m_rxFilled = rest;
        m_rxScan -= m_rxConsumed;
        m_rxConsumed = 0;
    }
    if (m_rxFilled < PLUGIN_RX_SIZE && m_current != nullptr) {
        m_rxFilled += int32_t(m_current->process.ReadAvailable(
            m_rx + m_rxFilled, size_t(PLUGIN_RX_SIZE - m_rxFilled)));
    }
}

// Lines end with a zero byte. An unfinished line stays in the buffer, and the next call resumes
// the search at m_rxScan instead of starting over.
bool TPlugins::ReadLine(QString &line)
{
    if (m_rxScan >= m_rxFilled) {
        FillRxBuffer();
    }
    for (; m_rxScan < m_rxFilled; ++m_rxScan) {
        if (m_rx[m_rxScan] == 0) {
            line = QString::fromUtf8(m_rx + m_rxConsumed, m_rxScan - m_rxConsumed);
            m_rxConsumed = ++m_rxScan;
            return true;
        }
    }
    return false;
}

// Searches at every byte offset, so an echo is found behind leftover output, which is dropped with
// it. With fewer than 8 unread bytes it only reads more and returns false; callers have to ask
// again.
bool TPlugins::FindWord(uint64_t word)
{
    if (m_rxFilled - m_rxConsumed < 8) {
        FillRxBuffer();
        return false;
    }
    char bytes[8];
    std::memcpy(bytes, &word, 8);
    for (int32_t i = m_rxConsumed; i + 8 <= m_rxFilled; ++i) {
        if (std::memcmp(m_rx + i, bytes, 8) == 0) {
            m_rxConsumed = i + 8;
            // Were the scan index left behind the consumed one, ReadLine would compute a negative
            // length.
            if (m_rxScan < m_rxConsumed) {
                m_rxScan = m_rxConsumed;
            }
            return true;
        }
    }
    return false;
}

void TPlugins::Command(int32_t number, QStringList &list)
{
    WaitWriterIdle(0);
    // Command 3, for example, gives 0x40030000'00000000; the plug-in sends the same word back
    // before its answer.
    const uint64_t word = PluginCommandWord(number);
    m_single = word;
    StartWrite(&m_single, 1);
    uint32_t start = TickCount32();
    while (!FindWord(word)) {
        if (TimedOut(start)) {
            throw Exception(TextCommandTimeout);
        }
        Pace();
    }
    // The list gets a time limit of its own, which arriving lines do not extend.
    start = TickCount32();
    QString line;
    for (;;) {
        if (ReadLine(line)) {
            if (line.isEmpty()) {
                return;
            }
            list.append(line);
            continue;
        }
        if (TimedOut(start)) {
            throw Exception(TextCommandTimeout);
        }
        Pace();
    }
}

// Without a current plug-in list stays as it is and no error is raised. After an error the
// position in the stream is unknown, so the plug-in is ended whatever its reference count; lines
// received before that remain in list.
void TPlugins::TextCommand(int32_t number, QStringList &list, int32_t idlePauseMs)
{
    if (m_current == nullptr) {
        return;
    }
    try {
        if (idlePauseMs > 0) {
            WaitWriterIdle(idlePauseMs);
        }
        Command(number, list);
    } catch (const Exception &) {
        Kill();
        throw;
    }
}

void TPlugins::GetDescription(QStringList &list)
{
    TextCommand(PCMD_DESCRIPTION, list, 0);
}

void TPlugins::GetOptions(QStringList &list)
{
    TextCommand(PCMD_OPTIONS, list, 0);
}

void TPlugins::GetFieldFormats(QStringList &list)
{
    TextCommand(PCMD_FIELDFORMATS, list, 0);
}

void TPlugins::GetLookupTables(QStringList &list)
{
    TextCommand(PCMD_LOOKUPTABLES, list, 0);
}

void TPlugins::GetPreParserName(QString &name)
{
    QStringList lines;
    TextCommand(PCMD_PREPARSER, lines, 10);
    name = lines.isEmpty() ? QString() : lines.first();
}

// Returns -1 without a plug-in, for an empty answer and for one that is no number; a failed
// command raises instead.
int32_t TPlugins::GetOptionFormatVersion()
{
    QStringList lines;
    TextCommand(PCMD_OPTIONVERSION, lines, 0);
    if (lines.isEmpty()) {
        return -1;
    }
    bool ok = false;
    const int32_t version = lines.first().trimmed().toInt(&ok);
    return ok ? version : -1;
}

void TPlugins::SendConfiguration(const TCfgCmds &words, int32_t high)
{
    if (m_current == nullptr) {
        return;
    }
    // The 64-bit sum keeps high + 1 from overflowing. A high of -1 sends the end word alone, and
    // one past the end of words is cut to its size.
    const int64_t wanted = std::min<int64_t>(int64_t(high) + 1, int64_t(words.size()));
    const int32_t count = wanted > 0 ? int32_t(std::min<int64_t>(wanted, PLUGIN_BATCH_WORDS)) : 0;
    // The end word needs a place too, so 1032 words are the most that fit. The refusal comes
    // before any state changes.
    if (count + 1 > PLUGIN_BATCH_WORDS) {
        throw Exception(TextConfigTooLong);
    }
    WaitWriterIdle(0);
    std::copy(words.begin(), words.begin() + count, m_batch);
    m_batch[count] = PW_ENDCONFIG;
    // A short configuration is not written yet: it stays in the batch and travels with the first
    // records or the end of data.
    m_batchWords = count + 1;
    m_echoPending = true;
    m_exchangeActive = true;
    m_endSent = false;
    // Configuration words count towards the number of records the plug-in may answer with.
    m_sentCount = count;
    m_receivedCount = 0;
    m_lastActivity = TickCount32();
    if (m_batchWords >= BatchFull) {
        // A batch at the hand-over size counts as written: send it now.
        StartWrite(m_batch, m_batchWords);
    }
}

// False means the record was not taken: no plug-in is current, or the writer still works on the
// last batch.
bool TPlugins::SendRecord(const TParsedRecord &record)
{
    if (m_current == nullptr) {
        return false;
    }
    // A count at BatchFull marks a batch already handed over; its memory can be refilled only when
    // the writer is done.
    if (m_batchWords >= BatchFull) {
        if (m_writer.Busy()) {
            return false;
        }
        m_batchWords = 0;
    }
    // The top bit makes the type byte at least 0x80, apart from the protocol words with 0x40 to
    // 0x45. At most 1023 words are held here, so both new ones fit.
    m_batch[m_batchWords++] = record.head | (uint64_t(1) << 63);
    m_batch[m_batchWords++] = uint64_t(record.time);
    ++m_sentCount;
    if (m_batchWords >= BatchFull) {
        // A plug-in that has ended is not written to on and on.
        if (m_exchangeActive && PluginGone()) {
            FailEnded();
        }
        StartWrite(m_batch, m_batchWords);
    }
    return true;
}

bool TPlugins::SendEndOfData()
{
    if (m_current == nullptr || m_writer.Busy()) {
        return false;
    }
    if (m_batchWords >= BatchFull) {
        m_batchWords = 0;
    }
    // Two words give the end mark the 16 bytes of a record.
    m_batch[m_batchWords++] = PW_ENDDATA;
    m_batch[m_batchWords++] = PW_ENDDATA;
    StartWrite(m_batch, m_batchWords);
    // Marked as handed over: nothing is appended before the writer is done with it.
    m_batchWords = BatchFull;
    // One deadline for the whole answer starts now, however long the run of sends before it
    // was.
    m_endSent = true;
    m_answerStart = m_lastActivity = TickCount32();
    return true;
}

void TPlugins::Fail(const QString &Text)
{
    QString message = Text;
    if (m_current != nullptr) {
        // The error text must be fetched before Kill, which closes the pipes and destroys the
        // process object.
        m_current->process.ReadErrors();
        const QStringList lines = m_current->process.LastErrorLines(PLUGIN_ERROR_LINES);
        if (!lines.isEmpty()) {
            message += QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
        }
    }
    Kill();
    throw Exception(message);
}

void TPlugins::FailEnded()
{
    // The description is formed before Fail ends the plug-in; after reaping, the exit code or
    // signal could no longer be read.
    Fail(QStringLiteral("Plugin Error: the plug-in ended (%1)")
             .arg(m_current->process.EndDescription()));
}

bool TPlugins::PluginGone()
{
    TPluginProcess &proc = m_current->process;
    if (!proc.OutputEnded() && !proc.HasExited()) {
        return false;
    }
    // Output written just before the end may still be in the pipe. Callers look at the buffer
    // again before they report a failure.
    FillRxBuffer();
    return true;
}

// Never waits for data. False can mean nothing yet, the echo just found, or the end of the answer;
// ExchangeActive turns false only for the last of these.
bool TPlugins::ReceiveRecord(TParsedRecord &record)
{
    if (m_current == nullptr) {
        return false;
    }
    if (m_endSent && TimedOut(m_answerStart)) {
        Fail(TextTimeout);
    }
    if (m_echoPending) {
        bool found = FindWord(PW_ENDCONFIG);
        if (!found && PluginGone()) {
            found = FindWord(PW_ENDCONFIG);
            if (!found) {
                FailEnded();
            }
        }
        if (found) {
            m_echoPending = false;
            return false;
        }
    } else if (m_rxFilled - m_rxConsumed >= 16) {
        // Copied bytewise, since the echo may have ended at any offset and left the records
        // unaligned.
        std::memcpy(&record.head, m_rx + m_rxConsumed, 8);
        std::memcpy(&record.time, m_rx + m_rxConsumed + 8, 8);
        m_rxConsumed += 16;
        if (m_rxScan < m_rxConsumed) {
            m_rxScan = m_rxConsumed;
        }
        m_lastActivity = TickCount32();
        if (record.head == PW_ENDDATA) {
            m_exchangeActive = false;
            m_endSent = false;
            return false;
        }
        // With 10 configuration words and 1000 records sent, the limit is 65536 + 64 * 1010 =
        // 130176 records.
        if (++m_receivedCount > PLUGIN_RECORDS_BASE + PLUGIN_RECORDS_PER_SENT * m_sentCount) {
            Fail(TextTooManyRecords);
        }
        return true;
    } else {
        FillRxBuffer();
        // The size is tested again because PluginGone reads once more and may complete a record. A
        // remainder under 16 bytes counts as a failed exchange.
        if (m_rxFilled - m_rxConsumed < 16 && PluginGone() && m_rxFilled - m_rxConsumed < 16) {
            FailEnded();
        }
        if (m_rxFilled - m_rxConsumed >= 16) {
            return false; // a record has arrived: read on the next call, no time-out
        }
    }
    // Before the end of data the limit runs from the configuration or the last record received;
    // part of a record does not extend it.
    if (!m_endSent && TimedOut(m_lastActivity)) {
        Fail(TextTimeout);
    }
    return false;
}

} // namespace kel
