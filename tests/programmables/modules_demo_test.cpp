// The demo catalog answers the module editors and the execution window: a demo procedure opens,
// a misspelled keyword fails its compile on the line that holds it, its privileges and
// dependencies pages fill, it runs with its output values, and a trigger and a function open
// and run as the demo has them. With DVS_SCREENSHOT_DIR set, the windows are saved there as
// pictures.
#include "module_fixture.h"

#include "programmables/fexecprc.h"
#include "programmables/fsource.h"
#include "programmables/ftrigger.h"
#include "tables/rcross.h"
#include "tables/rgrant.h"

#include "controls/dvmemo.h"
#include "controls/dvtreeview.h"
#include "platform/dbx/edatabaseerror.h"

#include <QDialog>
#include <QDir>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTabWidget>

class ModulesDemoTest : public ModuleTest
{
protected:
    void StartDemo()
    {
        server = std::make_unique<sample::SampleServer>(config);
        fixture::LoadDemoRules(*server);
        port = server->start();
        // Shown (its first logon dialog declined), so that its windows can be pictured.
        {
            TScopedModalDialogHook noLogon([](QDialog &) { return int(QDialog::Rejected); });
            frmMain->resize(1100, 760);
            frmMain->show();
            Process();
        }
        window = Open("sa", "sa", "SalesDB");
        server->clearRecorded();
    }

    // Shows the main window with the window maximized in it and saves its picture when asked.
    void Shoot(QWidget *form, const QString &file)
    {
        if (auto *frame = qobject_cast<QMdiSubWindow *>(form->parentWidget()))
            frame->showMaximized();
        Process();
        const QString dir = qEnvironmentVariable("DVS_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            EXPECT_TRUE(frmMain->grab().save(QDir(dir).filePath(file)));
        }
    }
};

TEST_F(ModulesDemoTest, ADemoProcedureCompilesWithAnErrorListAndRuns)
{
    StartDemo();
    auto *form = qobject_cast<TfrmSource *>(
        window->OpenObjectWindow(51, "SalesDB", 0, false, 1, "usp_AddOrder", "dbo"));
    ASSERT_TRUE(form);
    const QStringList lines = form->SourceLines();
    ASSERT_GE(lines.size(), 10);
    EXPECT_EQ(lines.mid(0, 4),
              (QStringList{"use [SalesDB]", "go", "CREATE PROCEDURE [dbo].[usp_AddOrder]",
                           "@CustomerID int,                 -- 顧客ID"}));

    // A misspelled keyword: the error names the editor's line, the double click marks it.
    QString text = form->txtSource->text();
    text.replace("SELECT @Price = Price", "SELEC @Price = Price");
    form->txtSource->setText(text);
    const int wrong
        = int(form->SourceLines().indexOf(QRegularExpression("\\s*SELEC @Price = Price.*")));
    ASSERT_GT(wrong, 2);
    form->Compile(form);
    ASSERT_EQ(form->lstError->count(), 1);
    EXPECT_EQ(form->lstError->item(0)->text(),
              QStringLiteral("行  %1: 'SELEC' 付近に不適切な構文があります。").arg(wrong + 1));
    EXPECT_EQ(boxes.last(), "コンパイルエラーが発生しました。");
    form->lstError->setCurrentRow(0);
    form->lstErrorDblClick(0);
    EXPECT_EQ(form->MarkedLine(), wrong);
    Shoot(form, "source-compile-error.png");

    // Put right, it compiles and is read again.
    form->txtSource->setText(text.replace("SELEC @Price", "SELECT @Price"));
    form->Compile(form);
    EXPECT_EQ(boxes.last(), "コンパイルは正常に終了しました。");
    EXPECT_EQ(form->lstError->count(), 0);
    EXPECT_TRUE(form->actExec->isEnabled());

    // The privileges page fills and compiles nothing unchanged; the dependencies page fills.
    form->pagObject->setCurrentWidget(form->tabGrant);
    EXPECT_TRUE(form->fraGrant->FindGrantee("sales_clerk"));
    boxes.clear();
    form->Compile(form);
    EXPECT_EQ(boxes, QStringList{"変更箇所が見つかりませんでした。"});
    form->pagObject->setCurrentWidget(form->tabCross);
    EXPECT_GT(form->fraCross->lstTree1->topLevelItemCount(), 0);
    Shoot(form, "source-dependencies.png");

    // The run: values typed for the inputs, the outputs written back.
    form->pagObject->setCurrentWidget(form->tabSource);
    form->actExec->trigger();
    auto *exec = frmMain->FindChildForm<TfrmExecProc>(
        TfrmExecProc::Prefix + QStringLiteral("dbo.usp_AddOrder @ %1.SalesDB").arg(Host()), false);
    ASSERT_TRUE(exec);
    ASSERT_EQ(exec->lstParam->topLevelItemCount(), 6);
    exec->lstParam->TopNode(1)->SetSubItem(1, "1");
    exec->lstParam->TopNode(2)->SetSubItem(1, "1");
    exec->lstParam->TopNode(3)->SetSubItem(1, "2");
    exec->btnExecClick();
    EXPECT_EQ(
        exec->txtOutput->toPlainText(),
        "【 実行後パラメータ値 】\nRESULT : 0\n@CustomerID : 1\n@ProductID : 1\n@Quantity : 2\n"
        "@OrderID : 10001\n@Total : 256000.0000");
    exec->lstParam->setCurrentItem(exec->lstParam->TopNode(3));
    Shoot(exec, "execproc.png");
}

