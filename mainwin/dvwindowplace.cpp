/*
 * Saves and restores a window's position and size as four integers under an AppRegistry key,
 * opening the key for each call and closing it again.
 */
#include "dvwindowplace.h"

#include "fmain.h"

#include "core/dvglobals.h"
#include "core/dvregistry.h"

#include <QWidget>

void LoadWindowPlace(QWidget *window, const QString &key)
{
    TdvRegistry &reg = *AppRegistry;
    // KeyExists is checked first so that loading never creates the key; each value missing under
    // the key falls back to the window's current value.
    if (reg.KeyExists(key) && reg.OpenKey(key, false)) {
        const int left = reg.ReadIntegerDef(QStringLiteral("Left"), window->x());
        const int top = reg.ReadIntegerDef(QStringLiteral("Top"), window->y());
        const int width = reg.ReadIntegerDef(QStringLiteral("Width"), window->width());
        const int height = reg.ReadIntegerDef(QStringLiteral("Height"), window->height());
        reg.CloseKey();
        // Stored sizes are raised to at least 100 by 60, so a stored width of 20 restores as 100.
        window->resize(qMax(width, 100), qMax(height, 60));
        window->move(left, top);
        return;
    }
    // Only the position changes: the window's own centre is placed on the centre of the main
    // window's geometry.
    if (frmMain)
        window->move(frmMain->geometry().center() - window->rect().center());
}

void SaveWindowPlace(const QWidget *window, const QString &key)
{
    TdvRegistry &reg = *AppRegistry;
    // The key is opened with creation, so the first save makes it.
    if (!reg.OpenKey(key, true))
        return;
    reg.WriteInteger(QStringLiteral("Left"), window->x());
    reg.WriteInteger(QStringLiteral("Top"), window->y());
    reg.WriteInteger(QStringLiteral("Width"), window->width());
    reg.WriteInteger(QStringLiteral("Height"), window->height());
    reg.CloseKey();
}
