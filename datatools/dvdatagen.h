// The runs of the test-data generator: the INSERT statement of the column rules, the link
// cursors of the link-table rule, the binding of one row, the run loops of normal and
// parent-table mode (a commit every `CommitEvery` rows, Escape rolls the open part back, row
// errors are logged and asked about), and the trial into an empty scratch copy of the target.
//
// The window owns a TDataGenerator for its target and calls:
// - MakeInsertSQL(target): the statement (also reads the word files of template rules);
// - Run(): "実行" after the input checks, the question and saving the settings: commits an
//   open transaction, starts one, then GenerateNormal() or GenerateForMaster() by Settings.Mode;
// - RunTest(show): "テスト" after the checks and the question; `show` receives the SELECT
//   of the scratch table to open in the data frame (it must read the rows before returning:
//   the table is dropped right after);
// - CheckFixedValue(...): the server check of a fixed value, compile-only.
// Hooks connect the log, the progress display, the Escape poll and the error prompt; each has
// a default (no log, EscapePressed, the prompt with "以降のエラーを無視する").
// `Order` is the column list's order (record index per list position; empty = record order).
// The random source is made once per generator run unless the caller injects one.
// qryExec's text belongs to the generator: a run finds its parameters once, so callers do not
// set it themselves between SetRowParams calls of a run.
#pragma once

#include "datatools/dvcolparams.h"
#include "datatools/dvdatagenfile.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class Exception;
class Param;
class TObjectCatalog;
class TdvSQLQuery;

struct TDataGenHooks
{
    std::function<void(const QString &line)> Log;   // one line of the run log
    std::function<void()> ClearLog;
    std::function<bool()> Escape;                   // default: EscapePressed()
    // The error prompt; true to go on. `ignoreLater` is the state of "以降のエラーを無視する".
    std::function<bool(bool &ignoreLater)> AskContinue;
    std::function<void(int n, int total)> Progress; // the status bar (0, 0: only the Esc hint)
    std::function<void()> Finished;                 // after every run (the object count)
    // An error of a trial row in parent-table mode, shown with OK; the trial goes on.
    std::function<void(const QString &message)> ShowError;
};

class TDataGenerator
{
public:
    TDataGenerator(TObjectCatalog &catalog, TColParamsList &columns);
    ~TDataGenerator();
    TDataGenerator(const TDataGenerator &) = delete;
    TDataGenerator &operator=(const TDataGenerator &) = delete;

    QString Database;
    QString Schema;
    QString Table;
    TDataGenSettings Settings;       // mode, counts, parent table
    std::vector<int> Order;          // column-list order of the records
    int CommitEvery = -1;            // rows per commit; -1: the option DataGenCommit
    TDataGenHooks Hooks;
    // The random source; when empty each run makes a fresh one, seeded once.
    std::shared_ptr<TDataGenRandom> Random;

    // "insert into <target or [schema].[table]>(...) values (...)": IDENTITY columns left out,
    // fixed values written in, every other column as ":COL<position>".
    QString MakeInsertSQL(const QString &target = QString());
    void OpenLinkQueries();
    void MoveLinkQueries();
    void CloseLinkQueries();
    int LinkQueryCount() const { return int(m_links.size()); }
    // Binds the parameters of qryExec for row n.
    void SetRowParams(int n);

    void Run();
    void GenerateNormal();
    void GenerateForMaster();
    void RunTest(const std::function<void(const QString &selectSQL)> &show);

    int InsertedRows() const { return m_count; }
    TdvSQLQuery *qryExec = nullptr;
    TdvSQLQuery *qryMaster = nullptr;

    // The bracketed scratch-table name of a trial at `now`.
    static QString TrialTableName(const QString &table, const QDateTime &now);

private:
    struct LinkQuery;
    void Log(const QString &line);
    bool EscapeNow();
    int CommitInterval() const;
    void Commit();
    void Rollback();
    void Interrupt(); // Escape: roll back and log
    void OpenMaster();
    bool ExecuteRow(int n, bool &stop);
    void ReportRowError(const Exception &e, bool &stop);
    void CommitIfDue();
    void CommitRest();
    void PrepareRun(const QString &target, bool withUse);
    TDataGenRandom &Rnd();
    const std::vector<int> &ListOrder();

    TObjectCatalog &m_catalog;
    TColParamsList &m_columns;
    std::vector<int> m_order;
    std::vector<Param *> m_rowParams; // per list position, while a run's statement stands
    std::vector<std::unique_ptr<LinkQuery>> m_links;
    std::shared_ptr<TDataGenRandom> m_runRandom;
    TRowSources m_sources;
    int m_count = 0;
    bool m_ignoreErrors = false;
};

// The fixed value as it stands in the INSERT: lines joined by blanks, trimmed; with a NULL
// ratio wrapped in "(case when rand() * 100 > <ratio> then <value> else null end)".
QString FixedValueSQL(const TColParams &column);

// Compiles "SELECT (<value>)" in the database under SET NOEXEC ON (nothing is executed);
// false when the server refuses it.
bool CheckFixedValue(TObjectCatalog &catalog, const QString &database, const QStringList &lines);
