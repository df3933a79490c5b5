// The execute command of the SQL window: the lines that run, their statements, the result pages,
// bind variables, errors and the plan mode.
#include "fsql.h"

#include "sqlwindowparts.h"

#include "controls/dvgrid.h"
#include "controls/dvmemo.h"
#include "core/dvapplication.h"
#include "core/dvdatetimeformat.h"
#include "core/dvglobals.h"
#include "core/dvmsgbox.h"
#include "core/dvoptions.h"
#include "core/dvparse.h"
#include "core/dvsqlhistory.h"
#include "core/dvtext.h"
#include "core/dvwaitcursor.h"
#include "mainwin/fmain.h"
#include "mainwin/fobject.h"
#include "platform/dbx/edatabaseerror.h"
#include "platform/exceptions.h"
#include "tables/rdata.h"
#include "tables/rexplan.h"

#include <QComboBox>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// These characters end the word that IsSelectStatement reads; blanks and line breaks are among
// them.
bool IsDelimiter(QChar c)
{
    static const QString delimiters = QStringLiteral(" \t\n\r.:;,+-<>/*%^=()[]|&~@#$\\{}!?`");
    return delimiters.contains(c);
}

// The statement's text as the query holds it: its lines, each followed by CR-LF.
QString JoinLines(const QStringList &lines)
{
    // An empty list gives an empty text, and the last line also ends with CR-LF: {"a", "b"} gives
    // "a\r\nb\r\n".
    QString text;
    for (const QString &line : lines)
        text += line + kCrLf;
    return text;
}

// The program's own exceptions give their message; any other gives what(), read as UTF-8.
QString ErrorText(const std::exception &e)
{
    if (const auto *error = dynamic_cast<const Exception *>(&e))
        return error->message();
    return QString::fromUtf8(e.what());
}

} // namespace

bool IsSelectStatement(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size()
           && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\r' || text[i] == u'\n'))
        ++i;
    // A token that starts with a quote or a delimiter is no word, so never SELECT.
    const qsizetype start = i;
    while (i < text.size() && !IsDelimiter(text[i]) && text[i] != u'"' && text[i] != u'\'')
        ++i;
    return text.mid(start, i - start).toUpper() == QLatin1String("SELECT");
}

QStringList StatementToSend(const QStringList &lines)
{
    // The caller's list is left as it was; the remark lines are dropped from a copy.
    QStringList sent = lines;
    DropRemarkLines(sent);
    return sent;
}

QStringList PlanStatementToSend(const QStringList &lines)
{
    QStringList sent = StatementToSend(lines);
    // The scanner's state carries from line to line, so a quote or block comment opened on one
    // line continues into the next. "--" ends only the current line's scan.
    bool inSingle = false, inDouble = false, inBracket = false, inBlock = false;
    for (qsizetype li = 0; li < sent.size(); ++li) {
        const QString &line = sent[li];
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line[i];
            const QChar next = i + 1 < line.size() ? line[i + 1] : QChar();
            if (inBlock) {
                if (c == u'*' && next == u'/') {
                    inBlock = false;
                    ++i;
                }
            } else if (inSingle) {
                // A doubled quote such as 'it''s' closes and reopens the string at once, so the
                // scan stays inside it.
                inSingle = c != u'\'';
            } else if (inDouble) {
                inDouble = c != u'"';
            } else if (inBracket) {
                inBracket = c != u']';
            } else if (c == u'-' && next == u'-') {
                break;
            } else if (c == u'/' && next == u'*') {
                inBlock = true;
                ++i;
            } else if (c == u'\'') {
                inSingle = true;
            } else if (c == u'"') {
                inDouble = true;
            } else if (c == u'[') {
                inBracket = true;
            } else if (c == u';') {
                // {"select 1;", "select 2"} becomes {"select 1"}. StatementToSend runs again so
                // that empty or REM lines now at the end are dropped too.
                sent[li] = line.left(i);
                sent.remove(li + 1, sent.size() - li - 1);
                return StatementToSend(sent);
            }
        }
    }
    return sent;
}

