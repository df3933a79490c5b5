// The object tree: database-first and kind-first orders, the synonym kind by server version,
// the login database first, the chosen databases and their dialog.
#include "objectwindow_fixture.h"

#include "controls/dvtreeview.h"
#include "core/dsqlserver.h"
#include "core/dvmsgbox.h"
#include "core/dvregistry.h"
#include "mainwin/fobject_keys.h"
#include "mainwin/fproject.h"

#include <QComboBox>
#include <QListWidget>
#include <QToolButton>

using namespace fixture;

namespace {

// Collects the first-column captions of a node's direct children in tree order; a null node yields
// an empty list because the loop tests the pointer before calling childCount.
QStringList Children(QTreeWidgetItem *node)
{
    QStringList names;
    for (int i = 0; node && i < node->childCount(); ++i)
        names << node->child(i)->text(0);
    return names;
}

} // namespace

// With the default tree order, the root caption, database order and node images are checked, and
// the connection's database is shown selected and expanded.
TEST_F(ObjectWindowTest, DatabaseFirstTreeSelectsTheConnectionsDatabase)
{
    Start();
    TfrmObject *window = Open("sa", "sa", "HRDB");
    QTreeWidgetItem *root = window->lstTree->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    // The root caption is Host() followed by the configured version string in parentheses.
    EXPECT_EQ(root->text(0), Host() + "(" + config.version + ")");
    EXPECT_EQ(TfrmObject::NodeImage(static_cast<TdvTreeNode *>(root)), 5);
    // The names come in case-insensitive order. A case-sensitive sort would put "SalesDB" before
    // "master", because uppercase letters sort first.
    EXPECT_EQ(Children(root), QStringList({"HRDB", "master", "model", "SalesDB", "tempdb"}));
    QTreeWidgetItem *hr = root->child(0);
    // The connection's database and another database (here "master") get different images, so the
    // login database can be told apart in the tree.
    EXPECT_EQ(TfrmObject::NodeImage(static_cast<TdvTreeNode *>(hr)), 116);
    EXPECT_EQ(TfrmObject::NodeImage(static_cast<TdvTreeNode *>(root->child(1))), 1);
    EXPECT_EQ(window->lstTree->currentItem(), hr);
    EXPECT_TRUE(hr->isExpanded());
    // The kinds come in a fixed order, not alphabetical. All eight appear when no type option is
    // changed.
    EXPECT_EQ(Children(hr), QStringList({"TABLE", "INDEX", "VIEW", "PROCEDURE", "FUNCTION",
                                         "TRIGGER", "SYNONYM", "CONSTRAINT"}));
}

TEST_F(ObjectWindowTest, KindFirstTreeSelectsTheRoot)
{
    // TreeSort must be set before Start so the window builds its tree kind-first from the
    // beginning.
    AppOption.TreeSort = 1;
    // The chained assignment clears both flags, so INDEX and TRIGGER drop out and six of the eight
    // kinds remain below.
    AppOption.TypeIndex = AppOption.TypeTrigger = false;
    Start();
    TfrmObject *window = Open("sa", "sa", "HRDB");
    // The level button keeps its own hint until the order is changed by its buttons.
    EXPECT_EQ(window->btnLevel1->toolTip(), "データベース選択時に従属オブジェクトを表示する");
    QTreeWidgetItem *root = window->lstTree->topLevelItem(0);
    // In kind-first order the root itself is current, not a database node.
    EXPECT_EQ(window->lstTree->currentItem(), root);
    EXPECT_EQ(Children(root),
              QStringList({"TABLE", "VIEW", "PROCEDURE", "FUNCTION", "SYNONYM", "CONSTRAINT"}));
    QTreeWidgetItem *tables = root->child(0);
    // Each kind node repeats the full sorted database list beneath it.
    EXPECT_EQ(Children(tables), QStringList({"HRDB", "master", "model", "SalesDB", "tempdb"}));
    EXPECT_EQ(TfrmObject::NodeImage(static_cast<TdvTreeNode *>(tables)), 45);
    // The connection's database keeps the same image under a kind node as in database-first order.
    EXPECT_EQ(TfrmObject::NodeImage(static_cast<TdvTreeNode *>(tables->child(0))), 116);
}

TEST_F(ObjectWindowTest, VersionEightServerShowsNoSynonymKind)
{
    config.version = "8.00.2039";
    Start();
    TfrmObject *window = Open("sa", "sa", "SalesDB");
    // Only the leading part of "8.00.2039" ends up in ServerVersion.
    EXPECT_EQ(window->ServerVersion, 8);
    QTreeWidgetItem *own = window->lstTree->currentItem();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->text(0), "SalesDB");
    EXPECT_FALSE(Children(own).contains("SYNONYM"));
    // Seven is the eight kinds of the first test minus SYNONYM.
    EXPECT_EQ(Children(own).size(), 7);
    // Below 9 the default schema is the database user.
    EXPECT_EQ(window->GetDefaultSchema(), "dbo");
    // No statement containing default_schema_name was sent, so on this version the schema is not
    // asked of the server.
    EXPECT_TRUE(Sent("default_schema_name").isEmpty());
}

