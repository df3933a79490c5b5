// The text editor dialog and the column picker: their results, the remembered layouts and the
// picker's column query against the sample server's catalog.
#include "rowsetfixture.h"

#include "controls/dvmemo.h"
#include "core/dvglobals.h"
#include "core/dvmsgbox.h"
#include "core/dvoptions.h"
#include "core/dvregistry.h"
#include "mainwin/fobject_catalog.h"
#include "tables/ffldlist.h"
#include "tables/fmemo.h"

#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The function returns -1 both when the key cannot be opened and when the value is missing. No
// layout value the tests expect is -1.
int ReadLayout(const QString &key, const QString &name)
{
    TdvRegistry &r = *AppRegistry;
    if (!r.OpenKeyReadOnly(key))
        return -1;
    const int value = r.ReadIntegerDef(name, -1);
    r.CloseKey();
    return value;
}

QStringList Entries(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// An object list window's catalog services on the fixture's connection.
class Catalog : public TObjectCatalog
{
public:
    // The override leaves the stream untouched.
    void WriteObjectScript(uint8_t, const QString &, bool, const QString &, const QString &,
                           QIODevice *, const QString &, const QString &) override
    {}
};

} // namespace

TEST(TextDialog, OkGivesTheTextBackCancelLeavesItAndBothStoreTheLayout)
{
    // Deleting the key means the first run starts with no stored layout.
    AppRegistry->DeleteKey(TfrmMemo::LayoutKey());
    QString text = "一行目\r\n二行目";
    {
        // The hook takes the place of the modal run. Its return value becomes the result of
        // Execute.
        TScopedModalDialogHook hook([](QDialog &dialog) {
            auto &memo = static_cast<TfrmMemo &>(dialog);
            EXPECT_EQ(memo.windowTitle(), QString("文字列の編集"));
            EXPECT_EQ(memo.btnCancel->text(), QString("キャンセル"));
            memo.txtComment->setText("changed");
            memo.setGeometry(40, 50, 300, 200);
            // The dialog is cancelled after both the text and the geometry were changed.
            return int(QDialog::Rejected);
        });
        EXPECT_EQ(TfrmMemo::Execute(text), int(QDialog::Rejected));
    }
    // Cancel leaves the caller's text as it was, but the geometry of the cancelled run is still
    // stored.
    EXPECT_EQ(text, QString("一行目\r\n二行目"));
    EXPECT_EQ(ReadLayout(TfrmMemo::LayoutKey(), "Width"), 300);
    EXPECT_EQ(ReadLayout(TfrmMemo::LayoutKey(), "Left"), 40);
    {
        // The stored place is where it opens next time; OK gives the text back.
        TScopedModalDialogHook hook([](QDialog &dialog) {
            auto &memo = static_cast<TfrmMemo &>(dialog);
            // The second run opens at the geometry stored by the cancelled one and shows the
            // caller's text.
            EXPECT_EQ(memo.geometry(), QRect(40, 50, 300, 200));
            EXPECT_EQ(memo.txtComment->text(), QString("一行目\r\n二行目"));
            memo.txtComment->setText("三行目");
            return int(QDialog::Accepted);
        });
        // Execute returns 1, which is the value of QDialog::Accepted.
        EXPECT_EQ(TfrmMemo::Execute(text), 1);
    }
    EXPECT_EQ(text, QString("三行目"));
}

class ColumnPicker : public RowSetFixture
{
protected:
    void SetUp() override
    {
        RowSetFixture::SetUp();
        // The table emp has three columns, with id as its key. The picker lists them in this
        // order.
        addTable("emp", {col("id", "int", false), col("name", "nvarchar(20)"), col("dept", "nvarchar(20)")},
                 {"id"}, {});
        catalog.DataModule = &dataModule();
        // Server version 9 selects the query that reads the owner by schema_name. AnOldServer...
        // sets 8.
        catalog.ServerVersion = 9;
        AppRegistry->DeleteKey(TfrmFieldList::LayoutKey());
    }

