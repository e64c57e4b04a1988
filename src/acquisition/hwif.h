#pragma once

// The abstract driver of one connected analyser. Exactly one driver exists at a time; the
// application shell creates it for the project's hardware id, hands it the capture store
// and binds OnStateChanged; the capture controller owns and drives it.
//
// Notes on this unit:
//
// Unit hwif is split by concern: hwif.h (TKMHW, hardware states HWS_*, the standard status-bit and
// LED tables), hwif_options.h (option records THWOptionRecClass and kinds, THWGroupRecClass),
// hwif_controller.h (TKMobj, RUN_*, RUNEV_*, RUNCMD_* and the controller's process-wide values:
// CaptureTimeLimit, AutoRunDelayOn/AutoRunDelay, StreamingActive, CaptureValidForSearch; the
// controller's "capture valid" is the shell's CaptureDataValid).
//
// Abstract driver operations are pure virtuals, in slot order. Drivers are created with
// CreateDriver<T>(mode), which runs TKMHW::AfterConstruction once the most derived constructor is
// done (checksum pair 0/0xFFFF, ChannelNumbersFromZero from the one-based flag). SetStateStandard
// is the state rule of the third and fifth generation; ResetIdentityTexts the identity defaults of
// Disconnect. HasStateMode() (false for every driver) answers the decoded signals' state-mode
// question. SetFillLevel(filled, capacity) is the fill-level arithmetic every driver uses: 128-bit
// product, kept within 0 to 100, 0 for a capacity that is not positive (the generations' formulas
// divided by zero).
//
// KMobj() is the program's controller (the newest one constructed, null while none exists),
// reached by the drivers and the capture history. Its polling-suspend count is atomic: the fifth
// generation's reader thread raises and lowers it.
//
// Option records copy field by field per kind; the channel record's deep copy never changes its
// source. Callbacks are std::functions bound by the driver when it builds its groups.
//
// The first generation (kmaif) sends nothing: its register writes go to a virtual SendRegister
// that does nothing (tests override it). D2XXUnit32 stands in for its bridge library: the default
// backend reports every handle invalid; error boxes go through D2XXErrorBox or the status-window
// service.

#include "acquisition/hwif_options.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kel {

class Tcfg;
class TLADataBuff;

// Hardware states (the driver's State byte).
enum : uint8_t
{
    HWS_NODEVICE = 0,  // no device open
    HWS_NOTREADY = 1,  // open, but its logic is not loaded or is the wrong image
    HWS_IDLE = 2,      // logic running, idle
    HWS_RESETTING = 3, // acquisition logic resetting
    HWS_HALTED = 4,
    HWS_RUNNING = 5,
    HWS_PREFILLING = 6,   // filling the pre-trigger part
    HWS_WAITRUN = 7,      // waiting for RUN
    HWS_WAITPREFILL = 8,  // armed, waiting for the prefill to complete
    HWS_PREFILLARMED = 9, // prefilling and armed (early trigger allowed)
    HWS_WAITTRIGGER = 10,
    HWS_POSTFILLING = 11, // triggered, filling the post-trigger part
    HWS_FULL = 12,        // buffer full, data ready
    HWS_TRANSFERRING = 13,
    HWS_NOTIFY = 14, // not a state: re-announce the current one
    HWS_FORMATTING = 15,
    HWS_UPDATINGDISPLAY = 17,
};

// Status LED bits of a state (the standard table; codes 16 and above 17 give 0).
uint16_t HWStatusBits(uint8_t State);

// The ten positions of the status LED bar, the same for every driver.
constexpr int32_t HWLedCount = 10;
// Letter, bit and name of a position; any other position gives empty texts and bit 0.
void GetHWLedInfo(int32_t Position, QString &Letter, uint16_t &Bit, QString &Name);

// Now as days since 1899-12-30, the form of a capture's fetch date.
double HWNowDateTime();

// Process-wide: channel grids number channels from 0 while this is set. Every driver sets
// it to the opposite of its one-based channel numbers flag after construction.
extern bool ChannelNumbersFromZero;

