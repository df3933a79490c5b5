// The output commands of the data frame: the whole result to the clipboard as tab- or
// comma-separated text, to a workbook, and the aggregates of one column.
#include "rdata.h"

#include "fxlssql.h"

#include "controls/dvcontrols.h"
#include "controls/dvgrid.h"
#include "core/dvescape.h"
#include "core/dvmsgbox.h"
#include "core/dvoptions.h"
#include "core/dvtext.h"
#include "core/dvwaitcursor.h"
#include "mainwin/dvform.h"
#include "mainwin/dvmessages.h"
#include "mainwin/dvworkbook.h"
#include "mainwin/fmain.h"
#include "platform/excel/workbook.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <algorithm>
#include <vector>

namespace {

// Line end of the clipboard text; recordLine counts its two characters for each record.
const QString CRLF = QStringLiteral("\r\n");
constexpr qint64 kPollMs = 50; // Escape and progress between records
// Once this many records are pending, flush writes them as one block, so a larger value means
// fewer setValues calls and more values held in memory.
constexpr int kBlockRecords = 512; // records per assignment of a workbook output

// The comment titles' column of the table and view windows' column grid.
constexpr int kCommentColumn = 5;

// Polls Escape and shows the progress at most every kPollMs.
class TOutputPoll
{
public:
    // total is the denominator of the progress that Continue shows.
    explicit TOutputPoll(int total)
        : m_total(total)
    {
        m_timer.start();
    }
    // False once Escape was pressed.
    bool Continue(int n)
    {
        // Once Escape has been seen, every later call returns false without polling again.
        if (m_escaped)
            return false;
        // Only calls with n above 1 are throttled. The measuring pass of btnCopyClick passes 0, so
        // it polls Escape on every record; the filling pass passes row + 1 and polls on its first
        // record and then at most every 50 ms.
        if (n > 1 && m_timer.elapsed() < kPollMs)
            return true;
        m_timer.restart();
        // A count of 0 polls Escape without showing progress.
        if (frmMain && n > 0)
            frmMain->ShowProgress(n, m_total);
        m_escaped = EscapePressed();
        return !m_escaped;
    }
    bool Escaped() const { return m_escaped; }

private:
    QElapsedTimer m_timer;
    int m_total;
    bool m_escaped = false;
};

// The status bar and the data-aware controls come back whatever happens.
struct TOutputScope
{
    RowSet *set;
    // Disabling the controls keeps the grid from following the cursor while last() and first()
    // walk the whole set.
    explicit TOutputScope(RowSet *rows)
        : set(rows)
    {
        set->disableControls();
    }
    ~TOutputScope()
    {
        // The monitor that FetchAllForOutput installs captures its local timer by reference, so
        // clearing it here keeps it from outliving that timer if fetching throws before it is
        // cleared.
        set->setFetchMonitor({});
        set->enableControls();
        if (frmMain)
            frmMain->ShowObjectCount();
    }
};

// The four kinds whose cells get the "@" text format in WriteResultWorkbook.
bool IsTextField(FieldKind kind)
{
    return kind == FieldKind::String || kind == FieldKind::WideString || kind == FieldKind::Memo
           || kind == FieldKind::WideMemo;
}

QString LineFeeds(QString text)
{
    // CRLF is replaced before a lone CR, so "a\r\nb\rc" becomes "a\nb\nc"; the other order would
    // turn each CRLF into two line feeds.
    text.replace(CRLF, QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

excel::CellValue ResultTextCell(const QString &text)
{
    // An empty text becomes an empty cell, not a cell holding an empty string.
    return text.isEmpty() ? excel::CellValue() : excel::CellValue(LineFeeds(text));
}

// Significant digits of an exact decimal text.
int SignificantDigits(QStringView text)
{
    // Leading zeros and every non-digit (sign, point) are skipped, while zeros after the first
    // non-zero digit count: "-0012.300" gives 5, and "0.0" gives 0.
    int digits = 0;
    bool leading = true;
    for (QChar c : text) {
        if (!c.isDigit())
            continue;
        if (leading && c == u'0')
            continue;
        leading = false;
        ++digits;
    }
    return digits;
}

// "hh:mm:ss[.fffffff]" as a time of day.
QTime TimeOfText(QStringView text)
{
    // Any text whose first eight characters are not a valid time gives an invalid QTime, and the
    // callers then write the original text.
    const QTime whole = QTime::fromString(text.left(8).toString(), QStringLiteral("HH:mm:ss"));
    if (!whole.isValid())
        return QTime();
    int msecs = 0;
    // The fraction is padded with "000" and cut to milliseconds without rounding: ".5" gives 500
    // ms and ".1234567" gives 123 ms. A point with no digit after it adds nothing.
    if (text.size() > 9 && text.at(8) == u'.') {
        const QString fraction = (text.mid(9).toString() + QStringLiteral("000")).left(3);
        msecs = fraction.toInt();
    }
    return whole.addMSecs(msecs);
}

// A value of the result as the workbook holds it: numbers as numbers (exact to Excel's fifteen
// digits, longer ones as their text), dates and times as dates, texts as text.
excel::CellValue ResultCell(const QVariant &value, FieldKind kind)
{
    // A null value gives an empty cell, whatever its kind.
    if (!value.isValid() || value.isNull())
        return excel::CellValue();
    switch (kind) {
    case FieldKind::Word:
    case FieldKind::SmallInt:
    case FieldKind::Integer:
        return excel::CellValue(qint64(value.toLongLong()));
    case FieldKind::LargeInt: {
        const qint64 number = value.toLongLong();
        // Fifteen nines is the largest magnitude kept as a number, so a sixteen-digit value such
        // as 1234567890123456 is written as its text and loses no digits.
        constexpr qint64 exact = 999999999999999;
        if (number >= -exact && number <= exact)
            return excel::CellValue(number);
        return excel::CellValue(QString::number(number));
    }
    case FieldKind::Float:
        return excel::CellValue(value.toDouble());
    case FieldKind::BCD: {
        const QString text = value.toString();
        // A decimal with at most 15 significant digits that parses is written as a number; one
        // with 18 digits, or one that fails to parse, is written as text.
        if (SignificantDigits(text) <= 15) {
            bool ok = false;
            const double number = text.toDouble(&ok);
            if (ok)
                return excel::CellValue(number);
        }
        return excel::CellValue(text);
    }
    case FieldKind::Boolean:
        return excel::CellValue(value.toBool());
    case FieldKind::Date:
        return excel::CellValue(value.toDate());
    case FieldKind::DateTime:
        return excel::CellValue(value.toDateTime());
    case FieldKind::Time: {
        // The time arrives as text; when TimeOfText cannot read it, the text itself is written.
        const QTime time = TimeOfText(value.toString());
        return time.isValid() ? excel::CellValue(time) : ResultTextCell(value.toString());
    }
    case FieldKind::TimeStamp: {
        const QString text = value.toString();
        // With an offset the text keeps it.
        if (text.size() > 19 && (text.mid(19).contains(u'+') || text.mid(19).contains(u'-')))
            return ResultTextCell(text);
        const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
        // The date is read from the first ten characters and the time from position 11 on. A text
        // of eleven characters or fewer gets midnight.
        const QTime time = text.size() > 11 ? TimeOfText(QStringView(text).mid(11)) : QTime(0, 0);
        if (date.isValid() && time.isValid())
            return excel::CellValue(QDateTime(date, time, Qt::UTC));
        return ResultTextCell(text);
    }
    case FieldKind::Bytes:
    case FieldKind::VarBytes:
        // Bytes are written as hex text from BytesToHex.
        return excel::CellValue(BytesToHex(value.toByteArray()));
    case FieldKind::Blob:
        // Blob fields are written as empty cells, as the clipboard output also leaves them empty.
        return excel::CellValue();
    case FieldKind::Variant:
        // A variant holding bytes is written as hex; any other value is written as text.
        return value.typeId() == QMetaType::QByteArray
                   ? excel::CellValue(BytesToHex(value.toByteArray()))
                   : ResultTextCell(value.toString());
    default:
        return ResultTextCell(value.toString());
    }
}

// The text begins with the word (in any case) as a word of its own.
bool StartsWithWord(QStringView text, QStringView word)
{
    // The character after the word must not continue a name: "use db" matches "use", while "user"
    // and "use_x" do not.
    if (!text.startsWith(word, Qt::CaseInsensitive))
        return false;
    return text.size() == word.size() || !(text.at(word.size()).isLetterOrNumber()
                                           || text.at(word.size()) == u'_');
}

bool IsWordChar(QChar c)
{
    // '@', '#' and '$' count as name characters, so "@order" or "#top" is read as one word and
    // never as a keyword.
    return c.isLetterOrNumber() || c == u'_' || c == u'@' || c == u'#' || c == u'$';
}

// The position of a trailing top-level ORDER BY of a statement without a top-level TOP;
// -1 when it has none (or it keeps its order for a TOP).
qsizetype TrailingOrderBy(const QString &text)
{
    // Quoted texts, bracketed names and comments are skipped, and parenthesis depth is counted, so
    // that only words outside any subquery count. Examples: "select a from t order by a" gives the
    // position of "order", "select top 5 a from t order by a" gives -1, and "select * from (select
    // a from t order by a) x" gives -1.
    qsizetype orderBy = -1;
    bool top = false;
    int depth = 0;
    const qsizetype n = text.size();
    qsizetype i = 0;
    QString previousWord;
    while (i < n) {
        const QChar c = text.at(i);
        if (c == u'\'' || c == u'"' || c == u'[') {
            const QChar close = c == u'[' ? u']' : c;
            ++i;
            while (i < n) {
                if (text.at(i) == close) {
                    // A doubled closing character such as '' or ]] stays inside the quoted text.
                    // An unclosed quote runs to the end of the text.
                    if (i + 1 < n && text.at(i + 1) == close) {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            ++i;
            // Clearing the previous word after a quoted text keeps "order 'x' by" from being read
            // as ORDER BY.
            previousWord.clear();
        } else if (c == u'-' && i + 1 < n && text.at(i + 1) == u'-') {
            // Comments leave the previous word as it was, so "order -- note" followed by "by" on
            // the next line still counts.
            while (i < n && text.at(i) != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < n && text.at(i + 1) == u'*') {
            const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == u'(') {
            ++depth;
            ++i;
            previousWord.clear();
        } else if (c == u')') {
            --depth;
            ++i;
            previousWord.clear();
        } else if (IsWordChar(c)) {
            const qsizetype start = i;
            while (i < n && IsWordChar(text.at(i)))
                ++i;
            const QString word = text.mid(start, i - start).toUpper();
            if (depth == 0) {
                if (word == QLatin1String("TOP"))
                    top = true;
                else if (word == QLatin1String("BY") && previousWord == QLatin1String("ORDER"))
                    orderBy = text.lastIndexOf(QStringLiteral("order"), start, Qt::CaseInsensitive);
                else if (word == QLatin1String("UNION") || word == QLatin1String("EXCEPT")
                         || word == QLatin1String("INTERSECT"))
                    orderBy = -1; // an ORDER BY before it is no trailing one
            }
            previousWord = word;
        } else {
            ++i;
        }
    }
    // A TOP anywhere at the top level keeps the ORDER BY, since the order decides which rows TOP
    // takes.
    return top ? -1 : orderBy;
}

} // namespace

// ---------------------------------------------------------------- shared

QList<int> TfraData::VisibleFields() const
{
    // With a bound grid that has columns, the result is the visible columns that have a field, in
    // grid column order; otherwise it is every field in index order.
    QList<int> fields;
    TDBGridColumns &columns = grdData1->Columns();
    if (grdData1->GetDataSource() && columns.Count() > 0) {
        for (int i = 0; i < columns.Count(); ++i)
            if (columns[i]->Visible() && columns[i]->Field() >= 0)
                fields << columns[i]->Field();
    } else {
        for (int i = 0; i < cdsData->fieldCount(); ++i)
            fields << i;
    }
    return fields;
}

QString TfraData::OutputTitle(int field, int mode) const
{
    // Every mode except 1 gives the display name, or the field name when the display name is
    // empty.
    const RowField &f = cdsData->field(field);
    const QString name = f.displayName.isEmpty() ? f.name : f.displayName;
    if (mode != 1)
        return name;
    // Only the nearest TdvForm ancestor is looked at. Its comment is used only when its image
    // index is 45 or 47 and the cell is not empty.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        auto *form = qobject_cast<TdvForm *>(w);
        if (!form)
            continue;
        if (form->ImageIndex() != 45 && form->ImageIndex() != 47)
            break;
        const auto *grid = form->findChild<TdvStringGrid *>(QStringLiteral("grdColumn"));
        // Field i is read from row i + 1 of the grid, so the row count is checked against field +
        // 1.
        if (grid && field + 1 < grid->RowCount() && kCommentColumn < grid->ColCount()) {
            const QString comment = grid->Cells(kCommentColumn, field + 1);
            if (!comment.isEmpty())
                return comment;
        }
        break;
    }
    return name;
}

int TfraData::FetchAllForOutput()
{
    QElapsedTimer timer;
    timer.start();
    // The monitor lets Escape stop the fetch, polling at most every kPollMs; it is cleared at once
    // after the fetch.
    cdsData->setFetchMonitor([&timer](int) {
        if (timer.elapsed() < kPollMs)
            return true;
        timer.restart();
        return !EscapePressed();
    });
    // last() fetches up to the end and first() goes back to the start, so the returned count is
    // recordCount as it stands once fetching has stopped.
    cdsData->last();
    cdsData->first();
    cdsData->setFetchMonitor({});
    return cdsData->recordCount();
}

// ---------------------------------------------------------------- clipboard

QString TfraData::CopyValue(const QString &text, bool comma)
{
    // A value is quoted only when it holds a tab, a line break or a double quote, or a comma in
    // comma mode, so "a,b" stays bare in tab mode. Inside the quotes, line breaks become LF and
    // quotes are doubled: say "hi" becomes "say ""hi""".
    const bool quoted = text.contains(u'\t') || text.contains(u'\n') || text.contains(u'\r')
                        || text.contains(u'"') || (comma && text.contains(u','));
    if (!quoted)
        return text;
    QString value = LineFeeds(text);
    value.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + value + u'"';
}

void TfraData::btnCopyClick(QObject *sender)
{
    Q_UNUSED(sender);
    if (!cdsData->active())
        return;
    // 1, 2.
    bool comma = AppOption.PasteColumn == 1;
    bool title = AppOption.PasteTitle < 2;
    if (AppOption.PasteDialog) {
        const TCheckEntries checks{{QStringLiteral("見出しを出力する"), &title},
                                   {QStringLiteral("カンマ区切りにする(非チェック時はタブ区切り)"), &comma}};
        if (MessageDlgWithChecks(QStringLiteral("結果をクリップボードにコピーしますか？"),
                                 MB_YESNO | MB_ICONQUESTION, checks)
            != IDYES)
            return;
    }
    // 3.
    TWaitCursor wait;
    // The separator chosen in the dialog is saved back to the options, but the title choice is
    // not.
    AppOption.PasteColumn = comma ? 1 : 0;
    const QString separator = comma ? QStringLiteral(",") : QStringLiteral("\t");
    const QList<int> fields = VisibleFields();

    // 4. The title line goes to the clipboard at once.
    QString titleLine;
    if (title) {
        QStringList names;
        for (int field : fields)
            names << OutputTitle(field, AppOption.PasteTitle == 1 ? 1 : 0);
        titleLine = names.join(separator) + CRLF;
    }
    QClipboard *clipboard = QGuiApplication::clipboard();
    // The clipboard is replaced at once, holding only the title line (or nothing), before any
    // record is fetched.
    clipboard->setText(titleLine);

    // 5.
    if (frmMain)
        frmMain->ShowProgress(0, 0);
    TOutputScope scope(cdsData);
    TdvEscapeWatch escape;
    const int total = FetchAllForOutput();

    // 6, 7. A first pass measures the text, the second fills it.
    const auto recordLine = [&](int row, QString *out) {
        qsizetype length = 0;
        for (int i = 0; i < fields.size(); ++i) {
            const int field = fields.at(i);
            // A blob field still takes its place between separators, as an empty value.
            const QString value = cdsData->field(field).kind == FieldKind::Blob
                                      ? QString()
                                      : CopyValue(cdsData->textAt(row, field), comma);
            if (i > 0) {
                length += separator.size();
                if (out)
                    *out += separator;
            }
            length += value.size();
            if (out)
                *out += value;
        }
        if (out)
            *out += CRLF;
        return length + 2;
    };
    qsizetype size = titleLine.size();
    {
        TOutputPoll poll(total);
        for (int row = 0; row < total && poll.Continue(0); ++row)
            size += recordLine(row, nullptr);
    }
    QString text;
    // The measured size lets the text be reserved once, so the filling pass never reallocates.
    text.reserve(size);
    text += titleLine;
    {
        TOutputPoll poll(total);
        // When Escape stops the filling pass, the records built so far still go to the clipboard
        // below.
        for (int row = 0; row < total && poll.Continue(row + 1); ++row)
            recordLine(row, &text);
    }
    // 8.
    clipboard->setText(text);
    ShowMessageBox(QStringLiteral("クリップボードに出力しました。"), MB_OK | MB_ICONINFORMATION);
}

// ---------------------------------------------------------------- workbook

bool TfraData::WriteResultWorkbook(const QString &fileName, const QString &sheetName,
                                   const QString &templateFile, int r0, int c0)
{
    TWaitCursor wait;
    // 7. The workbook and its sheet.
    const QString templatePath = FindTemplateWorkbook(templateFile, fileName);
    std::unique_ptr<excel::Workbook> book = OpenTemplateOrNew(templatePath);
    excel::Worksheet *sheet = &book->activeSheet();
    // An empty sheet name keeps the active sheet. Without a template the active sheet is renamed;
    // with one, a sheet of that name is used, or a new one is added.
    if (!sheetName.isEmpty()) {
        if (templatePath.isEmpty())
            sheet->setName(sheetName);
        else if (excel::Worksheet *named = book->findSheet(sheetName))
            sheet = named;
        else
            sheet = &book->addSheet(sheetName);
    }
    sheet->activate();

    // 8. Titles, widths and the text format of text fields.
    const QList<int> fields = VisibleFields();
    // ExcelMode 1 lays the fields down the rows and the records across the columns; any other
    // value lays fields across and records down. r0 and c0 are zero-based offsets, and the titles
    // go to row r0 + 1 or column c0 + 1.
    const bool across = AppOption.ExcelMode == 1;
    const int titleMode = AppOption.ExcelTitle;
    for (int i = 0; i < fields.size(); ++i) {
        const RowField &field = cdsData->field(fields.at(i));
        const int row = across ? r0 + i + 1 : r0 + 1;
        const int column = across ? c0 + 1 : c0 + i + 1;
        // ExcelTitle 0 writes names and 1 writes comments, while 2 writes no titles.
        if (titleMode < 2)
            sheet->setValue(row, column, excel::CellValue(OutputTitle(fields.at(i), titleMode)));
        // Column widths come from the field's display width, kept within 1 to 255.
        if (!across)
            sheet->setColumnWidth(column, std::clamp(field.displayWidth, 1, 255));
        // The "@" format marks the row or column of a text field as text, so the workbook does not
        // turn its values into numbers or dates.
        if (IsTextField(field.kind)) {
            if (across)
                sheet->setRowNumberFormat(row, QStringLiteral("@"));
            else
                sheet->setColumnNumberFormat(column, QStringLiteral("@"));
        }
    }
    // When laid across, the single title column gets a width of 20.
    if (across)
        sheet->setColumnWidth(c0 + 1, 20);

    // 9-13. The records, in blocks of values.
    const int start = titleMode < 2 ? 2 : 1;
    TOutputScope scope(cdsData);
    TdvEscapeWatch escape;
    const int total = FetchAllForOutput();
    TOutputPoll poll(total);
    const int count = int(fields.size());
    // Each block holds whole records: rows of fields, or in direction 1 columns of them.
    std::vector<excel::CellValue> pending;
    int first = 0; // the record the pending values begin with
    const auto flush = [&] {
        // Pending values always hold whole records, so dividing by the field count gives the
        // number of records; no fields means nothing is written.
        const int records = count > 0 ? int(pending.size()) / count : 0;
        if (records == 0)
            return;
        // The block is transposed when laid across: one row for each field and one column for each
        // record.
        excel::ValueBlock block(across ? count : records, across ? records : count);
        for (int k = 0; k < records; ++k)
            for (int i = 0; i < count; ++i)
                (across ? block(i, k) : block(k, i)) = std::move(pending[size_t(k) * count + i]);
        if (across)
            sheet->setValues(r0 + 1, c0 + start + first, block);
        else
            sheet->setValues(r0 + start + first, c0 + 1, block);
        // first moves on by the records written, so the next block starts right after them.
        first += records;
        pending.clear();
    };
    pending.reserve(size_t(kBlockRecords) * count);
    // A record is added only while Escape has not been pressed. Example: with 3 fields, the block
    // is written once the 512th record is added, holding 1,536 values, and first becomes 512.
    for (int record = 0; record < total && count > 0 && poll.Continue(record + 1); ++record) {
        for (int field : fields)
            pending.push_back(ResultCell(cdsData->valueAt(record, field), cdsData->field(field).kind));
        if (record + 1 - first == kBlockRecords)
            flush();
    }
    // The last, partly filled block is written here.
    flush();

    // 14. Saved with what was written.
    sheet->range(QStringLiteral("A1")).select();
    // The workbook is saved even when Escape cut the records short.
    SaveOutputWorkbook(*book, fileName);
    // False tells the caller that Escape stopped the output.
    return !poll.Escaped();
}

void TfraData::btnExcelClick(QObject *sender)
{
    Q_UNUSED(sender);
    // 1-3. The file and where the result goes in it.
    QString file = UniqueFileName(WithTrailingSlash(AppOption.ExcelDir) + DataName + ExcelFileExt());
    QString sheetName;
    QString templateFile;
    int r0 = 0;
    int c0 = 0;
    // With ExcelDialog on, only a file name is asked for, and the result goes to the top left of
    // the active sheet with no template.
    if (AppOption.ExcelDialog) {
        file = ExcelSaveFileName(this, file);
        if (file.isEmpty())
            return;
    } else {
        TfrmXlsSQL dialog(this);
        dialog.chkRefresh->setEnabled(cdsData->active());
        dialog.txtSaveFile->setText(file);
        if (ExecModalDialog(dialog) != QDialog::Accepted)
            return;
        file = dialog.txtSaveFile->text();
        sheetName = dialog.txtSheet->text();
        templateFile = dialog.txtFormFile->text();
        // The dialog's row number is one-based and its column index zero-based, so row 1 with
        // index 0 puts the titles at A1.
        c0 = dialog.cmbColumn->currentIndex();
        r0 = dialog.txtRow->GetAsInteger() - 1;
    }

    // 5. The data read again when asked, or when it is closed.
    if (!cdsData->active() || AppOption.ExcelRefresh) {
        if (RefreshData) {
            RefreshData();
        } else {
            for (QWidget *w = parentWidget(); w; w = w->parentWidget())
                if (auto *form = qobject_cast<TdvForm *>(w)) {
                    QEvent reload(WM_RELOAD);
                    QCoreApplication::sendEvent(form, &reload);
                    break;
                }
        }
        // If the reload still leaves no result, no file is written.
        if (!cdsData->active()) {
            ShowMessageBox(QStringLiteral("SQL が結果を返しませんでした。"), MB_OK | MB_ICONWARNING);
            if (frmMain)
                frmMain->ShowObjectCount();
            return;
        }
    }
    // The completion message shows whether or not Escape cut the output short.
    WriteResultWorkbook(file, sheetName, templateFile, r0, c0);
    ShowMessageBox(QStringLiteral("ファイルに出力しました。"), MB_OK | MB_ICONINFORMATION);
}

// ---------------------------------------------------------------- aggregates

QString TfraData::AggregateSQL(const QString &function, const QString &column,
                               const QString &sqlText)
{
    // Example: "use db1" on its own line, then "select a from t order by a", with "select sum("
    // gives "use db1", CRLF, then "select sum(", BracketName of "a", ") from (select a from t) as
    // dummy".
    QString text = sqlText.trimmed();
    QString prefix;
    // A leading "use" line: the aggregate runs in that database too.
    if (StartsWithWord(text, u"use")) {
        // The use line ends at the first line feed, or takes the whole text when there is none.
        qsizetype end = text.indexOf(u'\n');
        if (end < 0)
            end = text.size();
        prefix = text.left(end).trimmed() + CRLF;
        text = text.mid(end).trimmed();
    }
    const qsizetype orderBy = TrailingOrderBy(text);
    // The trailing ORDER BY is cut off because a derived table may not hold one without TOP.
    if (orderBy >= 0)
        text = text.left(orderBy).trimmed();
    return prefix + function + BracketName(column, true) + QStringLiteral(") from (") + text
           + QStringLiteral(") as dummy");
}

void TfraData::ShowAggregate(int function)
{
    // The function index selects the matching opening and label: 0 count, 1 sum, 2 average, 3
    // maximum, 4 minimum.
    static const char *const openings[5] = {"select count(", "select sum(", "select avg(",
                                            "select max(", "select min("};
    static const char *const labels[5] = {"列の件数 = ", "列の合計 = ", "列の平均 = ",
                                          "列の最大 = ", "列の最小 = "};
    // 1. The column of the menu.
    const TFieldItem *item = Vertical ? static_cast<const TFieldItem *>(PopupColumn)
                                      : static_cast<const TFieldItem *>(PopupRow);
    if (!item || !cdsData->active())
        return;
    const int field = item->Field();
    // The name comes from the result's field when its index is in range, otherwise from the item's
    // own field name.
    const QString name = field >= 0 && field < cdsData->fieldCount() ? cdsData->field(field).name
                                                                     : item->FieldName();
    if (name.isEmpty())
        return;
    // 2, 3.
    TdvSQLQuery query;
    query.setConnection(qryData->connection());
    query.setSQL(AggregateSQL(QString::fromLatin1(openings[function]), name, SQLText));
    // The guard closes the query on every way out, including the EAbort below.
    struct Close
    {
        TdvSQLQuery &query;
        ~Close() { query.close(); }
    } close{query};
    try {
        TWaitCursor wait;
        query.open();
    } catch (const std::exception &) {
        // Any std::exception from opening gives a warning and returns without rethrowing.
        ShowMessageBox(QStringLiteral("集計情報を求めることができません。"), MB_OK | MB_ICONWARNING);
        return;
    }
    // 4, 5.
    if (query.eof() || query.field(0).isNull()) {
        ShowMessageBox(QStringLiteral("レコードがありません"), MB_OK | MB_ICONWARNING);
        // After the warning, EAbort is thrown to the menu handler's caller.
        throw EAbort();
    }
    ShowMessageBox(u'[' + name + u']' + QString::fromUtf8(labels[function]) + query.field(0).asString(),
                   MB_OK);
}

// Each menu command passes its index into the two tables of ShowAggregate.
void TfraData::mnuCountClick()
{
    ShowAggregate(0);
}

void TfraData::mnuSumClick()
{
    ShowAggregate(1);
}

void TfraData::mnuAverageClick()
{
    ShowAggregate(2);
}

void TfraData::mnuMaxClick()
{
    ShowAggregate(3);
}

void TfraData::mnuMinClick()
{
    ShowAggregate(4);
}
