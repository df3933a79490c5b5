// The object list window's tree: server, databases and object kinds, its buttons, combo and
// popup menu.
#include "fobject.h"

#include "fmain.h"
#include "fobject_keys.h"
#include "fproject.h"

#include "controls/dvtreeview.h"
#include "core/dsqlserver.h"
#include "core/dvglobals.h"
#include "core/dvobjtype.h"
#include "core/dvoptions.h"
#include "core/dvparse.h"
#include "core/dvregistry.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QComboBox>
#include <QTimer>
#include <QToolButton>

namespace {

// The object kinds of the tree, in order, each shown while its option is on.
QList<uint8_t> ShownKinds(int serverVersion)
{
    // The table's order is the order of the kind nodes; synonyms also need a server version above
    // 8.
    QList<uint8_t> kinds;
    const struct
    {
        uint8_t code;
        bool shown;
    } table[] = {
        {otTable, AppOption.TypeTable},
        {otIndex, AppOption.TypeIndex},
        {otView, AppOption.TypeView},
        {otProcedure, AppOption.TypeProc},
        {otFunction, AppOption.TypeFunc},
        {otTrigger, AppOption.TypeTrigger},
        {otSynonym, AppOption.TypeSynonym && serverVersion > 8},
        {otConstraint, AppOption.TypeConst},
    };
    for (const auto &kind : table)
        if (kind.shown)
            kinds << kind.code;
    return kinds;
}

TdvTreeNode *AddNode(TdvTreeView *tree, TdvTreeNode *parent, const QString &caption, int image)
{
    // A node with no parent becomes a top-level item of the tree.
    auto *node = parent ? new TdvTreeNode(parent) : new TdvTreeNode(tree);
    node->setText(0, caption);
    node->SetImageIndex(image);
    return node;
}

} // namespace

// Counts ancestors: the server node is 0, a node under it 1, a node under that 2; a null node
// gives 0.
int TfrmObject::NodeLevel(const TdvTreeNode *node)
{
    int level = 0;
    for (const QTreeWidgetItem *p = node ? node->parent() : nullptr; p; p = p->parent())
        ++level;
    return level;
}

int TfrmObject::NodeImage(const TdvTreeNode *node)
{
    return node ? node->ImageIndex() : -1;
}

TdvTreeNode *TfrmObject::SelectedNode() const
{
    return static_cast<TdvTreeNode *>(lstTree->currentItem());
}

QString TfrmObject::LoginDatabase() const
{
    return UnquoteIdentifier(DataModule->Connection->DataBase);
}

