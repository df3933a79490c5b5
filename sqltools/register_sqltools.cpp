#include "register_sqltools.h"

void RegisterSqlToolsWindows()
{
}
