#pragma once

// The driver class of each hardware id: the one table through which the program creates the
// driver of a project's analyser.

#include "acquisition/hwif.h"

#include <cstdint>
#include <memory>

namespace kel {

// A new driver for HardwareId (AfterConstruction done), started in Mode; the first
// generation always starts in mode 1. Null for an id no driver class serves.
std::unique_ptr<TKMHW> CreateHardwareDriver(uint32_t HardwareId, int32_t Mode);
bool IsKnownHardwareId(uint32_t HardwareId);

} // namespace kel
