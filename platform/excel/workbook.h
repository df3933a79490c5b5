// A workbook read from or written to an .xlsx file: its worksheets in order, the active
// sheet, the cell formats and the defined names (print areas, print titles).
//
// A workbook opened from a template keeps what the model does not change, as the template
// held it: fonts, fills, borders, named styles, themes, page setup, headers and footers,
// pictures, comments, conditional formats. Copies of a sheet get copies of its pictures,
// comments and print settings.
//
// Sheets are counted from 0. A Worksheet reference holds until its sheet is deleted or the
// workbook is destroyed. Failures raise EWorkbookError with the user's text.
#pragma once

#include "platform/excel/excelerror.h"
#include "platform/excel/styletable.h"
#include "platform/excel/worksheet.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace excel {

class Workbook
{
public:
    // A new workbook with one empty sheet, "Sheet1".
    Workbook();
    // Reads the workbook file (an .xlsx, .xlsm, .xltx or .xltm package).
    explicit Workbook(const QString &path);
    ~Workbook();
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;

    // The file the workbook was read from or last saved to; empty for a new one.
    const QString &path() const { return m_path; }
    bool date1904() const { return m_date1904; }

    int sheetCount() const { return int(m_sheets.size()); }
    Worksheet &sheet(int index) const;
    // The sheet of that name in any case; raises EWorkbookError when there is none.
    Worksheet &sheet(const QString &name) const;
    Worksheet *findSheet(const QString &name) const;
    int indexOf(const Worksheet &sheet) const;

    Worksheet &activeSheet() const { return *m_active; }
    void setActiveSheet(Worksheet &sheet);

    // Adds an empty sheet before the active one and makes it active. Without a name it is
    // called "Sheet" and the first free number.
    Worksheet &addSheet(const QString &name = QString());
    // Copies the sheet (cells, formats, widths, merged areas, page setup, print areas,
    // pictures) before the sheet `before` (at the end when null). The copy is named like the
    // source with " (2)", " (3)" ... and becomes the active sheet.
    Worksheet &copySheet(const Worksheet &source, const Worksheet *before);
    // Deletes the sheet; the last visible sheet of a workbook cannot go. Defined names of the
    // sheet go with it; references to it elsewhere become "#REF!".
    void deleteSheet(Worksheet &sheet);

    // Writes the workbook to its file, or to another and makes that its file. The file is
    // replaced as a whole only once it is complete.
    void save();
    void saveAs(const QString &path);

    StyleTable &styles() { return m_styles; }
    const StyleTable &styles() const { return m_styles; }

    // The name a sheet may take, or the reason it may not: empty when the name is fine.
    QString checkSheetName(const QString &name, const Worksheet *renamed) const;

private:
    friend class Worksheet;
    friend class XlsxPackage;

    struct DefinedName
    {
        QString name;
        const Worksheet *sheet = nullptr; // the sheet the name belongs to; null for the workbook
        QString text;
        QString otherAttributes;
    };
    // A package part kept as it was read.
    struct Part
    {
        QByteArray data;
        QString contentType; // its override; empty when its extension's default applies
    };
    struct Kept
    {
        QString rootTag;
        std::vector<std::pair<int, QString>> elements; // by position in the workbook schema
        QString workbookPrAttributes;
        QString bookViewAttributes = QStringLiteral(
            " xWindow=\"0\" yWindow=\"0\" windowWidth=\"16384\" windowHeight=\"8192\"");
        QString otherBookViews;
        QString calcPrAttributes;
        std::vector<Relationship> packageRelationships; // of the package root, kept ones
        std::vector<Relationship> relationships;        // of the workbook part, kept ones
        std::map<QString, Part> parts;                  // by part name
        QMap<QString, QString> defaultTypes;            // content type by extension
        bool macros = false;
    };

    void renameReferences(const QString &oldName, const std::optional<QString> &newName);
    QString copyName(const QString &name) const;
    // A part name not yet used, from a pattern such as "xl/drawings/drawing%1.xml".
    QString freePartName(const QString &like) const;
    // Copies a kept part for a sheet copy, with the parts it owns; pictures are shared.
    QString copyPart(const QString &name);

    std::vector<std::unique_ptr<Worksheet>> m_sheets;
    Worksheet *m_active = nullptr;
    StyleTable m_styles;
    std::vector<DefinedName> m_names;
    bool m_date1904 = false;
    QString m_path;
    Kept m_kept;
};

} // namespace excel
