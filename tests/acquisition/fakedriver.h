#pragma once

// A scripted driver for the tests of the driver interface and the capture controller.
// Every operation is logged; PollStatus takes the next scripted state; any operation can
// be made to throw once.

#include "acquisition/hwif.h"
#include "platform/exception.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <map>

namespace kel::test {

class TFakeDriver : public TKMHW
{
public:
    explicit TFakeDriver(int32_t StartMode = 1) : TKMHW(StartMode)
    {
        ModelId = 0x5A3C10FF;
        ModeCount = 2;
        BufferDepth = 1000;
    }

    QStringList Calls;                           // operation names in call order
    std::deque<uint8_t> PollStates;              // the state each PollStatus reports, in turn
    uint8_t ConnectState = HWS_HALTED;           // state after a successful Connect
    uint8_t ArmState = HWS_WAITTRIGGER;          // state after Arm
    uint8_t ClearState = HWS_HALTED;             // state after Clear (from IDLE or above)
    std::map<QString, int> ThrowOnce;            // operation name -> calls to let pass first
    std::function<void()> OnFetch;               // fills the capture store
    std::function<void(const QString &)> OnCall; // sees every logged operation
    int BuildCount = 0;

    void ResetInterface() override { log("ResetInterface"); }
    bool Connect() override
    {
        log("Connect");
        SetState(ConnectState);
        return State != HWS_NODEVICE;
    }
    void Disconnect() override
    {
        Calls << "Disconnect";
        SetState(HWS_NODEVICE);
        ResetIdentityTexts();
    }
    bool PollStatus() override
    {
        log("PollStatus");
        if (!PollStates.empty()) {
            SetState(PollStates.front());
            PollStates.pop_front();
        }
        return true;
    }
    bool FetchCapture() override
    {
        log("FetchCapture");
        if (OnFetch) {
            OnFetch();
        }
        return true;
    }
    void LoadFromCfg(const Tcfg &) override { log("LoadFromCfg"); }
    void SaveToCfg(Tcfg &) override { log("SaveToCfg"); }
    void SetConfigChecksum(uint32_t Value) override { DeviceChecksum = Value; }
    uint32_t GetConfigChecksum() override { return DeviceChecksum; }
    void SetState(uint8_t NewState) override { SetStateStandard(NewState); }
    void Run() override
    {
        log("Run");
        SetState(HWS_RUNNING);
    }
    void Stop() override { log("Stop"); }
    void Arm(bool EarlyTrigger) override
    {
        log(EarlyTrigger ? "Arm(early)" : "Arm");
        SetState(ArmState);
    }
    void Clear() override
    {
        log("Clear");
        if (State >= HWS_IDLE) {
            SetState(ClearState);
        }
    }
    bool SendConfig() override
    {
        log("SendConfig");
        return false;
    }
    void BuildOptions() override
    {
        ++BuildCount;
        FreeOptions();
        auto *group = AddGroup(HWG_BUFFER);
        group->AddOption(std::make_unique<ThwoRangeRec>());
    }
    void LoadOptions(const Tcfg &) override {}
    void SaveOptions(Tcfg &) override {}
    void Tick() override { ++Ticks; }
    uint32_t GetDeviceId() const override { return ModelId; }
    int32_t GetInfoLines(QStringList &, int32_t) const override { return -1; }
    int32_t GetLedCount() const override { return HWLedCount; }
    void GetLedInfo(int32_t Position, QString &Letter, uint16_t &Bit, QString &Name) const override
    {
        GetHWLedInfo(Position, Letter, Bit, Name);
    }
    void ReadSampleCounter() override {}
    void SetPreviewMode(bool On) override { log(On ? "Preview(on)" : "Preview(off)"); }
    void SetBufferGoal() override { log("SetBufferGoal"); }
    void OptionChanged(int32_t, int32_t) override {}
    void ThresholdChanged(int32_t, int32_t) override {}

    // Turns VirtualChannels on and adds a channel-options group of Count channels "CH0"...
    // whose default logic passes each channel through: input 0 (the channel itself) taken true
    // by AND term 0, the only term of an OR sum. Inputs 1 to 4 are the next channels, wrapping.
    ThwoCHANRec *AddVirtualChannels(int Count)
    {
        VirtualChannels = 1;
        auto rec = std::make_unique<ThwoCHANRec>();
        rec->Caption = QStringLiteral("Channels");
        rec->Value1 = 0;
        rec->Value2 = Count - 1;
        rec->ChannelCount = Count;
        rec->DefaultSumMask = 1;
        rec->DefaultSumSymbol = VCG_OR;
        rec->DefaultTerms = {0x00010001, 0, 0, 0, 0};
        rec->DefaultInputs = {
            {1, 0, 0, "IN"}, {0, 0, 0, "IN"}, {0, 0, 0, "IN"}, {0, 0, 0, "IN"}, {0, 0, 0, "IN"}};
        rec->OnApply = [](int32_t, int32_t) {};
        for (int i = 0; i < Count; ++i) {
            Tvdata ch;
            ch.Value1 = i;
            ch.Text1 = QStringLiteral("CH%1").arg(i);
            ch.SumMask = rec->DefaultSumMask;
            ch.SumSymbol = rec->DefaultSumSymbol;
            ch.Terms = rec->DefaultTerms;
            ch.Inputs = rec->DefaultInputs;
            for (int j = 0; j < 5; ++j) {
                ch.Inputs[size_t(j)].Channel = (i + j) % Count;
                ch.Inputs[size_t(j)].Label += QString::number((i + j) % Count);
            }
            rec->Channels.push_back(ch);
        }
        return AddGroup(HWG_CHANNELS)->AddOption(std::move(rec));
    }

    using TKMHW::ResetIdentityTexts;
    int Ticks = 0;

private:
    void log(const QString &name)
    {
        Calls << name;
        if (OnCall) {
            OnCall(name);
        }
        auto it = ThrowOnce.find(name);
        if (it != ThrowOnce.end()) {
            if (it->second-- == 0) {
                ThrowOnce.erase(it);
                throw Exception(name + " failed");
            }
        }
    }
};

} // namespace kel::test
