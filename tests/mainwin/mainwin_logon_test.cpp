// The logon dialog and its saved connection list under "DATABASE".
#include "mainwin_fixture.h"

#include "controls/dvcontrols.h"
#include "controls/dvlistview.h"
#include "core/dvpassword.h"
#include "platform/registry/registrystore.h"

#include <QFile>
#include <QHeaderView>

namespace {

// Each saved connection is a subkey here; the key itself also holds the last logon's values and
// the "Sort" order.
const QString DatabaseKey = ProductKey + QStringLiteral("\\DATABASE");

// Writes one saved connection as the logon code stores it. The password is scrambled, yet
// `ReadConnectionList` returns it in plain text. "Windows" holds "0" for off and "-1" for on.
void WriteEntry(const QString &name, const QString &user, const QString &server,
                const QString &database = {}, const QString &windows = QStringLiteral("0"),
                const QString &password = {})
{
    ASSERT_TRUE(AppRegistry->OpenKey(DatabaseKey + u'\\' + name, true));
    AppRegistry->WriteString("UserID", user);
    AppRegistry->WriteString("Server", server);
    AppRegistry->WriteString("DataBase", database);
    AppRegistry->WriteString("Windows", windows);
    AppRegistry->WriteString("Password", ScramblePassword(password));
    AppRegistry->CloseKey();
}

// Gives the subkey names, or an empty list when the key does not exist.
QStringList EntryKeys()
{
    QStringList keys;
    if (AppRegistry->OpenKey(DatabaseKey, false)) {
        keys = AppRegistry->GetKeyNames();
        AppRegistry->CloseKey();
    }
    return keys;
}

// Types a logon into the dialog and confirms it.
std::function<int(TfrmLogon &)> Confirm(QString user, QString password, QString server,
                                        QString database, bool save, bool windows = false)
{
    // The Windows box is set first because checking it disables the user field. The dialog's
    // result comes from OK.
    return [=](TfrmLogon &dialog) {
        dialog.chkSQLWindow->setChecked(windows);
        dialog.txtUserID->setText(user);
        dialog.txtPassword->setText(password);
        dialog.txtServer->setText(server);
        dialog.cmbDataBase->setText(database);
        dialog.chkSave->setChecked(save);
        dialog.actOkExecute();
        return dialog.result();
    };
}

} // namespace

TEST_F(MainWinTest, SortOrderSkipsDeletedKeysAndAppendsNewOnes)
{
    WriteEntry("DB000", "a", "s0");
    WriteEntry("DB001", "b", "s1");
    WriteEntry("DB002", "c", "s2", "pubs");
    ASSERT_TRUE(AppRegistry->OpenKey(DatabaseKey, false));
    // The order lists DB002, a missing DB009, then DB000, and leaves DB001 out.
    AppRegistry->WriteString("Sort", "DB002\r\nDB009\r\nDB000\r\n"); // DB009 is gone, DB001 new
    AppRegistry->CloseKey();

    // DB009 is skipped and DB001, absent from "Sort", is appended, giving DB002, DB000, DB001. The
    // display is "server.database", or only the server when the database is empty.
    const QList<TLogonEntry> entries = ReadConnectionList();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].KeyName, "DB002");
    EXPECT_EQ(entries[0].Display, "s2.pubs");
    EXPECT_EQ(entries[1].KeyName, "DB000");
    EXPECT_EQ(entries[1].Display, "s0");
    EXPECT_EQ(entries[2].KeyName, "DB001");
}

TEST_F(MainWinTest, NextKeyNameFillsTheFirstGap)
{
    // Names are compared without regard to case: with DB000 and db002 the gap is DB001, with db000
    // and DB001 it is DB002, and the new name is always upper-case.
    EXPECT_EQ(NextConnectionKeyName({}), "DB000");
    EXPECT_EQ(NextConnectionKeyName({"DB000", "db002"}), "DB001");
    EXPECT_EQ(NextConnectionKeyName({"db000", "DB001"}), "DB002");
}

TEST_F(MainWinTest, NewEntryTakesTheGapAndReadsBack)
{
    WriteEntry("DB000", "a", "s0");
    WriteEntry("DB002", "c", "s2");
    OnLogonDialog(Confirm("sa", "pw", "SRV", "pubs", true));
    // DB000 and DB002 exist, so the new entry takes DB001.
    ASSERT_TRUE(ExecuteLogon({}, {}, false, {}, {}));

    EXPECT_TRUE(EntryKeys().contains("DB001"));
    const QList<TLogonEntry> entries = ReadConnectionList();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries.last().KeyName, "DB001"); // not yet in "Sort": it comes last
    EXPECT_EQ(entries.last().DataBase, "pubs");
    EXPECT_EQ(entries.last().Password, "pw");
    EXPECT_EQ(entries.last().Windows, "0");
    // The connection is opened once, with exactly the typed values.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].server, "SRV");
    EXPECT_EQ(opened[0].user, "sa");
    EXPECT_EQ(opened[0].database, "pubs");
}

