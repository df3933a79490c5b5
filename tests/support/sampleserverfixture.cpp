/*
 * Each test gets its own sample server, started in-process on a port the server picks, and a data
 * module that is created and logged on only when a test first needs it. The query helper reuses
 * that module's one general query. The answer helpers build rules with a single answer, ready for
 * server().addRule. TearDown destroys the module before the server, so the logged-on connection
 * goes away while its server still runs.
 */
#include "sampleserverfixture.h"

void SampleServerFixture::SetUp()
{
    m_server = std::make_unique<sample::SampleServer>(serverConfig());
    // Passing 0 lets the server choose the port; the port that start returns is kept for hostName.
    m_port = m_server->start(0);
}

void SampleServerFixture::TearDown()
{
    // The order matters: the module holds the session to the server, so it is dropped first.
    m_module.reset();
    m_server.reset();
}

QString SampleServerFixture::hostName() const
{
    return QStringLiteral("127.0.0.1,%1").arg(m_port);
}

TdmSQLServer &SampleServerFixture::dataModule()
{
    // The module is built and logged on only on the first call; later calls return the same module
    // without a new logon.
    if (!m_module) {
        m_module = std::make_unique<TdmSQLServer>();
        const sample::Config config = m_server->config();
        TdvSQLConnection *c = m_module->Connection;
        c->UserName = config.user;
        c->Password = config.password;
        c->HostName = hostName();
        c->DataBase = config.defaultDatabase;
        c->Logon();
        // Clearing after Logon drops the logon's own traffic, so sentBatches and the recorded list
        // start with what the test sends.
        m_server->clearRecorded();
    }
    return *m_module;
}

std::unique_ptr<TdvSQLConnection> SampleServerFixture::newConnection() const
{
    // Unlike dataModule, this connection is not logged on and the record is not cleared; the
    // caller owns it and decides when to log on.
    auto c = std::make_unique<TdvSQLConnection>();
    const sample::Config config = m_server->config();
    c->UserName = config.user;
    c->Password = config.password;
    c->HostName = hostName();
    c->DataBase = config.defaultDatabase;
    return c;
}

TdvSQLQuery &SampleServerFixture::query(const QString &sql)
{
    // Every call uses the same qryGeneral, so a reference returned by an earlier call now shows
    // the new statement's rows.
    TdvSQLQuery &q = *dataModule().qryGeneral;
    q.close();
    q.setSQL(sql);
    q.open();
    return q;
}

QStringList SampleServerFixture::sentBatches() const
{
    QStringList texts;
    // Only entries of kind "batch" are kept, from every session, in the order the server recorded
    // them.
    for (const sample::Recorded &r : m_server->recorded())
        if (r.kind == QLatin1String("batch"))
            texts.append(r.text);
    return texts;
}

sample::Rule SampleServerFixture::answerRows(const QString &pattern,
                                             const QList<sample::Column> &columns,
                                             const QList<QVariantList> &rows)
{
    sample::ResultSet set;
    set.columns = columns;
    set.rows = rows;
    sample::Answer answer;
    answer.resultSets.append(set);
    sample::Rule rule;
    rule.pattern = pattern;
    rule.answers.append(answer);
    return rule;
}

// Same shape as answerRows, but the server makes the given number of rows itself instead of taking
// listed values.
sample::Rule SampleServerFixture::answerGenerated(const QString &pattern,
                                                  const QList<sample::Column> &columns, qint64 rows)
{
    sample::ResultSet set;
    set.columns = columns;
    set.generateRows = rows;
    sample::Answer answer;
    answer.resultSets.append(set);
    sample::Rule rule;
    rule.pattern = pattern;
    rule.answers.append(answer);
    return rule;
}

sample::Rule SampleServerFixture::answerError(const QString &pattern, int number,
                                              const QString &text, int line, int severity)
{
    // This answer carries only the message and no result set.
    sample::Message m;
    m.number = number;
    m.severity = severity;
    m.text = text;
    m.line = line;
    sample::Answer answer;
    answer.messages.append(m);
    sample::Rule rule;
    rule.pattern = pattern;
    rule.answers.append(answer);
    return rule;
}

sample::Rule SampleServerFixture::answerRowCount(const QString &pattern, qint64 rows)
{
    // This answer has neither rows nor messages; it only reports the affected row count.
    sample::Answer answer;
    answer.rowCount = rows;
    sample::Rule rule;
    rule.pattern = pattern;
    rule.answers.append(answer);
    return rule;
}
