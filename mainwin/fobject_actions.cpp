// The object list window's object actions: the state of the object menu, the loop over the
// selected objects, opening, creating, executing, printing, the tool and administration
// windows, the workspace and the constraint switches.
#include "fobject.h"

#include "dvcommands.h"

#include "dvtoolwindows.h"
#include "dvwaitcursor.h"
#include "dvwindowtable.h"
#include "flogon.h"
#include "fmain.h"

#include "controls/dvinputname.h"
#include "controls/dvlistview.h"
#include "controls/dvtreeview.h"
#include "controls/fprint.h"
#include "core/dsqlserver.h"
#include "core/dvapplication.h"
#include "core/dvescape.h"
#include "core/dvglobals.h"
#include "core/dvmsgbox.h"
#include "core/dvobjtype.h"
#include "core/dvoptions.h"
#include "core/dvscripttext.h"
#include "core/dvtext.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>

#include <algorithm>

namespace {

// Every statement here is built as separate lines joined with this separator, so what reaches the
// server has one clause per line.
const QString CRLF = QStringLiteral("\r\n");

// The kinds of the new-object actions.
const struct
{
    // The action's object name, as findAction looks it up; ConnectObjectActions dereferences the
    // result, so each name must be a known action.
    const char *name;
    // The object type code stored as the action's "ImageIndex" property, which actNewExecute reads
    // to know what kind of object to create.
    uint8_t code;
} kNewActions[] = {
    {"actNewTable", otTable},     {"actNewIndex", otIndex},     {"actNewView", otView},
    {"actNewProc", otProcedure},  {"actNewFunc", otFunction},   {"actNewTrigger", otTrigger},
    {"actNewSynonym", otSynonym}, {"actNewConst", otConstraint},
};

// Opens a tool window of a later library; while none is registered under the class name the
// status bar says that the command is not available yet.
QWidget *OpenTool(TfrmObject *browser, const QString &className, const QAction *command,
                  const TToolWindowArgs &args = {})
{
    return OpenToolCommand(className, browser, command, args);
}

// Opens the window of an object kind; a window already open ends the command with the silent
// abort, and the constructor's errors reach the command.
QWidget *OpenKindWindow(TfrmObject *browser, const TObjectWindowArgs &args)
{
    // A kind with no registered opener returns nullptr after the status bar notice, so a loop over
    // the selection just goes on with the next item.
    const TObjectWindowOpener opener = FindObjectWindowOpener(args.TypeCode);
    if (!opener) {
        TfrmObject::ShowNoWindowFor(args.TypeCode);
        return nullptr;
    }
    return opener(browser, args);
}

// True only for a non-null node whose image is one of the two database images, the plain database
// or the connection's current database.
bool IsDatabaseNode(const TdvTreeNode *node)
{
    const int image = TfrmObject::NodeImage(node);
    return node && (image == otDatabase || image == otCurrentDatabase);
}

// The statement that finds the PRIMARY KEY or UNIQUE constraint an index backs.
QString ConstraintIndexSQL()
{
    // The :USER parameter is the owner name turned into a user id and :NAME the index's full name;
    // PrintObjects passes them in that order, for example dbo and [Sales].[dbo].[PK_Order]. Any
    // returned row means the index is a PK or UQ constraint.
    return QStringList{QStringLiteral("select object_name(a.constid) from sysconstraints a"),
                       QStringLiteral("  left outer join sysobjects b                     "),
                       QStringLiteral("    on a.constid = b.id                            "),
                       QStringLiteral(" where b.uid = user_id(:USER)                      "),
                       QStringLiteral("   and a.constid = object_id(:NAME)                "),
                       QStringLiteral("   and xtype in ('PK', 'UQ')")}
        .join(CRLF);
}

} // namespace

// ---- Wiring --------------------------------------------------------------------------------

