// Dropping the selected objects of the object list window (in as many passes as their
// dependencies need) and detaching a database from the tree's popup menu.
#include "fobject.h"

#include "controls/dvlistview.h"
#include "controls/dvtreeview.h"
#include "core/dsqlserver.h"
#include "core/dvescape.h"
#include "core/dvmsgbox.h"
#include "core/dvobjtype.h"
#include "core/dvoptions.h"
#include "core/dvtext.h"
#include "platform/exceptions.h"

#include <exception>

// Builds the statement that drops one list row's object from its kind code. The owner and name are
// bracketed and joined by a dot, and `table` is read only for indexes and constraints. A kind with
// no case here gives an empty string. actDeleteExecute then sends nothing for that row but still
// counts it as removed.
QString TfrmObject::DeleteSQL(uint8_t typeCode, const QString &owner, const QString &name,
                              const QString &table) const
{
    const QString object = BracketName(owner, true) + u'.' + BracketName(name, true);
    switch (typeCode) {
    case otTable:
        return QStringLiteral("drop table ") + object;
    case otIndex:
        // The index is named through its table and schema, so no other schema's is dropped.
        if (ServerVersion < 9)
            return QStringLiteral("drop index ") + BracketName(owner, true) + u'.'
                   + BracketName(table, true) + u'.' + BracketName(name, true);
        // From version 9 the form is "DROP INDEX index ON owner.table".
        return QStringLiteral("DROP INDEX ") + BracketName(name, true) + QStringLiteral(" ON ")
               + BracketName(owner, true) + u'.' + BracketName(table, true);
    case otView:
        return QStringLiteral("drop view ") + object;
    case otProcedure:
        return QStringLiteral("drop procedure ") + object;
    case otFunction:
        return QStringLiteral("drop function ") + object;
    case otTrigger:
        return QStringLiteral("drop trigger ") + object;
    case otSynonym:
        return QStringLiteral("drop synonym ") + object;
    // A constraint has no DROP statement of its own here; it is dropped through ALTER TABLE on its
    // table, which comes from sub-item 4 of the row.
    case otConstraint:
        return QStringLiteral("alter table ") + BracketName(owner, true) + u'.'
               + BracketName(table, true) + QStringLiteral(" DROP CONSTRAINT ")
               + BracketName(name, true);
    // Kinds with no drop form return an empty string, and the caller then executes nothing for
    // them.
    default:
        return QString();
    }
}

// Asks for confirmation and then drops the selected rows in repeated passes. The ignore-errors
// check box is offered only when more than one row is selected, and its state is stored in
// AppOption.DelErr.
void TfrmObject::actDeleteExecute()
{
    const int selected = int(lstObject->selectedItems().size());
    if (selected == 0)
        return;
    bool ignoreErrors = false;
    TCheckEntries checks;
    if (selected > 1) {
        ignoreErrors = AppOption.DelErr;
        checks << TCheckEntry{QStringLiteral("削除時のエラーを無視する"), &ignoreErrors};
    }
    const int answer = MessageDlgWithChecks(QStringLiteral("オブジェクトを削除しますか？"),
                                            MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2, checks);
    // The choice is stored even when the answer is No. A single selection never reads or changes
    // the option, so ignoreErrors stays false for it.
    if (selected > 1)
        AppOption.DelErr = ignoreErrors;
    if (answer != IDYES)
        return;

    // Passes over what is left while a pass drops anything; Escape ends the command.
    TdvEscapeWatch escape;
    // Each pass retries the rows the previous pass kept. For example, if table A is referenced by
    // selected table B, A's drop may fail in pass 1 while B is dropped, and pass 2 then drops A.
    for (;;) {
        const QList<TdvListItem *> items = lstObject->SelectedInOrder();
        if (items.isEmpty())
            break;
        int visited = 0;
        int removed = 0;
        ForEachSelectedItem(
            [&](TdvListItem *item) {
                ++visited;
                // The image index holds the object's kind code (otTable, otIndex and so on), which
                // selects the form in DeleteSQL.
                const uint8_t code = uint8_t(item->ImageIndex());
                // In the CONSTRAINT layout sub-item 3 is the constraint type and sub-item 4 the
                // table. In the index layouts sub-item 3 is the table.
                const QString table = item->SubItem(code == otConstraint ? 4 : 3);
                const QString statement
                    = DeleteSQL(code, item->SubItem(1), item->Caption(), table);
                try {
                    if (!statement.isEmpty())
                        ExecSQL(UseDatabaseSQL(item->SubItem(0)) + statement);
                } catch (const EAbort &) {
                    // An abort always ends the command, whatever the ignore setting says.
                    throw;
                } catch (const std::exception &) {
                    // The last object left, or errors not ignored: the error ends the command.
                    if (!ignoreErrors || lstObject->selectedItems().size() == 1)
                        throw;
                    // A kept row stays selected for the next pass.
                    return TItemOutcome::Kept;
                }
                ++removed;
                return TItemOutcome::Removed;
            },
            true, items);
        // The loop stops when the walk ended before the last row or when a whole pass dropped
        // nothing. This keeps rows that always fail from looping forever.
        if (visited < items.size() || removed == 0)
            break;
    }
    ShowMessageBox(QStringLiteral("オブジェクトが削除されました。"), MB_ICONINFORMATION);
}

// Builds the sp_detach_db call. The second argument is skipchecks, so "false" is sent when
// statistics should be updated. From version 9 a third argument is added, keepfulltextindexfile,
// which is "false" when the full-text index is to be dropped.
QString TfrmObject::DetachSQL(const QString &database, bool updateStatistics,
                              bool dropFullText) const
{
    QString statement = QStringLiteral("sp_detach_db ") + BracketName(database, true)
                        + u',' + (updateStatistics ? QStringLiteral("false") : QStringLiteral("true"));
    if (ServerVersion >= 9)
        statement += dropFullText ? QStringLiteral(", false") : QStringLiteral(", true");
    return statement;
}

void TfrmObject::actDetachExecute()
{
    // Only a level-1 node of the popup is detached, and its text is taken as the database name.
    TdvTreeNode *node = PopupNode;
    if (!node || NodeLevel(node) != 1)
        return;
    TdvSQLConnection *connection = DataModule ? DataModule->Connection : nullptr;
    try {
        // The connection's open transaction is committed first so the detach does not run inside
        // it. A failing commit is ignored.
        if (connection && connection->inTransaction())
            connection->commit(connection->TransDesc);
    } catch (const Exception &) {
    }
    bool statistics = false;
    bool fullText = false;
    TCheckEntries checks{{QStringLiteral("統計情報を更新する"), &statistics}};
    // The full-text choice is offered only from version 9, matching the third argument of
    // DetachSQL.
    if (ServerVersion >= 9)
        checks << TCheckEntry{QStringLiteral("フルテキストインデックスも削除する"), &fullText};
    if (MessageDlgWithChecks(QStringLiteral("データベースをデタッチしますか？"), MB_YESNO, checks)
        == IDYES) {
        ExecSQL(DetachSQL(node->text(0), statistics, fullText));
        ShowMessageBox(QStringLiteral("デタッチを実行しました。"), MB_OK);
        // The tree is built again after the detach.
        BuildTree();
    }
    try {
        // A transaction is restarted when AutoTran is set. This also happens after the answer No,
        // because the commit above has already run.
        if (connection && AppOption.AutoTran && !connection->inTransaction())
            connection->startTransaction(connection->TransDesc);
    } catch (const Exception &) {
    }
}
