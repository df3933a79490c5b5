// The execution window against the sample server: the parameter statement in declared order,
// the rows of the tree, the EXECUTE statement with every value bound by its type, the values
// after the run, and a value that is no number.
#include "module_fixture.h"

#include "programmables/fexecprc.h"

#include "controls/dvcontrols.h"
#include "controls/dvtreeview.h"
#include "mainwin/dvtoolwindows.h"
#include "platform/exceptions.h"

#include <QPlainTextEdit>

using namespace fixture;

namespace {

// Column layout of the parameter query's answer; the order must match the values that Param
// returns, so each row lines up as id, name, type, length, precision, scale, usertype, default and
// output flag.
const QList<sample::Column> kParamColumns = {
    {"parameter_id", "int"}, {"name", "nvarchar(128)"},  {"type", "nvarchar(128)"},
    {"length", "int"},       {"precision", "int"},       {"scale", "int"},
    {"usertype", "nvarchar(256)"}, {"default_value", "nvarchar(10)"}, {"is_output", "bit"}};

// Builds one parameter row in the column order above, leaving usertype and default_value as null
// strings; precision and scale default to 0, so only decimal rows pass them. In each test, row id
// 0 with an empty name and type int stands for the return code.
QVariantList Param(int id, const QString &name, const QString &type, int length, bool output,
                   int precision = 0, int scale = 0)
{
    return {id, name, type, length, precision, scale, QString(), QString(), output};
}

} // namespace

// Helpers for the execution window tests: answer the parameter read, open the window, type values
// into the tree and pick the RPC out of what the server recorded.
class ExecProcTest : public ModuleTest
{
protected:
    // Must be called before OpenExec, because the window reads its parameters while it opens.
    void Parameters(const QString &name, const QList<QVariantList> &rows)
    {
        // The pattern pairs the parameter query's from clause with the target pattern of dbo and
        // the given name, so each rule is tied to one procedure.
        server->addRule(Rows(QStringLiteral("from sys\\.all_parameters as param .*")
                                 + TargetPattern("dbo", name),
                             kParamColumns, rows));
    }

    // The window always opens on owner dbo in SalesDB. An EAbort while opening becomes nullptr, so
    // a refused open can be asserted as false.
    TfrmExecProc *OpenExec(const QString &name, uint8_t code = 51)
    {
        TToolWindowArgs args;
        args.TypeCode = code;
        args.Name = name;
        args.Owner = "dbo";
        args.Database = "SalesDB";
        try {
            return qobject_cast<TfrmExecProc *>(OpenToolWindow("TfrmExecProc", window, args));
        } catch (const EAbort &) {
            return nullptr;
        }
    }

    // Column 1 of the sub items holds the value. Row indexes count the return-code row as 0, so
    // the first real parameter is row 1.
    static void SetValue(TfrmExecProc *form, int row, const QString &value)
    {
        form->lstParam->TopNode(row)->SetSubItem(1, value);
    }

    // The RPC the run sent: sp_executesql with its statement, declarations and values.
    sample::Recorded Call() const
    {
        // Returns the first recorded entry of kind "rpc", or a default Recorded when there is
        // none; the non-number test relies on that default having another kind.
        for (const sample::Recorded &r : server->recorded())
            if (r.kind == "rpc")
                return r;
        return {};
    }
};

