/*
 * Finds the comment lines in the object scripts of a copied selection and lists them in a grid.
 * The scanner in the comment namespace carries one state across lines: plain, quote, double quote,
 * block or line comment. CommentLines keeps each line that holds a comment together with whether
 * it starts inside a block, GreenRuns recomputes the comment ranges of one such line, and
 * ExpandTabs lays the line out for drawing. Reload writes each object's script through the
 * browser, scans it and fills the grid, storing name, type, schema, database and the block flag as
 * hidden row data. Drawing, the context menu and double-click read that data back to colour the
 * text and open the object's editor at the listed line.
 */
#include "fcomment.h"

#include "dvframe.h"
#include "dvmodule.h"

#include "mainwin/fmain.h"
#include "mainwin/fobject.h"

#include "controls/dvgrid.h"
#include "controls/dvhelp.h"
#include "controls/dvmemo.h"
#include "core/dsqlserver.h"
#include "core/dvescape.h"
#include "core/dvmsgbox.h"
#include "core/dvobjtype.h"
#include "core/dvoptions.h"
#include "core/dvregistry.h"
#include "core/dvwaitcursor.h"
#include "platform/excel/workbook.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// ---- The scanner -----------------------------------------------------------------------------

namespace comment {

namespace {

bool At(const QString &line, qsizetype i, char a, char b)
{
    // True when a and b stand at i and i + 1. The bounds check makes a mark's first character in
    // the line's last position count as no mark.
    return i + 1 < line.size() && line.at(i) == QLatin1Char(a) && line.at(i + 1) == QLatin1Char(b);
}

// One step of the scan at position i: the state changes and whether a comment mark was met;
// i moves past a two-character mark's first character.
bool Step(const QString &line, qsizetype &i, TState &state)
{
    const QChar c = line.at(i);
    switch (state) {
    case TState::None:
        if (c == u'\'') {
            state = TState::Quote;
        } else if (c == u'"') {
            state = TState::DoubleQuote;
        } else if (At(line, i, '-', '-')) {
            state = TState::Line;
            ++i;
            return true;
        } else if (At(line, i, '/', '*')) {
            state = TState::Block;
            ++i;
            return true;
        }
        return false;
    case TState::Quote:
        if (c == u'\'')
            state = TState::None;
        return false;
    case TState::DoubleQuote:
        if (c == u'"')
            state = TState::None;
        return false;
    case TState::Block:
        if (At(line, i, '*', '/')) {
            state = TState::None;
            ++i;
            return true;
        }
        return false;
    // The rest of a line comment needs no scanning; the caller clears the state at the next line.
    case TState::Line:
        return false;
    }
    return false;
}

} // namespace

bool ScanLine(const QString &line, TState &state)
{
    bool marked = false;
    for (qsizetype i = 0; i < line.size(); ++i)
        if (Step(line, i, state))
            marked = true;
    return marked || state == TState::Block;
}

QList<TLine> CommentLines(const QStringList &lines)
{
    QList<TLine> found;
    TState state = TState::None;
    for (int i = 0; i < lines.size(); ++i) {
        // A line comment ends with its line, but quote and block states carry on, so a string or
        // block spanning several lines is followed across them.
        if (state == TState::Line)
            state = TState::None;
        // Recorded before the scan because GreenRuns must replay the line from the same state to
        // colour it.
        const bool startsInBlock = state == TState::Block;
        QString text = lines.at(i);
        // The text is stored without its line end, which is how the grid shows it.
        while (text.endsWith(u'\n') || text.endsWith(u'\r'))
            text.chop(1);
        if (ScanLine(text, state))
            found.append({i, text, startsInBlock});
    }
    return found;
}

QList<QPair<int, int>> GreenRuns(const QString &line, bool startsInBlock)
{
    QList<QPair<int, int>> runs;
    TState state = startsInBlock ? TState::Block : TState::None;
    // A line that starts inside a block is green from its first character.
    int start = startsInBlock ? 0 : -1;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const TState before = state;
        const qsizetype at = i;
        Step(line, i, state);
        if (before == TState::None && (state == TState::Block || state == TState::Line))
            start = int(at);
        else if (before == TState::Block && state == TState::None) {
            runs.append({start, int(i + 1 - start)});
            start = -1;
        }
    }
    // A line comment, or a block still open at the end, runs to the line's end.
    if (start >= 0)
        runs.append({start, int(line.size() - start)});
    return runs;
}

