// Batches, result sets, messages, errors, remote procedure calls and parameters through the
// FreeTDS driver against the sample server.
#include "sampleserverfixture.h"

#include "platform/dbx/edatabaseerror.h"
#include "platform/dbx/sqlstoredproc.h"

#include <QElapsedTimer>

// Adds nothing to SampleServerFixture; each test registers server rules and works through the
// fixture's server(), connection(), query() and dataModule().
class DbxStatements : public SampleServerFixture
{};

TEST_F(DbxStatements, ThreeResultSetsAndAPrintInOrder)
{
    sample::Answer answer;
    // Set i gets one column named c{i} and i rows valued i*10+r, so the three sets are {10}, {20,
    // 21} and {30, 31, 32}.
    for (int i = 1; i <= 3; ++i) {
        sample::ResultSet set;
        set.columns = {{QStringLiteral("c%1").arg(i), "int"}};
        for (int r = 0; r < i; ++r)
            set.rows.append(QVariantList{qint64(i * 10 + r)});
        answer.resultSets.append(set);
    }
    sample::Message print;
    print.text = "after the first";
    print.position = 1;
    answer.messages.append(print);
    server().addRule({"three sets", {}, false, {answer}});

    TdvSQLQuery &q = query("three sets");
    QList<QList<int>> seen;
    // The do/while reads the current set before asking for the next, so the first set needs no
    // nextResultSet() call, and the loop ends when nextResultSet() returns false after the third.
    do {
        QList<int> values;
        for (; !q.eof(); q.next())
            values.append(q.field(0).asInteger());
        seen.append(values);
    } while (q.nextResultSet());
    EXPECT_EQ(seen, (QList<QList<int>>{{10}, {20, 21}, {30, 31, 32}}));
    // The print arrives as the only message and must not be flagged as an error.
    ASSERT_EQ(q.messages().size(), 1);
    EXPECT_EQ(q.messages()[0].text, "after the first");
    EXPECT_FALSE(q.messages()[0].isError());
}

TEST_F(DbxStatements, AnErrorCarriesItsNumberAndLine)
{
    server().addRule(answerError("select bad", 207, "Invalid column name 'x'.", 3));
    try {
        connection().execute("select 1\r\nselect 2\r\nselect bad");
        FAIL() << "no error";
    } catch (const EDatabaseError &e) {
        const ServerMessage m = e.firstError();
        EXPECT_EQ(m.number, 207);
        EXPECT_EQ(m.line, 3);
        EXPECT_EQ(m.severity, 16);
        EXPECT_EQ(e.message(), "Invalid column name 'x'.");
    }
    // The same error through a query that expected rows.
    EXPECT_THROW(query("select bad"), EDatabaseError);
    // A failed open must leave the data module's general query inactive.
    EXPECT_FALSE(dataModule().qryGeneral->active());
}

