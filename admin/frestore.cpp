/*
 * Restores a database from backup files on the server of the chosen connection. The user lists
 * backup files; the sets in the first file whose type matches the chosen restore kind are listed
 * with check boxes, and the logical files of all listed files are shown with proposed physical
 * paths. Each change of the file list, the restore kind or the connection reloads the sets and
 * then the database files, and showing the option page reloads the database files. On execution
 * the grids and options are gathered into TRestoreSettings, checked, and turned into a RESTORE
 * script that is previewed and then run outside any open transaction.
 */
#include "frestore.h"

#include "dvservertask.h"

#include "mainwin/fddlexec.h"
#include "mainwin/fddlpreview.h"
#include "mainwin/fmain.h"
#include "mainwin/fobject.h"

#include "controls/dvcontrols.h"
#include "controls/dvgrid.h"
#include "core/dsqlserver.h"
#include "core/dvmsgbox.h"
#include "core/dvtext.h"
#include "platform/exceptions.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScopeGuard>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Hidden fifth column of grdBackupSet: the set's position in the backup file (header field 5),
// used as WITH FILE = n in the script.
constexpr int PositionColumn = 4;

// Swallows any exception from close because it runs from a qScopeGuard destructor. A throw there
// would escape a destructor, which is implicitly noexcept, and terminate the program.
void CloseQuietly(TdvSQLQuery *query)
{
    try {
        query->close();
    } catch (...) {
    }
}

} // namespace

const QString TfrmRestore::Prefix = QStringLiteral("復元 - ");

TfrmRestore *TfrmRestore::Execute(TfrmObject *browser)
{
    // The new form is set up through Start with the calling object list window.
    return OpenToolForm<TfrmRestore>(browser,
                                     [browser](TfrmRestore *form) { form->Start(browser); });
}

TfrmRestore::TfrmRestore()
{
    CreateControls();
    PlaceInMainWindow(528, 586);
    Setup();
}

void TfrmRestore::CreateControls()
{
    setObjectName(QStringLiteral("frmRestore"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tolCmd = CreateCommandBar();
    btnExec = AddCommandButton(tolCmd, "btnExec", QStringLiteral("実行(&E)"),
                               QStringLiteral("復元を実行します。"), 28);
    btnExit = AddCommandButton(tolCmd, "btnExit", QStringLiteral("終了(&X)"),
                               QStringLiteral("画面を閉じます。"), 42);
    cmbConnection = new QComboBox(this);
    cmbConnection->setObjectName(QStringLiteral("cmbConnection"));
    cmbConnection->setFixedWidth(240);
    tolCmd->addWidget(LabelledBox(tolCmd, QStringLiteral("接続"), cmbConnection));
    layout->addWidget(tolCmd);

    pagRestore = new QTabWidget(this);
    pagRestore->setObjectName(QStringLiteral("pagRestore"));
    tabSelect = CreateSelectPage();
    tabOption = CreateOptionPage();
    pagRestore->addTab(tabSelect, QStringLiteral("選択"));
    pagRestore->addTab(tabOption, QStringLiteral("オプション"));
    layout->addWidget(pagRestore, 1);

    // The connections come after both pages are built, because they reference radio groups, grids
    // and buttons created in CreateSelectPage and CreateOptionPage.
    connect(btnExec, &QToolButton::clicked, this, [this] { btnExecClick(); });
    connect(btnExit, &QToolButton::clicked, this, [this] { Frame()->close(); });
    connect(cmbConnection, &QComboBox::activated, this, [this] { cmbConnectionChange(); });
    connect(pagRestore, &QTabWidget::currentChanged, this, [this] { pagRestoreChange(); });
    connect(rdoRestoreType, &QButtonGroup::idClicked, this, [this] { rdoRestoreTypeClick(); });
    connect(rdoRestoreState, &QButtonGroup::idClicked, this, [this] { rdoRestoreStateClick(); });
    connect(btnStandbyFile, &QToolButton::clicked, this, [this] { btnStandbyFileClick(); });
    connect(btnColInsert, &QToolButton::clicked, this, [this] { btnColInsertClick(); });
    connect(btnColDelete, &QToolButton::clicked, this, [this] { btnColDeleteClick(); });
    // Leaving the file grid (its editor included).
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        // Fires only when focus leaves the grid together with all its descendants. Moving between
        // the grid and its own in-place editor does not count as leaving.
        if (old && (old == grdBackupFile || grdBackupFile->isAncestorOf(old))
            && !(now && (now == grdBackupFile || grdBackupFile->isAncestorOf(now))))
            grdBackupFileExit();
    });
}

