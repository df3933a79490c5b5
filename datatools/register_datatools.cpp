#include "register_datatools.h"

void RegisterDataToolsWindows()
{
}