TEST_F(ModulesDemoTest, ADemoTriggerAndFunctionsOpenAndRun)
{
    StartDemo();
    auto *trigger = qobject_cast<TfrmTrigger *>(
        window->OpenObjectWindow(57, "SalesDB", 0, false, 1, "trg_Orders_Audit", "dbo"));
    ASSERT_TRUE(trigger);
    EXPECT_EQ(trigger->SourceLines().mid(2, 2),
              (QStringList{"CREATE TRIGGER [dbo].[trg_Orders_Audit]", "ON dbo.Orders"}));
    EXPECT_EQ(trigger->ParentTable, "Orders");
    trigger->pagObject->setCurrentWidget(trigger->tabCross);
    EXPECT_GT(trigger->fraCross->lstTree1->topLevelItemCount(), 0);
    // Unchanged on the dependencies page, the compile waits.
    EXPECT_FALSE(trigger->actCompile->isEnabled());

    // A scalar function returns its value; a table-valued one cannot be executed.
    TToolWindowArgs args;
    args.TypeCode = 52;
    args.Owner = "dbo";
    args.Database = "SalesDB";
    args.Name = "fn_OrderTotal";
    auto *total = qobject_cast<TfrmExecProc *>(OpenToolWindow("TfrmExecProc", window, args));
    ASSERT_TRUE(total);
    ASSERT_EQ(total->lstParam->topLevelItemCount(), 2);
    EXPECT_EQ(total->lstParam->TopNode(0)->SubItem(0), "decimal");
    total->lstParam->TopNode(1)->SetSubItem(1, "10001");
    total->btnExecClick();
    EXPECT_EQ(total->txtOutput->toPlainText(),
              "【 実行後パラメータ値 】\nRESULT : 256000.0000\n@OrderID : 10001");

    args.Name = "fn_CustomerOrders";
    auto *orders = qobject_cast<TfrmExecProc *>(OpenToolWindow("TfrmExecProc", window, args));
    ASSERT_TRUE(orders);
    orders->lstParam->TopNode(0)->SetSubItem(1, "1");
    EXPECT_THROW(orders->btnExecClick(), EDatabaseError);
    EXPECT_FALSE(orders->Succeeded());
    EXPECT_EQ(orders->txtOutput->toPlainText(), "【 実行後パラメータ値 】\n@CustomerID : 1");
}
