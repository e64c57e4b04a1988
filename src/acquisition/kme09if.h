#pragma once

#include "acquisition/kmeif.h"

namespace kel {

// The fifth-generation model KME09 (modes and their geometry in kmemodes.h).
class TKME09 : public TKME
{
public:
    explicit TKME09(int32_t StartMode);
};

} // namespace kel
