/*
 * Fills two trees for one database object by querying the server's dependency catalog. The left
 * tree holds what the object uses and the right tree holds what uses it. ShowDependencies must
 * come first: it takes Browser and DatabaseName from the host form, and until then ServerVersion
 * is 0 and OpenNode returns early. Each tree node is expanded by a recursive call that opens a
 * query of its own, whose SQL text depends on the server version and has the object name embedded
 * as a literal. The walk stops at AppOption.CrossLevel and skips kinds whose button is off.
 * LinkedDatabase is shared state that makes the left walk continue inside another database.
 */
#include "rcross.h"

#include "mainwin/dvform.h"
#include "mainwin/dvwaitcursor.h"
#include "mainwin/fmain.h"
#include "mainwin/fobject.h"

#include "controls/dvtreeview.h"
#include "core/dsqlserver.h"
#include "core/dvobjtype.h"
#include "core/dvoptions.h"
#include "core/dvtext.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// Separates the union parts of the referencing statement. The server reads it as ordinary white
// space.
const QString CRLF = QStringLiteral("\r\n");

// The fixed-width fragments of the referred-to statement: padded so that the next fragment
// stays apart.
QString Pad(const char *fragment)
{
    // leftJustified(24) adds spaces up to 24 characters and never cuts, so "from sysdepends a" (17
    // characters) gains 7 spaces, and a longer fragment stays as it is.
    return QString::fromLatin1(fragment).leftJustified(24);
}

// The object's name as object_id() reads it: each part bracketed (no schema part when the
// catalog gave none, so that the default schema applies).
QString QualifiedName(const QString &schema, const QString &name)
{
    const QString object = BracketName(name, true);
    // A schema that is empty or only blanks gives the bracketed name alone. Any other schema gives
    // the bracketed schema, a dot and the bracketed name.
    return TrimBlanks(schema).isEmpty() ? object : BracketName(schema, true) + u'.' + object;
}

// The qualified name goes through QuoteLiteral so it can sit inside object_id( ) in the statement
// text itself. Unlike LookupType, the dependency statements do not bind the name as a parameter.
QString ObjectLiteral(const QString &schema, const QString &name)
{
    return QuoteLiteral(QualifiedName(schema, name));
}

} // namespace

