// The scripts of the job editor: create, alter and drop of a job through the msdb Agent
// procedures, with its steps and schedules.
#include "fjob.h"

#include "controls/dvcontrols.h"
#include "controls/dvgrid.h"
#include "core/dvtext.h"
#include "mainwin/fobject.h"
#include "tables/rstorage.h"

#include <QCheckBox>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

// A text argument of an msdb procedure.
QString Q(const QString &text)
{
    // The N prefix makes each text argument a Unicode literal, so non-ASCII names, such as
    // Japanese step or schedule names, reach the msdb procedures unchanged.
    return u'N' + QuoteLiteral(text);
}

// Compared by text with the "go to step" choice of the step grid's action columns, so it must stay
// equal to the text that StepActionText gives for code 4.
const QString ActionGoTo = QStringLiteral("指定ステップに進む");
// Follows every EXEC of the alter script: a raised error or a nonzero return code jumps to the
// rollback label, so no later statement of the batch runs.
const QString CheckLine = QStringLiteral("IF (@@ERROR <> 0 OR @ReturnCode <> 0) GOTO QuitWithRollback");

// A line of a command that the handling of a script's lines would take for its own: "go" in
// any case with any blanks and control characters around it (the end of a batch), an empty or
// blank line (dropped with the script option for empty lines) and a line that begins with "use "
// (dropped when it repeats the one before).
bool IsLineAtRisk(QStringView line)
{
    // Trims every character at or below 0x20 (blanks, tabs, CR, LF and other control characters)
    // from both ends; for example " \tGO\r" leaves "GO", which is at risk.
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && line.at(start).unicode() <= 0x20)
        ++start;
    while (end > start && line.at(end - 1).unicode() <= 0x20)
        --end;
    const QStringView text = line.mid(start, end - start);
    // The "use " test looks at the untrimmed line, so "USE master" is at risk but "  use master",
    // with leading blanks, is not.
    return text.isEmpty() || text.compare(QLatin1String("go"), Qt::CaseInsensitive) == 0
           || line.left(4).compare(QLatin1String("use "), Qt::CaseInsensitive) == 0;
}

// The text cut into lines and the line breaks between them (one fewer).
void SplitLines(const QString &text, QStringList &lines, QStringList &breaks)
{
    // "\r\n" is tried first so that a CRLF counts as one break, not as a CR and an LF with an
    // empty line between them; the pattern is static so it is compiled once.
    static const QRegularExpression pattern(QStringLiteral("\r\n|\r|\n"));
    qsizetype from = 0;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        lines << text.mid(from, m.capturedStart() - from);
        breaks << m.captured();
        from = m.capturedEnd();
    }
    // The text after the last break is always added, so the lines always outnumber the breaks by
    // exactly one; an empty text gives one empty line, and a text ending in a break gives an empty
    // last line.
    lines << text.mid(from);
}

// For example, "SELECT 1\ngo\nSELECT 2" splits into "SELECT 1", "go" and "SELECT 2"; the second
// line is at risk, so the command must be passed through @command.
bool HoldsLineAtRisk(const QString &text)
{
    QStringList lines;
    QStringList breaks;
    SplitLines(text, lines, breaks);
    // The first line follows the opening quote on its script line.
    return std::any_of(lines.cbegin() + 1, lines.cend(),
                       [](const QString &l) { return IsLineAtRisk(l); });
}

// Writes back the exact kind of break found, so the command stored on the server keeps its CRLF,
// LF or CR line ends; SplitLines only yields these three, so anything other than CRLF or LF is a
// lone CR.
QString BreakExpression(const QString &lineBreak)
{
    if (lineBreak == QLatin1String("\r\n"))
        return QStringLiteral("NCHAR(13) + NCHAR(10)");
    return lineBreak == QLatin1String("\n") ? QStringLiteral("NCHAR(10)")
                                            : QStringLiteral("NCHAR(13)");
}

