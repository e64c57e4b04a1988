#pragma once

// The third-generation driver: an analyser of a USB controller and an FPGA behind the
// WinUSB transport. A small command protocol on pipes 0x01/0x81, the FPGA image over JTAG
// on pipe 0x02, the capture upload on pipe 0x86. The model classes (kmcmodels.h) make it
// concrete; TKMC is never created directly.
//
// Notes on this unit:
//
// kmcif.h: TKMC (commands, connect, status, configuration download with the CRC-32 read-back,
// upload walk); kmcif_logic.cpp the logic loading and JTAG primitives; kmcrecords.h the upload
// record reader. kmcmodels.h: the seven models; TKMCModel (between TKMC and the models) holds what
// every model shares (mode table, option groups, info lines, option and threshold callbacks);
// kmcmodels_upload.cpp the upload, threshold and logic variants of TKMC10 and TKMC50.
//
// Modes are a table (TKmcMode) per model; TKMC::setMode applies it. The base TKMHW::setMode clears
// the mode flags, so the wide flag is set after it.
//
// Logic variants differ by hooks (LogicPrelude, LogicStartup, JTAG family bits, instruction
// length, whether the length is checked, whether a transfer failure propagates), not by copies.
//
// An upload whose records stop before the count the status gave leaves an empty, invalid capture
// and says so in CaptureNote (cleared when the next upload starts), shown beside the state.
//
// Pauses (controller reset 1,000 ms, logic start-up) go through TKMC::Pause (tests silence it).
// The logic file is read from {EXE} (ProgramFolder).
//
// PollStatus does not zero the status bits before deciding the state: the standard state rule
// leaves the bits alone when the state does not change, which would have blanked the LEDs on every
// unchanged poll.
//
// platform/sim/kmcsim.h: TSimKmcAnalyser, a TSimUsbDevice per model (SimKmcModel("KMC40")):
// command protocol, registers, stored checksum, TAP state machine on pipe 0x02 that collects the
// bit stream under instruction 5 and starts a recognised image under instruction 12, the upload in
// the model's record format (36-bit, 24-bit with trigger flag, 36-bit pairs with four leading
// records). Its image ids set the mode it runs (KMC40 images 2 and 4 are the wide mode; the KMC50
// simulator runs 36 channels only). The stimulus and the status sequence are documented in the
// header; SetRecords scripts one upload for the record edge cases. PlugSimulatedKmc /
// PlugSimulatedKmcFromEnvironment (KELMORAT_SIMULATE) plug them into the simulated backend.
//
// The record semantics the simulator encodes: a run pair (count A, state S) read newest first puts
// S at the running time T and steps T back by A + 1, so A is the length of the next older run
// minus one; the newest run starts at 0 and the trigger pointer names the trigger run's state
// record.
//
// platform/sim/kmlimage.h builds the logic file (the header the drivers check, images of our own
// with a marker and the image id); tools/mkkml writes it as kml.bin.

#include "acquisition/hwif.h"
#include "acquisition/kmccfg.h"
#include "acquisition/winusbif.h"
#include "platform/usb/kmcwire.h"

#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace kel {

// Hardware id of the bare USB controller, before its firmware is loaded.
constexpr uint32_t KmcBareControllerId = 0x04B48613;

// One mode of a model.
struct TKmcMode
{
    QString Name;
    uint8_t Pods = 0;
    uint8_t ChannelsPerPod = 0;
    uint32_t PeriodNum = 0;
    uint32_t PeriodDen = 1;
    uint8_t Wide = 0;       // two samples per record
    uint8_t ConfigMode = 1; // the configuration's mode field
    uint8_t Image = 0;      // logic image index
};

class TKMC : public TKMHW
{
public:
    explicit TKMC(int32_t StartMode);
    ~TKMC() override;

