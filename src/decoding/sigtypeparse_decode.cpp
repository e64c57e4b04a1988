/*
 * Turns the captured transitions into the signal's stored records. ProcessCapture starts Decode,
 * which empties the store, sets its memory budget and limits, configures the decoder and stores an
 * idle record at the capture's first time. DecodeBuiltIn or DecodePlugin then walks the buffer,
 * passes the decoder's output through StoreRecord and closes with a PREC_END record at the last
 * time read. LoadError is the shared failure state: a non-empty text at the end of Decode drops
 * the records and marks the row as failed.
 */
#include "decoding/sigtypeparse.h"

#include "core/LAData.h"
#include "core/capturescale.h"
#include "core/memutils.h"
#include "core/requestqueue.h"
#include "core/shellglobals.h"
#include "coreui/animateman.h"
#include "decoding/pluginman.h"

#include <array>
#include <cmath>
#include <exception>
#include <vector>

namespace kel {

namespace {
constexpr int64_t kMemoryReserve = 157286400;
constexpr int64_t kMinBudget = 5242880;
constexpr int32_t kPreviewNowLimit = 1000;
constexpr int32_t kProgressStep = 2097152;

// Progress of a run, shown every kProgressStep transitions in the capture-status window or,
// when none is open, in a progress bar of its own.
class TDecodeProgress
{
public:
    // Limit is divided in whole steps first, so a Limit of 5000000 holds 2 steps and each counts
    // 50 percent. Below one step the division would be by zero, hence the fixed factor.
    TDecodeProgress(const QString &Name, int32_t Limit)
        : m_name(Name), m_factor(Limit >= kProgressStep ? 100.0 / (Limit / kProgressStep) : 100.0)
    {}
    // Closes only a bar this object opened, on whichever path the run ends. A copy would close the
    // same bar a second time, so copying is disabled.
    ~TDecodeProgress()
    {
        if (m_own && Animan())
            Animan()->Close(m_own, 0);
    }
    TDecodeProgress(const TDecodeProgress &) = delete;
    TDecodeProgress &operator=(const TDecodeProgress &) = delete;

