#pragma once

// The fifth-generation driver: an analyser behind a USB 3 bridge that streams its compressed
// transition data for the whole run. The reader thread hands every transfer to OnReadData,
// which keeps the status packet and appends the data blocks to the capture store's ring;
// FetchCapture only decodes what has arrived. Commands, the configuration and the logic
// image travel as 32-bit words on pipe 0x02; two GPIO lines of the bridge put the logic into
// programming mode. The models (kme18if.h, kme09if.h) give it its modes.
//
// Notes on this unit:
//
// The bridge libraries keep their own names in namespaces of their own (kel::d2xx for the first
// generation, kel::d3xx for the fifth), so a unit may use both. D3XXLibrary() is the process's
// bridge library: without a vendor library it lists no devices; the simulated analysers install
// theirs. TKME::Lib points at it (tests give their own).
//
// TKME holds the driver; kmeif_logic.cpp the logic load, kmeif_options.cpp the options. The models
// differ only by id and mode table (kmemodes.h), so TKME18 and TKME09 are constructors.
// hwfactory.h is the one table of driver classes by hardware id.
//
// A wait for a status packet is armed before the command that causes it is written
// (BeginWait/EndWait): a device that answers at once is not missed. Arming first has the reader
// thread hand over every read already completed, so only packets that arrive after that (the
// answers to the command) can end the wait, not a late-delivered older one. Waits go through
// TKME::WaitEvent and the GPIO pauses through TKME::Pause, so tests shorten them.
//
// The status packet is one atomic 64-bit word (never read torn). The reader thread announces an
// append before it reads the idle flag, and FetchCapture sets idle and then waits until no append
// runs, so the expansion never starts while the ring is still written.
//
// The stream ring: the store keeps KMERingEntries(C) = 8C/15 entries above a ring of 7 bytes per
// such entry (KMERingBytes, set as the store's ring end before data flows), and SetBufferGoal asks
// for KMECapacityFor(goal) entries. The backward expansion writes its entries from the top down
// over the bytes it has read, so a stream that fits the ring and whose entries fit the goal never
// reaches unread bytes and comes back whole; the memory-buffer option's allocation shows the
// entries above the ring. An unknown channel count gives an empty capture (the ring holds bytes,
// not entries). FetchCapture says in CaptureNote when the capture is not what was asked for: the
// end of the capture never came (stalled), fewer stream bytes arrived than the analyser counted
// (ended short), or the ring wrapped before it held the entries asked for (stream bytes per
// transition above 7: long quiet gaps). Logic-load failures are kept in LastLogicError() and
// logged; the communication error box of the fourth failed attempt goes through
// CommunicationErrorBox.

#include "acquisition/hwif.h"
#include "acquisition/kmecfg.h"
#include "acquisition/kmemodes.h"
#include "acquisition/kmestatus.h"
#include "platform/d3xx/ftd3xx.h"
#include "platform/d3xx/ftevent.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>

namespace kel {

class TRdThread;
class TLADataBuff;

// Command words on pipe 0x02.
enum : uint32_t
{
    KME_CLEAR = 0x000, // also ends a configuration download
    KME_STOP = 0x100,
    KME_RUN = 0x200,
    KME_ARM = 0x300,
    KME_CONFIG = 0x500, // starts a configuration download
    KME_ARMEARLY = 0x600,
};

// What a waiter for a status packet expects (TKME::WaitForStatus).
enum : uint8_t
{
    KMEWAIT_NONE = 0,
    KMEWAIT_HALTED = 1,  // a pure status packet with the flags exactly 0x10
    KMEWAIT_RUNNING = 3, // a packet with flag bit 5
    KMEWAIT_ANY = 4,
};

// Entries a capture store of Capacity entries keeps above the stream ring, and the ring's
// bytes below them: 7 stream bytes per such entry, so that a stream that fits the ring and
// whose entries fit above it is expanded whole (the expansion writes its entries from the top
// down over the bytes it has read).
int32_t KMERingEntries(int32_t Capacity);
int64_t KMERingBytes(int32_t Capacity);
// The capacity that keeps Goal entries above the ring.
int64_t KMECapacityFor(int64_t Goal);

class TKME : public TKMHW
{
public:
    static constexpr uint32_t DefaultBufferGoal = 10000000;
    static constexpr int32_t WatchdogTicks = 20;

    explicit TKME(int32_t StartMode);
    ~TKME() override;

    void ResetInterface() override {}
    bool Connect() override;
    void Disconnect() override;
    bool PollStatus() override;
    bool FetchCapture() override;
    void LoadFromCfg(const Tcfg &Cfg) override;
    void SaveToCfg(Tcfg &Cfg) override;
    void SetConfigChecksum(uint32_t) override {}
    uint32_t GetConfigChecksum() override { return 0; }
    void SetState(uint8_t NewState) override { SetStateStandard(NewState); }
    void setMode(uint8_t NewMode) override;
    void Run() override;
    void Stop() override;
    void Arm(bool EarlyTrigger) override;
    void Clear() override;
    bool SendConfig() override;
    void BuildOptions() override;
    void LoadOptions(const Tcfg &Cfg) override;
    void SaveOptions(Tcfg &Cfg) override;
    void Tick() override;
    uint32_t GetDeviceId() const override { return ModelId; }
    void GetModeName(uint8_t ModeNo, QString &Name) const override;
    void GetModelName(QString &Name) const override;
    void ApplyModeSettings() override;
    int32_t GetInfoLines(QStringList &Lines, int32_t Width) const override;
    int32_t GetLedCount() const override { return HWLedCount; }
    void GetLedInfo(int32_t Position, QString &Letter, uint16_t &Bit, QString &Name) const override
    {
        GetHWLedInfo(Position, Letter, Bit, Name);
    }
    void ReadSampleCounter() override {}
    void SetPreviewMode(bool On) override;
    void SetBufferGoal() override;
    void OptionChanged(int32_t Group, int32_t Index) override;
    void ThresholdChanged(int32_t Group, int32_t Index) override;

