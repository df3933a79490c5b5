// Saving a script to a file the user chooses: the save dialog of SQL files and the writing of
// the lines.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The save dialog titled `title` with the filters "SQLファイル(*.sql)" and "すべてのファイル(*.*)",
// proposing `proposed` (a name, or a path with its folder) and asking before an existing file
// is overwritten; the chosen file, or empty when cancelled.
QString AskScriptFileName(QWidget *parent, const QString &title, const QString &proposed);

// Writes the lines, separated by CR-LF, as UTF-8 into the file; a file that cannot be written
// raises an error naming it.
void WriteScriptFile(const QString &fileName, const QStringList &lines);

// A name read from the catalog or the options used as one component of a file path:
// separators, colons and control characters become "_", and a name that would stay in the
// folder or walk up from it ("", ".", "..") has its points replaced.
QString SafePathComponent(QString text);

// Whether a name read from a script name table can stand as a file name of its own: not blank,
// not "." or "..", and without a separator, a drive colon or a control character.
bool IsPlainFileName(const QString &name);