QWidget *TfrmRestore::CreateSelectPage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("tabSelect"));
    auto *layout = new QVBoxLayout(page);

    auto *target = new QGroupBox(QStringLiteral(" 復元先の指定"), page);
    auto *targetLayout = new QHBoxLayout(target);
    auto *database = new TdvDatabaseCombo(target);
    database->setObjectName(QStringLiteral("cmbDatabase"));
    // The database list is rebuilt from the server each time the drop-down opens.
    database->OnDropDown = [this] {
        cmbDatabaseDropDown();
    };
    cmbDatabase = database;
    targetLayout->addWidget(new QLabel(QStringLiteral("復元先データベース"), target));
    targetLayout->addWidget(cmbDatabase, 1);
    layout->addWidget(target);

    auto *files = new QGroupBox(QStringLiteral(" バックアップファイルの選択"), page);
    auto *filesLayout = new QHBoxLayout(files);
    grdBackupFile = FileRowsGrid(files, "grdBackupFile");
    // The ellipsis style gives column 0 the edit button handled by grdBackupFileEditButtonClick.
    // SetLocalFiles switches it to plain typing when server files cannot be browsed.
    grdBackupFile->SetColumnStyle(0, geEllipsis);
    grdBackupFile->OnEditButtonClick = [this](QObject *) {
        grdBackupFileEditButtonClick();
    };
    filesLayout->addWidget(grdBackupFile, 1);
    auto *rowButtons = new QVBoxLayout;
    btnColInsert = RowButton(files, "btnColInsert", true);
    btnColDelete = RowButton(files, "btnColDelete", false);
    rowButtons->addWidget(btnColInsert);
    rowButtons->addWidget(btnColDelete);
    rowButtons->addStretch(1);
    filesLayout->addLayout(rowButtons);
    layout->addWidget(files, 1);

    auto *kind = new QGroupBox(QStringLiteral(" 復元の種類"), page);
    kind->setObjectName(QStringLiteral("grpRestoreType"));
    // BackupTypeOf and RestoreScript treat checkedId 1 as the log restore and 2 as the file and
    // group restore; any other id means a whole database.
    rdoRestoreType
        = RadioGroup(kind,
                     {QStringLiteral("データベース"), QStringLiteral("トランザクション ログ"),
                      QStringLiteral("ファイルとグループ")},
                     3);
    layout->addWidget(kind);

    grpBackupSet = new QGroupBox(QStringLiteral(" 復元するバックアップセット"), page);
    grpBackupSet->setObjectName(QStringLiteral("grpBackupSet"));
    auto *setLayout = new QVBoxLayout(grpBackupSet);
    grdBackupSet = new TdvStringGrid(grpBackupSet);
    grdBackupSet->setObjectName(QStringLiteral("grdBackupSet"));
    // Columns are: check box, set name, kind, database, and the hidden position. Row 0 is the
    // header, and a row count of 2 leaves one blank data row.
    grdBackupSet->SetColCount(5);
    grdBackupSet->SetFixedCols(0);
    grdBackupSet->SetFixedRows(1);
    grdBackupSet->SetRowCount(2);
    grdBackupSet->SetHeader({QStringLiteral(" "), QStringLiteral("バックアップセット名"),
                             QStringLiteral("種類"), QStringLiteral("データベース"), QString()});
    const int widths[] = {32, 126, 126, 126};
    for (int col = 0; col < 4; ++col)
        grdBackupSet->SetColWidths(col, widths[col]);
    grdBackupSet->setColumnHidden(PositionColumn, true);
    grdBackupSet->SetColumnStyle(0, geCheckBox);
    grdBackupSet->SetOptions(goEditing);
    // Every cell editor is read-only, so only the check box column changes anything; the listed
    // sets cannot be typed over.
    grdBackupSet->OnShowEditor = [](TdvStringGrid *, int, int, TdvInplaceEditor *editor) {
        editor->setReadOnly(true);
    };
    setLayout->addWidget(grdBackupSet);
    grpBackupSet->setEnabled(false);
    layout->addWidget(grpBackupSet, 1);
    return page;
}

