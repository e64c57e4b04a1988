#include "app/projectcapture.h"

#include "acquisition/capturefile.h"
#include "app/projectio.h"
#include "core/LAData.h"
#include "core/utils_bits.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace kel {

namespace {

using bits_detail::Deposit;
using bits_detail::Extract;

uint64_t readWord(const uint8_t *p)
{
    uint64_t w = 0;
    for (int i = 7; i >= 0; --i)
        w = w << 8 | p[i];
    return w;
}

// Records are read in chunks so the check of the time order needs no second pass.
constexpr int32_t ChunkRecords = 32768;

// The gathered channel bits of N states put back on the channels of Mask; a mask of
// neighbouring channels (the common case) is a shift.
void depositStates(int64_t *States, int32_t N, uint64_t Mask)
{
    if (Mask == 0)
        return;
    const int shift = std::countr_zero(Mask);
    const uint64_t run = Mask >> shift;
    if ((run & (run + 1)) == 0) {
        for (int32_t i = 0; i < N; ++i)
            States[i] = int64_t(uint64_t(States[i]) << shift);
        return;
    }
    for (int32_t i = 0; i < N; ++i)
        States[i] = int64_t(Deposit(uint64_t(States[i]), Mask));
}

// The first of N times that is negative or below the one before (Previous for the first);
// N when they all ascend.
int32_t firstOutOfOrder(const int64_t *Times, int32_t N, int64_t Previous)
{
    constexpr int32_t Block = 64;
    int32_t i = 0;
    for (; i + Block <= N; i += Block) {
        bool bad = Times[i] < Previous || Times[i] < 0;
        for (int32_t k = 1; k < Block; ++k)
            bad |= Times[i + k] < Times[i + k - 1];
        if (bad)
            break;
        Previous = Times[i + Block - 1];
    }
    for (; i < N; ++i) {
        if (Times[i] < 0 || Times[i] < Previous)
            return i;
        Previous = Times[i];
    }
    return N;
}

} // namespace

TCaptureFields TCaptureFields::For(const TLADataBuff *Buffer, int64_t UsedChannels)
{
    TCaptureFields f;
    uint64_t mask = uint64_t(UsedChannels);
    if (Buffer && Buffer->Count > 0) {
        // A channel low throughout reads back the same without its bits; any other one is kept
        // whether or not a signal shows it.
        const int64_t *states = Buffer->States();
        for (int64_t i = 0; i < Buffer->Count; ++i)
            mask |= uint64_t(states[i]);
        f.TF = SignificantBits(
            int64_t(uint64_t(Buffer->GetTime(Buffer->Count - 1)) - uint64_t(Buffer->GetTime(0))));
    }
    f.Cmask = int64_t(mask);
    f.DF = CountBits(f.Cmask);
    return f;
}

bool TCaptureFields::Valid() const
{
    return TF >= 1 && TF <= 64 && DF >= 1 && DF <= 64 && DF == CountBits(Cmask);
}

int32_t TCaptureFields::RecordBytes() const
{
    const int32_t q = TF / 8;
    const int32_t r = TF % 8;
    const int32_t d = r > 0 ? DF - (8 - r) : DF;
    return q + (r > 0 ? 1 : 0) + (d > 0 ? (d + 7) / 8 : 0);
}

void PackCaptureRecord(const TCaptureFields &Fields, uint64_t Time, int64_t State, uint8_t *Out)
{
    const int32_t q = Fields.TF / 8;
    const int32_t r = Fields.TF % 8;
    uint64_t s = Extract(uint64_t(State), uint64_t(Fields.Cmask));
    int32_t p = 0;
    for (int32_t i = 0; i < q; ++i)
        Out[p++] = uint8_t(Time >> (8 * i));
    int32_t d = Fields.DF;
    if (r > 0) {
        const uint8_t timeBits = uint8_t((Time >> (8 * q)) & ((1u << r) - 1));
        Out[p++] = uint8_t(timeBits | uint8_t(s << r));
        s >>= 8 - r;
        d -= 8 - r;
    }
    for (; d > 0; d -= 8) {
        Out[p++] = uint8_t(s);
        s >>= 8;
    }
}

void UnpackCaptureRecord(const TCaptureFields &Fields, const uint8_t *In, uint64_t &Time,
                         int64_t &State)
{
    const int32_t q = Fields.TF / 8;
    const int32_t r = Fields.TF % 8;
    const int32_t k = r > 0 ? 8 - r : 0;
    uint64_t t = 0;
    int32_t p = 0;
    for (int32_t i = 0; i < q; ++i)
        t |= uint64_t(In[p++]) << (8 * i);
    uint64_t low = 0;
    if (r > 0) {
        const uint8_t b = In[p++];
        t |= uint64_t(b & ((1u << r) - 1)) << (8 * q);
        low = b >> r;
    }
    uint64_t s = 0;
    const int32_t d = Fields.DF - k;
    for (int32_t i = 0; d > 0 && i < (d + 7) / 8; ++i)
        s |= uint64_t(In[p++]) << (8 * i);
    if (k > 0)
        s = k < 64 ? (s << k) | low : low;
    if (Fields.DF < 64)
        s &= (uint64_t(1) << Fields.DF) - 1;
    Time = t;
    State = int64_t(Deposit(s, uint64_t(Fields.Cmask)));
}