// Builds the kind buttons, the splitter with the two tree panels, and the shared popup menu. Every
// kind button starts checked, so all kinds show. KindShown reads the buttons only during a walk,
// so a changed button takes effect at the next ShowDependencies.
TfraCross::TfraCross(QWidget *owner)
    : QWidget(owner)
    , m_owner(owner)
{
    setObjectName(QStringLiteral("fraCross"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    pnlTop = new QWidget(this);
    auto *topLayout = new QHBoxLayout(pnlTop);
    topLayout->setContentsMargins(2, 2, 2, 0);
    grpShowObject = new QGroupBox(QStringLiteral(" 表示対象オブジェクト "), pnlTop);
    auto *groupLayout = new QHBoxLayout(grpShowObject);
    groupLayout->setContentsMargins(4, 2, 4, 2);
    pnlTree1Obj = new QToolBar(grpShowObject);
    pnlTree1Obj->setIconSize(QSize(16, 16));
    groupLayout->addWidget(pnlTree1Obj);
    // The image index given to imgMain is the object kind code. KindShown switches on the same
    // code, and AddNode uses it as the node's image.
    const auto addKind = [this](const char *name, const char *hint, int image) {
        auto *button = new QToolButton(pnlTree1Obj);
        button->setObjectName(QString::fromLatin1(name));
        button->setToolTip(QString::fromUtf8(hint));
        button->setIcon(TfrmMain::imgMain(image));
        button->setCheckable(true);
        button->setChecked(true);
        button->setAutoRaise(true);
        pnlTree1Obj->addWidget(button);
        return button;
    };
    btnTree1Table = addKind("btnTree1Table", "テーブル", otTable);
    btnTree1Index = addKind("btnTree1Index", "インデックス", otIndex);
    btnTree1View = addKind("btnTree1View", "ビュー", otView);
    btnTree1Proc = addKind("btnTree1Proc", "プロシージャ", otProcedure);
    btnTree1Func = addKind("btnTree1Func", "ファンクション", otFunction);
    btnTree1Trigger = addKind("btnTree1Trigger", "トリガー", otTrigger);
    btnTree1Synonym = addKind("btnTree1Synonym", "シノニム", otSynonym);
    topLayout->addWidget(grpShowObject);
    topLayout->addStretch(1);
    layout->addWidget(pnlTop);

    splTree = new QSplitter(Qt::Horizontal, this);
    splTree->setObjectName(QStringLiteral("splTree"));
    splTree->setChildrenCollapsible(false);
    // label and tree are references to the caller's members, so each call fills
    // pnlTree1Top/lstTree1 or pnlTree2Top/lstTree2.
    const auto makePanel = [this](const char *title, QLabel *&label, TdvTreeView *&tree) {
        auto *panel = new QWidget(splTree);
        auto *box = new QVBoxLayout(panel);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
        label = new QLabel(QString::fromUtf8(title), panel);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Raised);
        label->setMargin(2);
        tree = new TdvTreeView(panel);
        tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
        tree->setExpandsOnDoubleClick(false);
        tree->setContextMenuPolicy(Qt::CustomContextMenu);
        tree->setIconSize(QSize(16, 16));
        box->addWidget(label);
        box->addWidget(tree, 1);
        splTree->addWidget(panel);
        // The lambdas capture this pointer value rather than the reference parameter. Focus is set
        // before OpenNode and before the popup because the menu commands find their tree through
        // FocusedTree.
        TdvTreeView *view = tree;
        connect(tree, &QTreeWidget::itemDoubleClicked, this, [this, view] {
            view->setFocus();
            OpenNode(view);
        });
        connect(tree, &QWidget::customContextMenuRequested, this,
                [this, view](const QPoint &pos) { PopupFor(view, pos); });
        return panel;
    };
    pnlTree1 = makePanel(" 【 参　照 】", pnlTree1Top, lstTree1);
    pnlTree1->setMinimumWidth(30);
    lstTree1->setObjectName(QStringLiteral("lstTree1"));
    pnlTree2 = makePanel(" 【 被参照 】", pnlTree2Top, lstTree2);
    lstTree2->setObjectName(QStringLiteral("lstTree2"));
    layout->addWidget(splTree, 1);

    popTree = new QMenu(this);
    popOpen = popTree->addAction(TfrmMain::imgMain(17), QStringLiteral("オブジェクト情報を表示"));
    popTree->addSeparator();
    popExpand = popTree->addAction(QStringLiteral("開く"));
    popCollapse = popTree->addAction(QStringLiteral("閉じる"));
    popExpandAll = popTree->addAction(QStringLiteral("全て開く"));
    popCollapseAll = popTree->addAction(QStringLiteral("全て閉じる"));
    // Every menu command acts on whichever tree has the keyboard focus when it runs.
    connect(popOpen, &QAction::triggered, this, [this] { popOpenClick(); });
    connect(popExpand, &QAction::triggered, this, [this] { popExpandClick(); });
    connect(popCollapse, &QAction::triggered, this, [this] { popCollapseClick(); });
    connect(popExpandAll, &QAction::triggered, this, [this] { popExpandAllClick(); });
    connect(popCollapseAll, &QAction::triggered, this, [this] { popCollapseAllClick(); });
}

void TfraCross::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Resizing and showing both re-split the width, so the two trees always start equal after
    // either event.
    FrameResize();
}

void TfraCross::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    FrameResize();
}

void TfraCross::FrameResize()
{
    // Halves the width left after the handle, and an odd pixel goes to the right. For example, a
    // width of 400 with a handle of 5 leaves 395, so the trees get 197 and 198.
    const int free = splTree->width() - splTree->handleWidth();
    const int left = free / 2;
    splTree->setSizes({left, free - left});
}

