// Plot map texts: compiled into both sequences and played over records of every kind.

#include "fuzzkit.h"
#include "signals/plot.h"

using namespace kel;

// Compiles two plot texts into one map under the same options, steps it through a drawn number of
// records, then reads each sequence back by search, by walks in both directions, by counting and
// by asking record after record. Nothing is compared, so a run fails only by crashing or hanging.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    fuzz::TFuzzInput in(Data, Size);
    const bool reset = in.Bool();
    const uint8_t kind = in.Below(4);
    const uint8_t output = in.Byte();
    const int records = int(in.Below(2000));
    const QString text = in.Text();
    const QString second = in.Text();

    TplotMap map;
    map.SetSequenceCount(2);
    (void)map.Compile(0, text, reset, kind, output);
    (void)map.GetExpectedTokens();
    (void)map.Compile(1, second, reset, kind, output);
    map.ResetPoints(records);
    for (int r = 0; r < records; ++r) {
        const uint8_t step = in.Byte();
        // Bits 0 and 1 give the first argument, bit 2 the second, and a set bit 3 turns the last
        // one off: 0x0D passes 1, 4 and false.
        map.Step(step & 3, step & 4, !(step & 8));
    }
    for (int series = 0; series < 2; ++series) {
        int index = records / 2;
        uint8_t value = 0;
        if (map.FindPoint(series, index, value)) {
            int i = index;
            while (map.NextPoint(i, value)) {
            }
            i = index;
            while (map.PrevPoint(i, value)) {
            }
        }
        int from = 0;
        int to = records;
        (void)map.CountPoints(series, from, value, to);
        for (int r = 0; r < records; ++r)
            (void)map.IsPoint(series, r);
    }
    return 0;
}