QString ExpandTabs(const QString &line, int tabWidth, QList<int> *map)
{
    // A width that is not positive falls back to 8.
    const int width = tabWidth > 0 ? tabWidth : 8;
    QString drawn;
    int column = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == u'\r' || c == u'\n')
            break;
        if (c == u'\t') {
            // A tab moves to the next multiple of the width: with width 4 at column 6 it adds 2
            // blanks and reaches 8. Each blank maps back to the tab's index, so a tab inside a
            // comment is coloured as comment.
            const int blanks = width - column % width;
            for (int b = 0; b < blanks; ++b) {
                drawn += u' ';
                if (map)
                    *map << int(i);
            }
            column += blanks;
            continue;
        }
        drawn += c;
        if (map)
            *map << int(i);
        // Half-width katakana are single-byte characters of the Japanese code page.
        const ushort u = c.unicode();
        // Characters outside ASCII count two columns, except half-width katakana, so tab stops
        // after Japanese text fall where double-byte text puts them.
        column += (u < 0x80 || (u >= 0xFF61 && u <= 0xFF9F) || c.isLowSurrogate()) ? 1 : 2;
    }
    return drawn;
}

} // namespace comment

// ---- The window ------------------------------------------------------------------------------

namespace {

// The grid's columns. Each row's hidden data is stored on colName.
enum { colName, colType, colLine, colComment };

// The hidden data of a row: name, type code, schema, database, starts inside a block comment.
QVariant RowData(const TSelectedObject &object, bool startsInBlock)
{
    // mnuSourceClick reads the first four entries and grdCommentDrawCell reads the fifth, so this
    // order must be kept.
    return QVariantList{object.Name, int(object.TypeCode), object.Schema, object.Database,
                        startsInBlock};
}

bool StartsWithUseLine(const QStringList &script)
{
    // True for a script whose first line starts with "use " and whose second line is "go" alone,
    // ignoring case and surrounding blanks.
    return script.size() >= 2 && script.at(0).trimmed().startsWith(QLatin1String("use "), Qt::CaseInsensitive)
           && script.at(1).trimmed().compare(QLatin1String("go"), Qt::CaseInsensitive) == 0;
}

int EditorTabWidth()
{
    // The main window's editor tab size, or 4 when there is no main window or editor setting, or
    // when the size is not positive.
    if (frmMain && frmMain->prpEditor) {
        const int size = frmMain->prpEditor->Values().TabSize;
        if (size > 0)
            return size;
    }
    return 4;
}

} // namespace

const QString TfrmComment::NoComment = QStringLiteral("（コメントはありません）");

TfrmComment::TfrmComment(TfrmObject *owner)
    : TdvSelectionForm(owner)
{
    CreateControls();
}

TfrmComment *TfrmComment::Create(TfrmObject *owner)
{
    // Without an owner or its data module no window can be built, so EAbort is thrown.
    if (!owner || !owner->DataModule)
        throw EAbort();
    auto *form = new TfrmComment(owner);
    form->Open(640, 420, 88);
    return form;
}

