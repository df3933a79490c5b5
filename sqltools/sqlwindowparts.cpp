/*
 * Shared helpers of the SQL windows. They fill connection and database combos from the main
 * window's connection list, build actions and connection rows, and run the bind-variable grid that
 * collects parameter values before a run. They also split and decode script text and colour ranges
 * of the Scintilla editor through indicators. Connection combos copy the text and data of
 * frmMain's cmbDBName, whose data holds each connection's object list window, and
 * SelectedConnection reads that back. CheckBindGrid is called before a run and throws EAbort until
 * the grid's names match the statement's parameters, so the user fills in values and runs again.
 */
#include "sqlwindowparts.h"

#include "controls/dvgrid.h"
#include "controls/dvmemo.h"
#include "controls/dvwincolor.h"
#include "core/dsqlserver.h"
#include "mainwin/fmain.h"
#include "mainwin/fobject.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QPainter>
#include <QSignalBlocker>
#include <QSplitter>

// Signals are blocked so filling and selecting do not trigger the combo's handlers. Rows are
// appended without clearing, so the returned index matches the main list only when the combo
// starts empty; -1 when chosen is not listed or frmMain is absent.
int FillConnectionCombo(QComboBox *combo, const QObject *chosen)
{
    const QSignalBlocker blocker(combo);
    int selected = -1;
    if (frmMain) {
        const QComboBox *main = frmMain->cmbDBName;
        for (int i = 0; i < main->count(); ++i) {
            combo->addItem(main->itemText(i), main->itemData(i));
            // When several rows hold the same object, the last one is selected.
            if (main->itemData(i).value<QObject *>() == chosen)
                selected = i;
        }
    }
    combo->setCurrentIndex(selected);
    return selected;
}

TfrmObject *SelectedConnection(const QComboBox *combo)
{
    const int index = combo->currentIndex();
    if (index < 0)
        return nullptr;
    // Null for no selection, for data that is not an object list window, or for a window without a
    // DataModule.
    auto *browser = qobject_cast<TfrmObject *>(combo->itemData(index).value<QObject *>());
    return browser && browser->DataModule ? browser : nullptr;
}

QAction *CreateWindowAction(QObject *owner, const char *name, const QString &caption,
                            const QString &hint, int image)
{
    auto *action = new QAction(caption, owner);
    action->setObjectName(QString::fromLatin1(name));
    if (image >= 0)
        action->setIcon(TfrmMain::imgMain(image));
    // The hint is split at the first "|": e.g. "Run|Runs the statement" gives tooltip "Run" and
    // status tip "Runs the statement"; without "|" both are the whole hint.
    action->setToolTip(hint.section(u'|', 0, 0));
    action->setStatusTip(hint.contains(u'|') ? hint.section(u'|', 1) : hint);
    return action;
}

bool RefillConnectionCombo(QComboBox *combo, const QObject *bound)
{
    // The previously shown text is reselected after the rebuild; among rows with that text, the
    // one holding bound wins, otherwise the first. False when the list is empty or the text is
    // gone.
    const QString shown = combo->currentText();
    const QSignalBlocker blocker(combo);
    combo->clear();
    int chosen = -1;
    if (frmMain) {
        const QComboBox *main = frmMain->cmbDBName;
        for (int i = 0; i < main->count(); ++i) {
            combo->addItem(main->itemText(i), main->itemData(i));
            if (main->itemText(i) == shown
                && (chosen < 0 || main->itemData(i).value<QObject *>() == bound))
                chosen = i;
        }
    }
    combo->setCurrentIndex(chosen);
    return combo->count() > 0 && chosen >= 0;
}

void FillDatabaseCombo(QComboBox *combo, TfrmObject *browser)
{
    QStringList databases;
    // The connection's current database is selected; if it is not listed, indexOf gives -1 and
    // nothing is selected.
    browser->GetDatabaseList(databases);
    const QSignalBlocker blocker(combo);
    combo->clear();
    combo->addItems(databases);
    combo->setCurrentIndex(int(databases.indexOf(browser->DataModule->GetDataBase())));
}

void SetupBindGrid(TdvStringGrid *grid, QWidget *host)
{
    // Only the value column 1 is editable; moving to the name column also closes an open editor.
    grid->OnSelectCell = [grid](QObject *, int col, int, bool &) {
        if (col == 1) {
            grid->SetOptions(grid->Options() | goEditing);
        } else {
            grid->SetEditorMode(false);
            grid->SetOptions(grid->Options() & ~goEditing);
        }
    };
    grid->OnDrawCell = [grid, host](QObject *, int col, int row, QPainter &canvas,
                                    const QRect &rect, TGridDrawState) {
        // Column 0 below the fixed rows is painted in button colours with a 2-pixel inset, so
        // parameter names read as labels.
        if (col != 0 || row < grid->FixedRows())
            return;
        canvas.fillRect(rect, host->palette().color(QPalette::Button));
        canvas.setPen(host->palette().color(QPalette::WindowText));
        canvas.drawText(rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                        grid->Cells(col, row));
    };
}

