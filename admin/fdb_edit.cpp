// The database definition window: the editing rules of the file grid, the filegroup grid, the
// auto-extend controls and the options, the compile with its input checks and its run, and the
// reload.
#include "fdb.h"

#include "tables/rgrant.h"

#include "mainwin/fddlexec.h"
#include "mainwin/fddlpreview.h"
#include "mainwin/fobject.h"

#include "controls/dvcontrols.h"
#include "controls/dvgrid.h"
#include "controls/dvlistview.h"
#include "controls/dvmemo.h"
#include "core/dsqlserver.h"
#include "core/dvmsgbox.h"
#include "core/dvoptions.h"
#include "core/dvtext.h"
#include "platform/exceptions.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QTabWidget>

namespace {

// The two texts of the file type column; the picklist offers exactly these, and the delete rule
// and the filegroup picklist compare cells against them, so a cell must match one exactly to count
// as a data or log file.
const QString DataKind = QStringLiteral("データ");
const QString LogKind = QStringLiteral("ログ");

// Typing in the current cell is allowed or not.
void SetEditing(TdvStringGrid *grid, bool editable)
{
    const TGridOptions options = grid->Options();
    // Only goEditing is toggled and the other options are kept; SetOptions is called only when
    // that flag actually changes.
    const TGridOptions wanted = editable ? options | goEditing : options & ~TGridOptions(goEditing);
    if (wanted != options)
        grid->SetOptions(wanted);
}

// Deletes the selected row unless it is the empty last one; a selection that ends on the last
// row empties it. True when a row went.
bool DeleteSelectedRow(TdvStringGrid *grid)
{
    // The last grid row is the empty input row. With RowCount 5, Row 4 is that row, so nothing is
    // deleted, only its cells are emptied; with Row 2, the row goes and the rows below move up.
    bool deleted = false;
    if (grid->Row() < grid->RowCount() - 1) {
        grid->DeleteRow(grid->Row());
        deleted = true;
    }
    if (grid->Row() == grid->RowCount() - 1)
        grid->SetRows(grid->Row(), {});
    return deleted;
}

bool IsPositiveInteger(const QString &text)
{
    bool ok = false;
    // The trimmed text must parse as a whole number above zero: " 12 " passes, while "0", "-3",
    // "1.5" and "" fail.
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok && value > 0;
}

} // namespace

void Tfrmdb::MarkChanged()
{
    // Every edit path of this file marks the window as changed through here.
    SetChanged(true); // the compile command follows through StateChanged
}

// --- File grid ----------------------------------------------------------------------------------

void Tfrmdb::grdFileSelectCell(int col, int row)
{
    // Column 5 never; an existing file keeps its type, filegroup and path.
    const bool existing = !grdFile->IsCellEmpty(5, row);
    // A non-empty column 5 marks a file read from the server. Such a row can still change columns
    // 0 and 3, but not its type, filegroup or path; column 5 and beyond are never typed in.
    SetEditing(grdFile, col <= 4 && !(existing && (col == 1 || col == 2 || col == 4)));
    // The auto-extend controls follow the selected row, so the growth shown is the one of the
    // current file.
    ShowGrowth(row);
    UpdateFileDelete(row);
}

void Tfrmdb::UpdateFileDelete(int row)
{
    // Log rows are counted anew on each call, because a type cell may have changed since the last
    // count.
    int logRows = 0;
    for (int r = 1; r < grdFile->RowCount(); ++r)
        if (grdFile->Cells(1, r) == LogKind)
            ++logRows;
    // Row 1 is the primary file and cannot be deleted, and neither can a log file while it is the
    // only one: with two log rows either can go, with one it cannot.
    const bool enabled = row > 1 && !(grdFile->Cells(1, row) == LogKind && logRows < 2);
    btnFileDel->setEnabled(enabled);
}

void Tfrmdb::grdFileSetEditText(int col, int row, const QString &value)
{
    // Cells the program fills while loading neither grow the grid nor mark a change.
    if (m_loading)
        return;
    // Text that is not blank, typed into the last row, appends a new empty row, so an input row is
    // always left at the end.
    if (row == grdFile->RowCount() - 1 && !value.trimmed().isEmpty())
        grdFile->InsertRow(grdFile->RowCount());
    if (grdFile->IsCellChanged(col, row))
        MarkChanged();
    // Uses the current row, because a type typed as log in any row changes whether that row can be
    // deleted.
    UpdateFileDelete(grdFile->Row());
}