void TfrmComment::CreateControls()
{
    setObjectName(QStringLiteral("frmComment"));
    SetHelpContext(this, 30100);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Builds tolCmd and its commands, which must exist before the tool bar is added to the layout.
    CreateOutputCommands(QStringLiteral("出力(&P)"),
                         QStringLiteral("一覧を最新の情報にします。"), QStringLiteral("一覧"));
    layout->addWidget(tolCmd);

    lblDescription = new QLabel(
        QStringLiteral("ソースからコメント行のみ抽出し一覧表示します。"
                       "※不要なコメントの消し忘れや、コメント規約の確認などに使用することができます。"),
        this);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    lblDescription->setWordWrap(true);
    lblDescription->setContentsMargins(6, 4, 6, 4);
    layout->addWidget(lblDescription);

    grdComment = new TdvStringGrid(this);
    grdComment->setObjectName(QStringLiteral("grdComment"));
    grdComment->SetOptions(goRowSelect);
    grdComment->SetColCount(4);
    grdComment->SetRowCount(2);
    grdComment->SetFixedRows(1);
    grdComment->SetFixedCols(0);
    // The comment column is painted by grdCommentDrawCell, which colours each character.
    grdComment->OnDrawCell = [this](QObject *, int col, int row, QPainter &canvas,
                                    const QRect &rect, TGridDrawState) {
        grdCommentDrawCell(col, row, canvas, rect);
    };
    // Mouse presses and double-clicks arrive at the grid's viewport, so the filter watches it
    // rather than the grid.
    grdComment->viewport()->installEventFilter(this);
    layout->addWidget(grdComment, 1);

    popGrid = new QMenu(this);
    popGrid->setObjectName(QStringLiteral("popGrid"));
    mnuSource = popGrid->addAction(QStringLiteral("ソースを表示(&V)"));
    mnuSource->setObjectName(QStringLiteral("mnuSource"));
    connect(mnuSource, &QAction::triggered, this,
            [this] { dvframe::Guarded([this] { mnuSourceClick(); }); });
    grdComment->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grdComment, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The request position is in viewport coordinates, so it is mapped from the viewport to
        // place the menu.
        popGrid->popup(grdComment->viewport()->mapToGlobal(pos));
    });
}

bool TfrmComment::eventFilter(QObject *watched, QEvent *event)
{
    if (grdComment && watched == grdComment->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            // A right button press makes the cell under it current first.
            auto *mouse = static_cast<QMouseEvent *>(event);
            int col = 0;
            int row = 0;
            // mnuSourceClick works on the current row, so this makes the context menu act on the
            // row that was clicked. The press is not consumed and still reaches the grid.
            if (mouse->button() == Qt::RightButton
                && grdComment->MouseToCell(mouse->position().toPoint(), col, row))
                grdComment->FocusCell(col, row);
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            // A double-click opens the source as the menu does, and it is consumed so the grid
            // does not handle it too.
            dvframe::Guarded([this] { mnuSourceClick(); });
            return true;
        }
    }
    return TdvForm::eventFilter(watched, event);
}

void TfrmComment::FirstShow()
{
    // Puts the command texts beside their icons and sizes the columns to the window.
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FormResize();
}

void TfrmComment::resizeEvent(QResizeEvent *event)
{
    TdvForm::resizeEvent(event);
    FormResize();
}

void TfrmComment::FormResize()
{
    if (!grdComment)
        return;
    grdComment->SetColWidths(colName, 150);
    grdComment->SetColWidths(colType, 100);
    grdComment->SetColWidths(colLine, 50);
    // The fixed columns take 300 pixels, and the comment column gets the rest minus 3, at least
    // 50. A viewport 640 wide gives 337.
    grdComment->SetColWidths(colComment, qMax(50, grdComment->viewport()->width() - 300 - 3));
}

