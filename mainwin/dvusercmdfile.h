// The user command files: one "<name>.cmd" per command in the data folder's "USERCMD", the
// envelope around one "USERCMD" element. The listing in menu order, reading and writing.
#pragma once

#include <QList>
#include <QString>

// A command of the listing: the file's base name is the command's name.
struct TUserCommandEntry
{
    QString Name;
    QString Path;
    int Seq = 0;
    int Shortcut = 0;
};

// The command's fields as the file holds them (the flags as 0 or 1).
struct TUserCommandFile
{
    int Seq = 0;
    QString Name;
    int Shortcut = 0;
    int Dialog = 0;
    int SQLWindow = 0;
    int Error = 0;
    QString SQL;
};

QString UserCommandFolder();
QString UserCommandPath(const QString &name);

// By name, then the exchange sort by sequence number: for each position, a later entry with a
// smaller number changes places with it.
void SortUserCommandEntries(QList<TUserCommandEntry> &entries);

// Every command file, sorted. A file whose envelope is refused (a missing version counting as
// `missingVersion`) or that is no XML is listed with 0 and no shortcut.
QList<TUserCommandEntry> ListUserCommands(double missingVersion);

// Reads a command file: false when it is no well-formed XML; a refused envelope raises its
// exception. A file without a "USERCMD" element gives the fields empty.
bool ReadUserCommandFile(const QString &path, TUserCommandFile &command);
// Writes the file of the command's path (the folder made when missing); raises on failure.
void WriteUserCommandFile(const QString &path, const TUserCommandFile &command);