// The text as a Unicode string expression in which no script line is one at risk: the line
// breaks before and after such a line are written as NCHAR() joins, so that it continues the
// line before it.
QString GoSafeExpression(const QString &text)
{
    QStringList lines;
    QStringList breaks;
    SplitLines(text, lines, breaks);
    // Doubles each single quote so the line can sit inside an N'...' literal.
    const auto inner = [](QString s) { return s.replace(u'\'', QLatin1String("''")); };
    // The first line always follows the opening quote directly, so it never begins a script line.
    QString expression = QStringLiteral("N'") + inner(lines.first());
    for (int i = 1; i < lines.size(); ++i) {
        if ((i > 1 && IsLineAtRisk(lines.at(i - 1))) || IsLineAtRisk(lines.at(i)))
            expression += QStringLiteral("' + ") + BreakExpression(breaks.at(i - 1))
                          + QStringLiteral(" + N'");
        else
            expression += breaks.at(i - 1);
        expression += inner(lines.at(i));
    }
    return expression + u'\'';
}

// The statement's lines, ended by "go"; a command variable is declared in its batch.
void AddBatch(QStringList &lines, const QStringList &setup, const QStringList &exec,
              const QString &commandType)
{
    // A T-SQL variable lives only in its batch, so each statement that sets @command declares it
    // again in its own batch, before the "go" that ends it.
    if (!setup.isEmpty())
        lines << QStringLiteral("DECLARE @command ") + commandType << setup;
    lines << exec << QStringLiteral("go");
}

// The longest run of increasing ids of the sequence, kept in order.
QSet<int> LongestIncreasing(const QList<int> &ids)
{
    // length[i] is the longest increasing run that ends at index i, and previous[i] links back
    // along that run, which costs quadratic time; an empty sequence leaves best at -1 and returns
    // an empty set.
    const int n = int(ids.size());
    QList<int> length(n, 1);
    QList<int> previous(n, -1);
    int best = -1;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < i; ++j)
            if (ids.at(j) < ids.at(i) && length.at(j) + 1 > length.at(i)) {
                length[i] = length.at(j) + 1;
                previous[i] = j;
            }
        // Of equal runs the one that ends later stays: a step moved up is the one that moves.
        if (best < 0 || length.at(i) >= length.at(best))
            best = i;
    }
    QSet<int> kept;
    // Walks back from the best end. Example: loaded steps 1, 2, 3 with step 3 dragged to the top
    // give the sequence 3, 1, 2 and the lengths 1, 1, 2, so {1, 2} is kept and step 3 is deleted
    // and added again.
    for (int i = best; i >= 0; i = previous.at(i))
        kept.insert(ids.at(i));
    return kept;
}

} // namespace

// --- Values --------------------------------------------------------------------------------------

TfrmJob::TStepValues TfrmJob::StepValuesAt(int row, const QStringList *cells) const
{
    // A loaded cell list starts at the name column, hence the offset of col - scName; when cells
    // is given, row is used only to place the error.
    const auto text = [&](int col) {
        return cells ? cells->value(col - scName) : grdStep->Cells(col, row);
    };
    // A negative result of AgentNumberValue counts as no number; the message takes the column's
    // title from row 0 of the grid, and the exception carries the grid, column and row so the
    // caller can point at the cell.
    const auto number = [&](int col) {
        const int value = AgentNumberValue(text(col));
        if (value < 0)
            throw EJobCellValue(grdStep, col, row,
                                QStringLiteral("「%1」には数値を入力して下さい。")
                                    .arg(grdStep->Cells(col, 0)));
        return value;
    };
    TStepValues values;
    values.Name = text(scName);
    values.Subsystem = text(scSubsystem);
    values.Command = text(scCommand);
    values.Database = text(scDatabase);
    values.User = text(scUser);

    // Any text that is not recognised keeps the struct's default of 1; "go to step" with an empty
    // step cell also falls back to 1, so SuccessStep stays -1.
    const QString success = text(scSuccess);
    if (success == StepActionText(2))
        values.SuccessAction = 2;
    else if (success == StepActionText(3))
        values.SuccessAction = 3;
    else if (success == ActionGoTo && !text(scSuccessStep).isEmpty())
        values.SuccessAction = 4;
    if (values.SuccessAction == 4)
        values.SuccessStep = number(scSuccessStep);

    // The same rule as for success, with a default of 2, so an unrecognised or incomplete fail
    // action reports failure.
    const QString fail = text(scFail);
    if (fail == StepActionText(1))
        values.FailAction = 1;
    else if (fail == StepActionText(3))
        values.FailAction = 3;
    else if (fail == ActionGoTo && !text(scFailStep).isEmpty())
        values.FailAction = 4;
    if (values.FailAction == 4)
        values.FailStep = number(scFailStep);

    // An empty retry cell stays -1, which means none; a text that is not empty must be a number or
    // the row is refused.
    if (!text(scRetryAttempts).isEmpty())
        values.RetryAttempts = number(scRetryAttempts);
    if (!text(scRetryInterval).isEmpty())
        values.RetryInterval = number(scRetryInterval);
    return values;
}