QWidget *TfrmRestore::CreateOptionPage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("tabOption"));
    auto *layout = new QVBoxLayout(page);
    auto *options = new QGroupBox(QStringLiteral(" オプション"), page);
    auto *optionLayout = new QVBoxLayout(options);
    chkOverWrite = new TdvCheckBox(QStringLiteral("既存のデータベースを上書きする"), options);
    chkOverWrite->setObjectName(QStringLiteral("chkOverWrite"));
    optionLayout->addWidget(chkOverWrite);
    optionLayout->addWidget(
        new QLabel(QStringLiteral("次のデータベースファイルに復元する"), options));
    grdDatabaseFile = new TdvStringGrid(options);
    grdDatabaseFile->setObjectName(QStringLiteral("grdDatabaseFile"));
    grdDatabaseFile->SetColCount(2);
    grdDatabaseFile->SetFixedCols(0);
    grdDatabaseFile->SetFixedRows(1);
    grdDatabaseFile->SetRowCount(2);
    grdDatabaseFile->SetHeader({QStringLiteral("論理ファイル名"), QStringLiteral("物理ファイル")});
    grdDatabaseFile->SetColWidths(0, 114);
    grdDatabaseFile->SetColWidths(1, 289);
    grdDatabaseFile->horizontalHeader()->setStretchLastSection(true);
    grdDatabaseFile->SetOptions(goEditing | goTabs);
    // Only the physical column is edited.
    grdDatabaseFile->OnShowEditor = [](TdvStringGrid *, int col, int, TdvInplaceEditor *editor) {
        editor->setReadOnly(col != 1);
    };
    optionLayout->addWidget(grdDatabaseFile, 1);

    auto *state = new QGroupBox(QStringLiteral(" 復旧状態"), options);
    state->setObjectName(QStringLiteral("grpRestoreState"));
    // The ids map to recovery states in RestoreScript: 0 RECOVERY, 1 NORECOVERY, 2 STANDBY with
    // the file typed below.
    rdoRestoreState = RadioGroup(
        state,
        {QStringLiteral("データベースを使用可能状態にする。(別のトランザクションログの復元は不可)"),
         QStringLiteral("データベースを使用不可状態にする。(別のトランザクションログの復元は可能)"),
         QStringLiteral(
             "データベースを読み取り専用にする。(別のトランザクションログの復元は可能)")});
    auto *standby = new QHBoxLayout;
    standby->addSpacing(20);
    standby->addWidget(new QLabel(QStringLiteral("スタンバイ ファイル"), state));
    txtStandbyFile = new TdvStrEdit(state);
    txtStandbyFile->setObjectName(QStringLiteral("txtStandbyFile"));
    txtStandbyFile->SetCharCase(ecUpperCase);
    txtStandbyFile->setEnabled(false);
    standby->addWidget(txtStandbyFile, 1);
    btnStandbyFile = new QToolButton(state);
    btnStandbyFile->setObjectName(QStringLiteral("btnStandbyFile"));
    btnStandbyFile->setText(QStringLiteral("..."));
    btnStandbyFile->setEnabled(false);
    standby->addWidget(btnStandbyFile);
    // The standby row goes into the box's layout at row 3, column 0. The cast relies on RadioGroup
    // having given the box a QGridLayout.
    static_cast<QGridLayout *>(state->layout())->addLayout(standby, 3, 0);
    optionLayout->addWidget(state);
    layout->addWidget(options, 1);
    return page;
}

void TfrmRestore::Start(TfrmObject *browser)
{
    // After the connection is set up, the blank set row is unchecked and the file column style is
    // fitted to the server.
    StartToolForm(browser, Prefix, 8, cmbConnection);
    grdBackupSet->SetChecked(0, 1, false);
    SetLocalFiles();
}

void TfrmRestore::SetLocalFiles()
{
    // Where the server's files cannot be browsed here, the paths are typed.
    m_localFiles = ServerFilesAreLocal(Browser(), ReadBackupDirectory(Browser()));
    // The browse button of the file column and of the standby file appear only when the server's
    // files are reachable here.
    grdBackupFile->SetColumnStyle(0, m_localFiles ? geEllipsis : geSimple);
    btnStandbyFile->setVisible(m_localFiles);
}

void TfrmRestore::cmbConnectionChange()
{
    // The window works on the chosen connection from now on.
    cmbConnection->setToolTip(cmbConnection->currentText());
    // With no connection resolved from the combo, the window keeps its previous browser and
    // contents. Otherwise sets and database files are re-read from the new server.
    if (TfrmObject *browser = SelectedConnection(cmbConnection)) {
        SetBrowser(browser);
        SetCaptions(Prefix);
        SetLocalFiles();
        LoadBackupSets();
    }
}

