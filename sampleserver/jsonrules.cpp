// Rules and configuration from a JSON file; the format mirrors the structs of sampleserver.h
// (see README.md).

#include "sampleserver.h"

#include "serverstate.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <stdexcept>

namespace sample {

namespace {

[[noreturn]] void fail(const QString &what)
{
    throw std::runtime_error(("rules: " + what).toStdString());
}

// JSON has one number type, so a whole number below 9.0e15 in magnitude (inside the range where
// doubles hold integers exactly) becomes a qint64 and anything else stays a double. For example,
// 42 gives qint64 42, while 2.5 and 1e16 stay doubles. Null and a missing value give an invalid
// QVariant.
QVariant valueOf(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Bool:
        return v.toBool();
    case QJsonValue::Double: {
        const double d = v.toDouble();
        if (std::floor(d) == d && std::fabs(d) < 9.0e15)
            return qint64(d);
        return d;
    }
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return {};
    default:
        // Arrays and objects end up here; fail never returns, so the switch needs no return after
        // it.
        fail("a value must be null, a boolean, a number or a string");
    }
}

// A value that is not an array gives an empty list, and an element that is not a string becomes an
// empty string.
QStringList stringsOf(const QJsonValue &v)
{
    QStringList list;
    for (const QJsonValue &e : v.toArray())
        list << e.toString();
    return list;
}

// Only the type of a column is required; a missing name becomes an empty one. Rows are taken as
// written, with no check that their length matches the columns.
ResultSet resultSetOf(const QJsonObject &o)
{
    ResultSet rs;
    for (const QJsonValue &c : o.value("columns").toArray()) {
        const QJsonObject col = c.toObject();
        if (!col.contains("type"))
            fail("a column needs a type");
        rs.columns << Column{col.value("name").toString(), col.value("type").toString()};
    }
    for (const QJsonValue &r : o.value("rows").toArray()) {
        QVariantList row;
        for (const QJsonValue &v : r.toArray())
            row << valueOf(v);
        rs.rows << row;
    }
    // A missing generateRows gives 0; a fractional value is truncated by the qint64 conversion.
    rs.generateRows = qint64(o.value("generateRows").toDouble(0));
    return rs;
}

Message messageOf(const QJsonObject &o)
{
    Message m;
    m.number = o.value("number").toInt(0);
    m.state = o.value("state").toInt(1);
    m.severity = o.value("severity").toInt(0);
    m.text = o.value("text").toString();
    m.procedure = o.value("procedure").toString();
    m.line = o.value("line").toInt(1);
    m.position = o.value("position").toInt(-1);
    m.lineOfMatch = o.value("lineOfMatch").toBool(false);
    return m;
}

Answer answerOf(const QJsonObject &o)
{
    Answer a;
    for (const QJsonValue &rs : o.value("resultSets").toArray())
        a.resultSets << resultSetOf(rs.toObject());
    for (const QJsonValue &m : o.value("messages").toArray())
        a.messages << messageOf(m.toObject());
    // A missing rowCount gives -1, which keeps it apart from an explicit 0.
    a.rowCount = qint64(o.value("rowCount").toDouble(-1));
    const QJsonObject outputs = o.value("outputs").toObject();
    // QJsonObject iterates its keys in sorted order, so outputs come in key order rather than in
    // the order the file lists them.
    for (auto it = outputs.begin(); it != outputs.end(); ++it)
        a.outputs << qMakePair(it.key(), valueOf(it.value()));
    // returnStatus is set only when the key is present, so an absent status stays distinct from a
    // status of 0.
    if (o.contains("returnStatus"))
        a.returnStatus = o.value("returnStatus").toInt();
    a.delayMs = o.value("delayMs").toInt(0);
    a.writeFile = o.value("writeFile").toString();
    return a;
}

Table tableOf(const QJsonObject &o)
{
    Table t;
    t.database = o.value("database").toString();
    // A table's schema defaults to dbo, and each column is nullable unless it says otherwise.
    t.schema = o.value("schema").toString("dbo");
    t.name = o.value("name").toString();
    for (const QJsonValue &v : o.value("columns").toArray()) {
        const QJsonObject c = v.toObject();
        if (!c.contains("type"))
            fail("a table column needs a type");
        TableColumn col;
        col.name = c.value("name").toString();
        col.type = c.value("type").toString();
        col.nullable = c.value("nullable").toBool(true);
        col.identity = c.value("identity").toBool(false);
        col.defaultValue = c.value("default").toString();
        col.generate = c.value("generate").toString();
        t.columns << col;
    }
    // The primary key, when given, is appended before any listed index. An unnamed one is called
    // "PK_" followed by the table name, e.g. PK_Orders for table Orders.
    if (o.contains("primaryKey")) {
        const QJsonObject pk = o.value("primaryKey").toObject();
        t.indexes << TableIndex{pk.value("name").toString("PK_" + t.name),
                                stringsOf(pk.value("columns")), true, true};
    }
    for (const QJsonValue &v : o.value("indexes").toArray()) {
        const QJsonObject ix = v.toObject();
        t.indexes << TableIndex{ix.value("name").toString(), stringsOf(ix.value("columns")),
                                ix.value("unique").toBool(false), false};
    }
    for (const QJsonValue &v : o.value("checks").toArray()) {
        const QJsonObject ch = v.toObject();
        t.checks << TableCheck{ch.value("name").toString(), ch.value("expression").toString()};
    }
    for (const QJsonValue &r : o.value("rows").toArray()) {
        QVariantList row;
        for (const QJsonValue &v : r.toArray())
            row << valueOf(v);
        t.rows << row;
    }
    t.generateRows = qint64(o.value("generateRows").toDouble(0));
    return t;
}

} // namespace