TEST_F(DbxStatements, RpcWithTwoOutputsAndReturnStatus)
{
    sample::Answer answer;
    // Two outputs come back by name, one of them non-ASCII, together with return status 5.
    answer.outputs = {{"@total", qint64(42)}, {"@name", QString("名前")}};
    answer.returnStatus = 5;
    sample::Rule rule;
    // An anchored pattern with rpc set is compared with the procedure name of an RPC, which the
    // server records as the call's text.
    rule.pattern = "^dbo\\.p_two$";
    rule.rpc = true;
    rule.answers = {answer};
    server().addRule(rule);

    SQLStoredProc proc;
    proc.setConnection(&connection());
    proc.setStoredProcName("dbo.p_two");
    // The Result parameter is not among the names sent (see rpcParamNames), yet it receives the
    // return status, 5.
    proc.params().add("RETURN_VALUE", ParamType::Result).setDataType(FieldType::Integer);
    proc.params().add("@id").setAsInteger(3);
    // The apostrophe travels unchanged in an RPC, with no quote doubling as in a batch literal.
    proc.params().add("@note").setAsWideString("メモ'");
    // A typed null input: the server must see no value for it.
    Param &none = proc.params().add("@none");
    none.setDataType(FieldType::Integer);
    none.setNull();
    proc.params().add("@total", ParamType::Output).setDataType(FieldType::Integer); // NULL
    // Seeded with an empty string; the reply's value replaces it.
    proc.params().add("@name", ParamType::Output).setAsWideString("");
    proc.execProc();

    EXPECT_EQ(proc.returnStatus(), 5);
    EXPECT_EQ(proc.params().paramByName("RETURN_VALUE").asInteger(), 5);
    EXPECT_EQ(proc.params().paramByName("@total").asInteger(), 42);
    EXPECT_EQ(proc.params().paramByName("@name").asString(), "名前");
    const sample::Recorded sent = server().recorded().last();
    EXPECT_EQ(sent.kind, "rpc");
    EXPECT_EQ(sent.text, "dbo.p_two");
    // Sent names keep declaration order, outputs included and RETURN_VALUE left out.
    EXPECT_EQ(sent.rpcParamNames, QStringList({"@id", "@note", "@none", "@total", "@name"}));
    EXPECT_EQ(sent.rpcParams.value(0).toInt(), 3);
    EXPECT_EQ(sent.rpcParams.value(1).toString(), "メモ'");
    // Either no value or a null value passes; any actual value fails.
    EXPECT_FALSE(sent.rpcParams.value(2).isValid() && !sent.rpcParams.value(2).isNull());
}

TEST_F(DbxStatements, ParameterValueArrivesAsOneLiteral)
{
    server().addRule(answerRows("^select name from t where", {{"name", "nvarchar(50)"}}, {}));
    TdvSQLQuery &q = *dataModule().qryGeneral;
    // Three placeholders but two parameters: names match without case, so :NAME and :name share
    // one, and :ID is index 1 by first appearance.
    q.setSQL("select name from t where name = :NAME and id = :ID or name = :name");
    ASSERT_EQ(q.params().count(), 2);
    q.paramByName("name").setAsString("O'Brien]; drop table t --");
    q.param(1).setAsInteger(-7);
    q.open();
    // The string becomes one N'...' literal with its apostrophe doubled, the integer is written
    // bare as -7, and both uses of the name get the same text; the semicolon and the -- stay
    // inside the literal.
    EXPECT_EQ(sentBatches().last(),
              "select name from t where name = N'O''Brien]; drop table t --' and id = -7 or name "
              "= N'O''Brien]; drop table t --'");
}

TEST_F(DbxStatements, LeadingUseInAParameterizedBatchSwitchesTheSession)
{
    server().addRule(answerRows("select x from y", {{"x", "int"}}, {{qint64(1)}}));
    TdvSQLQuery &q = *dataModule().qryGeneral;
    // The batch opens with a use before the parameterized select; the rule matches only the select
    // text.
    q.setSQL("use [tempdb]\r\nselect x from y where a = :A");
    q.paramByName("A").setAsInteger(1);
    q.open();
    EXPECT_EQ(q.field(0).asInteger(), 1);
    q.close();
    // After close the connection reports tempdb, and a later query sees it too, so the use changed
    // the session rather than one statement.
    EXPECT_EQ(connection().currentDatabase(), "tempdb");
    EXPECT_EQ(query("select db_name()").field(0).asString(), "tempdb");
}

TEST_F(DbxStatements, AnotherStatementWhileRowsAreUnreadKeepsThem)
{
    // Generated rows are numbered from 1: the first row reads 1 and the last reads 20000.
    server().addRule(answerGenerated("select many", {{"n", "int"}}, 20000));
    server().addRule(answerRowCount("update t", 3));
    TdvSQLQuery &q = query("select many");
    EXPECT_EQ(q.field(0).asInteger(), 1);
    // Runs another statement while 19999 rows of the open result are still unread; the update must
    // report its 3 rows.
    EXPECT_EQ(connection().execute("update t set a = 1"), 3);
    // The count starts at 1 for the row already read, because the loop calls next() first.
    int count = 1;
    int last = 0;
    for (q.next(); !q.eof(); q.next()) {
        ++count;
        last = q.field(0).asInteger();
    }
    EXPECT_EQ(count, 20000);
    EXPECT_EQ(last, 20000);
}

