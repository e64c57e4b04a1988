#include "platform/sim/kmcsim.h"

#include "platform/sim/kmlimage.h"
#include "platform/usb/kmcwire.h"

#include <algorithm>
#include <cstring>

#include <libusb.h>

namespace kel {

namespace {

TSimKmcImageMode image(uint8_t Id, int Channels, bool Wide)
{
    return {Id, SimLogicImageLength(Id), Channels, Wide};
}

} // namespace

std::optional<TSimKmcModel> SimKmcModel(const QString &Name)
{
    const QString n = Name.trimmed().toUpper();
    using F = TSimKmcFormat;
    if (n == QLatin1String("KMC40"))
        return TSimKmcModel{
            n,
            0x5A3C,
            0x1001,
            0x10,
            5,
            F::Records36,
            {image(1, 36, false), image(2, 18, true), image(3, 36, false), image(4, 18, true)}};
    if (n == QLatin1String("KMC10"))
        return TSimKmcModel{
            n, 0x5A3C, 0x1002, 0x30, 6, F::Records24, {image(5, 18, false), image(8, 9, false)}};
    if (n == QLatin1String("KMC20"))
        return TSimKmcModel{
            n, 0x5A3C, 0x1003, 0x30, 6, F::Records24, {image(6, 18, false), image(7, 9, true)}};
    if (n == QLatin1String("KMC49"))
        return TSimKmcModel{n, 0x5A3C, 0x1004, 0x30, 6, F::Records24, {image(7, 9, true)}};
    if (n == QLatin1String("KMC29"))
        return TSimKmcModel{n, 0x5A3C, 0x1005, 0x30, 6, F::Records24, {image(8, 9, false)}};
    if (n == QLatin1String("KMC19"))
        return TSimKmcModel{n, 0x5A3C, 0x1006, 0x30, 6, F::Records24, {image(9, 9, false)}};
    if (n == QLatin1String("KMC50"))
        return TSimKmcModel{n, 0x5A3C, 0x1007, 0x50, 6, F::Pairs36, {image(10, 36, false)}};
    return std::nullopt;
}

TSimKmcAnalyser::TSimKmcAnalyser(const TSimKmcModel &Model)
    : TSimUsbDevice(Model.VendorId, Model.ProductId), m_model(Model)
{
    SetString(1, QStringLiteral("Kelmorat"));
    SetString(2, Model.Name);
    SetString(3, QString::number(Serial));
    SetEndpoints({{3, KmcPipeCommand, 64, 1},
                  {3, KmcPipeResponse, 64, 1},
                  {2, KmcPipeJtag, 512, 0},
                  {2, KmcPipeUpload, 512, 0}});
}

const TSimKmcImageMode *TSimKmcAnalyser::imageMode() const
{
    for (const TSimKmcImageMode &m : m_model.Images)
        if (m.Id == m_image)
            return &m;
    return nullptr;
}

void TSimKmcAnalyser::SetRecords(std::vector<uint64_t> Records, uint32_t TriggerBack)
{
    m_scripted = std::make_pair(std::move(Records), TriggerBack);
}

int TSimKmcAnalyser::VendorRequest(uint8_t RequestType, uint8_t Request, uint16_t, uint16_t,
                                   uint8_t *, uint16_t Length, int &Transferred)
{
    // Writes into the controller's RAM (its CPU reset register among them) are taken.
    Transferred = 0;
    if (RequestType != 0x40 || Request != 0xA0)
        return LIBUSB_ERROR_PIPE;
    Transferred = Length;
    return 0;
}

int TSimKmcAnalyser::BulkOut(uint8_t Endpoint, const uint8_t *Data, int Length, int &Transferred)
{
    Transferred = Length;
    if (Endpoint == KmcPipeCommand)
        command(Data, Length);
    else if (Endpoint == KmcPipeJtag)
        for (int i = 0; i < Length; ++i)
            jtag(Data[i]);
    else
        return LIBUSB_ERROR_PIPE;
    return 0;
}

int TSimKmcAnalyser::BulkIn(uint8_t Endpoint, uint8_t *Data, int Length, uint32_t, int &Transferred)
{
    Transferred = 0;
    QByteArray *source = nullptr;
    qsizetype from = 0;
    if (Endpoint == KmcPipeResponse) {
        source = &m_reply;
    } else if (Endpoint == KmcPipeUpload) {
        source = &m_upload;
        from = m_uploadPos;
    } else {
        return LIBUSB_ERROR_PIPE;
    }
    const qsizetype n = std::min<qsizetype>(Length, source->size() - from);
    if (n <= 0)
        return LIBUSB_ERROR_TIMEOUT;
    std::memcpy(Data, source->constData() + from, static_cast<size_t>(n));
    Transferred = static_cast<int>(n);
    if (Endpoint == KmcPipeResponse)
        m_reply.clear();
    else
        m_uploadPos += n;
    return 0;
}

void TSimKmcAnalyser::command(const uint8_t *D, int Length)
{
    if (Length < 1)
        return;
    switch (D[0]) {
    case KmcCmdThresholds:
        m_thresholds.assign(D + 1, D + Length);
        break;
    case KmcCmdWriteRegister:
        if (Length >= 3)
            writeRegister(D[1], D + 3, std::min(Length - 3, int{D[2]}));
        break;
    case KmcCmdStatus:
        m_reply = status();
        break;
    case KmcCmdFirmware:
        m_reply.clear();
        m_reply.append(static_cast<char>(FirmwareMajor));
        m_reply.append(static_cast<char>(FirmwareMinor));
        break;
    case KmcCmdDeviceInfo: {
        const uint8_t r[16] = {static_cast<uint8_t>(Serial >> 24),
                               static_cast<uint8_t>(Serial >> 16),
                               static_cast<uint8_t>(Serial >> 8),
                               static_cast<uint8_t>(Serial),
                               HardwareRevision,
                               0,
                               0,
                               0,
                               0x12,
                               0x34,
                               0x56,
                               0,
                               static_cast<uint8_t>(Dac1Cal >> 8),
                               static_cast<uint8_t>(Dac1Cal),
                               static_cast<uint8_t>(Dac2Cal >> 8),
                               static_cast<uint8_t>(Dac2Cal)};
        m_reply = QByteArray(reinterpret_cast<const char *>(r), sizeof r);
        break;
    }
    case KmcCmdSetChecksum:
        if (Length >= 5)
            m_checksum = uint32_t{D[1]} << 24 | uint32_t{D[2]} << 16 | uint32_t{D[3]} << 8 | D[4];
        break;
    case KmcCmdGetChecksum: {
        const char r[4] = {static_cast<char>(m_checksum >> 24), static_cast<char>(m_checksum >> 16),
                           static_cast<char>(m_checksum >> 8), static_cast<char>(m_checksum)};
        m_reply = QByteArray(r, 4);
        break;
    }
    default: // KmcCmdUploadPrepare and unknown codes: nothing to answer
        break;
    }
}

void TSimKmcAnalyser::writeRegister(uint8_t Register, const uint8_t *Data, int Count)
{
    switch (Register) {
    case KmcRegControl:
        if (Count >= 1)
            control(Data[0]);
        break;
    case KmcRegConfigWords:
        for (int i = 0; i + 1 < Count; i += 2)
            m_words.push_back(static_cast<uint16_t>(Data[i] << 8 | Data[i + 1]));
        break;
    case KmcRegUploadCount:
        if (Count >= 3)
            m_uploadCount = uint32_t{Data[0]} << 16 | uint32_t{Data[1]} << 8 | Data[2];
        break;
    case KmcRegUploadStart:
        if (Count >= 1 && Data[0] == 1)
            startUpload(m_uploadCount);
        break;
    default:
        break;
    }
}

void TSimKmcAnalyser::control(uint8_t Code)
{
    ControlCodes.push_back(Code);
    switch (Code) {
    case KmcControlClear:
        m_phase = TPhase::Resetting;
        m_haveData = false;
        m_triggered = false;
        m_upload.clear();
        m_uploadPos = 0;
        break;
    case KmcControlStop:
        if (m_phase == TPhase::Running || m_phase == TPhase::Armed)
            m_phase = TPhase::Stopped;
        break;
    case KmcControlRun:
        m_phase = TPhase::Running;
        m_triggered = false;
        capture();
        break;
    case KmcControlArm:
    case KmcControlArmEarly:
        if (m_phase != TPhase::Running) {
            m_triggered = false;
            capture();
        }
        m_phase = TPhase::Armed;
        m_armedReads = 0;
        break;
    case KmcControlLoadConfig:
        m_words.clear();
        ++m_configLoads;
        break;
    default:
        break;
    }
}

uint8_t TSimKmcAnalyser::flags() const
{
    if (!imageMode())
        return 0xFF;
    if (m_uploadPos < m_upload.size())
        return 0x80;
    switch (m_phase) {
    case TPhase::Idle:
        return 0x40;
    case TPhase::Resetting:
        return 0x10;
    case TPhase::Halted:
        return 0x00;
    case TPhase::Running:
        return 0x21;
    case TPhase::Armed:
        return m_armedReads == 0 ? 0x29 : m_armedReads == 1 ? 0x22 : 0x26;
    case TPhase::Stopped:
        return m_triggered ? 0x02 : 0x00;
    }
    return 0x00;
}

QByteArray TSimKmcAnalyser::status()
{
    const uint8_t f = flags();
    if (m_phase == TPhase::Resetting)
        m_phase = TPhase::Halted;
    if (m_phase == TPhase::Armed && imageMode() && !m_noTrigger) {
        if (m_armedReads >= 1)
            m_triggered = true;
        ++m_armedReads;
    }
    uint32_t fill = 0;
    uint32_t trigger = 0;
    uint32_t write = 0;
    uint64_t samples = 0;
    if (m_haveData) {
        fill = static_cast<uint32_t>(m_records.size()) & 0xFFFFF;
        write = fill;
        trigger = m_triggered ? (write - m_triggerBack) & 0xFFFFF : 0;
        samples = SimKmcWindow;
    }
    const uint8_t r[16] = {f,
                           static_cast<uint8_t>(fill),
                           static_cast<uint8_t>(fill >> 8),
                           static_cast<uint8_t>(fill >> 16),
                           static_cast<uint8_t>(trigger),
                           static_cast<uint8_t>(trigger >> 8),
                           static_cast<uint8_t>(trigger >> 16),
                           static_cast<uint8_t>(write),
                           static_cast<uint8_t>(write >> 8),
                           static_cast<uint8_t>(write >> 16),
                           static_cast<uint8_t>(samples),
                           static_cast<uint8_t>(samples >> 8),
                           static_cast<uint8_t>(samples >> 16),
                           static_cast<uint8_t>(samples >> 24),
                           static_cast<uint8_t>(samples >> 32),
                           m_image};
    return QByteArray(reinterpret_cast<const char *>(r), sizeof r);
}

std::vector<std::shared_ptr<TSimKmcAnalyser>> PlugSimulatedKmc(const QString &Names)
{
    std::vector<std::shared_ptr<TSimKmcAnalyser>> plugged;
    for (const QString &name : Names.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (const auto model = SimKmcModel(name)) {
            auto device = std::make_shared<TSimKmcAnalyser>(*model);
            device->TriggerFromConfig = true;
            SimUsbBackend().Plug(device);
            plugged.push_back(device);
        }
    }
    return plugged;
}

std::vector<std::shared_ptr<TSimKmcAnalyser>> PlugSimulatedKmcFromEnvironment()
{
    return PlugSimulatedKmc(qEnvironmentVariable("KELMORAT_SIMULATE"));
}

} // namespace kel
