#include "acquisition/Captureman.h"

#include "acquisition/caphiststatus.h"
#include "acquisition/capturefile.h"
#include "core/LAData.h"
#include "core/beep.h"
#include "core/capturescale.h"
#include "core/cfgclass.h"
#include "core/quantitytexts.h"
#include "core/savefile.h"
#include "core/shellglobals.h"
#include "core/timetexts.h"
#include "core/utils_bits.h"
#include "platform/clock.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <bit>
#include <cmath>

namespace kel {

namespace {

constexpr int32_t SaveProgressStep = 4194304;
constexpr int32_t LoadProgressFirst = 1048576;
constexpr int32_t LoadProgressStep = 4194304;
constexpr int32_t MaxHeaderLine = 4096;
constexpr int32_t MaxHeaderLines = 256;
// Position of a capture id that is stored exactly (no gap rounding).
constexpr uint8_t IndexExact = 3;
// Records read and spread per step of the load.
constexpr int32_t LoadBlockEntries = 65536;

QString countText(int64_t N)
{
    QString s;
    FormatCount(true, s, N);
    return s;
}

// What the text part of a capture file says.
struct THeader
{
    int64_t Mask = 0;
    int32_t TF = 0;
    int32_t DF = 0;
    Tcfg Buffer;
    int64_t SampleCount = 0;
};

// True when Mask is one run of channels (or none), with Low its lowest channel.
bool oneRun(int64_t Mask, int32_t &Low)
{
    const uint64_t mask = uint64_t(Mask);
    Low = mask ? std::countr_zero(mask) : 0;
    return (((mask >> Low) + 1) & (mask >> Low)) == 0;
}

// Stored channel bits back to their channels (ScatterBits by Mask), in place.
void SpreadChannelBits(int64_t *States, int32_t N, int64_t Mask)
{
    const uint64_t mask = uint64_t(Mask);
    int32_t low = 0;
    if (oneRun(Mask, low)) {
        // One run of channels: a shift and a mask.
        for (int32_t i = 0; i < N; ++i)
            States[i] = int64_t((uint64_t(States[i]) << low) & mask);
        return;
    }
    const int32_t width = SignificantBits(Mask);
    for (int32_t i = 0; i < N; ++i)
        States[i] = ScatterBits(width, States[i], Mask);
}

// The channel bits of States to the low bits (GatherBits by Mask), into Out.
void GatherChannelBits(const int64_t *States, int32_t N, int64_t Mask, uint64_t *Out)
{
    const uint64_t mask = uint64_t(Mask);
    int32_t low = 0;
    if (oneRun(Mask, low)) {
        for (int32_t i = 0; i < N; ++i)
            Out[i] = (uint64_t(States[i]) & mask) >> low;
        return;
    }
    const int32_t width = SignificantBits(Mask);
    for (int32_t i = 0; i < N; ++i)
        Out[i] = uint64_t(GatherBits(width, States[i], Mask));
}

bool parseInteger(const QString &Text, int64_t &Out)
{
    bool ok = false;
    Out = Text.trimmed().toLongLong(&ok);
    return ok;
}

// Reads and checks the text part; false for anything a capture file cannot hold.
bool readHeader(TCapFileReader &Reader, THeader &Header)
{
    QStringList lines;
    QByteArray line;
    for (int i = 0; i < 3; ++i) {
        if (!Reader.GetText(line, MaxHeaderLine))
            return false;
        lines << QString::fromUtf8(line);
    }
    do {
        if (lines.size() > MaxHeaderLines || !Reader.GetText(line, MaxHeaderLine))
            return false;
        lines << QString::fromUtf8(line);
    } while (!line.isEmpty());

    int64_t tf = 0;
    int64_t df = 0;
    if (!parseInteger(GetCapValue(lines, QStringLiteral("Cmask"), QStringLiteral("0")),
                      Header.Mask) ||
        !parseInteger(GetCapValue(lines, QStringLiteral("TF"), QStringLiteral("0")), tf) ||
        !parseInteger(GetCapValue(lines, QStringLiteral("DF"), QStringLiteral("0")), df) ||
        tf < 0 || tf > 64 || df < 0 || df > 64 || df != CountBits(Header.Mask))
        return false;
    Header.TF = int32_t(tf);
    Header.DF = int32_t(df);
    GetCapSection(lines, QStringLiteral("LABuffer"), Header.Buffer);
    // Every value of the store's header is a number; checked before the store is touched.
    for (const QString &line : Header.Buffer.Lines()) {
        int64_t v = 0;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0 || !parseInteger(line.mid(eq + 1), v))
            return false;
    }
    // A negative count is damage, not an empty capture.
    Header.SampleCount = Header.Buffer.ReadInt64(QStringLiteral("SampleCount"), 0);
    return Header.SampleCount >= 0;
}

} // namespace