void TfrmRestore::cmbDatabaseDropDown()
{
    QStringList names;
    if (Browser())
        Browser()->GetDatabaseList(names);
    // Without a browser the list is simply emptied.
    cmbDatabase->clear();
    cmbDatabase->addItems(names);
}

// Maps the restore kind radio id to the backup type code in column 2 of RESTORE HEADERONLY. Id 0
// gives 1, id 1 gives 2, id 2 gives 4, and anything else, including -1 for nothing checked, gives
// 1. For example, choosing the log restore lists only sets of type 2.
int TfrmRestore::BackupTypeOf(int restoreType)
{
    switch (restoreType) {
    case 1:
        return 2;
    case 2:
        return 4;
    default:
        return 1;
    }
}

// Unknown codes give an empty text.
QString TfrmRestore::KindText(int backupType)
{
    switch (backupType) {
    case 1:
        return QStringLiteral("データベース");
    case 2:
        return QStringLiteral("トランザクション ログ");
    case 4:
        return QStringLiteral("ファイル・グループ");
    case 5:
        return QStringLiteral("データベースの差分");
    case 6:
        return QStringLiteral("ファイルの差分");
    case 7:
        return QStringLiteral("部分");
    case 8:
        return QStringLiteral("部分的な差分");
    default:
        return QString();
    }
}

// Resets the set grid to a single blank, unchecked data row.
void TfrmRestore::ClearSets()
{
    grdBackupSet->SetRowCount(2);
    grdBackupSet->SetRows(1, {});
    grdBackupSet->SetChecked(0, 1, false);
}

void TfrmRestore::LoadBackupSets()
{
    ClearSets();
    // Snapshot of the file column that grdBackupFileExit compares against to find rows typed since
    // this load.
    m_readRows = grdBackupFile->Cols(0);
    const QStringList files = FilledRows(grdBackupFile);
    // No file listed: the selection page is shown, focus goes to the restore kind, and the set
    // grid stays disabled. The database file grid is not touched.
    if (files.isEmpty()) {
        pagRestore->setCurrentWidget(tabSelect);
        if (QAbstractButton *first = rdoRestoreType->checkedButton())
            first->setFocus();
        grpBackupSet->setEnabled(false);
        grdBackupSet->setEnabled(false);
        return;
    }
    TfrmObject *browser = Browser();
    if (!browser)
        return;
    grpBackupSet->setEnabled(true);
    grdBackupSet->setEnabled(true);
    const int wanted = BackupTypeOf(rdoRestoreType->checkedId());
    QList<QStringList> sets;
    try {
        // Only the first file's header is read. Fields used are 0 name, 2 type, 5 position and 9
        // database. For example, with a database set at position 1 and a log set at position 2 and
        // "データベース" chosen, only position 1 is listed, checked.
        TdvSQLQuery *query = browser->OpenQuery(QStringLiteral("restore headeronly from disk = N")
                                                + QuoteLiteral(files.first()));
        auto close = qScopeGuard([query] { CloseQuietly(query); });
        while (!query->eof()) {
            if (query->field(2).asInteger() == wanted)
                sets << QStringList{QString(), query->field(0).asString().trimmed(),
                                    KindText(wanted), query->field(9).asString().trimmed(),
                                    QString::number(query->field(5).asInteger())};
            query->next();
        }
    } catch (const Exception &) {
        // The sets that could not be read stay unlisted; the restore check reports it.
    }
    // The target database becomes the first listed set's database, or is cleared when nothing
    // matched or the header could not be read.
    cmbDatabase->SetText(sets.isEmpty() ? QString() : sets.first().at(3));
    if (sets.isEmpty()) {
        grdBackupSet->setEnabled(false);
    } else {
        grdBackupSet->SetRowCount(int(sets.size()) + 1);
        for (int i = 0; i < sets.size(); ++i) {
            grdBackupSet->SetRows(i + 1, sets.at(i));
            grdBackupSet->SetChecked(0, i + 1, true);
        }
    }
    // Runs after the target database is set, so the proposed physical paths use the new name.
    LoadDatabaseFiles();
}