void TfrmSQL::actExecExecute(QObject *sender)
{
    Q_UNUSED(sender);
    // A second run cannot start while a run is in progress, for example from F5 while a
    // statement's message box is open. The guard clears the flag on every exit, exceptions
    // included.
    if (m_running)
        return;
    m_running = true;
    const auto running = qScopeGuard([this] { m_running = false; });
    try {
        TWaitCursor wait;
        // 1. The history.
        if (txtSQL->isModified() && AppOption.SQLBuf > 0) {
            SaveSQLHistoryEntry(EditorLines());
            HistoryIndex = 0;
        }
        txtSQL->setModified(false);
        // 2. What the last run left.
        CleanUpResults();
        // 3. The chosen database.
        TfrmObject *browser = Browser();
        if (!browser)
            throw Exception(QStringLiteral("データベースに接続されていません。"));
        // An empty text from UseDatabaseSQL means no database change is sent.
        const QString use = browser->UseDatabaseSQL(cmbDatabase->currentText());
        if (!use.isEmpty())
            browser->ExecSQL(use);
        // 4. The lines.
        TRunState state;
        // Only the selection runs, and only when the UsePartial option is on; it is split at
        // CR-LF, LF or CR.
        if (AppOption.UsePartial && txtSQL->hasSelectedText()) {
            static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
            state.RunLines = txtSQL->selectedText().split(breaks);
        } else {
            state.RunLines = EditorLines();
        }
        if (btnExplan->isChecked()) {
            RunPlan(state);
        } else {
            // 5. Statements end at lines reading "go".
            state.StartLine = 0;
            bool stopped = false;
            // For {"a", "go", "b"}, "a" runs with StartLine 0 and EndLine 1. The "go" line is
            // never sent, and "b" runs after the loop with StartLine 2 and EndLine 2.
            for (int j = 0; j < state.RunLines.size(); ++j) {
                if (!IsGoLine(state.RunLines[j])) {
                    state.StatementLines << state.RunLines[j];
                    continue;
                }
                state.EndLine = j;
                if (ExecuteStatement(state)) {
                    stopped = true;
                    break;
                }
                state.StartLine = j + 1;
            }
            // After a stop the collected lines are emptied, so the final call finds nothing to
            // run; otherwise that call runs the lines after the last "go".
            if (stopped)
                state.StatementLines.clear();
            state.EndLine = int(state.RunLines.size()) - 1;
            ExecuteStatement(state);
        }
        txtSQL->CloseCodeAssist();
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        ShowExceptionMessage(e);
    }
}

void TfrmSQL::CleanUpResults()
{
    // Only frames this window made are deleted; fraData stays on the first page. Their grids are
    // detached from their data first. Frames and pages already deleted with a closed connection
    // window are null here and skipped.
    for (int i = 0; i < ResultFrameCount && i < ResultFrames.size(); ++i) {
        TfraData *frame = ResultFrames[i];
        if (!frame || frame == fraData)
            continue;
        frame->grdData1->SetDataSource(nullptr);
        frame->grdData2->SetDataSource(nullptr);
        delete frame;
    }
    ResultFrames.clear();
    ResultFrameCount = 0;
    for (const QPointer<QWidget> &page : std::as_const(m_resultTabs))
        delete page.data();
    m_resultTabs.clear();
    ResultTabCount = 0;
    FirstFrameUsed = false;
}

