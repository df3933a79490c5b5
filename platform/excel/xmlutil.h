// XML helpers of the workbook files: escaping of text as the workbook format wants it, UTF-8
// output buffers, and the capture of elements that the model keeps as they were read.
#pragma once

#include <QString>
#include <QStringView>
#include <QXmlStreamReader>

#include <string>
#include <string_view>

namespace excel::xml {

// Appends a text as UTF-8; a lone surrogate becomes U+FFFD.
void appendUtf8(std::string &out, QStringView text);
// The UTF-8 length appendUtf8 gives.
size_t utf8Length(QStringView text);

// Appends UTF-8 text escaped for element content (attribute also escapes quotes and line
// breaks). A carriage return is written as a character reference; characters XML cannot
// hold (other controls, U+FFFE, U+FFFF) as the workbook format's "_xHHHH_", and an
// underscore that would read as such an escape as "_x005F_", so that every text reads back
// as it was.
void appendEscaped(std::string &out, std::string_view utf8, bool attribute = false);
// The same for a QString, giving a QString (for the small parts built as text).
QString escaped(QStringView text, bool attribute = false);
// True when a text needs xml:space="preserve" on its element (leading or trailing blanks,
// tabs or line breaks).
bool needsPreserve(std::string_view utf8);

// Undoes the "_xHHHH_" escapes of a text read from a workbook.
QString unescapeText(QString text);

void appendInt(std::string &out, qint64 value);
// The shortest text that reads back as the same double.
void appendDouble(std::string &out, double value);

// Serialises the element at the reader's current start element with all its content, the
// prefixes as they were written; the reader ends on that element's end. Comments are dropped.
// With text, the characters of its "t" elements outside phonetic runs ("rPh") are appended
// there: the plain text of a shared string item.
QString captureElement(QXmlStreamReader &reader, QString *text = nullptr);
// The attributes (and namespace declarations, when given) as they stand in a start tag,
// each preceded by a blank; attributes whose qualified names are listed in skip are left out.
QString attributesText(const QXmlStreamAttributes &attributes,
                       std::initializer_list<QStringView> skip = {});
QString namespacesText(const QXmlStreamNamespaceDeclarations &declarations);

// The value of an attribute by its local name, whatever its prefix.
QStringView attribute(const QXmlStreamAttributes &attributes, QStringView localName);
// The value of the relationship id attribute ("r:id" or another prefix of the
// relationships namespace).
QStringView relationshipId(const QXmlStreamAttributes &attributes);

} // namespace excel::xml
