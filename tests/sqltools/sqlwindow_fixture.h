// An SQL window on an object list window logged on to the sample server, message boxes
// answered without showing (and recorded with their check boxes), and helpers to run a text
// and read what the server received.
#pragma once

#include "tests/mainwin/objectwindow_fixture.h"

#include "controls/dvmemo.h"
#include "core/dvmsgbox.h"
#include "core/dvoptions.h"
#include "mainwin/dvtoolwindows.h"
#include "sqltools/fsql.h"
#include "sqltools/register_sqltools.h"

#include <QTabWidget>

#include <functional>
#include <ostream>

// Texts in the failure messages of the tests.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

struct TBoxCall
{
    QString Text;
    unsigned Flags = 0;
    QStringList Checks;
};

class SQLWindowTest : public ObjectWindowTest
{
protected:
    void SetUp() override
    {
        ObjectWindowTest::SetUp();
        AppOption.UpdateMode = false; // read-only results: no catalog reads of the data layer
        AppOption.UsePartial = true;
        AppOption.SQLBuf = 32;
        AppOption.CodeAssist = true;
        SQLHistory.clear();
        ClearToolWindowTable();
        RegisterSqlToolsWindows();
        previousAnswerer = SetMessageBoxAnswerer([this](const TMessageBoxCall &call) {
            TBoxCall box{call.Text, call.Flags, {}};
            if (call.Checks)
                for (const TCheckEntry &check : *call.Checks) {
                    box.Checks << check.Caption;
                    if (tick.contains(check.Caption))
                        *check.Checked = true;
                }
            boxes << box;
            return answer;
        });
    }

    void TearDown() override
    {
        SetMessageBoxAnswerer(previousAnswerer);
        ClearToolWindowTable();
        ObjectWindowTest::TearDown();
    }

    // Starts the server (with the test's rules added before) and opens a window on SalesDB.
    TfrmSQL *OpenWindow()
    {
        Start();
        window = Open("sa", "sa", "SalesDB");
        sql = TfrmSQL::Create(window);
        server->clearRecorded();
        return sql;
    }

    // Types the text into the editor (marked as changed) and runs it.
    void Run(const QString &text)
    {
        sql->txtSQL->setText(text);
        sql->txtSQL->setModified(true);
        sql->actExecExecute(nullptr);
    }

    QStringList Tabs() const
    {
        QStringList tabs;
        for (int i = 0; i < sql->pagData->count(); ++i)
            tabs << sql->pagData->tabText(i);
        return tabs;
    }

    QStringList BoxTexts() const
    {
        QStringList texts;
        for (const TBoxCall &box : boxes)
            texts << box.Text;
        return texts;
    }

    static sample::Rule Rows(const QString &pattern, const QStringList &columns,
                             const QList<QVariantList> &rows)
    {
        sample::ResultSet set;
        for (const QString &column : columns)
            set.columns << sample::Column{column, "nvarchar(50)"};
        set.rows = rows;
        return fixture::Answer(pattern, {set});
    }

    static sample::Rule Count(const QString &pattern, qint64 rows)
    {
        return fixture::Done(pattern, rows);
    }

    static sample::Rule Error(const QString &pattern, int number, const QString &text)
    {
        return fixture::Fails(pattern, number, text);
    }

    TfrmObject *window = nullptr;
    TfrmSQL *sql = nullptr;
    QList<TBoxCall> boxes;
    QStringList tick; // captions of check boxes the answerer ticks
    int answer = IDOK;
    TMessageBoxAnswerer previousAnswerer;
};