// Turns the server's backup folder into a data folder. The first MSSQL/Backup part, written with
// the separator ServerPathSeparator picks for the folder, is replaced by MSSQL/Data, and the
// trimmed database name is joined on. For example, D:\SQL\MSSQL\Backup with "Sales" becomes
// D:\SQL\MSSQL\Data joined with "Sales".
QString TfrmRestore::ProposalBase(const QString &backupFolder, const QString &database)
{
    QString folder = backupFolder;
    const QChar sep = ServerPathSeparator(folder);
    const QString backup = sep + QStringLiteral("MSSQL") + sep + QStringLiteral("Backup");
    if (folder.contains(backup)) {
        const int at = int(folder.indexOf(backup, 0, Qt::CaseInsensitive));
        folder.replace(at, backup.size(),
                       sep + QStringLiteral("MSSQL") + sep + QStringLiteral("Data"));
    }
    return JoinServerPath(folder, database.trimmed());
}

// Gives one proposal per input pair, in order, so index i matches logical file i. With base
// X\Sales, a D file "sales.mdf" gives X\Sales.mdf, D files with .ndf give X\Sales_0.ndf,
// X\Sales_1.ndf, …, and L files give X\Sales_log_0.ldf, _log_1, …. Matching is case-insensitive on
// the name. Any other pair, such as a D file with another extension, gets an empty path and is
// therefore not moved.
QStringList TfrmRestore::ProposedFiles(const QString &base,
                                       const QList<QPair<QString, QString>> &files)
{
    QStringList proposals;
    int data = 0;
    int log = 0;
    for (const auto &[physical, type] : files) {
        const QString name = physical.toLower();
        const QString kind = type.trimmed().toUpper();
        if (kind == u'D' && name.contains(QStringLiteral(".mdf")))
            proposals << base + QStringLiteral(".mdf");
        else if (kind == u'D' && name.contains(QStringLiteral(".ndf")))
            proposals << base + u'_' + QString::number(data++) + QStringLiteral(".ndf");
        else if (kind == u'L')
            proposals << base + QStringLiteral("_log_") + QString::number(log++)
                             + QStringLiteral(".ldf");
        else
            proposals << QString();
    }
    return proposals;
}

void TfrmRestore::LoadDatabaseFiles()
{
    const QStringList files = FilledRows(grdBackupFile);
    // Without listed files the selection page is shown with focus on the file grid, and the
    // database file grid keeps its rows.
    if (files.isEmpty()) {
        pagRestore->setCurrentWidget(tabSelect);
        grdBackupFile->setFocus();
        return;
    }
    TfrmObject *browser = Browser();
    if (!browser)
        return;
    try {
        // Unlike the header read, the file list is read over all listed files, as one striped
        // device list.
        QString statement
            = QStringLiteral("restore filelistonly from disk = N") + QuoteLiteral(files.first());
        for (int i = 1; i < files.size(); ++i)
            statement += QStringLiteral(", disk = N") + QuoteLiteral(files.at(i));
        QStringList logical;
        QList<QPair<QString, QString>> physical;
        {
            TdvSQLQuery *query = browser->OpenQuery(statement);
            auto close = qScopeGuard([query] { CloseQuietly(query); });
            while (!query->eof()) {
                logical << query->field(0).asString().trimmed();
                // Field 1 is the physical name stored in the backup and field 2 the file type
                // letter, which ProposedFiles uses.
                physical << qMakePair(query->field(1).asString().trimmed(),
                                      query->field(2).asString().trimmed());
                query->next();
            }
        }
        const QString base = ProposalBase(ReadBackupDirectory(browser), cmbDatabase->Text());
        const QStringList proposals = ProposedFiles(base, physical);
        // At least one blank row is kept, and row 1 is cleared first so an empty file list leaves
        // no stale entry. The proposals replace any physical paths typed earlier.
        grdDatabaseFile->SetRowCount(qMax(int(logical.size()), 1) + 1);
        grdDatabaseFile->SetRows(1, {});
        for (int i = 0; i < logical.size(); ++i)
            grdDatabaseFile->SetRows(i + 1, {logical.at(i), proposals.at(i)});
    } catch (const Exception &) {
        // The grid keeps what it had.
    }
}

// Name of the first set in the file, or empty when the file has no sets. Query errors are not
// caught here; they pass to the caller.
QString TfrmRestore::FirstSetName(const QString &file)
{
    TdvSQLQuery *query
        = Browser()->OpenQuery(QStringLiteral("restore headeronly from disk = N")
                               + QuoteLiteral(file) + QStringLiteral(" with nounload"));
    auto close = qScopeGuard([query] { CloseQuietly(query); });
    return query->eof() ? QString() : query->field(0).asString().trimmed();
}

