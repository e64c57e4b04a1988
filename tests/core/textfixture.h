#pragma once

#include "core/beep.h"
#include "core/capturescale.h"
#include "core/numberformat.h"

#include <gtest/gtest.h>

namespace kel::test {

// Pins the number format ("," thousands, "." decimals, US dates) and the time base, and counts
// beeps, for tests of texts.
class PinnedTexts : public testing::Test
{
protected:
    int beeps = 0;

    PinnedTexts()
    {
        SetNumberFormat(TNumberFormat{});
        ResetCaptureScale();
        SetBeepHandler([this] { ++beeps; });
    }
    ~PinnedTexts() override
    {
        SetBeepHandler({});
        ResetCaptureScale();
        ResetNumberFormat();
    }

    static TNumberFormat german()
    {
        TNumberFormat f;
        f.ThousandSeparator = QStringLiteral(".");
        f.DecimalSeparator = QStringLiteral(",");
        f.ShortDateFormat = QStringLiteral("dd.MM.yyyy");
        return f;
    }
};

} // namespace kel::test
