// An object list window on the sample server with the loader registered, its questions
// answered "yes", the loader's catalog answers, and a stand-in for the bulk copy utility that
// records what it was given.
#pragma once

#include "tests/admin/toolwindow_fixture.h"

#include "controls/dvcontrols.h"
#include "controls/dvmemo.h"
#include "datatools/floader.h"
#include "datatools/register_datatools.h"

#include <QFile>
#include <QTemporaryDir>

#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

class LoaderTest : public ToolWindowTest
{
protected:
    void SetUp() override
    {
        ToolWindowTest::SetUp();
        RegisterDataToolsWindows();
        answer = IDYES;
        ASSERT_TRUE(work.isValid());
        LoadOption = {};
        LoadOption.SaveDir = work.filePath("out");
        LoadOption.WriteCtlFile = LoadOption.WriteDataFile = true;
        LoadOption.Errors = 50;
        LoadOption.BindSize = 4096;
        AppOption.TempDir = work.filePath("temp/");
        AppOption.ShowSysObj = false;
    }

    // The databases the loader lists and their objects (database, owner, name).
    QList<QStringList> objects = {{"SalesDB", "dbo", "Customers"},
                                  {"SalesDB", "dbo", "Order Details"},
                                  {"SalesDB", "sales", "vTop"},
                                  {"HRDB", "dbo", "Employees"}};

    // Answers of the loader's catalog: the per-database lists of tables and views.
    void LoaderRules()
    {
        for (const QString &database : {QStringLiteral("SalesDB"), QStringLiteral("HRDB")}) {
            sample::ResultSet set;
            set.columns = {{"", "nvarchar(400)"}, {"", "nvarchar(128)"}, {"", "nvarchar(128)"}};
            for (const QStringList &o : objects)
                if (o[0] == database)
                    set.rows << QVariantList{o.join('.'), o[1], o[2]};
            Rule(fixture::Answer(
                QStringLiteral("^select N'%1' \\+ '\\.' \\+ schema_name").arg(database), {set}));
        }
        Rule(fixture::Answer("^select N'\\w+' \\+ '\\.' \\+ schema_name",
                             {fixture::Names("x", {})}));
    }

    TfrmObject *OpenObjectList()
    {
        LoaderRules();
        Start();
        TfrmObject *window = Open();
        server->clearRecorded();
        return window;
    }

    TfrmLoader *OpenLoader(TfrmObject *browser, const QStringList &chosen = {})
    {
        TToolWindowArgs args;
        args.Objects = chosen;
        return qobject_cast<TfrmLoader *>(OpenToolWindow("TfrmLoader", browser, args));
    }

    // A stand-in for the utility: each call N (counted under a lock, as calls in the
    // background run side by side) writes its arguments (one per line) to argsN
    // and its standard input to stdinN, prints "run N" and ends with 1 when a file failN
    // exists.
    QString FakeTool()
    {
        const QString path = work.filePath("fakebcp");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("#!/bin/sh\n"
                                  "d='%1'\n"
                                  "while ! mkdir \"$d/lock\" 2>/dev/null; do sleep 0.01; done\n"
                                  "n=$(cat \"$d/count\" 2>/dev/null || echo 0); n=$((n+1)); "
                                  "echo $n > \"$d/count\"; rmdir \"$d/lock\"\n"
                                  "printf '%s\\n' \"$@\" > \"$d/args$n\"\n"
                                  "cat > \"$d/stdin$n\"\n"
                                  "echo \"run $n\"\n"
                                  "[ -e \"$d/fail$n\" ] && { echo 'Msg 20018, Level 16' >&2; "
                                  "exit 1; }\n"
                                  "exit 0\n")
                       .arg(work.path())
                       .toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    int Calls() const { return Read("count").trimmed().toInt(); }
    QStringList Arguments(int call) const
    {
        QString text = Read(QStringLiteral("args%1").arg(call));
        text.chop(1);
        return text.split(u'\n');
    }
    QString Read(const QString &name) const
    {
        QFile file(work.filePath(name));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QString CommandFile() const { return Read("temp/BCP.PRM"); }

    static QStringList Texts(const QListWidget *list)
    {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
        return texts;
    }

    QTemporaryDir work;
};
