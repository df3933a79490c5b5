// An object list window on the sample server with the database window registered and its
// catalog answered: the logins, collations and setup folder it reads at opening, and the
// collation, files, filegroups and options of a database given as rows.
#pragma once

#include "tests/mainwin/objectwindow_fixture.h"

#include "admin/fdb.h"
#include "admin/register_admin.h"
#include "controls/dvcontrols.h"
#include "controls/dvgrid.h"
#include "controls/dvmemo.h"
#include "core/dvmsgbox.h"
#include "mainwin/dvtoolwindows.h"
#include "mainwin/dvwindowtable.h"

#include <QTabWidget>

#include <ostream>

// Readable texts in the failure messages of these tests.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList &lines, std::ostream *os)
{
    *os << "{\n";
    for (const QString &line : lines)
        *os << "  \"" << line.toStdString() << "\"\n";
    *os << "}";
}

namespace dbfixture {

// One file as sysfiles gives it.
struct File
{
    QString group; // empty for a log file
    qint64 size;   // pages
    qint64 maxsize;
    qint64 growth;
    int percent; // 1 pages, 2 percent
    QString name;
    QString filename;
    bool log = false;
};

struct Group
{
    QString name;
    bool isDefault;
    bool readOnly;
    QVariant count; // null: no files
};

struct Options
{
    int autoClose = 0, autoShrink = 0, fullText = 0, ansiNullDefault = 0, autoCreate = 1,
        autoUpdate = 1, quoted = 0, readOnly = 0, recursive = 0, pageVerify = 1, recovery = 1,
        access = 0;
    QVariant level = 90;
};

struct Database
{
    QString name;
    QString collation = "Japanese_CI_AS";
    QString owner = "sa";
    QList<File> files;
    QList<Group> groups;
    Options options;
};

// The demo-like database of the tests: a primary data file of 10 MB growing by 1 MB, an archive
// file on its own filegroup growing by 10 % up to 10 MB, a log file growing by 10 % up to 2 TB,
// and a filegroup without files.
inline Database SalesDB()
{
    Database db;
    db.name = "SalesDB";
    db.files = {{"PRIMARY", 1280, -1, 128, 1, "SalesDB", "C:\\Data\\SalesDB.mdf"},
                {"FG_ARCHIVE", 256, 1280, 10, 2, "SalesDB_arc", "D:\\Data\\SalesDB_arc.ndf"},
                {"", 128, 268435456, 10, 2, "SalesDB_log", "C:\\Data\\SalesDB_log.ldf", true}};
    db.groups = {{"PRIMARY", true, false, 1},
                 {"FG_ARCHIVE", false, false, 1},
                 {"FG_EMPTY", false, false, QVariant()}};
    return db;
}

inline QString Escaped(const QString &text)
{
    return QRegularExpression::escape(text);
}

// The rules that answer the window's catalog reads of one database.
inline QList<sample::Rule> DatabaseRules(const Database &db)
{
    using fixture::Answer;
    QList<sample::Rule> rules;
    const QString literal = "N'" + QString(db.name).replace("'", "''") + "'";
    rules << Answer("^select suser_sname\\(sid\\) from master\\.dbo\\.sysdatabases where name = "
                        + Escaped(literal) + "$",
                    {fixture::Names("owner", {db.owner})});
    rules << Answer("DATABASEPROPERTYEX\\(name, N'collation'\\).* where name = " + Escaped(literal)
                        + "$",
                    {fixture::Names("c", {db.collation})});

    sample::ResultSet files;
    files.columns = {{"fileid", "smallint"}, {"group_name", "nvarchar(128)"},
                     {"size", "int"},        {"maxsize", "int"},
                     {"growth", "int"},      {"persentgrowth", "int"},
                     {"name", "nchar(128)"}, {"filename", "nchar(260)"},
                     {"filekind", "int"}};
    int id = 1;
    for (const File &f : db.files)
        files.rows << QVariantList{id++,         f.group.isEmpty() ? QVariant() : QVariant(f.group),
                                   f.size,       f.maxsize,
                                   f.growth,     f.percent,
                                   f.name,       f.filename,
                                   f.log ? 1 : 0};
    sample::Rule fileRule = Answer("persentgrowth, name, filename, .* from sysfiles$", {files});
    fileRule.database = db.name;
    rules << fileRule;

    sample::ResultSet groups;
    groups.columns = {{"groupid", "smallint"},
                      {"groupname", "nvarchar(128)"},
                      {"def", "int"},
                      {"readonly", "int"},
                      {"cnt", "int"}};
    id = 1;
    for (const Group &g : db.groups)
        groups.rows << QVariantList{id++, g.name, g.isDefault ? 1 : 0, g.readOnly ? 1 : 0, g.count};
    sample::Rule groupRule = Answer("from sysfilegroups gp left outer join", {groups});
    groupRule.database = db.name;
    rules << groupRule;

    const Options &o = db.options;
    sample::ResultSet options;
    for (const char *column :
         {"AutoClose", "AutoShrink", "FulltextIndex", "AnsiNullDefault", "AutoCreateStatistics",
          "AutoUpdateStatistics", "QuotedIdentifiersEnabled", "ReadOnly",
          "RecursiveTriggersEnabled", "PageVerify", "RecoveryModel", "UserAccess", "cmptlevel"})
        options.columns << sample::Column{column, "int"};
    options.rows << QVariantList{o.autoClose,  o.autoShrink, o.fullText, o.ansiNullDefault,
                                 o.autoCreate, o.autoUpdate, o.quoted,   o.readOnly,
                                 o.recursive,  o.pageVerify, o.recovery, o.access,
                                 o.level};
    rules << Answer("FROM master\\.dbo\\.sysdatabases AS dtb WHERE \\(dtb\\.name = "
                        + Escaped(literal) + "\\)$",
                    {options});
    return rules;
}

} // namespace dbfixture

