#pragma once
#include "core/fine.h"
#include "platform/sim/device.h"