int TfraCross::ServerVersion() const
{
    // 0 until ShowDependencies has found a Browser. Both statement builders then take their oldest
    // forms, using user_name for the owner.
    return Browser ? Browser->ServerVersion : 0;
}

int TfraCross::NodeLevel(const TdvTreeNode *node)
{
    int level = 0;
    // Counts ancestors only: a root gives 0, its child 1, its grandchild 2, and a null node gives
    // 0.
    for (const QTreeWidgetItem *item = node ? node->parent() : nullptr; item; item = item->parent())
        ++level;
    return level;
}

bool TfraCross::KindShown(int code) const
{
    switch (code) {
    case otTable:
        return btnTree1Table->isChecked();
    case otIndex:
        return btnTree1Index->isChecked();
    case otView:
        return btnTree1View->isChecked();
    case otProcedure:
        return btnTree1Proc->isChecked();
    case otFunction:
        return btnTree1Func->isChecked();
    case otTrigger:
        return btnTree1Trigger->isChecked();
    case otSynonym:
        return btnTree1Synonym->isChecked();
    // Kinds that have no button, such as a code ObjectTypeOfXType gives for other letters, are
    // always shown.
    default:
        return true;
    }
}

void TfraCross::ShowDependencies(const QString &database, const QString &schema,
                                 const QString &name)
{
    auto *host = qobject_cast<TdvForm *>(m_owner.data());
    // Without a host form, or a host without a Browser, the trees keep whatever they showed
    // before.
    if (!host)
        return;
    Browser = host->Browser();
    RootImage = host->ImageIndex();
    if (!Browser)
        return;
    DatabaseName = database;
    // Cleared so that the left walk starts in the object's own database.
    LinkedDatabase.clear();

    TWaitCursor wait;
    lstTree1->setUpdatesEnabled(false);
    lstTree2->setUpdatesEnabled(false);
    // The scope guard turns painting back on even when a query throws halfway through the fill.
    const auto update = qScopeGuard([this] {
        lstTree1->setUpdatesEnabled(true);
        lstTree2->setUpdatesEnabled(true);
    });
    lstTree1->clear();
    lstTree2->clear();

    const QString rootText = schema + u'.' + name;
    TdvTreeNode *root1 = lstTree1->AddNode(nullptr, rootText, RootImage);
    // The left root stores schema, name and database as sub-items, so OpenNode can open it like
    // any other left node. The right root has none, so OpenNode splits its text instead.
    root1->SetSubItems({schema, name, database});
    // An empty parent means the root's statements have no :PARENT condition and OpenWalkQuery
    // binds none.
    AddReferencedObjects(root1, schema, name, QString());
    lstTree1->expandRecursively(lstTree1->indexFromItem(root1));

    TdvTreeNode *root2 = lstTree2->AddNode(nullptr, rootText, RootImage);
    AddReferencingObjects(root2, schema, name, QString(), QString());
    lstTree2->expandRecursively(lstTree2->indexFromItem(root2));
}

QString TfraCross::LookupType(const QString &database, const QString &schema, const QString &name)
{
    // Schema and name are bound as :OWNER and :NAME and bracketed by quotename on the server. An
    // object that does not resolve gives no row, so the result is an empty string.
    TdvSQLQuery *query = Browser->OpenQueryParams(
        Browser->UseDatabaseSQL(database)
            + QStringLiteral("select xtype from sysobjects where id = "
                             "object_id(quotename(:OWNER) + '.' + quotename(:NAME))"),
        {schema, name});
    const auto closer = qScopeGuard([query] { query->close(); });
    // xtype may come back padded with a blank, and ReferencedObjectsSQL compares it only after
    // TrimBlanks.
    return query->eof() ? QString() : query->field(0).asString();
}

