/*
 * Generates test rows for one table from its column records: MakeInsertSQL builds an INSERT with
 * one ":COL<position>" parameter per column that gets a per-row value, PrepareRun finds those
 * parameters once and opens the link cursors, and SetRowParams binds row n before each execution.
 * Run commits whatever the connection had open and then drives GenerateNormal or
 * GenerateForMaster. Those loops count inserted rows, commit every CommitInterval rows, roll back
 * on Escape and ask about row errors through the hooks. RunTest sends the same statement into an
 * empty scratch copy of the target and drops it afterwards. Link-table values come from cursors
 * that advance randomly each row, and parent-table values come from the current row of qryMaster.
 */
#include "dvdatagen.h"

#include "admin/dvservertask.h"
#include "core/dsqlserver.h"
#include "core/dvescape.h"
#include "core/dvmsgbox.h"
#include "core/dvoptions.h"
#include "core/dvtext.h"
#include "core/dvwaitcursor.h"
#include "mainwin/fobject_catalog.h"
#include "platform/dbx/edatabaseerror.h"
#include "platform/exceptions.h"

#include <QRegularExpression>

#include <numeric>

namespace {

const QString ErrorPrompt = QStringLiteral("データ生成中にエラーが発生しました。\r\n処理を継続しますか？");
const QString IgnoreLater = QStringLiteral("以降のエラーを無視する");
// RunTest inserts at most this many rows in either mode.
constexpr int TrialRows = 100;

// Joins with CRLF and then replaces every CRLF, including any inside a line, by one blank before
// trimming, so {"1 +", "2"} becomes "1 + 2".
QString JoinedValue(const QStringList &lines)
{
    QString v = lines.join(QStringLiteral("\r\n"));
    v.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    return TrimBlanks(v);
}

// What a scope leaves behind, also when an exception passes.
class TFinally
{
public:
    // Runs the function when the scope ends, whether it returns or an exception passes.
    explicit TFinally(std::function<void()> f)
        : m_f(std::move(f))
    {}
    ~TFinally()
    {
        // A throw here would escape a destructor, possibly during unwinding, so errors of the
        // cleanup are dropped and an exception already leaving the scope keeps going.
        try {
            m_f();
        } catch (...) {
        }
    }
    TFinally(const TFinally &) = delete;
    TFinally &operator=(const TFinally &) = delete;

private:
    std::function<void()> m_f;
};

} // namespace

// One cursor per distinct link table. Once a reopened cursor had no rows, empty stays set, and
// LinkValue answers empty text until OpenLinkQueries builds the list again.
struct TDataGenerator::LinkQuery
{
    std::unique_ptr<TdvSQLQuery> query;
    bool empty = false;
};

// NullPar 20 gives "(case when rand() * 100 > 20 then v else null end)"; with rand() in [0, 1) the
// value stands in about 80% of rows. A zero or negative ratio returns the bare text.
QString FixedValueSQL(const TColParams &column)
{
    const QString v = JoinedValue(column.Variable);
    if (column.NullPar <= 0)
        return v;
    return QStringLiteral("(case when rand() * 100 > ") + QString::number(column.NullPar)
           + QStringLiteral(" then ") + v + QStringLiteral(" else null end)");
}

bool CheckFixedValue(TObjectCatalog &catalog, const QString &database, const QStringList &lines)
{
    catalog.ExecSQL(catalog.UseDatabaseSQL(database) + QStringLiteral("SET NOEXEC ON"));
    // Made before the trial so that "SET NOEXEC OFF" is sent on both the true and the false
    // return.
    TFinally off([&] { catalog.ExecSQL(QStringLiteral("SET NOEXEC OFF")); });
    try {
        catalog.ExecSQL(QStringLiteral("SELECT (") + JoinedValue(lines) + u')');
    } catch (const Exception &) {
        return false;
    }
    return true;
}

// Both queries take the catalog's connection only when a DataModule exists.
TDataGenerator::TDataGenerator(TObjectCatalog &catalog, TColParamsList &columns)
    : m_catalog(catalog)
    , m_columns(columns)
{
    qryExec = new TdvSQLQuery;
    qryMaster = new TdvSQLQuery;
    if (catalog.DataModule) {
        qryExec->setConnection(catalog.DataModule->Connection);
        qryMaster->setConnection(catalog.DataModule->Connection);
    }
    qryMaster->setParamCheck(false);
    // Returns empty text for an index outside m_links, a link table found empty, or a cursor that
    // is closed or at its end; otherwise the field of the cursor's current row.
    m_sources.LinkValue = [this](int query, int field) -> QString {
        if (query < 0 || query >= int(m_links.size()) || m_links[size_t(query)]->empty)
            return {};
        TdvSQLQuery &q = *m_links[size_t(query)]->query;
        if (!q.active() || q.eof())
            return {};
        return q.field(field).asString();
    };
    // Reads the current row of the parent cursor opened by OpenMaster.
    m_sources.ParentValue = [this](const QString &column) {
        return qryMaster->fieldByName(column).asString();
    };
}

