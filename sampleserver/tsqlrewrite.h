#pragma once
// T-SQL text for the embedded store: the end of one statement in a batch and the rewrite of a
// SELECT, INSERT, UPDATE or DELETE into the SQLite dialect (TOP n, N'...', [names], 0x...
// binary, string "+", @@IDENTITY, {escape '...'}, the store's table names). The tokens are
// those the client reads too (platform/dbx/tsqltokens.h).

#include "platform/dbx/tsqltokens.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace sample::tsql {

using ::tsql::Token;
using ::tsql::tokenize;

// The first token after the statement that starts at tokens[start]: at ";" (not included) or
// where a further statement begins at parenthesis depth 0.
qsizetype statementEnd(const QList<Token> &tokens, qsizetype start);

// Finds a store object by the parts of its name as written (one to three, an empty part for
// "db..t"); tablePosition is true where only a table can stand (after FROM, JOIN, INTO...).
// Gives the object's name in SQLite, quoted.
using Resolver = std::function<std::optional<QString>(const QStringList &parts, bool tablePosition)>;

struct Rewritten
{
    QString sql;
    QStringList objects;  // the store objects named, SQLite names
    QString insertTarget; // the table of an INSERT
    QString verb;         // "select", "insert", "update" or "delete"
    QString error;        // not empty: the statement cannot be run by the store
};

Rewritten rewrite(const QList<Token> &tokens, qsizetype begin, qsizetype end,
                  const Resolver &resolve);

// An SQLite identifier: in double quotes, inner double quotes doubled.
QString quoteName(const QString &name);

} // namespace sample::tsql
