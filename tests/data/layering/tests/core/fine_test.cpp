// Fixture of the layering test: tests may use the simulated analysers.
#include "core/fine.h"
#include "platform/sim/device.h"
