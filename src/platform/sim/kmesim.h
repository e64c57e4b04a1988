#pragma once

// Notes on this unit:
//
// platform/sim/kmesim.h is the simulated fifth-generation analyser's side of the in pipe: an
// encoded stream cut into transfers of 4096-byte blocks headed by the status packet (stream count
// to the end of the transfer), and the nine-byte pure status transfer. An end-to-end test runs it
// through TSimD3XX, TRdThread and SplitKMETransfer into the store's ring and decodes it.
//
// TSimKmeAnalyser, the device behind TSimD3XX (a TSimD3XXDevice handler): chip configuration,
// descriptors, GPIO programming with our images (kml2.bin, images 1 to 5), the command words, the
// configuration bits it collects back into words, and captures of the documented stimulus (or a
// scripted sample list) sent one transfer per Step, with fault switches (silent, short or damaged
// stream, stuck GPIO, no trigger). PlugSimulatedKme (KELMORAT_SIMULATE) steps them on a thread of
// their own and plugs a USB entry for counting. The build writes kml.bin and kml2.bin beside the
// program (tools/mkkml). A capture of the stimulus keeps no more transitions than the
// configuration's capture store words hold, 8 x (depth + 1), with the store's prefill share before
// the trigger; the default buffer goal holds more than any window, so the whole window is sent.

#include "platform/d3xx/simd3xx.h"
#include "platform/sim/kmestream.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace kel {

// The simulated fifth-generation analyser's side of the bulk in pipe: a compressed stream (see
// kmestream.h) cut into transfers of up to TransferSize bytes, each a run of 4096-byte blocks
// whose 8-byte header is the status packet with Flags and the stream count (in 32-bit words)
// up to the end of the transfer. The stream is sent in whole words: a tail of fewer than four
// bytes is dropped, as the host drops it.
std::vector<std::vector<uint8_t>> KMEStreamTransfers(const std::vector<uint8_t> &Stream,
                                                     uint8_t Flags, uint32_t TransferSize);

// A pure status transfer of nine bytes.
std::vector<uint8_t> KMEStatusTransfer(uint8_t Flags, uint32_t StreamCount, uint32_t Counter);

// The logic file of the simulated fifth-generation analysers (kml2.bin): images 1 to 5 of
// 340,604 bytes; image 1 runs 18 channels, 2 and 4 nine, 3 and 5 four.
QByteArray BuildSimKmeLogicFile(uint32_t ImageLength = 340604);
constexpr uint32_t SimKmeImageLength = 340604;
// Channels of the logic image Id (0 for an id that is not one of them).
int SimKmeImageChannels(uint8_t Id);

// The stimulus of a capture: sample N of a window of the analyser's window length.
//   18 and 9 channels: channels 0-7 a counter, (N / 16) mod 256; channel 8 an asynchronous
//                      serial line (idle high, 8 data bits LSB first, one stop bit, two idle
//                      bits between characters), 32 samples per bit, repeating "Kelmorat\r\n";
//                      channels 9-17 low.
//   4 channels:        channels 0-2 the counter's bits 0-2, channel 3 the serial line.
uint32_t SimKmeStimulus(int64_t N, int Channels);
// The stimulus as the stream carries it: a sample at every change, at sample 0 and at the
// window's last sample. With a trigger it is the first change at or after the configuration's
// prefill share of the window (the middle by default, SimKmePrefillSample). A capture keeps no
// more transitions than the configuration's capture store holds, 8 x (depth + 1), its prefill
// share of them before the trigger (the trigger is then the first change after that share);
// the default store holds far more than a window.
TKMESamples SimKmeSamples(int64_t Window, int Channels);
int32_t SimKmeTriggerIndex(const TKMESamples &Samples, int64_t Window);
// The first change at or after sample From (-1: none).
int32_t SimKmeTriggerIndexFrom(const TKMESamples &Samples, int64_t From);
// The sample from which a capture of Window samples triggers: its prefill share of the window
// by the memory and prefill words of the downloaded configuration, the middle without them.
int64_t SimKmePrefillSample(const std::vector<uint16_t> &Words, int64_t Window);

struct TSimKmeModel
{
    QString Name;
    uint32_t Id = 0;
    std::vector<uint8_t> Images; // the logic images it runs
};
// "KME18" or "KME09"; nullopt for another name.
std::optional<TSimKmeModel> SimKmeModel(const QString &Name);

