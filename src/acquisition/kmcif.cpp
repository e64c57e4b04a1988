/*
 * Drives the analyser over USB: finds and opens it, decodes its status block into a state,
 * downloads the configuration and rebuilds a capture from the uploaded records. Connect and
 * PollStatus establish the state, and PollStatus also stores the fill count, pointers and trigger
 * flag that FetchCapture and UploadWalk later read, so a fetch relies on a preceding poll.
 * ConfigDirty links configuration and run control: Run and Arm first go through SendConfig and
 * start nothing while the flag stays set. Register writes and queries share the command pipe,
 * while captures arrive on the upload pipe. Transfer failures travel as exceptions, and several
 * methods reset State or ConfigDirty before passing them on.
 */
#include "acquisition/kmcif.h"

#include "acquisition/kmcrecords.h"
#include "core/LAData.h"
#include "core/capturescale.h"
#include "core/cfgclass.h"
#include "core/channelmodes.h"
#include "core/utils_messages.h"

#include <QDateTime>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace kel {

namespace {

constexpr uint32_t PipeTimeoutMs = 2500;
constexpr uint32_t PointerMask = 0xFFFFF;
// Bit 35 of a 36-bit count record separates a block header from a run length; the count itself is
// the low 34 bits.
constexpr uint64_t BlockFlag = 1ULL << 35;
constexpr uint64_t CountMask = 0x3FFFFFFFFULL;

// Assembles a 20-bit value sent low byte first, dropping the upper nibble of the third byte: 34 12
// F5 gives 0x51234.
uint32_t bits20(const uint8_t *B)
{
    return (B[0] | B[1] << 8 | (B[2] & 0x0F) << 16) & PointerMask;
}

} // namespace

TKMC::TKMC(int32_t StartMode) : TKMHW(StartMode)
{
    Pause = [](int32_t Ms) { std::this_thread::sleep_for(std::chrono::milliseconds(Ms)); };
    newTransport();
    ClearOnSuspend = 0;
    BufferDepth = 0x80000;
    PodCount = 2;
    ProbesPerPod = 18;
    ChannelMask = (1ULL << 36) - 1;
    Config = std::make_unique<TKMCCFG>(static_cast<uint8_t>(StartMode));
    Config->Channels = 36;
    State = HWS_NODEVICE;
    PeriodNum = 5;
    PeriodDen = 1;
    ConfigDirty = 1;
}

TKMC::~TKMC() = default;

// Replacing FUsb destroys the previous transport, so a reference obtained earlier through Usb()
// must not be kept across this call.
void TKMC::newTransport()
{
    FUsb = std::make_unique<TWinUSB>();
    FUsb->Guid = KmcDeviceInterfaceGuid;
    FUsb->TimeOut = PipeTimeoutMs;
}

void TKMC::ResetInterface()
{
    if (FUsb)
        FUsb->Close();
    newTransport();
    if (LADataBuff)
        LADataBuff->Valid = false;
    SetState(HWS_NODEVICE);
}

// ---------------------------------------------------------------------------------------------
// Commands

void TKMC::SendCommand(const uint8_t *Bytes, uint32_t Count)
{
    FUsb->WritePipe(KmcPipeCommand, Count, Bytes);
}

// A short reply throws, which is why callers can pass uninitialised buffers and decode them
// without checking a length.
void TKMC::CommandReply(uint8_t Code, uint8_t *Reply, uint32_t Length)
{
    SendCommand(&Code, 1);
    if (FUsb->ReadPipe(KmcPipeResponse, Length, false, Reply) < Length)
        throw EUSBIF(QStringLiteral("GetRsp ERROR: Received SHORT PACKET"));
}

void TKMC::WriteRegister(uint8_t Register, const uint8_t *Data, uint8_t Count)
{
    // Count is a byte, so the three header bytes plus 255 data bytes are the largest frame
    // possible.
    uint8_t bytes[3 + 255];
    bytes[0] = KmcCmdWriteRegister;
    bytes[1] = Register;
    bytes[2] = Count;
    std::copy(Data, Data + Count, bytes + 3);
    SendCommand(bytes, 3u + Count);
}