void Tfrmdb::grdFileGetPickListItems(int col, int row, QStringList &items)
{
    if (col == 1) {
        items << DataKind << LogKind;
        return;
    }
    if (col != 2)
        return;
    // Only a data file has a filegroup. An existing database offers the filegroups its server
    // catalog holds, so groups added in the grid but not yet compiled are not listed; a new one
    // offers the grid's names.
    if (grdFile->Cells(1, row) != DataKind) {
        items << QStringLiteral("適用なし");
    } else if (IsNew()) {
        for (int r = 1; r < grdFileGroup->RowCount(); ++r)
            items << grdFileGroup->Cells(0, r);
    } else if (TfrmObject *browser = Browser()) {
        TdvSQLQuery *query
            = browser->OpenQuery(browser->UseDatabaseSQL(DatabaseName())
                                 + QStringLiteral("select groupname from sysfilegroups"));
        while (!query->eof()) {
            items << query->field(0).asString().trimmed();
            query->next();
        }
        query->close();
    }
}

void Tfrmdb::grdFileEditButtonClick()
{
    const int col = grdFile->Col();
    const int row = grdFile->Row();
    if (col != 4)
        return;
    // A cancelled dialog returns an empty text and leaves the path cell as it was.
    const QString folder = SelectFolder(
        this, QStringLiteral("作業ファイル作成先を選択して下さい。"), grdFile->Cells(4, row));
    if (folder.isEmpty())
        return;
    grdFile->SetEditText(4, row, folder);
    // An open in-place editor would otherwise keep showing the old path over the new cell text.
    if (TdvInplaceEditor *editor = grdFile->InplaceEditor(); editor && grdFile->EditorShowing())
        editor->UpdateContents();
}

void Tfrmdb::btnFileDelClick()
{
    const int row = grdFile->Row();
    // Repeats the enabled check, so the primary file and the only log file stay protected even
    // when the button is not what called this.
    if (!btnFileDel->isEnabled() || row < 1)
        return;
    if (DeleteSelectedRow(grdFile))
        MarkChanged();
    // Selecting again brings the editing rule, the growth controls and the delete button in line
    // with the row that is current after the deletion.
    grdFileSelectCell(grdFile->Col(), grdFile->Row());
}

// --- Filegroup grid -----------------------------------------------------------------------------

void Tfrmdb::grdFileGroupSelectCell(int col, int row)
{
    // The name of an existing filegroup and the file count are not typed.
    SetEditing(grdFileGroup, col == 0 && row > LoadedGroups);
    UpdateGroupReadOnly(row);
    // Row 1 holds the primary filegroup, which cannot be deleted.
    Btngrpdel->setEnabled(row > 1);
}

void Tfrmdb::UpdateGroupReadOnly(int row)
{
    // The primary filegroup and the default filegroup cannot be made read-only.
    const bool viewOnly = row <= 1 || grdFileGroup->GetChecked(3, row);
    // Column 2 is the read-only flag and column 3 the default flag; the view-only style keeps
    // column 2 from being toggled.
    grdFileGroup->SetColumnStyle(2, viewOnly ? geViewCheckBox : geCheckBox);
    grdFileGroup->viewport()->update();
}

void Tfrmdb::grdFileGroupSetEditText(int col, int row, const QString &value)
{
    if (m_loading)
        return;
    // Checking a default clears that row's read-only flag and the default flag of every other row,
    // so at most one row is the default.
    if (col == 3 && value == QLatin1String("1")) {
        // One default filegroup, and it is not read-only.
        if (grdFileGroup->GetChecked(2, row))
            grdFileGroup->SetChecked(2, row, false);
        for (int r = 1; r < grdFileGroup->RowCount(); ++r)
            if (r != row && grdFileGroup->GetChecked(3, r))
                grdFileGroup->SetChecked(3, r, false);
    }
    if (col == 3 && row == grdFileGroup->Row())
        UpdateGroupReadOnly(row);
    // Columns 0 and 1 of the last row grow the grid the same way the file grid does.
    if (col <= 1 && row == grdFileGroup->RowCount() - 1 && !value.trimmed().isEmpty())
        grdFileGroup->InsertRow(grdFileGroup->RowCount());
    if (grdFileGroup->IsCellChanged(col, row))
        MarkChanged();
}