// Refuses a file whose exact text already stands in another row. Then every other filled row must
// hold a file whose first set name equals that of the new file. The new file's header is read only
// once, and only if another row is filled, so a sole file is accepted without any query.
bool TfrmRestore::AcceptFile(int row, const QString &file)
{
    for (int other = 0; other < grdBackupFile->RowCount(); ++other) {
        if (other != row && grdBackupFile->Cells(0, other) == file) {
            ShowMessageBox(QStringLiteral("同一ファイルを指定することはできません。"),
                           MB_ICONINFORMATION);
            return false;
        }
    }
    QString chosenSet;
    bool read = false;
    for (int other = 0; other < grdBackupFile->RowCount(); ++other) {
        const QString text = grdBackupFile->Cells(0, other).trimmed();
        if (other == row || text.isEmpty())
            continue;
        if (!read) {
            chosenSet = FirstSetName(file);
            read = true;
        }
        if (FirstSetName(text) != chosenSet) {
            ShowMessageBox(
                QStringLiteral("異なるバックアップセットのファイルを指定することはできません。"),
                MB_ICONINFORMATION);
            return false;
        }
    }
    return true;
}

void TfrmRestore::grdBackupFileEditButtonClick()
{
    TfrmObject *browser = Browser();
    if (!browser)
        return;
    // The dialog starts at <backup folder>/<target database>.bak.
    const QString start = JoinServerPath(ReadBackupDirectory(browser),
                                         cmbDatabase->Text().trimmed() + QStringLiteral(".bak"));
    const QString chosen = AdminFileDialog(this, QStringLiteral("復元対象ファイルの選択"), start,
                                           BackupFileFilter(), false);
    if (chosen.isEmpty())
        return;
    const int current = grdBackupFile->Row();
    // A refused file leaves the row and the set list unchanged.
    if (!AcceptFile(current, chosen))
        return;
    grdBackupFile->HideEditor();
    grdBackupFile->SetCells(0, current, chosen);
    LoadBackupSets();
}

void TfrmRestore::grdBackupFileExit()
{
    // Typed files get the dialog's checks; a refused one gives its row back its text.
    bool changed = false;
    for (int row = 0; row < grdBackupFile->RowCount(); ++row) {
        // Rows added after the last load have no snapshot and count as empty before.
        const QString before = row < m_readRows.size() ? m_readRows.at(row) : QString();
        const QString text = grdBackupFile->Cells(0, row);
        if (text == before)
            continue;
        // A row cleared to empty is not checked but still counts as a change.
        if (!text.trimmed().isEmpty() && !AcceptFile(row, text)) {
            grdBackupFile->SetCells(0, row, before);
            continue;
        }
        changed = true;
    }
    // The sets are also reloaded when at most one file row is filled, even if nothing changed.
    if (changed || FilledRows(grdBackupFile).size() <= 1)
        LoadBackupSets();
}

void TfrmRestore::pagRestoreChange()
{
    // Re-reading on each visit makes the proposals follow a database name edited on the selection
    // page.
    if (pagRestore->currentWidget() == tabOption)
        LoadDatabaseFiles();
}

void TfrmRestore::rdoRestoreTypeClick()
{
    // The set list is reloaded first so it only shows sets of the new kind.
    LoadBackupSets();
    // A file and group restore is forced back to the usable-state recovery, which also clears the
    // standby controls.
    if (rdoRestoreType->checkedId() == 2) {
        rdoRestoreState->button(0)->setChecked(true);
        rdoRestoreStateClick();
    }
}

QString TfrmRestore::StandbyProposal()
{
    // Proposes <backup folder>/ROLLBACK_UNDO_<target database>.bak.
    return JoinServerPath(ReadBackupDirectory(Browser()), QStringLiteral("ROLLBACK_UNDO_")
                                                              + cmbDatabase->Text().trimmed()
                                                              + QStringLiteral(".bak"));
}

void TfrmRestore::rdoRestoreStateClick()
{
    const int state = rdoRestoreState->checkedId();
    // The read-only state is refused for a file and group restore and reset to the first state.
    if (state == 2 && rdoRestoreType->checkedId() == 2) {
        ShowMessageBox(
            QStringLiteral(
                "ファイル・グループの復元において、このオプションを指定することはできません。"),
            MB_ICONINFORMATION);
        rdoRestoreState->button(0)->setChecked(true);
    }
    // Outside the standby state the standby file is cleared, so Settings carries an empty
    // StandbyFile.
    if (rdoRestoreState->checkedId() != 2) {
        txtStandbyFile->clear();
        txtStandbyFile->setEnabled(false);
        btnStandbyFile->setEnabled(false);
        return;
    }
    txtStandbyFile->setEnabled(true);
    btnStandbyFile->setEnabled(true);
    // Each choice of the standby state overwrites a typed standby file with the proposal.
    txtStandbyFile->setText(StandbyProposal());
}

