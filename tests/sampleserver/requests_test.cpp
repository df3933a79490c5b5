// Batches with several results and messages, RPCs with output values, cancelling, and a
// server that drops its connections.

#include "serverfixture.h"

#include <QElapsedTimer>
#include <QThread>

using sample::Answer;
using sample::Message;
using sample::ResultSet;
using sample::Rule;

namespace {

// Builds a set of one column and one row. The 0 takes the given row instead of generated ones.
ResultSet oneValue(const QString &name, const QString &type, const QVariant &value)
{
    return ResultSet{{{name, type}}, {{value}}, 0};
}

} // namespace

// One batch can yield several sets and messages. An error message fails the batch without dropping
// sets sent before it. A rule with only a row count answers with a count alone.
TEST_F(SampleServerTest, BatchGivesResultSetsMessagesAndErrorsInOrder)
{
    Answer three;
    three.resultSets << oneValue("a", "int", 1) << oneValue("b", "nvarchar(10)", "two")
                     << ResultSet{{{"c", "int"}, {"d", "bit"}}, {{3, true}, {4, false}}, 0};
    // The fields are read by the checks below as number, state, severity, text, procedure, line
    // and one more value. The failing message's 547, 0, 16 come back as number 547, state 0,
    // severity 16.
    three.messages << Message{0, 1, 0, "printed first", "", 1, 0}
                   << Message{0, 1, 0, "printed between", "", 2, 2};
    server.addRule({"^three$", {}, false, {three}});

    Answer failing;
    failing.resultSets << oneValue("a", "int", 1);
    failing.messages << Message{547, 0, 16, "The INSERT statement conflicted.", "p_insert", 3, -1};
    server.addRule({"^failing$", {}, false, {failing}});

    Answer counted;
    // With no result sets, rowCount alone makes the answer. The update returns no set and a count
    // of 17.
    counted.rowCount = 17;
    server.addRule({"^update", {}, false, {counted}});

    DbClient client;
    connect(client);

    const Outcome o = client.exec("three");
    ASSERT_TRUE(o.ok);
    ASSERT_EQ(o.sets.size(), 3);
    EXPECT_EQ(o.sets[1].rows, QList<QStringList>{{"two"}});
    EXPECT_EQ(o.sets[2].rows, (QList<QStringList>{{"3", "1"}, {"4", "0"}}));
    // There is one count per set, equal to its rows: 1, 1 and 2.
    EXPECT_EQ(o.counts, (QList<qint64>{1, 1, 2}));
    ASSERT_EQ(o.messages.size(), 2);
    EXPECT_EQ(o.messages[0].text, "printed first");
    EXPECT_EQ(o.messages[1].text, "printed between");
    EXPECT_EQ(o.messages[1].line, 2);

    const Outcome f = client.exec("failing");
    EXPECT_FALSE(f.ok);
    // The set sent before the severity-16 message still reaches the client.
    ASSERT_EQ(f.sets.size(), 1);
    ASSERT_EQ(f.messages.size(), 1);
    EXPECT_EQ(f.messages[0].number, 547);
    EXPECT_EQ(f.messages[0].severity, 16);
    EXPECT_EQ(f.messages[0].state, 0);
    EXPECT_EQ(f.messages[0].line, 3);
    EXPECT_EQ(f.messages[0].procedure, "p_insert");

    const Outcome u = client.exec("update t set x = 1");
    ASSERT_TRUE(u.ok);
    EXPECT_TRUE(u.sets.isEmpty());
    EXPECT_EQ(u.counts, QList<qint64>{17});
}

// Two answers are queued for "^next$". Calls go through them in order, then keep repeating the
// last one, so three calls give 1, 2, 2.
TEST_F(SampleServerTest, RepeatedCallsWalkTheAnswerSequence)
{
    server.addRule({"^next$",
                    {},
                    false,
                    {Answer{{oneValue("n", "int", 1)}, {}, -1, {}, {}, 0},
                     Answer{{oneValue("n", "int", 2)}, {}, -1, {}, {}, 0}}});
    DbClient client;
    connect(client);
    QStringList seen;
    for (int i = 0; i < 3; ++i)
        seen << client.exec("next").sets.value(0).rows.value(0).value(0);
    EXPECT_EQ(seen, (QStringList{"1", "2", "2"}));
}

