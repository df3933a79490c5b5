// Reading workbook files in the tests with an independent reader: python3 with openpyxl (the
// Debian package python3-openpyxl), and LibreOffice when it is installed.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace xlsxcheck {

// The python3 that has openpyxl: Debian's own, else the first on the path.
QString python();

// Runs a python script with the arguments; its standard output is returned. A failing script
// fails the calling test (with its error output) and gives an empty text.
QString runPython(const QString &script, const QStringList &arguments);

// Everything openpyxl reads of a workbook, as JSON:
// {"sheets": [names], "active": index,
//  "cells": {sheet: {"A1": {"v": value as text, "t": python type name, "dt": data type,
//                           "fmt": number format, "bold": bool, "italic": bool,
//                           "font": name, "size": number, "color": rgb, "fill": rgb,
//                           "border": left style, "halign": horizontal alignment,
//                           "wrap": bool}}},
//  "widths": {sheet: {"A": width}}, "heights": {sheet: {"1": height}},
//  "merged": {sheet: ["A1:B2"]}, "printArea": {sheet: text}, "printTitles": {sheet: text},
//  "freeze": {sheet: cell}, "orientation": {sheet: text}, "header": {sheet: text},
//  "comments": {sheet: {"A1": text}}}
QJsonObject readWithOpenpyxl(const QString &path);

// The soffice program, empty when LibreOffice is not installed.
QString libreOffice();

// Converts the workbook's active sheet to CSV (comma-separated, UTF-8) with LibreOffice, in a
// profile of its own below the folder; the CSV text. A failed conversion fails the calling
// test (with LibreOffice's error output) and gives an empty text.
QString convertToCsv(const QString &soffice, const QString &path, const QString &folder);

} // namespace xlsxcheck