// A procedure that has only the return code: one tree row named RESULT, and an EXECUTE with no
// argument list.
TEST_F(ExecProcTest, AProcedureWithoutParametersShowsItsReturnCode)
{
    OpenAt();
    Parameters("p", {Param(0, "", "int", 0, false)});
    sample::Rule run;
    // The trailing $ makes the rule match only a statement with nothing after the procedure name.
    run.pattern = "execute @ret = \\[dbo\\]\\.\\[p\\]$";
    sample::Answer answer;
    answer.outputs = {{"@ret", 7}};
    run.answers = {answer};
    server->addRule(run);
    TfrmExecProc *form = OpenExec("p");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->windowTitle(),
              QStringLiteral("ストアドプログラム実行 - dbo.p @ %1.SalesDB").arg(Host()));
    // Opening the window reads the parameters exactly once.
    const QStringList reads = Sent("sys\\.all_parameters");
    ASSERT_EQ(reads.size(), 1);
    EXPECT_TRUE(reads.first().startsWith("use [SalesDB]\r\nselect param.parameter_id as [parameter_id]"));
    // The query unions a blank row typed int onto the real parameters, and the sort by
    // parameter_id puts it first as the return-code row.
    EXPECT_TRUE(reads.first().endsWith(
        "where param.object_id = object_id(quotename(N'dbo') + '.' + quotename(N'p'))  union "
        "select '','','int','','','','',' ','' order by [parameter_id]"));
    ASSERT_EQ(form->lstParam->topLevelItemCount(), 1);
    EXPECT_EQ(form->lstParam->TopNode(0)->text(0), "RESULT");
    EXPECT_EQ(form->lstParam->TopNode(0)->ImageIndex(), 79);

    // Clearing first means Call() can only find the RPC of this run.
    server->clearRecorded();
    form->btnExecClick();
    // The window shows colon placeholders, while the text sent through sp_executesql uses @ names.
    // The second RPC argument declares @ret as an int OUTPUT.
    EXPECT_EQ(form->Statement(), "use [SalesDB]\r\nexecute :ret = [dbo].[p]");
    const sample::Recorded call = Call();
    EXPECT_EQ(call.text, "sp_executesql");
    EXPECT_EQ(call.rpcParams.value(0).toString(), "use [SalesDB]\r\nexecute @ret = [dbo].[p]");
    EXPECT_EQ(call.rpcParams.value(1).toString(), "@ret int OUTPUT");
    // RESULT shows 7 because the answer returns 7 as @ret.
    EXPECT_EQ(form->txtOutput->toPlainText(), "【 実行後パラメータ値 】\nRESULT : 7");
    EXPECT_TRUE(form->Succeeded());
    EXPECT_EQ(boxes.last(), "プログラムを実行しました。");
    EXPECT_TRUE(frmMain->StatusText().startsWith("処理時間："));

    // A second window on the same procedure is not opened.
    EXPECT_FALSE(OpenExec("p"));
}

