#include "acquisition/kmeif.h"

#include "acquisition/devicestatus.h"
#include "acquisition/hwif_controller.h"
#include "acquisition/kmeident.h"
#include "acquisition/kmewords.h"
#include "acquisition/rdthread.h"
#include "core/LAData.h"
#include "core/channelmodes.h"
#include "core/dialogtypes.h"

#include <QCoreApplication>
#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <thread>

namespace kel {

using namespace d3xx;

namespace {

constexpr uint32_t StatusWaitMs = 1000;
constexpr uint32_t DataDoneWaitMs = 1000;
constexpr uint32_t WrappedRingUnits = 4194304;
constexpr uint32_t WrappedKeepUnits = 4194284;

QString fixedText(const char *Text, size_t Size)
{
    return QString::fromLatin1(Text, qsizetype(strnlen(Text, Size)));
}

} // namespace

int32_t KMERingEntries(int32_t Capacity)
{
    return Capacity > 0 ? int32_t(int64_t(Capacity) * 8 / 15) : 0;
}

int64_t KMERingBytes(int32_t Capacity)
{
    return int64_t(KMERingEntries(Capacity)) * 7;
}

int64_t KMECapacityFor(int64_t Goal)
{
    return Goal > 0 ? Goal + (Goal * 7 + 7) / 8 : 0;
}

QString KMECommunicationErrorText()
{
    const QStringList lines = {
        QStringLiteral("Kelmorat Communications Error: "),
        QStringLiteral("  A Kelmorat appears to be present, but is non-reponsive or"),
        QStringLiteral("  is returning unexpected data."),
        QString(),
        QStringLiteral("  This could be caused by:"),
        QString(),
        QStringLiteral("  * An inferior or damaged USB cable."),
        QStringLiteral("  * Insufficient power or case wiring:"),
        QStringLiteral("    - Connect the Kelmorat to a USB 3 port (rather than USB 2)"),
        QStringLiteral("    - Connect the Kelmorat to a rear, board mounted port"),
        QStringLiteral("      rather than a front, case mounted port"),
        QStringLiteral("    - connect the Kelmorat to a self-powered hub"),
        QStringLiteral("      (connected to a rear port)"),
        QStringLiteral("  * Corrupt software files:"),
        QStringLiteral("    - Disconnect the Kelmorat and re-install the software."),
        QStringLiteral("  * Damaged or corrupt hardware:"),
        QStringLiteral("    - Contact Quorbanix for diagnosis and possible RMA."),
        QStringLiteral("      (support@quorbanix.example, +1 555 0100)"),
        QString(),
        QStringLiteral(" Press RETRY to try again or ABORT to terminate the application."),
        QStringLiteral(" Unplug the Kelmorat and select RETRY to return to the application."),
    };
    return lines.join(QLatin1Char('\r'));
}

TKME::TKME(int32_t StartMode) : TKMHW(StartMode)
{
    Config = std::make_unique<TKMECFG>(static_cast<uint8_t>(StartMode));
    Config->Channels = 36;
    Config->CurrentDriver = []() -> const TKMHW * { return KMobj() ? KMobj()->Driver() : nullptr; };
    Lib = &D3XXLibrary();
    Pause = [](int32_t Ms) { std::this_thread::sleep_for(std::chrono::milliseconds(Ms)); };
    WaitEvent = [](TFTEvent &Event, uint32_t TimeoutMs) { return Event.Wait(TimeoutMs); };
    CommunicationErrorBox = [](const QString &Text) {
        return DeviceMessage(Text, mtError, mbRetry | mbAbort, mrRetry);
    };
    TerminateApplication = [] { QCoreApplication::quit(); };
    State = HWS_NODEVICE;
    PeriodNum = 4;
    PeriodDen = 1;
    ConfigDirty = 1;
    BufferDepth = DefaultBufferGoal;
    RequestedBytes = 45000000;
    PodCount = 2;
    ProbesPerPod = 18;
    ChannelMask = (uint64_t(1) << 36) - 1;
    // Channel labels of the fifth generation start at 1.
    OneBasedChannels = 1;
}

TKME::~TKME()
{
    if (FReader) {
        FReader->StopReading();
        FReader.reset();
    }
    if (FHandle)
        Lib->FT_Close(FHandle);
}

TKMEStatusPacket TKME::StoredStatus() const
{
    uint8_t bytes[KMEStatusSize];
    const uint64_t packet = FStatus.load();
    std::memcpy(bytes, &packet, sizeof bytes);
    return DecodeKMEStatus(bytes);
}

// ---------------------------------------------------------------------------------------------
// Modes and options

void TKME::ConfigFromMode(const TKmeMode &M)
{
    PodCount = M.Pods;
    ProbesPerPod = M.ChannelsPerPod;
    PeriodNum = M.PeriodNum;
    PeriodDen = 1;
    Config->Channels = M.Channels;
}

void TKME::SetupModel(uint32_t Id, int32_t StartMode)
{
    ModelId = Id;
    ModeCount = uint8_t(KMEModes(Id).size());
    setMode(uint8_t(std::clamp(StartMode, 0, 255)));
    const TKmeMode *m = KMEMode(Id, uint8_t(std::clamp(StartMode, 0, 255)));
    ImageIndex = m ? m->Image : 0;
    LogicLength = 340604;
    LogicFile = QStringLiteral("kml2.bin");
    HasBufferGoal = 1;
    Streaming = 1;
    ClearOnSuspend = 0;
    State = HWS_NODEVICE;
    ConfigDirty = 1;
}

void TKME::setMode(uint8_t NewMode)
{
    FreeOptions();
    Busy = 1;
    const TKmeMode *m = KMEMode(ModelId, NewMode);
    if (!m) {
        Busy = 0;
        return;
    }
    WideMode = m->FirstFlag;
    ModeFlag2 = m->SecondFlag;
    ConfigFromMode(*m);
    Mode = NewMode;
    Config->Mode = NewMode;
    const int channels = m->Pods * m->ChannelsPerPod;
    ChannelMask = (uint64_t(1) << channels) - 1;
    Config->Wide = m->FirstFlag;
    Busy = 0;
    ImageIndex = m->Image;
    BuildOptions();
}

void TKME::ApplyModeSettings()
{
    if (const TKmeMode *m = CurrentMode())
        ConfigFromMode(*m);
    PeriodDen = 1;
    TKMHW::ApplyModeSettings();
}

void TKME::GetModeName(uint8_t ModeNo, QString &Name) const
{
    const TKmeMode *m = KMEMode(ModelId, ModeNo);
    Name = m ? m->Name : QString();
}

void TKME::GetModelName(QString &Name) const
{
    Name = KMEModelName(ModelId);
    if (Name.isEmpty())
        TKMHW::GetModelName(Name);
}

int32_t TKME::GetInfoLines(QStringList &Lines, int32_t Width) const
{
    return KMEInfoLines(CurrentMode(), Lines, Width);
}

void TKME::SetPreviewMode(bool On)
{
    const uint8_t on = On ? 1 : 0;
    if (on != Config->Preview) {
        Config->Preview = on;
        ConfigDirty = 1;
    }
}

void TKME::LoadFromCfg(const Tcfg &Cfg)
{
    Config->LoadFromCfg(Cfg);
    LoadOptions(Cfg);
}

void TKME::SaveToCfg(Tcfg &Cfg)
{
    Config->SaveToCfg(Cfg);
    SaveOptions(Cfg);
}

// ---------------------------------------------------------------------------------------------
// Connection

bool TKME::Connect()
{
    DeviceId = 0;
    FirmwareVersion = 0;
    FirmwareRevision = ProductName = SerialNumber = HardwareRevision = QStringLiteral("-");
    uint32_t count = 0;
    std::vector<TFTDeviceInfo> list;
    if (FTFailed(Lib->FT_CreateDeviceInfoList(count)) || count == 0 ||
        FTFailed(Lib->FT_GetDeviceInfoList(list)))
        return false;
    for (uint32_t i = 0; i < list.size(); ++i) {
        const TFTDeviceInfo &entry = list[i];
        if ((entry.Flags & FT_FLAGS_OPENED) || entry.ID != ModelId || !OpenByIndex(i))
            continue;
        ++RetryCount;
        bool ok = ReadChipConfig();
        if (ok) {
            DeviceId = ModelId;
            ProductName = fixedText(entry.Description, sizeof entry.Description);
            SerialNumber = fixedText(entry.SerialNumber, sizeof entry.SerialNumber);
            ok = CheckDescriptors();
        }
        if (ok) {
            uint32_t timeout = SavedSuspendTimeout;
            if (!FTFailed(Lib->FT_GetSuspendTimeout(FHandle, timeout)))
                SavedSuspendTimeout = timeout;
            Lib->FT_SetSuspendTimeout(FHandle, 0);
            uint32_t version = 0;
            Lib->FT_GetFirmwareVersion(FHandle, version);
            FirmwareVersion = uint16_t(version);
            FirmwareRevision = KMEFirmwareText(FirmwareVersion);
            Idle = 1;
            Watchdog = -2;
            FReader = std::make_unique<TRdThread>(*Lib, FHandle);
            // Called by name: the reader may still deliver while a model's destruction has
            // begun (the destructor stops it), when a virtual call would read a changing vptr.
            FReader->SetCallback(
                [this](const uint8_t *Buffer, uint32_t Size) { TKME::OnReadData(Buffer, Size); });
            FReader->StartReading();
            ok = LoadLogic();
        }
        if (ok) {
            RetryCount = 0;
            return true;
        }
        HandleConnectFailure();
    }
    return false;
}

bool TKME::OpenByIndex(uint32_t Index)
{
    Opened = 0;
    if (FHandle)
        Disconnect();
    FT_HANDLE handle = 0;
    if (FTFailed(Lib->FT_Create(Index, FT_OPEN_BY_INDEX, handle)) || !handle)
        return false;
    FHandle = handle;
    Opened = 1;
    return true;
}

bool TKME::ReadChipConfig()
{
    HardwareRevision = QStringLiteral("0");
    SerialValue = 0;
    uint8_t block[KMEChipConfigSize] = {};
    if (FTFailed(Lib->FT_GetChipConfiguration(FHandle, block)))
        return false;
    return KMEChipIdentity(block, HardwareRevision, SerialValue);
}

bool TKME::CheckDescriptors()
{
    DeviceId = 0;
    TFTDeviceDescriptor d;
    if (FTFailed(Lib->FT_GetDeviceDescriptor(FHandle, d)))
        return false;
    DeviceId = uint32_t(d.idVendor) << 16 | d.idProduct;
    QString product;
    QString serial;
    GetStringDescriptorText(*Lib, FHandle, d.iProduct, product);
    GetStringDescriptorText(*Lib, FHandle, d.iSerialNumber, serial);
    return product == ProductName && serial == SerialNumber;
}

void TKME::HandleConnectFailure()
{
    if (RetryCount == 2)
        Lib->FT_CycleDevicePort(FHandle);
    if (RetryCount >= 4) {
        if (CommunicationErrorBox(KMECommunicationErrorText()) == mrAbort) {
            TerminateApplication();
        } else {
            RetryCount = 0;
            Lib->FT_CycleDevicePort(FHandle);
        }
    }
    Lib->FT_AbortPipe(FHandle, KMEOutPipe);
    Disconnect();
}

void TKME::Disconnect()
{
    Opened = 0;
    Triggered = 0;
    SetState(HWS_NODEVICE);
    ResetIdentityTexts();
    DeviceId = 0;
    Receiving = 0;
    Idle = 1;
    if (TKMobj *controller = KMobj(); controller && controller->Driver() == this)
        controller->Command(RUNCMD_ABORT);
    if (FHandle)
        Lib->FT_SetSuspendTimeout(FHandle, SavedSuspendTimeout);
    if (FReader) {
        FReader->StopReading();
        FReader->Terminate();
        FReader->WaitFor();
        FReader.reset();
    }
    // The end of a capture the analyser finished after the run was given up is not the end
    // of the next one (reset once no reader can set it any more).
    FDataDone.Reset();
    if (FHandle) {
        Lib->FT_Close(FHandle);
        FHandle = 0;
    }
}

void TKME::Tick()
{
    if (State < HWS_IDLE)
        return;
    if (++Watchdog > WatchdogTicks)
        Disconnect();
}

// ---------------------------------------------------------------------------------------------
// Commands and status

void TKME::Command(uint32_t Word, const QString &Message)
{
    KMEWriteWord(*Lib, FHandle, Word, Message);
}

void TKME::BeginWait(uint8_t Kind)
{
    // What the device sent before the command is taken unawaited first: a late delivery of
    // an older answer must not stand for the answer to this command.
    FWaitKind = KMEWAIT_NONE;
    if (FReader)
        FReader->Drain();
    FStatusEvent.Reset();
    FWaitKind = Kind;
}

bool TKME::EndWait(uint32_t TimeoutMs)
{
    const bool came = WaitEvent(FStatusEvent, TimeoutMs);
    FWaitKind = KMEWAIT_NONE;
    return came;
}

bool TKME::WaitForStatus(uint8_t Kind, uint32_t TimeoutMs)
{
    BeginWait(Kind);
    return EndWait(TimeoutMs);
}

bool TKME::SendThresholds(int32_t Threshold1, int32_t)
{
    if (!Opened)
        return false;
    Command(KMEThresholdWord(Threshold1), QStringLiteral("WT thresholds ERROR: "));
    return true;
}

bool TKME::SendConfig()
{
    if (!((State > HWS_NOTREADY || Opened) && ConfigDirty))
        return false;
    try {
        if (!SendThresholds(Config->Dac1, Config->Dac2))
            return false;
        Config->Compile();
        Command(KME_CONFIG, QStringLiteral("CFG - Set Sload ERROR"));
        TKMEWordBuffer words(*Lib, FHandle);
        const QString full = QStringLiteral("CFG - Sendbits ERROR");
        for (int i = 0; i < 4; ++i)
            words.Add(0x00000002, full);
        for (int32_t i = 0; i < Config->Fifo.Count(); ++i)
            words.AddConfigWord(Config->Fifo[i], full);
        words.Flush(QStringLiteral("CFG - Flush ERROR"));
        Command(KME_CLEAR, QStringLiteral("CFG - RESET ERROR"));
        Stop();
    } catch (...) {
        ConfigDirty = 1;
        throw;
    }
    ConfigDirty = 0;
    return true;
}

void TKME::LimitRing()
{
    TLADataBuff *st = LADataBuff;
    if (!st || !st->Times())
        return;
    auto *start = reinterpret_cast<uint8_t *>(st->Times());
    uint8_t *end = start + KMERingBytes(st->Capacity());
    // Only a ring that holds nothing yet is resized.
    if (st->RingWritePos == start || (st->RingWritePos && st->RingWritePos <= end))
        st->RingEnd = end;
}

void TKME::Start(uint32_t Word, const QString &Message, const QString &Failed)
{
    if (ConfigDirty)
        SendConfig();
    if (ConfigDirty)
        return;
    const bool wait = !Config->Preview;
    try {
        FDataDone.Reset();
        if (Idle) {
            LimitRing();
            FReceived = 0;
            CaptureNote.clear();
        }
        Idle = 0;
        if (wait)
            BeginWait(KMEWAIT_RUNNING);
        Command(Word, Message);
        if (wait && !EndWait(StatusWaitMs))
            throw EFTDI(Failed);
    } catch (...) {
        FWaitKind = KMEWAIT_NONE;
        ConfigDirty = 1;
        throw;
    }
}

void TKME::Run()
{
    Start(KME_RUN, QStringLiteral("RUN CMD ERROR: "), QStringLiteral("HW failed to RUN"));
}

void TKME::Arm(bool EarlyTrigger)
{
    Start(EarlyTrigger || Config->EarlyTrigger ? KME_ARMEARLY : KME_ARM,
          QStringLiteral("ARM CMD ERROR: "), QStringLiteral("HW failed to ARM"));
}

void TKME::Stop()
{
    Receiving = 0;
    Command(KME_STOP, QStringLiteral("STOP CMD ERROR: "));
}

void TKME::Clear()
{
    Receiving = 0;
    Idle = 1;
    FillCount = 0;
    FDataDone.Reset();
    BeginWait(KMEWAIT_HALTED);
    try {
        Command(KME_CLEAR, QStringLiteral("CLEAR CMD ERROR"));
    } catch (...) {
        FWaitKind = KMEWAIT_NONE;
        throw;
    }
    if (!EndWait(StatusWaitMs))
        throw EFTDI(QStringLiteral("HW failed to CLEAR"));
    SetState(HWS_HALTED);
    Stop();
}

bool TKME::PollStatus()
{
    FillLevel = 0;
    TriggerPointer = 0;
    WritePointer = 0;
    SampleCounter = 0;
    if (Watchdog < 0 || (State < HWS_IDLE && !Opened))
        return false;
    const TKMEStatusPacket p = StoredStatus();
    const uint8_t state =
        KMEStateOf(p.Flags, FDataDone.IsSet(), Config->Prefill, Config->EarlyTrigger, Triggered);
    if (state > HWS_NOTREADY) {
        const int64_t capacity = LADataBuff ? LADataBuff->Capacity() : 0;
        SetFillLevel(StreamCount, Wrapped ? int64_t(WrappedRingUnits) : capacity - 10);
        SampleCounter = p.Counter;
    }
    SetState(state);
    return true;
}

void TKME::OnReadData(const uint8_t *Buffer, uint32_t Size)
{
    if (Size < KMEStatusSize)
        return;
    Watchdog = 0;
    const uint8_t kind = FWaitKind;
    if (kind == KMEWAIT_ANY)
        FStatusEvent.Set();
    uint64_t packet = 0;
    std::memcpy(&packet, Buffer, sizeof packet);
    FStatus = packet;
    const TKMEStatusPacket p = DecodeKMEStatus(Buffer);
    StreamCount = p.StreamCount;
    Wrapped = (p.Flags >> 7) & 1;
    if (kind == KMEWAIT_RUNNING && (p.Flags & 0x20))
        FStatusEvent.Set();
    if (Size == KMEStatusSize + 1) {
        if (kind == KMEWAIT_HALTED && p.Flags == 0x10)
            FStatusEvent.Set();
        if (Idle == 0 && (p.Flags & 0x04)) {
            Idle = 1;
            FDataDone.Set();
        }
    }
    if (Size >= 12) {
        // Announced before idle is read: FetchCapture sets idle and then waits for this
        // flag, so a block is either dropped or appended before the expansion starts.
        FAppending = 1;
        if (Idle == 0 && LADataBuff) {
            TKMobj *controller = KMobj();
            Receiving = 1;
            if (controller)
                controller->SuspendPolling();
            SplitKMETransfer(Buffer, Size, [this](const uint8_t *Data, int64_t Count) {
                LADataBuff->AppendStreamData(Data, Count);
                FReceived += Count;
            });
            Receiving = 0;
            if (controller)
                controller->ResumePolling();
        }
        FAppending = 0;
    }
    ++FTransfers;
}

bool TKME::FetchCapture()
{
    const bool ended = WaitEvent(FDataDone, DataDoneWaitMs);
    Idle = 1;
    FDataDone.Reset();
    while (FAppending)
        std::this_thread::yield();
    TLADataBuff *st = LADataBuff;
    if (!st) {
        SetState(HWS_UPDATINGDISPLAY);
        return true;
    }
    const int32_t capacity = st->Capacity();
    // Whether the ring dropped stream bytes (an empty result clears the store's flag).
    const bool ringWrapped = st->RingWrapped;
    int64_t count = StreamCount;
    int64_t skip = 0;
    if (Wrapped) {
        count = std::min<int64_t>(count, WrappedKeepUnits);
        st->StreamKeepBytes = count * 4;
    } else {
        skip = count - capacity + 2;
        count = std::min<int64_t>(count, capacity);
        st->StreamKeepBytes = int64_t(capacity) * 7;
    }
    st->Count = int32_t(std::clamp<int64_t>(count, 0, capacity));
    const bool preview = Config->Preview != 0;
    const auto s = int32_t(std::clamp<int64_t>(skip, 0, std::numeric_limits<int32_t>::max()));
    switch (Config->Channels) {
    case 18:
        st->Decode18ChStream(preview, s);
        break;
    case 9:
        st->Decode9ChStream(preview, s);
        break;
    case 4:
        st->Decode4ChStream(preview, s);
        break;
    default:
        // Nothing decodes: the ring holds stream bytes, not entries.
        st->Count = 0;
        break;
    }
    st->FinishCapture(st->TriggerIndex, st->Count);
    st->SetFetchDate(HWNowDateTime());
    NoteIncompleteCapture(ended, ringWrapped);
    SetState(HWS_UPDATINGDISPLAY);
    return true;
}

void TKME::NoteIncompleteCapture(bool Ended, bool RingWrapped)
{
    const TLADataBuff &st = *LADataBuff;
    const int64_t counted = Wrapped ? 0 : int64_t(StreamCount) * 4;
    const int64_t asked = KMERingEntries(st.Capacity());
    if (!Ended) {
        CaptureNote = QStringLiteral("Upload stalled: the capture may be incomplete");
    } else if (FReceived < counted) {
        CaptureNote = QStringLiteral("Stream ended short: %1 of %2 bytes arrived")
                          .arg(FReceived.load())
                          .arg(counted);
    } else if (RingWrapped && st.Count < asked) {
        CaptureNote =
            QStringLiteral("Kept %1 of the %2 transitions asked for").arg(st.Count).arg(asked);
    } else {
        return;
    }
    qWarning("%s", qPrintable(CaptureNote));
}

} // namespace kel