class DatabaseWindowTest : public ObjectWindowTest
{
protected:
    static constexpr const char *RootDir = "C:\\SQL\\MSSQL";

    void SetUp() override
    {
        ObjectWindowTest::SetUp();
        ClearObjectWindowTable();
        ClearToolWindowTable();
        RegisterAdminWindows();
        AppOption.UserLowerName = true;
        AppOption.ShowDDL = false;
        AppOption.CloseDDL = true;
        AppOption.OpenMode = 0;
        ScriptOption.Drop = false;
        ScriptOption.Database = 3;
        previousAnswerer = SetMessageBoxAnswerer([this](const TMessageBoxCall &call) {
            boxes << call.Text;
            return answer;
        });
    }

    void TearDown() override
    {
        // The windows close first: a changed one asks, and the answerer still answers.
        ObjectWindowTest::TearDown();
        SetMessageBoxAnswerer(previousAnswerer);
        SetModalDialogHook({});
        ClearObjectWindowTable();
        ClearToolWindowTable();
    }

    // Starts the server at a version with the window's rules and connects.
    TfrmObject *ConnectAt(const QString &version, const QList<dbfixture::Database> &databases = {})
    {
        config.version = version;
        using fixture::Answer;
        Rule(Answer("^select loginname from master\\.\\.syslogins where loginname not like'%##%' $",
                    {fixture::Names("loginname", {"sa", "app_owner", "BUILTIN\\Administrators"})}));
        Rule(Answer(
            "^select \\* from ::fn_helpcollations\\(\\)$",
            {fixture::Names("name", {"Japanese_BIN", "Japanese_CI_AS", "Latin1_General_CI_AS",
                                     "SQL_Latin1_General_CP1_CI_AS"})}));
        Rule(Answer("^select serverproperty\\('collation'\\)$",
                    {fixture::Names("c", {"Japanese_CI_AS"})}));
        Rule(Answer("xp_instance_regread", {fixture::Names("root", {RootDir})}));
        for (const dbfixture::Database &db : databases)
            for (const sample::Rule &rule : dbfixture::DatabaseRules(db))
                Rule(rule);
        // Any other database is not there.
        Rule(Answer("DATABASEPROPERTYEX\\(name, N'collation'\\)", {fixture::Names("c", {})}));
        Rule(Answer("^select suser_sname\\(sid\\) from master", {fixture::Names("owner", {})}));
        // The statements of the scripts succeed.
        for (const char *statement :
             {"^CREATE DATABASE ", "^ALTER DATABASE ", "^EXEC dbo\\.sp_", "^IF \\(1 = FULLTEXT",
              "^IF NOT EXISTS \\(SELECT groupname", "^DROP DATABASE "})
            Rule(fixture::Done(statement));
        window = Connect();
        return window;
    }

    // Opens the window through the object list window's opener.
    Tfrmdb *OpenDatabase(const QString &name, const QString &owner = QString())
    {
        return qobject_cast<Tfrmdb *>(window->OpenObjectWindow(1, name, 0, false, 0, name, owner));
    }

    // A new database's window with its name and the sizes of its two files typed.
    Tfrmdb *NewDatabase(const QString &name, const QString &dataSize = "1")
    {
        Tfrmdb *form = OpenDatabase(QString());
        if (!form)
            return nullptr;
        form->txtName->setText(name);
        Type(form->grdFile, 3, 1, dataSize);
        Type(form->grdFile, 3, 2, "1");
        return form;
    }

    // The batches that ran the script (the catalog reads left out).
    QStringList ScriptBatches() const
    {
        QStringList batches;
        const QRegularExpression script(
            "^(CREATE|ALTER|EXEC dbo|IF |DROP|SELECT convert)|^(USE|use) \\S+$");
        for (const QString &text : Sent())
            if (script.match(text).hasMatch())
                batches << text;
        return batches;
    }

    static QStringList Lines(const std::function<void(QStringList &)> &build)
    {
        QStringList lines;
        build(lines);
        return lines;
    }

    // Types a text into a cell as the user does.
    static void Type(TdvStringGrid *grid, int col, int row, const QString &text)
    {
        grid->FocusCell(col, row);
        grid->SetEditText(col, row, text);
    }

    TfrmObject *window = nullptr;
    QStringList boxes;
    int answer = IDOK;
    TMessageBoxAnswerer previousAnswerer;
};
