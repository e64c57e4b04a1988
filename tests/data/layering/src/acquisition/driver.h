#pragma once
// Fixture of the layering test: the device layer includes a widget library's header.
#include "core/fine.h"
#include "coreui/status.h"