TEST_F(DbxStatements, ClosingInTheMiddleOfAResultSetLeavesTheConnectionUsable)
{
    // Five million rows, far more than the test reads.
    server().addRule(
        answerGenerated("select huge", {{"n", "int"}, {"s", "nvarchar(50)"}}, 5000000));
    TdvSQLQuery &q = query("select huge");
    q.next();
    // After one next() the second row, numbered 2, is current.
    EXPECT_EQ(q.field(0).asInteger(), 2);
    QElapsedTimer timer;
    timer.start();
    q.close();
    // Closing with most rows unread must finish within 2000 ms.
    EXPECT_LT(timer.elapsed(), 2000);
    // The next query on the same connection must get its own answer, master.
    EXPECT_EQ(query("select db_name()").field(0).asString(), "master");
}

TEST_F(DbxStatements, TransactionsStartCommitAndRollBack)
{
    TdvSQLConnection &c = connection();
    EXPECT_FALSE(c.inTransaction());
    // TransDesc is the connection's own descriptor, passed to each call.
    c.startTransaction(c.TransDesc);
    EXPECT_TRUE(c.inTransaction());
    // The server counts one open transaction while the connection reports it.
    EXPECT_EQ(query("select @@TRANCOUNT").field(0).asInteger(), 1);
    c.commit(c.TransDesc);
    EXPECT_FALSE(c.inTransaction());
    c.startTransaction(c.TransDesc);
    c.rollback(c.TransDesc);
    EXPECT_FALSE(c.inTransaction());
    // After rollback the server's count is back to 0.
    EXPECT_EQ(query("select @@TRANCOUNT").field(0).asInteger(), 0);
}

TEST_F(DbxStatements, MissingFieldsAndParametersAreErrors)
{
    TdvSQLQuery &q = query("select db_name()");
    // findField reports a missing name with nullptr; fieldByName throws instead.
    EXPECT_EQ(q.findField("nope"), nullptr);
    EXPECT_THROW(q.fieldByName("nope"), EDatabaseError);
    // Closed before setSQL changes the text.
    q.close();
    q.setSQL("select :A");
    // "select :A" has one parameter at index 0, so both name B and index 1 throw.
    EXPECT_THROW(q.paramByName("B"), EDatabaseError);
    EXPECT_THROW(q.param(1), EDatabaseError);
}

TEST_F(DbxStatements, NulTravelsInAParameterAndIsRefusedInTheText)
{
    server().addRule(answerRows("^select N'ab'", {{"p", "nvarchar(10)"}}, {{QString("x")}}));
    TdvSQLQuery &q = *dataModule().qryGeneral;
    q.setSQL("select :P as p, 'end'");
    // fromUtf16 with an explicit length of 5 keeps the NUL inside the value.
    q.paramByName("P").setAsWideString(QString::fromUtf16(u"ab\0cd", 5));
    q.open();
    // The NUL is sent as NCHAR(0), joined by + between the two halves, and this is the only batch
    // recorded.
    EXPECT_EQ(sentBatches(), QStringList({"select N'ab' + NCHAR(0) + N'cd' as p, 'end'"}));
    q.close();

    // In the text itself (or an unpaired surrogate) nothing is sent.
    server().clearRecorded();
    // The first text holds a NUL at index 8 of 22 units; the second ends a literal with a high
    // surrogate that has no low half.
    for (const QString &text : {QString::fromUtf16(u"select 1\0 drop table t", 22),
                                QString("select N'") + QChar(0xD83D) + "'"}) {
        try {
            connection().execute(text);
            ADD_FAILURE() << "sent";
        } catch (const EDatabaseError &e) {
            // The message must contain 文字目; the message is printed on failure.
            EXPECT_TRUE(e.message().contains(u"文字目")) << e.message().toStdString();
        }
    }
    // Both texts were refused before anything reached the server.
    EXPECT_TRUE(sentBatches().isEmpty());
    // The refusals leave the connection able to run the next query.
    EXPECT_EQ(query("select db_name()").field(0).asString(), "master");
}

