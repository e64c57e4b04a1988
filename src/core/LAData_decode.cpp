#include "core/LAData_decode.h"

namespace kel {

bool StreamFastPaths = true;

} // namespace kel
