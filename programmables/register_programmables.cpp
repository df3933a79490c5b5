#include "register_programmables.h"

void RegisterProgrammablesWindows()
{
}
