#pragma once
// A stand-in for SQL Server: a TDS 7.4 endpoint on the loopback interface that answers by
// ordered rules. Tests start it in-process; dvs-sampleserver runs it as a program.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace sample {

// A column: name and SQL Server type text as in a CREATE TABLE ("int", "nvarchar(50)",
// "decimal(18,4)", "datetime2(7)", "varbinary(max)", "bit", "uniqueidentifier", ...).
struct Column
{
    QString name;
    QString type;
};

// A value is a QVariant; an invalid/null QVariant is SQL NULL. Text as QString, binary as
// QByteArray (or a QString "0x..." in hex), numbers as qint64/double, exact decimals and money
// as QString ("123.4500"), dates as QDateTime/QDate/QTime or ISO text
// ("2024-01-02 03:04:05.1234567+09:00"; text keeps all seven fraction digits).
//
// Generated rows (generateRows > 0): row i, counted from 1, holds for each column
//   tinyint i % 256, smallint i % 32768, int i % 2^31, bigint i, bit i % 2;
//   decimal(p,s) i % 10^(p-s) + (i % 100) / 100 cut to the scale; money i + (i % 100) / 100,
//   smallmoney the same with i % 200000; float and real i + 0.5;
//   datetime, datetime2, datetimeoffset (+00:00) 2000-01-01 00:00:00 + i seconds,
//   smalldatetime + i minutes, date + i days, time 00:00:00 + (i % 86400) seconds;
//   character and text types Config::generatedText + i (cut to the length; narrow types take
//   the text's Latin-1 form); binary types i as four bytes,
//   high byte first; uniqueidentifier 00000000-0000-0000-0000-<i as 12 hex digits>;
//   xml <row i="i"/>; sql_variant the int i.
struct ResultSet
{
    QList<Column> columns;
    QList<QVariantList> rows;
    qint64 generateRows = 0; // > 0: N rows generated from the column types instead of `rows`
};

// severity > 10 is an error (ERROR token), else an informational message (INFO token).
struct Message
{
    int number = 0;
    int state = 1;
    int severity = 0;
    QString text;
    QString procedure;
    int line = 1;
    int position = -1; // sent after this many result sets of the answer; -1: after all of them
    // The line is where the rule's match (its first group, when it has one) begins in the
    // text the pattern was searched in, counted from 1, and "%1" in the text is that group:
    // one rule reports an error on whatever line the statement has it.
    bool lineOfMatch = false;
};

struct Answer
{
    QList<ResultSet> resultSets;
    QList<Message> messages;                 // in order, each at its position
    qint64 rowCount = -1;                    // DONE row count of a statement without result set
    QList<QPair<QString, QVariant>> outputs; // RPC output parameter values by name ("@x" or "x")
    std::optional<int> returnStatus;         // RPC (or EXEC) return status
    int delayMs = 0;                         // wait before answering (cancellable by ATTENTION)
    QString writeFile; // a small file the server writes when it gives the answer, where no file
                       // is yet and the folder exists ("%1": the pattern's first group), as a
                       // server writes a trace file it was asked for
};

struct Rule
{
    QString pattern;       // regular expression searched in the batch text (case-insensitive,
                           // dot matches newline) or in the RPC procedure name
    QString database;      // empty: any; else only when the session's database matches
    bool rpc = false;      // true: matches RPC requests by procedure name
    QList<Answer> answers; // a sequence: call k gets answers[min(k, size-1)]
    bool showplan = false; // true: matches only while the session has SET SHOWPLAN_ALL ON
};

struct Recorded
{
    int spid = 0;
    QString database; // the session's database when the request arrived
    QString kind;     // "batch" or "rpc"
    QString text;     // batch text, or the procedure name of an RPC
    QVariantList rpcParams;
    QStringList rpcParamNames;
};

// One successful or failed LOGIN7, as the client sent it.
struct Login
{
    int spid = 0;
    QString user;
    QString hostName;
    QString appName;
    QString database;
    int packetSize = 0;
    quint32 tdsVersion = 0;
    bool accepted = false;
};

// A table of the embedded store: its rows live in SQLite and every SELECT, INSERT, UPDATE or
// DELETE over it that no rule answers is really run (see README.md for what is rewritten).
// Types are written as in CREATE TABLE; `defaultValue`, check expressions and `generate`
// expressions are SQLite expressions (`generate` sees the row number as i, counted from 1).
struct TableColumn
{
    QString name;
    QString type;
    bool nullable = true;
    bool identity = false;     // numbered by the store when an INSERT leaves it out
    QString defaultValue;      // SQLite expression; empty: none
    QString generate;          // SQLite expression over i for generated rows; empty: as the
                               // generated rows of a result set
};

struct TableIndex
{
    QString name;
    QStringList columns;
    bool unique = false;
    bool primaryKey = false; // also unique
};

struct TableCheck
{
    QString name;
    QString expression; // SQLite expression over the columns
};

struct Table
{
    QString database;
    QString schema = "dbo";
    QString name;
    QList<TableColumn> columns;
    QList<TableIndex> indexes;
    QList<TableCheck> checks;
    QList<QVariantList> rows; // values as in result sets (see above)
    qint64 generateRows = 0;  // > 0: N rows more, generated with i from rows.size() + 1
};

// A view of the store: its SELECT is T-SQL, rewritten like any statement.
struct View
{
    QString database;
    QString schema = "dbo";
    QString name;
    QString select;
};

struct Config
{
    QString user = "sa";
    QString password = "sa";
    QString serverName = "SAMPLE";
    QString version = "9.00.3042.00"; // SERVERPROPERTY('productversion')
    QString defaultDatabase = "master";
    QStringList databases = {"master", "tempdb", "model", "msdb"};
    QString generatedText = "row "; // the text before the row number in generated text values
    // true: cancels (attention packets) are read and dropped, never acknowledged, as by a hung
    // server; the statement runs on to its end.
    bool ignoreCancel = false;
};

class SampleServer
{
public:
    explicit SampleServer(Config config = {});
    ~SampleServer(); // stops
    SampleServer(const SampleServer &) = delete;
    SampleServer &operator=(const SampleServer &) = delete;

    quint16 start(quint16 port = 0); // 0 = a free port; returns the port; throws on failure
    quint16 port() const;
    void stop();

    Config config() const;
    void setConfig(const Config &config);

    void addRule(Rule rule); // tried in the order added; throws on a bad pattern
    void loadRulesFromJson(const QString &path); // rules, and config parts; throws on errors
    void loadRulesFromJsonText(const QByteArray &json);
    void clearRules();

    // Tables and views of the embedded store; a table of the same name is replaced. The
    // store's catalog views (sys.objects, sys.columns, sys.indexes, sys.index_columns,
    // sys.types, sys.schemas and the older sysobjects, syscolumns, sysindexes, sysindexkeys,
    // systypes, sysusers) describe them. Throws std::invalid_argument on a bad definition.
    void addTable(const Table &table);
    void addView(const View &view);

    QList<Recorded> recorded() const; // every batch and RPC, in order, all sessions
    QList<Recorded> recorded(int spid) const;
    void clearRecorded();
    QList<Login> logins() const;
    // Called on the session's thread for every request as it is recorded.
    void setRequestListener(std::function<void(const Recorded &)> listener);

    void killAllConnections();   // drop every client socket (tests: server dies mid-result)
    int sessionCount() const;    // sessions currently connected
    int connectionCount() const; // connections accepted since the start

    struct Impl;

private:
    std::shared_ptr<Impl> d;
};

} // namespace sample
