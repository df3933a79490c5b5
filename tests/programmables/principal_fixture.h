// An object list window on the sample server for the security editors, the message boxes
// answered from a queue, and rules in one line for the catalog answers of the role window and
// the permission page.
#pragma once

#include "tests/mainwin/objectwindow_fixture.h"

#include "programmables/frole.h"
#include "programmables/register_programmables.h"
#include "programmables/rresource.h"
#include "tables/rstorage.h"

#include "core/dvmsgbox.h"
#include "core/dvoptions.h"
#include "mainwin/dvwindowtable.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QQueue>

// Readable strings in failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace fixture {

inline sample::ResultSet Table(const QStringList &columns, const QList<QStringList> &rows)
{
    sample::ResultSet set;
    for (const QString &column : columns)
        set.columns << sample::Column{column, "nvarchar(128)"};
    for (const QStringList &row : rows) {
        QVariantList values;
        for (const QString &value : row)
            values << value;
        set.rows << values;
    }
    return set;
}

// A literal of a name as the queries send it, escaped for a pattern.
inline QString Lit(const QString &name)
{
    return QRegularExpression::escape(QStringLiteral("N'") + name + u'\'');
}

} // namespace fixture

class PrincipalTest : public ObjectWindowTest
{
protected:
    void SetUp() override
    {
        ObjectWindowTest::SetUp();
        AppOption.UserLowerName = true;
        AppOption.ShowDDL = false;
        AppOption.CloseDDL = true;
        AppOption.AutoTran = false;
        AppOption.OpenMode = 0;
        ScriptOption = TScriptOption{};
        ClearObjectWindowTable();
        RegisterProgrammablesWindows();
        config.databases << "shop";
        accessible << "shop";
        previousAnswerer = SetMessageBoxAnswerer([this](const TMessageBoxCall &call) {
            boxes << call.Text;
            // A test that closes a stopped execution log means to stop it.
            if (call.Text == QStringLiteral("処理を中断しますか？"))
                return IDYES;
            return answers.isEmpty() ? IDOK : answers.dequeue();
        });
    }
    void TearDown() override
    {
        // Windows left changed are closed without their question reaching the screen.
        answers.clear();
        CloseAll();
        SetMessageBoxAnswerer(previousAnswerer);
        ClearObjectWindowTable();
        ObjectWindowTest::TearDown();
    }

    TfrmObject *OpenAt(const QString &version = "9.00.3042.00", const QString &database = "SalesDB")
    {
        config.version = version;
        Start();
        window = Open("sa", "sa", database);
        server->clearRecorded();
        return window;
    }

    // The securables of the database (name, resource type, has-permissions flag) for a
    // grantee.
    void ResourceRule(const QString &grantee, const QList<QStringList> &rows)
    {
        Rule(fixture::Answer("as ResName, '0' as ResType.*sys\\.database_principals o .*= "
                                 + fixture::Lit(grantee) + " order by ResName$",
                             {fixture::Table({"ResName", "ResType", "HasPerms"}, rows)}));
    }
    void ServerResourceRule(const QString &grantee, const QList<QStringList> &rows)
    {
        Rule(fixture::Answer("as ResName, '0' as ResType.*sys\\.server_permissions perm .*= "
                                 + fixture::Lit(grantee) + " order by ResName$",
                             {fixture::Table({"ResName", "ResType", "HasPerms"}, rows)}));
    }
    // The permissions (state, grantor, permission) of the grantee on one securable of a
    // catalog class ("3", "4", "100", "101", "105").
    void StateRule(const QString &catalogClass, const QString &grantee, const QString &securable,
                   const QList<QStringList> &rows)
    {
        Rule(fixture::Answer("^SELECT prms\\.state, grantor\\.name, prms\\.permission_name .*"
                             "\\(prms\\.class = "
                                 + fixture::Lit(catalogClass)
                                 + "\\).*\\(grantee\\.name = " + fixture::Lit(grantee)
                                 + "\\).*= " + fixture::Lit(securable) + "\\)+ order by",
                             {fixture::Table({"state", "name", "permission_name"}, rows)}));
    }
    // Every other securable: no permission.
    void NoStates()
    {
        Rule(fixture::Answer("^SELECT prms\\.state, grantor\\.name, prms\\.permission_name ",
                             {fixture::Table({"state", "name", "permission_name"}, {})}));
    }
    // Batches without a result (scripts, statements).
    void Accepts(const QString &pattern) { Rule(fixture::Done(pattern)); }

    TfrmObject *window = nullptr;
    QStringList boxes;
    QQueue<int> answers;
    TMessageBoxAnswerer previousAnswerer;
};

// The catalog of a database role: its existence, members (name, issqluser, issqlrole,
// isntuser, isntgroup, member flag) and the database's schemas (name, owner).
class RoleTest : public PrincipalTest
{
protected:
    void RoleRules(const QString &role, const QList<QStringList> &members,
                   const QList<QStringList> &schemas)
    {
        Rule(fixture::Answer(
            "^EXEC sp_helprole " + fixture::Lit(role) + "$",
            {fixture::Table({"RoleName", "RoleId", "IsAppRole"}, {{role, "5", "0"}})}));
        MemberRule(role, members);
        Rule(fixture::Answer("^SELECT sc\\.name, ow\\.name from sys\\.schemas sc ",
                             {fixture::Table({"name", "name"}, schemas)}));
    }
    void MemberRule(const QString &role, const QList<QStringList> &members)
    {
        Rule(fixture::Answer(
            "^select a\\.name , issqluser, .*user_name\\(groupuid\\) = " + fixture::Lit(role)
                + " then",
            {fixture::Table({"name", "issqluser", "issqlrole", "isntuser", "isntgroup", "member"},
                            members)}));
    }
    void ServerRoleRule(const QString &role, const QList<QStringList> &logins)
    {
        Rule(fixture::Answer("#SrvRoleMembertemp.*b\\.ServerRole = " + fixture::Lit(role),
                             {fixture::Table({"name", "Roletype"}, logins)}));
    }
    // The role window opened through the object list window's opener.
    TfrmRole *OpenRole(const QString &name, const QString &database = "SalesDB",
                       const QString &owner = "dbo", int page = 0)
    {
        return qobject_cast<TfrmRole *>(
            window->OpenObjectWindow(68, database, 0, false, page, name, owner));
    }
};

// The demo catalog's rule files on the sample server, the object list window on SalesDB; with
// DVS_SCREENSHOT_DIR set, windows are saved there as pictures.
class PrincipalDemoTest : public PrincipalTest
{
protected:
    void StartDemo()
    {
        server = std::make_unique<sample::SampleServer>(config);
        fixture::LoadDemoRules(*server);
        port = server->start();
        window = Open("sa", "sa", "SalesDB");
        server->clearRecorded();
    }

    void Shoot(TdvForm *form, const QString &file)
    {
        QWidget *frame = form->parentWidget() ? form->parentWidget() : form;
        // The main window's first logon is declined: the demo connection is open already.
        TScopedModalDialogHook noLogon([](QDialog &) { return int(QDialog::Rejected); });
        frmMain->resize(1000, 720);
        frmMain->show();
        // The object list window stays behind.
        window->parentWidget()->showMinimized();
        frmMain->ShowMdiChild(form);
        frame->setGeometry(10, 10, 900, 580);
        QApplication::processEvents();
        QApplication::processEvents();
        const QString dir = qEnvironmentVariable("DVS_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            EXPECT_TRUE(frame->grab().save(QDir(dir).filePath(file)));
        }
    }
};