QString TfraCross::ReferencedObjectsSQL(const QString &schema, const QString &name,
                                        const QString &type, bool withParent,
                                        const QString &database) const
{
    // Every part of the result has four columns: schema, name, xtype letters and database.
    const QString P = ObjectLiteral(schema, name);
    // For a trigger, the first part lists its parent table from sysobjects.parent_obj instead of
    // the objects it depends on.
    const bool trigger = TrimBlanks(type) == QLatin1String("TR");
    QString sql;
    // On version 10 and above, the database column is the database this walk runs in. The trigger
    // and foreign-key unions are added for every type, not only for tables.
    if (ServerVersion() >= 10) {
        const QString D = QuoteLiteral(database);
        if (!trigger) {
            sql = QStringLiteral("select distinct schema_name(b.uid), object_name(a.depid), "
                                 "b.xtype, ")
                  + D + u' ' + Pad("from sysdepends a") + Pad("join sysobjects b")
                  + Pad("on a.depid = b.id") + QStringLiteral("where a.id = object_id(") + P
                  + QStringLiteral(") and b.xtype <> 'V' ");
            // :PARENT is the node one level up. Leaving it out keeps a child from listing the
            // object it was reached from.
            if (withParent)
                sql += QStringLiteral("and a.depid <> object_id(:PARENT)");
        } else {
            sql = QStringLiteral("select schema_name(b.uid), object_name(a.parent_obj), b.xtype, ")
                  + D + u' ' + Pad("from sysobjects a") + Pad("join sysobjects b")
                  + Pad("on a.parent_obj = b.id") + QStringLiteral("where a.id = object_id(") + P
                  + QStringLiteral(") ");
            if (withParent)
                sql += QStringLiteral("and a.parent_obj <> object_id(:PARENT)");
        }
        // What the object's triggers use, and the tables its foreign keys refer to; the
        // schema is that of the object used.
        sql += QStringLiteral("union select schema_name(c.uid), object_name(a.depid), c.xtype, ")
               + D
               + QStringLiteral(" from sysdepends a inner join sysobjects b on a.id = b.id "
                                "inner join sysobjects c on a.depid = c.id where b.xtype = 'TR' "
                                "and b.parent_obj = object_id(")
               + P + QStringLiteral(") ");
        sql += QStringLiteral("union select schema_name(c.uid), object_name(a.rkeyid), c.xtype, ")
               + D
               + QStringLiteral(" from sysreferences a inner join sysconstraints b on a.constid "
                                "= b.constid inner join sysobjects c on a.rkeyid = c.id where "
                                "b.id = object_id(")
               + P + QStringLiteral(") ");
        // These rows carry a single blank as xtype and the server's referenced database name.
        // AddReferencedObjects recognises them by the blank letters.
        sql += QStringLiteral("union select referenced_schema_name, referenced_entity_name, ' ', "
                              "referenced_database_name from sys.sql_expression_dependencies "
                              "where referencing_id = object_id(")
               + P + u')';
        return sql;
    }

    // Below version 10, the database column is always DatabaseName, and the owner is read with
    // schema_name from version 9 on or user_name before that.
    const QString D = QuoteLiteral(DatabaseName);
    const QString ownerB = ServerVersion() >= 9 ? QStringLiteral("schema_name(b.uid)")
                                                : QStringLiteral("user_name(b.uid)");
    const QString ownerC = ServerVersion() >= 9 ? QStringLiteral("schema_name(c.uid)")
                                                : QStringLiteral("user_name(c.uid)");
    if (!trigger) {
        sql = QStringLiteral("select distinct ") + ownerB
              + QStringLiteral(", object_name(a.depid), b.xtype, ") + D
              + Pad("from sysdepends a") + Pad("join sysobjects b") + Pad("on a.depid = b.id")
              + QStringLiteral("where a.id = object_id(") + P + u')';
        if (withParent)
            sql += QStringLiteral("and a.depid <> object_id(:PARENT)");
    } else {
        sql = QStringLiteral("select ") + ownerB
              + QStringLiteral(", object_name(a.parent_obj), b.xtype, ") + D
              + Pad("from sysobjects a") + Pad("join sysobjects b") + Pad("on a.parent_obj = b.id")
              + QStringLiteral("where a.id = object_id(") + P + u')';
        if (withParent)
            sql += QStringLiteral("and a.parent_obj <> object_id(:PARENT)");
    }
    // Only for a user table ("U" after trimming) are the objects used by its triggers and the
    // tables its foreign keys point to added.
    if (TrimBlanks(type) == QLatin1String("U")) {
        sql += QStringLiteral("union select ") + ownerC
               + QStringLiteral(", object_name(a.depid), c.xtype, ") + D
               + QStringLiteral(" from sysdepends a inner join sysobjects b on a.id = b.id "
                                "inner join sysobjects c on a.depid = c.id where b.xtype = 'TR' "
                                "and b.parent_obj = object_id(")
               + P + u')';
        sql += QStringLiteral("union select ") + ownerC
               + QStringLiteral(", object_name(a.rkeyid), c.xtype, ") + D
               + QStringLiteral(" from sysreferences a inner join sysconstraints b on a.constid "
                                "= b.constid inner join sysobjects c on a.rkeyid = c.id where "
                                "b.id = object_id(")
               + P + u')';
    }
    return sql;
}

