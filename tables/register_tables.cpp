#include "register_tables.h"

void RegisterTablesWindows()
{
}
