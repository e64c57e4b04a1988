#pragma once
// Fixture of the layering test: an include from core into signals.
#include "core/fine.h"
#include "signals/model.h"
