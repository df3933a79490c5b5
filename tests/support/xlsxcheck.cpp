/*
 * Checks workbooks with readers outside the program under test. python3 runs an embedded openpyxl
 * script that prints the whole workbook as one JSON object. LibreOffice runs headless to turn the
 * active sheet into CSV. Each helper starts a child process and waits with a time limit. A failure
 * is reported with ADD_FAILURE, which lets the test go on, and returns an empty string or object,
 * so callers can compare against the empty result.
 */
#include "xlsxcheck.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace xlsxcheck {

namespace {

// The script leaves out a cell when it has no value, no bold, fill or left border, and the General
// format, so empty cells do not appear in "cells". Floats are written with repr to keep full
// precision, and dates and times in ISO form. A colour that is not of type rgb becomes "".
const char DumpScript[] = R"PY(
import json, sys, datetime
import openpyxl

def text(v):
    if isinstance(v, (datetime.datetime, datetime.date, datetime.time)):
        return v.isoformat()
    if isinstance(v, bool):
        return "TRUE" if v else "FALSE"
    if isinstance(v, float):
        return repr(v)
    return "" if v is None else str(v)

def rgb(c):
    if c is None or c.type != "rgb" or c.rgb is None:
        return ""
    return str(c.rgb)

wb = openpyxl.load_workbook(sys.argv[1])
out = {"sheets": wb.sheetnames, "active": wb.index(wb.active), "cells": {}, "widths": {},
       "heights": {}, "merged": {}, "printArea": {}, "printTitles": {}, "freeze": {},
       "orientation": {}, "header": {}, "comments": {}}
for ws in wb.worksheets:
    cells = {}
    comments = {}
    for row in ws.iter_rows():
        for c in row:
            if c.comment is not None:
                comments[c.coordinate] = c.comment.text
            styled = c.has_style and (c.font.b or c.fill.fill_type or c.border.left.style)
            if c.value is None and not styled and c.number_format == "General":
                continue
            cells[c.coordinate] = {
                "v": text(c.value), "t": type(c.value).__name__, "dt": c.data_type,
                "fmt": c.number_format, "bold": bool(c.font.b), "italic": bool(c.font.i),
                "font": c.font.name or "", "size": float(c.font.sz or 0),
                "color": rgb(c.font.color),
                "fill": rgb(c.fill.fgColor) if c.fill.fill_type else "",
                "border": (c.border.left.style if c.border.left else None) or "",
                "halign": c.alignment.horizontal or "", "wrap": bool(c.alignment.wrap_text)}
    out["cells"][ws.title] = cells
    out["comments"][ws.title] = comments
    out["widths"][ws.title] = {k: d.width for k, d in ws.column_dimensions.items()
                               if d.customWidth or d.width}
    out["heights"][ws.title] = {str(k): d.height for k, d in ws.row_dimensions.items()
                                if d.height is not None}
    out["merged"][ws.title] = sorted(str(r) for r in ws.merged_cells.ranges)
    area = ws.print_area or ""
    out["printArea"][ws.title] = ",".join(area) if isinstance(area, (list, tuple)) else area
    out["printTitles"][ws.title] = ws.print_title_rows or ""
    out["freeze"][ws.title] = ws.freeze_panes or ""
    out["orientation"][ws.title] = ws.page_setup.orientation or ""
    out["header"][ws.title] = ws.oddHeader.center.text or ""
print(json.dumps(out, ensure_ascii=False))
)PY";

} // namespace

QString python()
{
    // The fixed path is tried before a search of PATH. If neither finds python3, the result is
    // empty; the process then fails to start and runPython reports the failure.
    if (QFileInfo::exists(QStringLiteral("/usr/bin/python3")))
        return QStringLiteral("/usr/bin/python3");
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

QString runPython(const QString &script, const QStringList &arguments)
{
    QProcess p;
    // The script is passed with -c, so the first extra argument becomes sys.argv[1] inside it.
    p.start(python(), QStringList{QStringLiteral("-c"), script} + arguments);
    // The wait is limited to 120000 ms, which is two minutes. A timeout, a crash and a nonzero
    // exit code all count as failure.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << "python failed: " << p.readAllStandardError().toStdString();
        return QString();
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

QJsonObject readWithOpenpyxl(const QString &path)
{
    // The workbook path is passed as the script's sys.argv[1].
    const QString out = runPython(QString::fromUtf8(DumpScript), {path});
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(out.toUtf8(), &error);
    // Empty output from a failed runPython also ends here, and the caller then receives an empty
    // object.
    if (!doc.isObject())
        ADD_FAILURE() << "no JSON from openpyxl: " << error.errorString().toStdString();
    return doc.object();
}

QString libreOffice()
{
    // "soffice" is looked up before "libreoffice"; the first one found on PATH is used.
    for (const char *name : {"soffice", "libreoffice"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

QString convertToCsv(const QString &soffice, const QString &path, const QString &folder)
{
    QProcess p;
    // The profile sits below the given folder, so the conversion uses none of the invoking user's
    // LibreOffice settings.
    p.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + folder
                          + QStringLiteral("/profile"),
                      QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                      QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                      QStringLiteral("--outdir"), folder, path});
    // The wait is limited to 180000 ms, which is three minutes. Only a timeout or a nonzero exit
    // code is treated as failure here.
    if (!p.waitForFinished(180000) || p.exitCode() != 0) {
        ADD_FAILURE() << "LibreOffice failed: " << p.readAllStandardError().toStdString();
        return QString();
    }
    // LibreOffice names its output after the input's complete base name, so "book.v2.xlsx" becomes
    // folder/"book.v2.csv".
    QFile csv(folder + u'/' + QFileInfo(path).completeBaseName() + QStringLiteral(".csv"));
    if (!csv.open(QIODevice::ReadOnly)) {
        // This covers the case where LibreOffice exits with 0 but leaves no CSV file behind.
        ADD_FAILURE() << "no CSV from LibreOffice: " << p.readAllStandardError().toStdString();
        return QString();
    }
    return QString::fromUtf8(csv.readAll());
}

} // namespace xlsxcheck
