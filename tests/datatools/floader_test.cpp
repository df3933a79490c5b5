// The loader window: opening, its lists and settings, the checks of the execute button, the
// commands of both directions with a stand-in utility (argument vectors, login, order,
// failures, the command file) and the field defaults of the import page.
#include "loader_fixture.h"

#include "core/dsqlserver.h"
#include "core/dvregistry.h"
#include "platform/exceptions.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QTabWidget>
#include <QThread>
#include <QToolButton>

namespace {

// The catalog's answer of an object's columns for the format file.
sample::Rule Columns(const QString &name, const QList<QVariantList> &rows)
{
    sample::ResultSet set;
    set.columns = {{"name", "sysname"},  {"type", "sysname"}, {"max_length", "smallint"},
                   {"precision", "int"}, {"scale", "int"},    {"is_nullable", "bit"}};
    set.rows = rows;
    // The object's name goes into the regular expression as it is, so it may hold blanks but no
    // characters a pattern would read as operators; the answer is one result set whose six columns
    // are what the loader reads for a format file.
    return fixture::Answer(
        QStringLiteral("from sys\\.columns as c .*object_id\\(N'\\[dbo\\]\\.\\[%1\\]'\\)")
            .arg(name),
        {set});
}

} // namespace

// LoadOption.Rows of zero is what leaves txtRows empty below. Errors 50 and BindSize 4096 come
// from the fixture's SetUp.
TEST_F(LoaderTest, OpensWithTheListsSettingsAndChosenObjects)
{
    LoadOption.UserID = "loader";
    LoadOption.Pass = "pw";
    LoadOption.Rows = 0;
    TfrmObject *browser = OpenObjectList();
    // The first chosen name has blanks around it and comes out trimmed; SalesDB.dbo.Gone is not in
    // the fixture's objects, so it is dropped.
    TfrmLoader *loader = OpenLoader(
        browser, {" SalesDB.dbo.Order Details ", "SalesDB.dbo.Gone", "HRDB.dbo.Employees"});
    ASSERT_NE(loader, nullptr);
    // The title is made of the login, the host and the browser's current database.
    EXPECT_EQ(loader->windowTitle(), "BCP - sa @ " + Host() + ".SalesDB");
    // Chosen objects that are listed leave the available list; the others are dropped.
    EXPECT_EQ(Texts(loader->lstSelect),
              (QStringList{"HRDB.dbo.Employees", "SalesDB.dbo.Order Details"}));
    // The chosen list is sorted, HRDB before SalesDB, and only the two unchosen objects stay in
    // lstAll.
    EXPECT_EQ(Texts(loader->lstAll), (QStringList{"SalesDB.dbo.Customers", "SalesDB.sales.vTop"}));
    // The object combo lists all four objects, whichever list they are in, with none of them
    // chosen.
    EXPECT_EQ(loader->cmbObject->count(), 4);
    EXPECT_TRUE(loader->cmbObject->currentText().isEmpty());
    // Every database's list is read after a use of it, with the system objects left out.
    const QStringList sent = Sent("select N'\\w+' \\+ '\\.' \\+ schema_name");
    ASSERT_EQ(sent.size(), 5);
    EXPECT_TRUE(sent[2].startsWith("use [SalesDB]\r\nselect N'SalesDB' + '.' + "
                                   "schema_name(a.schema_id) +  '.' + a.name"));
    EXPECT_TRUE(sent[2].contains("a.is_ms_shipped <> 1"));
    // A stored login selects the typed login; zero numbers stay empty; the tool is proposed.
    EXPECT_EQ(loader->UserIDChoice(), 1);
    EXPECT_EQ(loader->txtUserID->text(), "loader");
    EXPECT_TRUE(loader->txtPass->isEnabled());
    EXPECT_EQ(loader->txtErrors->text(), "50");
    EXPECT_EQ(loader->txtBindSize->text(), "4096");
    EXPECT_TRUE(loader->txtRows->text().isEmpty());
    // The tool is found as freebcp on the search path.
    EXPECT_TRUE(loader->txtLoader->text().endsWith("/freebcp"));

    // The same connection again: the open window comes to the front.
    EXPECT_THROW(OpenLoader(browser), EAbort);
    int loaders = 0;
    for (QWidget *child : frmMain->MdiChildren())
        loaders += qobject_cast<TfrmLoader *>(child) != nullptr;
    EXPECT_EQ(loaders, 1);

    // Moving entries keeps both lists sorted.
    loader->btnInsAllClick();
    EXPECT_TRUE(Texts(loader->lstAll).isEmpty());
    loader->lstSelect->item(0)->setSelected(true);
    loader->btnDelClick();
    EXPECT_EQ(Texts(loader->lstAll), QStringList{"HRDB.dbo.Employees"});
    EXPECT_EQ(loader->lstSelect->count(), 3);
}