// Copies the cell texts unchanged for the shared schedule writer, which checks them; Enabled is
// true only for exactly "1", and the weekday mask comes from the cell's attached object, not from
// its text.
TScheduleValues TfrmJob::ScheduleValuesAt(int row) const
{
    TScheduleValues values;
    values.Enabled = grdSchedule->Cells(hcEnabled, row) == QLatin1String("1");
    values.FreqType = grdSchedule->Cells(hcType, row);
    values.Interval = grdSchedule->Cells(hcInterval, row);
    values.DayOfMonth = grdSchedule->Cells(hcDay, row);
    values.RelativeWeek = grdSchedule->Cells(hcWeek, row);
    values.RelativeDay = grdSchedule->Cells(hcWeekday, row);
    values.WeekdayMask = grdSchedule->Objects(hcWeekday, row).toInt();
    values.SubdayInterval = grdSchedule->Cells(hcSubdayInterval, row);
    values.SubdayType = grdSchedule->Cells(hcSubdayType, row);
    values.StartDate = grdSchedule->Cells(hcStartDate, row);
    values.StartTime = grdSchedule->Cells(hcStartTime, row);
    values.EndDate = grdSchedule->Cells(hcEndDate, row);
    values.EndTime = grdSchedule->Cells(hcEndTime, row);
    return values;
}

// The position of the shown text in the list gives a 1-based step number; for example, index 0
// gives step 1, and a text that is not in the list also gives 1.
int TfrmJob::StartStep() const
{
    const int position = cmbStartStep->findText(cmbStartStep->Text(), Qt::MatchExactly);
    return position >= 0 ? position + 1 : 1;
}

// The create script passes true, so an empty description becomes NULL; the update passes false, so
// an empty description goes out as an empty literal.
QString TfrmJob::DescriptionArgument(bool emptyAsNull) const
{
    const QString description = txtDescription->text();
    return description.isEmpty() && emptyAsNull ? QStringLiteral("NULL") : Q(description);
}

// A command with no line at risk after its first line is passed as a plain literal; otherwise a
// SET line is added to setup and the EXEC refers to @command.
QString TfrmJob::CommandArgument(const QString &command, QStringList &setup) const
{
    if (!HoldsLineAtRisk(command))
        return Q(command);
    setup << QStringLiteral("SET @command = ") + GoSafeExpression(command);
    return QStringLiteral("@command");
}

// --- Statements ----------------------------------------------------------------------------------

