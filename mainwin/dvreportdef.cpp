/*
 * Reads, checks and writes report-definition files in the data folder. Parsing loads the XML and
 * checks the DVDOC envelope. Each XLSDEF element then becomes a section whose attributes stay as
 * text and whose HEADER, BODY and BODY2 children become items. ReadReportDefinition wraps parsing
 * with an error box and a silent abort. Section numbers are converted later, strictly by
 * ReportDefInteger or leniently by LenientInteger, and CheckReportDefPlaces tests the positions
 * against the sheet bounds. Writing emits the same shape from a TReportDefinition, taking keywords
 * from the ReportItems table.
 */
#include "dvreportdef.h"

#include "dvdoc.h"
#include "dvreportitems.h"

#include "core/dvglobals.h"
#include "platform/excel/cellref.h"
#include "core/dvmsgbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamWriter>

const QString ReportFormatErrorText = QStringLiteral("指定されたファイルの形式を認識できません。");

namespace {

TReportDefItem ReadItem(const QDomElement &element)
{
    TReportDefItem item;
    // NAME is looked up among the keywords (column 1), so an unknown NAME gives row 0, the same
    // row as OBJECT.
    item.Item = FindReportItem(element.attribute(QStringLiteral("NAME")), 1);
    item.Row = LenientInteger(element.attribute(QStringLiteral("ROW")));
    item.Col = LenientInteger(element.attribute(QStringLiteral("COL")));
    return item;
}

void WriteItems(QXmlStreamWriter &xml, const QString &tag, const QList<TReportDefItem> &items)
{
    for (const TReportDefItem &item : items) {
        xml.writeStartElement(tag);
        // Item indexes ReportItems directly, so every item's row must be below ReportItemCount.
        xml.writeAttribute(QStringLiteral("NAME"), ReportItems[item.Item].Keyword);
        xml.writeAttribute(QStringLiteral("ROW"), QString::number(item.Row));
        xml.writeAttribute(QStringLiteral("COL"), QString::number(item.Col));
        xml.writeEndElement();
    }
}

} // namespace

uint8_t TReportDefSection::TypeRow() const
{
    return FindReportItem(Type, 1);
}

QString ReportDefinitionFolder()
{
    return DataFolder(QStringLiteral("xlsdef"));
}

QString ReportDefinitionPath(const QString &name)
{
    return ReportDefinitionFolder() + name + QStringLiteral(".def");
}

QStringList ReportDefinitionNames()
{
    QStringList names;
    for (const QFileInfo &file : DataFiles(ReportDefinitionFolder(), QStringLiteral(".def")))
        names << file.completeBaseName();
    return names;
}

QList<TReportDefSection> ParseReportDefinition(const QString &path)
{
    QDomDocument document;
    // Only a load failure becomes EReportFormatError; an error raised by the envelope check passes
    // through as it is.
    if (!LoadXmlDocument(path, document))
        throw EReportFormatError();
    const QDomElement root = CheckDVDOCEnvelope(document);
    QList<TReportDefSection> sections;
    for (QDomElement definition = root.firstChildElement(QStringLiteral("XLSDEF"));
         !definition.isNull(); definition = definition.nextSiblingElement(QStringLiteral("XLSDEF"))) {
        TReportDefSection section;
        section.XlsFile = definition.attribute(QStringLiteral("XLSFILE"));
        section.BodyTop = definition.attribute(QStringLiteral("BODYTOP"));
        section.BodyCount = definition.attribute(QStringLiteral("BODYCOUNT"));
        section.OutputType = definition.attribute(QStringLiteral("OUTPUTTYPE"));
        section.Type = definition.attribute(QStringLiteral("TYPE"));
        // Children with other tags are skipped, and each list keeps the order of the file.
        for (QDomElement child = definition.firstChildElement(); !child.isNull();
             child = child.nextSiblingElement()) {
            const QString tag = child.tagName();
            if (tag == QLatin1String("HEADER"))
                section.Header << ReadItem(child);
            else if (tag == QLatin1String("BODY"))
                section.Body << ReadItem(child);
            else if (tag == QLatin1String("BODY2"))
                section.Body2 << ReadItem(child);
        }
        sections << section;
    }
    return sections;
}