void TfrmObject::ConnectObjectActions()
{
    // An error of a command is shown; the silent abort ends it without a word.
    const auto handle = [this](const char *name, std::function<void()> handler) {
        // Each command is bound by the action's name, so a name here must match an action
        // findAction knows.
        SetCommandHandler(findAction(QString::fromLatin1(name)), Guarded(std::move(handler)));
    };
    handle("actOpen", [this] { actOpenExecute(); });
    handle("actOpenDefine", [this] { actOpenDefineExecute(); });
    handle("actOpenSource", [this] { actOpenSourceExecute(); });
    handle("actOpenData", [this] { actOpenDataExecute(); });
    handle("actOpenDataTop", [this] { actOpenDataTopExecute(); });
    // The single "actNew" passes itself, so actNewExecute reads the ImageIndex that mnuObjectClick
    // last put on it for the selected tree node.
    handle("actNew", [this] { actNewExecute(findAction(QStringLiteral("actNew"))); });
    // Each new-object action gets its fixed type code before it is bound, so the submenu works
    // without any tree node chosen.
    for (const auto &entry : kNewActions) {
        QAction *action = findAction(QString::fromLatin1(entry.name));
        action->setProperty("ImageIndex", entry.code);
        handle(entry.name, [this, action] { actNewExecute(action); });
    }
    handle("actExec", [this] { actExecExecute(); });
    handle("actSynonym", [this] { actSynonymExecute(); });
    handle("actCross", [this] { actCrossExecute(); });
    handle("actPrint", [this] { actPrintExecute(); });
    handle("actMatrix", [this] { actMatrixExecute(); });
    handle("actGrant", [this] { actGrantExecute(); });
    handle("actAnalyze", [this] { actAnalyzeExecute(); });
    handle("actComment", [this] { actCommentExecute(); });
    handle("actLoad", [this] { actLoadExecute(); });
    handle("actUser", [this] { actUserExecute(); });
    handle("actStorage", [this] { actStorageExecute(); });
    handle("actSession", [this] { actSessionExecute(); });
    handle("actLock", [this] { actLockExecute(); });
    handle("actBackUp", [this] { actBackUpExecute(); });
    handle("actJob", [this] { actJobExecute(); });
    handle("actDatabase", [this] { actDatabaseExecute(); });
    handle("actLogon", [this] { actLogonExecute(); });
    handle("actAddWorkSpace", [this] { actAddWorkSpaceExecute(); });
    handle("actConstEnable", [this] { actConstEnableExecute(); });
    handle("actConstDisable", [this] { actConstDisableExecute(); });
    handle("actScript", [this] { actScriptExecute(); });
    handle("actDelete", [this] { actDeleteExecute(); });
    handle("actDetach", [this] { actDetachExecute(); });
    handle("actGrep", [this] { actGrepExecute(); });
    handle("actPaste", [this] { actPasteExecute(); });
    // QList::value gives nullptr for an index outside the copied command menu; the Guarded wrapper
    // is called at once so a failing user command is shown like the other commands.
    connect(this, &TfrmObject::userCommandRequested, this, [this](int index) {
        Guarded([this, index] { RunUserCommand(mnuCommand->actions().value(index)); })();
    });

    // The menu state is recomputed when the object menu opens, when the new-object submenu opens
    // and on each click in the list.
    connect(mnuObject, &QMenu::aboutToShow, this, &TfrmObject::mnuObjectClick);
    connect(mnuNew1, &QMenu::aboutToShow, this, &TfrmObject::mnuNew1Click);
    connect(this, &TfrmObject::objectMenuUpdateRequested, this, &TfrmObject::mnuObjectClick);
    // The list's double click opens, as Enter does.
    connect(lstObject, &QTreeWidget::itemDoubleClicked, this,
            [this] { findAction(QStringLiteral("actOpen"))->trigger(); });
    // A database node of the tree opens the database's definition window.
    connect(lstTree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        // Tree items are TdvTreeNode; a database node opens with its text as both database and
        // name, no owner, on the page of AppOption.OpenMode.
        const auto *node = static_cast<const TdvTreeNode *>(item);
        if (IsDatabaseNode(node))
            OpenObjectWindow(uint8_t(NodeImage(node)), node->text(0), 0, false,
                             AppOption.OpenMode, node->text(0), QString());
    });
    // Keyboard selection changes the state too, so that Enter and the shortcuts find their
    // commands enabled.
    connect(lstObject, &QTreeWidget::itemSelectionChanged, this, [this] {
        // The flag is false while ForEachSelectedItem runs, so unselecting each finished item does
        // not rebuild the menu once per item; the loop rebuilds it once at its end.
        if (m_listChangeAttached)
            mnuObjectClick();
    });
    // Computed once here so the commands start with the right enabled state before any click or
    // selection.
    mnuObjectClick();
}