TEST_F(MainWinTest, SameLogonTwiceUpdatesOneEntry)
{
    OnLogonDialog(Confirm("sa", "old", "SRV", "pubs", true));
    ASSERT_TRUE(ExecuteLogon({}, {}, false, {}, {}));
    // The values differ from the first logon only in case, so they match entry DB000 and update it
    // instead of adding DB001.
    OnLogonDialog(Confirm("SA", "new", "srv", "PUBS", true)); // same values, other case
    ASSERT_TRUE(ExecuteLogon({}, {}, false, {}, {}));

    EXPECT_EQ(EntryKeys(), QStringList{"DB000"});
    const QList<TLogonEntry> entries = ReadConnectionList();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].Password, "new");
    // The last logon and the order are stored with the successful logon.
    ASSERT_TRUE(AppRegistry->OpenKey(DatabaseKey, false));
    // The key itself keeps the last logon as typed, here "SA" and "srv", not the stored entry's
    // case.
    EXPECT_EQ(AppRegistry->ReadStringDef("UserID", {}), "SA");
    EXPECT_EQ(AppRegistry->ReadStringDef("Server", {}), "srv");
    EXPECT_EQ(AppRegistry->ReadStringDef("Windows", {}), "0");
    EXPECT_EQ(AppRegistry->ReadStringDef("Sort", {}), "DB000\r\n");
    AppRegistry->CloseKey();
}

TEST_F(MainWinTest, CancelStoresNothing)
{
    OnLogonDialog([](TfrmLogon &dialog) {
        dialog.txtUserID->setText("sa");
        dialog.txtServer->setText("SRV");
        dialog.chkSave->setChecked(true);
        dialog.actCancelExecute();
        return dialog.result();
    });
    // Cancel opens no connection and creates neither the saved list nor the dialog's settings key.
    EXPECT_FALSE(ExecuteLogon({}, {}, false, {}, {}));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(AppRegistry->KeyExists(DatabaseKey));
    EXPECT_FALSE(AppRegistry->KeyExists(ProductKey + "\\GUI\\LOGON"));
}

TEST_F(MainWinTest, MissingUserOrServerWarnsAndKeepsTheDialogOpen)
{
    OnLogonDialog([this](TfrmLogon &dialog) {
        dialog.txtServer->setText("SRV");
        // The user name is empty, so OK shows the first box and the dialog stays open.
        dialog.actOkExecute();
        EXPECT_EQ(dialog.result(), QDialog::Rejected); // still open
        dialog.txtUserID->setText("  sa  ");
        dialog.txtServer->setText("   ");
        // The user name is trimmed in its field, and the server of only spaces counts as empty,
        // which gives the second box.
        dialog.actOkExecute();
        EXPECT_EQ(dialog.txtUserID->text(), "sa"); // trimmed in place
        dialog.actCancelExecute();
        return dialog.result();
    });
    EXPECT_FALSE(ExecuteLogon({}, {}, false, {}, {}));
    EXPECT_EQ(boxes, (QStringList{"ユーザー名を入力して下さい。", "サーバーを入力して下さい。"}));
}

TEST_F(MainWinTest, APortOutsideItsRangeIsRefusedByTheDialog)
{
    // A port of 0, 65536 or 70000, an empty port and a non-numeric port are each refused with the
    // same box before any connection is tried.
    for (const char *server : {"db,0", "db,65536", "db,70000", "db,", "db,x1"}) {
        boxes.clear();
        OnLogonDialog([&](TfrmLogon &dialog) {
            dialog.txtUserID->setText("sa");
            dialog.txtServer->setText(QString::fromLatin1(server));
            dialog.actOkExecute();
            EXPECT_EQ(dialog.result(), QDialog::Rejected) << server; // still open
            dialog.actCancelExecute();
            return dialog.result();
        });
        EXPECT_FALSE(ExecuteLogon({}, {}, false, {}, {}));
        EXPECT_EQ(boxes,
                  QStringList{"サーバーのポート番号は 1 から 65535 までの数値で指定して下さい。"})
            << server;
    }
    EXPECT_TRUE(opened.isEmpty());
    // No comma, port 1, port 65535 after a space, an instance name and an address with a port are
    // all accepted.
    for (const char *server : {"db", "db,1", "db, 65535", "host\\inst", "127.0.0.1,1433"})
        EXPECT_TRUE(IsValidServerPort(QString::fromLatin1(server))) << server;
}