TEST_F(ExecProcTest, EveryValueBindsByItsType)
{
    OpenAt();
    // Rows 1 to 7 follow declared order: @big, @amount, @name (output), @when, @flag, @code,
    // @price.
    Parameters("q", {Param(0, "", "int", 0, false), Param(1, "@big", "bigint", 8, false),
                     Param(2, "@amount", "decimal", 9, false, 18, 4),
                     Param(3, "@name", "nvarchar", 20, true), Param(4, "@when", "datetime", 8, false),
                     Param(5, "@flag", "int", 4, false), Param(6, "@code", "varchar", 10, false),
                     Param(7, "@price", "money", 8, false)});
    sample::Rule run;
    run.pattern = "execute @ret = \\[dbo\\]\\.\\[q\\]";
    sample::Answer answer;
    // The trailing blanks in @name let the output check confirm that they are trimmed.
    answer.outputs = {{"@ret", 0}, {"@name", "山田   "}};
    run.answers = {answer};
    server->addRule(run);
    TfrmExecProc *form = OpenExec("q");
    ASSERT_TRUE(form);
    ASSERT_EQ(form->lstParam->topLevelItemCount(), 8);
    // The type column joins the type and its length: nvarchar with length 20 gives nvarchar(20).
    EXPECT_EQ(form->lstParam->TopNode(3)->SubItem(0), "nvarchar(20)");
    EXPECT_EQ(form->lstParam->TopNode(3)->ImageIndex(), 81);
    EXPECT_EQ(form->lstParam->TopNode(1)->ImageIndex(), 80);
    SetValue(form, 1, "5000000000");
    SetValue(form, 2, "12345678901234.5678");
    SetValue(form, 3, "abc");
    SetValue(form, 4, "2024-01-02 03:04:05");
    // Both rows are left empty on purpose: the int @flag becomes NULL, and the varchar @code
    // becomes an empty string set in the statement.
    SetValue(form, 5, "");
    SetValue(form, 6, "");
    SetValue(form, 7, "0.0001");
    server->clearRecorded();
    form->btnExecClick();

    EXPECT_EQ(form->Statement(), "use [SalesDB]\r\nexecute :ret = [dbo].[q]\r\n:big,:amount,:name "
                                 "OUTPUT,:when,:flag,:code,:price");
    const sample::Recorded call = Call();
    // An empty text cannot travel as a parameter of the call: the statement sets it.
    EXPECT_EQ(call.rpcParams.value(0).toString(),
              "use [SalesDB]\r\nset @code = ''\r\nexecute @ret = [dbo].[q]\r\n@big,@amount,@name "
              "OUTPUT,@when,@flag,@code,@price");
    EXPECT_EQ(call.rpcParams.value(1).toString(),
              "@ret int OUTPUT, @big bigint, @amount decimal(18,4), @name nvarchar(20) OUTPUT, "
              "@when datetime, @flag int, @code varchar(10), @price money");
    // After the statement and the declarations come 8 values: one slot for @ret plus 7 parameters.
    // @code's slot is not checked, because the statement sets it.
    const QVariantList values = call.rpcParams.mid(2);
    ASSERT_EQ(values.size(), 8);
    EXPECT_TRUE(values[0].isNull());
    // 5000000000 is beyond the 32-bit range, so bigint must bind as a 64-bit integer.
    EXPECT_EQ(values[1].toLongLong(), 5000000000LL);
    EXPECT_EQ(values[2].toString(), "12345678901234.5678"); // exact, as text
    EXPECT_EQ(values[3].toString(), "abc");                  // no padding
    EXPECT_EQ(values[4].toString(), "2024-01-02 03:04:05");
    EXPECT_TRUE(values[5].isNull()); // empty: NULL
    EXPECT_EQ(values[7].toString(), "0.0001");

    // The output holds a heading line, then RESULT, then one line per parameter in order, so @big
    // is at index 2, @name at 4 and @flag at 6.
    const QStringList output = form->txtOutput->toPlainText().split(u'\n');
    EXPECT_EQ(output.value(0), "【 実行後パラメータ値 】");
    EXPECT_EQ(output.value(1), "RESULT : 0");
    EXPECT_EQ(output.value(2), "@big : 5000000000");
    EXPECT_EQ(output.value(4), "@name : 山田"); // without its trailing blanks
    EXPECT_EQ(output.value(6), "@flag : (null)");
}

// "12a" for an int parameter throws before any RPC leaves.
TEST_F(ExecProcTest, AValueThatIsNoNumberRunsNothing)
{
    OpenAt();
    Parameters("r", {Param(0, "", "int", 0, false), Param(1, "@n", "int", 4, false)});
    TfrmExecProc *form = OpenExec("r");
    ASSERT_TRUE(form);
    SetValue(form, 1, "12a");
    server->clearRecorded();
    EXPECT_THROW(form->btnExecClick(), Exception);
    EXPECT_FALSE(Call().kind == "rpc");
    // A 64-bit value does not fit an int either.
    SetValue(form, 1, "5000000000");
    EXPECT_THROW(form->btnExecClick(), Exception);
}

// txtParam is the in-place editor of the value column. Tab stores its text in the current row and
// moves down, and Up moves back with the row's stored value loaded.
TEST_F(ExecProcTest, TheValueEditorMovesWithTheKeys)
{
    OpenAt();
    Parameters("s", {Param(0, "", "int", 0, false), Param(1, "@a", "int", 4, false),
                     Param(2, "@b", "nvarchar", 10, false)});
    TfrmExecProc *form = OpenExec("s");
    ASSERT_TRUE(form);
    form->show();
    form->lstParam->setCurrentItem(form->lstParam->TopNode(1));
    EXPECT_FALSE(form->txtParam->isHidden());
    form->txtParam->setText("42");
    // sendEvent delivers the key at once, so its effects can be checked on the next line.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(form->txtParam, &tab);
    EXPECT_EQ(form->lstParam->currentItem(), form->lstParam->TopNode(2));
    EXPECT_EQ(form->lstParam->TopNode(1)->SubItem(1), "42");
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QCoreApplication::sendEvent(form->txtParam, &up);
    EXPECT_EQ(form->lstParam->currentItem(), form->lstParam->TopNode(1));
    EXPECT_EQ(form->txtParam->text(), "42");
}
