#pragma once
// T-SQL text for the embedded store: tokens, the end of one statement in a batch, and the
// rewrite of a SELECT, INSERT, UPDATE or DELETE into the SQLite dialect (TOP n, N'...',
// [names], 0x... binary, string "+", @@IDENTITY, {escape '...'}, the store's table names).

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace sample::tsql {

struct Token
{
    enum Type {
        Word,     // keyword, identifier or function name as written
        Quoted,   // [name] or "name": text is the name itself
        String,   // '...': text is the value
        NString,  // N'...': text is the value
        Number,   // 12, 1.5, 2e3
        Binary,   // 0x...: text is the hex digits
        Variable, // @x, @@identity
        Symbol,   // operators and punctuation
    };
    Type type = Symbol;
    QString text;
    qsizetype begin = 0; // position in the source text
    qsizetype end = 0;

    bool isWord(const char *word) const;
    bool isSymbol(const char *symbol) const { return type == Symbol && text == QLatin1String(symbol); }
    bool isName() const { return type == Word || type == Quoted; }
};

// The tokens of text[from, to); comments are dropped. An unterminated literal, name or
// comment ends the text.
QList<Token> tokenize(const QString &text, qsizetype from = 0, qsizetype to = -1);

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
