// Services on generated scripts and object sources.
#pragma once

#include <QString>
#include <QStringList>

class QIODevice;

// Removes every "use" line that repeats the "use" line before it (with the "go" line and the
// empty line that follow it), so that a script names its database once per run of statements.
void PurgeRepeatedUse(QStringList &Script);

// True when the keyword found at Position (1-based) of Text is real code: outside string
// literals, quoted and bracketed names and comments. The words AS, RETURNS, ON, WITH and FOR
// must also stand alone: a blank, tab, line break, double quote, "]" or "*/" before them and a
// blank, tab, line break, double quote, "[", "/*" or "--" after them (or the text's ends).
bool IsBodyKeywordAt(const QString &Text, const QString &Keyword, int Position);

// Every entry of a script split at its line breaks (CR-LF, LF or CR) into lines of their own,
// so that a "go" inside an entry is a line of the script. A break that ends an entry adds no
// empty line; an empty entry stays one empty line.
QStringList SplitScriptLines(const QStringList &Script);

// A script-mode window's script into the caller's stream: the entries split into lines, repeated
// "use" lines and empty lines purged, the lines written in UTF-8 ending in CR LF. Nothing is
// written without a stream or without lines.
void WriteScriptLines(QStringList lines, QIODevice *stream);