// The DataBase value under TreeKey holds one database per CRLF-separated line. A missing key gives
// an empty list, which tree mode 2 treats as showing every database.
QStringList TfrmObject::ChosenDatabases() const
{
    QStringList chosen;
    if (!AppRegistry->KeyExists(TreeKey()) || !AppRegistry->OpenKey(TreeKey(), false))
        return chosen;
    const QString text = AppRegistry->ReadStringDef(QStringLiteral("DataBase"), QString());
    AppRegistry->CloseKey();
    for (const QString &line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        chosen << line;
    return chosen;
}

void TfrmObject::BuildTree()
{
    // 1, 2. The accessible databases and the chosen list.
    QStringList databases;
    GetDatabaseList(databases);
    const QString loginDatabase = LoginDatabase();
    // With UserFirst on, the login database moves to the front.
    if (AppOption.UserFirst && databases.contains(loginDatabase)) {
        databases.removeOne(loginDatabase);
        databases.prepend(loginDatabase);
    }
    BuildTreeNodes(databases, loginDatabase);
}

void TfrmObject::BuildTreeNodes(const QStringList &databases, const QString &loginDatabase)
{
    const QStringList chosen = ChosenDatabases();

    // 3. Updates suspended, change handler detached and its delay off.
    lstTree->setUpdatesEnabled(false);
    m_treeChangeAttached = false;
    m_treeChangeTimer->stop();
    // clear() deletes every node, so the remembered popup node must be dropped.
    PopupNode = nullptr;
    lstTree->clear();

    // 4. The server node.
    QString version;
    // A failing version query closes the general query and leaves the version empty, so the
    // caption reads "host()".
    try {
        TdvSQLQuery *query = OpenQuery(QStringLiteral("SELECT SERVERPROPERTY(N'productversion')"));
        if (!query->eof())
            version = query->field(0).asString();
        query->close();
    } catch (const Exception &) {
        DataModule->qryGeneral->close();
        version.clear();
    }
    TdvTreeNode *root = AddNode(
        lstTree, nullptr, (DataModule->Connection->HostName + u'(' + version + u')').trimmed(), 5);

    // 5. Which databases are shown.
    QStringList shown;
    // TreeMode 0 shows all databases, 1 only the login database, and 2 the chosen ones, or all of
    // them when none are chosen.
    for (const QString &database : databases) {
        if (TreeMode == 1 && database != loginDatabase)
            continue;
        if (TreeMode == 2 && !chosen.isEmpty() && !chosen.contains(database))
            continue;
        shown << database;
    }
    const QList<uint8_t> kinds = ShownKinds(ServerVersion);

    if (btnTree1->isChecked()) {
        // 6. Databases first.
        TdvTreeNode *own = nullptr;
        for (const QString &database : shown) {
            const int image = database == loginDatabase ? otCurrentDatabase : otDatabase;
            TdvTreeNode *node = AddNode(lstTree, root, database, image);
            for (uint8_t kind : kinds)
                AddNode(lstTree, node, ObjectTypeName(kind), kind);
            // Only the first node of the connection's database is remembered to be expanded and
            // selected.
            if (!own && image == otCurrentDatabase)
                own = node;
        }
        root->setExpanded(true);
        // Without the connection's database among the shown ones no node is selected.
        if (own) {
            own->setExpanded(true);
            lstTree->setCurrentItem(own);
            lstTree->scrollToItem(own, QAbstractItemView::PositionAtTop);
        }
    } else {
        // 7. Kinds first.
        for (uint8_t kind : kinds) {
            TdvTreeNode *node = AddNode(lstTree, root, ObjectTypeName(kind), kind);
            for (const QString &database : shown)
                AddNode(lstTree, node, database,
                        database == loginDatabase ? otCurrentDatabase : otDatabase);
        }
        root->setExpanded(true);
        // In kinds-first order the server node is selected.
        lstTree->setCurrentItem(root);
    }

    // 8. Handler attached again; the list changes on the next selection change.
    m_treeChangeAttached = true;
    lstTree->setUpdatesEnabled(true);
}

void TfrmObject::popTreePopup()
{
    PopupNode = SelectedNode();
    const int image = NodeImage(PopupNode);
    QAction *actNew = findAction(QStringLiteral("actNew"));
    const int kind = NewObjectKind(PopupNode);
    // The New action is shown only when NewObjectKind gives a kind, which also supplies its icon
    // and its data.
    actNew->setVisible(kind >= 0);
    if (kind >= 0) {
        actNew->setIcon(TfrmMain::imgMain(kind));
        actNew->setData(kind);
    }
    // These server and database actions and the mnuTB1 menu show only on a database node.
    const bool databaseNode = image == otDatabase || image == otCurrentDatabase;
    for (const char *name : {"actLogon", "actUser", "actStorage", "actSession", "actLock", "actJob",
                             "actDatabase", "actDetach", "actBackUp"})
        findAction(QString::fromLatin1(name))->setVisible(databaseNode);
    mnuTB1->setVisible(databaseNode);
}

void TfrmObject::btnTreeClick()
{
    // TreeSort records the order, 0 for databases first and 1 for kinds first, before the tree is
    // rebuilt in it.
    if (btnTree1->isChecked()) {
        AppOption.TreeSort = 0;
        btnLevel1->setToolTip(QStringLiteral("ユーザー選択時にオブジェクト一覧を表示する"));
    } else {
        AppOption.TreeSort = 1;
        btnLevel1->setToolTip(
            QStringLiteral("オブジェクトタイプ選択時にオブジェクト一覧を表示する"));
    }
    BuildTree();
}

void TfrmObject::btnLevel0Click()
{
    AppOption.ShowLevel0 = btnLevel0->isChecked();
}

void TfrmObject::btnLevel1Click()
{
    AppOption.ShowLevel1 = btnLevel1->isChecked();
}

void TfrmObject::cmbTreeChange()
{
    const int choice = cmbTree->currentIndex();
    bool taken = true;
    // Choices 0 and 1 apply at once, and other choices need the project dialog. When the dialog is
    // cancelled, the combo returns to the previous mode with its signals blocked, so this handler
    // does not run again.
    if (choice == 0 || choice == 1) {
        TreeMode = choice;
    } else if (TfrmProject::Execute(this)) {
        TreeMode = 2;
    } else {
        taken = false;
        const QSignalBlocker blocker(cmbTree);
        cmbTree->setCurrentIndex(m_previousTreeMode);
    }
    if (taken) {
        m_previousTreeMode = TreeMode;
        BuildTree();
    }
    lstTree->setFocus();
}

void TfrmObject::lstTreeChange()
{
    ListObjects(false);
}
