// The SQL history: one file per statement text run in the SQL window (or analysed by the index
// adviser) in the work folder, "SQLLOG<n>.SQL" with n from 1 to the option SQLBuf, and the
// index "SQLLOG.IDX" that lists the file names newest first (the global list SQLHistory
// mirrors it). The files hold every statement the user ran, so the work folder, the index and
// the entries are readable by their owner only.
#pragma once

#include <QString>
#include <QStringList>

// The index file and the file of an entry's name, in the work folder.
QString SQLHistoryIndexPath();
QString SQLHistoryFilePath(const QString &name);

// SQLHistory from the index; a missing or unreadable index gives an empty list.
void LoadSQLHistoryIndex();
// Writes SQLHistory to the index (the work folder made first); failures raise Exception.
void SaveSQLHistoryIndex();

// Stores the lines as the newest entry: the oldest name is dropped while the list is full and
// then until one of the numbers 1 to SQLBuf is free, the lowest free number names the file,
// which replaces an old file of that name, and the index is written. Nothing when SQLBuf is
// 0 or less (false then). Write failures raise Exception.
bool SaveSQLHistoryEntry(const QStringList &lines);

// The lines of entry `index` of SQLHistory; false (and no lines) for an index outside the
// list or a file that cannot be read.
bool ReadSQLHistoryEntry(int index, QStringList &lines);
// The lines of a history file by its name; false when it cannot be read.
bool ReadSQLHistoryFile(const QString &name, QStringList &lines);

// Writes the lines, each ended by CR-LF, into a file readable by its owner only.
void WriteOwnerOnlyTextFile(const QString &path, const QStringList &lines);