TDataGenerator::~TDataGenerator()
{
    // The link cursors are closed before the two queries are deleted.
    CloseLinkQueries();
    delete qryExec;
    delete qryMaster;
}

// The name is "datagen_" plus the table plus a ten-digit time stamp. It is cut before the first
// character that takes the ANSI byte count past 128: 127 one-byte characters followed by a
// two-byte one reach 129, so 127 characters are kept.
QString TDataGenerator::TrialTableName(const QString &table, const QDateTime &now)
{
    const QString name = QStringLiteral("datagen_") + table + now.toString(QStringLiteral("MMddHHmmss"));
    int bytes = 0;
    int i = 0;
    for (; i < name.size(); ++i) {
        bytes += AnsiCharBytes(name.at(i));
        if (bytes > 128)
            break;
    }
    return BracketName(name.left(i), true);
}

// With Order empty, m_order is rebuilt as 0..n-1. Positions in the returned vector number the
// ":COL" parameters, so MakeInsertSQL, PrepareRun and SetRowParams must see the same order within
// a run.
const std::vector<int> &TDataGenerator::ListOrder()
{
    if (!Order.empty())
        return Order;
    m_order.resize(m_columns.size());
    std::iota(m_order.begin(), m_order.end(), 0);
    return m_order;
}

QString TDataGenerator::MakeInsertSQL(const QString &target)
{
    QString sql = QStringLiteral("insert into ")
                  + (target.isEmpty() ? BracketName(Schema) + u'.' + BracketName(Table) : target)
                  + u'(';
    const std::vector<int> &order = ListOrder();
    QStringList names;
    QStringList values;
    // pos advances over skipped IDENTITY and fixed columns too, so parameter numbers follow list
    // position: with position 0 IDENTITY, the first parameter is ":COL1".
    for (size_t pos = 0; pos < order.size(); ++pos) {
        TColParams &c = m_columns.at(size_t(order[pos]));
        if (c.SetType == stIdentity)
            continue;
        names << BracketName(c.ColumnName);
        if (c.SetType == stFixed) {
            values << FixedValueSQL(c);
            continue;
        }
        values << QStringLiteral(":COL") + QString::number(pos);
        if (c.SetType == stTemplate) {
            // A file that cannot be read ends the reading for this column.
            if (!c.Temp1.isEmpty() && !ReadWordFile(c.Temp1, c.Words1))
                continue;
            if (!c.Temp2.isEmpty())
                ReadWordFile(c.Temp2, c.Words2);
        }
    }
    return sql + names.join(QStringLiteral(", ")) + QStringLiteral(") values (")
           + values.join(QStringLiteral(", ")) + u')';
}

// Groups the link columns by bracketed owner and table, and gives each group one SELECT of its
// columns.
void TDataGenerator::OpenLinkQueries()
{
    CloseLinkQueries();
    QStringList keys;
    QList<QStringList> fields;
    for (TColParams &c : m_columns) {
        if (c.SetType != stLink)
            continue;
        const QString key = TrimBlanks(c.LinkOwner).isEmpty()
                                ? BracketName(c.LinkTable)
                                : BracketName(c.LinkOwner) + u'.' + BracketName(c.LinkTable);
        qsizetype index = keys.indexOf(key);
        if (index < 0) {
            keys << key;
            fields << QStringList();
            index = keys.size() - 1;
        }
        // Two columns linking to the same table's A and B get (0, 0) and (0, 1): query index, then
        // field index within that SELECT. The records in m_columns are changed in place.
        c.LinkQueryIndex = int(index);
        c.LinkFieldIndex = int(fields[index].size());
        fields[index] << BracketName(c.LinkColumn);
    }
    for (qsizetype i = 0; i < keys.size(); ++i) {
        auto link = std::make_unique<LinkQuery>();
        link->query = std::make_unique<TdvSQLQuery>();
        link->query->setConnection(m_catalog.DataModule->Connection);
        link->query->setParamCheck(false);
        link->query->setSQL(m_catalog.UseDatabaseSQL(Database) + QStringLiteral("SELECT ")
                            + fields[i].join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + keys[i]);
        TdvSQLQuery *query = link->query.get();
        m_links.push_back(std::move(link));
        query->open();
    }
}

