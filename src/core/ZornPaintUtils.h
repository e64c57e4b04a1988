#pragma once

// Unit ZornPaintUtils: shared painting, text and helper routines, one header per concern.
#include "core/themes.h"
#include "core/requestqueue.h"
