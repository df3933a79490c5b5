/*
 * Handles a package's relationships. The functions split relationship types and find a part's
 * relationships part. When reading, they turn relationship targets into root-relative part names.
 * When writing, they serialize a relationship list with internal targets made absolute again.
 */
#include "platform/excel/xlsxpackage.h"

#include "platform/excel/xmlutil.h"

#include <QDir>
#include <QUrl>
#include <QXmlStreamReader>

namespace excel::package {

QStringView typeName(QStringView type)
{
    const qsizetype slash = type.lastIndexOf(u'/');
    return slash < 0 ? type : type.mid(slash + 1);
}

// For "xl/workbook.xml" the last slash is at 2, giving "xl/_rels/workbook.xml.rels". A name
// without a slash gives "_rels/<name>.rels", since lastIndexOf returns -1.
QString relationshipsPart(const QString &part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1)
           + QStringLiteral(".rels");
}

QString resolveTarget(const QString &sourcePart, const QString &target)
{
    // Targets are percent-decoded first. A leading slash means the target is root-relative; any
    // other target is joined to the source part's folder. Example: "../media/a.png" from
    // "xl/worksheets/sheet1.xml" cleans to "xl/media/a.png".
    const QString decoded = QUrl::fromPercentEncoding(target.toUtf8());
    if (decoded.startsWith(u'/'))
        return QDir::cleanPath(decoded.mid(1));
    const qsizetype slash = sourcePart.lastIndexOf(u'/');
    QString path = QDir::cleanPath(sourcePart.left(slash + 1) + decoded);
    // cleanPath keeps leading ".." segments that climb above the root. They are dropped so the
    // result stays a name inside the package.
    while (path.startsWith(u"../"))
        path.remove(0, 3);
    return path;
}

std::vector<Relationship> readRelationships(const QByteArray &data, const QString &sourcePart)
{
    std::vector<Relationship> list;
    QXmlStreamReader r(data);
    if (!r.readNextStartElement())
        return list;
    // Only children of the root are read, and elements other than Relationship are skipped.
    // External targets are kept verbatim; internal ones are resolved against the source part.
    while (r.readNextStartElement()) {
        if (r.name() == u"Relationship") {
            const QXmlStreamAttributes a = r.attributes();
            Relationship rel;
            rel.id = xml::attribute(a, u"Id").toString();
            rel.type = xml::attribute(a, u"Type").toString();
            rel.external = xml::attribute(a, u"TargetMode") == u"External";
            const QString target = xml::attribute(a, u"Target").toString();
            rel.target = rel.external ? target : resolveTarget(sourcePart, target);
            list.push_back(rel);
        }
        r.skipCurrentElement();
    }
    return list;
}

QByteArray writeRelationships(const std::vector<Relationship> &relationships)
{
    QString s = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">");
    for (const Relationship &rel : relationships) {
        // Internal targets are written with a leading slash, the root-relative form resolveTarget
        // accepts back. Every attribute value is escaped.
        s += QStringLiteral("<Relationship Id=\"%1\" Type=\"%2\" Target=\"%3\"%4/>")
                 .arg(xml::escaped(rel.id, true), xml::escaped(rel.type, true),
                      xml::escaped(rel.external ? rel.target : u'/' + rel.target, true),
                      rel.external ? QStringLiteral(" TargetMode=\"External\"") : QString());
    }
    s += u"</Relationships>";
    return s.toUtf8();
}

} // namespace excel::package
