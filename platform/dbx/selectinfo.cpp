/*
 * Reads a T-SQL text as tokens and fills a SelectInfo. Leading semicolons and "use" statements are
 * skipped, then SELECT, ALL or DISTINCT and TOP are stepped over. The select list is split at
 * top-level commas into items parsed by parseItem, and FROM must name one dotted table. The rest
 * of the statement is scanned at parenthesis depth zero for words that make the rows unchangeable,
 * and each item is then checked against the table's name or alias with namesTable. readOnly keeps
 * only the first reason, so the order of the checks decides which reason is reported, and parsing
 * stops early wherever no table can be found.
 */
#include "platform/dbx/selectinfo.h"

#include "platform/dbx/tsqltokens.h"

#include <QSet>
#include <QStringList>

namespace {

using tsql::Token;

// Words that end a select item or a FROM name, so that a name following them is not taken as an
// alias. They are matched without regard to case, and only tokens of type Word can match.
bool isClauseWord(const Token &t)
{
    static const QSet<QString> words = {
        "where", "order", "group",  "having", "union", "except", "intersect", "option",
        "for",   "join",  "inner",  "left",   "right", "full",   "cross",     "outer",
        "with",  "on",    "compute", "into",  "apply", "select", "from"};
    return t.type == Token::Word && words.contains(t.text.toLower());
}

// Words that begin a statement. In the tail after FROM, any of them at depth zero counts as a
// second statement.
bool startsStatement(const Token &t)
{
    static const QSet<QString> words = {"select", "insert", "update", "delete", "use",
                                        "set",    "exec",   "execute", "declare", "if",
                                        "begin",  "commit", "rollback", "print", "create",
                                        "alter",  "drop",   "truncate", "waitfor"};
    return t.type == Token::Word && words.contains(t.text.toLower());
}

// A dotted name from tokens[i]: its parts ("db..t" gives an empty middle part); i moves past it.
QStringList dottedName(const QList<Token> &t, qsizetype &i, qsizetype end)
{
    QStringList parts;
    if (i >= end || !t[i].isName())
        return parts;
    parts << t[i++].text;
    // Each step needs a dot and a name, or two dots and a name. For example, tokens db . . t give
    // parts db, empty, t and move i by four in all. A dot not followed by a name is left unread:
    // for t . * the loop stops with i on the dot.
    while (i + 1 < end && t[i].isSymbol(".")) {
        if (t[i + 1].isName()) {
            parts << t[i + 1].text;
            i += 2;
        } else if (t[i + 1].isSymbol(".") && i + 2 < end && t[i + 2].isName()) {
            parts << QString() << t[i + 2].text;
            i += 3;
        } else {
            break;
        }
    }
    return parts;
}

// One select item as parseItem sees it. expression marks anything that is not a plain, qualified
// or star column, so the caller can make the rows read-only.
struct ParsedItem
{
    SelectItem item;
    QStringList qualifier; // parts before the column or "*"
    bool expression = false;
};

// Parses tokens [a, b) of one item. It accepts *, qualifier.*, and a dotted column of up to four
// parts with an optional alias. The alias may be given by "alias =", by AS, or by a following name
// or string. Anything else, including a function call or an empty range, comes back as an
// expression.
ParsedItem parseItem(const QList<Token> &t, qsizetype a, qsizetype b)
{
    ParsedItem p;
    if (b - a == 1 && t[a].isSymbol("*")) {
        p.item.star = true;
        return p;
    }
    QString alias;
    // alias = column
    if (b - a >= 3 && t[a].isName() && t[a + 1].isSymbol("=")) {
        alias = t[a].text;
        a += 2;
    }
    qsizetype i = a;
    QStringList parts = dottedName(t, i, b);
    // An empty middle part (db..t.c) or more than four parts is not taken as a column.
    if (parts.isEmpty() || parts.size() > 4 || parts.contains(QString())) {
        p.expression = true;
        return p;
    }
    // For q.* dottedName stopped on the dot, so exactly the dot and the star must remain. A star
    // is not accepted after "alias =".
    if (i + 2 == b && t[i].isSymbol(".") && t[i + 1].isSymbol("*") && alias.isEmpty()) {
        p.item.star = true;
        p.qualifier = parts;
        return p;
    }
    if (i < b && t[i].isSymbol("(")) {
        p.expression = true; // a function call
        return p;
    }
    // AS is optional. The alias may be a name or a string literal, but a clause word such as FROM
    // or WHERE cannot be one.
    if (i < b && t[i].isWord("as"))
        ++i;
    if (i < b && alias.isEmpty() && (t[i].isName() || t[i].type == Token::String)
        && !isClauseWord(t[i])) {
        alias = t[i].text;
        ++i;
    }
    // Leftover tokens make the item an expression. For example, "a + b" stops at the plus sign.
    if (i != b) {
        p.expression = true;
        return p;
    }
    // The last part is the column and the rest is the qualifier. For example, "dbo.t.c AS x" gives
    // column c, field x and qualifier dbo, t.
    p.item.column = parts.takeLast();
    p.item.field = alias.isEmpty() ? p.item.column : alias;
    p.qualifier = parts;
    return p;
}

// Whether a column's qualifier names the table (by its alias or the last parts of its name).
bool namesTable(const QStringList &qualifier, const QStringList &table, const QString &alias)
{
    // An unqualified column belongs to the only table.
    if (qualifier.isEmpty())
        return true;
    // When the table has an alias, only that alias matches. The table's own name is then refused
    // as a qualifier.
    if (qualifier.size() == 1 && !alias.isEmpty()
        && qualifier[0].compare(alias, Qt::CaseInsensitive) == 0)
        return true;
    if (!alias.isEmpty() || qualifier.size() > table.size())
        return false;
    // The qualifier is compared with the table's last parts, without regard to case. For example,
    // t or dbo.t both match table db.dbo.t, and an empty qualifier part matches any part.
    const QStringList tail = table.mid(table.size() - qualifier.size());
    for (int k = 0; k < qualifier.size(); ++k)
        if (!qualifier[k].isEmpty() && qualifier[k].compare(tail[k], Qt::CaseInsensitive) != 0)
            return false;
    return true;
}

} // namespace