// Choice 0 disables the user field and chkSQLWindow. Choice 1 enables them. Checking chkSQLWindow
// then disables the user field and empties both user and password.
TEST_F(LoaderTest, LoginChoiceEnablesAndEmptiesItsFields)
{
    TfrmLoader *loader = OpenLoader(OpenObjectList());
    EXPECT_EQ(loader->UserIDChoice(), 0);
    EXPECT_FALSE(loader->txtUserID->isEnabled());
    EXPECT_FALSE(loader->chkSQLWindow->isEnabled());
    loader->SetUserIDChoice(1);
    EXPECT_TRUE(loader->txtUserID->isEnabled());
    loader->txtUserID->setText("u");
    loader->txtPass->setText("p");
    loader->chkSQLWindow->setChecked(true);
    loader->chkSQLWindowClick();
    EXPECT_FALSE(loader->txtUserID->isEnabled());
    EXPECT_TRUE(loader->txtUserID->text().isEmpty());
    EXPECT_TRUE(loader->txtPass->text().isEmpty());
}

TEST_F(LoaderTest, ExecuteChecksInOrderAndRefusesARunWithoutFileKinds)
{
    TfrmLoader *loader = OpenLoader(OpenObjectList());
    loader->txtLoader->setText(FakeTool());
    loader->txtSaveDir->clear();
    // The checks fire one per click, in this order: save folder, chosen objects, tool, file kinds.
    // Each click fixes the previous cause, so the next check is the one reached.
    loader->btnExecClick();
    loader->txtSaveDir->setText(work.filePath("out"));
    loader->btnExecClick();
    loader->btnInsAllClick();
    loader->txtLoader->clear();
    loader->btnExecClick();
    // The failed tool check leaves the import page current, so the test switches back to the
    // export page before checking file kinds.
    EXPECT_EQ(loader->pagLoader->currentWidget(), loader->tabImport);
    loader->pagLoader->setCurrentWidget(loader->tabExport);
    loader->txtLoader->setText(FakeTool());
    loader->chkCtlFile->setChecked(false);
    loader->chkDataFile->setChecked(false);
    loader->btnExecClick();
    EXPECT_EQ(boxes, (QStringList{"保存先ディレクトリ名を入力して下さい。",
                                  "対象ファイルを選択して下さい。", "使用ツールを指定して下さい。",
                                  "出力するファイルの種類を選択して下さい。"}));
    EXPECT_EQ(Calls(), 0);

    // Import page: format file, data file, tool.
    boxes.clear();
    loader->pagLoader->setCurrentWidget(loader->tabImport);
    // A format file that does not exist is refused. Once it is cleared, an empty format file
    // passes, and only the data file is checked, first for a name and then for existence.
    loader->txtControlFile->setText(work.filePath("none.fmt"));
    loader->btnExecClick();
    loader->txtControlFile->clear();
    loader->txtDataFile->clear();
    loader->btnExecClick();
    loader->txtDataFile->setText(work.filePath("none.dat"));
    loader->btnExecClick();
    EXPECT_EQ(boxes, (QStringList{"フォーマットファイルが見つかりません。",
                                  "データファイル名を入力して下さい。",
                                  "データファイルが見つかりません。"}));
    // Declining the question runs nothing.
    boxes.clear();
    // SetUp answers every question with yes; this makes the confirmation before an import get no
    // instead.
    answer = IDNO;
    // An empty none.dat passes the existence check, so this click reaches the question.
    QFile(work.filePath("none.dat")).open(QIODevice::WriteOnly);
    loader->btnExecClick();
    EXPECT_EQ(boxes, QStringList{"ファイルの内容をデータベースに読み込みます。よろしいですか？"});
    EXPECT_EQ(Calls(), 0);
}

