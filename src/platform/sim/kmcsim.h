#pragma once

// A simulated third-generation analyser behind the simulated USB backend. It answers the
// command protocol (thresholds, registers, status, firmware version, device information,
// the stored configuration checksum), takes the FPGA image over JTAG on pipe 0x02 and runs
// the image it recognises (kmlimage.h), and uploads its capture on pipe 0x86 in the record
// format of its model.
//
// The stimulus on its channels, sample n of a capture window of SimKmcWindow samples at
// the mode's sample rate:
//   channels 0-7  a counter, (n / 16) mod 256;
//   channel 8     an asynchronous serial line (idle high, 8 data bits LSB first, one stop
//                 bit, two idle bits between characters), 32 samples per bit, repeating
//                 "Kelmorat\r\n";
//   other channels low.
// The logic starts idle; a clear resets (one status read) and halts. Run (optional), then
// arm: the first status read after arming reports waiting for the trigger, the
// second triggered and post-filling, later ones full. The capture holds the share of the
// window that the configuration's buffer value asks for (SimKmcWindow samples for a full
// buffer, fewer for a smaller one) and its prefill share of those samples before the trigger:
// with the defaults (100 %, 50 %) the trigger is sample SimKmcWindow/2, where the counter steps.
// Stop keeps the capture (triggered once the trigger was reported). With TriggerFromConfig the
// trigger is instead the first sample from the prefill on where the downloaded configuration
// fires (simtrigger.h); when it never fires, arming waits until a stop, which keeps an
// untriggered capture.

#include "platform/usb/simusb.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace kel {

constexpr int64_t SimKmcWindow = 32768;
// The state of the stimulus channels at sample N (36 channels).
uint64_t SimKmcStimulus(int64_t N);

// The buffer and prefill values of a downloaded configuration (four one-hot words each, after
// the trigger units). A full buffer is 65,534; without readable words the capture keeps its
// full window with the trigger in the middle.
constexpr uint32_t SimKmcFullBuffer = 65534;
struct TSimKmcBuffer
{
    uint32_t Buffer = SimKmcFullBuffer;
    uint32_t Prefill = SimKmcFullBuffer / 2;
};
TSimKmcBuffer SimKmcBufferWords(const std::vector<uint16_t> &Words, size_t At);

// How the model's upload records look.
enum class TSimKmcFormat
{
    Records36, // 5 bytes per 36-bit record
    Records24, // 3 bytes per 24-bit record, the trigger flagged in the state
    Pairs36,   // two 36-bit records in 9 bytes, four leading records dropped
};

struct TSimKmcImageMode
{
    uint8_t Id = 0;
    uint32_t Length = 0;
    int Channels = 0;
    bool Wide = false;
};

struct TSimKmcModel
{
    QString Name;
    uint16_t VendorId = 0x5A3C;
    uint16_t ProductId = 0;
    uint8_t JtagFamily = 0;
    int IrLength = 0;
    TSimKmcFormat Format = TSimKmcFormat::Records36;
    std::vector<TSimKmcImageMode> Images;
};

// The model of a name such as "KMC40"; nullopt for an unknown name.
std::optional<TSimKmcModel> SimKmcModel(const QString &Name);

class TSimKmcAnalyser : public TSimUsbDevice
{
public:
    explicit TSimKmcAnalyser(const TSimKmcModel &Model);

    int VendorRequest(uint8_t RequestType, uint8_t Request, uint16_t Value, uint16_t Index,
                      uint8_t *Data, uint16_t Length, int &Transferred) override;
    int BulkOut(uint8_t Endpoint, const uint8_t *Data, int Length, int &Transferred) override;
    int BulkIn(uint8_t Endpoint, uint8_t *Data, int Length, uint32_t TimeoutMs,
               int &Transferred) override;

    const TSimKmcModel &Model() const { return m_model; }
    // Runs an image as if it had been loaded (0: no logic).
    void SetRunningImage(uint8_t Id) { m_image = Id; }
    uint8_t RunningImage() const { return m_image; }
    // The identity the device information block reports.
    uint32_t Serial = 1234567;
    uint8_t HardwareRevision = 1;
    uint16_t Dac1Cal = 421;
    uint16_t Dac2Cal = 421;
    uint8_t FirmwareMajor = 2;
    uint8_t FirmwareMinor = 5;

    // What the host sent.
    const std::vector<uint16_t> &ConfigWords() const { return m_words; }
    uint32_t StoredChecksum() const { return m_checksum; }
    int ConfigLoads() const { return m_configLoads; }
    const std::vector<uint8_t> &LastThresholds() const { return m_thresholds; }
    std::vector<uint8_t> ControlCodes; // every register-0 write, in order
    int ImageLoads = 0;                // images started
    // The trigger follows the downloaded configuration (the simulated program sets it).
    bool TriggerFromConfig = false;
    // Replaces the capture of the next run by these records, in upload order (newest first),
    // with the trigger pointer TriggerBack records before the write pointer (0: none).
    void SetRecords(std::vector<uint64_t> Records, uint32_t TriggerBack);

private:
    void command(const uint8_t *Data, int Length);
    void writeRegister(uint8_t Register, const uint8_t *Data, int Count);
    void control(uint8_t Code);
    QByteArray status();
    void capture();
    void startUpload(uint32_t Count);
    void jtag(uint8_t Byte);
    uint8_t flags() const;
    const TSimKmcImageMode *imageMode() const;

    TSimKmcModel m_model;
    uint8_t m_image = 0;
    QByteArray m_reply;
    QByteArray m_upload;
    qsizetype m_uploadPos = 0;
    std::vector<uint16_t> m_words;
    uint32_t m_checksum = 0;
    int m_configLoads = 0;
    std::vector<uint8_t> m_thresholds;
    // Acquisition.
    enum class TPhase
    {
        Idle,      // after the logic started
        Resetting, // after a clear, for one status read
        Halted,
        Running,
        Armed,
        Stopped
    };
    TPhase m_phase = TPhase::Idle;
    int m_armedReads = 0;
    bool m_triggered = false;
    bool m_noTrigger = false; // the configuration does not fire on this capture
    bool m_haveData = false;
    std::vector<uint64_t> m_records; // upload order
    uint32_t m_triggerBack = 0;
    uint32_t m_uploadCount = 0;
    std::optional<std::pair<std::vector<uint64_t>, uint32_t>> m_scripted;
    // JTAG.
    int m_tap = 0;
    std::vector<bool> m_irBits;
    uint32_t m_ir = 0;
    QByteArray m_cfgImage;
    uint8_t m_cfgByte = 0;
    int m_cfgBits = 0;
};

// Plugs a simulated analyser of each known name of the comma-separated list into the
// simulated USB backend; unknown names are skipped. Returns the analysers plugged.
std::vector<std::shared_ptr<TSimKmcAnalyser>> PlugSimulatedKmc(const QString &Names);
// The same for the list in the environment variable KELMORAT_SIMULATE (names of other
// generations in it are skipped here).
std::vector<std::shared_ptr<TSimKmcAnalyser>> PlugSimulatedKmcFromEnvironment();

} // namespace kel
