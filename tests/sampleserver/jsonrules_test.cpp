// Rules and configuration written as JSON.

#include "serverfixture.h"

// Three rules come from one JSON text: a database-bound query with a result set and an
// informational message, an error-only batch, and an RPC with two answers. The test then checks
// that each answers through db-lib as the same rule built from structs would.
TEST_F(SampleServerTest, JsonRulesAnswerLikeTheirStructs)
{
    server.loadRulesFromJsonText(R"json({
      "config": {"version": "10.0.1600.22", "databases": ["SalesDB"]},
      "rules": [
        {"pattern": "^select \\* from t$", "database": "SalesDB",
         "resultSets": [{"columns": [{"name": "id", "type": "int"}, {"name": "n", "type": "nvarchar(10)"},
                                     {"name": "f", "type": "float"}, {"name": "b", "type": "bit"}],
                         "rows": [[1, "一", 2.5, true], [2, null, -1, false]]}],
         "messages": [{"number": 50001, "severity": 10, "state": 3, "text": "note", "line": 7,
                       "position": 0}]},
        {"pattern": "^bad$", "messages": [{"number": 208, "severity": 16, "text": "Invalid object name 'x'.",
                                           "procedure": "p", "line": 3}]},
        {"pattern": "Outputs$", "rpc": true,
         "answers": [{"outputs": {"@o": 11}, "returnStatus": 5},
                     {"outputs": {"@o": 12}, "returnStatus": 6}]}
      ]})json");
    EXPECT_EQ(server.config().version, "10.0.1600.22");
    // SalesDB comes from the JSON config, yet master is still present afterwards.
    EXPECT_TRUE(server.config().databases.contains("master")); // databases add to the list

    DbClient client;
    ASSERT_TRUE(client.connect(port, "sa", "sa", "SalesDB"));
    const Outcome o = client.exec("select * from t");
    ASSERT_TRUE(o.ok);
    // JSON values turn into column text by column type: true and false in the bit column read back
    // as "1" and "0". JSON null reads back as kNull. The number -1 in the float column reads back
    // as "-1".
    EXPECT_EQ(o.sets.value(0).rows, (QList<QStringList>{{"1", QString::fromUtf8("一"), "2.5", "1"},
                                                        {"2", kNull, "-1", "0"}}));
    ASSERT_EQ(o.messages.size(), 1);
    EXPECT_EQ(o.messages[0].number, 50001);
    EXPECT_EQ(o.messages[0].state, 3);
    EXPECT_EQ(o.messages[0].line, 7);

    const Outcome bad = client.exec("bad");
    // The severity-16 message fails this batch, while the severity-10 message in the first rule
    // left o.ok true.
    EXPECT_FALSE(bad.ok);
    ASSERT_EQ(bad.messages.size(), 1);
    EXPECT_EQ(bad.messages[0].number, 208);
    EXPECT_EQ(bad.messages[0].procedure, "p");
    EXPECT_EQ(bad.messages[0].line, 3);

    // Three calls are made against two answers, so the third call repeats the last answer.
    // Statuses run 5, 6, 6, and each output is the status plus 6: 5 gives 11, 6 gives 12.
    for (int status : {5, 6, 6}) {
        DBINT v = 0;
        dbrpcinit(client.proc(), "Outputs", 0);
        // DBRPCRETURN makes @o an output parameter. v starts at 0, so the 11 or 12 read back can
        // only come from the rule's answer.
        dbrpcparam(client.proc(), "@o", DBRPCRETURN, SYBINT4, -1, -1, reinterpret_cast<BYTE *>(&v));
        const Outcome r = client.rpc();
        EXPECT_EQ(r.returnStatus, status);
        EXPECT_EQ(r.outputs.value(0).second, QString::number(status + 6));
    }
}

// lineOfMatch sets the message line to the line holding the first capture group. The captured text
// fills %1 in the message text.
TEST_F(SampleServerTest, AMessageCanNameTheLineOfTheMatch)
{
    server.loadRulesFromJsonText(R"json({"rules": [
        {"pattern": "^CREATE PROC[^\\n]*\\n(?:.*?)\\b(SELEC|FORM)\\b",
         "messages": [{"number": 102, "severity": 15, "text": "Incorrect syntax near '%1'.",
                       "lineOfMatch": true}]}]})json");
    DbClient client;
    ASSERT_TRUE(client.connect(port, "sa", "sa", "master"));
    const Outcome o = client.exec("CREATE PROC p\r\nAS\r\n\r\n  select 1 form t\r\nSELEC 2");
    EXPECT_FALSE(o.ok);
    ASSERT_EQ(o.messages.size(), 1);
    EXPECT_EQ(o.messages[0].line, 4);
    EXPECT_EQ(o.messages[0].text, "Incorrect syntax near 'form'.");
}

// Each case must throw, and the exception text must contain the given reason, which names what was
// wrong in the JSON.
TEST_F(SampleServerTest, JsonMistakesAreRefusedWithTheirReason)
{
    struct Case
    {
        QByteArray json;
        const char *reason;
    };
    const QList<Case> cases = {
        {"{\"rules\": [", "rules:"},
        {R"({"rules": [{"resultSets": []}]})", "needs a pattern"},
        {R"json({"rules": [{"pattern": "(", "rowCount": 1}]})json", "bad rule pattern"},
        {R"({"rules": [{"pattern": "x", "resultSets": [{"columns": [{"name": "a", "type": "intt"}]}]}]})",
         "unknown column type: intt"},
        {R"({"rules": [{"pattern": "x", "resultSets": [{"columns": [{"name": "a"}]}]}]})",
         "needs a type"},
    };
    for (const Case &c : cases) {
        try {
            server.loadRulesFromJsonText(c.json);
            // Reached only when a malformed text is loaded without an exception.
            ADD_FAILURE() << "accepted: " << c.json.toStdString();
        } catch (const std::exception &e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
    DbClient client;
    connect(client);
    // The last two refused cases carry the pattern "x". A failing exec of "x" therefore shows that
    // none of their rules stayed loaded after the exception.
    EXPECT_FALSE(client.exec("x").ok) << "no rule of a refused file may stay";
}