// Runs once per row. Each draw is 0..19: 0 keeps the current row, 1 moves one row and draws again,
// and 2..19 move one row and stop. A cursor that ran past its end, or that is closed, is reopened
// at its first row.
void TDataGenerator::MoveLinkQueries()
{
    for (const auto &link : m_links) {
        if (link->empty)
            continue;
        TdvSQLQuery &q = *link->query;
        while (q.active() && !q.eof()) {
            const int t = Rnd().Random(20);
            if (t == 0)
                break;
            q.next();
            if (t != 1)
                break;
        }
        if (q.eof() || !q.active()) {
            q.close();
            q.open();
            // Set only after a reopen returns no rows; from then on the loop skips this cursor.
            if (q.eof())
                link->empty = true;
        }
    }
}

// Close errors are swallowed so that the destructor and the run cleanups always get as far as
// clearing the list.
void TDataGenerator::CloseLinkQueries()
{
    for (const auto &link : m_links) {
        try {
            link->query->close();
        } catch (const Exception &) {
        }
    }
    m_links.clear();
}

// An injected Random wins. Otherwise the run's source is made on first use and kept until
// PrepareRun resets it, so every draw of one run comes from one seeded sequence.
TDataGenRandom &TDataGenerator::Rnd()
{
    if (Random)
        return *Random;
    if (!m_runRandom)
        m_runRandom = std::make_shared<TDataGenRandom>();
    return *m_runRandom;
}

void TDataGenerator::SetRowParams(int n)
{
    // Moved first, so that rule 9 values of this row are read from the new cursor rows.
    MoveLinkQueries();
    const std::vector<int> &order = ListOrder();
    for (size_t pos = 0; pos < order.size(); ++pos) {
        const TColParams &c = m_columns.at(size_t(order[pos]));
        if (c.SetType == stFixed || c.SetType == stIdentity)
            continue;
        const TRowValue v = ColumnValue(c, n, Rnd(), m_sources);
        // Falls back to a lookup by name when no parameter was found for this position, as when
        // SetRowParams is called outside a prepared run.
        Param &p = pos < m_rowParams.size() && m_rowParams[pos]
                       ? *m_rowParams[pos]
                       : qryExec->paramByName(QStringLiteral("COL") + QString::number(pos));
        switch (v.kind) {
        case TRowValue::Null:
            // A NULL is bound with integer type; text and date values set their own types.
            p.setDataType(FieldType::Integer);
            p.setNull();
            break;
        case TRowValue::Text:
            p.setAsWideString(v.text);
            break;
        case TRowValue::DateTime:
            p.setAsDateTime(v.dateTime);
            break;
        }
    }
}

void TDataGenerator::Log(const QString &line)
{
    if (Hooks.Log)
        Hooks.Log(line);
}

bool TDataGenerator::EscapeNow()
{
    return Hooks.Escape ? Hooks.Escape() : EscapePressed();
}

int TDataGenerator::CommitInterval() const
{
    // A CommitEvery of 0 or more overrides the option; 0 means no commit points, only the final
    // commit.
    return CommitEvery >= 0 ? CommitEvery : AppOption.DataGenCommit;
}

// A commit point: the rows so far are committed and the rest runs in a new transaction, so
// that an Escape rolls back only what followed.
void TDataGenerator::Commit()
{
    TdvSQLConnection *connection = m_catalog.DataModule->Connection;
    if (connection->inTransaction())
        connection->commit(connection->TransDesc);
    connection->startTransaction(connection->TransDesc);
}

// When the connection reports no transaction, any transaction still open on the server is rolled
// back by SQL.
void TDataGenerator::Rollback()
{
    TdvSQLConnection *connection = m_catalog.DataModule->Connection;
    if (connection->inTransaction())
        connection->rollback(connection->TransDesc);
    else
        m_catalog.ExecSQL(QStringLiteral("IF @@TRANCOUNT > 0 ROLLBACK"));
}

// Rows before the last commit point stay; only the rows after it are undone.
void TDataGenerator::Interrupt()
{
    Rollback();
    Log(QString());
    Log(QStringLiteral("処理を中断しました。"));
    Log(QString());
    Log(QStringLiteral("データ作成処理が終了しました。"));
}

void TDataGenerator::OpenMaster()
{
    qryMaster->close();
    qryMaster->setSQL(m_catalog.UseDatabaseSQL(Database) + QStringLiteral("SELECT * FROM ")
                      + BracketName(Settings.MasterOwner) + u'.' + BracketName(Settings.MasterTable));
    qryMaster->open();
}

