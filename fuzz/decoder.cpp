// One protocol decoder (KEL_FUZZ_DECODER names it) over arbitrary options and transitions,
// called as the decode pipeline calls it: one transition at a time, then through spans, which
// must give the same records.

#include "decoding/parserman.h"
#include "fuzzkit.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <vector>

using namespace kel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    fuzz::TFuzzInput in(Data, Size);
    std::unique_ptr<Tbaseparser> p = CreateParser(QStringLiteral(KEL_FUZZ_DECODER));
    if (!p)
        std::abort();
    // Options as the parsed signal sets them: row, value index, value.
    struct TOption
    {
        int32_t row;
        int32_t index;
        uint32_t value;
    };
    std::vector<TOption> set;
    const uint32_t options = in.Below(24);
    for (uint32_t i = 0; i < options; ++i) {
        const int32_t row = int32_t(in.Below(12)) - 1;
        const int32_t index = int32_t(in.Below(36));
        set.push_back({row, index, in.Take<uint32_t>()});
    }
    for (const TOption &o : set)
        p->SetOption(o.row, o.index, o.value, 2, 0, 2);
    const uint32_t timeScale = 1 + in.Below(2);
    const int64_t first = in.Take<int32_t>();
    // Transitions: a gap (its top two bits scale it by 1, 2^6, 2^12 or 2^24) and the channels
    // after it.
    struct TEntry
    {
        int64_t time;
        int64_t channels;
    };
    std::vector<TEntry> list;
    int64_t t = first;
    while (in.Left() >= 3) {
        const uint16_t gap = in.Take<uint16_t>();
        static const int Shifts[] = {0, 6, 12, 24};
        t += int64_t(gap & 0x3FFF) << Shifts[gap >> 14];
        list.push_back({t, int64_t(in.Byte())});
    }
    const int64_t last = list.empty() ? first : list.back().time;
    const auto start = [&](Tbaseparser &d) {
        d.SetRunParam(0, 0, timeScale);
        d.SetRunParam(1, 0, uint32_t(first));
        d.SetRunParam(1, 1, uint32_t(uint64_t(first) >> 32));
        d.SetRunParam(2, 0, uint32_t(last));
        d.SetRunParam(2, 1, uint32_t(uint64_t(last) >> 32));
        return d.StartParse();
    };
    if (!start(*p))
        return 0;
    std::vector<TParsedRecord> decoded;
    TParsedRecord samples[PARSE_MAX_RECORDS];
    TParsedRecord frames[PARSE_MAX_RECORDS];
    // The record store keeps decoded records in time order.
    int64_t lastFrame = std::numeric_limits<int64_t>::min();
    for (size_t i = 0; i < list.size(); ++i) {
        int64_t time = list[i].time;
        int64_t channels = list[i].channels;
        const int32_t n =
            p->ParseSamples(i + 1 == list.size(), time, channels, samples, PARSE_MAX_RECORDS);
        if (n < 0 || n > PARSE_MAX_RECORDS)
            std::abort();
        for (int32_t k = 0; k < n; ++k) {
            const int32_t m = p->ParseFrames(samples[k], frames, PARSE_MAX_RECORDS);
            if (m < 0 || m > PARSE_MAX_RECORDS)
                std::abort();
            for (int32_t r = 0; r < m; ++r) {
                if (frames[r].time < lastFrame)
                    std::abort();
                lastFrame = frames[r].time;
            }
            decoded.insert(decoded.end(), frames, frames + m);
        }
    }
    // The span entry point gives the same records, whatever the span length and however
    // often a nearly full record array stops it.
    std::unique_ptr<Tbaseparser> q = CreateParser(QStringLiteral(KEL_FUZZ_DECODER));
    for (const TOption &o : set)
        q->SetOption(o.row, o.index, o.value, 2, 0, 2);
    if (!start(*q))
        std::abort();
    std::vector<TSampleRun> runs;
    for (const TEntry &e : list)
        runs.push_back({e.time, e.channels});
    const int32_t span = 1 + int32_t(Size % 1100);
    const int32_t max = Size % 2 == 0 ? PARSE_SPAN_RECORDS : PARSE_SPAN_RESERVE + int32_t(Size % 7);
    std::vector<TParsedRecord> out(static_cast<size_t>(max));
    size_t at = 0;
    for (size_t from = 0; from < runs.size(); from += size_t(span)) {
        const int32_t count = int32_t(std::min(runs.size() - from, size_t(span)));
        const bool end = from + size_t(count) == runs.size();
        for (int32_t done = 0; done < count;) {
            int32_t written = 0;
            const int32_t n = q->ParseSpan(runs.data() + from + size_t(done), count - done, end,
                                           out.data(), max, written);
            if (n <= 0 || n > count - done || written < 0 || written > max)
                std::abort();
            for (int32_t r = 0; r < written; ++r, ++at) {
                const TParsedRecord &x = out[size_t(r)];
                if (at >= decoded.size() || x.head != decoded[at].head ||
                    x.time != decoded[at].time)
                    std::abort();
            }
            done += n;
        }
    }
    if (at != decoded.size())
        std::abort();
    return 0;
}