void Tfrmdb::BtngrpdelClick()
{
    const int row = grdFileGroup->Row();
    // The header row and the primary filegroup are never deleted.
    if (row <= 1)
        return;
    if (DeleteSelectedRow(grdFileGroup))
        MarkChanged();
    grdFileGroupSelectCell(grdFileGroup->Col(), grdFileGroup->Row());
}

// --- Auto-extend controls -----------------------------------------------------------------------

void Tfrmdb::chkAutoExtClick()
{
    const bool on = chkAutoExt->isChecked();
    pnlAutoExt->setEnabled(on);
    // Switching growth on fills the defaults of the chosen radios: 10 percent or 1 MB, and 100 MB
    // when the maximum is limited; switching it off empties all three edits.
    if (on) {
        txtPersentSize->setText(rdoExtPercent->isChecked() ? QStringLiteral("10") : QString());
        txtMbSize->setText(rdoExtMB->isChecked() ? QStringLiteral("1") : QString());
        txtMaxsize->setText(rdoMaxLimited->isChecked() ? QStringLiteral("100") : QString());
        SetGrowthEdits();
    } else {
        txtPersentSize->clear();
        txtMbSize->clear();
        txtMaxsize->clear();
    }
    // The shown row's growth cells take the new state before the change is marked.
    StoreGrowth(m_growthRow);
    MarkChanged();
}

void Tfrmdb::rdgrpExtClick()
{
    const bool percent = rdoExtPercent->isChecked();
    // A change of unit drops the previous value and puts in the unit's default, 10 percent or 1
    // MB.
    txtPersentSize->setText(percent ? QStringLiteral("10") : QString());
    txtMbSize->setText(percent ? QString() : QStringLiteral("1"));
    SetGrowthEdits();
    TdvRadioButton *chosen = percent ? rdoExtPercent : rdoExtMB;
    // Focus moves into the edit only when the radio itself holds focus, as after a click or a key
    // on it.
    if (chosen->hasFocus())
        (percent ? txtPersentSize : txtMbSize)->setFocus();
    StoreGrowth(m_growthRow);
    MarkChanged();
}

void Tfrmdb::rdgrpfileMaxClick()
{
    const bool limited = rdoMaxLimited->isChecked();
    txtMaxsize->setText(limited ? QStringLiteral("100") : QString());
    SetGrowthEdits();
    if (limited && rdoMaxLimited->hasFocus())
        txtMaxsize->setFocus();
    StoreGrowth(m_growthRow);
    MarkChanged();
}

void Tfrmdb::GrowthEditChange()
{
    // Marks a change only when StoreGrowth reports that a growth cell took a different value.
    if (StoreGrowth(m_growthRow))
        MarkChanged();
}

bool Tfrmdb::GrowthEditExit(TdvNumEdit *edit)
{
    // An edit that is disabled, or growth switched off, accepts any text, empty included.
    if (!edit->isEnabled() || !pnlAutoExt->isEnabled() || !chkAutoExt->isChecked())
        return true;
    // After the warning, focus goes back to the edit; a false result makes a compile abort.
    if (!IsPositiveInteger(edit->text())) {
        ShowMessageBox(QStringLiteral("値を入力してください。"), MB_ICONWARNING);
        edit->setFocus();
        return false;
    }
    if (StoreGrowth(m_growthRow))
        MarkChanged();
    return true;
}

// --- Other controls -----------------------------------------------------------------------------

void Tfrmdb::ChkAccessClick()
{
    // The two access modes can be chosen only while restricted access is checked.
    radbtndbowner->setEnabled(ChkAccess->isChecked());
    radbtnsingle->setEnabled(ChkAccess->isChecked());
    MarkChanged();
}