void TfrmRestore::btnStandbyFileClick()
{
    const QString chosen
        = AdminFileDialog(this, QStringLiteral("スタンバイファイルの保存"), StandbyProposal(),
                          QStringLiteral("バックアップファイル(*.bak)"), true);
    // A cancelled dialog keeps the current text.
    if (!chosen.isEmpty())
        txtStandbyFile->setText(chosen);
}

void TfrmRestore::btnColInsertClick()
{
    AppendGridRow(grdBackupFile);
    LoadBackupSets();
}

void TfrmRestore::btnColDeleteClick()
{
    DeleteGridRow(grdBackupFile);
    LoadBackupSets();
}

TRestoreSettings TfrmRestore::Settings() const
{
    TRestoreSettings s;
    s.Database = cmbDatabase->Text().trimmed();
    s.RestoreType = rdoRestoreType->checkedId();
    s.BackupFiles = FilledRows(grdBackupFile);
    // Only checked rows with a set name give positions, so the blank placeholder row never adds
    // one.
    for (int row = 1; row < grdBackupSet->RowCount(); ++row)
        if (grdBackupSet->GetChecked(0, row) && !grdBackupSet->Cells(1, row).isEmpty())
            s.Positions << grdBackupSet->Cells(PositionColumn, row).toInt();
    // Rows without a logical name are skipped; the physical path is trimmed, and an empty one
    // means no MOVE for that file.
    for (int row = 1; row < grdDatabaseFile->RowCount(); ++row)
        if (!grdDatabaseFile->Cells(0, row).isEmpty())
            s.Files << qMakePair(grdDatabaseFile->Cells(0, row),
                                 grdDatabaseFile->Cells(1, row).trimmed());
    s.RecoveryState = rdoRestoreState->checkedId();
    s.StandbyFile = txtStandbyFile->text().trimmed();
    s.Overwrite = chkOverWrite->isChecked();
    return s;
}

// Builds "use master" and "go", then one RESTORE per checked position, each closed by "go". For
// example, with database Sales, position 1, file D:\a.bak, state 0, overwrite and a pair
// (Sales_Data, X\Sales.mdf), the lines are: RESTORE DATABASE with Sales bracketed, FROM DISK = N
// with the quoted file, and WITH FILE = 1, RECOVERY, REPLACE, MOVE N'Sales_Data' TO
// N'X\Sales.mdf', NOUNLOAD, STATS = 10.
QStringList TfrmRestore::RestoreScript(const TRestoreSettings &s)
{
    QStringList lines{QStringLiteral("use ") + BracketName(QStringLiteral("master")),
                      QStringLiteral("go")};
    QString clause;
    switch (s.RecoveryState) {
    case 1:
        clause = QStringLiteral("NORECOVERY");
        break;
    case 2:
        // Standby without a file adds no recovery clause at all.
        if (!s.StandbyFile.isEmpty())
            clause = QStringLiteral(" STANDBY = N") + QuoteLiteral(s.StandbyFile);
        break;
    default:
        clause = QStringLiteral("RECOVERY");
    }
    QString from;
    for (const QString &file : s.BackupFiles)
        from += (from.isEmpty() ? QStringLiteral("FROM DISK = N") : QStringLiteral(", DISK = N"))
                + QuoteLiteral(file);
    for (int position : s.Positions) {
        lines << (s.RestoreType == 1 ? QStringLiteral("RESTORE LOG ")
                                     : QStringLiteral("RESTORE DATABASE "))
                     + BracketName(s.Database);
        // A file and group restore names every logical file of the grid in the FILE = list.
        if (s.RestoreType == 2) {
            QString files;
            for (const TRestoreFile &file : s.Files)
                files
                    += (files.isEmpty() ? QStringLiteral("FILE = N") : QStringLiteral(", FILE = N"))
                       + QuoteLiteral(file.first);
            lines << files;
        }
        // The same device list, built once above, is used for every position.
        lines << from;
        QString with = QStringLiteral("WITH FILE = ") + QString::number(position);
        if (!clause.isEmpty())
            with += QStringLiteral(", ") + clause;
        if (s.Overwrite)
            with += QStringLiteral(", REPLACE");
        for (const TRestoreFile &file : s.Files)
            if (!file.second.isEmpty())
                with += QStringLiteral(", MOVE N") + QuoteLiteral(file.first)
                        + QStringLiteral(" TO N") + QuoteLiteral(file.second);
        with += QStringLiteral(", NOUNLOAD, STATS = 10");
        lines << with << QStringLiteral("go");
    }
    return lines;
}

