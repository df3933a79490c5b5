// The core services unit: everything the windows call for SQL text, quoting, options and
// small utilities.
#pragma once

#include "dvconsole.h"
#include "dvescape.h"
#include "dvformat.h"
#include "dvglobals.h"
#include "dvobjtype.h"
#include "dvoptions.h"
#include "dvparse.h"
#include "dvpassword.h"
#include "dvregistry.h"
#include "dvreserved.h"
#include "dvscripttext.h"
#include "dvshortcuts.h"
#include "dvtext.h"
#include "dvwherehistory.h"
#include "dvworkspace.h"