TEST_F(LoaderTest, ExportWritesFormatFilesFirstThenRunsDataCommandsInListOrder)
{
    // The Customers columns are an int (4 bytes, not nullable) and a nullable nvarchar with
    // max_length 100; Order Details has one nullable smallint.
    Rule(Columns("Customers",
                 {{"id", "int", 4, 10, 0, false}, {"名前", "nvarchar", 100, 0, 0, true}}));
    Rule(Columns("Order Details", {{"qty", "smallint", 2, 5, 0, true}}));
    // The objects are chosen in reverse order to show that the commands follow the sorted list,
    // not the order of choice.
    TfrmLoader *loader
        = OpenLoader(OpenObjectList(), {"SalesDB.dbo.Order Details", "SalesDB.dbo.Customers"});
    loader->txtLoader->setText(FakeTool());
    loader->txtBadFile->setText(work.filePath("bad.txt"));
    loader->txtLogFile->setText(work.filePath("export.log"));
    server->clearRecorded();
    loader->btnExecClick();

    EXPECT_EQ(boxes.last(), TfrmLoader::DoneMessage);
    const QString out = work.filePath("out/");
    // The save folder is given back with a trailing slash.
    EXPECT_EQ(loader->txtSaveDir->text(), out);
    // The format files come from the catalog, before any data command.
    EXPECT_EQ(Sent("from sys\\.columns").size(), 2);
    EXPECT_TRUE(Sent("from sys\\.columns")[0].startsWith("use [SalesDB]\r\nselect c.name"));
    QFile format(out + "SalesDB.dbo.Customers.fmt");
    ASSERT_TRUE(format.open(QIODevice::ReadOnly));
    // A header line, then the field count. The int column is written natively, 4 bytes with no
    // terminator. The nvarchar column is text of length 150, ended by NUL.
    EXPECT_EQ(QString::fromUtf8(format.readAll()), "9.0\n2\n1\tSYBINT4\t0\t4\t\"\"\t1\tid\t\"\"\n"
                                                   "2\tSYBCHAR\t0\t150\t\"\\0\"\t2\t名前\t\"\"\n");
    ASSERT_EQ(Calls(), 2);
    // These arguments come from the bad file, Errors, BindSize and the server's address. -T
    // 2147483647 is the same in every command.
    const QStringList common = {"-e", work.filePath("bad.txt"),
                                "-m", "50",
                                "-A", "4096",
                                "-T", "2147483647",
                                "-S", "127.0.0.1:" + QString::number(port)};
    // The list is sorted: Customers before Order Details. Names with blanks are one argument.
    const QStringList first
        = QStringList{"[SalesDB].[dbo].[Customers]", "out", out + "SalesDB.dbo.Customers.dat", "-f",
                      out + "SalesDB.dbo.Customers.fmt"}
          + common + QStringList{"-U", "sa", "-P", "-"};
    EXPECT_EQ(Arguments(1), first);
    EXPECT_EQ(Arguments(2).mid(0, 3), (QStringList{"[SalesDB].[dbo].[Order Details]", "out",
                                                   out + "SalesDB.dbo.Order Details.dat"}));
    // The password reaches the utility on its standard input only.
    EXPECT_EQ(Read("stdin1"), "sa\n");
    // The command file and the log hold the commands without any login.
    const QString commands = CommandFile();
    // One line per command, with names quoted in single quotes so blanks survive, and no -U or -P.
    EXPECT_EQ(commands.count('\n'), 2);
    EXPECT_TRUE(commands.startsWith(FakeTool() + " '[SalesDB].[dbo].[Customers]' out "));
    EXPECT_TRUE(commands.contains("'[SalesDB].[dbo].[Order Details]' out '" + out
                                  + "SalesDB.dbo.Order Details.dat' -f "));
    EXPECT_FALSE(commands.contains(" -U"));
    EXPECT_FALSE(commands.contains(" -P"));
    const QStringList log = loader->LogLines();
    EXPECT_EQ(log.size(), 6) << log.join('\n').toStdString();
    EXPECT_TRUE(log[0].startsWith("フォーマットファイルを作成しました。 "));
    EXPECT_EQ(log[3], "run 1");
    EXPECT_EQ(log[5], "run 2");
    EXPECT_FALSE(log.join('\n').contains("-U"));
    // The log file holds the log page.
    QFile logFile(work.filePath("export.log"));
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    // The log file is the log page's lines joined by newlines, with one more newline at the end.
    EXPECT_EQ(QString::fromUtf8(logFile.readAll()), log.join('\n') + '\n');
    // The settings were taken over before the run.
    EXPECT_EQ(LoadOption.BadFile, work.filePath("bad.txt"));
}

