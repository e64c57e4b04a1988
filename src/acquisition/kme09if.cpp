#include "acquisition/kme09if.h"

namespace kel {

TKME09::TKME09(int32_t StartMode) : TKME(StartMode)
{
    SetupModel(KME09Id, StartMode);
}

} // namespace kel