// ---- Menu state ----------------------------------------------------------------------------

int TfrmObject::NewObjectKind(const TdvTreeNode *node)
{
    // No node means no kind: the per-kind submenu is shown instead of the single new action.
    if (!node)
        return -1;
    const int level = NodeLevel(node);
    // Databases-first tree: only a level 2 node, a kind under a database, has a kind; the root and
    // database nodes give -1.
    if (AppOption.TreeSort == 0)
        return level == 2 ? NodeImage(node) : -1;
    // Kinds-first tree: the root gives -1, a level 1 kind node gives its own image, and any node
    // below level 2 also gives its own image.
    if (level < 1)
        return -1;
    // The kinds-first tree has database nodes below the kinds: they take the parent's kind.
    if (level == 2 && node->parent())
        return NodeImage(static_cast<const TdvTreeNode *>(node->parent()));
    return NodeImage(node);
}

void TfrmObject::mnuObjectClick()
{
    const auto act = [this](const char *name) {
        return findAction(QString::fromLatin1(name));
    };
    // Example: a "Views" node yields otView, so the single "actNew" shows the view icon and
    // carries otView in both its data and its ImageIndex, and the submenu is hidden.
    QAction *actNew = act("actNew");
    const int kind = NewObjectKind(SelectedNode());
    mnuNew1->menuAction()->setVisible(kind < 0);
    actNew->setVisible(kind >= 0);
    if (kind >= 0) {
        actNew->setIcon(TfrmMain::imgMain(kind));
        actNew->setData(kind);
        actNew->setProperty("ImageIndex", kind);
    }

    // These commands need at least one selected object in the list.
    const bool selection = !lstObject->selectedItems().isEmpty();
    for (const char *name :
         {"actOpen", "actOpenDefine", "actOpenSource", "actOpenData", "actOpenDataTop", "actExec",
          "actScript", "actPrint", "actSynonym", "actCross", "actMatrix", "actGrant", "actAnalyze",
          "actCopy", "actDelete", "actLoad", "actAddWorkSpace"})
        act(name)->setEnabled(selection);
    // Synonyms exist only from server version 9 on.
    act("actSynonym")->setVisible(ServerVersion > 8);

    // The copied-object list is shared, so objects copied in another connection's window also
    // enable paste here.
    act("actPaste")->setEnabled(!CopyObjects.isEmpty());
    // Copy and paste take the main window's edit keys, unless the find box has them.
    const bool findHasFocus
        = cmbFind->hasFocus() || (cmbFind->lineEdit() && cmbFind->lineEdit()->hasFocus());
    if (frmMain && !findHasFocus) {
        if (QAction *copy = frmMain->findAction(QStringLiteral("actEditCopy")))
            act("actCopy")->setShortcut(copy->shortcut());
        if (QAction *paste = frmMain->findAction(QStringLiteral("actEditPaste")))
            act("actPaste")->setShortcut(paste->shortcut());
    }

    // The report menu needs both report definitions and a selection; the command menu only needs
    // commands.
    mnuReport->setEnabled(!mnuReport->actions().isEmpty() && selection);
    mnuCommand->setEnabled(!mnuCommand->actions().isEmpty());

    // The focused item decides the type-specific commands; with no focused item the type is -1,
    // which matches no type code.
    const TdvListItem *focused = lstObject->Selected();
    const int focusedType = focused ? focused->ImageIndex() : -1;
    act("actConstEnable")->setVisible(focusedType == otConstraint);
    act("actConstDisable")->setVisible(focusedType == otConstraint);
    act("actComment")->setEnabled(focusedType == otView || focusedType == otProcedure
                                  || focusedType == otFunction || focusedType == otTrigger);
    // Index, trigger and constraint are the kinds that live inside a table.
    const auto inner = [](int code) {
        return code == otIndex || code == otTrigger || code == otConstraint;
    };
    // Grant is off with no focused item, or when the tree node and the focused object are both
    // such inner kinds; for example an index under an "Indexes" node disables it, an index listed
    // under a "Tables" node does not.
    act("actGrant")->setEnabled(focused && !(inner(NodeImage(SelectedNode())) && inner(focusedType)));
}

