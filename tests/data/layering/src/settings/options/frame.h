#pragma once
#include "settings/installer.h"
