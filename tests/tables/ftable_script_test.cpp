// The table window's script mode: the CREATE or only the DROP script, the rows as INSERT
// statements (literals of their types, identity switches, wrapped lists) into the stream or into
// data files that stay inside the output folder, and the scripts of the indexes.
#include "ftable_fixture.h"

#include "tables/register_tables.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>

using fixture::Answer;
using fixture::Typed;

class TableScriptTest : public TableTest
{
protected:
    void SetUp() override
    {
        TableTest::SetUp();
        RegisterTablesWindows();
    }

    static QList<fixture::TableColumnSpec> KindColumns()
    {
        return {{"ID", "int", {}, 10, 0, {}, false, {}, {}, true},
                {"Name", "nvarchar", 100, {}, {}, 50, true, {}, {}, false},
                {"Code", "varchar", 10, {}, {}, 10, true, {}, {}, false},
                {"Bin", "varbinary", 8, {}, {}, 8, true, {}, {}, false},
                {"G", "uniqueidentifier", {}, {}, {}, {}, true, {}, {}, false},
                {"At", "datetime", {}, {}, {}, {}, true, {}, {}, false},
                {"Price", "numeric", {}, 10, 2, {}, true, {}, {}, false},
                {"Flag", "bit", {}, {}, {}, {}, true, {}, {}, false}};
    }

    // The rows of T: values of every kind, a quote and a statement in a text, an empty text,
    // nulls.
    void DataRules(bool empty = false)
    {
        QList<QVariantList> rows;
        if (!empty)
            rows = {{1, "O'Brien'); DROP TABLE T; --", "", QByteArray::fromHex("00ff10"),
                     "6F9619FF-8B86-D011-B42D-00C04FC964FF",
                     QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 120)), "1234.50", true},
                    {2, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
                     QVariant()}};
        Rule(Answer("^\\s*SELECT \\* FROM \\[dbo\\]\\.\\[T\\]$",
                    {Typed({"ID int", "Name nvarchar(50)", "Code varchar(10)", "Bin varbinary(8)",
                            "G uniqueidentifier", "At datetime", "Price numeric(10,2)",
                            "Flag bit"},
                           rows)}));
    }

    QString Script(const QString &table = "T")
    {
        QBuffer stream;
        stream.open(QIODevice::WriteOnly);
        EXPECT_THROW(TfrmTable::CreateScript(window, "SalesDB", "dbo", table, &stream), EAbort);
        return QString::fromUtf8(stream.data());
    }
};

TEST_F(TableScriptTest, InsertStatementsWriteEveryValueAsALiteralOfItsType)
{
    TableRules(KindColumns(), false);
    DataRules();
    OpenAt("9.00.3042.00");
    ScriptOption.Insert = true;
    ScriptOption.InsertMode = 0;
    const QString script = Script();
    const int data = script.indexOf("SET IDENTITY_INSERT");
    ASSERT_GT(data, 0) << script.toStdString();
    EXPECT_TRUE(script.startsWith("use [SalesDB]\r\ngo\r\nCREATE TABLE [dbo].[T]\r\n"));
    EXPECT_EQ(J(Lines(script.mid(data))),
              J({"SET IDENTITY_INSERT [dbo].[T] ON", "go", "INSERT INTO [dbo].[T]",
                           " ([ID],[Name],[Code],[Bin],[G],[At],[Price],[Flag])",
                           " VALUES(1,N'O''Brien''); DROP TABLE T; --','',0x00FF10,N'6F9619FF-8B86-"
                           "D011-B42D-00C04FC964FF',",
                           "'2024-03-05T14:07:09.120',1234.50,1)",
                           "go",
                           "INSERT INTO [dbo].[T]",
                           " ([ID],[Name],[Code],[Bin],[G],[At],[Price],[Flag])",
                           " VALUES(2,null,null,null,null,null,null,null)", "go",
                           "SET IDENTITY_INSERT [dbo].[T] OFF", "go"}));
    // The data part's own "use" line comes between the CREATE script and the rows.
    EXPECT_TRUE(script.left(data).endsWith("use [SalesDB]\r\ngo\r\n"));
}

