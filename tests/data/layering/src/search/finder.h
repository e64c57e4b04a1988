#pragma once
// Fixture of the layering test: the context is allowed, the main form's header is not.
#include "app/Main.h"
#include "app/appcontext.h"