// With chkCtlFile off, the export asks for native data (-n) with no -f and no catalog query.
// Clearing Errors and BindSize drops -m and -A; no bad file was typed, so -e is absent as well.
TEST_F(LoaderTest, DataOnlyExportIsNativeAndAnIntegratedLoginHasNoUserOrPassword)
{
    TfrmLoader *loader = OpenLoader(OpenObjectList(), {"HRDB.dbo.Employees"});
    loader->txtLoader->setText(FakeTool());
    loader->chkCtlFile->setChecked(false);
    loader->txtErrors->clear();
    loader->txtBindSize->clear();
    loader->SetUserIDChoice(1);
    // Checking chkSQLWindow drops -U and -P, and nothing is written to the utility's standard
    // input.
    loader->chkSQLWindow->setChecked(true);
    loader->chkSQLWindowClick();
    loader->btnExecClick();
    ASSERT_EQ(Calls(), 1);
    EXPECT_EQ(
        Arguments(1),
        (QStringList{"[HRDB].[dbo].[Employees]", "out", work.filePath("out/HRDB.dbo.Employees.dat"),
                     "-n", "-T", "2147483647", "-S", "127.0.0.1:" + QString::number(port)}));
    EXPECT_TRUE(Read("stdin1").isEmpty());
    EXPECT_TRUE(Sent("from sys\\.columns").isEmpty());

    // A typed login: its user, and its password on standard input.
    loader->pagLoader->setCurrentWidget(loader->tabExport);
    loader->chkSQLWindow->setChecked(false);
    loader->chkSQLWindowClick();
    // The user is trimmed for the argument but stored untrimmed in LoadOption.UserID. A password
    // with a blank reaches standard input intact.
    loader->txtUserID->setText(" loader ");
    loader->txtPass->setText("pa ss");
    loader->btnExecClick();
    ASSERT_EQ(Calls(), 2);
    EXPECT_EQ(Arguments(2).mid(Arguments(2).size() - 4), (QStringList{"-U", "loader", "-P", "-"}));
    EXPECT_EQ(Read("stdin2"), "pa ss\n");
    EXPECT_FALSE(CommandFile().contains("loader"));
    EXPECT_EQ(LoadOption.UserID, " loader ");
}

TEST_F(LoaderTest, AFailingCommandIsReportedWithItsCommandAndStopsTheRun)
{
    TfrmLoader *loader
        = OpenLoader(OpenObjectList(), {"SalesDB.dbo.Customers", "SalesDB.sales.vTop"});
    loader->txtLoader->setText(FakeTool());
    loader->chkCtlFile->setChecked(false);
    loader->txtLogFile->setText(work.filePath("export.log"));
    QFile(work.filePath("fail1")).open(QIODevice::WriteOnly);
    loader->btnExecClick();
    // The run stops after the failing call, so the second object never gets a command.
    EXPECT_EQ(Calls(), 1);
    ASSERT_EQ(boxes.size(), 2);
    // The failure box holds the exit code and the command as written to the command file.
    EXPECT_TRUE(boxes[1].startsWith("次のコマンドが失敗しました。(終了コード 1)\r\n" + FakeTool()
                                    + " '[SalesDB].[dbo].[Customers]' out "))
        << boxes[1].toStdString();
    EXPECT_FALSE(boxes.contains(TfrmLoader::DoneMessage));
    EXPECT_TRUE(loader->LogLines().contains("Msg 20018, Level 16"));
    // The error output reaches the log page, but no log file is written for a failed run.
    EXPECT_FALSE(QFile::exists(work.filePath("export.log")));

    // A tool that cannot be started ends the run before its first command.
    boxes.clear();
    loader->pagLoader->setCurrentWidget(loader->tabExport);
    // The missing tool's path, blank included, is named in the box.
    loader->txtLoader->setText(work.filePath("missing tool"));
    loader->btnExecClick();
    EXPECT_EQ(boxes.last(), work.filePath("missing tool") + " の実行に失敗しました。");

    // A format file that cannot be written from the catalog stops the run as well.
    boxes.clear();
    loader->pagLoader->setCurrentWidget(loader->tabExport);
    loader->txtLoader->setText(FakeTool());
    // No columns answer is set up in this test, so the format file cannot be written. The run
    // stops before any tool call, and the count stays at 1.
    loader->chkCtlFile->setChecked(true);
    loader->btnExecClick();
    EXPECT_EQ(Calls(), 1);
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[1].startsWith("フォーマットファイルを作成できませんでした。"));
}