    // Runs the picker; `act` plays the user.
    void pick(QStringList &columns, const std::function<int(TfrmFieldList &)> &act)
    {
        // The hook holds a reference to act, which is valid only during this call.
        TScopedModalDialogHook hook([&](QDialog &dialog) {
            return act(static_cast<TfrmFieldList &>(dialog));
        });
        // columns goes in as the chosen list and comes back replaced only when the dialog is
        // accepted with a choice.
        TfrmFieldList::Execute(&catalog, "master", "dbo", "emp", columns);
    }

    Catalog catalog;
};

TEST_F(ColumnPicker, ChosenColumnsStartLeftAndOkReplacesTheList)
{
    // The quoted "name" is matched to the bare column name.
    QStringList columns{"\"name\""}; // as QuoteIdentifier writes it
    pick(columns, [](TfrmFieldList &d) {
        EXPECT_TRUE(d.windowTitle().startsWith(QString("項目一覧 - dbo.emp @ 127.0.0.1,")));
        EXPECT_TRUE(d.windowTitle().endsWith(".master"));
        // The chosen column starts on the left list, and lstAll keeps the other columns in table
        // order.
        EXPECT_EQ(Entries(d.lstSelect), QStringList({"name"}));
        EXPECT_EQ(Entries(d.lstAll), QStringList({"id", "dept"}));
        // Item 1 of lstAll is dept. It is appended after name.
        d.lstAll->item(1)->setSelected(true);
        d.btnIns->click();
        EXPECT_EQ(Entries(d.lstSelect), QStringList({"name", "dept"}));
        d.resize(500, 420);
        return int(QDialog::Accepted);
    });
    // The list comes back unquoted, in the order of lstSelect.
    EXPECT_EQ(columns, QStringList({"name", "dept"}));
    EXPECT_EQ(ReadLayout(TfrmFieldList::LayoutKey(), "Width"), 500);
    EXPECT_EQ(ReadLayout(TfrmFieldList::LayoutKey(), "WindowState"), 0);
    EXPECT_TRUE(sentBatches().join("\n").contains("schema_name(a.uid)"));
}

TEST_F(ColumnPicker, EverythingChosenStartsWithNothingChosenAndOkWithNoneKeepsTheList)
{
    QStringList columns{"id", "name", "dept"};
    pick(columns, [](TfrmFieldList &d) {
        // When every column was already chosen, the picker starts with nothing chosen and all
        // columns on the right.
        EXPECT_EQ(d.lstSelect->count(), 0);
        EXPECT_EQ(Entries(d.lstAll), QStringList({"id", "name", "dept"}));
        d.btnInsAll->click();
        // Accepting with no choice leaves the caller's list as it was.
        d.btnDelAll->click();
        // 420 is the width the dialog has when no size has been stored.
        EXPECT_EQ(d.width(), 420); // no stored size yet
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(columns, QStringList({"id", "name", "dept"}));
    // Cancel keeps it too.
    pick(columns, [](TfrmFieldList &d) {
        d.btnInsAll->click();
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(columns, QStringList({"id", "name", "dept"}));
}

TEST_F(ColumnPicker, AnOldServerNamesTheOwnerByUserName)
{
    catalog.ServerVersion = 8;
    const QString sql = TfrmFieldList::ColumnSQL(catalog, "master");
    EXPECT_TRUE(sql.startsWith("use master\r\nselect b.name from dbo.sysobjects as a "))
        << sql.toStdString();
    // On version 8, the owner is matched through user_name(a.uid) to the :OWNER parameter, with
    // collate database_default.
    EXPECT_TRUE(sql.contains("where user_name(a.uid) = :OWNER collate database_default "));
    QStringList columns;
    pick(columns, [](TfrmFieldList &d) {
        EXPECT_EQ(Entries(d.lstAll), QStringList({"id", "name", "dept"}));
        return int(QDialog::Rejected);
    });
}