void CheckBindGrid(TdvStringGrid *grid, QSplitter *splitter, QWidget *panel, Params &params)
{
    // 1. No parameters: no grid.
    if (params.isEmpty()) {
        // With no parameters the grid is hidden and the run goes ahead.
        grid->setVisible(false);
        return;
    }
    // 2. The grid takes the parameters' names; a change asks for the values first.
    bool changed = false;
    // On first showing, the grid gets a third of the panel width, taken from the first pane, and
    // the value column fills the rest; e.g. a 900-pixel panel gives 300, and with frame 1 and a
    // 100-pixel name column the value column is 197.
    if (grid->isHidden()) {
        const QList<int> sizes = splitter->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        const int width = panel->width() / 3;
        grid->setVisible(true);
        splitter->setSizes({std::max(1, total - width), width});
        grid->SetColWidths(1, std::max(20, width - 2 * grid->frameWidth() - grid->ColWidths(0) - 1));
        changed = true;
    }
    // One header row plus one row per parameter; a count change alone forces another round.
    if (grid->RowCount() != params.count() + 1) {
        grid->SetRowCount(params.count() + 1);
        changed = true;
    }
    // 3. The header and the names; a row whose name changed loses its value.
    grid->SetCells(0, 0, QStringLiteral("バインド変数名"));
    grid->SetCells(1, 0, QStringLiteral("値"));
    for (int r = 1; r <= params.count(); ++r) {
        // Comparing before writing means a renamed or shifted parameter loses its old value, while
        // unchanged names keep values typed in an earlier round.
        if (grid->Cells(0, r) != params[r - 1].name()) {
            grid->SetCells(1, r, QString());
            changed = true;
        }
        grid->SetCells(0, r, params[r - 1].name());
    }
    // 4. The value of the first parameter is the current cell.
    grid->SetFixedRows(1);
    // The first parameter's value cell is focused so typing can start at once.
    grid->FocusCell(1, 1);
    grid->setVisible(true);
    if (changed) {
        // The user types the values and runs again.
        if (frmMain)
            frmMain->SetStatusText(QStringLiteral("バインド変数値を入力して下さい。"));
        // The run ends here; the values typed now are used by the next run, once nothing has
        // changed.
        throw EAbort();
    }
    // 5. Every value goes as a string input parameter.
    grid->CommitEditorText();
    // The editor's pending text is committed before the cells are read; each value, even an empty
    // one, is set as a string input.
    for (int r = 1; r <= params.count(); ++r) {
        Param &param = params[r - 1];
        param.setParamType(ParamType::Input);
        param.setAsString(grid->Cells(1, r));
    }
}

QWidget *CreateConnectionPanel(QWidget *parent, const char *connectionName, QComboBox *&connection,
                               QComboBox *&database)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("pnlName"));
    auto *names = new QHBoxLayout(panel);
    names->setContentsMargins(0, 0, 0, 0);
    names->setSpacing(4);
    connection = new QComboBox(panel);
    connection->setObjectName(QString::fromLatin1(connectionName));
    connection->setMinimumWidth(160);
    connection->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    database = new QComboBox(panel);
    database->setObjectName(QStringLiteral("cmbDatabase"));
    database->setMinimumWidth(100);
    database->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto *lblConnection = new QLabel(QStringLiteral("接続"), panel);
    lblConnection->setBuddy(connection);
    auto *lblDatabase = new QLabel(QStringLiteral("データベース"), panel);
    lblDatabase->setBuddy(database);
    names->addWidget(lblConnection);
    names->addWidget(connection);
    names->addSpacing(6);
    names->addWidget(lblDatabase);
    names->addWidget(database);
    return panel;
}