TfrmJob::TStatement TfrmJob::AddStepStatement(const TStepValues &values, int insertAt,
                                              const TLoadedStep *hidden) const
{
    // In the add statement, parameters equal to the defaults (subsystem TSQL, database master,
    // success action 1, fail action 2, retry counts of 0 or none) are left out, and an insertAt of
    // 0 leaves @step_id out altogether.
    TStatement statement;
    QStringList &lines = statement.Exec;
    lines << QStringLiteral("EXEC msdb.dbo.sp_add_jobstep @job_name = ") + Q(JobName())
                 + QStringLiteral(", ")
                 + (insertAt > 0 ? QStringLiteral("@step_id = %1, ").arg(insertAt) : QString())
                 + QStringLiteral("@step_name = ") + Q(values.Name) + u',';
    if (!values.Subsystem.isEmpty() && values.Subsystem != QLatin1String("TSQL"))
        lines << QStringLiteral("@subsystem = ") + Q(values.Subsystem) + u',';
    if (!values.Command.isEmpty())
        lines << QStringLiteral("    @command            = ")
                     + CommandArgument(values.Command, statement.Setup) + u',';
    const auto number = [&lines](const char *name, int value) {
        lines << QString::fromLatin1(name) + QString::number(value) + u',';
    };
    if (values.SuccessAction != 1)
        number("    @on_success_action  = ", values.SuccessAction);
    if (values.SuccessAction == 4)
        number("    @on_success_step_id = ", values.SuccessStep);
    if (values.FailAction != 2)
        number("    @on_fail_action     = ", values.FailAction);
    if (values.FailAction == 4)
        number("    @on_fail_step_id    = ", values.FailStep);
    if (!values.Database.isEmpty() && values.Database != QLatin1String("master"))
        lines << QStringLiteral("    @database_name      = ") + Q(values.Database) + u',';
    if (!values.User.isEmpty())
        lines << QStringLiteral("    @database_user_name = ") + Q(values.User) + u',';
    if (values.RetryAttempts > 0)
        number("    @retry_attempts     = ", values.RetryAttempts);
    if (values.RetryInterval > 0)
        number("    @retry_interval     = ", values.RetryInterval);
    // A step added again elsewhere keeps what the grid does not show.
    if (hidden) {
        if (hidden->Flags != 0)
            number("    @flags              = ", hidden->Flags);
        if (hidden->CmdExecSuccessCode != 0)
            number("    @cmdexec_success_code = ", hidden->CmdExecSuccessCode);
        if (!hidden->Server.isEmpty())
            lines << QStringLiteral("    @server             = ") + Q(hidden->Server) + u',';
        if (hidden->OsRunPriority != 0)
            number("    @os_run_priority    = ", hidden->OsRunPriority);
        if (!hidden->OutputFileName.isEmpty())
            lines << QStringLiteral("    @output_file_name   = ") + Q(hidden->OutputFileName)
                         + u',';
        // The proxy id is written as a bare number, not quoted, and only on server version 9 or
        // later.
        if (!hidden->ProxyId.isEmpty() && Browser() && Browser()->ServerVersion >= 9)
            lines << QStringLiteral("    @proxy_id           = ") + hidden->ProxyId + u',';
    }
    // Every parameter line ends with a comma, so the last one is cut; if no optional parameter was
    // written, this removes the comma after @step_name.
    lines.last().chop(1);
    return statement;
}

