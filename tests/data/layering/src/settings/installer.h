#pragma once
#include "settings/dialog/page.h"
