#pragma once

#include "core/LAData.h"
#include "core/capturebuilder.h"
#include "core/shellglobals.h"
#include "signals/signaltypes.h"
#include "signals/sigtypebool.h"

namespace kel::test {

// A signal over a test capture, with the display index the Boolean and bus signals build.
class MeasureSignal : public TSignal
{
public:
    explicit MeasureSignal(int64_t Mask, bool HasPlots = false) : TSignal(QString(), HasPlots)
    {
        SetBitMask(Mask);
        LAData = &Capture.Data();
        SetEnabled(true);
        SetDataValid(true);
    }

    TLADataBuff &Load(const std::vector<int64_t> &Times, const std::vector<int64_t> &States)
    {
        TLADataBuff &b = Capture.Load(Times, States);
        CaptureDataValid = b.Valid;
        UpdateStatus();
        ProcessCapture();
        BuildDisplayIndex(*this);
        return b;
    }

    CaptureBuilder Capture;
};

} // namespace kel::test