// The update statement writes only the parameters that differ from the loaded values; an empty
// subsystem or database goes out as TSQL or master, the defaults the add statement leaves out, and
// a retry value of none goes out as 0.
TfrmJob::TStatement TfrmJob::UpdateStepStatement(int stepId, const TStepValues &now,
                                                 const TStepValues &before) const
{
    TStatement statement;
    QStringList params;
    const auto number = [&params](const char *name, int value) {
        params << QString::fromLatin1(name) + QString::number(value) + u',';
    };
    if (now.Name != before.Name)
        params << QStringLiteral("    @step_name          = ") + Q(now.Name) + u',';
    if (now.Subsystem != before.Subsystem)
        params << QStringLiteral("    @subsystem          = ")
                      + Q(now.Subsystem.isEmpty() ? QStringLiteral("TSQL") : now.Subsystem) + u',';
    if (now.Command != before.Command)
        params << QStringLiteral("    @command            = ")
                      + CommandArgument(now.Command, statement.Setup) + u',';
    if (now.SuccessAction != before.SuccessAction)
        number("    @on_success_action  = ", now.SuccessAction);
    // The target step is written again when the action has just become 4, even if the step number
    // matches the loaded one.
    if (now.SuccessAction == 4
        && (now.SuccessStep != before.SuccessStep || before.SuccessAction != 4))
        number("    @on_success_step_id = ", now.SuccessStep);
    if (now.FailAction != before.FailAction)
        number("    @on_fail_action     = ", now.FailAction);
    if (now.FailAction == 4 && (now.FailStep != before.FailStep || before.FailAction != 4))
        number("    @on_fail_step_id    = ", now.FailStep);
    if (now.Database != before.Database)
        params << QStringLiteral("    @database_name      = ")
                      + Q(now.Database.isEmpty() ? QStringLiteral("master") : now.Database) + u',';
    if (now.User != before.User)
        params << QStringLiteral("    @database_user_name = ") + Q(now.User) + u',';
    if (now.RetryAttempts != before.RetryAttempts)
        number("    @retry_attempts     = ", qMax(0, now.RetryAttempts));
    if (now.RetryInterval != before.RetryInterval)
        number("    @retry_interval     = ", qMax(0, now.RetryInterval));
    // An empty statement tells AlterStepStatements that nothing changed, and it then writes no
    // sp_update_jobstep at all.
    if (params.isEmpty())
        return {};
    params.last().chop(1);
    statement.Exec << QStringLiteral("EXEC msdb.dbo.sp_update_jobstep @job_name = ") + Q(JobName())
                          + QStringLiteral(", @step_id = %1,").arg(stepId)
                   << params;
    return statement;
}

QList<TfrmJob::TStatement> TfrmJob::StepStatements()
{
    // A loaded step is written with what the grid does not show, so that a rebuild (the
    // source page, script output) keeps it.
    QList<TStatement> statements;
    // Rows with no step name are skipped; the id attached to a row's name cell picks its loaded
    // step, and a row with no matching id is written without hidden values.
    for (int row = 1; row <= DataRows(grdStep); ++row) {
        if (grdStep->Cells(scName, row).isEmpty())
            continue;
        const int id = grdStep->Objects(scName, row).toInt();
        const auto loaded = std::find_if(m_loadedSteps.cbegin(), m_loadedSteps.cend(),
                                         [id](const TLoadedStep &step) { return step.Id == id; });
        statements << AddStepStatement(StepValuesAt(row), 0,
                                       loaded != m_loadedSteps.cend() ? &*loaded : nullptr);
    }
    return statements;
}

