// The statements the server answers by itself when no rule does: USE, SET, transactions and
// savepoints, PRINT, SELECT of session and server values, and the statements over the tables
// of the embedded store.

#include "session.h"

#include <QDateTime>
#include <QRegularExpression>

#include <functional>

namespace sample {

namespace {

// Case-insensitive so keywords match in any case; dot-matches-everything lets a block comment run
// across lines.
const auto kOpts
    = QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption;

// Blanks, semicolons and comments between statements.
const QRegularExpression &gapRe()
{
    static const QRegularExpression re(R"((?:\s+|;|--[^\n]*|/\*.*?\*/)*)", kOpts);
    return re;
}

// Returns the offset of the first character after the gap that starts at pos, or pos itself when
// there is no gap; e.g. "  -- c\nUSE x" from 0 gives the index of the U.
qsizetype skipGap(const QString &text, qsizetype pos)
{
    const auto m = gapRe().match(text, pos, QRegularExpression::NormalMatch,
                                 QRegularExpression::AnchorAtOffsetMatchOption);
    return m.hasMatch() ? m.capturedEnd() : pos;
}

// Strips a single pair of enclosing brackets or double quotes, and only when both ends match:
// "[t]" becomes t, while "[t" and "t]" are returned unchanged.
QString unbracket(QString name)
{
    if (name.size() >= 2
        && ((name.startsWith('[') && name.endsWith(']'))
            || (name.startsWith('"') && name.endsWith('"'))))
        name = name.mid(1, name.size() - 2);
    return name;
}

const QRegularExpression &useRe()
{
    // Group 1 is the database name: bracketed, double-quoted, or bare up to whitespace or a
    // semicolon. It is left wrapped, and switchDatabase unwraps it.
    static const QRegularExpression re(R"(use\s+(\[[^\]]+\]|"[^"]+"|[^\s;]+))", kOpts);
    return re;
}

// Lookahead appended to statement patterns so a match must end at whitespace, a semicolon or the
// end of the text, not partway through a longer word.
constexpr const char *kEnd = R"((?=[\s;]|$))";

// An empty copy of a store table, and dropping such a copy.
const QString kNamePart = R"((?:\[[^\]]+\]|[a-z_#][\w@#$]*))";

// SELECT TOP 0 * INTO target FROM source, with or without parentheses around the 0. Group 1 is the
// single-part target; group 2 is the source, with one to three parts.
const QRegularExpression &copyRe()
{
    static const QRegularExpression re(
        QStringLiteral(R"(select\s+top\s*\(?\s*0\s*\)?\s+\*\s+into\s+(%1)\s+from\s+(%1(?:\s*\.\s*%1){0,2}))")
                .arg(kNamePart)
            + kEnd,
        kOpts);
    return re;
}

const QRegularExpression &dropRe()
{
    // Group 1 is a one- to three-part table name, such as [db].dbo.t.
    static const QRegularExpression re(
        QStringLiteral(R"(drop\s+table\s+(%1(?:\s*\.\s*%1){0,2}))").arg(kNamePart) + kEnd, kOpts);
    return re;
}

// Splits a dotted name into unwrapped parts; a bracketed part may contain dots, so "[a.b].c" gives
// a.b and c.
QStringList nameParts(const QString &name)
{
    static const QRegularExpression partRe(QStringLiteral(R"(\[[^\]]+\]|[^.\s]+)"));
    QStringList parts;
    for (auto it = partRe.globalMatch(name); it.hasNext();)
        parts << unbracket(it.next().captured(0));
    return parts;
}

} // namespace

// Looks the name up case-insensitively in the configured databases and stores the configured
// spelling. On success, one Tokens event carries the database ENVCHANGE (new and old name) and an
// INFO 5701. An unknown name adds error 911 and leaves database_ as it was.
bool Session::switchDatabase(const QString &name, QList<Event> &events)
{
    const Config cfg = server_.configCopy();
    const QString wanted = unbracket(name);
    for (const QString &db : cfg.databases) {
        if (db.compare(wanted, Qt::CaseInsensitive) == 0) {
            Event e;
            e.tokens = envChange(1, db, database_);
            Message m;
            m.number = 5701;
            m.state = 1;
            m.text = QStringLiteral("Changed database context to '%1'.").arg(db);
            e.tokens += infoToken(m);
            events << e;
            // Assigned after envChange is built, so the old value sent is the database being left.
            database_ = db;
            return true;
        }
    }
    events << error(911, 16, 1,
                    QStringLiteral("Database '%1' does not exist. Make sure that the name is "
                                   "entered correctly.")
                        .arg(wanted));
    return false;
}

// Runs each USE at the start of the text immediately and returns the offset of the first statement
// that is not a USE. When one fails, it returns text.size() so that nothing is left to process;
// events from the USEs before it stay in the list.
qsizetype Session::leadingUse(const QString &text, QList<Event> &events, bool &failed)
{
    failed = false;
    qsizetype pos = skipGap(text, 0);
    for (;;) {
        const auto m = useRe().match(text, pos, QRegularExpression::NormalMatch,
                                     QRegularExpression::AnchorAtOffsetMatchOption);
        if (!m.hasMatch())
            return pos;
        if (!switchDatabase(m.captured(1), events)) {
            failed = true;
            return text.size();
        }
        pos = skipGap(text, m.capturedEnd());
    }
}

bool Session::builtins(const QString &text, QList<Event> &events)
{
    // A transaction or savepoint name; never one of the statements that may follow.
    static const QString name
        = R"((?:\s+(?!(?:select|insert|update|delete|set|begin|commit|rollback|save|use|print|if)\b)(\[[^\]]+\]|[a-z_@#][\w@#$]*)))";
    // SET TRANSACTION ISOLATION LEVEL matches with no captures, and options other than TEXTSIZE
    // and FMTONLY add no step, so they are accepted and ignored. In a list such as "SET a, b ON",
    // only the first option is captured.
    static const QRegularExpression setRe(
        QStringLiteral(
            R"(set\s+(?:transaction\s+isolation\s+level\s+(?:read\s+uncommitted|read\s+committed|repeatable\s+read|snapshot|serializable)|([a-z_]+)(?:\s*,\s*[a-z_]+)*\s+(on|off|-?\d+|N?'[^']*'|[a-z_0-9]+)))")
            + kEnd,
        kOpts);
    static const QRegularExpression beginRe(
        QStringLiteral(R"(begin\s+tran(?:saction)?%1?)").arg(name) + kEnd, kOpts);
    // Group 1 is COMMIT or ROLLBACK and group 2 the optional name; a leading IF @@TRANCOUNT > 0
    // makes the statement a no-op when no transaction is open.
    static const QRegularExpression endRe(
        QStringLiteral(
            R"((?:if\s+@@trancount\s*>\s*0\s+)?(commit|rollback)(?:\s+(?:tran(?:saction)?|work)%1?)?)")
                .arg(name)
            + kEnd,
        kOpts);
    static const QRegularExpression saveRe(
        QStringLiteral(R"(save\s+tran(?:saction)?%1)").arg(name) + kEnd, kOpts);
    // Inside the quotes, '' is the escaped form of a single quote.
    static const QRegularExpression printRe(R"(print\s+N?'((?:[^']|'')*)')", kOpts);
    // One select item, the same forms itemRe accepts, with an optional alias that may not be a
    // keyword that could begin the next statement.
    static const QString item
        = R"((?:@@[a-z_]+|[a-z_]+\s*\(\s*(?:N?'[^']*'\s*)?\)|current_user|system_user|session_user|user)(?:\s+(?:as\s+)?(?!(?:set|select|use|begin|commit|rollback|if|print|from)\b)(?:\[[^\]]*\]|[a-z_]\w*))?)";
    static const QRegularExpression selectRe(
        QStringLiteral("select\\s+(%1(?:\\s*,\\s*%1)*)").arg(item) + kEnd, kOpts);

    // Parse the whole batch first: when any part is not built in, nothing runs.
    QList<std::function<void()>> steps;
    const QString saved = database_;
    // Later copy, drop and store statements in the batch resolve names against this value. The
    // switch itself happens only when the USE step runs.
    QString parseDatabase = database_; // as the batch's USE statements leave it
    qsizetype pos = skipGap(text, 0);
    while (pos < text.size()) {
        auto at = [&](const QRegularExpression &re) {
            return re.match(text, pos, QRegularExpression::NormalMatch,
                            QRegularExpression::AnchorAtOffsetMatchOption);
        };
        QRegularExpressionMatch m;
        // Only the store statement branch sets stop, to the end of the statement it accepted;
        // every other branch advances past its regex match.
        qsizetype stop = -1;
        if ((m = at(setRe)).hasMatch()) {
            const QString option = m.captured(1).toLower();
            const QString value = m.captured(2);
            if (option == "textsize")
                steps << [this, value] {
                    const qint64 v = value.toLongLong();
                    // A zero, negative or non-numeric value gives 4096; e.g. SET TEXTSIZE -1
                    // leaves textSize_ at 4096.
                    textSize_ = v <= 0 ? 4096 : v;
                };
            else if (option == "fmtonly")
                steps << [this, value] {
                    // Any value other than ON, whatever its case, turns the option off.
                    fmtOnly_ = value.compare("on", Qt::CaseInsensitive) == 0;
                };
        } else if ((m = at(beginRe)).hasMatch()) {
            const QString tranName = unbracket(m.captured(1));
            // Steps capture events by reference; they all run before this method returns.
            steps << [this, &events, tranName] {
                // Only the outermost BEGIN sends a begin-transaction ENVCHANGE and records the
                // name; nested levels only raise the count. The id keeps the counter in the low 32
                // bits and the spid in the high 32: spid 52 with the third transaction gives (52
                // << 32) + 3, copied in host byte order.
                if (tranCount_++ == 0) {
                    tranName_ = tranName;
                    Event e;
                    const quint64 id = ++tranId_ + (quint64(spid_) << 32);
                    e.tokens
                        = envChangeBytes(8, QByteArray(reinterpret_cast<const char *>(&id), 8), {});
                    events << e;
                }
            };
        } else if ((m = at(endRe)).hasMatch()) {
            const bool conditional = m.captured(0).startsWith("if", Qt::CaseInsensitive);
            const bool commit = m.captured(1).compare("commit", Qt::CaseInsensitive) == 0;
            const QString tranName = unbracket(m.captured(2));
            steps << [this, &events, conditional, commit, tranName] {
                // With no open transaction, a plain COMMIT or ROLLBACK adds 3902 or 3903 and
                // changes nothing; the IF @@TRANCOUNT > 0 form adds nothing.
                if (tranCount_ == 0) {
                    if (!conditional)
                        events << error(commit ? 3902 : 3903, 16, 1,
                                        commit ? "The COMMIT TRANSACTION request has no "
                                                 "corresponding BEGIN TRANSACTION."
                                               : "The ROLLBACK TRANSACTION request has no "
                                                 "corresponding BEGIN TRANSACTION.");
                    return;
                }
                endTransaction(commit, tranName, events);
            };
        } else if ((m = at(saveRe)).hasMatch()) {
            const QString point = unbracket(m.captured(1));
            steps << [this, &events, point] {
                if (tranCount_ == 0) {
                    events << error(628, 16, 1,
                                    "Cannot issue SAVE TRANSACTION when there is no active "
                                    "transaction.");
                    return;
                }
                // Recorded both here and in the store, so that a later ROLLBACK to this name can
                // find it and undo back to it.
                savepoints_ << point;
                if (StoreSession *store = storeSession())
                    store->savepoint(point);
            };
        } else if ((m = at(useRe())).hasMatch()) {
            // parseDatabase is updated now so later statements in the batch see it. If the switch
            // fails when the step runs, database_ keeps its earlier value.
            const QString name = m.captured(1);
            parseDatabase = unbracket(name);
            steps << [this, &events, name] {
                switchDatabase(name, events);
            };
        } else if ((m = at(printRe)).hasMatch()) {
            const QString message = m.captured(1).replace("''", "'");
            steps << [&events, message] {
                Event e;
                e.kind = Event::Msg;
                e.message.text = message;
                e.message.state = 1;
                events << e;
            };
        } else if ((m = at(selectRe)).hasMatch() && [&] {
                       QList<Event> probe;
                       return builtinSelect(m.captured(1), probe);
                   }()) {
            const QString items = m.captured(1);
            steps << [this, &events, items] {
                builtinSelect(items, events);
            };
        } else if (DataStore *data = server_.storeIfAny();
                   data && (m = at(copyRe())).hasMatch()
                   && data->find(nameParts(m.captured(2)), parseDatabase)) {
            const QString target = unbracket(m.captured(1));
            const DataStore::ObjectPtr source = data->find(nameParts(m.captured(2)), parseDatabase);
            steps << [this, &events, data, source, target] {
                QString failure;
                if (!data->copyTableEmpty(source, database_, target, failure))
                    events << error(2714, 16, 6, failure);
                else {
                    Event e;
                    e.kind = Event::Count;
                    e.count = 0;
                    events << e;
                }
            };
        } else if (DataStore *data = server_.storeIfAny();
                   data && (m = at(dropRe())).hasMatch() && [&] {
                       const DataStore::ObjectPtr o = data->find(nameParts(m.captured(1)), parseDatabase);
                       return o && o->created;
                   }()) {
            const QStringList parts = nameParts(m.captured(1));
            steps << [this, &events, data, parts] {
                QString failure;
                if (!data->dropTable(parts, database_, failure))
                    events << error(3701, 11, 5, failure);
            };
        } else if (StoreSession *store = storeSession();
                   store && store->accepts(text, pos, parseDatabase, stop)) {
            // A statement over the tables of the embedded store.
            const QString statement = text.mid(pos, stop - pos);
            steps << [this, &events, statement] {
                runStoreStatement(statement, events);
            };
        } else {
            // A single unrecognised statement rejects the whole batch, and no step has run yet.
            return false;
        }
        pos = skipGap(text, stop >= 0 ? stop : m.capturedEnd());
    }
    database_ = saved;
    // runStoreStatement sets this when an error ends the batch; the steps after it are then
    // skipped.
    batchStopped_ = false;
    // Called only when a store session already exists; this line never creates one.
    if (store_)
        store_->beginBatch();
    for (const auto &step : steps) {
        if (batchStopped_)
            break;
        step();
    }
    return true;
}

// ROLLBACK with a name searches the savepoints, newest first and case-insensitively. A match keeps
// the savepoints up to and including it, rolls the store back to it and leaves the count
// unchanged. Otherwise the name must equal the outermost transaction's name, or error 6401 is
// added. A name on COMMIT is ignored.
bool Session::endTransaction(bool commit, const QString &name, QList<Event> &events)
{
    if (!commit && !name.isEmpty()) {
        for (qsizetype i = savepoints_.size() - 1; i >= 0; --i) {
            if (savepoints_[i].compare(name, Qt::CaseInsensitive) != 0)
                continue;
            // Back to the savepoint: the transaction stays open.
            savepoints_.resize(i + 1);
            if (StoreSession *store = storeSession())
                store->rollbackTo(name);
            return true;
        }
        if (name.compare(tranName_, Qt::CaseInsensitive) != 0) {
            events << error(6401, 16, 1,
                            QStringLiteral("Cannot roll back %1. No transaction or savepoint of "
                                           "that name was found.")
                                .arg(name));
            return false;
        }
    }
    // COMMIT closes one level and ROLLBACK closes all of them. With a count of 2, COMMIT leaves 1
    // and returns with no event, while ROLLBACK drops to 0.
    tranCount_ = commit ? tranCount_ - 1 : 0;
    if (tranCount_ > 0)
        return true;
    if (StoreSession *store = storeSession()) {
        if (commit)
            store->commit();
        else
            store->rollback();
    }
    savepoints_.clear();
    tranName_.clear();
    Event e;
    const quint64 id = tranId_ + (quint64(spid_) << 32);
    // The commit (9) or rollback (10) ENVCHANGE carries, as its old value, the same id sent when
    // the transaction began, since tranId_ only changes on an outermost BEGIN.
    e.tokens = envChangeBytes(commit ? 9 : 10, {}, QByteArray(reinterpret_cast<const char *>(&id), 8));
    events << e;
    return true;
}

StoreSession *Session::storeSession()
{
    // Created on first use once the server has a store, then kept for the rest of the session.
    if (!store_) {
        if (DataStore *store = server_.storeIfAny())
            store_ = std::make_unique<StoreSession>(*store);
    }
    return store_.get();
}

// Steps reach this only after storeSession() accepted the statement, so store is not null here.
// The session's spid and transaction count are handed to the store before each run. An error ends
// the rest of the batch only when the store marks it endsBatch.
void Session::runStoreStatement(const QString &statement, QList<Event> &events)
{
    StoreSession *store = storeSession();
    store->setSessionValues(spid_, tranCount_);
    for (const StoreResult &r : store->run(statement, database_, tranCount_ > 0, fmtOnly_)) {
        Event e;
        switch (r.kind) {
        case StoreResult::Rows:
            e.kind = Event::Results;
            e.resultSet = r.rows;
            break;
        case StoreResult::Count:
            e.kind = Event::Count;
            e.count = r.count;
            break;
        case StoreResult::Error:
            e = error(r.error.number, r.error.severity, r.error.state, r.error.text);
            batchStopped_ = batchStopped_ || r.endsBatch;
            break;
        }
        events << e;
    }
}

// Answers a SELECT of session and server values with a single one-row result set; it returns
// false, adding nothing, when any item is not understood.
bool Session::builtinSelect(const QString &items, QList<Event> &events)
{
    static const QRegularExpression itemRe(
        R"(^\s*(@@[a-z_]+|([a-z_]+)\s*\(\s*(?:N?'([^']*)'\s*)?\)|current_user|system_user|session_user|user)(?:\s+(?:as\s+)?(\[[^\]]*\]|[a-z_]\w*))?\s*$)",
        kOpts);
    // Split at the commas outside quotes and parentheses.
    QStringList parts;
    QString current;
    int depth = 0;
    bool quoted = false;
    // A quote toggles quoting, so a doubled '' toggles twice and leaves it unchanged. E.g.
    // "db_name(), serverproperty('a,b') as v" splits into two parts.
    for (const QChar c : items) {
        if (c == '\'')
            quoted = !quoted;
        else if (!quoted && c == '(')
            ++depth;
        else if (!quoted && c == ')')
            --depth;
        if (c == ',' && !quoted && depth == 0) {
            parts << current;
            current.clear();
        } else {
            current += c;
        }
    }
    parts << current;

    const Config cfg = server_.configCopy();
    ResultSet rs;
    QVariantList row;
    for (const QString &part : parts) {
        // The ^ and $ anchors make each part match whole, including its alias.
        const auto m = itemRe.match(part);
        if (!m.hasMatch())
            return false;
        // Lowercased with spaces removed, so "DB_NAME ( )" compares as "db_name()"; function holds
        // just the name before the parenthesis.
        const QString expr = m.captured(1).toLower().remove(' ');
        const QString function = m.captured(2).toLower();
        const QString argument = m.captured(3);
        // Without an alias the column name is empty; the type defaults to nvarchar(128) unless a
        // branch sets it.
        Column col{unbracket(m.captured(4)), "nvarchar(128)"};
        QVariant value;
        if (expr == "@@spid") {
            col.type = "smallint";
            value = qint64(spid_);
        } else if (expr == "@@trancount") {
            col.type = "int";
            value = qint64(tranCount_);
        } else if (expr == "@@version") {
            col.type = "nvarchar(300)";
            value = versionText();
        } else if (expr == "@@servername") {
            value = cfg.serverName;
        } else if (expr == "@@servicename") {
            value = QStringLiteral("MSSQLSERVER");
        } else if (expr == "@@language") {
            value = QStringLiteral("us_english");
        } else if (expr == "@@langid") {
            col.type = "smallint";
            value = qint64(0);
        } else if (expr == "@@textsize") {
            col.type = "int";
            value = textSize_;
        } else if (expr == "@@error") {
            col.type = "int";
            value = qint64(0);
        } else if (expr == "@@max_precision") {
            col.type = "tinyint";
            value = qint64(38);
        } else if (expr == "@@microsoftversion") {
            const QStringList v = cfg.version.split('.');
            col.type = "int";
            // Major << 24 | minor << 16 | build, with missing parts read as 0: "16.0.1000" gives
            // 268435456 + 1000 = 268436456.
            value = qint64(v.value(0).toInt()) << 24 | qint64(v.value(1).toInt()) << 16
                    | qint64(v.value(2).toInt());
        } else if (function == "db_name" && argument.isEmpty()) {
            value = database_;
        } else if (function == "db_id" && argument.isEmpty()) {
            col.type = "smallint";
            // One-based position in the configured list, compared case-sensitively; a database_
            // that is not listed, such as an empty one, gives 0.
            value = qint64(cfg.databases.indexOf(database_) + 1);
        } else if ((function == "suser_sname" || function == "suser_name" || expr == "system_user")
                   && argument.isEmpty()) {
            value = user_;
        } else if (function == "user_name" || expr == "current_user" || expr == "user"
                   || expr == "session_user") {
            value = QStringLiteral("dbo");
        } else if (function == "host_name") {
            value = hostName_;
        } else if (function == "app_name") {
            value = appName_;
        } else if (function == "scope_identity" || expr == "@@identity") {
            col.type = "numeric(38,0)";
            // Stays NULL until the store reports an identity value; that value is sent as text for
            // the numeric column.
            if (store_ && store_->identity().isValid())
                value = store_->identity().toString();
        } else if (function == "getdate") {
            col.type = "datetime";
            value = QDateTime::currentDateTime();
        } else if (function == "sysdatetime") {
            col.type = "datetime2(7)";
            value = QDateTime::currentDateTime();
        } else if (function == "serverproperty" && !m.captured(3).isNull()) {
            bool known = false;
            col.type = "sql_variant";
            value = serverProperty(argument, known);
        } else {
            return false;
        }
        rs.columns << col;
        row << value;
    }
    rs.rows << row;
    Event e;
    e.kind = Event::Results;
    e.resultSet = rs;
    events << e;
    return true;
}

// Property names compare case-insensitively. For a server name "HOST\SQL1", machinename gives HOST
// and instancename gives SQL1; without a backslash, instancename is NULL.
QVariant Session::serverProperty(const QString &name, bool &known) const
{
    const Config cfg = server_.configCopy();
    const QString p = name.toLower();
    known = true;
    if (p == "productversion")
        return cfg.version;
    if (p == "productmajorversion")
        return cfg.version.section('.', 0, 0);
    if (p == "productminorversion")
        return cfg.version.section('.', 1, 1);
    if (p == "productlevel")
        return QStringLiteral("RTM");
    if (p == "edition")
        return QStringLiteral("Developer Edition");
    if (p == "engineedition")
        return qint64(3);
    if (p == "servername")
        return cfg.serverName;
    if (p == "machinename")
        return cfg.serverName.section('\\', 0, 0);
    if (p == "instancename")
        return cfg.serverName.contains('\\') ? QVariant(cfg.serverName.section('\\', 1))
                                             : QVariant();
    if (p == "collation")
        return QStringLiteral("SQL_Latin1_General_CP1_CI_AS");
    if (p == "sqlcharsetname")
        return QStringLiteral("iso_1");
    if (p == "lcid")
        return qint64(1033);
    if (p == "isintegratedsecurityonly" || p == "isclustered" || p == "isfulltextinstalled"
        || p == "issingleuser" || p == "ishadrenabled")
        return qint64(0);
    known = false;
    return {}; // SQL Server answers NULL for a name it does not know
}

QString Session::versionText() const
{
    const Config cfg = server_.configCopy();
    return QStringLiteral("Microsoft SQL Server - %1 (X64)\n\tSample Server Edition on Linux")
        .arg(cfg.version);
}

bool Session::dropsCreatedTable(const QString &text) const
{
    DataStore *data = server_.storeIfAny();
    if (!data)
        return false;
    // The DROP TABLE must start the text after any leading gap.
    const QRegularExpressionMatch m = dropRe().match(text, skipGap(text, 0), QRegularExpression::NormalMatch,
                                                     QRegularExpression::AnchorAtOffsetMatchOption);
    // Nothing may follow but whitespace and semicolons, so the batch must be this one statement; a
    // trailing comment makes it not count.
    if (!m.hasMatch() || !text.mid(m.capturedEnd()).trimmed().remove(u';').isEmpty())
        return false;
    // Resolved against the current database_, as no USE in this batch has run.
    const DataStore::ObjectPtr object = data->find(nameParts(m.captured(1)), database_);
    return object && object->created;
}

} // namespace sample
