// The text services of the module editors: the CREATE header rebuild, the error list's items
// and the text of a failed compile.
#include "programmables/dvmodule.h"

#include "core/dvobjtype.h"
#include "platform/dbx/edatabaseerror.h"

#include <gtest/gtest.h>

using namespace modulesource;

TEST(RebuildHeader, EndsAtTheFirstDelimiterThatIsCode)
{
    const QString header = QStringLiteral("CREATE PROCEDURE [dbo].[x]\r\n");
    struct Case
    {
        uint8_t kind;
        const char *text;
        const char *expected; // the rebuilt text, "§" standing for the new header
    };
    const Case cases[] = {
        // The letters AS inside the name are no keyword; the header ends at the AS after it.
        {otProcedure, "create procedure dbo.getBasket AS\r\nselect 1", "§AS\r\nselect 1"},
        {otProcedure, "CREATE PROC p\r\n  @a int,\r\n  @b int\r\nAS", "§@a int,\r\n  @b int\r\nAS"},
        {otProcedure, "CREATE PROCEDURE p(@a int) AS", "§(@a int) AS"},
        // A bracketed name holding "(" or "@" is skipped.
        {otProcedure, "CREATE PROCEDURE [a(b@c] AS select 1", "§AS select 1"},
        // The first CREATE outside the comment.
        {otProcedure, "/* CREATE old */ CREATE PROC p AS x", "/* CREATE old */ §AS x"},
        {otProcedure, "-- CREATE PROC q (\r\nCREATE PROC p AS x", "-- CREATE PROC q (\r\n§AS x"},
        // Options of a procedure without parameters stay with it.
        {otProcedure, "CREATE PROCEDURE p WITH RECOMPILE AS x", "§WITH RECOMPILE AS x"},
        {otProcedure, "CREATE PROCEDURE p WITH EXECUTE AS OWNER AS x", "§WITH EXECUTE AS OWNER AS x"},
        // A function ends at "(" or RETURNS, never at AS.
        {otFunction, "CREATE FUNCTION dbo.f() RETURNS int AS BEGIN RETURN 1 END",
         "§() RETURNS int AS BEGIN RETURN 1 END"},
        {otFunction, "CREATE FUNCTION dbo.hasAS\r\nRETURNS int", "§RETURNS int"},
        // A trigger ends at the keyword ON, not at the letters ON of its name.
        {otTrigger, "CREATE TRIGGER trgPerson ON dbo.Person FOR INSERT AS x",
         "§ON dbo.Person FOR INSERT AS x"},
        {otTrigger, "create trigger [on] on[t] for update as x", "§on[t] for update as x"},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const QString rebuilt = RebuildHeader(text, c.kind, header);
        EXPECT_EQ(rebuilt, QString::fromUtf8(c.expected).replace(u'§', header)) << c.text;
    }
}

TEST(RebuildHeader, KeepsTextWithoutACreateOrAnEnd)
{
    const QString header = QStringLiteral("CREATE PROCEDURE [dbo].[x]\r\n");
    for (const char *text : {"/* CREATE PROC p AS */ select 1", "select 'CREATE PROC p AS'",
                             "CREATE PROCEDURE p", ""}) {
        const QString original = QString::fromUtf8(text);
        EXPECT_EQ(RebuildHeader(original, otProcedure, header), original) << text;
    }
    // What comes before the CREATE stays.
    EXPECT_EQ(RebuildHeader(QStringLiteral("-- 注釈\r\nCREATE PROC p AS x"), otProcedure, header),
              QStringLiteral("-- 注釈\r\n") + header + QStringLiteral("AS x"));
}

TEST(ErrorItems, RenumberedByTheBatchOffset)
{
    const QString message = QStringLiteral("行  5: 'SELEC' 付近に不適切な構文があります。\r\n"
                                           "行  7: 構文エラー: 予期しない語\r\n"
                                           "no number here\r\n"
                                           "行  x: not a number\r\n");
    const QStringList items = ErrorItems(message, true, 2);
    ASSERT_EQ(items.size(), 5); // the text after the last CR LF too
    EXPECT_EQ(items[0], QStringLiteral("行  7: 'SELEC' 付近に不適切な構文があります。"));
    EXPECT_EQ(items[1], QStringLiteral("行  9: 構文エラー: 予期しない語"));
    EXPECT_EQ(items[2], QStringLiteral("no number here"));
    EXPECT_EQ(items[3], QStringLiteral("行  x: not a number"));
    EXPECT_EQ(items[4], QString());
    // Unchanged without renumbering (the trigger window).
    EXPECT_EQ(ErrorItems(message, false, 2)[0], QStringLiteral("行  5: 'SELEC' 付近に不適切な構文があります。"));

    EXPECT_EQ(ItemLine(items[0]), 7);
    EXPECT_EQ(ItemLine(items[2]), 0);
    EXPECT_EQ(ItemLine(items[3]), 0);
    EXPECT_EQ(ItemLine(QString()), 0);
}

TEST(CompileErrorText, ServerErrorsWithTheirLines)
{
    ServerMessages messages;
    ServerMessage info;
    info.text = QStringLiteral("printed");
    messages << info;
    ServerMessage syntax;
    syntax.number = 102;
    syntax.severity = 15;
    syntax.line = 4;
    syntax.text = QStringLiteral("Incorrect syntax near 'x'.");
    messages << syntax;
    ServerMessage noLine;
    noLine.severity = 16;
    noLine.line = 0;
    noLine.text = QStringLiteral("no line");
    messages << noLine;
    ServerMessage client;
    client.severity = 16;
    client.fromClient = true;
    client.text = QStringLiteral("client says");
    messages << client;
    EXPECT_EQ(CompileErrorText(EDatabaseError(messages)),
              QStringLiteral("行  4: Incorrect syntax near 'x'.\r\nno line"));
    EXPECT_EQ(CompileErrorText(EDatabaseError(QStringLiteral("接続が切れました。"))),
              QStringLiteral("接続が切れました。"));
    EXPECT_EQ(CompileErrorText(Exception(QStringLiteral("他の失敗"))), QStringLiteral("他の失敗"));
}