    void Step(int32_t Index)
    {
        const int32_t block = Index / kProgressStep;
        // The block starts at 0, so a run shorter than one step never opens a bar.
        if (block == m_block)
            return;
        m_block = block;
        TAniman *a = Animan();
        if (!a)
            return;
        const int32_t percent = int32_t(std::lround(block * m_factor));
        if (CaptureStatusId) {
            a->SetValue(CaptureStatusId, svBarPosition, percent, true);
            return;
        }
        if (!m_own) {
            m_own = a->Open(skBar, 0, 100, 0, QString(), QString());
            a->SetText(m_own, stLine, m_name + QStringLiteral(": Decompressing & Decoding"), false);
        }
        a->SetValue(m_own, svPosition, percent, true);
    }

private:
    QString m_name;
    double m_factor;
    int32_t m_block = 0;
    int32_t m_own = 0;
};
} // namespace

void TParsedSignal::ClearData()
{
    Store.Clear();
    ParsedMeasures.fill(TParsedMeasure());
    TSignal::ClearData();
}

bool TParsedSignal::StoreRecord(const TParsedRecord &Record)
{
    return Store.Store(Record, LoadError);
}

void TParsedSignal::ProcessCapture()
{
    // The order of the tests matters: Decode runs only for an enabled signal outside loading, and
    // the message is posted only when it ran and failed. The statistics and measurements below are
    // reset in either case, since they belong to the previous capture.
    if (Enabled && !SignalsLoading && !Decode())
        PostRequest(REQ_PARSERINFO, nullptr, Name + QStringLiteral(": ") + LoadError);
    for (int32_t s = 0; s < 4; ++s)
        ClearStatistics(s);
    ClearMeasurements(0, true);
    ParsedMeasures.fill(TParsedMeasure());
}

// Collects up to kSpan transitions, lets the decoder consume them and stores what it returns
// before collecting more. LastTime follows the last transition read and dates the closing record.
void TParsedSignal::DecodeBuiltIn(const TLADataBuff &Buffer, int32_t Limit, int64_t &LastTime)
{
    // Transitions go to the decoder a span at a time, so its stages run without a call per
    // transition.
    constexpr int32_t kSpan = 1024;
    std::array<TSampleRun, kSpan> runs;
    std::vector<TParsedRecord> records(static_cast<size_t>(PARSE_SPAN_RECORDS));
    int32_t pos = -1;
    int64_t state = 0;
    int64_t time = 0;
    bool atEnd = false;
    bool atLimit = false;
    TDecodeProgress progress(Name, Limit);
    while (!atEnd && !atLimit) {
        int32_t count = 0;
        while (count < kSpan && !atEnd && !atLimit) {
            atEnd = Buffer.IterRuns(pos, state, time, PreParserMask);
            runs[size_t(count++)] = {time, state};
            // Tested after the transition is added, so the one at Limit is still decoded.
            atLimit = pos >= Limit;
        }
        progress.Step(pos);
        LastTime = time;
        for (int32_t done = 0; done < count;) {
            int32_t written = 0;
            // The return value is the number of transitions consumed, which may be fewer than
            // offered; the rest is offered again from done onwards. The records buffer is reused
            // by the next call, so its content has to be stored first.
            const int32_t n = Decoder->ParseSpan(runs.data() + done, count - done, atEnd,
                                                 records.data(), PARSE_SPAN_RECORDS, written);
            for (int32_t k = 0; k < written; ++k)
                if (!StoreRecord(records[size_t(k)]))
                    return;
            // Without progress the loop would offer the same transitions forever.
            if (n <= 0)
                return;
            done += n;
        }
    }
    StoreRecord(TParsedRecord::Make(0, 0, PREC_END, LastTime));
}

// Run parameters are 32 bits wide, so each 64-bit time goes as a low word at index 0 and a high
// word at index 1. StartParse comes last, once the parameters and options are in place.
void TParsedSignal::StartDecoder(const TLADataBuff &Buffer)
{
    const uint64_t first = uint64_t(Buffer.FirstTime);
    const uint64_t last = uint64_t(Buffer.LastTime);
    Decoder->SetRunParam(0, 0, uint32_t(TimeScale));
    Decoder->SetRunParam(1, 0, uint32_t(first));
    Decoder->SetRunParam(1, 1, uint32_t(first >> 32));
    Decoder->SetRunParam(2, 0, uint32_t(last));
    Decoder->SetRunParam(2, 1, uint32_t(last >> 32));
    // Rows up to parsercfghigh belong to the decoder itself; SendPluginConfiguration sends the
    // rows above it.
    for (int32_t row = 0; row <= parsercfghigh && row < OptionCount(); ++row) {
        const TValArray &v = CfgRecords[size_t(row)].values;
        for (int32_t i = 0; i < int32_t(v.size()); ++i)
            Decoder->SetOption(row, i, v[size_t(i)], ParserCfgFwv, ParserFwv,
                               Decoder->optionFormatVersion);
    }
    Decoder->StartParse();
}

void TParsedSignal::SendPluginConfiguration(const TLADataBuff &Buffer)
{
    const uint64_t first = uint64_t(Buffer.FirstTime);
    const uint64_t last = uint64_t(Buffer.LastTime);
    TCfgCmds words{
        PluginRunParamWord(0, 0, uint32_t(TimeScale)), PluginRunParamWord(1, 0, uint32_t(first)),
        PluginRunParamWord(1, 1, uint32_t(first >> 32)), PluginRunParamWord(2, 0, uint32_t(last)),
        PluginRunParamWord(2, 1, uint32_t(last >> 32))};
    for (int32_t row = parsercfghigh + 1; row < OptionCount(); ++row) {
        const TValArray &v = CfgRecords[size_t(row)].values;
        // Plug-in rows are numbered from 0 again: row parsercfghigh + 1 becomes row 0.
        for (int32_t i = 0; i < int32_t(v.size()); ++i)
            words.push_back(PluginOptionWord(row - parsercfghigh - 1, i, v[size_t(i)]));
    }
    // The second argument is the index of the last word, not the count; the five run parameters
    // keep it from being negative.
    RequirePlugins().SendConfiguration(words, int32_t(words.size()) - 1);
}

// While the host's batch is full and still being written, what the plug-in has sent back is
// stored, so neither side waits on the other.
bool TParsedSignal::SendToPlugin(const TParsedRecord &Record)
{
    TPlugins &host = RequirePlugins();
    TParsedRecord in;
    // A refused record is offered again until the host takes it, so the only failure reported is
    // that of storing an answer.
    while (!host.SendRecord(Record))
        if (host.ReceiveRecord(in) && !StoreRecord(in))
            return false;
    return true;
}

// Sends the plug-in either the bare transitions (RAW) or the output of the built-in pre-parser
// mixed with the plug-in channels' transitions. Answers are stored while sending and again after
// the end of data.
void TParsedSignal::DecodePlugin(const TLADataBuff &Buffer, int32_t Limit, int64_t &LastTime)
{
    TPlugins &host = RequirePlugins();
    // A run that ends before the plug-in answered the end of data ends the plug-in, so the
    // next run starts on a clean pipe.
    struct TExchangeGuard
    {
        TPlugins &host;
        ~TExchangeGuard()
        {
            if (host.ExchangeActive())
                host.Kill();
        }
    } guard{host};
    std::array<TParsedRecord, PARSE_MAX_RECORDS> samples;
    int32_t pos = -1;
    int64_t state = 0;
    int64_t time = 0;
    bool atEnd = false;
    TDecodeProgress progress(Name, Limit);
    const bool raw = Decoder->name == QLatin1String("RAW");
    // The plug-in channels' own walk, merged with the pre-parser output in time order.
    int32_t rawPos = -1;
    int64_t rawState = 0;
    int64_t rawTime = 0;
    // No second walk is needed when the main loop already follows the plug-in channels, or when
    // the mask selects none.
    bool rawDone = raw || PluginMask == 0;
    if (!rawDone)
        rawDone = Buffer.IterRuns(rawPos, rawState, rawTime, PluginMask);
    // rawState and rawTime hold the next transition still to be sent, so the current one must go
    // out before the walk moves on.
    auto sendRaw = [&]() {
        if (!SendToPlugin(TParsedRecord::Make(uint64_t(rawState), 0, PREC_SYNC, rawTime)))
            return false;
        rawDone = Buffer.IterRuns(rawPos, rawState, rawTime, PluginMask);
        return true;
    };
    while (!atEnd) {
        atEnd = Buffer.IterRuns(pos, state, time, raw ? PluginMask : PreParserMask);
        progress.Step(pos);
        LastTime = time;
        if (raw) {
            if (!SendToPlugin(TParsedRecord::Make(uint64_t(state), 0,
                                                  atEnd ? PREC_SYNCLAST : PREC_SYNC, time)))
                return;
        } else {
            const int32_t n =
                Decoder->ParseSamples(atEnd, time, state, samples.data(), PARSE_MAX_RECORDS);
            for (int32_t i = 0; i < n; ++i) {
                const TParsedRecord &r = samples[size_t(i)];
                // Transitions at the same time go ahead of the record. For a record at 100 and
                // transitions at 90, 100 and 120, the first two are sent and 120 waits.
                while (!rawDone && rawTime <= r.time)
                    if (!sendRaw())
                        return;
                if (!SendToPlugin(r))
                    return;
            }
        }
        if (pos >= Limit)
            break;
    }
    // Transitions later than the last pre-parser record were not reached by the merge and follow
    // here.
    while (!rawDone)
        if (!sendRaw())
            return;

    bool endSent = false;
    TParsedRecord in;
    // The end mark is retried until accepted, and answers are read on every pass, because the
    // plug-in can still return records for data sent earlier.
    while (host.ExchangeActive()) {
        if (!endSent)
            endSent = host.SendEndOfData();
        if (host.ReceiveRecord(in) && !StoreRecord(in))
            return;
    }
    StoreRecord(TParsedRecord::Make(0, 0, PREC_END, LastTime));
}

// Returns false only when LoadError was set. A signal without a decoder or a valid, filled buffer
// counts as success and keeps an empty store.
bool TParsedSignal::Decode()
{
    if (CaptureStatusId && Animan()) {
        Animan()->SetValue(CaptureStatusId, svBarStart, 100, false);
        Animan()->SetText(CaptureStatusId, stSaveCaption,
                          QStringLiteral("Decompressing & Decoding"), false);
        Animan()->SetText(CaptureStatusId, stInfoLine, QStringLiteral("Updating: ") + Name, true);
    }
    SetParseError(false);
    bool result = true;
    LoadError.clear();
    ClearData();
    const TLADataBuff *buffer = Buffer();
    if (!Decoder || !buffer || !buffer->Valid || buffer->Count < 1)
        return true;

    Store.FormatCount = int32_t(FieldFormats.size());
    Store.RecordLimit = -1;
    int64_t lastTime = buffer->FirstTime;
    try {
        RefreshMemoryInfo();
        // The signed difference may go below zero without wrapping. With 154 MiB available, the
        // reserve of 150 MiB leaves 4 MiB, less than the 5 MiB minimum, so the run stops before
        // decoding.
        Store.Budget = int64_t(MemoryInfo.Status.AvailVirtual) - kMemoryReserve;
        if (Store.Budget < kMinBudget)
            throw EParseOutOfMemory();
        if (Decoder->isPlugin && !RequirePlugins().Select(true, Decoder->pluginName)) {
            LoadError = QStringLiteral("Error loading Plugin: ") + Decoder->pluginName;
            SetParserCfgError(true);
        } else {
            if (Decoder->isPlugin)
                SendPluginConfiguration(*buffer);
            // Needed for plug-ins too, as DecodePlugin runs the same decoder object as pre-parser.
            StartDecoder(*buffer);
            // Limit is the index of the last transition to read, while RecordLimit concerns the
            // stored records. A preview replaces the first by ProcessingLimit, and an immediate
            // preview sets both to kPreviewNowLimit.
            int32_t limit = buffer->Count - 1;
            if (PreviewDecoding) {
                limit = ProcessingLimit;
                Store.RecordLimit = buffer->Count - 1;
                if (ProcessingNow) {
                    limit = kPreviewNowLimit;
                    PreviewProcessedTo = PreviewLimit = kPreviewNowLimit;
                    Store.RecordLimit = kPreviewNowLimit;
                }
            }
            if (StoreRecord(TParsedRecord::Make(0, 0, PREC_FRAMEIDLE, buffer->FirstTime))) {
                if (Decoder->isPlugin)
                    DecodePlugin(*buffer, limit, lastTime);
                else
                    DecodeBuiltIn(*buffer, limit, lastTime);
            }
        }
    } catch (const std::exception &e) {
        LoadError = QString::fromUtf8(e.what());
        Store.MarkLastFailed();
    }

    // Every failure, running out of memory too, frees what the run stored.
    if (!LoadError.isEmpty()) {
        Store.Clear();
        SetParseError(true);
        result = false;
    }
    Store.Trim();
    // Plot points are built from the stored records, so they are outdated after a failed run as
    // well; BuildPlotMap renews them on demand.
    if (HasPlots() && PlotMap())
        PlotMap()->SetNeedsRebuild(true);
    if (CaptureStatusId && Animan())
        Animan()->SetValue(CaptureStatusId, svBarHide, 0, false);
    return result;
}

} // namespace kel