QList<TfrmJob::TStatement> TfrmJob::AlterStepStatements()
{
    // The steps that stay in their order are updated where they are; the others (removed, or
    // moved past a step that stays) are deleted, from the last id down, and the new and moved
    // ones are added at their places, from the first place on.
    QHash<int, const TLoadedStep *> loaded;
    // The map holds pointers into m_loadedSteps, which stay valid only while that list is not
    // changed during this call.
    for (const TLoadedStep &step : m_loadedSteps)
        loaded.insert(step.Id, &step);
    QList<int> rows;
    QList<int> sequence;
    for (int row = 1; row <= DataRows(grdStep); ++row) {
        if (grdStep->Cells(scName, row).isEmpty())
            continue;
        rows << row;
        const int id = grdStep->Objects(scName, row).toInt();
        // Rows of new steps carry no loaded id, so they never enter the sequence and are always
        // added.
        if (loaded.contains(id))
            sequence << id;
    }
    const QSet<int> kept = LongestIncreasing(sequence);
    QList<int> removed;
    for (const TLoadedStep &step : m_loadedSteps)
        if (!kept.contains(step.Id))
            removed << step.Id;
    // Deleting from the highest id down ensures that no delete shifts the number of a step still
    // waiting to be deleted.
    std::sort(removed.begin(), removed.end(), std::greater<int>());
    // The structure has changed when any step is deleted or any grid row is added, that is, new or
    // moved.
    const bool structural = !removed.isEmpty() || kept.size() != rows.size();

    QList<TStatement> statements;
    for (int id : removed)
        statements << TStatement{{},
                                 {QStringLiteral("EXEC msdb.dbo.sp_delete_jobstep NULL, ")
                                  + Q(JobName()) + QStringLiteral(", %1").arg(id)}};
    // Position counts the named rows; since adds run from the first place on, each position is
    // also the step's id on the server by the time it is reached. Example: grid order 3, 1, 2
    // deletes step 3, adds it at 1, then updates old step 1 as step 2.
    int position = 0;
    for (int row : rows) {
        ++position;
        const int id = grdStep->Objects(scName, row).toInt();
        const TLoadedStep *step = loaded.value(id);
        const TStepValues now = StepValuesAt(row);
        if (step && kept.contains(id)) {
            const TStatement update
                = UpdateStepStatement(position, now, StepValuesAt(row, &step->Cells));
            if (!update.Exec.isEmpty())
                statements << update;
        } else {
            statements << AddStepStatement(now, position, step);
        }
    }
    // A step added or removed before the step a "go to step" names moves that number on the
    // server (and a removed target ends the going there): the actions and numbers of the grid
    // are written once more when every step stands in place.
    if (structural) {
        // The second pass writes every "go to step" action of the grid once more with its grid
        // number, after all adds and deletes have run.
        position = 0;
        for (int row : rows) {
            ++position;
            const TStepValues now = StepValuesAt(row);
            QStringList params;
            if (now.SuccessAction == 4)
                params << QStringLiteral("    @on_success_action  = 4,")
                       << QStringLiteral("    @on_success_step_id = %1,").arg(now.SuccessStep);
            if (now.FailAction == 4)
                params << QStringLiteral("    @on_fail_action     = 4,")
                       << QStringLiteral("    @on_fail_step_id    = %1,").arg(now.FailStep);
            if (params.isEmpty())
                continue;
            params.last().chop(1);
            statements << TStatement{{},
                                     QStringList{QStringLiteral("EXEC msdb.dbo.sp_update_jobstep "
                                                                "@job_name = ")
                                                 + Q(JobName())
                                                 + QStringLiteral(", @step_id = %1,").arg(position)}
                                         + params};
        }
    }
    return statements;
}

QList<TfrmJob::TStatement> TfrmJob::ScheduleStatements()
{
    // From version 9, a row with an id is a shared schedule that gets attached; without an id, or
    // on version 8, the row is added as the job's own schedule.
    const bool shared = Browser() && Browser()->ServerVersion >= 9;
    QList<TStatement> statements;
    for (int row = 1; row <= DataRows(grdSchedule); ++row) {
        const QString name = grdSchedule->Cells(hcName, row);
        if (name.isEmpty())
            continue;
        const QString idText = grdSchedule->Cells(hcId, row);
        TStatement statement;
        if (shared && !idText.isEmpty()) {
            const int id = AgentNumberValue(idText);
            if (id < 0)
                throw EJobCellValue(grdSchedule, hcId, row,
                                    QStringLiteral("「ID」には数値を入力して下さい。"));
            statements << TStatement{{},
                                     {QStringLiteral("EXEC msdb.dbo.sp_attach_schedule NULL, ")
                                      + Q(JobName()) + QStringLiteral(", %1").arg(id)}};
            // The id cell's attached flag decides whether the shared schedule's settings are also
            // written; when it is false, only the attach is emitted.
            if (!grdSchedule->Objects(hcId, row).toBool())
                continue;
            MakeScheduleParams(QStringLiteral("EXEC msdb.dbo.sp_update_schedule @schedule_id = %1, "
                                              "@new_name = ")
                                       .arg(id)
                                   + Q(name) + QStringLiteral(", "),
                               row, statement.Exec);
        } else {
            // On version 8, every current row is added here again, since RemovedScheduleStatements
            // deletes every loaded schedule by its loaded name.
            MakeScheduleParams(QStringLiteral("EXEC msdb.dbo.sp_add_jobschedule @job_name = ")
                                   + Q(JobName()) + QStringLiteral(", @name = ") + Q(name)
                                   + QStringLiteral(", "),
                               row, statement.Exec);
        }
        statements << statement;
    }
    return statements;
}

