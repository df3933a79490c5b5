// The ".reg" text form of a hive ("Windows Registry Editor Version 5.00"): one section per key,
// [HIVE\path], followed by its values: "Name"=dword:0000000a, "Name"="text" (\\ and \"
// escaped), "Name"=hex(1):.. for strings holding control characters (UTF-16LE with the
// terminating NUL), "Name"=hex:.. for binary data and hex(N):.. for any other type.
#pragma once

#include "registrytree.h"

#include <QByteArray>
#include <QString>

namespace registry {

inline constexpr char RegFileHeader[] = "Windows Registry Editor Version 5.00";

// The file text of the tree below root, sections named from hiveName. Ends with a newline.
QByteArray formatRegFile(const Key &root, const QString &hiveName);

// Reads file text into root (which is cleared first). Returns false and sets *error (line
// number and reason) when the text is not a complete hive file: wrong header, a malformed or
// unterminated line, a section of another hive, or a last line without its line end (a file
// cut short).
bool parseRegFile(const QByteArray &bytes, const QString &hiveName, Key &root, QString *error);

} // namespace registry
