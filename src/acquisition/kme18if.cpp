#include "acquisition/kme18if.h"

namespace kel {

TKME18::TKME18(int32_t StartMode) : TKME(StartMode)
{
    SetupModel(KME18Id, StartMode);
}

} // namespace kel
