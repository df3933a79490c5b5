// The index adviser's commands on the two lists: open or drop an existing index, create,
// test by cost and rename a candidate.
#include "findexadviser.h"

#include "controls/dvinputname.h"
#include "controls/dvtreeview.h"
#include "core/dsqlserver.h"
#include "core/dvmsgbox.h"
#include "core/dvoptions.h"
#include "core/dvtext.h"
#include "mainwin/fddlexec.h"
#include "mainwin/fddlpreview.h"
#include "mainwin/fobject.h"
#include "platform/exceptions.h"
#include "tables/findex.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>

namespace {

// Acts on the adviser's two tree lists. Existing indexes can be opened in the index window or
// dropped; candidates not yet built can be created through a DDL preview, tested by cost, or
// renamed. Both selection helpers filter the current node first, so each command does nothing
// unless a suitable child row is selected. Statements run through the current connection's
// browser. After a drop or a create, actExecExecute runs the analysis again. The cost test creates
// the candidate only between two plan runs and drops it afterwards.
constexpr int kColumnsRole = Qt::UserRole + 1;
const QString kNoIndex = QStringLiteral("(インデックスがありません)");

// The candidate's column list of CREATE INDEX: every column bracketed.
QString CreateColumnList(const TdvTreeNode *candidate)
{
    // Column names are kept as a string list under kColumnsRole on the candidate node. A missing
    // or empty list gives an empty string, and a list of A and B gives the two names joined by a
    // comma and a space.
    QStringList columns;
    for (const QString &column : candidate->data(0, kColumnsRole).toStringList())
        columns << BracketName(column, true);
    return columns.join(QStringLiteral(", "));
}

} // namespace

TdvTreeNode *TfrmIndexAdviser::SelectedIndexNode() const
{
    // A missing selection, a top-level node and the kNoIndex placeholder row all give null, so
    // callers need only the null check.
    TdvTreeNode *node = lstIndex->Selected();
    if (!node || !node->ParentNode() || node->text(0) == kNoIndex)
        return nullptr;
    return node;
}

TdvTreeNode *TfrmIndexAdviser::SelectedCandidate() const
{
    // Only child rows whose mark column reads 未作成 count as candidates; any other row gives null.
    TdvTreeNode *node = lstNewIndex->Selected();
    if (!node || !node->ParentNode() || node->SubItem(siMark) != QStringLiteral("未作成"))
        return nullptr;
    return node;
}

bool TfrmIndexAdviser::CandidateCommandsEnabled(bool focusRule) const
{
    if (focusRule) {
        // With focusRule, the commands are off unless the candidate list or one of its two buttons
        // has focus, so working in the other list disables them.
        QWidget *focus = QApplication::focusWidget();
        if (focus != lstNewIndex && focus != btnCreate && focus != btnTest)
            return false;
    }
    return SelectedCandidate() != nullptr;
}

void TfrmIndexAdviser::UpdateCandidateActions()
{
    // Returns quietly while actCreate or lstNewIndex is still null.
    if (!actCreate || !lstNewIndex)
        return;
    const bool enabled = CandidateCommandsEnabled(true);
    // All three candidate actions and both buttons share one enabled state.
    for (QAction *action : {actCreate, actTest, actNameChange})
        action->setEnabled(enabled);
    btnCreate->setEnabled(enabled);
    btnTest->setEnabled(enabled);
}

void TfrmIndexAdviser::ExecStatement(const QString &statement)
{
    TfrmObject *browser = Browser();
    // Without a browser the statement fails with an exception rather than being skipped.
    if (!browser)
        throw Exception(QStringLiteral("データベースに接続されていません。"));
    browser->ExecSQL(statement);
}

void TfrmIndexAdviser::mnuIndexOpenClick()
{
    TdvTreeNode *node = SelectedIndexNode();
    if (!node || !Browser())
        return;
    try {
        // EAbort from the index window is swallowed, so a cancelled open ends quietly.
        TfrmIndex::Create(Browser(), node->SubItem(siDatabase), node->SubItem(siOwner), node->text(0),
                          AppOption.OpenMode, node->SubItem(siTable));
    } catch (const EAbort &) {
    }
}

