// The envelope of the program's XML files (user commands, report definitions): the root
// element "DVDOC" with the attribute "DVDOC-VERSION", written as 2; payload elements are the
// root's children. And the data folders that hold those files.
#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <functional>

class QXmlStreamWriter;

// What a refused envelope raises.
inline const QString DVDOCRefusedText = QStringLiteral("このバージョンのファイルには対応していません。");

// Loads an XML file; false when it cannot be read or is no well-formed XML.
bool LoadXmlDocument(const QString &path, QDomDocument &document);

// The root when it is "DVDOC" with a version of at most 2. The version reads as a number; a
// missing or non-numeric one counts as `missingVersion` (99.9 for most readers, so such a file
// is refused). Raises Exception(DVDOCRefusedText) otherwise.
QDomElement CheckDVDOCEnvelope(const QDomDocument &document, double missingVersion = 99.9);

// The first child element of the root with that name (a null element when there is none).
QDomElement FirstPayload(const QDomElement &root, const QString &name);

// An attribute as an integer: `fallback` when missing or not an integer.
int IntegerAttribute(const QDomElement &element, const QString &name, int fallback = 0);

// Writes `path` (its folder made when missing) as the envelope of version 2 around what
// `payload` writes, indented; the old file stays until the new one is complete. Raises
// Exception with a Japanese text naming the file when it cannot be written.
void WriteDVDOCFile(const QString &path, const std::function<void(QXmlStreamWriter &)> &payload);

// A folder of the data folder ("USERCMD", "xlsdef"): the existing entry whose name equals
// `name` in any letter case, else `name` itself; ends in "/".
QString DataFolder(const QString &name);
// The files of `folder` whose extension is `extension` (".cmd", ".def") in any letter case,
// read-only and hidden ones included, sorted by their base names without regard to case.
QFileInfoList DataFiles(const QString &folder, const QString &extension);
