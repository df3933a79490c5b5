// The shared SQL statement parser: it takes one SELECT, INSERT, UPDATE, DELETE or CREATE VIEW
// statement apart into its select items, tables and clause lists. It is a single scan over
// the characters with a handful of keywords, not a grammar; its results are trimmed texts cut
// out of the statement.
#pragma once

#include "platform/exceptions.h"

#include <QString>
#include <QStringList>

#include <vector>

struct TdvParseItem
{
    QString Name;
    QString Value;
};

// An ordered name/value list.
class TdvParseList
{
public:
    TdvParseList() = default;

    int Count() const { return int(m_items.size()); }
    int Capacity() const { return m_capacity; }

    int Add(const QString &Name, const QString &Value);
    void Insert(int Index, const QString &Name, const QString &Value);
    QString GetName(int Index) const;
    QString GetValue(int Index) const;
    void SetName(int Index, const QString &Text);
    void SetValue(int Index, const QString &Text);
    void Clear();
    void SetCapacity(int NewCapacity);

private:
    void Grow();
    void check(int Index) const;

    std::vector<TdvParseItem> m_items;
    int m_capacity = 0;
};

// The parser's refusal, carrying the message that the caller handed in.
class ESQLParseError : public Exception
{
public:
    explicit ESQLParseError(const QString &Message)
        : Exception(Message)
    {}
};

// Statement kinds that ParseSQLStatement returns.
enum TdvStatementKind {
    skNone = 0,
    skSelect = 1,
    skInsert = 2,
    skUpdate = 3,
    skDelete = 4,
    skCreateView = 5,
};

// Drops the leading and then the trailing lines that are empty after trimming or begin, in
// upper case, with "REM" or "REMARK" as a word of their own; the other lines stay as they are.
void DropRemarkLines(QStringList &Lines);

// Removes REM lines at both ends, trims every line and removes "--" and "/* */" comments
// outside quotes. With CutAtSemicolon, the text ends before the first ";" outside quotes and
// comments.
void StripScriptComments(QStringList &Lines, bool CutAtSemicolon);

// Parses Text, appending to the result lists (the caller clears them). An empty ErrorMessage
// selects the tolerant form (code completion), which also parses every later statement of the
// text; otherwise refusals raise ESQLParseError with ErrorMessage. Returns the kind of the
// first statement found.
int ParseSQLStatement(const QString &Text, TdvParseList &Items, TdvParseList &Tables,
                      QString &ViewName, const QString &ErrorMessage, QStringList &Having,
                      QStringList &GroupBy, QStringList &Where, TdvParseList &OrderBy);

// A name as the catalog compares it: trailing ";" removed, quoted names unquoted, others
// upper-cased.
QString NormalizeIdentifier(const QString &Name);

// The text inside leading double quotes with doubled quotes made single; other names unchanged.
QString UnquoteIdentifier(const QString &Name);

// The lines of a failed batch that the SQL editor selects: from FirstLine to LastLine, or
// none (Valid false) when the user has a selection that must be left alone.
struct TdvErrorRange
{
    bool Valid = false;
    int FirstLine = 0;
    int LastLine = 0;
};
TdvErrorRange LocateSQLError(bool HasSelectedText, int LastLine, int FirstLine);
