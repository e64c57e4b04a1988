// Typed values and value lists in every radix, as the value and pattern fields read them.

#include "core/beep.h"
#include "core/radixparse.h"
#include "fuzzkit.h"

#include <cstdlib>

using namespace kel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    fuzz::TFuzzInput in(Data, Size);
    const auto radix0 = Tcformattype(in.Below(6));
    const int64_t mask = in.Take<int64_t>();
    const QString text = in.RestText();

    QString s = text;
    Tcformattype radix = radix0;
    const int64_t value = ParseValueText(s, radix, mask);
    // The rewritten number is the normal form: reading it again changes nothing. (A quoted
    // text is left out: its masked bytes may form the quote character itself.)
    QString again = s;
    Tcformattype radix2 = radix;
    if (radix != cfStr &&
        (ParseValueText(again, radix2, mask) != value || again != s || radix2 != radix))
        std::abort();

    s = text;
    (void)ParseIntText(s);
    s = text;
    DynInt64RadArray values;
    ParseValueList(s, values);
    s = text;
    DynIntArray ints;
    ParseIntList(s, ints);
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    SetBeepHandler([] {});
    return 0;
}
