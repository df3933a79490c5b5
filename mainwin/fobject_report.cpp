// The object list window's report command: the report definitions run on the selected objects,
// as an object list workbook, as a definition document per table or view, or as one workbook
// with a sheet per table or view.
#include "fobject.h"

#include "dvdocuments.h"
#include "dvreportdef.h"
#include "dvreportitems.h"
#include "dvwaitcursor.h"
#include "dvworkbook.h"
#include "fmain.h"

#include "controls/dvlistview.h"
#include "core/dsqlserver.h"
#include "core/dvapplication.h"
#include "core/dvmsgbox.h"
#include "core/dvobjtype.h"
#include "core/dvoptions.h"
#include "core/dvtext.h"
#include "platform/excel/workbook.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QScopeGuard>

#include <algorithm>

namespace {

// Line break placed between the lines of the message texts built below.
const QString CRLF = QStringLiteral("\r\n");

// Report items the object list report fills.
constexpr uint8_t riObjectType = 4;
constexpr uint8_t riSeq = 5;
constexpr uint8_t riObjectName = 6;
constexpr uint8_t riSchema = 7;
constexpr uint8_t riDatabase = 8;
// A body holding riCreated or riUpdated makes RunExcelReport run the dates query for each object,
// and riComment makes it run the comment query; without them no query runs.
constexpr uint8_t riCreated = 9;
constexpr uint8_t riUpdated = 10;
constexpr uint8_t riComment = 11;

// One selected list row: the type name from sub-item 2, the owner from 1, the database from 0 and
// the name from the caption. The same four values form the sort key and, without the name, the
// group key.
struct TReportObject
{
    QString TypeName;
    QString Owner;
    QString Database;
    QString Name;
};

// Joins the parts with dots, e.g. ("db", "dbo", "T1") gives "db.dbo.T1"; used for failure lines
// and for sheet names.
QString ObjectCaption(const QString &database, const QString &owner, const QString &name)
{
    return database + u'.' + owner + u'.' + name;
}

// A date the catalog gave as "yyyy/mm/dd" (padded): a date cell, or its text when it reads as
// no date.
excel::CellValue DateCell(const QString &text)
{
    // Trimmed because CONVERT(char, …, 111) pads the text and the older dates query gives a single
    // blank for the second column.
    const QString trimmed = text.trimmed();
    const QDate date = QDate::fromString(trimmed, QStringLiteral("yyyy/MM/dd"));
    // A blank or empty text is no valid date, so it falls back to TextCell of the trimmed text,
    // e.g. an updated date cleared by the caller.
    return date.isValid() ? excel::CellValue(date) : TextCell(trimmed);
}

QString FailureText(const QStringList &failures)
{
    QString text = QStringLiteral("%1 個のオブジェクトを出力できませんでした。").arg(failures.size());
    constexpr int shown = 10;
    for (int i = 0; i < failures.size() && i < shown; ++i)
        text += CRLF + failures.at(i);
    if (failures.size() > shown)
        text += CRLF + QStringLiteral("…");
    return text;
}

// True when any item in the list has the given item code; RunExcelReport uses it to decide whether
// the per-object queries run at all.
bool HasItem(const QList<TReportDefItem> &items, uint8_t item)
{
    return std::any_of(items.begin(), items.end(),
                       [item](const TReportDefItem &i) { return i.Item == item; });
}

// The definition as the object list report reads it: the last section wins, the numbers
// strictly, every item inside the sheet.
struct TObjectReportDefinition
{
    // Template name handed to FindTemplateWorkbook; empty when the definition has no section.
    QString XlsFile;
    // BodyTop is the first sheet row of the body, and BodyCount is the number of records per body
    // block, which is the unit repeated in step 6.
    int BodyTop = 1;
    int BodyCount = 1;
    QList<TReportDefItem> Header;
    QList<TReportDefItem> Body;
    // Height and Width start at 1 and only grow in ReadObjectReportDefinition, so an empty body
    // still gives a 1 by 1 rectangle.
    int Height = 1; // rows per record
    int Width = 1;  // columns of the body rectangle
};

// Each section overwrites every field, so only the last one counts; with no sections the defaults
// stay. The places are handed to CheckReportDefPlaces before the sizes are derived.
TObjectReportDefinition ReadObjectReportDefinition(const QString &name)
{
    TObjectReportDefinition definition;
    for (const TReportDefSection &section : ReadReportDefinition(ReportDefinitionPath(name))) {
        definition.XlsFile = section.XlsFile;
        definition.BodyTop = ReportDefInteger(section.BodyTop, QStringLiteral("BODYTOP"));
        definition.BodyCount = ReportDefInteger(section.BodyCount, QStringLiteral("BODYCOUNT"));
        definition.Header = section.Header;
        definition.Body = section.Body;
    }
    CheckReportDefPlaces(definition.BodyTop, definition.BodyCount,
                         {&definition.Header, &definition.Body});
    // Width is the largest column of any header or body item, e.g. body items at (1,3) and (2,5)
    // give Width 5.
    for (const QList<TReportDefItem> *items : {&definition.Header, &definition.Body})
        for (const TReportDefItem &item : *items)
            definition.Width = std::max(definition.Width, item.Col);
    // Only body items set the rows per record, because the header is written once per sheet, e.g.
    // the items above give Height 2.
    for (const TReportDefItem &item : definition.Body)
        definition.Height = std::max(definition.Height, item.Row);
    return definition;
}

} // namespace

