// An object list window on the sample server with the administration windows registered, the
// message boxes answered without showing, and helpers for the rules of the process and lock
// monitors.
#pragma once

#include "toolwindow_fixture.h"

#include "admin/register_admin.h"
#include "controls/dvlistview.h"

#include <QElapsedTimer>
#include <QThread>

class MonitorTest : public ToolWindowTest
{
protected:
    // The monitor connection's "select @@SPID" answer, once a test pins it.
    static constexpr int MonitorSpid = 77;

    void SetUp() override
    {
        ToolWindowTest::SetUp();
        RegisterAdminWindows();
    }

    // Starts the server, opens an object list window on it and, with `pinSpid`, makes every
    // later "select @@SPID" answer MonitorSpid. The record then holds what the monitors send.
    TfrmObject *OpenObjectList(bool pinSpid = true)
    {
        Start();
        TfrmObject *window = Open();
        if (pinSpid)
            server->addRule(
                fixture::Answer("^\\s*select @@SPID\\s*$", {Ints("spid", {MonitorSpid})}));
        server->clearRecorded();
        return window;
    }

    static sample::ResultSet Ints(const QString &column, const QList<int> &values)
    {
        sample::ResultSet set;
        set.columns = {{column, "int"}};
        for (int v : values)
            set.rows << QVariantList{v};
        return set;
    }

    // One process row: spid, status, loginame, dbname, nt_domain, nt_username, hostname,
    // program_name, cmd (the text columns as the server pads them).
    static sample::ResultSet Processes(const QList<QVariantList> &rows)
    {
        sample::ResultSet set;
        set.columns = {{"spid", "smallint"},        {"status", "nchar(30)"},
                       {"loginame", "nchar(128)"},  {"dbname", "nvarchar(128)"},
                       {"nt_domain", "nchar(128)"}, {"nt_username", "nchar(128)"},
                       {"hostname", "nchar(128)"},  {"program_name", "nchar(128)"},
                       {"cmd", "nchar(16)"}};
        set.rows = rows;
        return set;
    }

    // One lock row: req_spid, loginname, hostname, program_name, cmd, objectname, rsc_type,
    // req_mode, blocked, the summed waittime, the database.
    static sample::ResultSet Locks(const QList<QVariantList> &rows)
    {
        sample::ResultSet set;
        set.columns = {{"req_spid", "smallint"},      {"loginname", "nvarchar(128)"},
                       {"hostname", "nvarchar(128)"}, {"program_name", "nvarchar(128)"},
                       {"cmd", "nchar(16)"},          {"objectname", "nvarchar(128)"},
                       {"rsc_type", "tinyint"},       {"req_mode", "tinyint"},
                       {"blocked", "smallint"},       {"", "int"},
                       {"", "nvarchar(128)"}};
        set.rows = rows;
        return set;
    }

    // The answer of "dbcc inputbuffer" for one process.
    void InputBuffer(int spid, const QString &text)
    {
        sample::ResultSet set;
        set.columns = {{"EventType", "nvarchar(30)"},
                       {"Parameters", "smallint"},
                       {"EventInfo", "nvarchar(4000)"}};
        set.rows = {{QStringLiteral("Language Event"), 0, text}};
        server->addRule(
            fixture::Answer(QStringLiteral("^dbcc inputbuffer \\(\\s*%1\\)$").arg(spid), {set}));
    }

    // The texts of a list's rows: caption and sub-items joined by "|".
    static QStringList Rows(const TdvListView *list)
    {
        QStringList rows;
        for (int i = 0; i < list->Count(); ++i)
            rows << (QStringList{list->Item(i)->Caption()} + list->Item(i)->SubItems()).join('|');
        return rows;
    }

    static QStringList Texts(const TdvListView *list)
    {
        QStringList rows;
        for (int i = 0; i < list->Count(); ++i)
            rows << list->Item(i)->Caption();
        return rows;
    }

    // Waits until the server holds `sessions` open connections (closing is asynchronous).
    bool WaitForSessions(int sessions) const
    {
        QElapsedTimer timer;
        timer.start();
        while (server->sessionCount() != sessions && timer.elapsed() < 3000)
            QThread::msleep(5);
        return server->sessionCount() == sessions;
    }
};
