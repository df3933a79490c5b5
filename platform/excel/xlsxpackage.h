// Reading and writing the .xlsx package of a workbook: a zip archive of XML parts tied
// together by relationships. Internal to the workbook layer.
#pragma once

#include "platform/excel/worksheet.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace excel {

class Workbook;

class XlsxPackage
{
public:
    static void read(Workbook &book, const QString &path);
    static void write(const Workbook &book, const QString &path);

private:
    class Reader;
    class Writer;
};

namespace package {

// The last segment of a relationship type: "worksheet", "styles", "image".
QStringView typeName(QStringView type);
// The relationships part of a part: "xl/worksheets/_rels/sheet1.xml.rels".
QString relationshipsPart(const QString &part);
// The part a relative target of a part's relationship names.
QString resolveTarget(const QString &sourcePart, const QString &target);
std::vector<Relationship> readRelationships(const QByteArray &xml, const QString &sourcePart);
QByteArray writeRelationships(const std::vector<Relationship> &relationships);

} // namespace package

} // namespace excel