void TfrmObject::mnuNew1Click()
{
    // Run each time the submenu opens, so a connection to a server before version 9 never offers a
    // new synonym.
    findAction(QStringLiteral("actNewSynonym"))->setVisible(ServerVersion >= 9);
}

// ---- The loop over the selection -----------------------------------------------------------

void TfrmObject::ForEachSelected(const std::function<void(TdvListItem *)> &work, bool scroll,
                                 const QList<TdvListItem *> &items)
{
    // Every item counts as done, so each processed item is unselected and only untouched items
    // stay selected after Escape.
    ForEachSelectedUntil(
        [&work](TdvListItem *item) {
            work(item);
            return true;
        },
        scroll, items);
}

void TfrmObject::ForEachSelectedUntil(const std::function<bool(TdvListItem *)> &work, bool scroll,
                                      const QList<TdvListItem *> &items)
{
    ForEachSelectedItem(
        [&work](TdvListItem *item) {
            // true maps to Done (unselected), false to Kept (left selected).
            return work(item) ? TItemOutcome::Done : TItemOutcome::Kept;
        },
        scroll, items);
}

void TfrmObject::ForEachSelectedItem(const std::function<TItemOutcome(TdvListItem *)> &work,
                                     bool scroll, const QList<TdvListItem *> &items)
{
    // Given items are walked in their own order whatever their selection; otherwise the list's
    // selection is walked top to bottom.
    const bool given = !items.isEmpty();
    // The first selected item at or after from, or nullptr at the end of the list.
    const auto nextSelected = [this](int from) -> TdvListItem * {
        for (int i = from; i < lstObject->Count(); ++i)
            if (TdvListItem *item = lstObject->Item(i); item->isSelected())
                return item;
        return nullptr;
    };
    // An empty selection returns before the wait cursor and before menu updates are detached, so
    // the Restore below never runs for it.
    TdvListItem *item = given ? items.first() : nextSelected(0);
    if (!item)
        return;

    TWaitCursor wait;
    // The progress total is fixed at the start: the given count or the number selected then.
    const int count = given ? int(items.size()) : int(lstObject->selectedItems().size());
    // Restore's destructor runs on every way out, an exception from work included: menu updates
    // are attached again, the main window's object count refreshed and the menu state rebuilt.
    m_listChangeAttached = false;
    struct Restore
    {
        TfrmObject *window;
        ~Restore()
        {
            window->m_listChangeAttached = true;
            if (frmMain)
                frmMain->ShowObjectCount();
            window->mnuObjectClick();
        }
    } restore{this};
    // EscapePressed is checked before each item, so Escape stops the loop only after the current
    // item's work is done.
    TdvEscapeWatch escape;

    int n = 0;
    int position = 0; // of the given items
    while (item && !EscapePressed()) {
        // The item's row before the work, kept to tell whether the work moved or removed it.
        const int index = lstObject->indexOfTopLevelItem(item);
        bool removed = false;
        // A given item no longer in the list has row -1 and is skipped without counting toward the
        // progress.
        if (index >= 0) {
            if (scroll)
                lstObject->scrollToItem(item);
            // Progress counts only items actually worked on, for example 2 of 5.
            ++n;
            if (frmMain)
                frmMain->ShowProgress(n, count);
            const TItemOutcome outcome = work(item);
            // The work may have refilled the list.
            const bool still = lstObject->indexOfTopLevelItem(item) == index;
            if (outcome == TItemOutcome::Removed && still) {
                delete item;
                removed = true;
            } else if (outcome == TItemOutcome::Done && still) {
                item->setSelected(false);
            }
        }
        // After a removal the next item has slid into the freed row, so the scan starts at the
        // same index; for example with rows 3 and 5 selected and row 3 removed, the old row 5 is
        // found at row 4. If the item left its row the list changed under the loop and the walk
        // stops.
        if (given)
            item = ++position < items.size() ? items.at(position) : nullptr;
        else if (removed)
            item = nextSelected(index);
        else
            item = lstObject->indexOfTopLevelItem(item) == index ? nextSelected(index + 1)
                                                                  : nullptr;
    }
}

