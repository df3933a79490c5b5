// The analysis of the table access matrix: the literals of a statement made equal, the table
// a statement names, and the matrix rows of a statement's plan.
#include "fsqlcrud.h"

namespace {

bool IsAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool IsAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsNameChar(QChar c)
{
    // Characters that can continue a name are ASCII letters, digits, _, @, #, $ and anything above
    // 0x7F, so a keyword touching any of them counts as part of a longer name.
    return IsAsciiDigit(c) || IsAsciiLetter(c) || c == u'_' || c == u'@' || c == u'#'
           || c == u'$' || c.unicode() > 0x7F;
}

// The first occurrence of the keyword in the upper-case text as a word of its own; -1 when
// there is none.
qsizetype FindKeyword(const QString &upper, const QString &keyword)
{
    // Each hit is tested, and the search resumes one past it. Example: FROM in "SELECT FROMDATE
    // FROM T" first hits at 7, is followed by D, so the search goes on and returns 16.
    for (qsizetype at = upper.indexOf(keyword); at >= 0; at = upper.indexOf(keyword, at + 1)) {
        const qsizetype end = at + keyword.size();
        const bool before = at > 0 && IsNameChar(upper.at(at - 1));
        const bool after = end < upper.size() && IsNameChar(upper.at(end));
        if (!before && !after)
            return at;
    }
    return -1;
}

QString TrimLineBlanks(const QString &text)
{
    // Only space, tab, CR and LF count as blanks here.
    const auto blank = [](QChar c) {
        return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
    };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

const QString kInsert = QStringLiteral("INSERT");
const QString kCreateTable = QStringLiteral("CREATE TABLE");
const QString kUpdate = QStringLiteral("UPDATE");
const QString kDelete = QStringLiteral("DELETE");
const QString kSelect = QStringLiteral("SELECT");

} // namespace

void TfrmSQLCRUD::NormalizeLiterals(QString &text)
{
    enum State { Normal, Number, BlockComment, LineComment, String, QuotedName };
    State state = Normal;
    qsizetype mark = 0; // the first digit of a number, the opening quote of a string
    // A number from the mark up to `end` becomes one "0"; scanning goes on after it.
    const auto closeNumber = [&](qsizetype end) {
        // Example: with mark 10 and end 13 (digits 123), two characters are removed and the first
        // becomes "0"; the returned 11 is the character that ended the number, which the loop then
        // examines in Normal state.
        text.remove(mark + 1, end - mark - 1);
        text[mark] = u'0';
        return mark + 1;
    };
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (state == Number) {
            if (IsAsciiDigit(c))
                ++i;
            else {
                i = closeNumber(i);
                state = Normal;
            }
            continue;
        }
        // A surrogate pair is skipped whole, so neither half is taken for a quote or a digit.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            i += 2;
            continue;
        }
        const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
        switch (c.unicode()) {
        case u'\n':
        case u'\r':
            if (state == LineComment)
                state = Normal;
            break;
        case u'"':
            if (state == Normal)
                state = QuotedName;
            else if (state == QuotedName)
                state = Normal;
            break;
        case u'\'':
            if (state == Normal) {
                state = String;
                // The mark remembers where the string opens.
                mark = i;
            } else if (state == String) {
                // On the closing quote, everything between the quotes is removed, leaving two
                // quotes, and scanning resumes just after them. Example: N = 'abc' becomes N = ''.
                text.remove(mark + 1, i - mark - 1);
                i = mark + 2;
                state = Normal;
                continue;
            }
            break;
        case u'*':
            if (state == BlockComment && next == u'/') {
                state = Normal;
                i += 2;
                continue;
            }
            break;
        case u'-':
            if (state == Normal && next == u'-') {
                state = LineComment;
                i += 2;
                continue;
            }
            break;
        case u'/':
            if (state == Normal && next == u'*') {
                state = BlockComment;
                i += 2;
                continue;
            }
            break;
        default:
            // A number starts only in Normal state and not right after a letter or digit, so names
            // like T1 keep their digits and comments or quoted names keep theirs too. Example: 1.5
            // becomes 0.0, each digit run on its own.
            if (state == Normal && IsAsciiDigit(c)) {
                const QChar previous = i > 0 ? text.at(i - 1) : QChar();
                if (!IsAsciiDigit(previous) && !IsAsciiLetter(previous)) {
                    state = Number;
                    mark = i;
                }
            }
            break;
        }
        ++i;
    }
    // A number running to the end of the text is closed here.
    if (state == Number)
        closeNumber(text.size());
}