TEST_F(DbxStatements, RpcSendsLongValuesWholeAndRefusesWhatAQueryRefuses)
{
    sample::Rule rule;
    // The answer is empty because the test inspects only what is recorded.
    rule.pattern = "^p_long$";
    rule.rpc = true;
    rule.answers = {sample::Answer{}};
    server().addRule(rule);
    SQLStoredProc proc;
    proc.setConnection(&connection());
    proc.setStoredProcName("p_long");

    QString text;
    for (int i = 0; i < 5000; ++i)
        text.append(QChar(u'あ' + i % 80));
    const QByteArray bytes(10000, '\x5A');
    proc.params().add("@t").setAsWideString(text);
    proc.params().add("@b").setAsBytes(bytes);
    // A value of exactly 4000 characters must also arrive at full length.
    proc.params().add("@edge").setAsWideString(QString(4000, u'x'));
    proc.execProc();
    const sample::Recorded sent = server().recorded().last();
    EXPECT_EQ(sent.rpcParams.value(0).toString().size(), 5000);
    EXPECT_TRUE(sent.rpcParams.value(0).toString() == text);
    EXPECT_TRUE(sent.rpcParams.value(1).toByteArray() == bytes);
    EXPECT_EQ(sent.rpcParams.value(2).toString().size(), 4000);

    // Recording is cleared so the check after the loop sees only the refused calls.
    server().clearRecorded();
    const QList<std::function<void(Param &)>> refused = {
        [](Param &p) { p.setAsDecimal("1; drop table t"); },
        [](Param &p) {
            p.setDataType(FieldType::Integer);
            // 1 << 40 is 1099511627776, beyond the 2147483647 an Integer can hold (bigint maps to
            // LargeInt in the types tests).
            p.setValue(qint64(1) << 40);
        },
        [](Param &p) {
            // A Float given text that is no number.
            p.setDataType(FieldType::Float);
            p.setValue(QString("abc"));
        },
        [](Param &p) { p.setAsDate(QDate(2023, 2, 30)); },
        [](Param &p) { p.setAsWideString(QString("a") + QChar(0xD800)); },
    };
    for (int i = 0; i < refused.size(); ++i) {
        SCOPED_TRACE(i);
        // Cleared each time so that @v is the only parameter of the call.
        proc.params().clear();
        refused[i](proc.params().add("@v"));
        EXPECT_THROW(proc.execProc(), EDatabaseError);
    }
    // No refused call reached the server.
    EXPECT_TRUE(server().recorded().isEmpty());
}

TEST_F(DbxStatements, NoMemoryForAnotherQuerysRowsIsADatabaseErrorNamingIt)
{
    // A million generated rows of two columns.
    server().addRule(
        answerGenerated("select huge", {{"n", "int"}, {"s", "nvarchar(50)"}}, 1000000));
    // Limits the rows held for an unfinished query to 1024*1024 = 1048576.
    connection().setHeldRowsLimit(1024 * 1024);
    // The text holds a CRLF and two spaces; the error below names it as "select huge from rows",
    // with its whitespace collapsed.
    TdvSQLQuery &first = query("select huge\r\n  from rows");
    SQLQuery second;
    second.setConnection(&connection());
    second.setSQL("select db_name()");
    try {
        // Opening a second query while the first is unread must fail, since the first's rows do
        // not fit the limit.
        second.open();
        FAIL() << "the rows fitted";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("クエリ「select huge from rows」")))
            << e.message().toStdString();
    }
    // The connection stays usable, and the first query does not pass for whole.
    second.open();
    EXPECT_EQ(second.field(0).asString(), "master");
    // Reading the first query to its end must throw rather than stop early as if all its rows were
    // there.
    EXPECT_THROW(
        {
            for (; !first.eof(); first.next()) {
            }
        },
        EDatabaseError);
}