    // Writes the threshold word of Threshold1 (hundredths of a volt); Threshold2 is kept by
    // the configuration only. False when the device is not open.
    virtual bool SendThresholds(int32_t Threshold1, int32_t Threshold2);
    // Programs the logic image of the current mode and downloads the configuration; no
    // exception leaves it.
    virtual bool LoadLogic();
    // A completed read of the reader thread (runs on that thread).
    virtual void OnReadData(const uint8_t *Buffer, uint32_t Size);

    // Waits for the status packet of Kind; true when it came within TimeoutMs.
    bool WaitForStatus(uint8_t Kind, uint32_t TimeoutMs);
    // The capture store's after-resize handler (bound by the application shell).
    void CapacityChanged(TLADataBuff &Store);

    bool OpenByIndex(uint32_t Index);
    bool ReadChipConfig();
    bool CheckDescriptors();
    // 0 and the image of the logic file at Path, else the code of the message shown.
    int32_t FindLogicImage(const QString &Path, uint32_t &Offset, uint32_t &Length);
    void HandleConnectFailure();

    const TKmeMode *CurrentMode() const { return KMEMode(ModelId, Mode); }
    d3xx::FT_HANDLE Handle() const { return FHandle; }
    // The status packet the reader thread stored last.
    TKMEStatusPacket StoredStatus() const;
    // Transfers OnReadData has finished with (for callers that must know the hand-over is
    // done).
    uint64_t TransfersHandled() const { return FTransfers.load(); }

    std::unique_ptr<TKMECFG> Config;
    uint8_t Opened = 0;
    uint32_t LogicLength = 340604;
    QString LogicFile = QStringLiteral("kmnologic.bin");
    uint32_t BufferGoal = DefaultBufferGoal;
    std::atomic<uint8_t> Idle{1};
    std::atomic<int32_t> Watchdog{-2};
    uint32_t RetryCount = 0;
    uint32_t SavedSuspendTimeout = 10;

    // The bridge library (the process's by default).
    d3xx::TFTD3XX *Lib = nullptr;
    // Pauses between the GPIO polls of the logic load; sleeps by default.
    std::function<void(int32_t Ms)> Pause;
    // Waits on one of the driver's events; waits in real time by default (tests shorten the
    // waits of devices that do not answer).
    std::function<bool(TFTEvent &Event, uint32_t TimeoutMs)> WaitEvent;
    // Shows the communication error box, returns the button pressed (mrRetry or mrAbort);
    // the status-window service's box by default.
    std::function<int(const QString &Text)> CommunicationErrorBox;
    // Ends the application (Abort in that box).
    std::function<void()> TerminateApplication;

protected:
    // The model's id and modes, started in StartMode; streaming with a buffer goal.
    void SetupModel(uint32_t Id, int32_t StartMode);
    // Arms a wait for a status packet before the command that causes it is written, so a
    // packet that answers at once is not missed; EndWait waits for it.
    void BeginWait(uint8_t Kind);
    bool EndWait(uint32_t TimeoutMs);
    void Command(uint32_t Word, const QString &Message);
    // RUN or ARM: the configuration first when dirty, then the word and, outside preview,
    // the running status within a second (else EFTDI with Failed).
    void Start(uint32_t Word, const QString &Message, const QString &Failed);
    // Sets the capture store's ring below the entries it keeps (before data flows).
    void LimitRing();
    void LoadLogicSteps();
    // Sets CaptureNote when the capture just decoded is not what was asked for (Ended: the
    // analyser reported the end of the capture; RingWrapped: the ring dropped stream bytes).
    void NoteIncompleteCapture(bool Ended, bool RingWrapped);
    void ConfigFromMode(const TKmeMode &M);

private:
    d3xx::FT_HANDLE FHandle = 0;
    std::unique_ptr<TRdThread> FReader;
    TEventGroup FEvents;
    TFTEvent FDataDone{FEvents, true};
    TFTEvent FStatusEvent{FEvents, true};
    std::atomic<uint8_t> FWaitKind{KMEWAIT_NONE};
    std::atomic<uint64_t> FStatus{0}; // the 8-byte packet, copied whole
    std::atomic<uint64_t> FTransfers{0};
    std::atomic<uint8_t> FAppending{0}; // OnReadData may be appending to the ring
    std::atomic<int64_t> FReceived{0};  // stream bytes appended since the run started
    QString FLastLogicError;

public:
    // The message of the last failed logic load (empty after a load that worked).
    const QString &LastLogicError() const { return FLastLogicError; }
};

// The communication error text of a device that answers wrongly.
QString KMECommunicationErrorText();

} // namespace kel
