// The designer's dialogs: the join dialog edits or deletes a link, the table picker lists the
// names of a database and owner and hands them back qualified.
#include "tests/sqltools/sqlwindow_fixture.h"

#include "controls/dvgrid.h"
#include "core/dsqlserver.h"
#include "sqltools/dvsqlbld.h"
#include "sqltools/fsqlbldc.h"
#include "sqltools/ftablelist.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QAbstractButton>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>

namespace {

TEST(JoinDialog, AcceptingStoresTheColumnsAndClearsTheOuterMark)
{
    TdvSQLDesigner designer;
    TdvSQLBuildTable *left = designer.CreateTable("t1", "a");
    TdvSQLBuildTable *right = designer.CreateTable("t2", "b");
    left->TableName = "t1";
    right->TableName = "t2";
    // "*" is added to both tables like any column, to show that the dialog leaves it out.
    for (const char *c : {"*", "id", "x"}) {
        left->ColumnList->AddColumn(c, false);
        right->ColumnList->AddColumn(c, false);
    }
    auto *link = new TdvSQLBuildConnect(&designer, left, right, "id", "x");
    // An outer mark set before loading; Store has to clear it.
    link->OuterJoin = 1;
    TfrmSQLBldConnect dialog(nullptr);
    dialog.Load(link);
    EXPECT_EQ(dialog.grpTable1->title(), " t1 の列選択 ");
    // The combo holds id and x only.
    EXPECT_EQ(dialog.cmbColumn1->count(), 2); // "*" is no column to join
    EXPECT_EQ(dialog.cmbColumn1->currentText(), "id");
    EXPECT_EQ(dialog.cmbColumn2->currentText(), "x");
    // Index 0 is "id", so Store copies it to Column2.
    dialog.cmbColumn2->setCurrentIndex(0);
    // The button with id 4 becomes Operator 4.
    dialog.connectTypes->button(4)->setChecked(true);
    dialog.Store();
    EXPECT_EQ(link->Column2, "id");
    EXPECT_EQ(link->Operator, 4);
    EXPECT_EQ(link->OuterJoin, 0);

    // Deleting removes the link from the designer, clears Connect and accepts the dialog.
    dialog.btnDeleteClick();
    EXPECT_EQ(dialog.Connect, nullptr);
    EXPECT_TRUE(designer.Connects.isEmpty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

class TablePickerTest : public SQLWindowTest
{
};

TEST_F(TablePickerTest, NamesAreListedFilteredAndQualified)
{
    window = StartDemoServer("SalesDB");
    TfrmTableList picker(window);
    picker.Prepare();
    // The caption names owner, host and database as "owner @ host.database".
    EXPECT_EQ(picker.windowTitle(), "表の選択 - dbo @ " + window->DataModule->GetHostName() + ".SalesDB");
    EXPECT_EQ(picker.cmbDatabase->currentText(), "SalesDB");
    EXPECT_EQ(picker.cmbOwner->currentText(), "dbo");
    QStringList listed;
    for (int i = 0; i < picker.lstTable->count(); ++i)
        listed << picker.lstTable->item(i)->text();
    EXPECT_TRUE(listed.contains("Orders")) << listed.join(",").toStdString();
    EXPECT_TRUE(listed.contains("Customers"));

    // The filter keeps names containing "Ord", so Customers goes.
    picker.txtFindTable->setText("Ord");
    picker.FillList();
    listed.clear();
    for (int i = 0; i < picker.lstTable->count(); ++i)
        listed << picker.lstTable->item(i)->text();
    EXPECT_TRUE(listed.contains("Orders"));
    EXPECT_FALSE(listed.contains("Customers"));
    for (const QString &name : listed)
        EXPECT_TRUE(name.contains("Ord")) << name.toStdString(); // case-sensitive

    picker.lstTable->findItems("Orders", Qt::MatchExactly).first()->setSelected(true);
    // With UserLowerName on the names come back bracketed, and with it off as plain dotted names.
    AppOption.UserLowerName = true;
    EXPECT_EQ(picker.ChosenNames(), QStringList{"[SalesDB].[dbo].[Orders]"});
    AppOption.UserLowerName = false;
    EXPECT_EQ(picker.ChosenNames(), QStringList{"SalesDB.dbo.Orders"});

    // the last kind button cannot be raised
    picker.btnView->setChecked(false);
    // With View and Synonym off, clicking Table leaves it checked, so one kind is always on.
    picker.btnSynonym->setChecked(false);
    picker.btnTable->setChecked(true);
    picker.btnTable->click();
    EXPECT_TRUE(picker.btnTable->isChecked());
}
} // namespace
