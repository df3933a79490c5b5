// Runs a console program hidden and shows its output in a text area, line by line.
#pragma once

#include <QString>
#include <QStringList>

class QPlainTextEdit;

// Starts Program with Arguments (no shell is involved), adds each line of its standard output
// and standard error to Memo as it arrives and returns when the program has ended. Windows
// stay painted meanwhile; user input waits. False when the program could not be started.
bool RunConsoleCommand(const QString &Program, const QStringList &Arguments, QPlainTextEdit *Memo);
