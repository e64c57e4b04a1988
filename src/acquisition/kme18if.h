#pragma once

#include "acquisition/kmeif.h"

namespace kel {

// The fifth-generation model KME18 (modes and their geometry in kmemodes.h).
class TKME18 : public TKME
{
public:
    explicit TKME18(int32_t StartMode);
};

} // namespace kel
