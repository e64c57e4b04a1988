#pragma once

// Unit ZornPaintUtils: shared painting, text and helper routines, one header per concern.
#include "core/capturescale.h"
#include "core/channelmodes.h"
#include "core/requestqueue.h"
#include "core/themes.h"
#include "core/utils_bits.h"
#include "core/utils_colornames.h"
#include "core/utils_crc.h"
#include "core/utils_drawing.h"
#include "core/utils_geometry.h"
#include "core/utils_messages.h"
#include "core/utils_text.h"
#include "core/utils_timescale.h"