TEST_F(ObjectWindowTest, UserFirstPutsTheLoginDatabaseFirstAndKeepsTheRestSorted)
{
    AppOption.UserFirst = true;
    Start();
    TfrmObject *window = Open("sa", "sa", "SalesDB");
    // SalesDB moves to the front, and the other four keep the order seen in the first test.
    EXPECT_EQ(Children(window->lstTree->topLevelItem(0)),
              QStringList({"SalesDB", "HRDB", "master", "model", "tempdb"}));
}

TEST_F(ObjectWindowTest, LoginDatabaseModeShowsOnlyThatDatabase)
{
    Start();
    TfrmObject *window = Open("sa", "sa", "HRDB");
    // The handler is called directly after the index is set, and TreeMode follows the combo index.
    window->cmbTree->setCurrentIndex(1);
    window->cmbTreeChange();
    EXPECT_EQ(window->TreeMode, 1);
    EXPECT_EQ(Children(window->lstTree->topLevelItem(0)), QStringList({"HRDB"}));
}

TEST_F(ObjectWindowTest, ChosenDatabasesDialogRefusesAnEmptyChoice)
{
    Start();
    TfrmObject *window = Open("sa", "sa", "HRDB");
    QStringList messages;
    // Records every message box text and answers OK, so the refusal message can be compared
    // afterwards.
    TScopedMessageBoxAnswerer answerer([&](const TMessageBoxCall &call) {
        messages << call.Text;
        return IDOK;
    });
    bool refused = false;
    // Stands in for the modal run. A first OK with nothing checked must leave the dialog
    // unaccepted; then one entry is checked and OK is clicked again, and that result becomes the
    // run's result.
    TScopedModalDialogHook hook([&](QDialog &dialog) {
        auto &project = static_cast<TfrmProject &>(dialog);
        EXPECT_EQ(project.windowTitle(), "表示データベース設定");
        // Five entries, one per database on the sample server.
        EXPECT_EQ(project.chkUserList->count(), 5);
        project.btnOkClick();
        refused = project.result() != QDialog::Accepted;
        // SalesDB and a name the server no longer has.
        project.chkUserList->item(3)->setCheckState(Qt::Checked);
        project.btnOkClick();
        return project.result();
    });
    window->cmbTree->setCurrentIndex(2);
    window->cmbTreeChange();
    EXPECT_TRUE(refused);
    // Exactly one box, from the empty first OK.
    EXPECT_EQ(messages, QStringList{"所属するユーザーを最低一つは選択して下さい。"});
    EXPECT_EQ(window->TreeMode, 2);
    EXPECT_EQ(window->ChosenDatabases(), QStringList{"SalesDB"});
    EXPECT_EQ(Children(window->lstTree->topLevelItem(0)), QStringList({"SalesDB"}));
    // The connection's database is not shown: no node is selected.
    EXPECT_EQ(window->lstTree->currentItem(), nullptr);
}

TEST_F(ObjectWindowTest, CancelledChoiceKeepsThePreviousMode)
{
    Start();
    TfrmObject *window = Open("sa", "sa", "HRDB");
    // Rejects without touching the dialog, like a user pressing Cancel.
    TScopedModalDialogHook hook([](QDialog &) { return int(QDialog::Rejected); });
    window->cmbTree->setCurrentIndex(2);
    window->cmbTreeChange();
    EXPECT_EQ(window->TreeMode, 0);
    // The combo is moved back to the previous mode's index as well as TreeMode.
    EXPECT_EQ(window->cmbTree->currentIndex(), 0);
    // A cancelled choice stores nothing under the host's tree key.
    EXPECT_FALSE(AppRegistry->KeyExists(ObjectTreeKey(Host())));
}

TEST_F(ObjectWindowTest, TreePopupShowsDatabaseCommandsOnDatabaseNodesOnly)
{
    Start();
    TfrmObject *window = Open("sa", "sa", "HRDB");
    QTreeWidgetItem *hr = window->lstTree->currentItem();
    // Action visibility is read after each call for the node that is then current.
    window->popTreePopup();
    EXPECT_TRUE(window->findAction("actUser")->isVisible());
    EXPECT_FALSE(window->findAction("actNew")->isVisible());
    // Index 2 is VIEW in the kind order checked in the first test.
    window->lstTree->setCurrentItem(hr->child(2)); // VIEW
    window->popTreePopup();
    EXPECT_FALSE(window->findAction("actUser")->isVisible());
    EXPECT_TRUE(window->findAction("actNew")->isVisible());
    // The command's data carries a per-kind value: 47 for the VIEW node here.
    EXPECT_EQ(window->findAction("actNew")->data().toInt(), 47);
}