bool EmbedCapture(TProjectOutput &Out, const TLADataBuff *Buffer, const TCaptureFields &Fields,
                  const TCaptureProgress &Progress)
{
    if (!Buffer || Buffer->Count <= 0 || Fields.Empty())
        return true;
    const int64_t n = Buffer->Count;
    const int32_t size = Fields.RecordBytes();
    const uint64_t first = uint64_t(Buffer->GetTime(0));
    const int64_t *times = Buffer->Times();
    const int64_t *states = Buffer->States();
    std::vector<uint8_t> chunk(size_t(size) * ChunkRecords + sizeof(uint64_t));
    // A record of up to 64 bits is its little-endian word, stored whole (the bytes past the
    // record are the next one's); neighbouring channels are gathered by a shift and a mask.
    const auto mask = uint64_t(Fields.Cmask);
    const int shift = mask != 0 ? __builtin_ctzll(mask) : 0;
    const uint64_t low = mask >> shift;
    const bool neighbouring = (low & (low + 1)) == 0;
    const bool word = Fields.TF < 64 && Fields.TF + Fields.DF <= 64;
    const uint64_t timeMask = word ? (uint64_t(1) << Fields.TF) - 1 : 0;
    for (int64_t i = 0; i < n;) {
        const int64_t end = std::min(n, i + ChunkRecords);
        uint8_t *p = chunk.data();
        if (word) {
            for (; i < end; ++i, p += size) {
                const auto state = uint64_t(states[i]);
                const uint64_t s = neighbouring ? (state >> shift) & low : Extract(state, mask);
                const uint64_t v = ((uint64_t(times[i]) - first) & timeMask) | (s << Fields.TF);
                std::memcpy(p, &v, sizeof v);
            }
        } else {
            for (; i < end; ++i, p += size)
                PackCaptureRecord(Fields, uint64_t(times[i]) - first, states[i], p);
        }
        Out.WriteBytes(chunk.data(), p - chunk.data());
        if (Progress && i % CaptureProgressRecords == 0 && i < n && !Progress(i, n))
            return false;
    }
    return true;
}

TCaptureRestore RestoreCapture(TProjectInput &In, TLADataBuff &Buffer, TCaptureLayout Layout,
                               const TCaptureFields &Fields, int32_t Count, int32_t Trigger,
                               QString &Error, const TCaptureProgress &Progress)
{
    Buffer.Clear();
    // What the writer leaves without records: no channels in use, or every transition at
    // one time. Any other empty field is damage.
    const bool noRecords = (Fields.Cmask == 0 && Fields.DF == 0) ||
                           (Fields.TF == 0 && Fields.DF == CountBits(Fields.Cmask));
    if (Count <= 0 || (Layout == TCaptureLayout::Packed && Fields.Empty() && noRecords))
        return TCaptureRestore::None;
    if (Layout == TCaptureLayout::Packed && !Fields.Valid()) {
        Error = QStringLiteral("The capture was not restored: invalid record layout "
                               "(TF=%1, DF=%2, Cmask=%3).")
                    .arg(Fields.TF)
                    .arg(Fields.DF)
                    .arg(Fields.Cmask);
        return TCaptureRestore::Refused;
    }
    const int32_t size = Layout == TCaptureLayout::Packed   ? Fields.RecordBytes()
                         : Layout == TCaptureLayout::Word18 ? 8
                                                            : 16;
    const int64_t need = int64_t(Count) * size;
    if (In.BytesLeft() < need || Count > Buffer.Capacity()) {
        Error = QStringLiteral("The capture was not restored: the file holds %1 of the %2 "
                               "bytes its %3 records need.")
                    .arg(std::min(In.BytesLeft(), need))
                    .arg(need)
                    .arg(Count);
        return TCaptureRestore::Refused;
    }

    std::vector<uint8_t> chunk(size_t(size) * ChunkRecords + CapRecordSlack);
    int64_t *times = Buffer.Times();
    int64_t *states = Buffer.States();
    int32_t done = 0;
    bool cancelled = false;
    while (done < Count) {
        const int32_t n = std::min(ChunkRecords, Count - done);
        if (!In.ReadBytes(chunk.data(), int64_t(n) * size)) {
            Buffer.Clear();
            Error = QStringLiteral("The capture was not restored: the file ends early.");
            return TCaptureRestore::Refused;
        }
        int64_t *t = times + done;
        int64_t *st = states + done;
        if (Layout == TCaptureLayout::Packed) {
            SplitCapRecords(chunk.data(), Fields.TF, Fields.DF, size_t(n), t, st);
            depositStates(st, n, uint64_t(Fields.Cmask));
        } else {
            const uint8_t *p = chunk.data();
            for (int32_t i = 0; i < n; ++i, p += size) {
                if (Layout == TCaptureLayout::Word18) {
                    const uint64_t w = readWord(p);
                    st[i] = int64_t(w & 0x3FFFF);
                    t[i] = int64_t(w >> 18);
                } else {
                    t[i] = int64_t(readWord(p));
                    st[i] = int64_t(readWord(p + 8));
                }
            }
        }
        const int32_t bad = firstOutOfOrder(t, n, done > 0 ? t[-1] : 0);
        if (bad < n) {
            Buffer.Clear();
            Error = QStringLiteral("The capture was not restored: the times of record %1 "
                                   "do not ascend.")
                        .arg(done + bad);
            return TCaptureRestore::Refused;
        }
        done += n;
        if (Progress && done % CaptureProgressRecords == 0 && done < Count &&
            !Progress(done, Count)) {
            cancelled = true;
            break;
        }
    }
    Buffer.Cursor = done;
    Buffer.FinishCapture(std::min(Trigger, done - 1), done);
    return cancelled ? TCaptureRestore::Cancelled : TCaptureRestore::Restored;
}

} // namespace kel
