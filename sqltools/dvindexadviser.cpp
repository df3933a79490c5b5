/*
 * Rule helpers of the index adviser that need no window, each working on plain strings. Names read
 * from statements and plan rows pass through EraseStr, so brackets, double quotes and a trailing
 * ";" never reach the candidates. Candidate indexes come from rotating a table's condition columns
 * and naming them with the first free "idx_" name. Plan costs are compared as rounded micro-units
 * before the test report is written.
 */
#include "dvindexadviser.h"

#include "core/dvparse.h"
#include "core/dvtext.h"
#include "tables/rexplan.h"

#include <cmath>

int CountDots(const QString &text)
{
    return int(text.count(u'.'));
}

QString ExtractDQuote(const QString &text)
{
    return UnquoteIdentifier(text);
}

QString EraseStr(const QString &text)
{
    QString result = text;
    // The ";" is chopped first so that a text such as "t"; can still be unquoted; brackets are
    // removed after the unquoting.
    if (result.endsWith(u';'))
        result.chop(1);
    if (result.startsWith(u'"'))
        result = ExtractDQuote(result);
    result.remove(u'[');
    result.remove(u']');
    return result;
}

QStringList PlanObjectNames(const QString &argument)
{
    QStringList names;
    // For "OBJECT:([db].[dbo].[t].[ix])" the names are db, dbo, t and ix.
    qsizetype open = argument.indexOf(u'[');
    if (open < 0)
        return names;
    qsizetype close = argument.indexOf(u']', open);
    const qsizetype paren = argument.indexOf(u')');
    // Names are taken only while their "]" lies before the first ")", and at most four of them.
    while (close >= 0 && (paren < 0 || paren > close) && names.size() < 4) {
        names << argument.mid(open + 1, close - open - 1);
        // The next name is assumed to start two characters after "]", past the "." between names.
        open = close + 2; // past "]."
        close = open < argument.size() ? argument.indexOf(u']', open) : -1;
    }
    return names;
}

bool PlanIndexOf(const QString &argument, const QString &chosenDatabase,
                 const std::function<QString(const QString &)> &defaultSchema, TdvIndexList &index)
{
    const QStringList names = PlanObjectNames(argument);
    // A single name falls to default: that name is the index, in the chosen database and its
    // default schema.
    switch (names.size()) {
    case 0:
        return false;
    case 4:
    case 3:
        index.Database = names[0];
        index.Owner = names[1];
        break;
    case 2:
        index.Database = chosenDatabase;
        index.Owner = names[0];
        break;
    default:
        index.Database = chosenDatabase;
        index.Owner = defaultSchema(chosenDatabase);
        break;
    }
    index.IndexName = names.constLast();
    return true;
}

TdvTableReference SplitTableReference(const QString &reference, const QString &chosenDatabase,
                                      const std::function<QString(const QString &)> &defaultSchema)
{
    TdvTableReference parts;
    const QStringList pieces = reference.split(u'.');
    // More than two dots also fall to default, so the whole text becomes the table name.
    switch (CountDots(reference)) {
    case 2:
        parts = {pieces[0], pieces[1], pieces[2]};
        break;
    case 1:
        parts = {chosenDatabase, pieces[0], pieces[1]};
        break;
    default:
        parts = {chosenDatabase, defaultSchema(chosenDatabase), reference};
        break;
    }
    return {EraseStr(parts.Database), EraseStr(parts.Owner), EraseStr(parts.Table)};
}

QList<TdvNewIndexList> ConditionTokens(const QStringList &where)
{
    QList<TdvNewIndexList> tokens;
    int group = 0;
    for (const QString &token : where) {
        const QStringList pieces = token.split(u'.');
        TdvNewIndexList entry;
        // The qualifier is the part just before the column: "a.b" gives a, "s.t.c" gives t, and
        // "d.s.t.c" gives t. A token without dots, or with more than three, is a column with an
        // empty qualifier.
        switch (CountDots(token)) {
        case 1:
            entry.TableName = pieces[0];
            entry.ColumnName = pieces[1];
            break;
        case 2:
            entry.TableName = pieces[1];
            entry.ColumnName = pieces[2];
            break;
        case 3:
            entry.TableName = pieces[2];
            entry.ColumnName = pieces[3];
            break;
        default:
            entry.ColumnName = token;
            break;
        }
        entry.TableName = EraseStr(entry.TableName);
        entry.ColumnName = EraseStr(entry.ColumnName);
        // The group is raised before it is stored, so the "OR" token itself is an entry of the new
        // group.
        if (token.compare(QLatin1String("OR"), Qt::CaseInsensitive) == 0)
            ++group;
        entry.GroupNo = group;
        tokens << entry;
    }
    return tokens;
}