// ---- Opening -------------------------------------------------------------------------------

namespace {

// Column 0 holds the database, column 1 the owner and the caption the name; the list is not
// scrolled while opening.
void OpenSelected(TfrmObject *window, int page, int recordCount = 0)
{
    window->ForEachSelected(
        [window, page, recordCount](TdvListItem *item) {
            window->OpenObjectWindow(uint8_t(item->ImageIndex()), item->SubItem(0), recordCount,
                                     false, page, item->Caption(), item->SubItem(1));
        },
        false);
}

} // namespace

void TfrmObject::actOpenExecute()
{
    // The user's default open page; the next three open page 0, 1 and 2 of the object window.
    OpenSelected(this, AppOption.OpenMode);
}

void TfrmObject::actOpenDefineExecute()
{
    OpenSelected(this, 0);
}

void TfrmObject::actOpenSourceExecute()
{
    OpenSelected(this, 1);
}

void TfrmObject::actOpenDataExecute()
{
    OpenSelected(this, 2);
}

void TfrmObject::actOpenDataTopExecute()
{
    // Without a selection no dialog is shown.
    if (lstObject->selectedItems().isEmpty())
        return;
    // The dialog starts with the default record count; the owner field it fills is not used here.
    QString value = QString::number(AppOption.DefTopRecord);
    QString owner;
    bool makeDefault = false;
    if (!InputNameDialog(QStringLiteral("データを開く(件数指定)"), QStringLiteral("レコード件数"),
                         value, true, owner, {}, {{QStringLiteral("既定値にする"), &makeDefault}}))
        return;
    int count = 0;
    // A text that is no integer has been warned about and ends the command.
    if (!ReadRecordCount(value, count))
        return;
    // Only a positive count becomes the default, so an empty answer (0) keeps the old default; 0
    // is still passed on to the open.
    if (makeDefault && count > 0)
        AppOption.DefTopRecord = count;
    OpenSelected(this, 2, count);
}

bool TfrmObject::ReadRecordCount(const QString &answer, int &count)
{
    // Examples: " 200 " gives 200, "" gives 0, "-5" gives 0 through the clamp, "abc" and a number
    // beyond int's range fail toInt and are warned about.
    const QString text = answer.trimmed();
    if (text.isEmpty()) {
        count = 0;
        return true;
    }
    bool numeric = false;
    const int value = text.toInt(&numeric);
    if (!numeric) {
        ShowMessageBox(QStringLiteral("'%1' は有効な整数値ではありません。").arg(text),
                       MB_ICONWARNING);
        return false;
    }
    count = qMax(0, value);
    return true;
}