SelectInfo analyzeSelect(const QString &sql)
{
    SelectInfo info;
    const QList<Token> t = tsql::tokenize(sql);
    const qsizetype n = t.size();
    // Only the first reason is kept, so earlier checks win over later ones.
    auto readOnly = [&](const QString &why) {
        if (info.readOnlyReason.isEmpty())
            info.readOnlyReason = why;
    };
    qsizetype i = 0;
    // The name of the last leading "use" wins.
    while (i < n) {
        if (t[i].isSymbol(";")) {
            ++i;
        } else if (t[i].isWord("use") && i + 1 < n && t[i + 1].isName()) {
            info.useDatabase = t[i + 1].text;
            i += 2;
        } else {
            break;
        }
    }
    if (i >= n || !t[i].isWord("select")) {
        readOnly(QStringLiteral("SELECT 文ではありません"));
        return info;
    }
    ++i;
    // ALL is skipped with no reason given. Only DISTINCT sets one.
    while (i < n && (t[i].isWord("all") || t[i].isWord("distinct"))) {
        if (t[i].isWord("distinct"))
            readOnly(QStringLiteral("DISTINCT"));
        ++i;
    }
    // TOP is skipped along with its count (one token, or a parenthesized expression up to its
    // matching bracket) and the optional PERCENT and WITH TIES. It does not make the rows
    // read-only.
    if (i < n && t[i].isWord("top")) {
        ++i;
        if (i < n && t[i].isSymbol("(")) {
            int depth = 0;
            for (; i < n; ++i) {
                if (t[i].isSymbol("("))
                    ++depth;
                else if (t[i].isSymbol(")") && --depth == 0)
                    break;
            }
        }
        ++i;
        if (i < n && t[i].isWord("percent"))
            ++i;
        if (i + 1 < n && t[i].isWord("with") && t[i + 1].isWord("ties"))
            i += 2;
    }

    // The select list, up to FROM.
    QList<ParsedItem> items;
    // Items are split at commas outside parentheses. FROM, INTO or a semicolon ends both the last
    // item and the list.
    int depth = 0;
    qsizetype itemStart = i;
    for (; i < n; ++i) {
        if (t[i].isSymbol("(")) {
            ++depth;
        } else if (t[i].isSymbol(")")) {
            --depth;
        } else if (depth == 0 && (t[i].isSymbol(",") || t[i].isWord("from")
                                  || t[i].isWord("into") || t[i].isSymbol(";"))) {
            items << parseItem(t, itemStart, i);
            itemStart = i + 1;
            if (!t[i].isSymbol(","))
                break;
        }
    }
    if (i >= n && itemStart < n)
        items << parseItem(t, itemStart, n);
    // A list ended by INTO gives the SELECT INTO reason. Ending at a semicolon or at the end of
    // the text gives the no-table reason.
    if (i >= n || !t[i].isWord("from")) {
        readOnly(i < n && t[i].isWord("into") ? QStringLiteral("SELECT INTO")
                                              : QStringLiteral("表がありません"));
        return info;
    }
    ++i;

    // FROM: one table or view.
    if (i < n && t[i].isSymbol("(")) {
        readOnly(QStringLiteral("副問い合わせ"));
        return info;
    }
    const QStringList table = dottedName(t, i, n);
    // The name must have one to three parts with a non-empty last part. A name followed by "(" is
    // refused like a function call.
    if (table.isEmpty() || table.size() > 3 || table.last().isEmpty()
        || (i < n && t[i].isSymbol("("))) {
        readOnly(QStringLiteral("表がありません"));
        return info;
    }
    QString alias;
    if (i < n && t[i].isWord("as"))
        ++i;
    if (i < n && t[i].isName() && !isClauseWord(t[i]))
        alias = t[i++].text;
    // Table hints in WITH ( ... ) are skipped up to their matching parenthesis.
    if (i + 1 < n && t[i].isWord("with") && t[i + 1].isSymbol("(")) {
        int d = 0;
        for (++i; i < n; ++i) {
            if (t[i].isSymbol("("))
                ++d;
            else if (t[i].isSymbol(")") && --d == 0)
                break;
        }
        ++i;
    }
    // Parts are mapped from the right. For example, db.dbo.t gives database db, schema dbo, name t
    // and nameParts 3, while a two-part name leaves database empty.
    info.hasTable = true;
    info.nameParts = int(table.size());
    info.name = table.last();
    if (table.size() >= 2)
        info.schema = table[table.size() - 2];
    if (table.size() == 3)
        info.database = table[0];

    // The rest of the statement.
    depth = 0;
    // Only depth zero counts, so words inside a parenthesized sub-query in WHERE are not flagged.
    for (; i < n; ++i) {
        const Token &tok = t[i];
        if (tok.isSymbol("(")) {
            ++depth;
            continue;
        }
        if (tok.isSymbol(")")) {
            --depth;
            continue;
        }
        if (depth > 0)
            continue;
        // A semicolon counts as a second statement only when tokens follow it, so a trailing one
        // is allowed. COMPUTE, FOR and INTO give their own word, upper-cased, as the reason.
        const QString w = tok.type == Token::Word ? tok.text.toLower() : QString();
        if (tok.isSymbol(","))
            readOnly(QStringLiteral("複数の表"));
        else if (w == "join" || w == "inner" || w == "left" || w == "right" || w == "full"
                 || w == "cross" || w == "outer" || w == "apply")
            readOnly(QStringLiteral("結合"));
        else if (w == "group" || w == "having")
            readOnly(QStringLiteral("GROUP BY"));
        else if (w == "union" || w == "except" || w == "intersect")
            readOnly(QStringLiteral("UNION"));
        else if (w == "compute" || w == "for" || w == "into")
            readOnly(tok.text.toUpper());
        else if (tok.isSymbol(";") ? i + 1 < n : startsStatement(tok))
            readOnly(QStringLiteral("複数の文"));
    }

    // Expression items and items qualified by another name are refused and left out of info.items.
    // Duplicate columns are compared without case: "a, A" is refused, yet the duplicate is still
    // added. Stars are kept without a column.
    QSet<QString> columns;
    for (const ParsedItem &p : items) {
        if (p.expression) {
            readOnly(QStringLiteral("式の列"));
            continue;
        }
        if (!namesTable(p.qualifier, table, alias)) {
            readOnly(QStringLiteral("結合"));
            continue;
        }
        if (!p.item.star) {
            const QString key = p.item.column.toLower();
            if (columns.contains(key))
                readOnly(QStringLiteral("同じ列が複数あります"));
            columns.insert(key);
        }
        info.items << p.item;
    }
    return info;
}