QList<QStringList> RotatedCandidates(const QStringList &columns, int limit)
{
    QList<QStringList> candidates;
    const qsizetype n = columns.size();
    // Width is at least 1 and at most n, so a limit of 0 gives one-column candidates and no
    // columns give none. For a, b, c with limit 2 the candidates are [a,b], [b,c], [c,a].
    const qsizetype width = std::min<qsizetype>(std::max(limit, 1), n);
    for (qsizetype k = 0; k < n; ++k) {
        QStringList candidate;
        for (qsizetype i = 0; i < width; ++i)
            candidate << columns[(k + i) % n];
        candidates << candidate;
    }
    return candidates;
}

QString CandidateIndexName(const QString &table, const std::function<bool(const QString &)> &taken)
{
    QString name = QStringLiteral("idx_") + table;
    // The numbers start at 2: idx_t, then idx_t2, idx_t3 and so on.
    for (int number = 2; taken(name); ++number)
        name = QStringLiteral("idx_") + table + QString::number(number);
    return name;
}

QString TableNodeText(const QString &reference, const TdvTableReference &parts)
{
    const int dots = CountDots(reference);
    if (dots >= 2)
        return parts.Database + u'.' + parts.Owner + u'.' + parts.Table;
    if (dots == 0)
        return parts.Table;
    return parts.Owner + u'.' + parts.Table;
}

int ColumnLimitOf(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

QString DropIndexSQL(int serverVersion, const QString &owner, const QString &table,
                     const QString &index)
{
    // The "ON table" form is used from version 9 on; earlier servers get the three-part index
    // name.
    if (serverVersion >= 9)
        return QStringLiteral("DROP INDEX ") + BracketName(index, true) + QStringLiteral(" ON ")
               + BracketName(owner, true) + u'.' + BracketName(table, true);
    return QStringLiteral("DROP INDEX ") + BracketName(owner, true) + u'.'
           + BracketName(table, true) + u'.' + BracketName(index, true);
}

namespace {

qint64 Micros(const QString &cost)
{
    bool ok = false;
    const double value = cost.trimmed().toDouble(&ok);
    // The cost is rounded to whole millionths, so "0.0032831" becomes 3283; unreadable text counts
    // as 0.
    return ok ? std::llround(value * 1e6) : 0;
}

} // namespace

QString CostDifferenceText(const QString &before, const QString &after)
{
    // A positive d means the plan got cheaper. With before 0.5 and after 0.25, d is 250000 and the
    // text is "-" plus CostText of "0.250000".
    const qint64 d = Micros(before) - Micros(after);
    if (d == 0)
        return QStringLiteral(" ±0");
    const QString amount = TfraExplan::CostText(QString::number(double(std::llabs(d)) / 1e6, 'f', 6));
    return (d > 0 ? QStringLiteral("-") : QStringLiteral("+")) + amount;
}

QString CostTestResultText(const QString &before, const QString &after)
{
    const QString crlf = QStringLiteral("\r\n");
    // The report's lines are separated by CRLF.
    return QStringLiteral("              【テスト結果】              \r\n\r\n[インデックス作成前]　　")
           + before + crlf + QStringLiteral("[インデックス作成後]　　") + after + crlf
           + QStringLiteral("----------------------------") + crlf
           + QStringLiteral("[　 　 　結果      　] 　") + CostDifferenceText(before, after) + crlf
           + crlf + QStringLiteral("※単位：コスト　(実行計画より算出します。") + crlf
           + QStringLiteral("コストが少ないほど処理時間は早くなります。)");
}