void TfrmIndexAdviser::mnuIndexDeleteClick()
{
    TdvTreeNode *node = SelectedIndexNode();
    if (!node || !Browser())
        return;
    // A row marked 使用 gets the plain question; any other row also warns that other SQL may use the
    // index.
    const QString question
        = node->SubItem(siMark) == QStringLiteral("使用")
              ? QStringLiteral("インデックスを削除しますか？")
              : QStringLiteral("このインデックスが他のSQLで使用される場合もありますが、\r\n"
                               "インデックスを削除しますか？");
    // No is the default button, so pressing Enter keeps the index.
    if (ShowMessageBox(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    TfrmObject *browser = Browser();
    // The USE statement for the row's database comes first so the drop runs there. If this throws,
    // neither the reanalysis nor the confirmation follows.
    ExecStatement(browser->UseDatabaseSQL(node->SubItem(siDatabase))
                  + DropIndexSQL(browser->ServerVersion, node->SubItem(siOwner),
                                 node->SubItem(siTable), node->text(0)));
    try {
        // Reanalyses so the dropped index leaves the lists; a cancelled analysis still reaches the
        // confirmation.
        actExecExecute(this);
    } catch (const EAbort &) {
    }
    ShowMessageBox(QStringLiteral("インデックスが削除されました。"), MB_OK | MB_ICONINFORMATION);
}

void TfrmIndexAdviser::actCreateExecute()
{
    TdvTreeNode *node = SelectedCandidate();
    if (!node || !Browser())
        return;
    const QString database = node->SubItem(siDatabase);
    // The script switches to the candidate's database and then creates the index, each part
    // followed by a go line.
    QStringList lines = {Browser()->UseDatabaseSQL(database).trimmed(), QStringLiteral("go"),
                         QStringLiteral("CREATE INDEX ") + BracketName(node->text(0)),
                         QStringLiteral("ON ") + BracketName(node->SubItem(siOwner)) + u'.'
                             + BracketName(node->SubItem(siTable)) + u'(' + CreateColumnList(node)
                             + u')',
                         QStringLiteral("go")};
    // Reanalysis that tolerates cancellation; it runs after the preview whether the script was
    // executed or not.
    const auto analyse = [this] {
        try {
            actExecExecute(this);
        } catch (const EAbort &) {
        }
    };
    try {
        // The script runs only when Preview returns true, and the exec window is waited for so
        // that the reanalysis sees its result.
        if (TfrmDDLPreview::Preview(lines, database, node->text(0),
                                    BracketName(node->SubItem(siOwner)))) {
            TfrmDDLExec::Execute(Browser(), lines);
            TfrmDDLExec::WaitClosed();
        }
    } catch (...) {
        // On any error the exec window is still waited for and the lists are reanalysed before the
        // exception travels on.
        TfrmDDLExec::WaitClosed();
        analyse();
        throw;
    }
    analyse();
}

void TfrmIndexAdviser::actTestExecute()
{
    TdvTreeNode *node = SelectedCandidate();
    if (!node || !Browser())
        return;
    if (ShowMessageBox(QStringLiteral("作成前と作成後でコストを比較します。\r\n"
                                      "(インデックスを作成し、比較後にインデックスを削除します。)\r\n"
                                      "よろしいですか？"),
                       MB_YESNO | MB_ICONQUESTION)
        != IDYES)
        return;
    TfrmObject *browser = Browser();
    const QString database = node->SubItem(siDatabase);
    const QString owner = node->SubItem(siOwner);
    const QString table = node->SubItem(siTable);
    const QString name = node->text(0);
    // Returns PlanCost. A std::exception is reported once and turns into ok false, while other
    // exceptions propagate to the caller.
    const auto plan = [this](bool &ok) {
        try {
            ok = ExecutePlan();
        } catch (const std::exception &) {
            ShowMessageBox(QStringLiteral("コストを計算できません。"), MB_OK | MB_ICONERROR);
            ok = false;
        }
        return PlanCost;
    };
    bool ok = false;
    // Measured before the index exists; if it fails, nothing has been created and the test ends.
    const QString before = plan(ok);
    if (!ok)
        return;
    ExecStatement(browser->UseDatabaseSQL(database) + QStringLiteral("\r\ncreate index ")
                  + BracketName(name) + QStringLiteral("\r\non ") + BracketName(owner) + u'.'
                  + BracketName(table) + u'(' + CreateColumnList(node) + u')');
    // The test index never stays: it is dropped whatever the second plan did.
    QString after;
    try {
        // If the second plan throws anything, the test index is dropped before rethrowing.
        after = plan(ok);
    } catch (...) {
        ExecStatement(browser->UseDatabaseSQL(database)
                      + DropIndexSQL(browser->ServerVersion, owner, table, name));
        throw;
    }
    ExecStatement(browser->UseDatabaseSQL(database)
                  + DropIndexSQL(browser->ServerVersion, owner, table, name));
    // A failed second plan was already reported, so only the comparison message is skipped.
    if (!ok)
        return;
    ShowMessageBox(CostTestResultText(before, after), MB_OK);
}

void TfrmIndexAdviser::actNameChangeExecute()
{
    TdvTreeNode *node = SelectedCandidate();
    if (!node)
        return;
    QString value = node->text(0);
    QString owner;
    // Asks again until the name is not blank, and cancel leaves the node unchanged. The name is
    // stored as typed, without trimming.
    for (;;) {
        if (!InputNameDialog(QStringLiteral("インデックス名の変更"),
                             QStringLiteral("新しいインデックス名を入力して下さい。"), value, false,
                             owner, {}, {}))
            return;
        if (!value.trimmed().isEmpty())
            break;
    }
    node->setText(0, value);
}