QStringList EditorTextLines(const TdvMemo *editor)
{
    const QString text = editor->text();
    // Empty text gives no lines rather than one empty line.
    if (text.isEmpty())
        return {};
    // CRLF is tried before a lone LF or CR, so a Windows line break counts once.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = text.split(breaks);
    // A trailing empty line from a final break is dropped; e.g. "a\nb\n" gives {"a", "b"}, and
    // "\n" gives {""}.
    if (lines.size() > 1 && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

bool IsGoLine(const QString &line)
{
    qsizetype start = 0;
    qsizetype end = line.size();
    // Control characters up to space and any Unicode space count as blank at both ends.
    const auto blank = [](QChar c) { return c.unicode() <= 0x20 || c.isSpace(); };
    while (start < end && blank(line.at(start)))
        ++start;
    while (end > start && blank(line.at(end - 1)))
        --end;
    // True only when the trimmed line is "go" in any case, e.g. "  GO\t"; "GO 5" or "go;" give
    // false.
    return end - start == 2 && line.mid(start, 2).toLower() == QLatin1String("go");
}

QString DecodeScriptText(const QByteArray &bytes)
{
    // Bytes that decode as UTF-8 without error are taken as UTF-8. Otherwise Shift_JIS is tried,
    // and the local 8-bit codec is the last resort when Qt has no Shift_JIS decoder.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder sjis("Shift_JIS");
    if (sjis.isValid())
        return sjis.decode(bytes);
    return QString::fromLocal8Bit(bytes);
}

QStringList SplitTextLines(const QString &text)
{
    // Unlike EditorTextLines, this keeps a trailing empty line and returns {""} for empty text.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    return text.split(breaks);
}

QStringList ReadScriptFileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(
            QStringLiteral("ファイル %1 を開けません。").arg(QDir::toNativeSeparators(path)));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Exception(
            QStringLiteral("ファイル %1 を読めません。").arg(QDir::toNativeSeparators(path)));
    QString text = DecodeScriptText(bytes);
    // Any leading U+FEFF left by the decoder is removed so the first line starts with its text.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QStringList lines = SplitTextLines(text);
    // A final line break adds no empty line; an empty file gives no lines at all.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

namespace {

// Indicators of their own, apart from the editor's search marks.
constexpr int kLineColourIndicator = 12;
// Separate numbers let a header line and a literal inside it carry both colours at once.
constexpr int kLiteralIndicator = 13;

// The byte range of characters [from, to) of a line.
std::pair<long, long> LineRange(TdvMemo *editor, int line, int from, int to)
{
    // Scintilla positions count UTF-8 bytes, so character offsets are converted by encoding the
    // line's prefix; e.g. characters 2 to 4 of "【 ab" give start+4 and length 2, since 【 takes
    // three bytes. Offsets beyond the line are clamped.
    const long start = editor->positionFromLineIndex(line, 0);
    const QString text = editor->text(line);
    const auto bytes = [&](int chars) {
        return long(text.left(std::clamp(chars, 0, int(text.size()))).toUtf8().size());
    };
    return {start + bytes(from), bytes(to) - bytes(from)};
}

void FillIndicator(TdvMemo *editor, int indicator, const QColor &colour, int line, int from,
                   int to)
{
    if (line < 0 || line >= editor->lines())
        return;
    // Style and colour are set per indicator number, so the latest colour applies to every range
    // already painted with that indicator.
    editor->SendScintilla(QsciScintilla::SCI_INDICSETSTYLE, indicator,
                          long(QsciScintilla::INDIC_TEXTFORE));
    editor->SendScintilla(QsciScintilla::SCI_INDICSETFORE, indicator, colour);
    const auto [start, length] = LineRange(editor, line, from, to);
    // An empty or reversed range paints nothing.
    if (length <= 0)
        return;
    // The indicator must be made current before the fill, which applies to the current indicator.
    editor->SendScintilla(QsciScintilla::SCI_SETINDICATORCURRENT, (unsigned long)indicator);
    editor->SendScintilla(QsciScintilla::SCI_INDICATORFILLRANGE, (unsigned long)start, length);
}

} // namespace

void PaintLineText(TdvMemo *editor, int line, const QColor &colour)
{
    // Out-of-range lines are rejected before the line text is read to find its length.
    if (line < 0 || line >= editor->lines())
        return;
    FillIndicator(editor, kLineColourIndicator, colour, line, 0, int(editor->text(line).size()));
}

void PaintLiteralRange(TdvMemo *editor, int line, int from, int to)
{
    // The literal colour follows the editor's constant-colour setting, falling back to dark
    // magenta when that setting is clNone.
    FillIndicator(editor, kLiteralIndicator,
                  editor->Settings().ConstColor == clNone ? QColor(Qt::darkMagenta)
                                                             : WinColorToQColor(editor->Settings().ConstColor), line,
                  from, to);
}

QWidget *AddConnectionRow(QBoxLayout *layout, QWidget *parent, const char *connectionName,
                          QComboBox *&connection, QComboBox *&database)
{
    QWidget *panel = CreateConnectionPanel(parent, connectionName, connection, database);
    // CreateConnectionPanel always gives the panel a QHBoxLayout, so the static cast holds; the
    // trailing stretch keeps both combos at the left.
    auto *names = static_cast<QHBoxLayout *>(panel->layout());
    names->setContentsMargins(6, 0, 2, 0);
    names->addStretch(1);
    panel->setContentsMargins(0, 1, 0, 3);
    layout->addWidget(panel);
    return panel;
}