    void ResetInterface() override;
    bool Connect() override;
    void Disconnect() override;
    bool PollStatus() override;
    bool FetchCapture() override;
    void LoadFromCfg(const Tcfg &Cfg) override;
    void SaveToCfg(Tcfg &Cfg) override;
    void SetConfigChecksum(uint32_t Value) override;
    uint32_t GetConfigChecksum() override;
    void SetState(uint8_t NewState) override { SetStateStandard(NewState); }
    // Models with a mode table: the mode's geometry, period and configuration fields.
    void setMode(uint8_t NewMode) override;
    void Run() override;
    void Stop() override { SetControl(KmcControlStop); }
    void Arm(bool EarlyTrigger) override;
    void Clear() override { SetControl(KmcControlClear); }
    bool SendConfig() override;
    void BuildOptions() override {}
    void LoadOptions(const Tcfg &) override {}
    void SaveOptions(Tcfg &) override {}
    uint32_t GetDeviceId() const override { return 0x5A3C1001; }
    void GetModeName(uint8_t ModeNo, QString &Name) const override;
    void ApplyModeSettings() override;
    int32_t GetInfoLines(QStringList &, int32_t) const override { return -1; }
    int32_t GetLedCount() const override { return HWLedCount; }
    void GetLedInfo(int32_t Position, QString &Letter, uint16_t &Bit, QString &Name) const override
    {
        GetHWLedInfo(Position, Letter, Bit, Name);
    }
    void ReadSampleCounter() override;
    void SetPreviewMode(bool On) override;
    void SetBufferGoal() override {}
    void OptionChanged(int32_t, int32_t) override {}
    void ThresholdChanged(int32_t, int32_t) override {}

    // Thresholds in units of 10 mV; false when the device may not be addressed.
    virtual bool SendThresholds(int32_t Threshold1, int32_t Threshold2);
    // Clocks the model's image of the logic file into the FPGA; true when loaded.
    virtual bool LoadLogic();
    virtual void JtagReset();
    virtual void JtagShiftIR(int32_t Bits, uint32_t Value);
    virtual void JtagGotoShiftDR();
    virtual void JtagGotoShiftIR();
    virtual void JtagShiftBits(int32_t Count, uint8_t Byte);
    virtual void JtagShiftLast(int32_t Count, uint8_t Byte);
    virtual void JtagIdleClocks(int32_t Count);
    // Reads and discards whatever the upload pipe still holds, then clears.
    void DrainInput();

    TWinUSB &Usb() { return *FUsb; }

    std::unique_ptr<TKMCCFG> Config;
    uint8_t Opened = 0;
    int32_t Dac1Cal = 421;
    int32_t Dac2Cal = 421;
    uint32_t LogicLength = 107980;
    QString LogicFile = QStringLiteral("kmnologic.bin");
    // Pauses of the protocol (the controller reset, the logic start-up); sleeps by default.
    std::function<void(int32_t Ms)> Pause;

protected:
    // Command pipe.
    void SendCommand(const uint8_t *Bytes, uint32_t Count);
    void CommandReply(uint8_t Code, uint8_t *Reply, uint32_t Length);
    void WriteRegister(uint8_t Register, const uint8_t *Data, uint8_t Count);
    void WriteRegister24(uint8_t Register, uint32_t Value);
    void SetControl(uint8_t Code);
    // The start step of the upload walks: Records into the count register, then the start
    // register (after resetting the upload and response pipes when ResetPipes).
    void StartUpload(uint32_t Records, bool ResetPipes);
    void ReadStatusBlock(uint8_t (&Block)[16]);

    bool OpenInterface(int32_t Index, bool ResetController);
    void ResetController();
    void ReadFirmwareVersion();
    void ReadDeviceInfo();

    // The upload walk: appends the records newest first at the store's cursor and sets
    // Trigger to the walk index of the trigger entry (-1 none). False when the data ran out.
    virtual bool UploadWalk(int32_t &Trigger);
    // The mode table (models); empty for the bare driver.
    std::vector<TKmcMode> FModes;
    const TKmcMode *CurrentMode() const;

    // Logic loading by variant (kmcif_logic.cpp).
    void JtagPut(uint8_t Byte);
    void JtagFlush();
    uint8_t Clock(bool Tms, bool Tdi) const
    {
        return static_cast<uint8_t>(FJtagFamily | 0x08 | (Tms ? 4 : 0) | (Tdi ? 2 : 0));
    }
    virtual void LogicPrelude();
    virtual void LogicStartup();
    // 0 when found, else the code of the message shown.
    int32_t ReadImagePosition(const QString &Path, uint32_t &Offset, uint32_t &Length);
    uint8_t FJtagFamily = 0x10;
    int32_t FIrLength = 5;
    bool FCheckImageLength = true;     // the length must be the expected one
    bool FRevisionImages = true;       // revision "2" boards take images 3 and 4
    bool FLogicErrorsPropagate = true; // a transfer failure while loading propagates

    std::unique_ptr<TWinUSB> FUsb;
    std::array<uint8_t, 32768> FJtag{};
    uint32_t FJtagLength = 0;

private:
    void newTransport();
};

} // namespace kel
