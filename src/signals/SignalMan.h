#pragma once

// The signal manager and the window signal lists.
#include "signals/sigevents.h"
#include "signals/sigfactory.h"
#include "signals/sigman.h"
#include "signals/sigmanhooks.h"
#include "signals/signallist.h"