using THWStateEvent = std::function<void(uint16_t StatusBits, uint8_t State)>;

class TKMHW
{
public:
    // Identity texts, counters and flags start at their defaults; the logic image index
    // is the starting mode. Create drivers with CreateDriver so AfterConstruction runs.
    explicit TKMHW(int32_t StartMode);
    virtual ~TKMHW();
    TKMHW(const TKMHW &) = delete;
    TKMHW &operator=(const TKMHW &) = delete;

    // Runs once the most derived constructor has finished: the checksum pair becomes
    // 0 / 0xFFFF, the reported image and the last used group 0, and the process-wide
    // channel numbering follows the driver's one-based flag.
    void AfterConstruction();

    // Virtual operations in slot order.
    virtual void ResetInterface() = 0; // discard and re-create the transport, state 0
    virtual bool Connect() = 0;        // find, open and prepare; called in state 0
    virtual void Disconnect() = 0;     // close, state 0, identity texts to defaults
    virtual bool PollStatus() = 0;     // state, fill count and pointers from the device
    virtual bool FetchCapture() = 0;   // upload into the capture store and decode
    virtual void LoadFromCfg(const Tcfg &Cfg) = 0;
    virtual void SaveToCfg(Tcfg &Cfg) = 0;
    virtual void SetConfigChecksum(uint32_t Value) = 0; // store it in the device
    virtual uint32_t GetConfigChecksum() = 0;           // read it back
    virtual void SetState(uint8_t NewState) = 0;
    virtual void setMode(uint8_t NewMode);
    virtual void Run() = 0; // send the configuration when dirty, start
    virtual void Stop() = 0;
    virtual void Arm(bool EarlyTrigger) = 0; // send the configuration when dirty, arm
    virtual void Clear() = 0;                // clear and halt
    virtual bool SendConfig() = 0;           // compile and download when dirty
    virtual void BuildOptions() = 0;         // option groups of the current mode
    virtual void LoadOptions(const Tcfg &Cfg) = 0;
    virtual void SaveOptions(Tcfg &Cfg) = 0;
    virtual void FreeOptions();
    virtual void Tick();                      // every controller tick while the driver exists
    virtual uint32_t GetDeviceId() const = 0; // the model's hardware id
    virtual void GetModeName(uint8_t ModeNo, QString &Name) const;
    virtual void GetModelName(QString &Name) const;
    // Publishes the mode's sample period into the capture values; model overrides set
    // the pod geometry and period of the current mode first.
    virtual void ApplyModeSettings();
    // Adds the description lines of the current mode, labels padded to Width; returns the
    // index of the longest line, -1 when nothing was added.
    virtual int32_t GetInfoLines(QStringList &Lines, int32_t Width) const = 0;
    virtual int32_t GetLedCount() const = 0;
    virtual void GetLedInfo(int32_t Position, QString &Letter, uint16_t &Bit,
                            QString &Name) const = 0;
    virtual void ReadSampleCounter() = 0;
    virtual void SetPreviewMode(bool On) = 0; // marks the configuration dirty on change
    virtual void SetBufferGoal() = 0;         // the capture store's requested capacity
    virtual void OptionChanged(int32_t Group, int32_t Index) = 0;    // apply callback
    virtual void ThresholdChanged(int32_t Group, int32_t Index) = 0; // immediate callback

    // Whether the driver offers a state (externally clocked) mode for decoded signals.
    // No current driver does.
    virtual bool HasStateMode() const { return false; }

    // The first kind-9 record of the first kind-2 group that holds one; null when none.
    ThwoCHANRec *FindChanOption() const;

    // FillLevel := Filled / Capacity in percent, computed without overflow and kept within
    // 0 to 100; 0 when Capacity is not positive.
    void SetFillLevel(int64_t Filled, int64_t Capacity);

    // Record Index of group Group when it is a T, else null.
    template <class T> T *Option(size_t Group, size_t Index) const
    {
        if (Group >= Groups.size() || Index >= Groups[Group]->Options.size())
            return nullptr;
        return dynamic_cast<T *>(Groups[Group]->Options[Index].get());
    }

