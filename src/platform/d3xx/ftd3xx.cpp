#include "platform/d3xx/ftd3xx.h"

#include <array>
#include <atomic>

namespace kel::d3xx {

void GetStringDescriptorText(TFTD3XX &Lib, FT_HANDLE Handle, uint8_t Index, QString &Text)
{
    Text.clear();
    std::array<uint8_t, 516> block{};
    uint32_t transferred = 0;
    if (FTFailed(Lib.FT_GetStringDescriptor(Handle, Index, block.data(), uint32_t(block.size()),
                                            transferred)))
        return;
    // The first byte is the descriptor's length; UTF-16 characters follow from byte 2 and the
    // word at length / 2 ends the text. A length of at most 255 stays inside the block.
    const uint32_t end = block[0] / 2;
    for (uint32_t w = 1; w < end; ++w) {
        const char16_t c = char16_t(block[2 * w] | (block[2 * w + 1] << 8));
        if (c == 0)
            break;
        Text.append(QChar(c));
    }
}

namespace {

// A library without devices: the list is empty and nothing can be opened.
class TNoD3XX : public TFTD3XX
{
public:
    FT_STATUS FT_CreateDeviceInfoList(uint32_t &Count) override
    {
        Count = 0;
        return FT_OK;
    }
    FT_STATUS FT_GetDeviceInfoList(std::vector<TFTDeviceInfo> &List) override
    {
        List.clear();
        return FT_OK;
    }
    FT_STATUS FT_Create(uint32_t, uint32_t, FT_HANDLE &Handle) override
    {
        Handle = 0;
        return FT_DEVICE_NOT_FOUND;
    }
    FT_STATUS FT_Close(FT_HANDLE) override { return FT_INVALID_HANDLE; }
    FT_STATUS FT_WritePipe(FT_HANDLE, uint8_t, const uint8_t *, uint32_t,
                           uint32_t &Transferred) override
    {
        Transferred = 0;
        return FT_INVALID_HANDLE;
    }
    FT_STATUS FT_ReadPipe(FT_HANDLE, uint8_t, uint8_t *, uint32_t, uint32_t &Transferred,
                          TFTOverlapped *) override
    {
        Transferred = 0;
        return FT_INVALID_HANDLE;
    }
    FT_STATUS FT_GetOverlappedResult(FT_HANDLE, TFTOverlapped &, uint32_t &Transferred,
                                     bool) override
    {
        Transferred = 0;
        return FT_INVALID_HANDLE;
    }
    FT_STATUS FT_InitializeOverlapped(FT_HANDLE, TFTOverlapped &) override
    {
        return FT_INVALID_HANDLE;
    }
    FT_STATUS FT_ReleaseOverlapped(FT_HANDLE, TFTOverlapped &) override
    {
        return FT_INVALID_HANDLE;
    }
    FT_STATUS FT_AbortPipe(FT_HANDLE, uint8_t) override { return FT_INVALID_HANDLE; }
    FT_STATUS FT_GetStringDescriptor(FT_HANDLE, uint8_t, uint8_t *, uint32_t,
                                     uint32_t &Transferred) override
    {
        Transferred = 0;
        return FT_INVALID_HANDLE;
    }
    FT_STATUS FT_GetDeviceDescriptor(FT_HANDLE, TFTDeviceDescriptor &) override
    {
        return FT_INVALID_HANDLE;
    }
    FT_STATUS FT_GetChipConfiguration(FT_HANDLE, uint8_t *) override { return FT_INVALID_HANDLE; }
    FT_STATUS FT_GetFirmwareVersion(FT_HANDLE, uint32_t &) override { return FT_INVALID_HANDLE; }
    FT_STATUS FT_GetSuspendTimeout(FT_HANDLE, uint32_t &) override { return FT_INVALID_HANDLE; }
    FT_STATUS FT_SetSuspendTimeout(FT_HANDLE, uint32_t) override { return FT_INVALID_HANDLE; }
    FT_STATUS FT_EnableGPIO(FT_HANDLE, uint32_t, uint32_t) override { return FT_INVALID_HANDLE; }
    FT_STATUS FT_WriteGPIO(FT_HANDLE, uint32_t, uint32_t) override { return FT_INVALID_HANDLE; }
    FT_STATUS FT_ReadGPIO(FT_HANDLE, uint32_t &) override { return FT_INVALID_HANDLE; }
    FT_STATUS FT_CycleDevicePort(FT_HANDLE) override { return FT_INVALID_HANDLE; }
};

std::atomic<TFTD3XX *> installed{nullptr};

} // namespace

TFTD3XX &D3XXLibrary()
{
    static TNoD3XX none;
    TFTD3XX *lib = installed.load();
    return lib ? *lib : none;
}

void SetD3XXLibrary(TFTD3XX *Library)
{
    installed = Library;
}

} // namespace kel::d3xx