TEST_F(SampleServerTest, RpcReturnsOutputValuesAndStatus)
{
    Answer a;
    a.resultSets << oneValue("r", "int", 9);
    a.messages << Message{0, 1, 0, "in the procedure", "TwoOutputs", 4, 0};
    // The second output is named "out2" without an @. The client still receives it as "@out2" (see
    // the expected outputs below).
    a.outputs << qMakePair(QString("@out1"), QVariant(42))
              << qMakePair(QString("out2"), QVariant(QString::fromUtf8("日本")));
    a.returnStatus = 5;
    // "TwoOutputs$" has no leading anchor, so it matches the call made as "dbo.TwoOutputs". true
    // makes this an RPC rule.
    server.addRule({"TwoOutputs$", {}, true, {a}});

    DbClient client;
    connect(client);
    DBPROCESS *proc = client.proc();
    DBINT in = 3, out1 = 0;
    char text[] = "abc";
    char out2[64] = "";
    ASSERT_EQ(dbrpcinit(proc, "dbo.TwoOutputs", 0), kDbSucceed);
    dbrpcparam(proc, "@in", 0, SYBINT4, -1, -1, reinterpret_cast<BYTE *>(&in));
    dbrpcparam(proc, "@text", 0, SYBVARCHAR, -1, 3, reinterpret_cast<BYTE *>(text));
    dbrpcparam(proc, "@out1", DBRPCRETURN, SYBINT4, -1, -1, reinterpret_cast<BYTE *>(&out1));
    // @out2 is a varchar output with room for 60 bytes and an input length of 0. The 日本 read back
    // can only come from the answer.
    dbrpcparam(proc, "@out2", DBRPCRETURN, SYBVARCHAR, 60, 0, reinterpret_cast<BYTE *>(out2));
    const Outcome o = client.rpc();
    ASSERT_TRUE(o.ok);
    ASSERT_EQ(o.sets.size(), 1);
    EXPECT_EQ(o.sets[0].rows, QList<QStringList>{{"9"}});
    EXPECT_TRUE(o.hasReturnStatus);
    EXPECT_EQ(o.returnStatus, 5);
    // Outputs come back in parameter order, each converted to text, so 42 reads as "42".
    EXPECT_EQ(o.outputs, (QList<QPair<QString, QString>>{{"@out1", "42"},
                                                         {"@out2", QString::fromUtf8("日本")}}));
    ASSERT_EQ(o.messages.size(), 1);
    EXPECT_EQ(o.messages[0].procedure, "TwoOutputs");

    // The server records the procedure name as sent, with its "dbo." prefix. It also records every
    // parameter name and the input values 3 and "abc".
    const sample::Recorded r = server.recorded().last();
    EXPECT_EQ(r.kind, "rpc");
    EXPECT_EQ(r.text, "dbo.TwoOutputs");
    EXPECT_EQ(r.rpcParamNames, (QStringList{"@in", "@text", "@out1", "@out2"}));
    EXPECT_EQ(r.rpcParams.value(0).toLongLong(), 3);
    EXPECT_EQ(r.rpcParams.value(1).toString(), "abc");

    // An output parameter the answer does not name comes back as it was sent.
    server.addRule({"Echo$", {}, true, {Answer{}}});
    // The empty Answer gives a return status of 0. The unnamed output @v returns its sent value,
    // 77.
    DBINT echo = 77;
    dbrpcinit(proc, "Echo", 0);
    dbrpcparam(proc, "@v", DBRPCRETURN, SYBINT4, -1, -1, reinterpret_cast<BYTE *>(&echo));
    const Outcome e = client.rpc();
    EXPECT_TRUE(e.ok);
    EXPECT_EQ(e.returnStatus, 0);
    EXPECT_EQ(e.outputs, (QList<QPair<QString, QString>>{{"@v", "77"}}));

    // No rule matches NoSuchProc, so the call fails with message 2812 naming the procedure.
    dbrpcinit(proc, "NoSuchProc", 0);
    const Outcome missing = client.rpc();
    EXPECT_FALSE(missing.ok);
    ASSERT_FALSE(missing.messages.isEmpty());
    EXPECT_EQ(missing.messages[0].number, 2812);
    EXPECT_EQ(missing.messages[0].text, "Could not find stored procedure 'NoSuchProc'.");
}

