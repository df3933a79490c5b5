// The constructor table through which the main window's commands (and the object list window's
// commands of the same kind) open tool and administration windows that live in later libraries
// (process and lock monitors, principals list, database list, ...). Those libraries register
// an opener by the window's class name at start; the callers only look it up, so no library
// links a later one.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class QAction;
class QWidget;
class TfrmObject;

// What a tool window opener receives besides the object list window it works for: the database
// the window starts with (empty: the connection's database, or all databases for the monitors),
// for the loader the objects it starts with (database.owner.name, one per entry), and for the
// execution window of a stored program its type code (51, 52), name and schema; the table and
// column picker gets the database, the owner and the table (Name); the SQL reference the text
// it starts with.
struct TToolWindowArgs
{
    QString Database;
    QStringList Objects;
    uint8_t TypeCode = 0;
    QString Name;
    QString Owner;
    QString Text;
};

// Opens the window (or brings an equal open one to the front and ends with the silent abort);
// returns the window. Errors propagate to the command.
using TToolWindowOpener = std::function<QWidget *(TfrmObject *browser, const TToolWindowArgs &)>;

// Registers (or replaces) the opener of a window class ("TfrmSession", "TfrmLock", ...).
void RegisterToolWindow(const QString &className, TToolWindowOpener opener);
// Removes every registration (tests).
void ClearToolWindowTable();
// The registered opener, or an empty function.
TToolWindowOpener FindToolWindowOpener(const QString &className);

// The command: opens the named window for `browser`. Nothing happens without a browser or
// without a registered opener (nullptr then); the opener's exceptions propagate.
QWidget *OpenToolWindow(const QString &className, TfrmObject *browser,
                        const TToolWindowArgs &args = {});

// The same for a command: while no opener is registered under the class name, the status bar
// says that the command is not available yet (and nullptr is returned).
QWidget *OpenToolCommand(const QString &className, TfrmObject *browser, const QAction *command,
                         const TToolWindowArgs &args = {});
