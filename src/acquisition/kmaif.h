#pragma once

// The first-generation driver (model "KMA-100", 18 channels at 100 MHz). The generation
// is described but not driven: the driver never connects and its command sender sends
// nothing. It keeps the trigger words and their checksum and reports its identity, so
// projects and trigger designs for it can be handled without a device.

#include "acquisition/hwif.h"

namespace kel {

// Registers of the trigger logic (SendRegister), written in this order by SendConfig.
constexpr uint8_t KmaRegControl = 129;         // KmaControlLoad before the trigger words
constexpr uint8_t KmaRegTriggerChannels = 133; // the trigger channel mask
constexpr uint8_t KmaRegTriggerA = 130;        // word A, bits 0-5 of word B from bit 18
constexpr uint8_t KmaRegTriggerMask2 = 131;    // mask 2, bits 6-11 of word B from bit 18
constexpr uint8_t KmaRegTriggerValue2 = 132;   // value 2, bits 12-17 of word B from bit 18
constexpr uint32_t KmaControlLoad = 128;

class TKMA : public TKMHW
{
public:
    // The mode is ignored: the generation has one mode.
    explicit TKMA(int32_t StartMode);

    void ResetInterface() override { SetState(HWS_NODEVICE); }
    bool Connect() override;
    void Disconnect() override;
    bool PollStatus() override;
    bool FetchCapture() override { return false; }
    void LoadFromCfg(const Tcfg &Cfg) override;
    void SaveToCfg(Tcfg &Cfg) override;
    void SetConfigChecksum(uint32_t Value) override { StoredChecksum = Value; }
    uint32_t GetConfigChecksum() override { return StoredChecksum; }
    void SetState(uint8_t NewState) override;
    void Run() override {}
    void Stop() override {}
    void Arm(bool) override {}
    void Clear() override {}
    bool SendConfig() override;
    void BuildOptions() override {}
    void LoadOptions(const Tcfg &) override {}
    void SaveOptions(Tcfg &) override {}
    uint32_t GetDeviceId() const override { return 0x5A3C1000; }
    void GetModeName(uint8_t ModeNo, QString &Name) const override;
    void GetModelName(QString &Name) const override;
    // Returns the position of the first longest line among the added ones.
    int32_t GetInfoLines(QStringList &Lines, int32_t Width) const override;
    int32_t GetLedCount() const override { return HWLedCount; }
    void GetLedInfo(int32_t Position, QString &Letter, uint16_t &Bit, QString &Name) const override;
    void ReadSampleCounter() override {}
    void SetPreviewMode(bool) override {}
    void SetBufferGoal() override {}
    void OptionChanged(int32_t, int32_t) override {}
    void ThresholdChanged(int32_t, int32_t) override {}

    // Called by the first-generation trigger compiler. With ClearMasks the words and the
    // no-condition flag become 0; otherwise word B is stored inverted within the channel
    // mask and the second pattern is limited to it. Always true.
    bool SetTriggerMasks(bool ClearMasks, uint32_t A, uint32_t B, uint32_t Val2, uint32_t Msk2,
                         uint32_t ChanMask);

    // The trigger words (18 bits used).
    uint32_t WordA = 0;
    uint32_t WordB = 0;
    uint32_t Mask2 = 0;
    uint32_t Value2 = 0;
    uint32_t TriggerChannelMask = 0;
    uint8_t NoCondition = 0;
    uint32_t StoredChecksum = 0; // the checksum last "written" to the device
    uint8_t StatusFlag1 = 0;
    uint8_t StatusFlag2 = 0;
    uint8_t AutoRun = 0; // "autor"

protected:
    // Writes a 24-bit register. The generation is not driven, so nothing is sent.
    virtual void SendRegister(uint8_t Address, uint32_t Value);
};

} // namespace kel