// Sends the high byte first, the reverse of the status block's order: 0x012345 goes out as 01 23
// 45. Bits above 23 are lost.
void TKMC::WriteRegister24(uint8_t Register, uint32_t Value)
{
    const uint8_t data[3] = {static_cast<uint8_t>(Value >> 16), static_cast<uint8_t>(Value >> 8),
                             static_cast<uint8_t>(Value)};
    WriteRegister(Register, data, 3);
}

void TKMC::SetControl(uint8_t Code)
{
    WriteRegister(KmcRegControl, &Code, 1);
}

void TKMC::StartUpload(uint32_t Records, bool ResetPipes)
{
    if (ResetPipes) {
        FUsb->ResetPipe(KmcPipeUpload);
        FUsb->ResetPipe(KmcPipeResponse);
    }
    // The count has to be in its register before the start register is written, since the start
    // write sets the transfer going.
    WriteRegister24(KmcRegUploadCount, Records);
    const uint8_t start = 1;
    WriteRegister(KmcRegUploadStart, &start, 1);
}

void TKMC::ReadStatusBlock(uint8_t (&Block)[16])
{
    CommandReply(KmcCmdStatus, Block, sizeof Block);
}

void TKMC::SetConfigChecksum(uint32_t Value)
{
    const uint8_t bytes[5] = {KmcCmdSetChecksum, static_cast<uint8_t>(Value >> 24),
                              static_cast<uint8_t>(Value >> 16), static_cast<uint8_t>(Value >> 8),
                              static_cast<uint8_t>(Value)};
    SendCommand(bytes, sizeof bytes);
}

// Uses the same high-byte-first order as SetConfigChecksum, so a stored value reads back equal and
// SendConfig can compare the two directly.
uint32_t TKMC::GetConfigChecksum()
{
    uint8_t r[4];
    CommandReply(KmcCmdGetChecksum, r, sizeof r);
    return uint32_t{r[0]} << 24 | uint32_t{r[1]} << 16 | uint32_t{r[2]} << 8 | r[3];
}

void TKMC::ReadFirmwareVersion()
{
    uint8_t r[2];
    CommandReply(KmcCmdFirmware, r, sizeof r);
    FirmwareVersion = static_cast<uint16_t>(r[0] << 8 | r[1]);
    // Both bytes are shown in hexadecimal, the second padded to two digits: 01 0A becomes "1.0A".
    FirmwareRevision = QString::number(r[0], 16).toUpper() + QLatin1Char('.') +
                       QStringLiteral("%1").arg(r[1], 2, 16, QLatin1Char('0')).toUpper();
}

void TKMC::ReadDeviceInfo()
{
    // Placeholders go in before the query, so a failed read does not leave the previous device's
    // serial number or calibration in place.
    SerialNumber = QStringLiteral("?");
    HardwareRevision = QStringLiteral("-");
    Dac1Cal = Dac2Cal = 421;
    uint8_t r[16];
    CommandReply(KmcCmdDeviceInfo, r, sizeof r);
    const uint32_t serial =
        uint32_t{r[0]} << 24 | uint32_t{r[1]} << 16 | uint32_t{r[2]} << 8 | r[3];
    SerialNumber = QString::number(serial);
    HardwareRevision = QString::number(r[4]);
    SerialValue = 0;
    for (int i = 5; i <= 10; ++i)
        SerialValue = SerialValue << 8 | r[i];
    Dac1Cal = r[12] << 8 | r[13];
    Dac2Cal = r[14] << 8 | r[15];
}

void TKMC::ResetController()
{
    uint8_t v = 1;
    FUsb->WriteCode(0xE600, 1, &v);
    v = 0;
    FUsb->WriteCode(0xE600, 1, &v);
    Pause(1000);
}