TfraData *TfrmSQL::ResultFrameForSlot()
{
    // The list is padded with nulls up to the current slot. fraData is reused until a statement
    // shows a result in it, so statements without a result set all run in fraData.
    while (ResultFrames.size() < ResultFrameCount + 1)
        ResultFrames.append(nullptr);
    if (!FirstFrameUsed) {
        ResultFrames[ResultFrameCount] = fraData;
        return fraData;
    }
    auto *frame = new TfraData(this);
    frame->hide();
    // The name starts at the slot number and rises past names in use: slot 2, with fraData2
    // already present, gives fraData3.
    int number = ResultFrameCount;
    while (findChild<TfraData *>(QStringLiteral("fraData%1").arg(number)))
        ++number;
    frame->setObjectName(QStringLiteral("fraData%1").arg(number));
    frame->DataName = fraData->DataName;
    frame->RefreshData = fraData->RefreshData;
    TfrmObject *browser = Browser();
    if (browser && browser->DataModule)
        frame->qryData->setConnection(browser->DataModule->Connection);
    // The run's frames belong to the connection's window and go with it.
    if (browser)
        connect(browser, &QObject::destroyed, frame, &QObject::deleteLater);
    // The new frame's grid is switched when its layout differs from fraData's.
    if (frame->Vertical != fraData->Vertical)
        frame->btnGridTypeClick(nullptr);
    ResultFrames[ResultFrameCount] = frame;
    return frame;
}

void TfrmSQL::ShowElapsed(const QDateTime &start)
{
    if (!frmMain)
        return;
    const qint64 ms = start.msecsTo(QDateTime::currentDateTime());
    // QTime stops just before a day, so the time is capped at 86399999 ms: 65000 ms shows
    // "0:01:05" with the default format, and 25 hours shows 23:59:59.
    const QTime elapsed = QTime(0, 0).addMSecs(int(qMin<qint64>(ms, 86399999)));
    const QString format = LongTimeFormat.isEmpty() ? QStringLiteral("H:mm:ss") : LongTimeFormat;
    frmMain->SetStatusText(QStringLiteral("処理時間：") + elapsed.toString(format));
}

