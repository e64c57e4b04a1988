#pragma once

#include "core/channelmodes.h"
#include "core/requestqueue.h"
#include "core/shellglobals.h"
#include "core/themes.h"
#include "signals/SignalMan.h"
#include "signals/signaltypes.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace kel::test {

// Stand-ins for the signal kinds, registered under their type codes.
class FakeBool : public TSignal
{
public:
    explicit FakeBool(bool Plots) : TSignal(QStringLiteral("Boolean"), Plots) {}
    uint8_t GetSigType() override { return SIGTYPE_BOOLEAN; }
    void ProcessCapture() override { ++Processed, ProcessedWhileLoading = SignalsLoading; }
    int Processed = 0;
    bool ProcessedWhileLoading = false;
};

class FakeBus : public FakeBool
{
public:
    explicit FakeBus(bool Plots) : FakeBool(Plots) { TypeName = QStringLiteral("Bus"); }
    uint8_t GetSigType() override { return SIGTYPE_BUS; }
    int32_t GetMaxBits() override { return 64; }
};

class FakeDecoded : public FakeBus
{
public:
    explicit FakeDecoded(const QString &Decoder) : FakeBus(true) { TypeName = Decoder; }
    uint8_t GetSigType() override { return SIGTYPE_DECODED; }
    uint8_t IsDecoded() override { return 1; }
    int32_t LoadedStoredType = -2;
};

class FakeMerged : public TSignal, public TMergedRows
{
public:
    FakeMerged() : TSignal(QStringLiteral("Merged Signals"), false) {}
    uint8_t GetSigType() override { return SIGTYPE_MERGED; }
    int32_t GetMinBits() override { return 0; }
    void SetOwnerList(TSignals *List) override { Owner = List; }
    void UpdateMask() override
    {
        int64_t mask = 0;
        for (int32_t r = 0; Owner && r < Owner->Count(); ++r)
            mask |= Owner->GetSignal(r)->BitMask;
        SetBitMask(mask);
    }
    TSignals *Owner = nullptr;
};

inline void RegisterFakeKinds()
{
    RegisterSignalKind(
        SIGTYPE_BOOLEAN,
        {[](bool Plots, const QString &) { return std::make_unique<FakeBool>(Plots); }, {}});
    RegisterSignalKind(
        SIGTYPE_BUS,
        {[](bool Plots, const QString &) { return std::make_unique<FakeBus>(Plots); }, {}});
    RegisterSignalKind(
        SIGTYPE_DECODED,
        {[](bool, const QString &Decoder) { return std::make_unique<FakeDecoded>(Decoder); },
         [](TSignal &S, const Tcfg &Entry, int32_t Stored, int32_t, int64_t Mask) {
             S.LoadFromCfg(Entry, QString(), Mask);
             static_cast<FakeDecoded &>(S).LoadedStoredType = Stored;
         }});
    RegisterSignalKind(SIGTYPE_MERGED,
                       {[](bool, const QString &) { return std::make_unique<FakeMerged>(); }, {}});
}

using TEvent = std::pair<int, int>;

// A list owner that records what its list passes on.
struct Recorder
{
    Recorder(TSigMan &Man, bool Structural, bool Row)
    {
        List = Man.AddSignalList(this);
        List->TakesStructuralEvents = Structural;
        List->TakesRowEvents = Row;
        List->OnListEvent = [this](uint8_t Code, int32_t Index) {
            Events.emplace_back(Code, Index);
            ViewChangedPending.push_back(FindRequest(REQ_VIEWCHANGED) >= 0);
        };
        List->OnObjectFreed = [this](uint8_t, TSignal *S) { Freed.push_back(S); };
    }
    TSignals *List;
    std::vector<TEvent> Events;
    std::vector<bool> ViewChangedPending; // a REQ_VIEWCHANGED was queued before the event
    std::vector<TSignal *> Freed;
};

class SigManTest : public ::testing::Test
{
protected:
    void SetUp() override { reset(); }
    void TearDown() override
    {
        Man.reset();
        reset();
    }
    void reset()
    {
        ResetChannelModes();
        ResetShellGlobals();
        ResetRequestQueue();
        ResetSignalKinds();
        RegisterFakeKinds();
        SignalLoadMessages = true;
    }
    // Adds enabled signals of the type, one channel each from Channel on (or Mask).
    void add(const QString &Name, uint8_t Type = SIGTYPE_BOOLEAN, int64_t Mask = 1)
    {
        Man->AddNewSignal(Name, true, Name, Type, true, false, Mask);
    }
    std::unique_ptr<TSigMan> Man = std::make_unique<TSigMan>();
};

} // namespace kel::test
