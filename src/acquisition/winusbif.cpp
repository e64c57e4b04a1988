#include "acquisition/winusbif.h"

#include "acquisition/U_Usb.h"

#include <algorithm>
#include <climits>

#include <libusb.h>

namespace kel {

namespace {

constexpr uint8_t DescriptorDevice = 1;
constexpr uint8_t DescriptorString = 3;
constexpr uint16_t LanguageUsEnglish = 1033;
constexpr uint32_t StringDescriptorBytes = 64;
// Host to device, vendor request, to the device; the controller writes the data into its RAM.
constexpr uint8_t VendorWriteRequestType = 0x40;
constexpr uint8_t VendorWriteCode = 0xA0;

} // namespace

std::vector<uint32_t> DeviceInterfaceClassIds(const QUuid &Guid)
{
    if (Guid != KmcDeviceInterfaceGuid)
        return {};
    // The seven models, and the bare controller before its firmware is loaded.
    std::vector<uint32_t> ids;
    for (uint32_t id = 0x5A3C1001; id <= 0x5A3C1007; ++id)
        ids.push_back(id);
    ids.push_back(0x04B48613);
    return ids;
}

TWinUSB::~TWinUSB()
{
    Close();
}

bool TWinUSB::Open(int32_t Index)
{
    Close();
    const std::vector<uint32_t> ids = DeviceInterfaceClassIds(Guid);
    int32_t seen = 0;
    for (TUsbBackend *backend : UsbBackends()) {
        for (const QString &name : backend->DeviceNames()) {
            if (std::find(ids.begin(), ids.end(), DeviceNameToVidPid(name)) == ids.end())
                continue;
            if (seen++ != Index)
                continue;
            int status = 0;
            m_link = backend->Open(name, status);
            return m_link != nullptr;
        }
    }
    return false;
}

void TWinUSB::Close()
{
    m_link.reset();
    m_policies.clear();
}

void TWinUSB::raise(const char *Prefix, int Status) const
{
    throw EUSBIF(QString::fromLatin1(Prefix) + UsbStatusText(Status));
}

uint32_t TWinUSB::timeoutOf(uint8_t PipeID) const
{
    const auto found = m_policies.find(PipeID);
    if (found != m_policies.end() && found->second.HasTimeout)
        return found->second.Timeout;
    return TimeOut;
}

int TWinUSB::transfer(uint8_t PipeID, bool In, uint8_t *Buffer, uint32_t Count, int &Transferred)
{
    Transferred = 0;
    if (!m_link)
        return LIBUSB_ERROR_NO_DEVICE;
    if (Count > INT_MAX || In != ((PipeID & LIBUSB_ENDPOINT_IN) != 0))
        return LIBUSB_ERROR_INVALID_PARAM;
    const int status =
        m_link->Transfer(PipeID, Buffer, static_cast<int>(Count), timeoutOf(PipeID), Transferred);
    if (status == LIBUSB_ERROR_PIPE) {
        const auto found = m_policies.find(PipeID);
        if (found != m_policies.end() && found->second.AutoClearStall)
            m_link->ClearHalt(PipeID);
    }
    return status;
}

void TWinUSB::GetDescriptor(uint8_t DescriptorType, uint8_t Index, uint16_t LanguageID,
                            uint8_t *Buffer, uint32_t BufferLength, uint32_t &LengthTransferred)
{
    LengthTransferred = 0;
    if (!m_link)
        raise("GetDescriptor ERROR: ", LIBUSB_ERROR_NO_DEVICE);
    int transferred = 0;
    const int status = m_link->Control(
        LIBUSB_ENDPOINT_IN, LIBUSB_REQUEST_GET_DESCRIPTOR,
        static_cast<uint16_t>(DescriptorType << 8 | Index), LanguageID, Buffer,
        static_cast<uint16_t>(std::min<uint32_t>(BufferLength, 0xFFFF)), timeoutOf(0), transferred);
    if (status != 0)
        raise("GetDescriptor ERROR: ", status);
    LengthTransferred = static_cast<uint32_t>(transferred);
}

void TWinUSB::GetDeviceDescriptor(uint8_t *Buffer, uint32_t Length, uint32_t &Transferred)
{
    GetDescriptor(DescriptorDevice, 0, LanguageUsEnglish, Buffer, Length, Transferred);
}

void TWinUSB::GetStringDescriptor(uint8_t Index, QString &Text)
{
    uint8_t buffer[StringDescriptorBytes] = {};
    uint32_t transferred = 0;
    GetDescriptor(DescriptorString, Index, LanguageUsEnglish, buffer, sizeof buffer, transferred);
    Text.clear();
    for (uint32_t i = 2; i < transferred; i += 2)
        Text.append(QLatin1Char(static_cast<char>(buffer[i])));
}

void TWinUSB::QueryPipe(uint8_t AlternateSetting, uint8_t PipeIndex,
                        TWinUsbPipeInformation &PipeInformation)
{
    TUsbEndpointInfo info;
    const int status =
        m_link ? m_link->Endpoint(AlternateSetting, PipeIndex, info) : LIBUSB_ERROR_NO_DEVICE;
    if (status != 0)
        raise("QueryPipe ERROR: ", status);
    PipeInformation.PipeType = info.Type;
    PipeInformation.PipeId = info.Address;
    PipeInformation.MaximumPacketSize = info.MaxPacketSize;
    PipeInformation.Interval = info.Interval;
}

uint32_t TWinUSB::ReadPipe(uint8_t PipeID, uint32_t Count, bool Quiet, uint8_t *Buffer)
{
    int transferred = 0;
    if (transfer(PipeID, true, Buffer, Count, transferred) == 0)
        return static_cast<uint32_t>(transferred);
    ResetPipe(PipeID);
    const int status = transfer(PipeID, true, Buffer, Count, transferred);
    if (status == 0)
        return static_cast<uint32_t>(transferred);
    if (Quiet)
        return 0;
    raise("ReadPipe ERROR: ", status);
}

void TWinUSB::WritePipe(uint8_t PipeID, uint32_t Count, const uint8_t *Buffer)
{
    // The link does not write into an OUT buffer.
    auto *data = const_cast<uint8_t *>(Buffer);
    int transferred = 0;
    if (transfer(PipeID, false, data, Count, transferred) == 0)
        return;
    const int status = transfer(PipeID, false, data, Count, transferred);
    if (status != 0)
        raise("WritePipe ERROR: ", status);
}

void TWinUSB::WriteCode(uint16_t Address, uint32_t Count, const uint8_t *Buffer)
{
    int status = LIBUSB_ERROR_NO_DEVICE;
    if (m_link && Count > 0xFFFF)
        status = LIBUSB_ERROR_INVALID_PARAM;
    else if (m_link) {
        int transferred = 0;
        status = m_link->Control(VendorWriteRequestType, VendorWriteCode, Address, 0,
                                 const_cast<uint8_t *>(Buffer), static_cast<uint16_t>(Count),
                                 timeoutOf(0), transferred);
    }
    if (status != 0)
        raise("WriteCode ERROR: ", status);
}

void TWinUSB::SetPipePolicy(uint8_t PipeID, uint32_t PolicyType, uint32_t Value,
                            uint32_t ValueLength)
{
    if (!m_link)
        raise("SetPipePolicy ERROR: ", LIBUSB_ERROR_NO_DEVICE);
    const uint32_t expected = PolicyType == PIPE_TRANSFER_TIMEOUT ? 4 : 1;
    const bool known = (PolicyType >= SHORT_PACKET_TERMINATE && PolicyType <= RAW_IO) ||
                       PolicyType == RESET_PIPE_ON_RESUME;
    if (!known || ValueLength != expected)
        raise("SetPipePolicy ERROR: ", LIBUSB_ERROR_INVALID_PARAM);
    TPolicy &policy = m_policies[PipeID];
    if (PolicyType == PIPE_TRANSFER_TIMEOUT) {
        policy.HasTimeout = true;
        policy.Timeout = Value;
    } else if (PolicyType == AUTO_CLEAR_STALL) {
        policy.AutoClearStall = (Value & 0xFF) != 0;
    }
    // The other policies concern host-side buffering that libusb does not do.
}

void TWinUSB::FlushPipe(uint8_t PipeID)
{
    // Reads go straight to the device, so no host-side data is held to be discarded.
    if (!m_link)
        raise("FlushPipe ERROR: ", LIBUSB_ERROR_NO_DEVICE);
}

void TWinUSB::ResetPipe(uint8_t PipeID)
{
    const int status = m_link ? m_link->ClearHalt(PipeID) : LIBUSB_ERROR_NO_DEVICE;
    if (status != 0)
        raise("ResetPipe ERROR: ", status);
}

} // namespace kel
