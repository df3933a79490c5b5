/*
 * Splits a batch's tokens into statements and rewrites one T-SQL data statement into SQLite text
 * in a single left-to-right walk. statementEnd scans at parenthesis depth 0 for ";" or a word that
 * starts another statement. It makes exceptions for words that still belong to the current one: an
 * INSERT's source, a set operator's SELECT, a trigger's ON INSERT and an UPDATE's SET. rewrite
 * runs rewriteWith twice. The first pass collects the aliases written after table names, and the
 * second pass receives them so that a bare alias is not resolved as a table. The walk keeps stacks
 * indexed by parenthesis depth: whether a FROM list is open, a pending TOP count, and the function
 * that owns each parenthesis.
 */
#include "tsqlrewrite.h"

#include <QHash>
#include <QSet>

namespace sample::tsql {

namespace {

// Word tokens only; strings, symbols and quoted names give an empty text, so keyword comparisons
// on them never match.
QString lower(const Token &t)
{
    return t.type == Token::Word ? t.text.toLower() : QString();
}

// At depth 0 each of these words ends the statement before it in statementEnd; rewriteWith also
// uses the set so that such a word after a table name is not taken as an alias.
const QSet<QString> &statementWords()
{
    static const QSet<QString> words = {
        "begin", "commit", "rollback", "save",    "use",   "print",    "if",     "declare",
        "while", "return", "go",       "waitfor", "raiserror", "create", "alter", "drop",
        "truncate", "grant", "revoke", "deny",    "exec",  "execute",  "set"};
    return words;
}

// T-SQL functions under the name SQLite knows them by.
const QHash<QString, QString> &renamedFunctions()
{
    // Only words directly followed by "(" outside a table position get renamed, so a column that
    // happens to be called substring is left alone.
    static const QHash<QString, QString> names = {
        {"isnull", "ifnull"}, {"substring", "substr"}, {"nchar", "char"}};
    return names;
}

} // namespace

// For example a"b becomes "a""b", which SQLite reads back as the identifier a"b.
QString quoteName(const QString &name)
{
    QString s = name;
    s.replace('"', "\"\"");
    return '"' + s + '"';
}

qsizetype statementEnd(const QList<Token> &tokens, qsizetype start)
{
    // A start past the end gives tokens.size(), the same answer as a statement that runs to the
    // end of the batch.
    if (start >= tokens.size())
        return tokens.size();
    // The verb decides which later words still belong to it: INSERT may take one SELECT, VALUES or
    // EXEC as its source, and UPDATE may take one SET.
    const QString verb = lower(tokens[start]);
    int depth = 0;
    bool sawSet = false;
    bool insertHasSource = false;
    // Scanning from start + 1 keeps the verb itself from ending the statement and makes tokens[i -
    // 1] always valid.
    for (qsizetype i = start + 1; i < tokens.size(); ++i) {
        const Token &t = tokens[i];
        if (t.isSymbol("(")) {
            ++depth;
            continue;
        }
        if (t.isSymbol(")")) {
            --depth;
            continue;
        }
        // Everything inside parentheses belongs to the statement, so a subquery's SELECT or a
        // nested keyword never ends it.
        if (depth > 0)
            continue;
        if (t.isSymbol(";"))
            return i;
        if (t.type != Token::Word)
            continue;
        const QString w = t.text.toLower();
        const QString prev = lower(tokens[i - 1]);
        if (w == "insert" || w == "update" || w == "delete") {
            // A verb after ON, FOR, AFTER or OF is part of a trigger definition, as in "after
            // insert", not a new statement.
            if (prev != "on" && prev != "for" && prev != "after" && prev != "of")
                return i;
        } else if (w == "select") {
            // In "insert into t select ..." the first SELECT is the source; a second SELECT at
            // depth 0 ends the statement.
            if (verb == "insert" && !insertHasSource) {
                insertHasSource = true;
                continue;
            }
            // "select 1 union all select 2" stays one statement because the second SELECT follows
            // ALL.
            if (prev == "union" || prev == "all" || prev == "except" || prev == "intersect")
                continue;
            return i;
        } else if (w == "values" && verb == "insert") {
            // Once VALUES is seen, a later SELECT ends the INSERT: "insert into t values (1)
            // select 2" splits before select.
            insertHasSource = true;
        } else if ((w == "exec" || w == "execute") && verb == "insert" && !insertHasSource) {
            insertHasSource = true;
        } else if (w == "set" && verb == "update" && !sawSet) {
            // Only the first SET belongs to the UPDATE; a second SET starts a SET statement.
            sawSet = true;
        } else if (statementWords().contains(w)) {
            return i;
        }
    }
    return tokens.size();
}

namespace {

// One pass; `aliases` are the table aliases of the statement, which never name a store
// table, and `found` collects them.
Rewritten rewriteWith(const QList<Token> &tokens, qsizetype begin, qsizetype end,
                      const Resolver &resolve, const QSet<QString> &aliases,
                      QSet<QString> *found)
{
    Rewritten r;
    if (begin >= end || tokens[begin].type != Token::Word) {
        r.error = "not a data statement";
        return r;
    }
    r.verb = tokens[begin].text.toLower();
    if (r.verb != "select" && r.verb != "insert" && r.verb != "update" && r.verb != "delete") {
        r.error = "not a data statement";
        return r;
    }

    // The pieces are joined by single spaces at the end, so adjacent tokens never run together and
    // extra spaces are harmless to SQLite.
    QStringList out;
    int depth = 0;
    // Entry 0 is the outer query; each "(" pushes one entry and each ")" pops one, so a subquery's
    // FROM list and TOP never leak into the enclosing query.
    QList<bool> fromActive = {false};
    QList<QString> limits = {QString()};   // a TOP per parenthesis depth, as LIMIT
    QList<QString> callNames = {QString()}; // the function each open parenthesis belongs to
    bool lastWasText = false;               // the last operand written is a string
    bool afterTable = false;                // a table name (or its alias) was just written
    QString prevWord;                       // lower case of the previous source token

    // Lookahead is bounded by end, not by the whole token list, so a following statement is never
    // read.
    auto at = [&](qsizetype k) -> const Token * { return k < end ? &tokens[k] : nullptr; };
    // The partly built r is returned with error set; callers must test error before using sql.
    auto fail = [&](const QString &why) {
        r.error = why;
        return r;
    };

    for (qsizetype i = begin; i < end; ++i) {
        const Token &t = tokens[i];
        const Token *next = at(i + 1);
        const bool tableWord = prevWord == "from" || prevWord == "join" || prevWord == "into"
                               || prevWord == "update"
                               || (prevWord == "delete" && i == begin + 1);
        bool wroteText = false;
        bool wroteTable = false;

        // SQLite requires FROM after DELETE and INTO after INSERT, which T-SQL lets the writer
        // omit, so they are added here. prevWord is set as if they had been read, so the next name
        // is in table position.
        if (i == begin) {
            out << t.text;
            if (r.verb == "delete" && !(next && next->isWord("from")))
                out << "from";
            if (r.verb == "insert" && !(next && next->isWord("into")))
                out << "into";
            if (r.verb == "delete")
                prevWord = "from";
            else if (r.verb == "insert")
                prevWord = "into";
            else
                prevWord = r.verb;
            if (r.verb == "update" && next && next->isWord("top"))
                return fail("UPDATE TOP is not supported");
            if (r.verb == "delete" && next && next->isWord("top"))
                return fail("DELETE TOP is not supported");
            // Only SELECT falls through to the TOP handling; the other verbs resume with the next
            // token.
            if (r.verb == "select") {
                // fall through to the TOP handling below
            } else {
                continue;
            }
        }

        // This also handles SELECTs inside subqueries. "select top 5 a from t" becomes "select a
        // from t limit 5", and in "(select top (1) x from u)" the limit is written just before the
        // ")".
        if (t.isWord("select")) {
            if (i != begin)
                out << t.text;
            qsizetype k = i + 1;
            while (k < end && (tokens[k].isWord("distinct") || tokens[k].isWord("all")))
                out << tokens[k++].text;
            if (k < end && tokens[k].isWord("top")) {
                ++k;
                QString count;
                if (k < end && tokens[k].isSymbol("(")) {
                    if (k + 2 < end && tokens[k + 1].type == Token::Number
                        && tokens[k + 2].isSymbol(")")) {
                        count = tokens[k + 1].text;
                        k += 3;
                    }
                } else if (k < end && tokens[k].type == Token::Number) {
                    count = tokens[k].text;
                    ++k;
                }
                // A missing count, such as "top @n", or a decimal count such as "1.5" is refused.
                if (count.isEmpty() || count.contains('.'))
                    return fail("TOP needs a whole number");
                if (k < end && (tokens[k].isWord("percent") || tokens[k].isWord("with")))
                    return fail("TOP PERCENT and WITH TIES are not supported");
                limits[depth] = count;
            }
            fromActive[depth] = false;
            prevWord = "select";
            // k is the first token after SELECT, DISTINCT/ALL and TOP; the loop's ++i resumes
            // there.
            i = k - 1;
            continue;
        }

        switch (t.type) {
        case Token::String:
        case Token::NString: {
            // The literal is written in single quotes with inner quotes doubled; an N'...' string
            // loses its N prefix, since SQLite has one string type.
            QString v = t.text;
            v.replace('\'', "''");
            out << '\'' + v + '\'';
            wroteText = true;
            break;
        }
        case Token::Binary: {
            // An SQLite blob literal needs an even digit count, so an odd text gets a leading
            // zero: "ABC" becomes X'0ABC'.
            const QString hex = t.text.size() % 2 ? '0' + t.text : t.text;
            out << "X'" + hex + '\'';
            break;
        }
        case Token::Number:
            out << t.text;
            break;
        case Token::Variable: {
            // Only these four system variables are mapped to functions; any other @variable fails
            // the statement.
            const QString v = t.text.toLower();
            if (v == "@@identity")
                out << "scope_identity()";
            else if (v == "@@rowcount")
                out << "changes()";
            else if (v == "@@trancount")
                out << "dvs_trancount()";
            else if (v == "@@spid")
                out << "dvs_spid()";
            else
                return fail("variables are not supported");
            break;
        }
        case Token::Symbol:
            if (t.isSymbol("(")) {
                // "(max)" after a type name: SQLite takes the type without a length.
                if (next && next->isWord("max") && at(i + 2) && at(i + 2)->isSymbol(")")) {
                    i += 2;
                    break;
                }
                // callNames records the word before "(": after "char" it is "char", and after
                // FROM, or at the start of a clause, it is that keyword.
                ++depth;
                fromActive << false;
                limits << QString();
                callNames << (prevWord.isEmpty() ? QString() : prevWord);
                out << "(";
            } else if (t.isSymbol(")")) {
                if (depth == 0)
                    return fail("unbalanced parentheses");
                // A TOP taken at this depth is written as LIMIT just inside the closing
                // parenthesis, ending that subquery.
                if (!limits[depth].isEmpty())
                    out << "limit" << limits[depth];
                const QString call = callNames.takeLast();
                fromActive.removeLast();
                limits.removeLast();
                --depth;
                out << ")";
                // The result of char(...) or nchar(...) counts as text, so a "+" right after it
                // becomes concatenation.
                wroteText = call == "char" || call == "nchar";
            } else if (t.isSymbol("+")) {
                // "+" becomes "||" when the operand before it is text or when a string or a
                // char/nchar call follows: "'a' + b" gives "'a' || b", "b + 'x'" gives "b || 'x'",
                // and "a + 1" stays addition.
                const bool textNext
                    = next
                      && (next->type == Token::String || next->type == Token::NString
                          || ((next->isWord("char") || next->isWord("nchar")) && at(i + 2)
                              && at(i + 2)->isSymbol("(")));
                out << (lastWasText || textNext ? "||" : "+");
            } else if (t.isSymbol("!<")) {
                out << ">=";
            } else if (t.isSymbol("!>")) {
                out << "<=";
            } else if (t.isSymbol("{")) {
                // The ODBC escape {escape 'c'} of a LIKE.
                if (next && next->isWord("escape") && at(i + 2)
                    && at(i + 2)->type == Token::String && at(i + 3) && at(i + 3)->isSymbol("}")) {
                    QString v = at(i + 2)->text;
                    v.replace('\'', "''");
                    out << "escape" << '\'' + v + '\'';
                    // Skips the escape word, the string and the "}", so "{escape '\'}" is written
                    // as escape '\'.
                    i += 3;
                } else {
                    return fail("ODBC escapes are not supported");
                }
            } else if (t.isSymbol(",")) {
                out << ",";
            } else {
                out << t.text;
            }
            break;
        case Token::Word:
        case Token::Quoted: {
            // w is empty for a Quoted token, so the keyword checks below only match unquoted
            // words.
            const QString w = lower(t);
            // COLLATE database_default (or any collation): texts compare as the store's
            // default collation does.
            if (w == "collate" && t.type == Token::Word && next && next->isName()) {
                // The collation name is dropped together with COLLATE.
                ++i;
                break;
            }
            // A table hint: WITH (NOLOCK) after a table name or its alias.
            if (w == "with" && afterTable && next && next->isSymbol("(")) {
                // d counts nested parentheses until the hint's ")" closes. Without a closing ")" k
                // reaches end, and so does the walk. wroteTable stays true after the hint.
                int d = 0;
                qsizetype k = i + 1;
                for (; k < end; ++k) {
                    if (tokens[k].isSymbol("("))
                        ++d;
                    else if (tokens[k].isSymbol(")") && --d == 0)
                        break;
                }
                i = k;
                wroteTable = true;
                break;
            }
            // A word followed by "(" outside a table position is written as a function call.
            // prevWord becomes its name so that the "(" branch records it in callNames.
            if (t.type == Token::Word && next && next->isSymbol("(") && !tableWord) {
                out << renamedFunctions().value(w, t.text);
                prevWord = w;
                lastWasText = false;
                continue;
            }
            // While FROM is active at this depth, a name after "," is a table, as in "from a, b".
            if (w == "from")
                fromActive[depth] = true;
            else if (w == "where" || w == "group" || w == "order" || w == "having" || w == "on"
                     || w == "union" || w == "except" || w == "intersect" || w == "option"
                     || w == "set" || w == "values")
                fromActive[depth] = false;
            // A TOP at this depth would put LIMIT after the whole compound query, so it is
            // refused.
            if (w == "union" || w == "except" || w == "intersect") {
                if (!limits[depth].isEmpty())
                    return fail("TOP in a UNION is not supported");
            }
            // A dotted name: db.schema.table, schema.table, table, each perhaps with a column.
            QStringList parts{t.text};
            QList<bool> quoted{t.type == Token::Quoted};
            qsizetype k = i + 1;
            // "db..t" yields an empty middle part marked unquoted; gathering stops at a "." that
            // is not followed by a name.
            while (k + 1 < end && tokens[k].isSymbol(".")) {
                if (tokens[k + 1].isName()) {
                    parts << tokens[k + 1].text;
                    quoted << (tokens[k + 1].type == Token::Quoted);
                    k += 2;
                } else if (tokens[k + 1].isSymbol(".") && k + 2 < end && tokens[k + 2].isName()) {
                    parts << QString() << tokens[k + 2].text;
                    quoted << false << (tokens[k + 2].type == Token::Quoted);
                    k += 3;
                } else {
                    break;
                }
            }
            // A "." still pending after the name, as in "t.*", makes a single name a qualifier
            // that may name a table.
            const bool qualifier = k < end && tokens[k].isSymbol(".");
            const bool tablePosition
                = tableWord || (prevWord == "," && fromActive[depth]);
            const int n = int(parts.size());
            bool resolved = false;
            // Longest prefix first, at most three parts, leaving at most one trailing column part.
            // For "dbo.t.c" (n = 3) it tries all three parts as a table, then "dbo.t" with ".c"
            // appended; one part is skipped because two would remain.
            for (int len = std::min(n, 3); len >= 1 && !resolved; --len) {
                if (n - len > 1)
                    continue;
                const bool whole = len == n;
                // A lone word that is neither in table position nor a qualifier is a column or
                // keyword and is never resolved.
                if (whole && n == 1 && !tablePosition && !qualifier)
                    continue;
                // An alias used as a qualifier or column is never resolved, so "k.id" keeps k even
                // when a table k exists; in table position the name is still resolved.
                if (len == 1 && !(whole && tablePosition) && aliases.contains(parts[0].toLower()))
                    continue;
                const std::optional<QString> name
                    = resolve(parts.mid(0, len), whole && tablePosition);
                if (!name)
                    continue;
                QString text = *name;
                // The trailing column part keeps its quoting, in SQLite's double quotes if it was
                // bracketed.
                for (int p = len; p < n; ++p)
                    text += '.' + (quoted[p] ? quoteName(parts[p]) : parts[p]);
                out << text;
                r.objects << *name;
                // The first object written right after INTO is the INSERT target.
                if (r.verb == "insert" && r.insertTarget.isEmpty() && prevWord == "into")
                    r.insertTarget = *name;
                resolved = true;
                // Only a whole name that resolved counts as a table for the hint and alias rules;
                // "t.c" resolved through t does not.
                wroteTable = whole;
            }
            if (!resolved) {
                QStringList written;
                for (int p = 0; p < n; ++p)
                    written << (quoted[p] ? quoteName(parts[p]) : parts[p]);
                out << written.join('.');
                // An alias right after a table keeps the hint rule going.
                static const QSet<QString> clauses = {"where", "order", "group", "join", "on",
                                                      "inner", "left", "right", "cross",
                                                      "full", "outer", "as"};
                // A bare word right after a table is its alias unless it is a statement or clause
                // word. In "from t k where" k is collected and where is not; after "as" afterTable
                // stays on, so the word that follows is collected.
                wroteTable = afterTable && n == 1 && t.type == Token::Word
                             && !statementWords().contains(w) && !clauses.contains(w);
                if (afterTable && w == "as")
                    wroteTable = true;
                else if (wroteTable && found)
                    found->insert(w);
            }
            i = k - 1;
            // A dotted name leaves prevWord as "name", which matches no keyword test.
            prevWord = n == 1 ? w : QString("name");
            lastWasText = false;
            afterTable = wroteTable;
            continue;
        }
        }
        // After a symbol prevWord is that symbol, which the "," rule of a FROM list relies on; any
        // other operand becomes "value".
        prevWord = t.type == Token::Symbol ? t.text : QString("value");
        lastWasText = wroteText;
        afterTable = wroteTable;
    }
    if (depth != 0)
        return fail("unbalanced parentheses");
    // A TOP of the outer query goes at the very end as LIMIT.
    if (!limits[0].isEmpty())
        out << "limit" << limits[0];
    r.sql = out.join(' ');
    return r;
}

} // namespace

Rewritten rewrite(const QList<Token> &tokens, qsizetype begin, qsizetype end,
                  const Resolver &resolve)
{
    // Aliases may be used before they are declared ("select k.id from t k"): a first pass
    // finds them, a second leaves them alone where a table of the same name exists.
    QSet<QString> aliases;
    Rewritten first = rewriteWith(tokens, begin, end, resolve, {}, &aliases);
    // Without aliases the second pass would produce the same output as the first, so the first
    // result is returned.
    if (aliases.isEmpty() || !first.error.isEmpty())
        return first;
    return rewriteWith(tokens, begin, end, resolve, aliases, nullptr);
}

} // namespace sample::tsql