// Through sp_executesql, the statement text in the first parameter is matched against batch rules.
// The record still names the RPC and keeps its parameters in order, so @id's 12 is the third.
TEST_F(SampleServerTest, ExecuteSqlRpcIsAnsweredByBatchRules)
{
    answer("select name from t where id = @id", {{"name", "nvarchar(20)"}}, {{"found"}});
    DbClient client;
    connect(client);
    DBPROCESS *proc = client.proc();
    char stmt[] = "select name from t where id = @id";
    char defs[] = "@id int";
    DBINT id = 12;
    dbrpcinit(proc, "sp_executesql", 0);
    // Null names pass the statement and its parameter definitions by position.
    dbrpcparam(proc, nullptr, 0, SYBVARCHAR, -1, DBINT(strlen(stmt)),
               reinterpret_cast<BYTE *>(stmt));
    dbrpcparam(proc, nullptr, 0, SYBVARCHAR, -1, DBINT(strlen(defs)),
               reinterpret_cast<BYTE *>(defs));
    dbrpcparam(proc, "@id", 0, SYBINT4, -1, -1, reinterpret_cast<BYTE *>(&id));
    const Outcome o = client.rpc();
    ASSERT_TRUE(o.ok);
    ASSERT_EQ(o.sets.size(), 1);
    EXPECT_EQ(o.sets[0].rows, QList<QStringList>{{"found"}});
    const sample::Recorded r = server.recorded().last();
    EXPECT_EQ(r.text, "sp_executesql");
    EXPECT_EQ(r.rpcParams.value(2).toLongLong(), 12);
}

TEST_F(SampleServerTest, AttentionCancelsADelayAndALongResult)
{
    Answer slow;
    // The answer would be held back for 20 s. The cancel below must end it within 1 s.
    slow.delayMs = 20000;
    slow.rowCount = 1;
    server.addRule({"^waitfor", {}, false, {slow}});
    Answer endless;
    endless.resultSets << ResultSet{{{"id", "int"}, {"name", "nvarchar(50)"}}, {}, 100000000};
    server.addRule({"^endless$", {}, false, {endless}});

    DbClient client;
    connect(client);

    ASSERT_TRUE(client.send("waitfor delay '00:00:20'"));
    // The pause gives the request time to reach the server and start its delay before the
    // attention goes out.
    QThread::msleep(100);
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(client.cancel());
    EXPECT_LT(timer.elapsed(), 1000);
    // After the cancel, the same connection still answers a new batch, with 0 open transactions.
    EXPECT_EQ(client.exec("select @@trancount").sets.value(0).rows, QList<QStringList>{{"0"}});

    ASSERT_TRUE(client.send("endless"));
    ASSERT_EQ(dbsqlok(client.proc()), kDbSucceed);
    ASSERT_EQ(dbresults(client.proc()), kDbSucceed);
    // 1000 of the 100000000 generated rows are read, so the cancel lands in the middle of a
    // result.
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(dbnextrow(client.proc()), REG_ROW);
    timer.restart();
    EXPECT_TRUE(client.cancel());
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_EQ(client.exec("select @@trancount").sets.value(0).rows, QList<QStringList>{{"0"}});

    // A cancel after the answer was read whole is acknowledged all the same.
    EXPECT_TRUE(client.cancel());
    EXPECT_EQ(client.exec("select @@trancount").sets.value(0).rows, QList<QStringList>{{"0"}});
}

// Dropping every connection during a long result must fail the reading client. The server must
// still accept a new login afterwards.
TEST_F(SampleServerTest, DroppedConnectionFailsTheClientAndTheServerServesOn)
{
    Answer endless;
    endless.resultSets << ResultSet{{{"id", "int"}}, {}, 100000000};
    server.addRule({"^endless$", {}, false, {endless}});
    {
        DbClient client;
        connect(client);
        ASSERT_TRUE(client.send("endless"));
        ASSERT_EQ(dbsqlok(client.proc()), kDbSucceed);
        ASSERT_EQ(dbresults(client.proc()), kDbSucceed);
        ASSERT_EQ(dbnextrow(client.proc()), REG_ROW);
        // Connections are killed while the endless set is still streaming, after the client has
        // read one row.
        server.killAllConnections();
        STATUS st = REG_ROW;
        // The loop is bounded by the generated row count and stops at the first status other than
        // REG_ROW. Buffered rows may still arrive before the failure.
        for (int i = 0; i < 100000000 && st == REG_ROW; ++i)
            st = dbnextrow(client.proc());
        EXPECT_EQ(st, kDbFail);
        // After the broken read, db-lib marks the process dead.
        EXPECT_TRUE(DBDEAD(client.proc()));
    }
    DbClient again;
    connect(again);
    // The fresh connection logs in and answers a batch, so the server kept serving after the kill.
    EXPECT_TRUE(again.exec("select @@spid").ok);
}