QList<TfrmJob::TStatement> TfrmJob::RemovedScheduleStatements()
{
    QList<TStatement> statements;
    const bool shared = Browser() && Browser()->ServerVersion >= 9;
    // Loaded rows are compared by position, not by id set: a shared schedule that moves to another
    // row is detached here and attached again by ScheduleStatements.
    for (int position = 1; position <= m_loadedScheduleCount; ++position) {
        if (!shared) {
            statements << TStatement{{},
                                     {QStringLiteral("EXEC msdb.dbo.sp_delete_jobschedule NULL, ")
                                      + Q(JobName()) + QStringLiteral(", ")
                                      + Q(grdSchedule->GetOriginalCell(hcName, position))}};
            continue;
        }
        const QString loadedId = grdSchedule->GetOriginalCell(hcId, position);
        if (loadedId.isEmpty())
            continue;
        // A loaded row is detached when the grid has become shorter than that position or when the
        // row now holds another id.
        if (position > DataRows(grdSchedule) || grdSchedule->Cells(hcId, position) != loadedId)
            statements << TStatement{{},
                                     {QStringLiteral("EXEC msdb.dbo.sp_detach_schedule NULL, ")
                                      + Q(JobName()) + QStringLiteral(", ") + loadedId
                                      + QStringLiteral(", NULL, 0")}};
    }
    return statements;
}

QString TfrmJob::JobUpdateStatement() const
{
    // The arguments are positional, so their order matters; the category text is mapped back to
    // the server's name, and an empty description is sent as an empty literal.
    return QStringLiteral("EXEC msdb.dbo.sp_update_job NULL, ") + Q(JobName())
           + QStringLiteral(", NULL, ")
           + (chkEnabled->isChecked() ? QStringLiteral("1, ") : QStringLiteral("0, "))
           + DescriptionArgument(false) + QStringLiteral(", ") + QString::number(StartStep())
           + QStringLiteral(", ") + Q(CategoryToServer(cmbCategory->Text()))
           + QStringLiteral(", ") + Q(cmbLogin->Text());
}

// Turns the field named by the shared writer's error into its grid column, so the resulting
// EJobCellValue points at the cell to correct; an unknown field falls back to the interval column.
void TfrmJob::MakeScheduleParams(const QString &head, int row, QStringList &lines)
{
    try {
        ::MakeScheduleParams(head, ScheduleValuesAt(row), lines);
    } catch (const EScheduleValue &error) {
        int col = hcInterval;
        switch (error.Field) {
        case TScheduleField::Interval: col = hcInterval; break;
        case TScheduleField::DayOfMonth: col = hcDay; break;
        case TScheduleField::SubdayInterval: col = hcSubdayInterval; break;
        case TScheduleField::StartDate: col = hcStartDate; break;
        case TScheduleField::StartTime: col = hcStartTime; break;
        case TScheduleField::EndDate: col = hcEndDate; break;
        case TScheduleField::EndTime: col = hcEndTime; break;
        }
        throw EJobCellValue(grdSchedule, col, row, error.message());
    }
}

// --- Scripts -------------------------------------------------------------------------------------

namespace {

// nvarchar(max) exists only from server version 9; on version 8, or with no browser, the command
// variable is limited to nvarchar(4000).
QString CommandType(const TfrmObject *browser)
{
    return browser && browser->ServerVersion >= 9 ? QStringLiteral("nvarchar(max)")
                                                  : QStringLiteral("nvarchar(4000)");
}

} // namespace

void TfrmJob::MakeStepScript(QStringList &lines)
{
    for (const TStatement &statement : StepStatements())
        AddBatch(lines, statement.Setup, statement.Exec, CommandType(Browser()));
}

