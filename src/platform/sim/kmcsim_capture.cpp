// The stimulus of the simulated third-generation analysers and its upload records.

#include "platform/sim/kmcsim.h"

#include "platform/sim/simtrigger.h"

#include <algorithm>
#include <bit>

namespace kel {

namespace {

const char serialText[] = "Kelmorat\r\n";
constexpr int64_t bitSamples = 32;
constexpr int64_t frameBits = 12; // start, 8 data, stop, two idle

bool serialLine(int64_t N)
{
    const int64_t bit = N / bitSamples;
    const int64_t frame = bit / frameBits;
    const int64_t pos = bit % frameBits;
    if (pos == 0)
        return false;
    if (pos > 8)
        return true;
    const auto c = static_cast<uint8_t>(serialText[frame % (sizeof serialText - 1)]);
    return (c >> (pos - 1)) & 1;
}

struct TRun
{
    uint64_t Value = 0;
    int64_t Length = 0;
    bool Trigger = false;
};

} // namespace

TSimKmcBuffer SimKmcBufferWords(const std::vector<uint16_t> &Words, size_t At)
{
    // Four one-hot words per value, the most significant nibble first.
    const auto value = [&](size_t From, uint32_t &Out) {
        Out = 0;
        for (size_t i = From; i < From + 4; ++i) {
            const uint16_t w = Words[i];
            if (w == 0 || (w & (w - 1)) != 0)
                return false;
            Out = Out << 4 | static_cast<uint32_t>(std::countr_zero(w));
        }
        return true;
    };
    TSimKmcBuffer b;
    uint32_t buffer = 0, prefill = 0;
    if (Words.size() >= At + 8 && value(At, buffer) && value(At + 4, prefill) && buffer > 0 &&
        prefill <= buffer) {
        b.Buffer = buffer;
        b.Prefill = prefill;
    }
    return b;
}

uint64_t SimKmcStimulus(int64_t N)
{
    return static_cast<uint64_t>((N / 16) & 0xFF) | (serialLine(N) ? 1ULL << 8 : 0);
}

void TSimKmcAnalyser::capture()
{
    m_haveData = true;
    if (m_scripted) {
        m_records = m_scripted->first;
        m_triggerBack = m_scripted->second;
        m_scripted.reset();
        return;
    }
    const TSimKmcImageMode *im = imageMode();
    const int channels = im ? im->Channels : 36;
    const bool wide = im && im->Wide;
    const uint64_t mask = channels >= 64 ? ~0ULL : (1ULL << channels) - 1;
    const int half = m_model.Format == TSimKmcFormat::Records24 ? 9 : 18;
    // The KMC50's configuration starts with a seven-word header.
    const size_t offset = m_model.ProductId == 0x1007 ? 7 : 0;
    const TSimKmcBuffer buffer = SimKmcBufferWords(m_words, offset + SimTriggerWords);
    const int64_t full = wide ? SimKmcWindow / 2 : SimKmcWindow;
    const int64_t count = std::max<int64_t>(2, full * buffer.Buffer / SimKmcFullBuffer);
    int64_t trigger = std::clamp<int64_t>(count * buffer.Prefill / buffer.Buffer, 0, count - 1);
    m_noTrigger = false;
    if (TriggerFromConfig) {
        const int64_t per = wide ? 2 : 1;
        const int64_t fired =
            SimFirstTrigger(m_words, offset, trigger * per, count * per,
                            [mask](int64_t n) { return SimKmcStimulus(n) & mask; });
        m_noTrigger = fired < 0;
        trigger = fired < 0 ? -1 : fired / per;
    }

    std::vector<TRun> runs;
    for (int64_t i = 0; i < count; ++i) {
        uint64_t v;
        bool split = false;
        if (wide) {
            const uint64_t l = SimKmcStimulus(2 * i) & mask;
            const uint64_t h = SimKmcStimulus(2 * i + 1) & mask;
            v = h << half | l;
            split = l != h;
        } else {
            v = SimKmcStimulus(i) & mask;
        }
        // A record whose two samples differ is never stretched into a run.
        if (runs.empty() || split || runs.back().Value != v || i == trigger) {
            runs.push_back({v, 1, i == trigger});
        } else {
            ++runs.back().Length;
        }
    }

    m_records.clear();
    m_triggerBack = 0;
    for (size_t k = runs.size(); k-- > 0;) {
        const uint64_t n = static_cast<uint64_t>(k > 0 ? runs[k - 1].Length : 1) - 1;
        const TRun &run = runs[k];
        if (m_model.Format == TSimKmcFormat::Records24) {
            m_records.push_back((n & 0xFFFF) | (n <= 0xFFFF ? 0x10000 : 0));
            if (n > 0xFFFF)
                m_records.push_back((n >> 16) & 0x3FFFF);
            m_records.push_back(run.Value | (run.Trigger ? 0x800000 : 0));
        } else {
            m_records.push_back(n);
            m_records.push_back(run.Value);
            if (run.Trigger)
                m_triggerBack = static_cast<uint32_t>(m_records.size());
        }
    }
}

void TSimKmcAnalyser::startUpload(uint32_t Count)
{
    m_upload.clear();
    m_uploadPos = 0;
    if (!m_haveData)
        return;
    std::vector<uint64_t> records;
    if (m_model.Format == TSimKmcFormat::Pairs36) {
        records.assign(4, 0);
        records.insert(records.end(), m_records.begin(), m_records.end());
        records.resize(records.size() + 2 + (records.size() & 1), 0);
        Count *= 2;
    } else {
        records = m_records;
    }
    const size_t n = std::min<size_t>(Count, records.size());
    if (m_model.Format == TSimKmcFormat::Pairs36) {
        for (size_t i = 0; i + 1 < n; i += 2) {
            const uint64_t a = records[i] & 0xFFFFFFFFFULL;
            const uint64_t b = records[i + 1] & 0xFFFFFFFFFULL;
            const uint8_t bytes[9] = {static_cast<uint8_t>(a >> 28),
                                      static_cast<uint8_t>(a >> 20),
                                      static_cast<uint8_t>(a >> 12),
                                      static_cast<uint8_t>(a >> 4),
                                      static_cast<uint8_t>((a & 0xF) << 4 | (b >> 32 & 0xF)),
                                      static_cast<uint8_t>(b >> 24),
                                      static_cast<uint8_t>(b >> 16),
                                      static_cast<uint8_t>(b >> 8),
                                      static_cast<uint8_t>(b)};
            m_upload.append(reinterpret_cast<const char *>(bytes), 9);
        }
        return;
    }
    const int width = m_model.Format == TSimKmcFormat::Records24 ? 3 : 5;
    for (size_t i = 0; i < n; ++i)
        for (int b = width - 1; b >= 0; --b)
            m_upload.append(static_cast<char>(records[i] >> (8 * b)));
}

} // namespace kel
