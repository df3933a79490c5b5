// An object list window on the sample server with the job windows registered, the message boxes
// answered without showing, the DDL preview off and the execution log closing itself, and the
// result sets of the msdb procedures and tables the job windows read.
#pragma once

#include "monitor_fixture.h"

#include "admin/fexecjob.h"
#include "admin/fjob.h"
#include "controls/dvgrid.h"
#include "mainwin/dvwindowtable.h"
#include "mainwin/fddlexec.h"
#include "tables/rstorage.h"

class JobTest : public MonitorTest
{
protected:
    void SetUp() override
    {
        MonitorTest::SetUp();
        AppOption.ShowDDL = false;
        AppOption.CloseDDL = true;
    }

    void TearDown() override
    {
        TfrmDDLExec::WaitClosed();
        MonitorTest::TearDown();
    }

    // The job window through the object list window's opener (nullptr when none opened).
    static TfrmJob *OpenJob(TfrmObject *list, const QString &name)
    {
        return qobject_cast<TfrmJob *>(list->OpenObjectWindow(97, QString(), 0, false, 0, name,
                                                              QString()));
    }

    static sample::Rule Rows(const QString &pattern, const sample::ResultSet &set)
    {
        return fixture::Answer(pattern, {set});
    }

    // The job row of the editor's job query: owner, category, description, enabled, start step.
    static sample::ResultSet Job(const QString &owner, const QString &category,
                                 const QString &description, int enabled, int startStep)
    {
        sample::ResultSet set;
        set.columns = {{"owner", "sysname"},
                       {"category", "sysname"},
                       {"description", "nvarchar(512)"},
                       {"enabled", "tinyint"},
                       {"start_step_id", "int"}};
        set.rows = {{owner, category, description, enabled, startStep}};
        return set;
    }

    // One step as sp_help_jobstep gives it.
    struct Step
    {
        Step(int id, QString name, QString subsystem = "TSQL", QString command = {},
             QString database = {}, int success = 3, int successStep = 0, int fail = 2,
             int failStep = 0, int retry = 0, int interval = 0, QString outputFile = {},
             int flags = 0)
            : Id(id), Name(std::move(name)), Subsystem(std::move(subsystem)),
              Command(std::move(command)), Database(std::move(database)), Success(success),
              SuccessStep(successStep), Fail(fail), FailStep(failStep), Retry(retry),
              Interval(interval), OutputFile(std::move(outputFile)), Flags(flags)
        {}
        int Id;
        QString Name;
        QString Subsystem;
        QString Command;
        QString Database;
        int Success;
        int SuccessStep;
        int Fail;
        int FailStep;
        int Retry;
        int Interval;
        QString OutputFile;
        int Flags;
    };
    static sample::ResultSet Steps(const QList<Step> &steps)
    {
        sample::ResultSet set;
        set.columns = {{"step_id", "int"},          {"step_name", "sysname"},
                       {"subsystem", "nvarchar(40)"}, {"command", "nvarchar(max)"},
                       {"flags", "int"},            {"cmdexec_success_code", "int"},
                       {"on_success_action", "tinyint"}, {"on_success_step_id", "int"},
                       {"on_fail_action", "tinyint"}, {"on_fail_step_id", "int"},
                       {"server", "sysname"},       {"database_name", "sysname"},
                       {"database_user_name", "sysname"}, {"retry_attempts", "int"},
                       {"retry_interval", "int"},   {"os_run_priority", "int"},
                       {"output_file_name", "nvarchar(200)"}, {"proxy_id", "int"}};
        for (const Step &s : steps)
            set.rows << QVariantList{s.Id,        s.Name,     s.Subsystem,  s.Command,
                                     s.Flags,     0,          s.Success,    s.SuccessStep,
                                     s.Fail,      s.FailStep, QVariant(),   s.Database.isEmpty() ? QVariant() : QVariant(s.Database),
                                     QVariant(),  s.Retry,    s.Interval,   0,
                                     s.OutputFile.isEmpty() ? QVariant() : QVariant(s.OutputFile),
                                     QVariant()};
        return set;
    }

    // Schedule rows: id, name, enabled, freq_type, freq_interval, freq_subday_type,
    // freq_subday_interval, freq_relative_interval, freq_recurrence_factor, active_start_date,
    // active_end_date, active_start_time, active_end_time.
    static sample::ResultSet Schedules(const QList<QVariantList> &rows)
    {
        sample::ResultSet set;
        set.columns = {{"schedule_id", "int"},           {"schedule_name", "sysname"},
                       {"enabled", "int"},               {"freq_type", "int"},
                       {"freq_interval", "int"},         {"freq_subday_type", "int"},
                       {"freq_subday_interval", "int"},  {"freq_relative_interval", "int"},
                       {"freq_recurrence_factor", "int"}, {"active_start_date", "int"},
                       {"active_end_date", "int"},       {"active_start_time", "int"},
                       {"active_end_time", "int"}};
        set.rows = rows;
        return set;
    }

    // The rules of one job's window: the job, its steps (each also by id) and schedules.
    void JobRules(const QString &name, const sample::ResultSet &job, const QList<Step> &steps,
                  const QList<QVariantList> &schedules)
    {
        const QString literal = QRegularExpression::escape("N'" + name + "'");
        for (const Step &s : steps)
            server->addRule(Rows(QStringLiteral("^EXEC msdb\\.dbo\\.sp_help_jobstep NULL, %1, N'%2'$")
                                     .arg(literal)
                                     .arg(s.Id),
                                 Steps({s})));
        server->addRule(
            Rows("^EXEC msdb\\.dbo\\.sp_help_jobstep NULL, " + literal + "$", Steps(steps)));
        server->addRule(Rows("^EXEC msdb\\.dbo\\.sp_help_jobschedule Null, " + literal + "$",
                             Schedules(schedules)));
        server->addRule(Rows("FROM msdb\\.dbo\\.sysjobs AS jobs .*where jobs\\.name = " + literal,
                             job));
    }

    // Every other msdb procedure call and script batch succeeds.
    void ScriptsSucceed()
    {
        server->addRule(fixture::Done("^(DECLARE|EXEC msdb\\.dbo\\.sp_)"));
    }

    // The grid's texts of one row from `first` on, joined by "|".
    static QString RowText(const TdvStringGrid *grid, int row, int first = 0)
    {
        return grid->Rows(row).mid(first).join('|');
    }
};


// Lines as one text, for readable failures.
inline std::string Text(const QStringList &lines)
{
    return lines.join('\n').toStdString();
}
inline std::string Text(const QString &text)
{
    return text.toStdString();
}