bool TCapman::SaveCapture(TLAData *Store, int32_t &LimitFlags, int64_t Id, bool NotSaveableArg,
                          bool Keep, int64_t ChannelMask)
{
    if (Busy || !Store)
        return true;
    CaptureData = Store;
    LimitFlags = 0;
    TLADataBuff *buff = Store->Buffer();
    if (!buff || !HasLocation())
        return true;

    bool isNew = false;
    if (!Keep) {
        Id = -1;
        NotSaveable = NotSaveableArg;
        isNew = true;
    } else {
        NotSaveable = false;
        if (Id < 0) {
            EnforceLimits(LimitFlags);
            // A stale track file must never make a new capture overwrite a stored one.
            Id = std::max(LastId, DB.LastId) + 1;
            isNew = true;
        }
    }

    SetCaptureFileId(Id);
    QSaveFile file(CaptureFilePath);
    if (!file.open(QIODevice::WriteOnly)) {
        caphist::ShowBox(QStringLiteral("Error Saving Capture File: \r") + CaptureFilePath +
                             QStringLiteral("\r\rReason: \r") + file.errorString(),
                         mtInformation);
        return true;
    }

    const int32_t count = std::max(buff->Count, 0);
    const int32_t statusId = CaptureStatusId;
    int32_t barId = 0;
    if (statusId != 0) {
        caphist::StatusValue(statusId, svSaveStart, count);
        caphist::StatusText(statusId, stSaveCaption, QStringLiteral("Compressing Capture Records"));
    } else {
        barId = caphist::OpenStatus(skBar, count, QStringLiteral("Saving Capture info"));
    }
    const int32_t progressId = statusId != 0 ? statusId : barId;
    const uint8_t progressKind = statusId != 0 ? 14 : 0;
    caphist::StatusText(progressId, progressKind,
                        QStringLiteral(" Translated: 0 of ") + countText(count) +
                            QStringLiteral(" Transistions,  Rate: 0/ps\rEstimated Time "
                                           "Remaining: unknown\rElapsed Time: unknown"));

    const int64_t *times = buff->Times();
    const int64_t *states = buff->States();
    const int64_t first = count > 0 ? times[0] : 0;
    const int32_t tf = count > 0 ? SignificantBits(times[count - 1] - first) : 0;
    const int32_t df = CountBits(ChannelMask);

    TCapFileWriter out(file);
    out.PutText("Cmask=" + QByteArray::number(qlonglong(ChannelMask)));
    out.PutText("TF=" + QByteArray::number(tf));
    out.PutText("DF=" + QByteArray::number(df));
    Tcfg header;
    buff->SaveToCfg(header);
    out.PutSection(QStringLiteral("LABuffer"), header);
    out.PutText({});
    caphist::TRecordRate rate;
    // The channel bits are gathered a chunk of records at a time (neighbouring channels, the
    // usual mask, by a mask and a shift); the chunks end at every progress step.
    constexpr int32_t Chunk = 4096;
    std::vector<uint64_t> bits(size_t(std::min(count, Chunk)));
    for (int32_t i = 0; i < count && !out.Failed();) {
        const int32_t n = std::min({Chunk, count - i, SaveProgressStep - i % SaveProgressStep});
        GatherChannelBits(states + i, n, ChannelMask, bits.data());
        out.PutRecords(tf, df, n, times + i, uint64_t(first), bits.data());
        i += n;
        if (i % SaveProgressStep == 0) {
            caphist::StatusValue(progressId, statusId != 0 ? 12 : 0, i);
            caphist::StatusText(progressId, progressKind, rate.Text(i, count));
        }
    }
    // Nothing of a capture that could not be stored in full is kept or counted; the file
    // not committed is discarded and an older one of this id stays.
    QString reason;
    if (!out.Flush() || !CommitSaveFile(file, &reason)) {
        if (reason.isEmpty())
            reason = file.errorString();
        caphist::CloseStatus(barId, 0);
        caphist::ShowBox(QStringLiteral("Error Saving Capture File: \r") + CaptureFilePath +
                             QStringLiteral("\r\rReason: \r") + reason,
                         mtInformation);
        return true;
    }
    if (statusId != 0)
        caphist::StatusText(statusId, stSaveStatus,
                            QStringLiteral("Capture [id #%1] Saved").arg(Id));
    else
        caphist::CloseStatus(barId, 500);

    if (isNew) {
        if (Keep) {
            HistorySize += QFileInfo(CaptureFilePath).size();
            if (Id > DB.LastId)
                DB.Append(Id);
        } else {
            Id = LastId;
        }
        LastId = Id;
        CurrentId = Id;
        StoredCount = DB.StoredCount;
        Position = StoredCount;
        DisplayedId = CurrentId;
    }
    DiscardExists = !Keep;
    Veto = !Keep;
    LimitFlags = FillLimitFlags(Keep);
    return false;
}