TEST_F(MainWinTest, FailedLogonOffersExactlyWhatWasTyped)
{
    // The first connection attempt throws, and its message is shown in the box.
    failNext = 1;
    int call = 0;
    OnLogonDialog([&call](TfrmLogon &dialog) {
        if (++call == 1)
            return Confirm({}, {}, "WINSRV", "pubs", true, true)(dialog);
        // The second dialog shows the typed values, Windows authentication included.
        EXPECT_TRUE(dialog.chkSQLWindow->isChecked());
        EXPECT_FALSE(dialog.txtUserID->isEnabled());
        EXPECT_EQ(dialog.txtServer->text(), "WINSRV");
        EXPECT_EQ(dialog.cmbDataBase->text(), "pubs");
        EXPECT_TRUE(dialog.chkSave->isChecked());
        dialog.actOkExecute();
        return dialog.result();
    });
    EXPECT_TRUE(ExecuteLogon({}, {}, false, {}, {}));
    EXPECT_EQ(call, 2);
    EXPECT_EQ(boxes, QStringList{"ログインに失敗しました。"});
    ASSERT_EQ(opened.size(), 2);
    // The retry also goes through with no user name, and the saved entry records Windows
    // authentication as "-1".
    EXPECT_EQ(opened[1].user, "");
    const QList<TLogonEntry> entries = ReadConnectionList();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].Windows, "-1");
}

TEST_F(MainWinTest, LastLogonPrefillsAndSavedPasswordMatches)
{
    WriteEntry("DB000", "sa", "SRV", "pubs", "0", "stored");
    ASSERT_TRUE(AppRegistry->OpenKey(DatabaseKey, true));
    AppRegistry->WriteString("UserID", "sa");
    // The last logon's server and database differ in case from entry DB000.
    AppRegistry->WriteString("Database", "PUBS");
    AppRegistry->WriteString("Server", "srv");
    AppRegistry->WriteString("Windows", "0");
    AppRegistry->CloseKey();
    OnLogonDialog([](TfrmLogon &dialog) {
        EXPECT_EQ(dialog.txtUserID->text(), "sa");
        EXPECT_EQ(dialog.txtServer->text(), "srv");
        // The dialog is prefilled from the last logon and takes the password from the saved entry
        // that matches it.
        EXPECT_EQ(dialog.txtPassword->text(), "stored"); // matched without regard to case
        EXPECT_FALSE(dialog.chkSQLWindow->isChecked());
        dialog.actCancelExecute();
        return dialog.result();
    });
    ExecuteLogon({}, {}, false, {}, {});
    // Cancel closes the logon without offering the dialog again.
    EXPECT_EQ(dialogs, 1);
}

TEST_F(MainWinTest, ListRowsFillTheEditsAndMoveAndDelete)
{
    WriteEntry("DB000", "sa", "S0", "", "0", "p0");
    WriteEntry("DB001", "", "S1", "db1", "-1");
    WriteEntry("DB002", "u2", "S2");
    OnLogonDialog([](TfrmLogon &dialog) {
        // Rows start in key order DB000, DB001, DB002, so row 0 cannot move up.
        EXPECT_FALSE(dialog.actUp->isEnabled());
        // Row 1 uses Windows authentication: the box is checked, the user field is off and no
        // password is shown.
        dialog.SelectRow(1); // Windows authentication
        EXPECT_TRUE(dialog.chkSQLWindow->isChecked());
        EXPECT_FALSE(dialog.txtUserID->isEnabled());
        EXPECT_TRUE(dialog.txtPassword->text().isEmpty());
        EXPECT_EQ(dialog.txtServer->text(), "S1");
        EXPECT_EQ(dialog.cmbDataBase->text(), "db1");
        dialog.SelectRow(0);
        EXPECT_FALSE(dialog.chkSQLWindow->isChecked());
        EXPECT_TRUE(dialog.txtUserID->isEnabled());
        EXPECT_EQ(dialog.txtPassword->text(), "p0");
        EXPECT_FALSE(dialog.actUp->isEnabled());
        EXPECT_TRUE(dialog.actDown->isEnabled());
        // Moving DB000 down swaps it with DB001, and the selection follows it to row 1.
        dialog.actDownExecute();
        EXPECT_EQ(dialog.SelectedRow(), 1);
        EXPECT_EQ(dialog.Entries()[1].KeyName, "DB000");
        dialog.SelectRow(2);
        EXPECT_FALSE(dialog.actDown->isEnabled());
        // Row 2 cannot move down. Deleting it removes DB002 from the settings at once, even though
        // the dialog is then cancelled.
        dialog.actDelExecute(); // DB002 leaves the registry at once
        EXPECT_EQ(dialog.Entries().size(), 2);
        dialog.actCancelExecute();
        return dialog.result();
    });
    EXPECT_FALSE(ExecuteLogon({}, {}, false, {}, {}));
    EXPECT_EQ(EntryKeys(), (QStringList{"DB000", "DB001"}));
    // The new order is stored only by a successful logon.
    OnLogonDialog([](TfrmLogon &dialog) {
        // The rows are now DB000 and DB001; moving row 0 down and logging on stores the order
        // DB001, DB000.
        dialog.SelectRow(0);
        dialog.actDownExecute();
        dialog.actOkExecute();
        return dialog.result();
    });
    ASSERT_TRUE(ExecuteLogon({}, {}, false, {}, {}));
    ASSERT_TRUE(AppRegistry->OpenKey(DatabaseKey, false));
    EXPECT_EQ(AppRegistry->ReadStringDef("Sort", {}), "DB001\r\nDB000\r\n");
    AppRegistry->CloseKey();
}

