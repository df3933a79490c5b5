// The wait cursor lives with the core services, for the controls too.
#pragma once

#include "core/dvwaitcursor.h"
