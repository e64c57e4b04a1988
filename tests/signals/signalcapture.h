#pragma once

#include "core/LAData.h"
#include "core/capturebuilder.h"
#include "core/channelmodes.h"
#include "core/shellglobals.h"
#include "core/themes.h"
#include "platform/keyboard.h"
#include "signals/signaltypes.h"

#include <gtest/gtest.h>
#include <vector>

namespace kel::test {

// Brute-force readings of a capture given as plain arrays, the reference the signal
// queries are checked against.
struct PlainCapture
{
    std::vector<int64_t> Times, States;

    int32_t Count() const { return int32_t(Times.size()); }
    int32_t IndexAt(int64_t T) const
    {
        if (T <= Times.front())
            return 0;
        int32_t i = 0;
        while (i + 1 < Count() && Times[size_t(i + 1)] <= T)
            ++i;
        return i;
    }
    // Entries whose masked state differs from the entry before.
    std::vector<int32_t> Changes(int64_t Mask) const
    {
        std::vector<int32_t> r;
        for (int32_t i = 1; i < Count(); ++i)
            if ((States[size_t(i)] ^ States[size_t(i - 1)]) & Mask)
                r.push_back(i);
        return r;
    }
};

// A store with one finished capture and signals bound to it; resets the program-wide
// values the signals read.
class SignalCaptureTest : public ::testing::Test
{
protected:
    explicit SignalCaptureTest(uint64_t BlockBytes = 2000000) : Builder(BlockBytes) {}

    void SetUp() override
    {
        ResetChannelModes();
        ResetShellGlobals();
        ResetCaptureValues();
        ResetThemes();
        SetKeyboardModifierSource({});
    }
    void TearDown() override
    {
        SetKeyboardModifierSource({});
        ResetChannelModes();
        ResetShellGlobals();
        ResetCaptureValues();
    }

    // The times are read back: the finish rebases them on the trigger entry.
    TLADataBuff &Load(PlainCapture &C)
    {
        TLADataBuff &b = Builder.Load(C.Times, C.States);
        C.Times.assign(b.Times(), b.Times() + b.Count);
        C.States.assign(b.States(), b.States() + b.Count);
        CaptureDataValid = b.Valid;
        return b;
    }
    // Prepares a signal over the store: mask set, enabled, data valid, status updated.
    void Bind(TSignal &S, int64_t Mask)
    {
        S.LAData = &Builder.Data();
        S.SetBitMask(Mask);
        S.SetDataValid(true);
        S.SetEnabled(true);
    }

    CaptureBuilder Builder;
};

} // namespace kel::test
