// Writes the generated seed inputs of the fuzz harnesses: decoder traffic from the test
// encoders and fifth-generation streams from the simulator's encoder, in the layouts the
// harnesses read. Usage: mkseeds <fuzz/corpus folder>

#include "../fuzzkit.h"
#include "acquisition/Captureman.h"
#include "acquisition/kmaif.h"
#include "acquisition/kmcmodels.h"
#include "core/LAData.h"
#include "core/NotifyListClass.h"
#include "core/cfgclass.h"
#include "coreui/formpos.h"
#include "decoding/encoders.h"
#include "decoding/encoders_can.h"
#include "decoding/encoders_clocked.h"
#include "decoding/sigtypeparse.h"
#include "platform/sim/kmestream.h"
#include "signals/SignalMan.h"
#include "signals/marker.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace kel;
using namespace kel::test;

namespace {

// Builds seed files by running sample data through encoders and the engine's own save code, and
// stores the result behind the values a harness draws first. Most writers collect a file in a byte
// buffer and write it in one go; capture files are instead copied out of a temporary history
// folder. The buffered files carry no field tags, so a reader depends on order and width alone.
class TSeed
{
public:
    // Appends the value's bytes as they lie in memory, so the type sets the field width and the
    // machine sets the byte order. Callers cast to fix the width: uint8_t(1) adds one byte,
    // uint32_t(1) adds four.
    template <class T> void Put(T v)
    {
        const auto *p = reinterpret_cast<const uint8_t *>(&v);
        bytes.insert(bytes.end(), p, p + sizeof(T));
    }
    void Write(const std::string &Path) const
    {
        std::ofstream f(Path, std::ios::binary);
        f.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::vector<uint8_t> bytes;
};

// decoder.cpp: option count, options, time scale, first time, then (gap, channels) pairs.
void WriteTraffic(const std::string &Path, const Transitions &List,
                  const std::vector<std::array<uint32_t, 3>> &Options = {})
{
    TSeed s;
    s.Put(uint32_t(Options.size()));
    for (const auto &o : Options) {
        s.Put(o[0] + 1);
        s.Put(o[1]);
        s.Put(o[2]);
    }
    s.Put(uint32_t(0));
    // The first time is stored whole, so the first pair's gap is zero.
    s.Put(int32_t(List.empty() ? 0 : List.front().time));
    for (size_t i = 0; i < List.size(); ++i) {
        int64_t gap = i == 0 ? 0 : List[i].time - List[i - 1].time;
        static const int Shifts[] = {0, 6, 12, 24};
        int k = 0;
        while (k < 3 && gap >> Shifts[k] > 0x3FFF)
            ++k;
        // The low 14 bits hold the gap shifted right by 0, 6, 12 or 24, and the top two bits say
        // which. A gap of 100000 is too large unshifted; 100000 >> 6 is 1562, so the word is 1562
        // | 1 << 14 = 17946 and the lowest six bits are lost. A gap too large even for the last
        // shift is capped.
        s.Put(uint16_t(std::min<int64_t>(gap >> Shifts[k], 0x3FFF) | k << 14));
        s.Put(uint8_t(List[i].channels));
    }
    s.Write(Path);
}

void WriteDecoderSeeds(const std::string &Dir)
{
    UartEncoder uart(8680.6, {});
    for (uint32_t c : {0x55u, 0x00u, 0xFFu, 0x41u})
        uart.Char(c);
    uart.Break(12);
    WriteTraffic(Dir + "/uart", uart.Finish());

    I2CEncoder i2c;
    i2c.Start();
    i2c.Byte(0xA0);
    i2c.Byte(0x12, true);
    i2c.RepeatedStart();
    // 0xA0 and 0xA1 are the same I2C address, 0x50, with the read bit clear and then set.
    i2c.Byte(0xA1);
    i2c.Stop();
    WriteTraffic(Dir + "/i2c", i2c.Finish());

    SpiEncoder spi(0);
    spi.Select(true);
    spi.Transfer(0xA5, 0x3C, 8);
    spi.Transfer(0x0F, 0xF0, 8);
    spi.Select(false);
    WriteTraffic(Dir + "/spi", spi.Finish());

    I2sEncoder i2s(16);
    i2s.Frame(0x1234, 0xFEDC, 16);
    i2s.Frame(0x8000, 0x0001, 16);
    WriteTraffic(Dir + "/i2s", i2s.Finish());

    StateEncoder states;
    for (int64_t v : {0x2, 0x6, 0xE, 0x4})
        states.State(0xE, v);
    WriteTraffic(Dir + "/states", states.Finish());

    CanEncoder can(2000);
    can.Recessive(11);
    can.Frame({0x123, false, false, 2, {0xDE, 0xAD}});
    can.Frame({0x1ABCDE, true, false, 1, {0x7F}});
    WriteTraffic(Dir + "/can", can.Finish());

    WriteTraffic(Dir + "/random", RandomLineTraffic(7, 120, 3000));
}

// stream5.cpp: mode, preview, skip, capacity, keep-the-ring flag, block size, stream.
void WriteStreamSeeds(const std::string &Dir)
{
    using TEncode = std::vector<uint8_t> (*)(const TKMESamples &, int32_t);
    const TEncode encoders[] = {EncodeKMEStream18, EncodeKMEStream9, EncodeKMEStream4};
    // One mask per encoder, as wide as its channel count: 18, 9 and 4 bits. The modes follow the
    // order of the decoder table in stream5.cpp.
    const uint32_t masks[] = {0x3FFFF, 0x1FF, 0xF};
    const int64_t gaps[] = {8, 1, 2, 40, 3, 1 << 20, 2, 1, 4, (int64_t(1) << 28) + 5, 2, 9};
    for (uint32_t mode = 0; mode < 3; ++mode) {
        TKMESamples samples;
        int64_t t = 0;
        for (int i = 0; i < 24; ++i) {
            samples.push_back({t, uint32_t(i * 0x9E3779B9u) & masks[mode]});
            t += mode == 1 ? 2 * gaps[i % 12] : gaps[i % 12]; // 9 channels: see the encoder
        }
        const std::vector<uint8_t> stream = encoders[mode](samples, 12);
        TSeed s;
        s.Put(mode);
        s.Put(uint8_t(mode == 1));
        // The harness subtracts 2 from this value, so nothing is skipped; it adds the next one to
        // 512, which gives a capacity of 1024.
        s.Put(uint32_t(2));
        s.Put(uint32_t(512));
        s.Put(uint8_t(1));
        s.Put(uint32_t(100));
        s.bytes.insert(s.bytes.end(), stream.begin(), stream.end());
        s.Write(Dir + "/mode" + std::to_string(mode));
    }
}

// capfile.cpp takes a whole capture file; trackfile.cpp the file names of the folder, then a
// track file.
void WriteHistorySeeds(const std::string &Dir)
{
    QTemporaryDir temp;
    TCapman man;
    man.LoadFromCfg(Tcfg(), temp.path() + QStringLiteral("/proj.kmdat"), true,
                    QStringLiteral("$5A3C1001-$00"));
    TLAData data(2000000);
    TLADataBuff *buff = data.CreateBuffer(DeviceIdKMCFirst);
    // Saves a capture of N entries, Step apart from -100 on, with the trigger at entry N / 2, and
    // returns the path of the stored file. The path relies on SaveCapture leaving CurrentId at the
    // new capture. For N 24 and Step 7 the times run to 61 and the trigger is at -16.
    auto save = [&](int32_t N, int64_t Step, int64_t Mask) {
        buff->SetCapacity(N);
        buff->Clear();
        for (int32_t i = 0; i < N; ++i)
            buff->Append(i * Step - 100, int64_t(i) * 0x9E3779B97F4A7C15);
        buff->FinishCapture(N / 2, N);
        int32_t flags = 0;
        man.SaveCapture(&data, flags, -1, false, true, Mask);
        return man.Folder + man.FilePrefix + QString::number(man.CurrentId);
    };
    // QFile::copy does not replace an existing file, so old copies must be deleted before new ones
    // can be made.
    QFile::copy(save(24, 7, 0xFF), QString::fromStdString(Dir + "/capfile/kmc8"));
    QFile::copy(save(12, 1000003, 0x3000F0F), QString::fromStdString(Dir + "/capfile/wide"));
    QFile::copy(save(5, 1, 0), QString::fromStdString(Dir + "/capfile/nomask"));
    man.ToggleBookmark();
    man.SaveTrackFile();
    QFile track(man.TrackFilePath());
    track.open(QIODevice::ReadOnly);
    TSeed s;
    s.Put(uint32_t(4));
    // Each name is a length byte and its characters; 7 leaves a gap after 3.
    for (const char *ext : {"1", "2", "3", "7"}) {
        s.Put(uint8_t(std::strlen(ext)));
        s.bytes.insert(s.bytes.end(), ext, ext + std::strlen(ext));
    }
    const QByteArray text = track.readAll();
    s.bytes.insert(s.bytes.end(), text.begin(), text.end());
    s.Write(Dir + "/trackfile/bookmark");
}

// project.cpp: three flag values, then project text with the sections as the engine saves them.
void WriteProjectSeeds(const std::string &Dir)
{
    RegisterParsedSignalKind();
    QString text;
    // Writes the form that Sections() in project.cpp splits: a header line, then the section's
    // lines. That function lower-cases the names, so their case here does not matter.
    auto section = [&](const char *Name, const Tcfg &Cfg) {
        text += QStringLiteral("[%1]\n").arg(QLatin1String(Name));
        for (const QString &line : Cfg.Lines())
            text += line + u'\n';
    };
    TSigMan man;
    man.AddNewSignal(QStringLiteral("Clock"), true, QString(), SIGTYPE_BOOLEAN, true, false, 1);
    man.AddNewSignal(QStringLiteral("Data"), true, QString(), SIGTYPE_BUS, true, false, 0xF0);
    man.AddNewSignal(QStringLiteral("Bus"), true, QStringLiteral("I2C"), SIGTYPE_DECODED, true,
                     false, 0x300);
    man.AddNewSignal(QStringLiteral("Serial"), true, QStringLiteral("ASYNC"), SIGTYPE_DECODED, true,
                     false, 0x400);
    Tcfg cfg;
    man.SaveToCfg(cfg);
    section("Signals", cfg);
    TMarkers markers;
    markers.SetSigMan(&man);
    markers.PlaceMarker(1, true, false, 1000);
    markers.PlaceMarker(2, true, false, -250);
    // Cleared before each reuse so that no section carries lines of the one before.
    cfg.Clear();
    markers.SaveToCfg(cfg);
    markers.SetSigMan(nullptr);
    section("Markers", cfg);
    TLinkMan group;
    cfg.Clear();
    group.SaveToCfg(cfg, QStringLiteral("LG1"));
    section("LinkGroups", cfg);
    TCapman history;
    cfg.Clear();
    history.SaveToCfg(cfg, true);
    section("Capman", cfg);
    cfg.Clear();
    SaveFormPos(cfg, QStringLiteral("main"), TFormPosRec());
    section("FormPos", cfg);
    cfg.Clear();
    CreateDriver<TKMC40>(0)->SaveToCfg(cfg);
    section("KMC40", cfg);
    cfg.Clear();
    CreateDriver<TKMA>(0)->SaveToCfg(cfg);
    section("KMA", cfg);
    TSeed s;
    // No conversion, scale 1 + 0 = 1 and driver mode 0.
    s.Put(uint8_t(0));
    s.Put(uint32_t(0));
    s.Put(uint32_t(0));
    const QByteArray bytes = text.toUtf8();
    s.bytes.insert(s.bytes.end(), bytes.begin(), bytes.end());
    s.Write(Dir + "/project/sections");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkseeds <corpus folder>\n");
        return 2;
    }
    // The folders decode, stream5, capfile, trackfile and project must already exist in it, as
    // neither the file streams nor QFile::copy create folders.
    const std::string dir = argv[1];
    WriteDecoderSeeds(dir + "/decode");
    WriteStreamSeeds(dir + "/stream5");
    WriteHistorySeeds(dir);
    fuzz::StartOffscreenApp();
    WriteProjectSeeds(dir);
    return 0;
}