void Tfrmdb::txtNameChange()
{
    if (!m_loading)
        MarkChanged();
    // A new database's files follow its name.
    const QString name = txtName->text();
    // Files rows 1 and 2 take the name and the name with "_log": typing "Sales" gives "Sales" and
    // "Sales_log". This also runs while loading, which does not mark a change.
    if (grdFile->RowCount() > 1)
        grdFile->SetCells(0, 1, name);
    if (grdFile->RowCount() > 2)
        grdFile->SetCells(0, 2, name + QStringLiteral("_log"));
    if (grdFile->EditorShowing() && grdFile->Col() == 0 && grdFile->Row() <= 2)
        grdFile->InplaceEditor()->UpdateContents();
    grdFile->viewport()->update();
}

bool Tfrmdb::eventFilter(QObject *watched, QEvent *event)
{
    // Column 3 is the size in whole megabytes, so a "." typed into the grid or its in-place editor
    // is swallowed.
    if (event->type() == QEvent::KeyPress && grdFile->Col() == 3
        && (watched == grdFile || watched == grdFile->InplaceEditor())) {
        // Whole megabytes only.
        if (static_cast<QKeyEvent *>(event)->text() == QLatin1String("."))
            return true;
    }
    if (event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // Losing focus to another window or to a popup does not count as leaving, so a menu or a
        // window switch does not trigger the growth check.
        const bool leaving
            = reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
        if (leaving && (watched == txtPersentSize || watched == txtMbSize || watched == txtMaxsize))
            GrowthEditExit(static_cast<TdvNumEdit *>(watched));
        else if (leaving
                 && (watched == chkAutoExt || watched == rdoExtPercent || watched == rdoExtMB
                     || watched == rdoMaxLimited || watched == rdoMaxUnlimited)
                 && StoreGrowth(m_growthRow))
            MarkChanged();
    }
    // Each event still goes on to the base filter, blocked dots included.
    return TdvForm::eventFilter(watched, event);
}

// --- Compile and reload -------------------------------------------------------------------------

void Tfrmdb::FileWarning(const QString &text, int col, int row)
{
    ShowMessageBox(text, MB_ICONWARNING);
    pagObject->setCurrentWidget(tabDefine);
    grdFile->setFocus();
    grdFile->FocusCell(col, row);
    // EAbort ends the compile here, so only the first failing cell is reported, already focused on
    // the general page.
    throw EAbort();
}

void Tfrmdb::CheckFiles()
{
    bool named = false;
    for (int row = 1; row < grdFile->RowCount(); ++row) {
        // A row without a logical name is skipped only when columns 1 to 4 are empty too, as in
        // the trailing input row; otherwise the missing name is reported.
        if (grdFile->IsCellEmpty(0, row)) {
            for (int col = 1; col <= 4; ++col)
                if (!grdFile->IsCellEmpty(col, row))
                    FileWarning(QStringLiteral("論理名を指定して下さい。"), 0, row);
            continue;
        }
        if (grdFile->IsCellEmpty(1, row))
            FileWarning(QStringLiteral("ファイルの種類を指定して下さい。"), 1, row);
        if (grdFile->IsCellEmpty(2, row))
            FileWarning(QStringLiteral("ファイルグループを指定して下さい。"), 2, row);
        if (grdFile->IsCellEmpty(3, row))
            FileWarning(QStringLiteral("初期サイズを指定して下さい。"), 3, row);
        if (grdFile->IsCellEmpty(4, row))
            FileWarning(QStringLiteral("パスを指定して下さい。"), 4, row);
        // A file without a growth of its own takes what the auto-extend controls show.
        if (grdFile->IsCellEmpty(6, row))
            StoreGrowth(row);
        named = true;
    }
    // At least one named file is required; an all-empty grid stops here.
    if (!named) {
        ShowMessageBox(QStringLiteral("項目列を１つ以上指定して下さい。"), MB_ICONWARNING);
        pagObject->setCurrentWidget(tabDefine);
        grdFile->setFocus();
        throw EAbort();
    }
}

