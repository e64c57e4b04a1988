#include "app/projectcapture.h"

#include "acquisition/capturefile.h"
#include "app/projectio.h"
#include "core/LAData.h"
#include "core/utils_bits.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KEL_HAVE_AVX2_SPLIT 1
#endif

namespace kel {

bool CaptureVectorSplit = true;

namespace {

using bits_detail::Deposit;
using bits_detail::Extract;

// Records between two writes of the embed.
constexpr int32_t ChunkRecords = 32768;

uint64_t readWord(const uint8_t *p)
{
    uint64_t w = 0;
    for (int i = 7; i >= 0; --i)
        w = w << 8 | p[i];
    return w;
}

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

// Packed records of up to 8 bytes on neighbouring channels (Cmask), the common case, in one
// pass: each record is one little-endian word load (In readable TakeSlack bytes past the last),
// its time the low TF bits and its state the bits above, rotated onto the channels. Returns the
// first of the N times below the one before (Previous for the first), N when they all ascend:
// such times are below 2^63, so a difference is negative exactly when a time goes back.
template <int32_t Bytes>
int32_t splitWords(const uint8_t *In, int32_t TF, uint64_t Cmask, int32_t N, int64_t *T, int64_t *S,
                   int64_t Previous)
{
    const uint64_t time = (uint64_t(1) << TF) - 1;
    const int rotate = (TF - std::countr_zero(Cmask)) & 63;
    int64_t back = 0;
    int64_t last = Previous;
#pragma GCC unroll 4
    for (int32_t i = 0; i < N; ++i, In += Bytes) {
        uint64_t v;
        std::memcpy(&v, In, sizeof v);
        const auto t = int64_t(v & time);
        T[i] = t;
        S[i] = int64_t(std::rotr(v, rotate) & Cmask);
        back |= t - last;
        last = t;
    }
    return back < 0 ? firstOutOfOrder(T, N, Previous) : N;
}

using TSplitWords = int32_t (*)(const uint8_t *, int32_t, uint64_t, int32_t, int64_t *, int64_t *,
                                int64_t);

#ifdef KEL_HAVE_AVX2_SPLIT
// splitWords four records at a time: two 16-byte loads of two records each, each record's bytes
// spread to a word of its own; the second load reads 16 - 2 * Bytes bytes past the group, inside
// the slack. The order check subtracts from each time the one before it
// (the last lane of the group before for the first).
template <int32_t Bytes>
__attribute__((target("avx2"))) int32_t splitWordsAvx2(const uint8_t *In, int32_t TF,
                                                       uint64_t Cmask, int32_t N, int64_t *T,
                                                       int64_t *S, int64_t Previous)
{
    alignas(16) int8_t spread[16];
    for (int32_t k = 0; k < 8; ++k) {
        spread[k] = k < Bytes ? int8_t(k) : int8_t(-1);
        spread[8 + k] = k < Bytes ? int8_t(Bytes + k) : int8_t(-1);
    }
    const __m256i bytes =
        _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(spread)));
    const __m256i time = _mm256_set1_epi64x(int64_t((uint64_t(1) << TF) - 1));
    const __m256i channels = _mm256_set1_epi64x(int64_t(Cmask));
    const __m128i down = _mm_cvtsi32_si128(TF);
    const __m128i up = _mm_cvtsi32_si128(std::countr_zero(Cmask));
    __m256i back = _mm256_setzero_si256();
    __m256i before = _mm256_set1_epi64x(Previous); // lane 0: the time before the group
    int32_t i = 0;
    for (; i + 4 <= N; i += 4, In += 4 * Bytes) {
        const __m256i v = _mm256_shuffle_epi8(
            _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(In + 2 * Bytes),
                                reinterpret_cast<const __m128i *>(In)),
            bytes);
        const __m256i t = _mm256_and_si256(v, time);
        const __m256i st =
            _mm256_and_si256(_mm256_sll_epi64(_mm256_srl_epi64(v, down), up), channels);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(T + i), t);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(S + i), st);
        const __m256i rotated = _mm256_permute4x64_epi64(t, _MM_SHUFFLE(2, 1, 0, 3));
        back =
            _mm256_or_si256(back, _mm256_sub_epi64(t, _mm256_blend_epi32(rotated, before, 0x03)));
        before = rotated;
    }
    if (_mm256_movemask_pd(_mm256_castsi256_pd(back)) != 0)
        return firstOutOfOrder(T, N, Previous);
    const int32_t bad =
        splitWords<Bytes>(In, TF, Cmask, N - i, T + i, S + i, i > 0 ? T[i - 1] : Previous);
    return i + bad;
}
#endif

// The one-pass split for the fields, nullptr when it does not apply (records past 8 bytes,
// channels apart).
TSplitWords wordSplitFor(const TCaptureFields &Fields)
{
    const auto mask = uint64_t(Fields.Cmask);
    if (mask == 0 || Fields.TF + Fields.DF > 64)
        return nullptr;
    const uint64_t run = mask >> std::countr_zero(mask);
    if ((run & (run + 1)) != 0)
        return nullptr;
    static constexpr TSplitWords bySize[] = {splitWords<1>, splitWords<2>, splitWords<3>,
                                             splitWords<4>, splitWords<5>, splitWords<6>,
                                             splitWords<7>, splitWords<8>};
#ifdef KEL_HAVE_AVX2_SPLIT
    static constexpr TSplitWords bySizeAvx2[] = {
        splitWordsAvx2<1>, splitWordsAvx2<2>, splitWordsAvx2<3>, splitWordsAvx2<4>,
        splitWordsAvx2<5>, splitWordsAvx2<6>, splitWordsAvx2<7>, splitWordsAvx2<8>};
    static const bool avx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2") != 0);
    if (avx2 && CaptureVectorSplit)
        return bySizeAvx2[Fields.RecordBytes() - 1];
#endif
    return bySize[Fields.RecordBytes() - 1];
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

    static_assert(TProjectInput::TakeSlack >= int32_t(CapRecordSlack));
    int64_t *times = Buffer.Times();
    int64_t *states = Buffer.States();
    const TSplitWords split = Layout == TCaptureLayout::Packed ? wordSplitFor(Fields) : nullptr;
    const auto mask = uint64_t(Fields.Cmask);
    int32_t done = 0;
    bool cancelled = false;
    while (done < Count) {
        // The records held by the input, up to the next progress call.
        const int64_t want =
            std::min<int64_t>(Count - done, CaptureProgressRecords - done % CaptureProgressRecords);
        int64_t got = 0;
        const uint8_t *records = In.Take(want * size, size, got);
        if (!records) {
            Buffer.Clear();
            Error = QStringLiteral("The capture was not restored: the file ends early.");
            return TCaptureRestore::Refused;
        }
        const auto n = int32_t(got / size);
        int64_t *t = times + done;
        int64_t *st = states + done;
        const int64_t previous = done > 0 ? t[-1] : 0;
        int32_t bad = n;
        if (split) {
            bad = split(records, Fields.TF, mask, n, t, st, previous);
        } else if (Layout == TCaptureLayout::Packed) {
            SplitCapRecords(records, Fields.TF, Fields.DF, size_t(n), t, st);
            depositStates(st, n, mask);
        } else {
            const uint8_t *p = records;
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
        if (!split)
            bad = firstOutOfOrder(t, n, previous);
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