void TfrmObject::actNewExecute(QObject *sender)
{
    if (!sender)
        return;
    // The ImageIndex property comes first; an action without it falls back to its data.
    QVariant code = sender->property("ImageIndex");
    if (!code.isValid())
        if (auto *action = qobject_cast<QAction *>(sender))
            code = action->data();
    // The code must fit the uint8_t type code, so values outside 0 to 255 open nothing.
    if (!code.isValid() || code.toInt() < 0 || code.toInt() > 255)
        return;
    // A new object is opened on page 0 with no name, in the connection's current database and
    // default schema.
    OpenObjectWindow(uint8_t(code.toInt()), DataModule->GetDataBase(), 0, false, 0, QString(),
                     GetDefaultSchema());
}

// ---- Execute, synonym, cross reference -----------------------------------------------------

void TfrmObject::actExecExecute()
{
    // Procedures and functions each open an execute window; other kinds are skipped yet still
    // unselected, as ForEachSelected marks every item done.
    const QAction *command = findAction(QStringLiteral("actExec"));
    ForEachSelected(
        [this, command](TdvListItem *item) {
            const int code = item->ImageIndex();
            if (code != otProcedure && code != otFunction)
                return;
            TToolWindowArgs args;
            args.TypeCode = uint8_t(code);
            args.Name = item->Caption();
            args.Owner = item->SubItem(1);
            args.Database = item->SubItem(0);
            OpenTool(this, QStringLiteral("TfrmExecProc"), command, args);
        },
        true);
}

// Every selected object becomes the base of a new synonym in the current database and default
// schema; column 2 gives the base's type name.
void TfrmObject::actSynonymExecute()
{
    ForEachSelected(
        [this](TdvListItem *item) {
            TObjectWindowArgs args;
            args.TypeCode = otSynonym;
            args.BaseType = item->SubItem(2);
            args.BaseName = item->Caption();
            args.BaseOwner = item->SubItem(1);
            args.BaseDatabase = item->SubItem(0);
            args.Page = 0;
            args.Owner = GetDefaultSchema();
            args.Database = DataModule->GetDataBase();
            OpenKindWindow(this, args);
        },
        false);
}

// Page 3 of the object window opens only for tables, views, procedures, functions and triggers;
// other kinds are passed over.
void TfrmObject::actCrossExecute()
{
    ForEachSelected(
        [this](TdvListItem *item) {
            const int code = item->ImageIndex();
            if (code != otTable && code != otView && code != otProcedure && code != otFunction
                && code != otTrigger)
                return;
            TObjectWindowArgs args;
            args.TypeCode = uint8_t(code);
            args.Page = 3;
            args.Name = item->Caption();
            args.Owner = item->SubItem(1);
            args.Database = item->SubItem(0);
            OpenKindWindow(this, args);
        },
        true);
}

// ---- Printing ------------------------------------------------------------------------------

void TfrmObject::actPrintExecute()
{
    // The preview and the print after it render again: both print the objects selected when
    // the command began.
    m_printItems = lstObject->SelectedInOrder();
    // The Clear guard empties the captured list when this method returns, normally or by an
    // exception, after ExecutePrint is finished with the callback.
    if (m_printItems.isEmpty())
        return;
    struct Clear
    {
        QList<TdvListItem *> &items;
        ~Clear() { items.clear(); }
    } clear{m_printItems};
    TfrmPrint::ExecutePrint(QStringLiteral("選択したオブジェクト"), [this] { PrintObjects(); });
}