// ---- Lookups -------------------------------------------------------------------------------

QString TfrmObject::ReportDatesSQL(const QString &typeName) const
{
    // Both forms of the query take :OWNER and then :NAME, and return two columns, created and
    // modified, as style 111 text. ByVersion(9, …) picks between the catalog-view form and the
    // older system-table form, whose second column is a blank.
    const TObjectTypeCode code = ObjectTypeOfName(typeName);
    if (code == otIndex)
        // An index has no dates of its own: those of the object it belongs to.
        return ByVersion(9,
                         QStringLiteral("select CONVERT(char, b.create_date, 111), CONVERT(char, "
                                        "b.modify_date, 111) from sys.indexes a inner join "
                                        "sys.objects b on b.object_id = a.object_id where "
                                        "b.schema_id = schema_id(:OWNER) and a.name = :NAME"),
                         QStringLiteral("select CONVERT(char, b.crdate, 111), ' ' from sysindexes a "
                                        "inner join sysobjects b on b.id = a.id where b.uid = "
                                        "user_id(:OWNER) and a.name = :NAME"));
    // A type with no type letters gets an empty string, and the caller then skips the query.
    QStringList letters;
    XTypesOfObjectType(code, letters);
    if (letters.isEmpty())
        return QString();
    const bool newer = ServerVersion >= 9;
    const QString column = newer ? QStringLiteral("type") : QStringLiteral("xtype");
    QString statement
        = newer ? QStringLiteral("select CONVERT(char, create_date, 111), CONVERT(char, modify_date, "
                                 "111) from sys.objects where schema_id = schema_id(:OWNER) and "
                                 "name = :NAME")
                : QStringLiteral("select CONVERT(char, crdate, 111), ' ' from sysobjects where uid "
                                 "= user_id(:OWNER) and name = :NAME");
    // The letters become one parenthesized OR list, e.g. two letters give " and (type = <first> or
    // type = <second>) ", each quoted by QuoteLiteral.
    for (int i = 0; i < letters.size(); ++i)
        statement += (i == 0 ? QStringLiteral(" and (") : QStringLiteral(" or ")) + column
                     + QStringLiteral(" = ") + QuoteLiteral(letters.at(i));
    return statement + QStringLiteral(") ");
}

// Reads only the object-level MS_Description (minor_id or smallid 0, not a column's). The single
// :NAME is the caller's bracketed owner.name, handed to object_id.
QString TfrmObject::ReportCommentSQL() const
{
    return ByVersion(9,
                     QStringLiteral("select cast(value as nvarchar(4000)) from "
                                    "sys.extended_properties where name = N'MS_Description' and "
                                    "minor_id = 0 and major_id = object_id(:NAME)"),
                     QStringLiteral("select cast(value as nvarchar(4000)) from sysproperties where "
                                    "name = N'MS_Description' and smallid = 0 and id = "
                                    "object_id(:NAME)"));
}

// ---- The object list report ----------------------------------------------------------------

