// The object list window of a confirmed logon: it connects, registers itself in the main
// window's connection combo and task bar, and shows itself; a failed logon throws and leaves
// nothing behind.
#include "flogon.h"

#include "fmain.h"
#include "fobject.h"

void OpenObjectListWindow(const QString &server, const QString &password, const QString &user,
                          const QString &database)
{
    new TfrmObject(frmMain, server, password, user, database);
}
