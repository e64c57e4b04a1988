#include "core/LAData.h"

namespace kel {

// The fifth generation's finish; the stream expansion that precedes it lives beside it.
void TLADataKME::FinishCapture(int32_t Trigger, int32_t N)
{
    FinishRebased(Trigger, N);
}

} // namespace kel
