// Runs a console program hidden and shows its output line by line, or starts one on its own.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class QPlainTextEdit;

// Receives each line of a program's output as it arrives.
using TConsoleLineSink = std::function<void(const QString &line)>;

// What RunConsoleCommand also takes: the bytes for the program's standard input (it is closed
// after them; empty: the program reads an empty input) and where the exit code goes (-1 when
// the program crashed).
struct TConsoleRun
{
    QByteArray Input;
    int *ExitCode = nullptr;
};

// Starts Program with Arguments (no shell is involved), gives each line of its standard output
// and standard error to Sink as it arrives and returns when the program has ended. Windows
// stay painted meanwhile; user input waits. False when the program could not be started.
bool RunConsoleCommand(const QString &Program, const QStringList &Arguments,
                       const TConsoleLineSink &Sink, const TConsoleRun &Run = {});
// The same, adding each line to Memo.
bool RunConsoleCommand(const QString &Program, const QStringList &Arguments, QPlainTextEdit *Memo,
                       const TConsoleRun &Run = {});

// Starts Program with Arguments on its own, in a session of its own, and returns at once: its
// standard input holds Input and then ends, its output goes nowhere, and nobody waits for it.
// False when the program could not be started.
bool StartDetachedCommand(const QString &Program, const QStringList &Arguments,
                          const QByteArray &Input);