void TfrmRestore::btnExecClick()
{
    ExitActiveControl();
    TfrmObject *browser = Browser();
    if (!browser)
        return;
    const TRestoreSettings settings = Settings();
    // Each check below shows its message, moves to the page concerned and ends the click with
    // EAbort, in this order: files, target database, standby file, readable sets, checked sets.
    if (settings.BackupFiles.isEmpty()) {
        ShowMessageBox(QStringLiteral("バックアップファイルを1つ以上指定してください。"),
                       MB_ICONINFORMATION);
        pagRestore->setCurrentWidget(tabSelect);
        grdBackupFile->setFocus();
        throw EAbort();
    }
    if (settings.Database.isEmpty()) {
        ShowMessageBox(QStringLiteral("復元先データベースを選択または入力して下さい。"),
                       MB_ICONWARNING);
        pagRestore->setCurrentWidget(tabSelect);
        throw EAbort();
    }
    if (settings.RecoveryState == 2 && settings.StandbyFile.isEmpty()) {
        ShowMessageBox(QStringLiteral("スタンバイファイルを指定して下さい。"), MB_ICONWARNING);
        pagRestore->setCurrentWidget(tabOption);
        throw EAbort();
    }
    bool named = false;
    // True when any set row carries a name, meaning the header read listed at least one matching
    // set.
    for (int row = 1; row < grdBackupSet->RowCount(); ++row)
        named = named || !grdBackupSet->Cells(1, row).isEmpty();
    if (!grdBackupSet->isEnabled() || !named) {
        ShowMessageBox(QStringLiteral("復元可能なバックアップセットがありません。"),
                       MB_ICONINFORMATION);
        pagRestore->setCurrentWidget(tabSelect);
        grdBackupSet->setEnabled(false);
        cmbDatabase->setFocus();
        throw EAbort();
    }
    if (settings.Positions.isEmpty()) {
        ShowMessageBox(QStringLiteral("復元するバックアップセットを1つ以上指定して下さい。"),
                       MB_ICONINFORMATION);
        pagRestore->setCurrentWidget(tabSelect);
        throw EAbort();
    }
    // A file without a physical file keeps its place: the user is told it is not moved.
    QStringList unmoved;
    for (const TRestoreFile &file : settings.Files)
        if (file.second.isEmpty())
            unmoved << file.first;
    // This notice does not stop the restore.
    if (!unmoved.isEmpty())
        ShowMessageBox(
            QStringLiteral("物理ファイルが指定されていない次のファイルは移動されません。\r\n\r\n")
                + unmoved.join(QStringLiteral("\r\n")),
            MB_ICONINFORMATION);

    QStringList lines = RestoreScript(settings);
    TdvSQLConnection *connection = browser->DataModule->Connection;
    // RESTORE may not run inside a transaction.
    CommitOpenTransaction(connection);
    {
        // The automatic transaction is restarted when this block is left, whether the preview is
        // declined, the run succeeds or something throws.
        const auto restart = qScopeGuard([connection] { StartAutoTransaction(connection); });
        if (TfrmDDLPreview::Preview(lines, QString(), settings.Database, QString())) {
            CommitOpenTransaction(connection);
            // WaitClosed runs after Execute even if Execute throws.
            const auto wait = qScopeGuard([] { TfrmDDLExec::WaitClosed(); });
            TfrmDDLExec::Execute(browser, lines);
        }
    }
    // The tree and object count are refreshed even when the preview was declined.
    browser->BuildTree();
    if (frmMain)
        frmMain->ShowObjectCount();
}

void TfrmRestore::DBChange(QObject *sender)
{
    Q_UNUSED(sender);
    // Only the connection list is refreshed; the sets and files stay as they are.
    RefreshConnections(cmbConnection);
}

void TfrmRestore::LoadLayout()
{
    // The frame layout is stored under the key "RESTORE", which SaveLayout uses too.
    LoadFrameLayout(QStringLiteral("RESTORE"));
}

void TfrmRestore::SaveLayout()
{
    SaveFrameLayout(QStringLiteral("RESTORE"));
}
