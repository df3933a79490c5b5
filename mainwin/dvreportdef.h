// Report definition files: the data folder's "xlsdef/" + name + ".def", an XML document in the
// "DVDOC" envelope with one "XLSDEF" element. Its attributes name the template workbook
// ("XLSFILE"), the first body row ("BODYTOP"), the records per body block ("BODYCOUNT"), the
// output of several objects ("OUTPUTTYPE": 0 a workbook each, 1 a sheet each) and the type
// ("TYPE": "OBJECT", "TABLE" or "VIEW"); its children "HEADER", "BODY" and "BODY2" place one
// report item each ("NAME" keyword, "ROW", "COL").
//
// The readers differ in how strictly they read numbers, so a section keeps the attributes as
// the file gives them; items are read leniently (0 for a missing or non-numeric ROW or COL).
#pragma once

#include "platform/exceptions.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <initializer_list>

// One placed item: its report-item row (keywords unknown to the table read as row 0).
struct TReportDefItem
{
    uint8_t Item = 0;
    int Row = 0;
    int Col = 0;
};

// One "XLSDEF" element, attributes as written in the file ("" when missing).
struct TReportDefSection
{
    QString XlsFile;
    QString BodyTop;
    QString BodyCount;
    QString OutputType;
    QString Type;
    QList<TReportDefItem> Header;
    QList<TReportDefItem> Body;
    QList<TReportDefItem> Body2;

    // The type's report-item row ("OBJECT" and unknown types 0, "TABLE" 1, "VIEW" 2).
    uint8_t TypeRow() const;
};

// What a definition file holds, for writing.
struct TReportDefinition
{
    QString XlsFile;
    int BodyTop = 0;
    int BodyCount = 0;
    int OutputType = 0;
    uint8_t Type = 0;
    QList<TReportDefItem> Header;
    QList<TReportDefItem> Body;
    QList<TReportDefItem> Body2;
};

// "指定されたファイルの形式を認識できません。"
extern const QString ReportFormatErrorText;

// A definition file that cannot be read or is no well-formed XML.
class EReportFormatError : public Exception
{
public:
    EReportFormatError()
        : Exception(ReportFormatErrorText)
    {}
};

// The data folder's definition folder ("xlsdef/", in the letter case it has on disk).
QString ReportDefinitionFolder();
// The file of a definition name.
QString ReportDefinitionPath(const QString &name);
// The names of the definition files (base names), in the order of the listing.
QStringList ReportDefinitionNames();

// Reads a definition file: its "XLSDEF" sections in order. A file that is no well-formed XML
// (or cannot be read) shows ReportFormatErrorText in an error box and raises the silent abort;
// a root that is not "DVDOC" or a version above 2 (a missing version counts as above) raises
// "このバージョンのファイルには対応していません。".
QList<TReportDefSection> ReadReportDefinition(const QString &path);
// The same without the box: the format error is raised as EReportFormatError.
QList<TReportDefSection> ParseReportDefinition(const QString &path);

// A number of a section as the outputs read it: a whole number, else an error that names
// the attribute and the text.
int ReportDefInteger(const QString &text, const QString &attribute);
// A number as the editor reads it: 0 when it is no whole number.
int LenientInteger(const QString &text);

// The outputs' check of a definition before they start: the first body row and the records
// per block at least 1, every item inside the sheet; an error names what is wrong.
void CheckReportDefPlaces(int bodyTop, int bodyCount,
                          std::initializer_list<const QList<TReportDefItem> *> sections);

// Writes the definition, replacing a file of that path; the folder is created when missing.
void WriteReportDefinition(const QString &path, const TReportDefinition &definition);

// Lays the report definitions and template workbooks that come with the program (AppDir +
// "xlsdef/") into the data folder when it has no definition folder yet.
void InstallDefaultReportDefinitions();