TEST_F(LoaderTest, ImportRunsOneCommandAndShowsItsLogFile)
{
    TfrmLoader *loader = OpenLoader(OpenObjectList());
    loader->txtLoader->setText(FakeTool());
    const QString format = work.filePath("in/SalesDB.dbo.Order Details.fmt");
    QDir().mkpath(work.filePath("in"));
    for (const QString &name : {format, work.filePath("in/SalesDB.dbo.Order Details.dat")})
        QFile(name).open(QIODevice::WriteOnly);
    loader->pagLoader->setCurrentWidget(loader->tabImport);
    loader->txtLogFile->clear();
    loader->txtControlFile->setText(format);
    // Leaving the format file fills three things from its name: the data file with .dat in place
    // of .fmt, the target from the base name, and a log in the work folder ending in .LOG.
    loader->txtControlFileExit();
    EXPECT_EQ(loader->txtDataFile->text(), work.filePath("in/SalesDB.dbo.Order Details.dat"));
    EXPECT_EQ(loader->cmbObject->currentText(), "SalesDB.dbo.Order Details");
    EXPECT_EQ(loader->txtLogFile->text(), AppOption.TempDir + "SalesDB.dbo.Order Details.LOG");
    // The stand-in writes no log file: the log page shows the command and its output.
    loader->txtLogFile->clear();
    loader->btnExecClick();
    ASSERT_EQ(Calls(), 1);
    EXPECT_EQ(Arguments(1).mid(0, 5),
              (QStringList{"[SalesDB].[dbo].[Order Details]", "in",
                           work.filePath("in/SalesDB.dbo.Order Details.dat"), "-f", format}));
    EXPECT_EQ(CommandFile().count('\n'), 1);
    EXPECT_EQ(loader->LogLines().value(1), "run 1");
    EXPECT_EQ(boxes.last(), TfrmLoader::DoneMessage);

    // A typed target that is not listed goes as typed; a log file's lines come first.
    loader->pagLoader->setCurrentWidget(loader->tabImport);
    // The typed target is not a listed object, yet it is used as typed. With the format file
    // cleared, the import asks for native data (-n), and the log file becomes -o.
    loader->cmbObject->setEditText("[x].[dbo].[typed]");
    loader->txtControlFile->clear();
    loader->txtLogFile->setText(work.filePath("in.log"));
    QFile log(work.filePath("in.log"));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("1000 rows copied.\n");
    log.close();
    loader->btnExecClick();
    ASSERT_EQ(Calls(), 2);
    EXPECT_EQ(
        Arguments(2).mid(0, 6),
        (QStringList{"[x].[dbo].[typed]", "in", work.filePath("in/SalesDB.dbo.Order Details.dat"),
                     "-n", "-o", work.filePath("in.log")}));
    EXPECT_EQ(loader->LogLines().mid(1), (QStringList{"1000 rows copied.", "run 2"}));
}