// Returns true only when the row was inserted, and m_count counts only those rows, so commit
// points count inserted rows. EAbort is rethrown and leaves the run.
bool TDataGenerator::ExecuteRow(int n, bool &stop)
{
    SetRowParams(n);
    try {
        qryExec->execSQL();
    } catch (const EAbort &) {
        throw;
    } catch (const EDatabaseError &e) {
        // Escape cancelled the row: the loop's poll that follows stops the run.
        if (e.cancelled() && EscapeNow())
            return false;
        ReportRowError(e, stop);
        return false;
    } catch (const Exception &e) {
        ReportRowError(e, stop);
        return false;
    }
    ++m_count;
    return true;
}

void TDataGenerator::ReportRowError(const Exception &e, bool &stop)
{
    // Every line of the message is logged, also after "以降のエラーを無視する" was checked; from then on no
    // prompt follows.
    for (const QString &part : e.message().split(QRegularExpression(QStringLiteral("\r\n|\n"))))
        Log(part);
    if (m_ignoreErrors)
        return;
    bool ignore = false;
    const bool goOn = Hooks.AskContinue ? Hooks.AskContinue(ignore)
                                        : MessageDlgWithChecks(ErrorPrompt, MB_ICONWARNING | MB_YESNO,
                                                               {TCheckEntry{IgnoreLater, &ignore}})
                                              == IDYES;
    if (ignore)
        m_ignoreErrors = true;
    if (!goOn)
        stop = true;
}

// With an interval of 1000 this commits when the count reaches 1000, 2000, and so on; an interval
// of 0 never commits here.
void TDataGenerator::CommitIfDue()
{
    const int every = CommitInterval();
    if (m_count > 0 && every != 0 && m_count % every == 0) {
        Commit();
        Log(QString::number(m_count) + QStringLiteral(" 件のデータを確定"));
    }
}

void TDataGenerator::CommitRest()
{
    const int every = CommitInterval();
    TdvSQLConnection *connection = m_catalog.DataModule->Connection;
    // The run's transaction ends here; after a commit point it holds nothing.
    if (connection->inTransaction())
        connection->commit(connection->TransDesc);
    // Logs only a count not just logged by a commit point: with 1000 per commit, 2500 rows are
    // logged here, 2000 are not.
    if (m_count > 0 && (every == 0 || m_count % every != 0))
        Log(QString::number(m_count) + QStringLiteral(" 件のデータを確定"));
}

void TDataGenerator::PrepareRun(const QString &target, bool withUse)
{
    // Cleared so that each run without an injected source draws from a freshly seeded one.
    m_runRandom.reset();
    qryExec->close();
    // The stored parameter pointers belong to the old statement, so they are dropped before its
    // text is replaced.
    m_rowParams.clear();
    qryExec->setSQL((withUse ? m_catalog.UseDatabaseSQL(Database) : QString()) + MakeInsertSQL(target));
    // The parameter of each list position, found once for the whole run.
    const std::vector<int> &order = ListOrder();
    std::vector<Param *> params(order.size(), nullptr);
    for (size_t pos = 0; pos < order.size(); ++pos) {
        const uint8_t rule = m_columns.at(size_t(order[pos])).SetType;
        if (rule != stFixed && rule != stIdentity)
            params[pos] = &qryExec->paramByName(QStringLiteral("COL") + QString::number(pos));
    }
    m_rowParams = std::move(params);
    OpenLinkQueries();
}

void TDataGenerator::Run()
{
    TdvSQLConnection *connection = m_catalog.DataModule->Connection;
    // Failing to start the run's transaction is ignored; the run then goes on with whatever the
    // connection does.
    CommitOpenTransaction(connection);
    try {
        if (!connection->inTransaction())
            connection->startTransaction(connection->TransDesc);
    } catch (const Exception &) {
    }
    m_count = 0;
    m_ignoreErrors = false;
    // The run ends without a transaction of its own; the option AutoTran opens the next.
    TFinally end([connection] { StartAutoTransaction(connection); });
    if (Settings.Mode == 1)
        GenerateForMaster();
    else
        GenerateNormal();
}

void TDataGenerator::GenerateNormal()
{
    TdvEscapeWatch watch;
    TWaitCursor wait;
    // Finished and closing the link cursors happen on every exit, Escape and exceptions included.
    TFinally closing([this] {
        if (Hooks.Finished)
            Hooks.Finished();
        CloseLinkQueries();
    });
    if (Hooks.ClearLog)
        Hooks.ClearLog();
    Log(QStringLiteral("SQL 文の生成中..."));
    PrepareRun(QString(), true);
    Log(QStringLiteral("データ生成開始"));
    if (Hooks.Progress)
        Hooks.Progress(0, 0);
    for (int n = 0; n < Settings.Count; ++n) {
        if (EscapeNow()) {
            Interrupt();
            return;
        }
        bool stop = false;
        // After an error answered with "no", stop breaks the loop and CommitRest still commits the
        // rows inserted so far.
        ExecuteRow(n, stop);
        if (stop)
            break;
        CommitIfDue();
    }
    CommitRest();
    Log(QString());
    Log(QStringLiteral("データ作成処理が終了しました。"));
}