// Three columns: schema, name and xtype. Constraint rows (PK, UQ, F, D, C) are dropped from the
// sysdepends part.
QString TfraCross::ReferencingObjectsSQL(const QString &schema, const QString &name,
                                         bool withType, bool withParent) const
{
    const QString P = ObjectLiteral(schema, name);
    const bool newer = ServerVersion() >= 9;
    const QString ownerB = newer ? QStringLiteral("schema_name(b.uid)")
                                 : QStringLiteral("user_name(b.uid)");
    const QString ownerC = newer ? QStringLiteral("schema_name(c.uid)")
                                 : QStringLiteral("user_name(c.uid)");
    QString sql = QStringLiteral("select distinct ") + ownerB
                  + QStringLiteral(", object_name(a.id), b.xtype from sysdepends a join "
                                   "sysobjects b on a.id = b.id where a.depid = object_id(")
                  + P + QStringLiteral(") and b.xtype not in ('PK', 'UQ', 'F', 'D', 'C')");
    // :TYPE and :PARENT are appended before the first union, so they filter only the sysdepends
    // part. The foreign-key, trigger and synonym parts are never restricted by them.
    if (withType)
        sql += QStringLiteral(" and b.xtype = :TYPE");
    if (withParent)
        sql += QStringLiteral(" and a.id <> object_id(:PARENT) ");
    // Adds the tables whose foreign keys point at the object, then the triggers whose parent is
    // the object.
    sql += CRLF + QStringLiteral("union select ") + ownerB
           + QStringLiteral(", object_name(a.fkeyid), b.xtype from sysreferences a inner join "
                            "sysobjects b on a.fkeyid = b.id where a.rkeyid = object_id(")
           + P + QStringLiteral(") union select ") + ownerC
           + QStringLiteral(", c.name, c.xtype from sysobjects c inner join sysobjects d on "
                            "c.parent_obj = d.id and c.xtype = 'TR' where c.parent_obj = "
                            "object_id(")
           + P + u')';
    // From version 9 on, also lists the synonyms whose base object resolves to the same id as the
    // object.
    if (newer)
        sql += CRLF
               + QStringLiteral("union select schema_name(f.uid), e.name, f.xtype from "
                                "sys.synonyms e inner join sysobjects f on e.object_id = f.id "
                                "where object_id(e.base_object_name) = object_id(")
               + P + u')';
    return sql;
}

std::unique_ptr<TdvSQLQuery> TfraCross::OpenWalkQuery(const QString &statement,
                                                      const QString &type, const QString &parent)
{
    // A query of its own for each node: the rows of the levels above stay open meanwhile.
    auto query = std::make_unique<TdvSQLQuery>(this);
    query->setConnection(Browser->DataModule->Connection);
    query->setSQL(statement);
    // Parameters are bound only when non-empty. The callers derive withType and withParent from
    // the same emptiness, so the statement contains :TYPE or :PARENT exactly when a value is bound
    // here.
    if (!type.isEmpty())
        query->paramByName(QStringLiteral("TYPE")).setAsString(type);
    if (!parent.isEmpty())
        query->paramByName(QStringLiteral("PARENT")).setAsString(parent);
    query->open();
    return query;
}

