#pragma once
// Fixture of the layering test: the main form's header.
#include "core/fine.h"