TEST_F(MainWinTest, HeaderSortKeepsEachRowWithItsEntry)
{
    WriteEntry("DB000", "zed", "S0", "", "0", "p0");
    WriteEntry("DB001", "amy", "S1", "", "0", "p1");
    OnLogonDialog([](TfrmLogon &dialog) {
        // The header click sorts by user, so "amy" (DB001) becomes row 0.
        emit dialog.lstUserID->header()->sectionClicked(0); // by user, ascending
        EXPECT_EQ(dialog.lstUserID->Item(0)->text(0), "amy");
        dialog.SelectRow(0);
        // Selecting a sorted row fills that row's own entry, including its password, not the entry
        // that was in that position before sorting.
        EXPECT_EQ(dialog.txtUserID->text(), "amy");
        EXPECT_EQ(dialog.txtPassword->text(), "p1");
        EXPECT_EQ(dialog.txtServer->text(), "S1");
        dialog.SelectRow(1);
        // Row 1 after sorting is "zed", DB000, so only DB001 remains and the stored order lists it
        // alone.
        dialog.actDelExecute(); // the row shown, "zed"
        dialog.actOkExecute();
        return dialog.result();
    });
    ASSERT_TRUE(ExecuteLogon({}, {}, false, {}, {}));
    EXPECT_EQ(EntryKeys(), QStringList{"DB001"});
    ASSERT_TRUE(AppRegistry->OpenKey(DatabaseKey, false));
    EXPECT_EQ(AppRegistry->ReadStringDef("Sort", {}), "DB001\r\n");
    AppRegistry->CloseKey();
}

TEST_F(MainWinTest, HiveNeverHoldsASavedPasswordInTheClear)
{
    const QString secret = QStringLiteral("Pa55-wörd!");
    OnLogonDialog(Confirm("sa", secret, "SRV", "", true));
    ASSERT_TRUE(ExecuteLogon({}, {}, false, {}, {}));
    // The second logon updates the existing DB000 entry, so the stored password is checked on both
    // the create and the update paths.
    OnLogonDialog(Confirm("sa", secret + "2", "SRV", "", true)); // the update path too
    ASSERT_TRUE(ExecuteLogon({}, {}, false, {}, {}));
    // Flushing writes the settings to the hive file that is read below.
    AppRegistry->Flush();

    QFile hive(registry::hiveFilePath(registry::Hive::CurrentUser));
    ASSERT_TRUE(hive.open(QIODevice::ReadOnly));
    const QByteArray text = hive.readAll();
    EXPECT_TRUE(text.contains("DB000"));
    // Neither the whole password nor its start may appear as UTF-8 text.
    EXPECT_FALSE(text.contains(secret.toUtf8()));
    EXPECT_FALSE(text.contains("Pa55"));
    // Nor as UTF-16, the form of hex string values.
    const QString probe = QStringLiteral("Pa55");
    // The raw UTF-16 bytes of "Pa55" are turned into comma-separated hex. `toHex` gives lower-case
    // digits, so the file text is lowered before the search.
    const QByteArray utf16(reinterpret_cast<const char *>(probe.utf16()), probe.size() * 2);
    EXPECT_FALSE(text.toLower().contains(utf16.toHex(',')));
    // Reading the list back still gives the latest password in plain text.
    EXPECT_EQ(ReadConnectionList().value(0).Password, secret + "2");
}