bool TfrmSQL::ExecuteStatement(TRunState &state)
{
    // 1. The comments removed and lines trimmed only to see whether anything runs and what
    // kind of statement it is; the server gets the lines as typed.
    QStringList stripped = state.StatementLines;
    StripScriptComments(stripped, false);
    const QString strippedText = JoinLines(stripped);
    // A statement of only comments and blanks runs nothing and takes no slot. Its lines are not
    // cleared either, so they are sent with the next statement.
    if (TrimBlanks(strippedText).isEmpty())
        return false;
    const QString statement = JoinLines(StatementToSend(state.StatementLines));
    const bool linesFollow = state.EndLine < int(state.RunLines.size()) - 1;

    bool result = false;
    bool timing = false;
    TfraData *frame = nullptr;
    try {
        // 2. The slot.
        frame = ResultFrameForSlot();
        // 3. Colons in the body of a CREATE statement are no parameters.
        frame->qryData->setParamCheck(strippedText.left(6).toUpper() != QLatin1String("CREATE"));
        // The old data is closed and the parameters cleared before the new statement is set, so
        // CheckBind sees only this statement's parameters.
        frame->cdsData->close();
        frame->qryData->clearParams();
        frame->qryData->setSQL(statement);
        // 4. Bind variables.
        CheckBind(frame->qryData->params());
        // Timing starts after the bind values are typed, and timing tells the error handler
        // whether there is a time to show.
        state.StartTime = QDateTime::currentDateTime();
        timing = true;
        // 5. The frame's statement, read-only unless its edit button is down.
        frame->SetSQL(statement);
        frame->cdsData->setReadOnly(!frame->btnUpdate->isChecked());
        frame->SetEditing(!frame->cdsData->readOnly());
        // 6. Its data.
        bool noResult = false;
        try {
            frame->OpenData();
        } catch (const ENoResultSet &) {
            noResult = true;
        }
        if (noResult) {
            // 7. A statement without a result set.
            ShowElapsed(state.StartTime);
            timing = false;
            // Once "以降の結果ダイアログを表示しない" is ticked, it writes NoResultDialogs, and no later statement
            // of this run shows the dialog.
            if (!state.NoResultDialogs) {
                TCheckEntries checks;
                if (linesFollow)
                    checks << TCheckEntry{QStringLiteral("以降の結果ダイアログを表示しない"),
                                          &state.NoResultDialogs};
                MessageDlgWithChecks(QStringLiteral(" SQLを実行しました。"),
                                     MB_OK | MB_ICONINFORMATION, checks);
            }
        } else {
            // Blob fields are always read-only, even with the edit button down.
            for (int i = 0; i < frame->cdsData->fieldCount(); ++i)
                if (frame->cdsData->field(i).kind == FieldKind::Blob)
                    frame->cdsData->setFieldReadOnly(i, true);
            // A result is shown only for a SELECT or a non-empty result set. The first stays in
            // fraData; the second gets page "結果2" named tabData2. A frame whose non-SELECT result
            // is empty stays hidden until the next run frees it.
            if (IsSelectStatement(strippedText) || !frame->cdsData->isEmpty()) {
                if (!FirstFrameUsed) {
                    FirstFrameUsed = true;
                } else if (ResultTabCount > 0) {
                    auto *page = new QWidget(pagData);
                    page->setObjectName(QStringLiteral("tabData%1").arg(ResultTabCount + 1));
                    auto *layout = new QVBoxLayout(page);
                    layout->setContentsMargins(0, 0, 0, 0);
                    layout->addWidget(frame);
                    frame->show();
                    pagData->addTab(page, QStringLiteral("結果%1").arg(ResultTabCount + 1));
                    m_resultTabs << page;
                    if (Browser())
                        connect(Browser(), &QObject::destroyed, page, &QObject::deleteLater);
                }
                ++ResultTabCount;
            }
            ShowElapsed(state.StartTime);
            timing = false;
        }
        // 9. The statement is done.
        if (frame->cdsData->readOnly())
            frame->btnUpdate->setChecked(false);
        state.StatementLines.clear();
        ++ResultFrameCount;
        return false;
    } catch (const EAbort &) {
        result = true;
    } catch (const std::exception &e) {
        if (timing)
            ShowElapsed(state.StartTime);
        // 10. The error: its lines marked, the text shown, the run stopped unless the user
        // asks to go on.
        txtSQL->setFocus();
        const QString text = ErrorText(e);
        // The failed statement's lines, from StartLine to EndLine, are marked in the editor.
        LocateSQLError(txtSQL, qrySQL, Browser(), text, state.EndLine, state.StartLine);
        TCheckEntries checks;
        // Once "処理を続行する" is ticked, ContinueAfterError stays set for the rest of the run: later
        // errors are still shown but do not stop it.
        if (linesFollow)
            checks << TCheckEntry{QStringLiteral("処理を続行する"), &state.ContinueAfterError};
        MessageDlgWithChecks(text, MB_OK | MB_ICONWARNING, checks);
        result = !state.ContinueAfterError;
    }
    // A failed statement also clears its lines and keeps its slot, so CleanUpResults frees its
    // frame on the next run.
    state.StatementLines.clear();
    ++ResultFrameCount;
    return result;
}

void TfrmSQL::RunPlan(TRunState &state)
{
    // 6. The lines before a line reading "/", cut at the first ";".
    QStringList lines;
    // Plan mode sends only the lines before the first line reading "/" after trimming; "go" lines
    // get no special treatment here.
    for (const QString &line : std::as_const(state.RunLines)) {
        if (TrimBlanks(line) == QLatin1String("/"))
            break;
        lines << line;
    }
    fraExplan->SetSQL(JoinLines(PlanStatementToSend(lines)));
    CheckBind(fraExplan->qryData->params());
    state.StartTime = QDateTime::currentDateTime();
    try {
        fraExplan->Execute();
        ShowElapsed(state.StartTime);
    } catch (const EAbort &) {
        ShowElapsed(state.StartTime);
        throw;
    } catch (const std::exception &e) {
        ShowElapsed(state.StartTime);
        txtSQL->setFocus();
        const QString text = ErrorText(e);
        LocateSQLError(txtSQL, qrySQL, Browser(), text, txtSQL->lines() - 1, 0);
        ShowMessageBox(text, MB_OK | MB_ICONERROR);
    }
}

void TfrmSQL::CheckBind(Params &params)
{
    // The window's parameter grid, its splitter and the SQL panel are handed over with the
    // parameters.
    CheckBindGrid(grdParam, splParam, pnlSQL, params);
}