void TfrmJob::MakeScheduleScript(QStringList &lines)
{
    for (const TStatement &statement : ScheduleStatements())
        AddBatch(lines, statement.Setup, statement.Exec, CommandType(Browser()));
}

void TfrmJob::MakeCreateScript(QStringList &lines)
{
    // The job is created with start step 1, because its steps do not exist yet; a later start step
    // is set only after the steps are added.
    lines << QStringLiteral("EXEC msdb.dbo.sp_add_job ") + Q(JobName()) + QStringLiteral(", ")
                 + (chkEnabled->isChecked() ? QStringLiteral("1, ") : QStringLiteral("0, "))
                 + DescriptionArgument(true) + QStringLiteral(", 1, ")
                 + Q(CategoryToServer(cmbCategory->Text())) + QStringLiteral(", NULL, ")
                 + Q(cmbLogin->Text())
          << QStringLiteral("go");
    MakeStepScript(lines);
    MakeScheduleScript(lines);
    if (StartStep() > 1)
        lines << QStringLiteral("EXEC msdb.dbo.sp_update_job @job_name = ") + Q(JobName())
                     + QStringLiteral(", @start_step_id = %1").arg(StartStep())
              << QStringLiteral("go");
    // The create script always ends by attaching the job to the local server.
    lines << QStringLiteral("EXEC msdb.dbo.sp_add_jobserver NULL, ") + Q(JobName())
                 + QStringLiteral(", N'(LOCAL)'")
          << QStringLiteral("go");
}

// Steps are altered before the job update, so the start step number refers to the final numbering;
// detaches and deletes come before attaches and adds, so a schedule re-added under the same name
// does not meet its old self.
void TfrmJob::MakeAlterScript(QStringList &lines)
{
    QList<TStatement> statements = AlterStepStatements();
    statements << TStatement{{}, {JobUpdateStatement()}};
    statements << RemovedScheduleStatements() << ScheduleStatements();
    // The whole alter script is one batch, so @command is declared once, and each statement's SET
    // overwrites it just before its own EXEC.
    const bool command = std::any_of(statements.cbegin(), statements.cend(),
                                     [](const TStatement &s) { return !s.Setup.isEmpty(); });
    lines << QStringLiteral("DECLARE @ReturnCode int, @TranCount int");
    if (command)
        lines << QStringLiteral("DECLARE @command ") + CommandType(Browser());
    lines << QStringLiteral("SELECT @ReturnCode = 0, @TranCount = @@TRANCOUNT")
          << QStringLiteral("IF @TranCount = 0 BEGIN TRANSACTION ELSE SAVE TRANSACTION JobAlter");
    for (TStatement statement : statements) {
        // Every statement's first line starts with "EXEC ", and these five characters are replaced
        // so that the procedure's return code lands in @ReturnCode for CheckLine.
        statement.Exec.first().replace(0, 5, QStringLiteral("EXEC @ReturnCode = "));
        lines << statement.Setup << statement.Exec << CheckLine;
    }
    // Only a transaction begun by this script is committed here; on success, GOTO skips the
    // rollback block.
    lines << QStringLiteral("IF @TranCount = 0 COMMIT TRANSACTION")
          << QStringLiteral("GOTO EndSave") << QStringLiteral("QuitWithRollback:")
          << QStringLiteral("IF @TranCount = 0 ROLLBACK TRANSACTION ELSE ROLLBACK TRANSACTION "
                            "JobAlter")
          << QStringLiteral("EndSave:") << QStringLiteral("go");
}

void TfrmJob::MakeDropScript(QStringList &lines)
{
    // From version 9, schedules are shared, so unused schedules are not deleted together with the
    // job.
    lines << QStringLiteral("EXEC msdb.dbo.sp_delete_job @job_name = ") + Q(JobName())
                 + (Browser() && Browser()->ServerVersion >= 9
                        ? QStringLiteral(", @delete_unused_schedule = 0")
                        : QString())
          << QStringLiteral("go");
}