// A simulated fifth-generation analyser behind the simulated bridge library. It lists itself
// with its description, serial number, chip configuration (valid sum, revision 1, a 48-bit
// serial) and firmware 1.0A, takes its logic image through the GPIO lines and the out pipe,
// and then answers the command words: a threshold word is kept; 0x500 starts a configuration
// download whose bits it collects into 16-bit words until the word 0; CLEAR (0) answers a
// pure status packet 0x10 and halts; STOP ends a capture (the rest of its stream and the
// completion packet go out at once) or answers 0x00; RUN answers 0x20 and streams the
// stimulus without a trigger; ARM (0x300, 0x600) answers 0x29 and streams it with its trigger
// (0x29 before the trigger's bytes went out, 0x22 after), then the completion packet (0x26).
// The stream goes out one transfer per Step; between captures a Step sends a pure status
// packet, which keeps the host's watchdog quiet.
class TSimKmeAnalyser : public d3xx::TSimD3XXDevice
{
public:
    // Plugs the analyser into Lib (which must outlive it).
    static std::shared_ptr<TSimKmeAnalyser> Plug(d3xx::TSimD3XX &Lib, const TSimKmeModel &Model,
                                                 const QString &Serial);
    ~TSimKmeAnalyser() override;

    // One step of the device: the next transfer of a capture, or a status packet.
    void Step();
    // Steps every Ms milliseconds on a thread of its own until destroyed (0: stops it).
    void StartClock(int32_t Ms);

    // Samples in a capture window (32,768 by default) and stream bytes per transfer.
    void SetWindow(int64_t Samples)
    {
        locked([&] { m_window = Samples; });
    }
    void SetTransferBytes(uint32_t Bytes)
    {
        locked([&] { m_transferBytes = Bytes; });
    }
    // Fault injection: send nothing at all; keep only the first Bytes of a capture's stream
    // (-1: all); overwrite stream bytes with garbage from Offset on.
    void SetSilent(bool Silent)
    {
        locked([&] { m_silent = Silent; });
    }
    void SetStreamLimit(int64_t Bytes)
    {
        locked([&] { m_streamLimit = Bytes; });
    }
    void DamageStream(int64_t Offset)
    {
        locked([&] { m_damageFrom = Offset; });
    }
    // The next Count data transfers of a capture are counted but never reach the host.
    void LoseTransfers(int Count)
    {
        locked([&] { m_lose = Count; });
    }
    // The next captures carry these samples (trigger sample Trigger, -1 none) instead of the
    // stimulus.
    void SetCapture(const TKMESamples &Samples, int32_t Trigger);
    // Encodes those samples now for the next capture of a Channels-channel image (with the
    // trigger when Triggered), which then sends them without encoding: benchmarks time the
    // host's side alone.
    void EncodeAhead(int Channels, bool Triggered);
    // The GPIO lines never leave the reset state.
    void SetGpioStuck(bool Stuck)
    {
        locked([&] { m_gpioStuck = Stuck; });
    }
    // The length of the images it accepts (tests load short ones).
    void SetImageLength(uint32_t Length)
    {
        locked([&] { m_imageLength = Length; });
    }
    // Arming waits for a trigger that never comes; only a stop ends the capture.
    void SetNeverTrigger(bool Never)
    {
        locked([&] { m_neverTrigger = Never; });
    }
    // The trigger follows the downloaded configuration: the first change at or after the
    // first sample from the prefill share on where it fires (simtrigger.h); none when it never
    // fires.
    void SetTriggerFromConfig(bool On)
    {
        locked([&] { m_triggerFromConfig = On; });
    }

    const TSimKmeModel &Model() const { return m_model; }
    const QString &Serial() const { return m_serial; }
    uint8_t RunningImage();
    int Channels();
    std::vector<uint16_t> ConfigWords();
    std::vector<int32_t> DacCodes();
    std::vector<uint32_t> Commands(); // command words, in order
    // What the capture carried: its samples and trigger sample (-1: none).
    TKMESamples CaptureSamples();
    int32_t CaptureTrigger();
    uint64_t TransfersSent() const { return m_sent.load(); }
    uint32_t Loads() const { return m_loads.load(); }