TEST_F(TableScriptTest, DropOnlyAndDataFilesInsideTheOutputFolder)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    TableRules(KindColumns(), false);
    DataRules();
    OpenAt("9.00.3042.00");

    ScriptOption.Drop = true;
    ScriptOption.Insert = true;
    EXPECT_EQ(Lines(Script()),
              QStringList({"use [SalesDB]", "go",
                           "IF EXISTS (SELECT * FROM sysobjects WHERE id = object_id(N'[dbo].[T]') "
                           "and uid = schema_id(N'dbo'))",
                           "DROP TABLE [dbo].[T]", "go"}));

    // One file per table below the folder (the object list shows databases first); the stream
    // keeps only the CREATE script.
    ASSERT_TRUE(window->btnTree1->isChecked());
    ScriptOption.Drop = false;
    ScriptOption.InsertMode = 1;
    ScriptOption.Path = folder.path() + "/";
    const QString script = Script();
    EXPECT_FALSE(script.contains("INSERT INTO"));
    const QString file = folder.filePath("SalesDB/dbo/DATA/T.SQL");
    QFile data(file);
    ASSERT_TRUE(data.open(QIODevice::ReadOnly)) << file.toStdString();
    const QString text = QString::fromUtf8(data.readAll());
    EXPECT_TRUE(text.startsWith("use [SalesDB]\r\ngo\r\nSET IDENTITY_INSERT [dbo].[T] ON\r\n"));
    EXPECT_EQ(text.count("INSERT INTO [dbo].[T]"), 2);

    // One file for all tables, appended to.
    ScriptOption.InsertMode = 2;
    Script();
    Script();
    QFile all(folder.filePath("_DATA.SQL"));
    ASSERT_TRUE(all.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(all.readAll()).count("INSERT INTO [dbo].[T]"), 4);

    // A table name that walks up stays a file name inside the folder.
    TableRules(KindColumns(), false, "dbo", "../../x");
    Rule(Answer("^\\s*SELECT \\* FROM \\[dbo\\]\\.\\[\\.\\./\\.\\./x\\]$",
                {Typed({"ID int"}, {{1}})}));
    ScriptOption.InsertMode = 1;
    Script("../../x");
    EXPECT_TRUE(QFile::exists(folder.filePath("SalesDB/dbo/DATA/.._.._x.SQL")))
        << QDir(folder.filePath("SalesDB/dbo/DATA")).entryList().join(' ').toStdString();
    EXPECT_FALSE(QFile::exists(folder.filePath("../x.SQL")));
}

TEST_F(TableScriptTest, AnEmptyTableWritesNoDataFile)
{
    QTemporaryDir folder;
    TableRules(KindColumns(), false);
    DataRules(true);
    OpenAt("9.00.3042.00");
    ScriptOption.Insert = true;
    ScriptOption.Path = folder.path() + "/";
    for (const int mode : {1, 2}) {
        ScriptOption.InsertMode = mode;
        EXPECT_FALSE(Script().contains("INSERT"));
        EXPECT_TRUE(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    }
    // Into the stream the data part still writes its "use" line, and no identity switch.
    ScriptOption.InsertMode = 0;
    const QString script = Script();
    EXPECT_TRUE(script.endsWith("go\r\nuse [SalesDB]\r\ngo\r\n")) << script.toStdString();
    EXPECT_FALSE(script.contains("IDENTITY_INSERT"));
}

TEST_F(TableScriptTest, IndexPartWritesTheIndexesThatNoConstraintOwns)
{
    TableRules(IdentityColumns());
    Rule(Answer("where b\\.xtype in \\(N'PK', N'UQ'\\) and a\\.id = object_id\\(N'\\[dbo\\]\\.\\[T\\]'\\) and b\\.name = N'IX_T_Name'$",
                {fixture::Names("name", {})}));
    OpenAt("9.00.3042.00");
    QBuffer stream;
    stream.open(QIODevice::WriteOnly);
    EXPECT_THROW(TfrmTable::CreateScript(window, "SalesDB", "dbo", "T", &stream, {}, {}, true),
                 EAbort);
    const QString script = QString::fromUtf8(stream.data());
    EXPECT_TRUE(script.contains("CREATE INDEX [IX_T_Name]\r\nON [dbo].[T]\r\n([Name])\r\nINCLUDE([Memo])"))
        << script.toStdString();
    EXPECT_LT(script.indexOf("ADD CONSTRAINT [PK_T]"), script.indexOf("CREATE INDEX"));
}