QStringList TfrmComment::ScriptLines(const TSelectedObject &object)
{
    QBuffer stream;
    stream.open(QIODevice::WriteOnly);
    // The null-line option is switched off while the script is written. The Restore guard puts the
    // caller's value back on every return, the error paths included.
    const bool nullLine = ScriptOption.NullLine;
    ScriptOption.NullLine = false;
    struct Restore
    {
        bool value;
        ~Restore() { ScriptOption.NullLine = value; }
    } restore{nullLine};
    try {
        Browser()->WriteObjectScript(object.TypeCode, object.Database, false, QString(), QString(),
                                     &stream, object.Name, object.Schema);
    } catch (const EAbort &) {
        return {};
    } catch (const std::exception &) {
        // The object is gone: it has no comment lines.
        return {};
    }
    // The script is decoded as UTF-8 and CRLF becomes LF. One final line end is dropped so the
    // split yields no empty last line, and an empty script gives no lines at all.
    QString text = QString::fromUtf8(stream.data());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

void TfrmComment::Reload(QObject *)
{
    TfrmObject *browser = Browser();
    // Without a browser or its data module the list is left as it is.
    if (!browser || !browser->DataModule)
        return;
    TWaitCursor wait;
    TdmSQLServer *dm = browser->DataModule;
    setWindowTitle(QStringLiteral("コメントチェック - ") + dm->GetUserName().trimmed()
                   + QStringLiteral(" @ ") + dm->GetHostName().trimmed() + u'.'
                   + dm->GetDataBase().trimmed());
    SetTaskCaption(browser->MakeConnCaption(QString(), QString(), false));

    // The grid is reset to a header and one empty body row, and that row's hidden data is cleared,
    // so an empty result still shows a row with no object behind it.
    grdComment->SetEditorMode(false);
    grdComment->Clear();
    grdComment->SetColCount(4);
    grdComment->SetRowCount(2);
    grdComment->SetObjects(colName, 1, QVariant());
    grdComment->SetHeader({QStringLiteral("プログラム名"), QStringLiteral("タイプ"),
                           QStringLiteral("行番号"), QStringLiteral("コメント")});
    FormResize();

    QList<QStringList> rows;
    QList<QVariant> data;
    TdvEscapeWatch escape;
    for (const TSelectedObject &object : m_objects) {
        // Escape stops the scan, and the objects finished so far are still listed.
        if (EscapePressed())
            break;
        const QStringList script = ScriptLines(object);
        // The editor shows the text below its use line and "go"; a script that carries them
        // itself (the script option of the database line) is counted from its first line.
        const int offset = StartsWithUseLine(script) ? 1 : 3;
        const QList<comment::TLine> lines = comment::CommentLines(script);
        bool first = true;
        for (const comment::TLine &line : lines) {
            // Only an object's first row carries its name and type. Its other rows leave them
            // blank but keep the full hidden data, so any row can open the source.
            rows.append({first ? object.Name : QString(), first ? object.TypeText : QString(),
                         QString::number(line.Index + offset), line.Text});
            data << RowData(object, line.StartsInBlock);
            first = false;
        }
        // An object without comments, or whose script could not be written, still gets one row.
        // Its line cell is "-", which mnuSourceClick cannot read as a number, so the object opens
        // without a jump.
        if (lines.isEmpty()) {
            rows.append({object.Name, object.TypeText, QStringLiteral("-"), NoComment});
            data << RowData(object, false);
        }
    }
    // At least two rows remain, so the grid keeps a body row under its fixed header even when
    // nothing was found.
    grdComment->SetRowCount(qMax(2, int(rows.size()) + 1));
    for (int r = 0; r < rows.size(); ++r) {
        grdComment->SetRows(r + 1, rows.at(r));
        grdComment->SetObjects(colName, r + 1, data.at(r));
    }
}

void TfrmComment::grdCommentDrawCell(int col, int row, QPainter &canvas, const QRect &rect)
{
    // Only body cells of the comment column are painted here.
    if (col != colComment || row < 1)
        return;
    const QString text = grdComment->Cells(col, row);
    const QVariantList data = grdComment->Objects(colName, row).toList();
    const bool selected = grdComment->Row() == row;
    canvas.save();
    canvas.setClipRect(rect);
    canvas.fillRect(rect, selected ? grdComment->palette().highlight()
                                   : grdComment->palette().base());
    const QFontMetrics metrics(grdComment->font());
    const int baseline = rect.top() + 2 + metrics.ascent();
    // The no-comment marker is drawn whole in red, with no scanning.
    if (text == NoComment) {
        canvas.setPen(Qt::red);
        canvas.drawText(rect.left() + 2, baseline, text);
        canvas.restore();
        return;
    }
    QList<int> map;
    // The drawn text and the green runs come from the same source line. map ties each drawn
    // character to its source index, so the green test still works on source positions after tabs
    // are widened.
    const QString drawn = comment::ExpandTabs(text, EditorTabWidth(), &map);
    const QList<QPair<int, int>> runs
        = comment::GreenRuns(text, data.size() > 4 && data.at(4).toBool());
    const auto green = [&runs](int source) {
        for (const auto &run : runs)
            if (source >= run.first && source < run.first + run.second)
                return true;
        return false;
    };
    const QColor normal = selected ? grdComment->palette().highlightedText().color() : Qt::black;
    const QColor comment = selected ? QColor(0x90, 0xff, 0x90) : QColor(0, 0x80, 0);
    int x = rect.left() + 2;
    // Characters are drawn one at a time in their own colour, each advancing by its own width.
    // Drawing stops once past the cell's right edge, and the clip rectangle cuts the last
    // character.
    for (int i = 0; i < drawn.size(); ++i) {
        canvas.setPen(green(map.at(i)) ? comment : normal);
        const QString piece(drawn.at(i));
        canvas.drawText(x, baseline, piece);
        x += metrics.horizontalAdvance(piece);
        if (x > rect.right())
            break;
    }
    canvas.restore();
}

QWidget *TfrmComment::mnuSourceClick()
{
    TfrmObject *browser = Browser();
    // Works on the current row, which a right-click or double-click has made current.
    const int row = grdComment->Row();
    if (!browser || !browser->DataModule || row < 1)
        return nullptr;
    const QVariantList data = grdComment->Objects(colName, row).toList();
    if (data.size() < 4)
        return nullptr;
    const QString name = data.at(0).toString();
    const uint8_t code = uint8_t(data.at(1).toInt());
    const QString schema = data.at(2).toString();
    const QString database = data.at(3).toString();
    // An open window whose title equals this key is brought to the front instead of a second one
    // being opened.
    const QString key = TdvModuleForm::WindowKey(browser, ObjectTypeName(code), database.trimmed(),
                                                 schema.trimmed(), name.trimmed());
    QWidget *window = nullptr;
    if (frmMain)
        for (QWidget *child : frmMain->MdiChildren())
            if (child->windowTitle() == key) {
                window = child;
                if (auto *form = qobject_cast<TdvForm *>(child))
                    form->ShowInFront();
                break;
            }
    if (!window) {
        // If the window cannot open, there is no window and so no jump.
        try {
            window = browser->OpenObjectWindow(code, database, 0, false, 1, name, schema);
        } catch (...) {
            window = nullptr; // a window that cannot open: no jump
        }
    }
    if (!window)
        return nullptr;
    bool ok = false;
    // The line number as listed goes to the editor named txtSource. The "-" of a row without
    // comments fails to parse, and the window is then shown without a jump.
    const int line = grdComment->Cells(colLine, row).toInt(&ok);
    if (ok) {
        if (auto *editor = window->findChild<TdvMemo *>(QStringLiteral("txtSource")))
            ShowLineInContext(editor, line);
    }
    return window;
}

void TfrmComment::WriteWorkbook(const QString &fileName)
{
    // Writes every grid row, the header first.
    WriteListWorkbook(fileName, GridRows(grdComment), {{4, 100}});
}

void TfrmComment::actExcelExecute()
{
    ExcelOutput(QStringLiteral("COMMENT"), QStringLiteral("ファイルに出力しました。"));
}

void TfrmComment::actCopyExecute()
{
    // Copies every grid row, the header first, to the clipboard.
    ClipboardListOutput(GridRows(grdComment), 1);
}

void TfrmComment::LoadLayout()
{
    // The frame layout is stored under the "COMMENT" key.
    LoadFrameLayout(QStringLiteral("COMMENT"));
}

void TfrmComment::SaveLayout()
{
    SaveFrameLayout(QStringLiteral("COMMENT"));
}