bool TKMC::OpenInterface(int32_t Index, bool Reset)
{
    // Drops JTAG bytes still queued for an earlier connection.
    FJtagLength = 0;
    Disconnect();
    if (!FUsb->Open(Index))
        return false;
    uint8_t d[18] = {};
    uint32_t n = 0;
    FUsb->GetDeviceDescriptor(d, sizeof d, n);
    // Vendor id in the upper half, product id in the lower, both little-endian in the USB
    // descriptor: B4 04 13 86 gives 0x04B48613. A descriptor too short to hold them yields 0,
    // which is rejected below.
    DeviceId = n >= 12 ? (uint32_t{d[8]} | uint32_t{d[9]} << 8) << 16 | d[10] | d[11] << 8 : 0;
    // In a USB descriptor, string index 0 means that there is no string.
    if (n >= 16 && d[15] != 0)
        FUsb->GetStringDescriptor(d[15], ProductName);
    if (DeviceId == 0) {
        Disconnect();
        return false;
    }
    for (uint8_t pipe : {uint8_t{0x00}, KmcPipeJtag, KmcPipeResponse, KmcPipeUpload})
        FUsb->SetPipePolicy(pipe, PIPE_TRANSFER_TIMEOUT, FUsb->TimeOut, 4);
    FUsb->SetPipePolicy(KmcPipeResponse, AUTO_CLEAR_STALL, 1, 1);
    FUsb->SetPipePolicy(KmcPipeUpload, AUTO_CLEAR_STALL, 1, 1);
    FUsb->ResetPipe(KmcPipeUpload);
    FUsb->ResetPipe(KmcPipeResponse);
    if (Reset)
        ResetController();
    // Set only after the pipes are configured; Disconnect cleared it above, so an exception on the
    // way leaves the device marked as not opened.
    Opened = 1;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Connection and status

bool TKMC::Connect()
{
    // Tries interface indices 0 to 7, skipping other models, until one matches GetDeviceId. A bare
    // controller ends the whole search instead of being skipped.
    for (int32_t i = 0; i <= 7; ++i) {
        if (!OpenInterface(i, false))
            continue;
        if (DeviceId == KmcBareControllerId) {
            Disconnect();
            return false;
        }
        if (DeviceId != GetDeviceId()) {
            Disconnect();
            continue;
        }
        ReadFirmwareVersion();
        ReadDeviceInfo();
        if (!PollStatus())
            continue;
        // Reached when the status byte is 0xFF or when the logic reports an image other than the
        // expected one; either way the logic is loaded before the device is used.
        if (State == HWS_NOTREADY) {
            if (LoadLogic())
                return PollStatus();
            Disconnect();
            continue;
        }
        // An upload left over from an earlier session is aborted first, and the new poll then
        // decides whether the pipe needs draining.
        if (State == HWS_TRANSFERRING)
            Clear();
        bool ok = PollStatus();
        if (ok && State <= HWS_HALTED) {
            DrainInput();
            ok = PollStatus();
        }
        return ok;
    }
    return false;
}

void TKMC::Disconnect()
{
    Opened = 0;
    Triggered = 0;
    SetState(HWS_NODEVICE);
    ResetIdentityTexts();
    DeviceId = 0;
    FUsb->Close();
}

// Reads one status block and derives State and the capture counters from it. The counters are
// zeroed first, so they stay 0 if the device cannot be addressed or is not ready. True means that
// the device answered, not that it is ready: State has to be examined as well.
bool TKMC::PollStatus()
{
    FillCount = 0;
    FillLevel = 0;
    TriggerPointer = 0;
    WritePointer = 0;
    SampleCounter = 0;
    if (State < HWS_IDLE && !Opened)
        return false;
    uint8_t b[16];
    try {
        ReadStatusBlock(b);
    } catch (...) {
        SetState(HWS_NODEVICE);
        throw;
    }
    const uint8_t f = b[0];
    const bool prefill = Config->Prefill > 0;
    uint8_t s;
    // The order of these tests matters because the patterns overlap. 0xFF also has bit 7 set and
    // would otherwise read as transferring; 0x2A satisfies both 0x22 and 0x28 and must come out as
    // postfilling, since bit 1 says the trigger has occurred.
    if (f == 0xFF)
        s = HWS_NOTREADY;
    else if (f & 0x80)
        s = HWS_TRANSFERRING;
    else if (f & 0x40)
        s = HWS_IDLE;
    else if (f & 0x10)
        s = HWS_RESETTING;
    else if ((f & 0x24) == 0x24)
        s = HWS_FULL;
    else if ((f & 0x22) == 0x22)
        s = HWS_POSTFILLING;
    else if ((f & 0x29) == 0x29)
        s = HWS_WAITTRIGGER;
    else if ((f & 0x28) == 0x28)
        s = prefill && Config->EarlyTrigger ? HWS_PREFILLARMED
            : prefill                       ? HWS_WAITPREFILL
                                            : HWS_WAITTRIGGER;
    else if ((f & 0x21) == 0x21)
        s = HWS_WAITRUN;
    else if (f & 0x20)
        s = prefill ? HWS_PREFILLING : HWS_WAITRUN;
    else
        s = HWS_HALTED;
    // 0xFF has bit 1 set too, so it must be excluded or an unready device would appear triggered.
    Triggered = f == 0xFF ? 0 : (f >> 1) & 1;
    if (s > HWS_NOTREADY) {
        FillCount = bits20(b + 1);
        CapturedBytes =
            static_cast<uint32_t>(std::llround(FillCount * double(Config->Channels) / 8));
        // BufferSize is a percentage, so both arguments carry a factor of 100. At 50 percent of a
        // 0x80000 buffer they become equal at 261,888 records, 512 records of the depth being left
        // out.
        SetFillLevel(int64_t{FillCount} * 100,
                     (int64_t{BufferDepth} - 512) * int64_t{Config->BufferSize});
        TriggerPointer = bits20(b + 4);
        WritePointer = bits20(b + 7);
        SampleCounter = 0;
        // Bytes 10 to 14 hold the counter low byte first; only 36 of the 40 bits are kept.
        for (int i = 4; i >= 0; --i)
            SampleCounter = SampleCounter << 8 | b[10 + i];
        SampleCounter &= (1ULL << 36) - 1;
        ReportedImage = b[15];
        // Images 3 and 4 are accepted in place of 1 and 2, and ImageIndex then follows the device.
        // Any other difference makes the device not ready, which leads Connect to load the logic.
        if (ReportedImage != ImageIndex) {
            if (ImageIndex == 1 && ReportedImage == 3)
                ImageIndex = 3;
            else if (ImageIndex == 2 && ReportedImage == 4)
                ImageIndex = 4;
            else
                s = HWS_NOTREADY;
        }
    }
    SetState(s);
    return true;
}

// Refreshes only the counter and leaves State and the pointers as the last poll set them. The
// result is 0 when the device cannot be addressed.
void TKMC::ReadSampleCounter()
{
    SampleCounter = 0;
    if (State < HWS_IDLE && !Opened)
        return;
    uint8_t b[16];
    ReadStatusBlock(b);
    for (int i = 4; i >= 0; --i)
        SampleCounter = SampleCounter << 8 | b[10 + i];
    SampleCounter &= (1ULL << 36) - 1;
}

// ---------------------------------------------------------------------------------------------
// Configuration and run control

bool TKMC::SendThresholds(int32_t Threshold1, int32_t Threshold2)
{
    if (!Opened)
        return false;
    // A calibration value outside 390 to 454 is replaced by the default, and the member keeps the
    // replacement.
    if (Dac1Cal < 390 || Dac1Cal > 454)
        Dac1Cal = 421;
    if (Dac2Cal < 390 || Dac2Cal > 454)
        Dac2Cal = 421;
    // A higher threshold gives a lower code. For 1.5 V, Threshold1 is 150: 150 * 0.4436 rounds to
    // 67, and 421 - 67 = 354, sent as 88 (upper bits) and 2 (lower two bits).
    const int32_t c1 = Dac1Cal - static_cast<int32_t>(std::lround(Threshold1 * 0.4436));
    const int32_t c2 = Dac2Cal - static_cast<int32_t>(std::lround(Threshold2 * 0.4436));
    const uint8_t bytes[9] = {KmcCmdThresholds,
                              static_cast<uint8_t>(c1 >> 2),
                              static_cast<uint8_t>(c1 & 3),
                              0,
                              0,
                              static_cast<uint8_t>(c2 >> 2),
                              static_cast<uint8_t>(c2 & 3),
                              708 >> 2,
                              708 & 3};
    SendCommand(bytes, sizeof bytes);
    return true;
}

// Returns true only after an actual download. False covers both an unreachable device and a
// configuration already present, so Run and Arm look at ConfigDirty instead of the result.
bool TKMC::SendConfig()
{
    if ((State < HWS_IDLE && !Opened) || !ConfigDirty)
        return false;
    try {
        // Thresholds are not part of the checksum comparison below, so they are sent even when the
        // download is skipped.
        if (!SendThresholds(Config->Dac1, Config->Dac2))
            return false;
        Config->Compile();
        ConfigChecksum = Config->Fifo.Checksum();
        DeviceChecksum = GetConfigChecksum();
        if (DeviceChecksum == ConfigChecksum) {
            ConfigDirty = 0;
            return false;
        }
        Clear();
        SetControl(KmcControlLoadConfig);
        const std::vector<uint16_t> words = Config->Fifo.Words();
        // Sends up to 16 words per register write, high byte first; 40 words go out as 32, 32 and
        // 16 bytes.
        for (size_t i = 0; i < words.size(); i += 16) {
            const size_t n = std::min<size_t>(16, words.size() - i);
            uint8_t data[32];
            for (size_t j = 0; j < n; ++j) {
                data[2 * j] = static_cast<uint8_t>(words[i + j] >> 8);
                data[2 * j + 1] = static_cast<uint8_t>(words[i + j]);
            }
            WriteRegister(KmcRegConfigWords, data, static_cast<uint8_t>(2 * n));
        }
        Clear();
        // Stored after the last word, so a download that fails midway is not recorded as the new
        // configuration.
        SetConfigChecksum(ConfigChecksum);
        ConfigDirty = 0;
        return true;
    } catch (...) {
        ConfigDirty = 1;
        throw;
    }
}

void TKMC::Run()
{
    try {
        if (ConfigDirty) {
            SendConfig();
            // Still set means that SendConfig could not address the device; the run is then
            // dropped without an error.
            if (ConfigDirty)
                return;
        }
        SetControl(KmcControlRun);
    } catch (...) {
        // A failed start also marks the configuration dirty, so the next attempt compares
        // checksums again before running.
        ConfigDirty = 1;
        throw;
    }
}

void TKMC::Arm(bool EarlyTrigger)
{
    try {
        if (ConfigDirty) {
            SendConfig();
            if (ConfigDirty)
                return;
        }
        SetControl(EarlyTrigger || Config->EarlyTrigger ? KmcControlArmEarly : KmcControlArm);
    } catch (...) {
        ConfigDirty = 1;
        throw;
    }
}

void TKMC::SetPreviewMode(bool On)
{
    const uint8_t on = On ? 1 : 0;
    // Only a real change marks the configuration dirty; repeating the same setting costs no
    // traffic.
    if (on != Config->Preview) {
        Config->Preview = on;
        ConfigDirty = 1;
    }
}

void TKMC::LoadFromCfg(const Tcfg &Cfg)
{
    Config->LoadFromCfg(Cfg);
    LoadOptions(Cfg);
    // Turns the percentage into bytes: 50 percent of 0x80000 records at 36 channels is 262,144 *
    // 36 / 8 = 1,179,648.
    RequestedBytes = static_cast<uint32_t>(
        std::llround(Config->BufferSize * double(BufferDepth) / 100.0 * Config->Channels / 8.0));
    CapturedBytes = 0;
}

void TKMC::SaveToCfg(Tcfg &Cfg)
{
    Config->SaveToCfg(Cfg);
    SaveOptions(Cfg);
}

// Stops the device, requests a single record and reads until a read returns nothing. The pipes are
// not reset by StartUpload here, and the 50 ms timeout keeps the final empty read short; the
// normal timeout is restored afterwards.
void TKMC::DrainInput()
{
    FUsb->FlushPipe(KmcPipeUpload);
    SetControl(KmcControlStop);
    StartUpload(1, false);
    FUsb->SetPipePolicy(KmcPipeUpload, PIPE_TRANSFER_TIMEOUT, 50, 4);
    std::vector<uint8_t> block(4096);
    for (;;) {
        ProcessPendingMessages();
        if (FUsb->ReadPipe(KmcPipeUpload, 4096, true, block.data()) == 0)
            break;
    }
    FUsb->SetPipePolicy(KmcPipeUpload, PIPE_TRANSFER_TIMEOUT, FUsb->TimeOut, 4);
    Clear();
}

// ---------------------------------------------------------------------------------------------
// Modes

const TKmcMode *TKMC::CurrentMode() const
{
    // Mode counts from 1, so 0 or a number beyond the table yields null.
    return Mode >= 1 && Mode <= FModes.size() ? &FModes[Mode - 1] : nullptr;
}

void TKMC::setMode(uint8_t NewMode)
{
    if (FModes.empty()) {
        TKMHW::setMode(NewMode);
        return;
    }
    FreeOptions();
    Busy = 1;
    // A number outside the table leaves Mode at 0 and the previous geometry untouched.
    Mode = 0;
    if (NewMode >= 1 && NewMode <= FModes.size()) {
        const TKmcMode &m = FModes[NewMode - 1];
        WideMode = m.Wide;
        PodCount = m.Pods;
        ProbesPerPod = m.ChannelsPerPod;
        PeriodNum = m.PeriodNum;
        PeriodDen = m.PeriodDen;
        const int channels = m.Pods * m.ChannelsPerPod;
        // Shifting a 64-bit value by 64 is undefined in C++, hence the separate case for 64 or
        // more channels.
        ChannelMask = channels >= 64 ? ~0ULL : (1ULL << channels) - 1;
        Config->Mode = m.ConfigMode;
        Config->Wide = m.Wide;
        TKMHW::setMode(NewMode);
        WideMode = m.Wide; // the base clears the mode flags
    }
    Busy = 0;
}

void TKMC::GetModeName(uint8_t ModeNo, QString &Name) const
{
    Name = ModeNo >= 1 && ModeNo <= FModes.size() ? FModes[ModeNo - 1].Name : QString();
}

void TKMC::ApplyModeSettings()
{
    if (const TKmcMode *m = CurrentMode()) {
        PodCount = m->Pods;
        ProbesPerPod = m->ChannelsPerPod;
        PeriodNum = m->PeriodNum;
        PeriodDen = m->PeriodDen;
    }
    TKMHW::ApplyModeSettings();
}

// ---------------------------------------------------------------------------------------------
// Upload

bool TKMC::UploadWalk(int32_t &K)
{
    TLADataBuff &st = *LADataBuff;
    int64_t r = FillCount;
    // t is the value of r at which the trigger's state is being read; -2 is out of reach, so an
    // untriggered capture leaves K at -1.
    int64_t t = -2;
    if (Triggered) {
        int64_t d = static_cast<int64_t>(WritePointer) - TriggerPointer;
        // The pointers run in a ring of 0x80000 records. With 100 records, WritePointer 5 and
        // TriggerPointer 0x7FFFB, d is 10 after the wrap and t is 91, which is the tenth record
        // from the newest.
        if (d < 0)
            d += 0x80000;
        t = r + 1 - d;
    } else {
        TriggerPointer = static_cast<uint32_t>(WritePointer);
    }
    StartUpload(static_cast<uint32_t>(r), true);

    TKmcRecordReader reader(*FUsb, KmcPipeUpload, 4093, 5, 36);
    const bool wide = WideMode != 0;
    int64_t T = 0;
    K = -1;
    TKmcPendingHalf pending;
    auto append = [&](uint64_t S) {
        if (!wide) {
            st.Append(T * PeriodNum, static_cast<int64_t>(S));
        } else {
            // A wide record holds two 18-bit samples, the upper one half a record later than the
            // lower. The lower one is held back until the next older record is known: if that
            // record's upper half is equal, the state began earlier and the held entry is not
            // needed. With 7/7 at T 0 and 7/3 at T -4, state 7 is stored at 5 and -35, and 3 is
            // held at -40.
            const uint64_t h = (S >> 18) & 0x3FFFF;
            const uint64_t l = S & 0x3FFFF;
            if (pending.Have && h != pending.State)
                pending.Write(st, 10);
            if (l != h || st.Cursor == 0)
                st.Append(T * 10 + 5, static_cast<int64_t>(h));
            // The trigger's lower sample is stored at once, so that K refers to an entry that
            // exists.
            if (r == t) {
                st.Append(T * 10, static_cast<int64_t>(l));
                pending.Have = false;
            } else {
                pending.Hold(T, l);
            }
        }
        if (r == t)
            K = st.Cursor - 1;
    };

    bool ended = false;
    // A count needs at least one state after it, so a single remaining record is not read.
    while (r > 1) {
        uint64_t a = 0;
        if (!reader.Next(a)) {
            ended = true;
            break;
        }
        if (--r < 1)
            break;
        uint64_t s = 0;
        if (!(a & BlockFlag)) {
            if (!reader.Next(s)) {
                ended = true;
                break;
            }
            append(s);
            --r;
            // Covers a trigger pointer that names the count record coming next; the entry just
            // appended then stands for the trigger.
            if (r == t)
                K = st.Cursor - 1;
            T -= static_cast<int64_t>(a & CountMask) + 1;
        } else {
            // The first state of a block lies one period before the current T. With T at -4 and
            // three states, they land at -5, -6 and -7, leaving T at -8.
            T -= 1;
            uint64_t n = a & CountMask;
            // A zero count means the block runs to the end of the capture, so the loop ends
            // through r or through missing data.
            if (n == 0)
                n = CountMask;
            while (n > 0) {
                if (!reader.Next(s)) {
                    ended = true;
                    break;
                }
                append(s);
                --r;
                --T;
                --n;
                if (r == 0)
                    break;
            }
            if (r == t)
                K = st.Cursor - 1;
            if (ended)
                break;
        }
    }
    // The oldest record has no older neighbour to release its lower sample, so a held one is dealt
    // with here.
    pending.Finish(st, 10);
    return !ended;
}

// Uses the counters of the last PollStatus. Returns false without a buffer or when the upload
// falls short, and leaves the buffer empty and invalid if a transfer throws.
bool TKMC::FetchCapture()
{
    if (!LADataBuff)
        return false;
    TLADataBuff &st = *LADataBuff;
    try {
        st.Clear();
        st.Cursor = 0;
        CaptureNote.clear();
        const double date = HWNowDateTime();
        int32_t k = -1;
        if (!UploadWalk(k)) {
            st.Clear();
            st.Valid = false;
            CaptureNote = QStringLiteral("Upload ended short: the capture was dropped");
            qWarning("%s", qPrintable(CaptureNote));
            return false;
        }
        int32_t count = st.Cursor;
        st.Count = count;
        // The walk counted from the newest entry, whereas the finished capture is indexed from the
        // oldest: with 10 entries, walk index 3 becomes 6. Without a trigger, -1 counts as 0, and
        // an empty capture gives 0.
        k = std::max(count - 1 - std::max(k, 0), 0);
        SetState(HWS_FORMATTING);
        st.ConvertRaw();
        if (!Triggered) {
            // A preview with just two entries has nothing between them to centre on, so one is
            // inserted halfway with the older state: times 0 and 100 become 0, 50 and 100, and k
            // points at the middle. This needs room for a third entry.
            if (Config->Preview && count == 2 && st.Capacity() >= 3) {
                int64_t *times = st.Times();
                int64_t *states = st.States();
                times[2] = times[1];
                states[2] = states[1];
                times[1] = times[0] + (times[2] - times[0]) / 2;
                states[1] = states[0];
                k = 1;
                count = 3;
                st.Count = 3;
            } else if (Config->Preview) {
                st.FirstTime = st.GetTime(0);
                st.LastTime = st.GetTime(count - 1);
                // With other entry counts, the entry found at the middle of the time span takes
                // the trigger's place.
                st.SeekTime(st.FirstTime + (st.LastTime - st.FirstTime) / 2);
                k = st.Cursor;
            } else {
                k = std::max(count - 1, 0);
            }
        }
        st.FinishCapture(k, count);
        st.SetFetchDate(date);
        SetState(HWS_UPDATINGDISPLAY);
        return true;
    } catch (...) {
        st.Valid = false;
        st.Clear();
        SetState(HWS_NODEVICE);
        throw;
    }
}

} // namespace kel