bool TfrmObject::RunExcelReport(const QString &definitionName, const QString &fileName,
                                QStringList *failures)
{
    // The wait cursor lasts for the whole function, through the queries and the save.
    TWaitCursor wait;
    // 1, 2. The selected objects but partitions, sorted by type, owner, database and name.
    QList<TReportObject> objects;
    // Every selected row is deselected while it is collected, partitions included, so no selection
    // remains after the run.
    for (int i = 0; i < lstObject->Count(); ++i) {
        TdvListItem *item = lstObject->Item(i);
        if (!item->isSelected())
            continue;
        item->setSelected(false);
        if (item->ImageIndex() == otTablePartition || item->ImageIndex() == otIndexPartition)
            continue;
        objects << TReportObject{item->SubItem(2), item->SubItem(1), item->SubItem(0),
                                 item->Caption()};
    }
    // The key is compared case-insensitively, and stable_sort keeps list order among equal keys,
    // e.g. "Table,dbo,db1,A" sorts before "Table,dbo,db1,b".
    const auto key = [](const TReportObject &o) {
        return QStringList{o.TypeName, o.Owner, o.Database, o.Name}.join(u',');
    };
    std::stable_sort(objects.begin(), objects.end(), [&](const TReportObject &a, const TReportObject &b) {
        return key(a).compare(key(b), Qt::CaseInsensitive) < 0;
    });

    // 3. The definition, read before the workbook.
    TObjectReportDefinition definition;
    std::unique_ptr<excel::Workbook> book;
    // An abort while reading the definition or opening the template returns false quietly; any
    // other error is shown first. Either way nothing has been written yet.
    try {
        definition = ReadObjectReportDefinition(definitionName);
        // 4. The template, or a new workbook.
        book = OpenTemplateOrNew(FindTemplateWorkbook(definition.XlsFile, fileName));
    } catch (const EAbort &) {
        return false;
    } catch (const std::exception &e) {
        ShowExceptionMessage(e);
        return false;
    }

    // Returns false after showing its own error, so callers can return its result directly.
    const auto save = [&]() {
        try {
            SaveOutputWorkbook(*book, fileName);
            return true;
        } catch (const std::exception &e) {
            ShowExceptionMessage(e);
            return false;
        }
    };
    try {
        // 5. Groups of one type, database and owner, each on a sheet of its own: the template
        // sheet takes the first group, copies of it the others, before it.
        struct TGroup
        {
            int First = 0;
            int Count = 0;
            QString Key;
            excel::Worksheet *Sheet = nullptr;
        };
        // The sort puts equal type, owner and database triples next to each other, so a group
        // starts wherever the key changes. E.g. sorted keys T.d.o, T.d.o, V.d.o give groups {First
        // 0, Count 2} and {First 2, Count 1}. An empty selection gives no groups.
        QList<TGroup> groups;
        for (int i = 0; i < objects.size(); ++i) {
            const TReportObject &o = objects.at(i);
            const QString groupKey = o.TypeName + u'.' + o.Database + u'.' + o.Owner;
            if (groups.isEmpty() || groups.last().Key != groupKey)
                groups << TGroup{i, 0, groupKey, nullptr};
            ++groups.last().Count;
        }
        // The active sheet is the template; group 0 writes into it, and each later group gets a
        // copy made before any data is written.
        excel::Worksheet &templ = book->activeSheet();
        for (int g = 0; g < groups.size(); ++g) {
            excel::Worksheet &sheet = g == 0 ? templ : book->copySheet(templ, &templ);
            // Sheet names are cut to 31 characters, the limit Excel sets on sheet names.
            sheet.setName(groups.at(g).Key.left(31));
            groups[g].Sheet = &sheet;
        }

        const int top = definition.BodyTop;
        const int height = definition.Height;
        const int width = definition.Width;
        // E.g. BodyCount 10 and Height 2 give blocks of 20 rows.
        const int blockRows = definition.BodyCount * height;
        const bool dates = HasItem(definition.Body, riCreated) || HasItem(definition.Body, riUpdated);
        const bool comments = HasItem(definition.Body, riComment);
        // 6. The body block repeated below itself as the group needs.
        for (const TGroup &group : std::as_const(groups)) {
            // Rounds up, e.g. 25 objects with BodyCount 10 give 3 blocks. The template's block
            // stays at top, and copies go to top+20 and top+40 when blockRows is 20. The
            // 255-column width carries the block's formatting across the row.
            const int blocks = (group.Count + definition.BodyCount - 1) / definition.BodyCount;
            const excel::Range block = group.Sheet->range(top, 1, top + blockRows - 1, 255);
            for (int b = 1; b < blocks; ++b)
                block.copyTo(group.Sheet->cell(top + b * blockRows, 1));
        }

        // 7, 8. The records of each group in one assignment, then its header cells.
        for (const TGroup &group : std::as_const(groups)) {
            excel::Worksheet &sheet = *group.Sheet;
            sheet.activate();
            // One block row per record row and Width columns; cells that no body item names are
            // left as the block holds them.
            excel::ValueBlock values(group.Count * height, width);
            for (int k = 0; k < group.Count; ++k) {
                const TReportObject &o = objects.at(group.First + k);
                QString created;
                QString updated;
                QString comment;
                // A failing lookup adds a failure line, and the record is still written with an
                // empty date or comment. An abort is rethrown to the outer handler.
                try {
                    if (dates) {
                        const QString statement = ReportDatesSQL(o.TypeName);
                        if (!statement.isEmpty()) {
                            TdvSQLQuery *query = OpenQueryParams(
                                UseDatabaseSQL(o.Database) + statement, {o.Owner, o.Name});
                            if (!query->eof()) {
                                created = query->field(0).asString().trimmed();
                                updated = query->field(1).asString().trimmed();
                                // An updated date equal to the created date is cleared, so an
                                // unchanged object shows only its creation date.
                                if (updated == created)
                                    updated.clear();
                            }
                            query->close();
                        }
                    }
                    if (comments) {
                        TdvSQLQuery *query = OpenQueryParams(
                            UseDatabaseSQL(o.Database) + ReportCommentSQL(),
                            {BracketName(o.Owner, true) + u'.' + BracketName(o.Name, true)});
                        if (!query->eof())
                            comment = query->field(0).asString();
                        query->close();
                    }
                } catch (const EAbort &) {
                    throw;
                } catch (const std::exception &e) {
                    if (failures)
                        *failures << ObjectCaption(o.Database, o.Owner, o.Name) + QStringLiteral(": ")
                                         + QString::fromUtf8(e.what());
                }
                for (const TReportDefItem &item : std::as_const(definition.Body)) {
                    // Item places are 1-based, and record k starts at block row k*height, e.g.
                    // with Height 2 the item at Row 2, Col 3 of record k=3 lands at 0-based row 7,
                    // column 2.
                    excel::CellValue &cell = values(k * height + item.Row - 1, item.Col - 1);
                    switch (item.Item) {
                    case riSeq:
                        // The sequence restarts at 1 in each group.
                        cell = excel::CellValue(k + 1);
                        break;
                    case riObjectName:
                        cell = TextCell(o.Name);
                        break;
                    case riSchema:
                        cell = TextCell(o.Owner);
                        break;
                    case riCreated:
                        cell = DateCell(created);
                        break;
                    case riUpdated:
                        cell = DateCell(updated);
                        break;
                    case riComment:
                        cell = TextCell(comment);
                        break;
                    default:
                        break;
                    }
                }
            }
            // A single write covers exactly the group's records from BodyTop. Rows of the last
            // repeated block beyond the last record keep the template's content.
            sheet.range(top, 1, top + group.Count * height - 1, width).setValues(values);
            // Every object in the group shares its type, database and owner, so the first one
            // supplies the header.
            const TReportObject &first = objects.at(group.First);
            for (const TReportDefItem &item : std::as_const(definition.Header)) {
                switch (item.Item) {
                case riObjectType:
                    sheet.setValue(item.Row, item.Col, TextCell(first.TypeName));
                    break;
                case riSchema:
                    sheet.setValue(item.Row, item.Col, TextCell(first.Owner));
                    break;
                case riDatabase:
                    sheet.setValue(item.Row, item.Col, TextCell(first.Database));
                    break;
                default:
                    break;
                }
            }
            // Selecting A1 leaves the sheet shown from its top-left corner.
            sheet.range(QStringLiteral("A1")).select();
        }
    } catch (const EAbort &) {
        // On abort, the partial workbook is still saved before the abort propagates. On any other
        // error it is saved as well, the error is shown, and the result says whether saving
        // worked.
        save();
        throw;
    } catch (const std::exception &e) {
        // What was filled so far is kept.
        const bool saved = save();
        ShowExceptionMessage(e);
        return saved;
    }
    // 9.
    return save();
}

