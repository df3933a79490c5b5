/*
 * Reads and writes the test-data generator's per-table settings files and its word files.
 * SaveDataGenSettings writes an XML envelope with one DATAGEN element and one COL<i> element per
 * column. LoadDataGenSettings reads that file back through ReadColumn and matches each element to
 * an existing column record by name. Dates go through SettingsDateText and SettingsDate, which
 * share the same format helpers, so a saved date text parses again. Multi-line lists go through
 * Lines and SplitLines. Both readers refuse a file whose owner is not the effective user.
 */
#include "dvdatagenfile.h"

#include "core/dvdatetimeformat.h"
#include "core/dvglobals.h"
#include "mainwin/dvdoc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include <exception>

#include <unistd.h>

namespace {

// Builds the pattern from the global short date and long time formats, falling back to
// year/month/day and 24-hour time when either global is empty. SettingsDateText and SettingsDate
// both use it, so a written text parses back only while these globals stay unchanged.
QString DateTimeFormat()
{
    const QString date = ShortDateFormat.isEmpty() ? QStringLiteral("yyyy/MM/dd") : ShortDateFormat;
    const QString time = LongTimeFormat.isEmpty() ? QStringLiteral("HH:mm:ss") : LongTimeFormat;
    return date + u' ' + time;
}

// Date-only pattern for values at midnight; it must match the date part of DateTimeFormat so the
// two fallbacks agree.
QString DateFormat()
{
    return ShortDateFormat.isEmpty() ? QStringLiteral("yyyy/MM/dd") : ShortDateFormat;
}

// Ends every line with CRLF, the last one included: {"a","b"} gives "a\r\nb\r\n", and an empty
// list gives an empty text.
QString Lines(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

// Inverse of Lines: CRLF and lone CR become LF, one trailing LF is dropped, and the rest is split.
// "a\r\nb\r\n" gives {"a","b"} and "\r\n" gives {""}, so a list holding one empty line survives
// the round trip. An empty text gives an empty list.
QStringList SplitLines(const QString &text)
{
    if (text.isEmpty())
        return {};
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    if (t.endsWith(u'\n'))
        t.chop(1);
    return t.split(u'\n');
}

// A missing or malformed attribute reads as 0 through IntegerAttribute's default.
int IntValue(const QDomElement &e, const char *name)
{
    return IntegerAttribute(e, QLatin1String(name), 0);
}

// Parses as double, so the value keeps only double precision once widened to long double; an empty
// or non-numeric attribute gives 0.
long double NumberValue(const QDomElement &e, const char *name)
{
    bool ok = false;
    const double v = e.attribute(QLatin1String(name)).trimmed().toDouble(&ok);
    return ok ? (long double)v : 0;
}

// Accepts both forms the writer produces: "true" in any letter case (FLGPREFIX) and any non-zero
// number such as "1" (STRFULL). "false", "0", empty or other text give false.
bool FlagValue(const QDomElement &e, const char *name)
{
    const QString t = e.attribute(QLatin1String(name)).trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok && v != 0;
}

// Every field is assigned from its attribute, so a missing attribute yields 0, false, empty text,
// an empty list or a null date rather than keeping the record's earlier value.
void ReadColumn(const QDomElement &e, TColParams &c)
{
    c.ClearRule();
    const int rule = IntValue(e, "SETTYPE");
    // An out-of-range rule number, negative ones included, falls back to stNone instead of being
    // stored as is.
    c.SetType = rule >= 0 && rule < SetTypeCount ? uint8_t(rule) : uint8_t(stNone);
    c.NullPar = IntValue(e, "NULLPAR");
    c.NumFrom = NumberValue(e, "NUMFROM");
    c.NumTo = NumberValue(e, "NUMTO");
    c.Marume = NumberValue(e, "MARUME");
    c.StrType = IntValue(e, "STRTYPE");
    c.StrFull = FlagValue(e, "STRFULL");
    c.FlgPrefix = FlagValue(e, "FLGPREFIX");
    c.StrPrefix = e.attribute(QStringLiteral("STRPREFIX"));
    c.StrDigit = e.attribute(QStringLiteral("STRDIGIT"));
    c.DateType = IntValue(e, "DATETYPE");
    c.DateFrom = SettingsDate(e.attribute(QStringLiteral("DATEFROM")));
    c.DateTo = SettingsDate(e.attribute(QStringLiteral("DATETO")));
    c.Variable = SplitLines(e.attribute(QStringLiteral("VARIABLE")));
    c.Temp1 = e.attribute(QStringLiteral("TEMP1"));
    c.Temp2 = e.attribute(QStringLiteral("TEMP2"));
    c.TempSep = e.attribute(QStringLiteral("TEMPSEP"));
    c.LinkOwner = e.attribute(QStringLiteral("LINKOWNER"));
    c.LinkTable = e.attribute(QStringLiteral("LINKTABLE"));
    c.LinkColumn = e.attribute(QStringLiteral("LINKCOLUMN"));
    if (c.SetType == stFixed)
        c.NullPar = 0;
}

} // namespace

// A time of exactly midnight is written as the date alone; any other time is written as date and
// time. An invalid value writes an empty attribute, which SettingsDate reads back as a null
// QDateTime.
QString SettingsDateText(const QDateTime &value)
{
    if (!value.isValid())
        return {};
    if (value.time() == QTime(0, 0))
        return value.date().toString(DateFormat());
    return value.toString(DateTimeFormat());
}

// Tries the full date-time pattern first, then the date-only pattern at midnight. Blank text, or
// text matching neither pattern, yields a null QDateTime.
QDateTime SettingsDate(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    QDateTime d = QDateTime::fromString(t, DateTimeFormat());
    if (d.isValid())
        return d;
    const QDate day = QDate::fromString(t, DateFormat());
    return day.isValid() ? QDateTime(day, QTime(0, 0)) : QDateTime();
}

QString DataGenFolder()
{
    return DataFolder(QStringLiteral("DATAGEN"));
}

QString DataGenSettingsPath(const QString &table)
{
    return DataGenFolder() + table + QStringLiteral(".prm");
}

QStringList DataGenWordFiles()
{
    QStringList names;
    // Names come without the extension; completeBaseName keeps inner dots, so "a.b.txt" lists as
    // "a.b".
    for (const QFileInfo &file : DataFiles(DataGenFolder(), QStringLiteral(".txt")))
        names << file.completeBaseName();
    return names;
}

bool OwnedByUser(const QString &path)
{
    const QFileInfo info(path);
    // False for a missing file; otherwise compares the file owner's id with the process's
    // effective user id.
    return info.exists() && info.ownerId() == uint(geteuid());
}

bool ReadWordFile(const QString &name, QStringList &words)
{
    // The listing's file of that name (its extension in any letter case).
    QString path = DataGenFolder() + name + QStringLiteral(".txt");
    // When several listed files share the base name, the last one in the listing wins. With no
    // match the default path stays, and the ownership check below fails if that file does not
    // exist.
    for (const QFileInfo &file : DataFiles(DataGenFolder(), QStringLiteral(".txt")))
        if (file.completeBaseName() == name)
            path = file.filePath();
    // Refused before opening when the file is missing or belongs to another user; words stays
    // untouched on every false return.
    if (!OwnedByUser(path))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Decoded as UTF-8 and split by SplitLines, so blank lines inside the file stay as empty words
    // but one final line break adds none.
    words = SplitLines(QString::fromUtf8(file.readAll()));
    return true;
}

bool SaveDataGenSettings(const QString &path, const TDataGenSettings &s, const TColParamsList &columns)
{
    // Creates missing parent folders first; a failure here shows up as the open failure below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves the old settings file intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("DVDOC"));
    xml.writeAttribute(QStringLiteral("DVDOC-VERSION"), QStringLiteral("2"));
    xml.writeStartElement(QStringLiteral("DATAGEN"));
    // Any mode other than 1 is saved as 0, so only the two values LoadDataGenSettings accepts are
    // written.
    xml.writeAttribute(QStringLiteral("MODE"), QString::number(s.Mode == 1 ? 1 : 0));
    xml.writeAttribute(QStringLiteral("COUNT"), QString::number(s.Count));
    xml.writeAttribute(QStringLiteral("MASTOWNER"), s.MasterOwner);
    xml.writeAttribute(QStringLiteral("MASTTABLE"), s.MasterTable);
    xml.writeAttribute(QStringLiteral("COUNTF"), QString::number(s.CountFrom));
    xml.writeAttribute(QStringLiteral("COUNTT"), QString::number(s.CountTo));
    for (size_t i = 0; i < columns.size(); ++i) {
        const TColParams &c = columns[i];
        // Elements are named by position (COL0, COL1, ...), but the version-2 loader matches them
        // by the NAME attribute, so the order of columns does not matter.
        xml.writeStartElement(QStringLiteral("COL") + QString::number(i));
        xml.writeAttribute(QStringLiteral("NAME"), c.ColumnName);
        xml.writeAttribute(QStringLiteral("SETTYPE"), QString::number(c.SetType));
        xml.writeAttribute(QStringLiteral("NULLPAR"), QString::number(c.NullPar));
        xml.writeAttribute(QStringLiteral("NUMFROM"), GeneralText(c.NumFrom));
        xml.writeAttribute(QStringLiteral("NUMTO"), GeneralText(c.NumTo));
        xml.writeAttribute(QStringLiteral("MARUME"), GeneralText(c.Marume));
        xml.writeAttribute(QStringLiteral("STRTYPE"), QString::number(c.StrType));
        // STRFULL is written as 1/0 and FLGPREFIX as true/false; FlagValue reads both forms.
        xml.writeAttribute(QStringLiteral("STRFULL"), c.StrFull ? QStringLiteral("1") : QStringLiteral("0"));
        xml.writeAttribute(QStringLiteral("FLGPREFIX"), c.FlgPrefix ? QStringLiteral("true") : QStringLiteral("false"));
        xml.writeAttribute(QStringLiteral("STRPREFIX"), c.StrPrefix);
        xml.writeAttribute(QStringLiteral("STRDIGIT"), c.StrDigit);
        xml.writeAttribute(QStringLiteral("DATETYPE"), QString::number(c.DateType));
        xml.writeAttribute(QStringLiteral("DATEFROM"), SettingsDateText(c.DateFrom));
        xml.writeAttribute(QStringLiteral("DATETO"), SettingsDateText(c.DateTo));
        // The list is stored as CRLF-joined text in one attribute and split back by SplitLines on
        // load.
        xml.writeAttribute(QStringLiteral("VARIABLE"), Lines(c.Variable));
        xml.writeAttribute(QStringLiteral("TEMP1"), c.Temp1);
        xml.writeAttribute(QStringLiteral("TEMP2"), c.Temp2);
        xml.writeAttribute(QStringLiteral("TEMPSEP"), c.TempSep);
        xml.writeAttribute(QStringLiteral("LINKOWNER"), c.LinkOwner);
        xml.writeAttribute(QStringLiteral("LINKTABLE"), c.LinkTable);
        xml.writeAttribute(QStringLiteral("LINKCOLUMN"), c.LinkColumn);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    // Commit is skipped when the writer reported an error, and QSaveFile then discards its
    // temporary file on destruction.
    return !xml.hasError() && file.commit();
}

// Checks run in this order: missing file, foreign owner, unparsable XML, rejected envelope. Only
// after all four pass are the settings touched, so on any result other than Loaded, s and columns
// are unchanged.
TDataGenLoad LoadDataGenSettings(const QString &path, TDataGenSettings &s, TColParamsList &columns)
{
    if (!QFileInfo::exists(path))
        return TDataGenLoad::Missing;
    if (!OwnedByUser(path))
        return TDataGenLoad::Unreadable;
    QDomDocument document;
    if (!LoadXmlDocument(path, document))
        return TDataGenLoad::Unreadable;
    QDomElement root;
    try {
        root = CheckDVDOCEnvelope(document);
    } catch (const std::exception &) {
        return TDataGenLoad::Refused;
    }
    // A missing or non-numeric version reads as 0, which selects naming by tag name.
    const double version = root.attribute(QStringLiteral("DVDOC-VERSION")).trimmed().toDouble();
    // Each DATAGEN element is applied in turn, so when there are several the last one's values
    // win.
    for (QDomElement gen = root.firstChildElement(QStringLiteral("DATAGEN")); !gen.isNull();
         gen = gen.nextSiblingElement(QStringLiteral("DATAGEN"))) {
        const QString mode = gen.attribute(QStringLiteral("MODE")).trimmed();
        // Mode changes only for exactly "0" or "1"; other text keeps the caller's mode. The counts
        // and master fields are always overwritten.
        if (mode == QLatin1String("0") || mode == QLatin1String("1"))
            s.Mode = mode.toInt();
        s.Count = IntValue(gen, "COUNT");
        s.CountFrom = IntValue(gen, "COUNTF");
        s.CountTo = IntValue(gen, "COUNTT");
        s.MasterOwner = gen.attribute(QStringLiteral("MASTOWNER"));
        s.MasterTable = gen.attribute(QStringLiteral("MASTTABLE"));
        for (QDomElement e = gen.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            // Files before version 2 name each element after its column.
            const QString name = version >= 2 ? e.attribute(QStringLiteral("NAME")) : e.tagName();
            // Only the first record with that exact name is updated. Elements naming no known
            // column are ignored, and columns absent from the file keep their values.
            for (TColParams &c : columns)
                if (c.ColumnName == name) {
                    ReadColumn(e, c);
                    break;
                }
        }
    }
    return TDataGenLoad::Loaded;
}

// Does nothing once the DATAGEN folder exists, so word files the user has edited or deleted are
// never replaced or restored.
void InstallDataGenWordFiles()
{
    const QString folder = DataGenFolder();
    if (QFileInfo(folder).isDir())
        return;
    const QDir shipped(AppDir + QStringLiteral("datagen"));
    if (!shipped.exists())
        return;
    QDir().mkpath(folder);
    // Only *.txt files are copied, and only into the folder just created, so no existing file can
    // block a copy.
    for (const QFileInfo &file : shipped.entryInfoList({QStringLiteral("*.txt")}, QDir::Files))
        QFile::copy(file.filePath(), folder + file.fileName());
}