void Tfrmdb::Compile(QObject *sender)
{
    Q_UNUSED(sender);
    TfrmObject *browser = Browser();
    if (!browser || !browser->DataModule)
        return;
    // 1. The pending input; a growth value that is no positive integer keeps its edit.
    QWidget *focus = QApplication::focusWidget();
    // A growth edit that still has focus has not had its FocusOut yet, so its check runs now.
    if (focus == txtPersentSize || focus == txtMbSize || focus == txtMaxsize) {
        if (!GrowthEditExit(static_cast<TdvNumEdit *>(focus)))
            throw EAbort();
    } else {
        ExitActiveControl();
    }
    // The growth shown in the controls reaches its row before any script is built from the grid.
    StoreGrowth(m_growthRow);
    // 2., 3. Input checks.
    if (txtName->IsEmpty()) {
        ShowMessageBox(QStringLiteral("名前を入力して下さい。"), MB_ICONWARNING);
        if (pnlName->isEnabled())
            txtName->setFocus();
        throw EAbort();
    }
    CheckFiles();

    // 7. Whatever happens from here, the object tree shows the databases again.
    struct RebuildTree
    {
        TfrmObject *browser;
        // The destructor runs when Compile returns and when it throws; the catch is there because
        // an exception escaping a destructor ends the program.
        ~RebuildTree()
        {
            try {
                browser->BuildTree();
            } catch (const std::exception &) {
            }
        }
    } rebuild{browser};

    // 4. The script of the page.
    QStringList lines;
    QWidget *page = pagObject->currentWidget();
    // The source page runs the editor text as it stands; on the privileges page the grant
    // statements follow the database script, and on the other pages no grant statements are
    // written.
    if (page == tabSource) {
        lines = SourceLines();
    } else {
        if (IsCreateMode())
            MakeCreateScript(lines);
        else
            MakeAlterScript(lines);
        if (page == tabGrant)
            fraGrant->MakeGrantScript(lines);
    }
    // 5. Nothing to do.
    if (TrimBlanks(lines.join(QStringLiteral("\r\n"))).isEmpty()) {
        ShowMessageBox(QStringLiteral("変更箇所が見つかりませんでした。"), MB_ICONINFORMATION);
        SetIsNew(false);
        LoadDefinition(false);
        return;
    }
    // 6. Preview and run.
    const QString name = DatabaseName();
    const QString owner = cmbUser->Text();
    // A cancelled preview runs nothing; the tree is still rebuilt on the way out.
    if (!TfrmDDLPreview::Preview(lines, QString(), name, owner))
        return;
    if (!IsNew())
        browser->SaveSourceBefore(name, owner, ImageIndex(), name);
    TdvSQLConnection *connection = browser->DataModule->Connection;
    // CREATE and ALTER DATABASE run outside a transaction.
    try {
        if (connection->inTransaction())
            connection->commit(connection->TransDesc);
    } catch (const Exception &) {
    }
    // A transaction is started again afterwards only when the AutoTran option is set and none is
    // open.
    const auto startTransaction = [connection] {
        try {
            if (AppOption.AutoTran && !connection->inTransaction())
                connection->startTransaction(connection->TransDesc);
        } catch (const Exception &) {
        }
    };
    try {
        TfrmDDLExec::Execute(browser, lines);
    } catch (...) {
        TfrmDDLExec::WaitClosed();
        startTransaction();
        throw;
    }
    TfrmDDLExec::WaitClosed();
    startTransaction();
    browser->SaveSourceAfter(name, owner, ImageIndex(), name);
    SetIsNew(false);
    LoadDefinition(false);
}

bool Tfrmdb::GrantsChanged() const
{
    const TdvListView *list = fraGrant->lstGrant;
    // Compares each item of the list under each permission from 1 to PermissionCount and stops at
    // the first difference from the loaded state.
    for (int i = 0; i < list->Count(); ++i)
        for (int permission = 1; permission <= fraGrant->PermissionCount(); ++permission)
            if (TfraGrant::CurrentState(list->Item(i), permission)
                != fraGrant->LoadedState(list->Item(i), permission))
                return true;
    return false;
}

void Tfrmdb::Reload(QObject *sender)
{
    Q_UNUSED(sender);
    // The question is asked only when the window is changed, the privileges page is showing and a
    // privilege differs from the load; any answer but yes keeps the edits, and in every other case
    // the reload goes ahead without asking.
    if (Changed() && pagObject->currentWidget() == tabGrant && GrantsChanged()
        && ShowMessageBox(QStringLiteral("全ての変更を取り消しますか？"),
                          MB_ICONQUESTION | MB_YESNO)
               != IDYES)
        return;
    LoadDefinition(false);
}