QList<TReportDefSection> ReadReportDefinition(const QString &path)
{
    try {
        // Only the format error turns into the box plus EAbort; any other exception propagates
        // unchanged.
        return ParseReportDefinition(path);
    } catch (const EReportFormatError &e) {
        ShowMessageBox(e.message(), MB_OK | MB_ICONERROR);
        throw EAbort();
    }
}

int ReportDefInteger(const QString &text, const QString &attribute)
{
    bool numeric = false;
    // Surrounding blanks are ignored, so " 12 " gives 12. An input of "", "1.5" or "abc" raises
    // the error with the attribute name and the original text.
    const int value = text.trimmed().toInt(&numeric);
    if (!numeric)
        throw Exception(QStringLiteral("レポート定義の %1 「%2」は整数ではありません。")
                            .arg(attribute, text));
    return value;
}

int LenientInteger(const QString &text)
{
    bool numeric = false;
    const int value = text.trimmed().toInt(&numeric);
    // "abc" and "" both give 0, and " 7" gives 7.
    return numeric ? value : 0;
}

void CheckReportDefPlaces(int bodyTop, int bodyCount,
                          std::initializer_list<const QList<TReportDefItem> *> sections)
{
    // The body settings are checked first. Items are then checked in the order of the lists
    // passed, and the first one outside 1..MaxRows by 1..MaxColumns raises the error; bodyCount
    // has no upper bound.
    if (bodyTop < 1 || bodyTop > excel::MaxRows || bodyCount < 1)
        throw Exception(
            QStringLiteral("レポート定義の明細開始位置と明細行数は 1 以上で指定して下さい。"));
    for (const QList<TReportDefItem> *items : sections)
        for (const TReportDefItem &item : *items)
            if (item.Row < 1 || item.Col < 1 || item.Row > excel::MaxRows || item.Col > excel::MaxColumns)
                throw Exception(
                    QStringLiteral("レポート定義の「%1」の位置 (行 %2, 桁 %3) が正しくありません。")
                        .arg(ReportItems[item.Item].Caption)
                        .arg(item.Row)
                        .arg(item.Col));
}

void WriteReportDefinition(const QString &path, const TReportDefinition &definition)
{
    // The single XLSDEF element and its children are written inside the callback that
    // WriteDVDOCFile calls with its writer.
    WriteDVDOCFile(path, [&](QXmlStreamWriter &xml) {
        xml.writeStartElement(QStringLiteral("XLSDEF"));
        xml.writeAttribute(QStringLiteral("XLSFILE"), definition.XlsFile);
        xml.writeAttribute(QStringLiteral("BODYTOP"), QString::number(definition.BodyTop));
        xml.writeAttribute(QStringLiteral("BODYCOUNT"), QString::number(definition.BodyCount));
        xml.writeAttribute(QStringLiteral("OUTPUTTYPE"), QString::number(definition.OutputType));
        // Type is stored as the keyword of its report-item row, and TypeRow maps that keyword back
        // when the file is read.
        xml.writeAttribute(QStringLiteral("TYPE"), ReportItems[definition.Type].Keyword);
        WriteItems(xml, QStringLiteral("HEADER"), definition.Header);
        WriteItems(xml, QStringLiteral("BODY"), definition.Body);
        WriteItems(xml, QStringLiteral("BODY2"), definition.Body2);
        xml.writeEndElement();
    });
}

void InstallDefaultReportDefinitions()
{
    const QString folder = ReportDefinitionFolder();
    // An existing definition folder, even an empty one, stops the copy, so definitions already in
    // the data folder are never replaced.
    if (QFileInfo(folder).isDir())
        return;
    const QDir shipped(AppDir + QStringLiteral("xlsdef"));
    if (!shipped.exists())
        return;
    // Only files at the top of the shipped folder are copied. QFile::copy does not overwrite an
    // existing target, and failed copies are ignored.
    QDir().mkpath(folder);
    for (const QFileInfo &file : shipped.entryInfoList(QDir::Files))
        QFile::copy(file.filePath(), folder + file.fileName());
}