    void OnWrite(uint8_t Pipe, const uint8_t *Data, uint32_t Length) override;
    d3xx::FT_STATUS OnEnableGPIO(uint32_t Mask, uint32_t Direction) override;
    d3xx::FT_STATUS OnWriteGPIO(uint32_t Mask, uint32_t Data) override;
    d3xx::FT_STATUS OnReadGPIO(uint32_t &Data) override;
    void OnCyclePort() override;
    void OnClose() override;

private:
    TSimKmeAnalyser(d3xx::TSimD3XX &Lib, const TSimKmeModel &Model, const QString &Serial);
    enum class TLogic
    {
        Off,
        Reset,
        Programming,
        Loaded,
        Starting,
        Running,
    };
    template <class F> void locked(F &&Set)
    {
        std::lock_guard lock(m_mutex);
        Set();
    }
    void Send(const std::vector<uint8_t> &Transfer); // with the lock held
    void SendStatus(uint8_t Flags);
    void Word(uint32_t W);
    void ImageBit(bool Bit);
    void StartCapture(bool Triggered);
    // The sample the downloaded configuration triggers on from sample From on, -1 for none.
    int32_t ConfiguredTrigger(int Channels, int64_t From) const;
    void SendTransfer(bool All);
    void FinishCapture();

    d3xx::TSimD3XX &m_lib;
    TSimKmeModel m_model;
    QString m_serial;
    std::mutex m_mutex;
    TLogic m_logic = TLogic::Off;
    uint8_t m_image = 0;
    QByteArray m_received;
    uint8_t m_byte = 0;
    int m_bits = 0;
    bool m_clock = false;
    bool m_inConfig = false;
    int m_configLead = 0;
    uint32_t m_configWord = 0;
    int m_configBits = 0;
    std::vector<uint16_t> m_configWords;
    std::vector<uint16_t> m_pending;
    std::vector<int32_t> m_dacs;
    std::vector<uint32_t> m_commands;
    bool m_capturing = false;
    bool m_withTrigger = false;
    uint8_t m_flags = 0;
    std::vector<uint8_t> m_stream;
    size_t m_sentBytes = 0;
    size_t m_triggerByte = 0;
    uint32_t m_units = 0;
    TKMESamples m_samples;
    bool m_samplesScripted = false; // the capture's samples are the script's
    const TKMESamples &samples() const { return m_samplesScripted ? m_scripted->first : m_samples; }
    int32_t m_trigger = -1;
    int64_t m_window = 32768;
    uint32_t m_transferBytes = 64 * 1024;
    bool m_silent = false;
    int m_lose = 0;
    int64_t m_streamLimit = -1;
    int64_t m_damageFrom = -1;
    bool m_gpioStuck = false;
    bool m_neverTrigger = false;
    bool m_triggerFromConfig = false;
    std::optional<std::pair<TKMESamples, int32_t>> m_scripted;
    struct TEncoded
    {
        int Channels = 0;
        int32_t Trigger = -1;
        std::vector<uint8_t> Stream;
    };
    std::optional<TEncoded> m_ahead; // the scripted capture, encoded ahead
    uint32_t m_imageLength = SimKmeImageLength;
    std::atomic<uint64_t> m_sent{0};
    std::atomic<uint32_t> m_loads{0};
    std::atomic<bool> m_clockRunning{false};
    std::thread m_clockThread;
};

// The simulated bridge library of the program with an analyser for each fifth-generation
// name in the comma-separated list (other names are skipped); it is installed as the
// process's library while the result lives. Null when the list names none.
class TSimUsbDevice;
struct TSimKmeSetup
{
    d3xx::TSimD3XX Lib;
    std::vector<std::shared_ptr<TSimKmeAnalyser>> Analysers;
    // Their entries in the simulated USB backend, so device counting sees them.
    std::vector<std::shared_ptr<TSimUsbDevice>> UsbDevices;
    ~TSimKmeSetup();
};
std::unique_ptr<TSimKmeSetup> PlugSimulatedKme(const QString &Names, int32_t StepMs = 20);
// The same for KELMORAT_SIMULATE.
std::unique_ptr<TSimKmeSetup> PlugSimulatedKmeFromEnvironment();

} // namespace kel
