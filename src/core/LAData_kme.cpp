#include "core/LAData.h"

namespace kel {

// The fifth generation's finish; the stream expansion that precedes it lives in
// LAData_stream.cpp and LAData_decode.cpp.
void TLADataKME::FinishCapture(int32_t Trigger, int32_t N)
{
    if (N <= 0 || N > Capacity()) {
        // A stream that gave no capture is still news to whoever watches the store.
        Clear();
        DoChanged();
        return;
    }
    FinishRebased(Trigger, N);
}

} // namespace kel
