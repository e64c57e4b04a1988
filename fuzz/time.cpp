// Times typed into a time field of each unit, and the number reader under them.

#include "core/beep.h"
#include "core/capturescale.h"
#include "core/numberformat.h"
#include "core/timetexts.h"
#include "fuzzkit.h"

using namespace kel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    fuzz::TFuzzInput in(Data, Size);
    const TTimeUnitIndex unit = TTimeUnitIndex(in.Below(10)) - 1;
    const bool scaled = in.Bool();
    TimeScale = in.Bool() ? 2 : 1;
    const QString text = in.RestText();

    double v = 0;
    (void)TextToFloat(text, v);
    QString s = text;
    int64_t time = 0;
    ParseTimeInUnit(unit, s, time, scaled);
    QString shown;
    FormatTimeInUnit(unit, shown, time);
    FormatTimeValueFull(shown, scaled, time);
    FormatTimeSpan(shown, time);
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    SetBeepHandler([] {});
    // Fixed separators, as the tests pin them.
    SetNumberFormat(TNumberFormat());
    return 0;
}