    // Appends an option group at the next position and returns it.
    THWGroupRecClass *AddGroup(int32_t Kind);

    // What the last upload lacked (a stalled or short stream, transitions not kept), shown
    // with the hardware state; empty when it came whole. Cleared when a run (third generation:
    // an upload) starts.
    QString CaptureNote;

    TLADataBuff *LADataBuff = nullptr; // the store the driver fills (not owned)
    uint32_t DeviceId = 0;             // read from the connected device
    uint32_t ModelId = 0;              // of the model class
    QString ProductName;
    QString SerialNumber;
    QString HardwareRevision;
    QString FirmwareRevision;
    uint64_t SerialValue = 0;     // 48 bits from the device information block
    uint16_t FirmwareVersion = 0; // high byte major, low byte minor
    uint8_t ReportedImage = 0;    // logic image the device says it runs
    uint8_t ImageIndex = 0;       // logic image to load
    uint8_t ModeCount = 0;        // 0: the driver has no modes
    uint8_t FillLevel = 0;        // percent of the configured buffer filled
    uint32_t RequestedBytes = 0;
    uint32_t CapturedBytes = 0;
    uint32_t FillCount = 0;   // buffer entries written
    uint32_t BufferDepth = 0; // hardware buffer depth in entries
    uint32_t TriggerPointer = 0;
    uint64_t WritePointer = 0;
    uint64_t SampleCounter = 0;
    uint8_t ConfigDirty = 0; // cleared only by a successful download
    uint32_t PeriodNum = 0;  // sample period in ns = PeriodNum / PeriodDen
    uint32_t PeriodDen = 0;
    uint32_t ConfigChecksum = 0; // CRC-32 of the last compiled configuration
    uint32_t DeviceChecksum = 0; // last read back from the device
    uint8_t Mode = 0;            // 1 .. ModeCount; 0 none
    uint8_t WideMode = 0;        // first mode flag (models: two samples per record)
    uint8_t ModeFlag2 = 0;
    uint8_t OneBasedChannels = 0;
    uint8_t Triggered = 0;     // the trigger occurred in the current buffer
    uint8_t HasBufferGoal = 0; // the controller asks SetBufferGoal for the store size
    uint8_t Streaming = 0;     // streams into the store while the capture runs
    uint8_t ClearOnSuspend = 0;
    uint64_t ChannelMask = 0; // one bit per channel of the current mode
    // The driver supports virtual channels (logic over physical channels); no driver does.
    uint8_t VirtualChannels = 0;
    uint16_t StatusBits = 0;
    // The channels' live logic levels (bit set = high), valid while ReportsLiveLevels is set;
    // no device protocol of the current drivers carries them.
    uint64_t LiveLevels = 0;
    uint8_t ReportsLiveLevels = 0;
    uint8_t State = HWS_NODEVICE;
    uint8_t Fetching = 0; // set by the controller during an upload
    uint8_t Busy = 0;     // the driver rebuilds itself; the controller keeps away
    // Fifth generation only; written by its reader thread.
    std::atomic<uint32_t> StreamCount{0};
    std::atomic<uint8_t> Wrapped{0};
    std::atomic<uint8_t> Receiving{0};

    THWStateEvent OnStateChanged;
    std::vector<std::unique_ptr<THWGroupRecClass>> Groups;
    int32_t LastGroupId = 0; // "LUGid"

protected:
    // Product "No Device", serial "Unknown", revisions "Not Available".
    void ResetIdentityTexts();
    // The state rule of the third and fifth generation: an equal state does nothing;
    // otherwise the state is stored (not HWS_NOTIFY), the status bits follow the table
    // and OnStateChanged fires with them and the stored state.
    void SetStateStandard(uint8_t NewState);
    void FireStateChanged();
};

// Creates a driver and runs its AfterConstruction.
template <class T, class... Args> std::unique_ptr<T> CreateDriver(Args &&...args)
{
    auto driver = std::make_unique<T>(std::forward<Args>(args)...);
    driver->AfterConstruction();
    return driver;
}

} // namespace kel
