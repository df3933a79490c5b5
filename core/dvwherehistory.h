// The condition history of the data windows: the WHERE conditions last used on a table, kept
// in an INI file of the work folder per table.
#pragma once

#include <QString>
#include <QStringList>

// The file of the work folder named Name + ".ini" (a table's "schema.table.ini": its condition
// history and the data frame's column widths); characters that would leave the folder are
// escaped.
QString WorkIniFileName(const QString &Name);

// The work folder (the option TempDir) with its missing parents; a work folder made here is
// readable by its owner only. False when it cannot be made.
bool EnsureWorkFolder();

// The history file of the table First.Second.
QString WhereHistoryFileName(const QString &First, const QString &Second);

// Fills List with the remembered conditions, newest first; empty when Second is empty.
void LoadWhereHistory(const QString &First, const QString &Second, QStringList &List);

// Writes the first 20 entries of List as the table's history (older entries are dropped).
void SaveWhereHistory(const QString &First, const QString &Second, const QStringList &List);