void TfraCross::AddReferencedObjects(TdvTreeNode *node, const QString &schema,
                                     const QString &name, const QString &parent)
{
    // Inside a row of another database, the walk and its type lookup run there. Otherwise they run
    // in the object's own database.
    const QString database = LinkedDatabase.isEmpty() ? DatabaseName : LinkedDatabase;
    // The looked-up letters decide between the trigger and non-trigger statement. For older
    // servers they also decide whether the table-only unions are added.
    const QString type = LookupType(database, schema, name);

    const auto query = OpenWalkQuery(
        Browser->UseDatabaseSQL(database)
            + ReferencedObjectsSQL(schema, name, type, !parent.isEmpty(), database),
        QString(), parent);
    while (!query->eof()) {
        const QString rowSchema = query->field(0).asString();
        const QString rowName = query->field(1).asString();
        QString letters = query->field(2).asString();
        const QString rowDatabase = TrimBlanks(query->field(3).asString());
        // The row is read before the cursor advances. This query stays open while the recursion
        // below opens further ones.
        query->next();

        if (TrimBlanks(letters).isEmpty()) {
            // A reference read from the expression dependencies: only those into another
            // database are new; their kind is read there.
            if (rowDatabase.isEmpty())
                continue;
            // The kind comes from the referenced database. If the object is not found there, the
            // letters become empty.
            TdvSQLQuery *lookup = Browser->OpenQuery(
                Browser->UseDatabaseSQL(rowDatabase)
                + QStringLiteral("select xtype from sysobjects where id = object_id(")
                + ObjectLiteral(rowSchema, rowName) + u')');
            const auto lookupCloser = qScopeGuard([lookup] { lookup->close(); });
            letters = lookup->eof() ? QString() : lookup->field(0).asString();
        }
        const int kind = ObjectTypeOfXType(letters);
        if (!KindShown(kind))
            continue;

        // The database is compared without case, so with DatabaseName "Sales" a row of "SALES"
        // shows as "dbo.Orders", while a row of "Hist" shows as "Hist.dbo.Orders".
        const bool elsewhere = !rowDatabase.isEmpty()
                               && rowDatabase.compare(DatabaseName, Qt::CaseInsensitive) != 0;
        const QString text = elsewhere ? rowDatabase + u'.' + rowSchema + u'.' + rowName
                                       : rowSchema + u'.' + rowName;
        TdvTreeNode *child = lstTree1->AddNode(node, text, kind);
        // The sub-items keep the parts apart, because the three-part text of a row in another
        // database would split wrongly at its first dot.
        child->SetSubItems({rowSchema, rowName, rowDatabase});
        // Recursion happens only below CrossLevel. With CrossLevel 2, level-1 children are
        // expanded and level-2 children are not, so the left tree holds at most two levels under
        // the root.
        if (NodeLevel(child) < AppOption.CrossLevel) {
            // The walk below a row runs in the row's own database.
            const QString saved = LinkedDatabase;
            LinkedDatabase = elsewhere ? rowDatabase : QString();
            // On an exception the field is restored before rethrowing, so the callers up the
            // recursion see the value they set.
            try {
                AddReferencedObjects(child, rowSchema, rowName, QualifiedName(rowSchema, rowName));
            } catch (...) {
                LinkedDatabase = saved;
                throw;
            }
            LinkedDatabase = saved;
        }
        child->setExpanded(true);
    }
}