bool TCapman::LoadCapture(bool DoBeep, int64_t Id)
{
    const bool discard = Id == -1;
    const bool same = (Id == CurrentId && !Veto) || (Veto && discard);
    TLADataBuff *buff = CaptureData ? CaptureData->Buffer() : nullptr;
    if (Busy || !buff || !HasLocation())
        return false;

    SetCaptureFileId(Id);
    const QString path = CaptureFilePath;
    if (!QFileInfo(path).isFile()) {
        if (!discard)
            caphist::ShowBox(QStringLiteral("File Does Not Exist: \r\r") + path, mtWarning);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        caphist::ShowBox(QStringLiteral("Error Opening File: \r") + path, mtError);
        return false;
    }
    TCapFileReader in(file);
    THeader header;
    const bool readable = readHeader(in, header);
    // Records are there when states are: a capture at one time (TF 0) still has them.
    const bool withRecords = header.SampleCount > 0 && header.DF > 0 && header.Mask != 0;
    const int64_t recordBytes = CapRecordBytes(header.TF, header.DF);
    if (!readable ||
        (withRecords && header.SampleCount > (file.size() - in.Position()) / recordBytes)) {
        // Checked before the store is touched, so a damaged file leaves the capture shown.
        caphist::ShowBox(QStringLiteral("Error reading from: \r") + path, mtError);
        return false;
    }

    // A capture larger than the store is cut to it; the user is told once it is loaded.
    const bool cut = !buff->LoadFromCfg(header.Buffer);
    CaptureDataValid = false;
    const int32_t trigger = buff->TriggerIndex;
    int32_t loaded = 0;
    const int32_t statusId = CaptureStatusId;
    int32_t barId = 0;
    if (withRecords) {
        const int32_t wanted = std::min(buff->Count, buff->Capacity()); // cut to the memory
        buff->Clear();
        int64_t *times = buff->Times();
        int64_t *states = buff->States();
        caphist::TRecordRate rate;
        bool cancelled = false;
        // Block by block up to each progress report, the channel bits spread while the block
        // is still in the cache.
        while (loaded < wanted && !cancelled) {
            const int32_t next =
                loaded < LoadProgressFirst
                    ? LoadProgressFirst
                    : LoadProgressFirst +
                          ((loaded - LoadProgressFirst) / LoadProgressStep + 1) * LoadProgressStep;
            const int32_t n = std::min({next - loaded, wanted - loaded, LoadBlockEntries});
            const int32_t got =
                in.GetRecords(header.TF, header.DF, n, times + loaded, states + loaded);
            SpreadChannelBits(states + loaded, got, header.Mask);
            loaded += got;
            if (got < n)
                break; // the file ended early
            const int32_t done = loaded;
            if (done == LoadProgressFirst && statusId == 0)
                barId = caphist::OpenStatus(skBarCancel, wanted,
                                            QStringLiteral("Loading Compressed Capture Records"));
            if (done >= LoadProgressFirst && (done - LoadProgressFirst) % LoadProgressStep == 0) {
                const int32_t id = statusId != 0 ? statusId : barId;
                cancelled = caphist::StatusValue(id, statusId != 0 ? 12 : 0, done);
                cancelled =
                    caphist::StatusText(id, statusId != 0 ? 14 : 0, rate.Text(done, wanted)) ||
                    cancelled;
            }
        }
        buff->Cursor = loaded;
    } else {
        buff->Clear();
    }
    if (statusId != 0)
        caphist::StatusText(statusId, stSaveStatus,
                            QStringLiteral("Capture [id #%1] Loaded").arg(Id));
    else
        caphist::CloseStatus(barId, 500);
    buff->FinishCapture(trigger, std::max(loaded, 0));
    if (cut && withRecords)
        caphist::ShowBox(QStringLiteral("Capture too large for the memory: \r") + path +
                             QStringLiteral("\r\rOnly the first %1 of %2 transitions were loaded.")
                                 .arg(buff->Count)
                                 .arg(header.SampleCount),
                         mtWarning);

    if (discard || same) {
        if (DoBeep && same)
            Beep();
    }
    if (discard) {
        CurrentId = LastId;
        DisplayedId = CurrentId;
        Position = StoredCount;
    } else {
        CurrentId = Id;
        DisplayedId = Id;
        Position = DB.IdToIndex(IndexExact, false, Id);
    }
    Veto = discard;
    PreviewDisplayed = false;
    CaptureDataValid = buff->Valid;
    return true;
}

} // namespace kel