TEST_F(LoaderTest, FieldDefaultsWhenLeavingTheImportFiles)
{
    TfrmLoader *loader = OpenLoader(OpenObjectList());
    // An empty format file with an empty log file: the work folder and ".LOG".
    loader->txtLogFile->clear();
    loader->txtControlFile->clear();
    loader->txtControlFileExit();
    EXPECT_EQ(loader->txtLogFile->text(), AppOption.TempDir + ".LOG");
    EXPECT_TRUE(loader->txtDataFile->text().isEmpty());

    // Leaving the data file: target and log from its name; the log folder of the stored log.
    LoadOption.LogFile = work.filePath("logs/last.log");
    loader->txtLogFile->clear();
    loader->cmbObject->setEditText(QString());
    loader->txtDataFile->setText(work.filePath("in/HRDB.dbo.Employees.dat"));
    loader->txtDataFileExit();
    EXPECT_EQ(loader->cmbObject->currentText(), "HRDB.dbo.Employees");
    EXPECT_EQ(loader->txtLogFile->text(), work.filePath("logs/HRDB.dbo.Employees.LOG"));
    // With a target already given, the log goes to the work folder.
    loader->txtLogFile->clear();
    // The target is now HRDB.dbo.Employees from the step before, so the log goes to the work
    // folder instead.
    loader->txtDataFileExit();
    EXPECT_EQ(loader->txtLogFile->text(), AppOption.TempDir + "HRDB.dbo.Employees.LOG");
}

TEST_F(LoaderTest, ConnectionBroadcastClosesTheWindowWhenItsConnectionIsGone)
{
    TfrmObject *browser = OpenObjectList();
    TfrmLoader *loader = OpenLoader(browser);
    // The QPointer becomes null once the window is deleted. ProcessDeletes is needed because the
    // close happens as a deferred delete.
    QPointer<TfrmLoader> guard(loader);
    // SaveLayout stores the window's size under the loader's registry key; a Width above 0 shows
    // it was written.
    loader->SaveLayout();
    EXPECT_TRUE(AppRegistry->OpenKey("\\Software\\Korvane\\DVSR\\GUI\\LOADER", false));
    EXPECT_GT(AppRegistry->ReadIntegerDef("Width", 0), 0);
    AppRegistry->CloseKey();
    CloseWindow(browser);
    ProcessDeletes();
    EXPECT_TRUE(guard.isNull());
}

TEST_F(LoaderTest, TheMainWindowsCommandOpensTheLoader)
{
    OpenObjectList();
    frmMain->findAction("actAdminLoad")->trigger();
    auto *loader = qobject_cast<TfrmLoader *>(frmMain->ActiveMdiChild());
    ASSERT_NE(loader, nullptr);
    // Opened from the main window, the loader has all four objects available, none chosen, and the
    // export page current.
    EXPECT_EQ(loader->lstAll->count(), 4);
    EXPECT_EQ(loader->lstSelect->count(), 0);
    EXPECT_EQ(loader->pagLoader->currentWidget(), loader->tabExport);
}

TEST_F(LoaderTest, BackgroundStartsEveryCommandAndReturnsAtOnce)
{
    TfrmLoader *loader
        = OpenLoader(OpenObjectList(), {"SalesDB.dbo.Customers", "HRDB.dbo.Employees"});
    loader->txtLoader->setText(FakeTool());
    loader->chkCtlFile->setChecked(false);
    loader->chkBackground->setChecked(true);
    // In the background, every command is started and the button returns with the started message
    // at once. The command file already holds both commands.
    loader->btnExecClick();
    EXPECT_EQ(boxes.last(), TfrmLoader::StartedMessage);
    EXPECT_EQ(loader->pagLoader->currentWidget(), loader->tabExport);
    EXPECT_EQ(CommandFile().count('\n'), 2);
    QElapsedTimer timer;
    timer.start();
    // Polls for up to five seconds until both background calls have written their standard input,
    // because they finish after the click returns.
    while ((Read("stdin1").isEmpty() || Read("stdin2").isEmpty()) && timer.elapsed() < 5000)
        QThread::msleep(10);
    EXPECT_EQ(Read("stdin1"), "sa\n");
    EXPECT_EQ(Read("stdin2"), "sa\n");
    EXPECT_TRUE(Arguments(1).contains("-U"));
    EXPECT_TRUE(LoadOption.Background);
}
