#pragma once
#include "settings/options/frame.h"