void TfrmObject::PrintObjects()
{
    // Called outside actPrintExecute, the callback prints the current selection instead.
    const QList<TdvListItem *> items
        = m_printItems.isEmpty() ? lstObject->SelectedInOrder() : m_printItems;
    if (items.isEmpty())
        return;
    // The End guard calls EndPrint even when a script or a query throws.
    TfrmPrint::BeginPrint();
    struct End
    {
        ~End() { TfrmPrint::EndPrint(); }
    } end;
    // The captured items are passed in, because the loop unselects each printed item; the print
    // run after the preview still walks the same objects.
    ForEachSelected(
        [this](TdvListItem *item) {
            const QString database = item->SubItem(0);
            const QString owner = item->SubItem(1);
            const QString name = item->Caption();
            // The type comes from the type name in column 2, not from the item's image.
            const uint8_t code = ObjectTypeOfName(item->SubItem(2));
            if (code == otIndex) {
                // An index that backs a PRIMARY KEY or UNIQUE constraint prints with it.
                TdvSQLQuery *query = OpenQueryParams(
                    UseDatabaseSQL(database) + ConstraintIndexSQL(),
                    {owner, BracketName(database) + u'.' + BracketName(owner) + u'.'
                                + BracketName(name)});
                // The query is closed before the skip so no open cursor is left behind.
                const bool backsConstraint = !query->eof();
                query->close();
                if (backsConstraint)
                    return;
            }
            // The script is written into memory, read back as UTF-8 and split into lines, titled
            // database.owner.name.
            QBuffer stream;
            stream.open(QIODevice::WriteOnly);
            WriteObjectScript(code, database, false, QString(), QString(), &stream, name, owner);
            TfrmPrint::PrintText(database + u'.' + owner + u'.' + name,
                                 SplitScriptLines({QString::fromUtf8(stream.data())}), true);
        },
        true, items);
}

// ---- Tool windows --------------------------------------------------------------------------

void TfrmObject::actMatrixExecute()
{
    // These tool windows open only with a selection.
    if (!lstObject->selectedItems().isEmpty())
        OpenTool(this, QStringLiteral("TfrmMatrix"), findAction(QStringLiteral("actMatrix")));
}

void TfrmObject::actGrantExecute()
{
    if (!lstObject->selectedItems().isEmpty())
        OpenTool(this, QStringLiteral("TfrmGrant"), findAction(QStringLiteral("actGrant")));
}

void TfrmObject::actAnalyzeExecute()
{
    if (!lstObject->selectedItems().isEmpty())
        OpenTool(this, QStringLiteral("TfrmAnalyze"), findAction(QStringLiteral("actAnalyze")));
}

void TfrmObject::actCommentExecute()
{
    if (!lstObject->selectedItems().isEmpty())
        OpenTool(this, QStringLiteral("TfrmComment"), findAction(QStringLiteral("actComment")));
}

void TfrmObject::actLoadExecute()
{
    // Each selected object is passed as "database.owner.name" with trimmed parts, for example
    // "Sales.dbo.Orders"; with no selection the loader does not open.
    TToolWindowArgs args;
    for (const TdvListItem *item : lstObject->SelectedInOrder())
        args.Objects << item->SubItem(0).trimmed() + u'.' + item->SubItem(1).trimmed() + u'.'
                            + item->Caption().trimmed();
    if (!args.Objects.isEmpty())
        OpenTool(this, QStringLiteral("TfrmLoader"), findAction(QStringLiteral("actLoad")), args);
}

QWidget *TfrmObject::OpenDatabaseToolWindow(const QString &className, const QString &actionName)
{
    // The tree popup's node: the tree's selected node while the popup is open.
    TdvTreeNode *node = SelectedNode();
    // A node that is not a database gives nullptr and opens nothing; the tool window gets the
    // node's text as its database.
    if (!IsDatabaseNode(node))
        return nullptr;
    TToolWindowArgs args;
    args.Database = node->text(0);
    return OpenTool(this, className, findAction(actionName), args);
}

void TfrmObject::actUserExecute()
{
    OpenDatabaseToolWindow(QStringLiteral("TfrmUserList"), QStringLiteral("actUser"));
}

void TfrmObject::actStorageExecute()
{
    OpenDatabaseToolWindow(QStringLiteral("TfrmStorage"), QStringLiteral("actStorage"));
}

void TfrmObject::actSessionExecute()
{
    OpenDatabaseToolWindow(QStringLiteral("TfrmSession"), QStringLiteral("actSession"));
}

void TfrmObject::actLockExecute()
{
    OpenDatabaseToolWindow(QStringLiteral("TfrmLock"), QStringLiteral("actLock"));
}

void TfrmObject::actBackUpExecute()
{
    OpenDatabaseToolWindow(QStringLiteral("TfrmBackup"), QStringLiteral("actBackUp"));
}

