#include "register_admin.h"

void RegisterAdminWindows()
{
}
