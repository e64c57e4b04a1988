#pragma once

// Unit ZornPaintUtils: shared painting, text and helper routines, one header per concern.
//
// Notes on this unit:
//
// ZornPaintUtils.h is only a list of includes; each concern has its own pair (utils_crc,
// utils_text, utils_geometry, utils_drawing, utils_colornames, utils_messages, utils_timescale,
// utils_bits).
//
// Callbacks carry their object: timers and callbacks take C++ closures (QTimer with a lambda,
// std::function) capturing their object.
//
// ProcessPendingMessages handles what is queued and never waits; TicksSince reads TickCount32().
//
// core/capturescale.h holds the time base globals SamplePeriod and TimeScale (owned by the capture
// store; the time texts and RescaleTimeValue read them). RescaleTimeValue rounds half to even in
// integer arithmetic and saturates instead of overflowing.
//
// core/beep.h: Beep() with an injectable handler so tests can count beeps.
//
// Drawing routines paint with QPainter on TColor values and read rectangles with exclusive right
// and bottom edges (left + width, top + height).
//
// core/channelmodes.h: PodCount, ProbesPerPod, SignalChannelModes, CaptureChannelModes (36 mode
// words each) and their helpers; ResetChannelModes() for tests.

#include "core/canvas.h"
#include "core/capturescale.h"
#include "core/channelmodes.h"
#include "core/diskspace.h"
#include "core/foldermacros.h"
#include "core/folderstatus.h"
#include "core/foldertools.h"
#include "core/historyfiles.h"
#include "core/numberformat.h"
#include "core/quantitytexts.h"
#include "core/radixformat.h"
#include "core/radixparse.h"
#include "core/radixtypes.h"
#include "core/requestqueue.h"
#include "core/shading.h"
#include "core/themebuttons.h"
#include "core/themecontrols.h"
#include "core/thememenus.h"
#include "core/themes.h"
#include "core/timespans.h"
#include "core/timetexts.h"
#include "core/utils_bits.h"
#include "core/utils_colornames.h"
#include "core/utils_crc.h"
#include "core/utils_drawing.h"
#include "core/utils_geometry.h"
#include "core/utils_messages.h"
#include "core/utils_text.h"
#include "core/utils_timescale.h"
#include "core/zoomtable.h"