// A file that cannot be opened throws without the "rules: " prefix, so its message names the path
// instead.
void SampleServer::loadRulesFromJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(("cannot read " + path + ": " + file.errorString()).toStdString());
    loadRulesFromJsonText(file.readAll());
}

void SampleServer::loadRulesFromJsonText(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // A parse error reports Qt's message and the byte offset into the text. A valid document whose
    // top level is not an object gives an empty root, so nothing is loaded.
    if (doc.isNull())
        fail(QStringLiteral("%1 at offset %2").arg(error.errorString()).arg(error.offset));
    const QJsonObject root = doc.object();

    if (root.contains("config")) {
        const QJsonObject c = root.value("config").toObject();
        // Starting from the current config means a key absent from this file keeps the value an
        // earlier file or default gave it.
        Config cfg = config();
        cfg.user = c.value("user").toString(cfg.user);
        cfg.password = c.value("password").toString(cfg.password);
        cfg.serverName = c.value("serverName").toString(cfg.serverName);
        cfg.version = c.value("version").toString(cfg.version);
        cfg.defaultDatabase = c.value("defaultDatabase").toString(cfg.defaultDatabase);
        cfg.generatedText = c.value("generatedText").toString(cfg.generatedText);
        cfg.ignoreCancel = c.value("ignoreCancel").toBool(cfg.ignoreCancel);
        // Databases add to those already known, so that several files can each bring theirs.
        for (const QString &db : stringsOf(c.value("databases")))
            if (!cfg.databases.contains(db, Qt::CaseInsensitive))
                cfg.databases << db;
        setConfig(cfg);
    }

    // Every rule is parsed before any is added, so a malformed rule stops the load with none of
    // this file's rules added. A failure inside addRule, though, leaves the rules before it in
    // place.
    QList<Rule> rules;
    for (const QJsonValue &v : root.value("rules").toArray()) {
        const QJsonObject o = v.toObject();
        if (!o.contains("pattern"))
            fail("a rule needs a pattern");
        Rule rule;
        rule.pattern = o.value("pattern").toString();
        rule.database = o.value("database").toString();
        rule.rpc = o.value("rpc").toBool(false);
        rule.showplan = o.value("showplan").toBool(false);
        if (o.contains("answers")) {
            for (const QJsonValue &a : o.value("answers").toArray())
                rule.answers << answerOf(a.toObject());
        } else {
            // Without an "answers" array, the rule object's own keys (resultSets, messages,
            // rowCount and the rest) form its single answer.
            rule.answers << answerOf(o); // one answer, written into the rule itself
        }
        rules << rule;
    }
    for (Rule &rule : rules) {
        try {
            addRule(std::move(rule));
        } catch (const std::exception &e) {
            // Errors from addRule are rethrown with the "rules: " prefix from fail.
            fail(QString::fromStdString(e.what()));
        }
    }
    // The tables of the embedded store, then the views over them.
    try {
        for (const QJsonValue &v : root.value("tables").toArray())
            addTable(tableOf(v.toObject()));
        for (const QJsonValue &v : root.value("views").toArray()) {
            const QJsonObject o = v.toObject();
            addView(View{o.value("database").toString(), o.value("schema").toString("dbo"),
                         o.value("name").toString(), o.value("select").toString()});
        }
    } catch (const std::runtime_error &) {
        // A runtime_error, including one raised by fail while reading a table, passes through
        // unchanged so its message is not prefixed twice. Only other exception types get wrapped.
        throw;
    } catch (const std::exception &e) {
        fail(QString::fromStdString(e.what()));
    }
}

} // namespace sample
