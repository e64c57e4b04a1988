#pragma once
// Fixture of the layering test: the context the libraries above the shell may include.
#include "core/fine.h"