void TfraCross::AddReferencingObjects(TdvTreeNode *node, const QString &schema,
                                      const QString &name, const QString &parent,
                                      const QString &type)
{
    // The right tree is always walked in the object's own database.
    const auto query = OpenWalkQuery(
        Browser->UseDatabaseSQL(DatabaseName)
            + ReferencingObjectsSQL(schema, name, !type.isEmpty(), !parent.isEmpty()),
        type, parent);
    while (!query->eof()) {
        const QString rowSchema = query->field(0).asString();
        const QString rowName = query->field(1).asString();
        const QString letters = query->field(2).asString();
        query->next();

        const int kind = ObjectTypeOfXType(letters);
        if (!KindShown(kind))
            continue;
        TdvTreeNode *child = lstTree2->AddNode(node, rowSchema + u'.' + rowName, kind);
        // The test is <= here, unlike the left tree's <. With CrossLevel 2, level-2 children still
        // recurse, so the right tree can reach one level deeper.
        if (NodeLevel(child) <= AppOption.CrossLevel)
            AddReferencingObjects(child, rowSchema, rowName, QualifiedName(rowSchema, rowName),
                                  letters);
        child->setExpanded(true);
    }
}

TdvTreeView *TfraCross::FocusedTree() const
{
    // Relies on the application focus widget. With the focus outside both trees, the result is
    // null and the menu commands do nothing.
    QWidget *focus = QApplication::focusWidget();
    if (focus == lstTree1 || focus == lstTree2)
        return static_cast<TdvTreeView *>(focus);
    return nullptr;
}

void TfraCross::PopupFor(TdvTreeView *tree, const QPoint &pos)
{
    tree->setFocus();
    // customContextMenuRequested gives positions in viewport coordinates for item views, hence the
    // mapping from the viewport. exec blocks until the menu closes.
    popTree->exec(tree->viewport()->mapToGlobal(pos));
}

void TfraCross::OpenNode(TdvTreeView *tree)
{
    TdvTreeNode *node = tree ? tree->Selected() : nullptr;
    if (!node || !Browser)
        return;
    const QString text = node->text(0);
    const int dot = text.indexOf(u'.');
    // Right-tree nodes are split at their first dot: "dbo.Orders" gives "dbo" and "Orders", and
    // "dbo.a.b" gives "dbo" and "a.b". Text without a dot leaves the name empty, so the method
    // returns.
    QString schema = dot < 0 ? text : text.left(dot);
    QString name = dot < 0 ? QString() : text.mid(dot + 1);
    QString database;
    if (tree == lstTree1) {
        schema = node->SubItem(0);
        name = node->SubItem(1);
        database = node->SubItem(2);
    }
    if (schema.isEmpty() || name.isEmpty())
        return;
    // A blank database, or one equal to DatabaseName apart from case, opens in DatabaseName
    // itself.
    if (TrimBlanks(database).isEmpty()
        || TrimBlanks(database).compare(DatabaseName, Qt::CaseInsensitive) == 0)
        database = DatabaseName;
    try {
        // The node's image index is the kind code given by AddNode, passed on as the object type.
        Browser->OpenObjectWindow(uint8_t(node->ImageIndex()), database, 0, false,
                                  AppOption.OpenMode, name, schema);
    } catch (...) {
        // Opening is a convenience of the page: its failure leaves the page as it is.
    }
}

void TfraCross::popOpenClick()
{
    OpenNode(FocusedTree());
}

void TfraCross::popExpandClick()
{
    if (TdvTreeView *tree = FocusedTree())
        if (TdvTreeNode *node = tree->Selected())
            node->setExpanded(true);
}

void TfraCross::popCollapseClick()
{
    if (TdvTreeView *tree = FocusedTree())
        if (TdvTreeNode *node = tree->Selected())
            node->setExpanded(false);
}

void TfraCross::popExpandAllClick()
{
    if (TdvTreeView *tree = FocusedTree())
        if (TdvTreeNode *node = tree->Selected())
            tree->expandRecursively(tree->indexFromItem(node));
}

void TfraCross::popCollapseAllClick()
{
    TdvTreeView *tree = FocusedTree();
    TdvTreeNode *node = tree ? tree->Selected() : nullptr;
    if (!node)
        return;
    // An explicit stack visits the selected node and every descendant, collapsing each. Other
    // branches of the tree are not touched.
    QList<QTreeWidgetItem *> pending{node};
    while (!pending.isEmpty()) {
        QTreeWidgetItem *item = pending.takeLast();
        item->setExpanded(false);
        for (int i = 0; i < item->childCount(); ++i)
            pending << item->child(i);
    }
}
