#pragma once
// A small FreeTDS db-lib client for the sample server tests: runs batches and RPCs and gives
// back every result set, message, row count and return value as text.

#include <QList>
#include <QString>
#include <QStringList>

#include <sybdb.h>
#include <sybfront.h>

// db-lib's SUCCEED and FAIL collide with GoogleTest's macros of the same names.
inline constexpr RETCODE kDbSucceed = SUCCEED;
inline constexpr RETCODE kDbFail = FAIL;

struct ClientMessage
{
    int number = 0;
    int severity = 0;
    int state = 0;
    QString text;
    QString procedure;
    int line = 0;
};

struct ClientResult
{
    QStringList columns;
    QList<int> types; // db-lib column types
    QList<QStringList> rows;
};

struct Outcome
{
    bool ok = true; // false when the statement failed or the connection broke
    QList<ClientResult> sets;
    QList<qint64> counts; // DBCOUNT after each result set or statement (-1: none)
    QList<ClientMessage> messages;
    bool hasReturnStatus = false;
    int returnStatus = 0;
    QList<QPair<QString, QString>> outputs;
};

// NULL is read as this text, told apart from the empty string.
inline const QString kNull = QStringLiteral("<NULL>");

class DbClient
{
public:
    DbClient() = default;
    ~DbClient();
    DbClient(const DbClient &) = delete;
    DbClient &operator=(const DbClient &) = delete;

    // Connects to 127.0.0.1:port; false with the messages of the failure in lastMessages().
    bool connect(quint16 port, const QString &user = "sa", const QString &password = "sa",
                 const QString &database = {}, int packetSize = 0);
    void close();
    DBPROCESS *proc() const { return proc_; }

    Outcome exec(const QString &sql);
    // Sends the batch without waiting for the answer (to cancel it).
    bool send(const QString &sql);
    bool cancel();
    // Sends the RPC built with dbrpcinit/dbrpcparam and reads its answer.
    Outcome rpc();
    // Reads the answer of the request last sent.
    Outcome results();

    QList<ClientMessage> lastMessages() const;
    QStringList lastErrors() const; // client-side (db-lib) error texts

    static QString cell(DBPROCESS *proc, int column);

private:
    DBPROCESS *proc_ = nullptr;
};