void TDataGenerator::GenerateForMaster()
{
    TdvEscapeWatch watch;
    TWaitCursor wait;
    TFinally closing([this] {
        if (Hooks.Finished)
            Hooks.Finished();
        CloseLinkQueries();
        qryMaster->close();
    });
    Log(QStringLiteral("SQL 文の生成中..."));
    PrepareRun(QString(), true);
    Log(QStringLiteral("データ生成開始"));
    if (Hooks.Progress)
        Hooks.Progress(0, 0);
    OpenMaster();
    bool stop = false;
    for (;;) {
        if (qryMaster->eof() || stop) {
            qryMaster->close();
            CommitRest();
            Log(QString());
            Log(QStringLiteral("データ作成処理が終了しました。"));
            return;
        }
        if (EscapeNow()) {
            Interrupt();
            qryMaster->close();
            return;
        }
        // Each parent row gets between CountFrom and CountTo child rows. Past CountFrom, row i
        // ends the series with chance 1/(CountTo - i + 2): with CountFrom 1 and CountTo 3, row 1
        // is always inserted, row 2 stops with 1/3 and row 3 with 1/2.
        for (int i = 1; i <= Settings.CountTo; ++i) {
            if (i > Settings.CountFrom && Rnd().Random(Settings.CountTo - i + 2) == 0)
                break;
            // n restarts at 0 for every parent row, so row-number-based rules start over per
            // parent. Escape is polled only between parent rows.
            ExecuteRow(i - 1, stop);
            CommitIfDue();
            if (stop)
                break;
        }
        qryMaster->next();
    }
}

void TDataGenerator::RunTest(const std::function<void(const QString &selectSQL)> &show)
{
    TdvEscapeWatch watch;
    const QString use = m_catalog.UseDatabaseSQL(Database);
    const QString t = TrialTableName(Table, QDateTime::currentDateTime());
    // An empty copy of the target: its columns, no rows.
    try {
        // Copies the target's columns with no rows. A failure here is ignored and surfaces when
        // the inserts fail.
        m_catalog.ExecSQL(use + QStringLiteral("select top 0 * into ") + t + QStringLiteral(" from ")
                          + BracketName(Schema) + u'.' + BracketName(Table));
    } catch (const Exception &) {
    }
    bool failed = true;
    TFinally drop([&] {
        if (failed) // the first error is the one shown
            m_catalog.ExecSQL(use + QStringLiteral("drop table ") + t);
    });
    PrepareRun(t, true);
    if (Settings.Mode == 1) {
        if (Hooks.Progress)
            Hooks.Progress(0, 0);
        OpenMaster();
        int k = 0;
        // k counts only inserted rows across all parent rows, and stops the trial at TrialRows.
        while (!qryMaster->eof() && k < TrialRows && !EscapeNow()) {
            for (int j = 0; j < Settings.CountTo; ++j) {
                // Same stopping chance as GenerateForMaster, written with j = i - 1.
                if (j + 1 > Settings.CountFrom && Rnd().Random(Settings.CountTo - j + 1) == 0)
                    break;
                SetRowParams(j);
                try {
                    qryExec->execSQL();
                } catch (const EAbort &) {
                    throw;
                } catch (const Exception &e) {
                    if (Hooks.ShowError)
                        Hooks.ShowError(e.message());
                    else
                        ShowMessageBox(e.message(), MB_OK);
                    // A failed trial row is shown and skipped; the series for this parent row goes
                    // on.
                    continue;
                }
                if (++k >= TrialRows)
                    break;
            }
            qryMaster->next();
        }
        qryMaster->close();
    } else {
        for (int n = 0; n < Settings.Count && n < TrialRows; ++n) {
            SetRowParams(n);
            // In normal mode a row error leaves RunTest, and the guard drops the scratch table.
            qryExec->execSQL();
        }
    }
    if (show)
        show(use + QStringLiteral("select * from ") + t);
    // Cleared before the explicit drop, so that a failing drop is not followed by a second one
    // from the guard.
    failed = false;
    m_catalog.ExecSQL(use + QStringLiteral("drop table ") + t);
}