void TfrmObject::actJobExecute()
{
    // The job list and the database list need neither a selection nor a tree node.
    OpenTool(this, QStringLiteral("TfrmJobList"), findAction(QStringLiteral("actJob")));
}

void TfrmObject::actDatabaseExecute()
{
    OpenTool(this, QStringLiteral("TfrmDbList"), findAction(QStringLiteral("actDatabase")));
}

void TfrmObject::actLogonExecute()
{
    // Logon needs a selected tree node; it reuses this connection's database, user, host and
    // password.
    if (!SelectedNode())
        return;
    ExecuteLogon(DataModule->GetDataBase(), DataModule->GetUserName(), false,
                 DataModule->GetHostName(), DataModule->GetPassword());
}

// ---- Workspace -----------------------------------------------------------------------------

void TfrmObject::actAddWorkSpaceExecute()
{
    // The selected objects in list order are added to the workspace; without a main window nothing
    // happens.
    if (frmMain)
        frmMain->AddToWorkSpace(this, lstObject->SelectedInOrder());
}

// ---- Constraints ---------------------------------------------------------------------------

void TfrmObject::actConstEnableExecute()
{
    SwitchConstraints(true);
}

void TfrmObject::actConstDisableExecute()
{
    SwitchConstraints(false);
}

void TfrmObject::SwitchConstraints(bool enable)
{
    // Nothing selected asks nothing.
    const int selected = int(lstObject->selectedItems().size());
    if (selected == 0)
        return;
    const QString question = enable ? QStringLiteral("制約を有効にしますか？")
                                    : QStringLiteral("制約を無効にしますか？");
    bool ignoreErrors = false;
    // With more than one object the question has the ignore-errors check; a single object gets a
    // plain yes/no, and any answer but Yes ends the command.
    const int answer
        = selected > 1
              ? MessageDlgWithChecks(question, MB_ICONQUESTION | MB_YESNO,
                                     {{QStringLiteral("エラーを無視する"), &ignoreErrors}})
              : ShowMessageBox(question, MB_ICONQUESTION | MB_YESNO);
    if (answer != IDYES)
        return;

    const QString keyword = enable ? QStringLiteral(" CHECK CONSTRAINT ")
                                   : QStringLiteral(" NOCHECK CONSTRAINT ");
    ForEachSelectedUntil(
        [&](TdvListItem *item) {
            // An item that is not a constraint is unselected without a statement.
            if (item->ImageIndex() != otConstraint)
                return true;
            try {
                // Column 4 is the constraint's table; for example owner dbo, table Orders,
                // constraint CK_Qty gives ALTER TABLE dbo.Orders NOCHECK CONSTRAINT CK_Qty, each
                // name passed through BracketName, after the "use" line of the item's database.
                ExecSQL(UseDatabaseSQL(item->SubItem(0)) + QStringLiteral("ALTER TABLE ")
                        + BracketName(item->SubItem(1)) + u'.' + BracketName(item->SubItem(4))
                        + keyword + BracketName(item->Caption()));
            } catch (const EAbort &) {
                // The silent abort ends the whole command unchanged.
                throw;
            } catch (const Exception &) {
                // An error is passed over only while selected objects follow this one; the
                // failed object stays selected.
                bool more = false;
                // Looks for any selected object after this one in the list.
                for (int i = lstObject->indexOfTopLevelItem(item) + 1;
                     i < lstObject->Count() && !more; ++i)
                    more = lstObject->Item(i)->isSelected();
                // Without the check, or on the last selected object, the error ends the loop
                // through Restore; this object and those after it stay selected.
                if (!ignoreErrors || !more)
                    throw;
                return false;
            }
            return true;
        },
        true);
    // Shown whenever the loop ends without an exception, also when Escape stopped it early.
    ShowMessageBox(enable ? QStringLiteral("制約を有効にしました。")
                          : QStringLiteral("制約を無効にしました。"),
                   MB_OK | MB_ICONINFORMATION);
}