QString TfrmSQLCRUD::StatementTableName(const QString &statement, const QString &type)
{
    const QString upper = statement.toUpper();
    const QString keyword = type == kInsert        ? QStringLiteral("INTO")
                            : type == kCreateTable ? QStringLiteral("TABLE")
                            : type == kUpdate      ? kUpdate
                                                   : QStringLiteral("FROM");
    qsizetype at = FindKeyword(upper, keyword);
    qsizetype length = keyword.size();
    // If the keyword is missing, INSERT T ... or DELETE T ... names its table after the verb.
    if (at < 0 && (type == kInsert || type == kDelete)) {
        at = FindKeyword(upper, type);
        length = type.size();
    }
    if (at < 0)
        return QString();
    // The object's name: the last of its dotted parts, each bare (up to a blank or "("),
    // bracketed or quoted (a doubled closing character stands for itself).
    const QString rest = TrimLineBlanks(upper.mid(at + length));
    const auto ends = [](QChar c) {
        return c == u'\n' || c == u'\r' || c == u' ' || c == u'\t' || c == u'(' || c == u'.';
    };
    QString name;
    qsizetype k = 0;
    for (;;) {
        QString part;
        if (k < rest.size() && (rest.at(k) == u'[' || rest.at(k) == u'"')) {
            const QChar close = rest.at(k) == u'[' ? u']' : u'"';
            bool closed = false;
            for (++k; k < rest.size(); ++k) {
                if (rest.at(k) != close) {
                    part += rest.at(k);
                } else if (k + 1 < rest.size() && rest.at(k + 1) == close) {
                    part += close;
                    ++k;
                } else {
                    closed = true;
                    ++k;
                    break;
                }
            }
            // An unclosed bracket or quote gives no name.
            if (!closed)
                return QString();
        } else {
            while (k < rest.size() && !ends(rest.at(k)))
                part += rest.at(k++);
        }
        // Each part replaces the previous one, so only the last dotted part is kept. Example: FROM
        // DBO.[ORDER ITEMS] WHERE gives ORDER ITEMS.
        name = part;
        if (k >= rest.size() || rest.at(k) != u'.')
            break;
        ++k;
    }
    return name;
}

QList<TCrudRow> TfrmSQLCRUD::PlanMatrixRows(const QString &statement,
                                            const QList<TCrudPlanRow> &plan,
                                            const QStringList &selected)
{
    QList<TCrudRow> rows;
    const auto passes = [&selected](const QString &name) {
        // A name passes when it is non-empty and, if there is a selection, listed in it regardless
        // of case.
        return !name.isEmpty() && (selected.isEmpty() || selected.contains(name, Qt::CaseInsensitive));
    };
    const auto add = [&](const QString &name, int column, const QString &mark) {
        rows << TCrudRow{name, column, mark, statement};
    };
    // The Type of the first plan row is set only after that row is handled, so the first row
    // itself never adds an R mark.
    QString firstType;
    for (const TCrudPlanRow &row : plan) {
        const QString &type = row.Type;
        QString name = StatementTableName(statement, type);
        if (type == kInsert || type == kCreateTable) {
            if (passes(name))
                add(name, 0, QStringLiteral("*"));
        } else {
            // For other rows, a checked table written in brackets in the row's text replaces the
            // name; the test is case-sensitive, and the name is upper-cased.
            for (const QString &table : selected)
                if (row.StmtText.contains(u'[' + table + u']')) {
                    name = table.toUpper();
                    break;
                }
            // R marks need defined values on a row of a SELECT statement; a Table Scan operator
            // marks "F", any other "*".
            if (!row.DefinedValues.isEmpty() && firstType == kSelect && passes(name))
                add(name, 1,
                    row.PhysicalOp == QLatin1String("Table Scan") ? QStringLiteral("F")
                                                                   : QStringLiteral("*"));
            // UPDATE and DELETE rows add their mark in columns 2 and 3; one plan row can add both
            // an R row and a U or D row.
            if ((type == kUpdate || type == kDelete) && passes(name))
                add(name, type == kUpdate ? 2 : 3, QStringLiteral("*"));
        }
        if (firstType.isEmpty())
            firstType = type;
    }
    return rows;
}

bool TfrmSQLCRUD::IsShowplanLayout(const QStringList &columns)
{
    const auto named = [&columns](int index, const char *name) {
        return index < columns.size()
               && columns.at(index).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };
    // All four names must match, ignoring case, at positions 0, 4, 7 and 15; fewer than 16 columns
    // fail.
    return named(0, "StmtText") && named(4, "PhysicalOp") && named(7, "DefinedValues")
           && named(15, "Type");
}

void TfrmSQLCRUD::CollectStatement(QStringList &statements, QSet<QString> &seen, QString text,
                                   bool normalize)
{
    static const QStringList kinds{QStringLiteral("CREATE"), kSelect, kInsert, kUpdate, kDelete};
    // All five verbs have six letters, so the text must begin with one of them; leading blanks or
    // a comment before the verb drop the text.
    if (!kinds.contains(text.left(6).toUpper()))
        return;
    // WHERE is searched as a plain substring of the upper-case text.
    if (normalize && text.toUpper().contains(QLatin1String("WHERE")))
        NormalizeLiterals(text);
    // The key is case-folded: select * from t and SELECT * FROM T count once, and the first
    // spelling is kept.
    const QString key = text.toCaseFolded();
    if (seen.contains(key))
        return;
    seen.insert(key);
    statements << text;
}