// ---- The command ---------------------------------------------------------------------------

void TfrmObject::RunReport(QAction *sender)
{
    // The action's text names the report definition, and its data picks the output: 0 for the
    // object list workbook, 1 for a document per table or view into a folder, any other value for
    // one workbook with a sheet for each.
    if (!sender || !sender->isVisible() || lstObject->selectedItems().isEmpty())
        return;
    const QString name = sender->text();
    const int kind = sender->data().toInt();

    // 1. Where the output goes.
    QString target;
    // Kind 1 asks for a folder; the other kinds ask for a file name made unique in the last used
    // folder.
    if (kind == 1)
        target = ExcelOutputFolder(this, QStringLiteral("出力先を選択して下さい。"), AppOption.ExcelDir);
    else
        target = ExcelSaveFileName(
            this, UniqueFileName(WithTrailingSlash(AppOption.ExcelDir) + name + ExcelFileExt()));
    if (target.isEmpty())
        return;

    // 2, 7. The list's change handler rests for the run.
    m_listChangeAttached = false;
    const auto restore = qScopeGuard([this] {
        m_listChangeAttached = true;
        if (frmMain)
            frmMain->ShowObjectCount();
        mnuObjectClick();
    });

    QStringList failures;
    int written = 0;
    // An object counts as written when its writer returns or ends with EAbort. Any other exception
    // becomes a failure line and the run goes on with the next object.
    const auto document = [&](TdvListItem *item, const std::function<void(const TDocumentArgs &)> &write) {
        const TDocumentArgs args{name, item->SubItem(0), item->SubItem(1), item->Caption()};
        try {
            write(args);
            ++written;
        } catch (const EAbort &) {
            // The document constructors end so.
            ++written;
        } catch (const std::exception &e) {
            failures << ObjectCaption(args.Database, args.Schema, args.Name) + QStringLiteral(": ")
                            + QString::fromUtf8(e.what());
        }
    };
    // Only tables and views get definition documents; other selected kinds are passed over
    // silently.
    const auto isDocumented = [](const TdvListItem *item) {
        return item->ImageIndex() == otTable || item->ImageIndex() == otView;
    };
    const QString noDocument = QStringLiteral("この種類のオブジェクトの定義書を出力する機能がありません。");

    if (kind == 0) {
        // 3.
        written = RunExcelReport(name, target, &failures) ? 1 : 0;
    } else if (kind == 1) {
        // 4. A workbook per table or view, in list order.
        ForEachSelected(
            [&](TdvListItem *item) {
                if (!isDocumented(item))
                    return;
                document(item, [&](const TDocumentArgs &args) {
                    // The creator is looked up by the row's image index; when none is found, the
                    // object becomes a failure line rather than stopping the run.
                    const TDocumentCreator creator = FindDocumentCreator(uint8_t(item->ImageIndex()));
                    if (!creator)
                        throw Exception(noDocument);
                    creator(this, args, target);
                });
            },
            true);
    } else {
        // 5. A sheet per table or view, copied from the template sheet, which goes at the end.
        const QList<TReportDefSection> sections = ReadReportDefinition(ReportDefinitionPath(name));
        // Only the first section's template name is used here.
        const QString xlsFile = sections.isEmpty() ? QString() : sections.first().XlsFile;
        std::unique_ptr<excel::Workbook> book = OpenTemplateOrNew(FindTemplateWorkbook(xlsFile, target));
        excel::Worksheet &templ = book->activeSheet();
        ForEachSelected(
            [&](TdvListItem *item) {
                if (!isDocumented(item))
                    return;
                document(item, [&](const TDocumentArgs &args) {
                    const TDocumentSheetCreator creator
                        = FindDocumentSheetCreator(uint8_t(item->ImageIndex()));
                    if (!creator)
                        throw Exception(noDocument);
                    // The copy is made before the creator fills it, so a creator that throws after
                    // the copy leaves its sheet in the workbook.
                    excel::Worksheet &sheet = book->copySheet(templ, &templ);
                    sheet.setName(ObjectCaption(args.Database, args.Schema, args.Name).left(31));
                    creator(this, args, sheet);
                });
            },
            true);
        // The template sheet is deleted only after all copies are made; an error while saving
        // leaves this function through the scope guard.
        book->deleteSheet(templ);
        SaveOutputWorkbook(*book, target);
    }

    // 6. The closing message; the folder is kept for the next output.
    if (written > 0) {
        QString text = name + QStringLiteral(" の出力が完了しました。");
        if (!failures.isEmpty())
            text += CRLF + CRLF + FailureText(failures);
        ShowMessageBox(text, MB_OK | (failures.isEmpty() ? MB_ICONINFORMATION : MB_ICONWARNING));
        // Kind 1 returns a folder, which is stored as it is; the other kinds return a file, whose
        // folder is stored.
        AppOption.ExcelDir = kind == 1 ? target : FolderOfFile(target);
    } else if (!failures.isEmpty()) {
        ShowMessageBox(FailureText(failures), MB_OK | MB_ICONWARNING);
    }
}
