// Command-line companion of compare_sigrok.sh: writes the benchmark traffic as raw samples
// (one byte of eight channels per sample) and decodes such a file with our decoders. decode_s
// times the decoders alone (best of three runs); total_s adds reading the samples, the three
// runs and making the value texts.
//   bench_decodefile gen <proto> <samples.bin> <sent.txt> <transitions>
//   bench_decodefile decode <proto> <samples.bin> <decoded.txt>
// with proto one of uart, i2c, state, spi, i2s, can, sync.
#include "traffic_buses.h"

#include <chrono>
#include <fstream>
#include <iostream>

using namespace kel::bench;

namespace {

TTraffic Make(const std::string &proto, size_t n)
{
    if (IsBusProto(proto)) {
        return MakeBusTraffic(proto, n);
    }
    return proto == "uart"  ? MakeUartTraffic(n)
           : proto == "i2c" ? MakeI2CTraffic(n)
                            : MakeStateTraffic(n);
}

void WriteLines(const std::string &path, const std::vector<std::string> &lines)
{
    std::ofstream out(path);
    for (const std::string &l : lines) {
        out << l << '\n';
    }
}

int Generate(const std::string &proto, const std::string &bin, const std::string &sent, size_t n)
{
    const TTraffic t = Make(proto, n);
    std::ofstream out(bin, std::ios::binary);
    std::vector<char> buf;
    for (size_t i = 0; i + 1 < t.transitions.size(); ++i) {
        buf.assign(size_t(t.transitions[i + 1].time - t.transitions[i].time),
                   char(t.transitions[i].channels));
        out.write(buf.data(), std::streamsize(buf.size()));
    }
    const char last = char(t.transitions.back().channels);
    out.write(&last, 1);
    WriteLines(sent, t.sent);
    std::cout << "transitions " << t.transitions.size() << " samples "
              << t.transitions.back().time + 1 << "\n";
    return 0;
}

int Decode(const std::string &proto, const std::string &bin, const std::string &decoded)
{
    const auto t0 = std::chrono::steady_clock::now();
    std::ifstream in(bin, std::ios::binary);
    const std::vector<char> samples((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (samples.empty()) {
        std::cerr << "no samples in " << bin << "\n";
        return 1;
    }
    std::vector<TTransition> list;
    list.push_back({0, uint8_t(samples[0])});
    for (size_t i = 1; i < samples.size(); ++i) {
        if (samples[i] != samples[i - 1]) {
            list.push_back({int64_t(i), uint8_t(samples[i])});
        }
    }
    if (list.back().time != int64_t(samples.size() - 1)) {
        list.push_back({int64_t(samples.size() - 1), uint8_t(samples.back())});
    }
    // Decoding alone keeps the final records (room reserved beforehand); they become the
    // value texts after the clock stops.
    // The best of three runs, each with a new decoder: the first run alone also pays for the
    // first touch of the records' memory.
    std::vector<kel::TParsedRecord> kept;
    kept.reserve(list.size());
    const auto keep = [&kept](const kel::TParsedRecord &r) { kept.push_back(r); };
    size_t records = 0;
    double decodeS = 0;
    for (int run = 0; run < 3; ++run) {
        kept.clear();
        const auto t1 = std::chrono::steady_clock::now();
        records = IsBusProto(proto) ? RunDecode(*MakeBusDecoder(proto), list, keep)
                                    : RunDecode(*MakeDecoder(proto), list, keep);
        const auto t2 = std::chrono::steady_clock::now();
        const double s = std::chrono::duration<double>(t2 - t1).count();
        decodeS = run == 0 ? s : std::min(decodeS, s);
    }
    std::vector<std::string> tokens;
    if (IsBusProto(proto)) {
        TBusTokenizer sink(proto);
        for (const kel::TParsedRecord &r : kept)
            sink(r);
        tokens = std::move(sink.tokens);
    } else {
        TTokenizer sink(proto);
        for (const kel::TParsedRecord &r : kept)
            sink(r);
        tokens = std::move(sink.tokens);
    }
    const auto t3 = std::chrono::steady_clock::now();
    WriteLines(decoded, tokens);
    const double totalS = std::chrono::duration<double>(t3 - t0).count();
    std::cout << "transitions " << list.size() << " records " << records << " decode_s " << decodeS
              << " total_s " << totalS << "\n";
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> a(argv + 1, argv + argc);
    if (a.size() == 5 && a[0] == "gen") {
        return Generate(a[1], a[2], a[3], std::stoul(a[4]));
    }
    if (a.size() == 4 && a[0] == "decode") {
        return Decode(a[1], a[2], a[3]);
    }
    std::cerr << "usage: bench_decodefile gen <proto> <samples.bin> <sent.txt> <transitions>\n"
                 "       bench_decodefile decode <proto> <samples.bin> <decoded.txt>\n"
                 "proto: uart, i2c, state, spi, i2s, can, sync\n";
    return 2;
}
