/*
 * Builds a SQL Server BACKUP statement from a two-page window, shows it for preview, runs it, and
 * can then verify the written set. Start and cmbConnectionChange bind the connection and pick the
 * database. cmbDatabaseChange, also reached from typing in the database combo, refills the output
 * files from msdb's newest backup set or the server's default folder and rewrites the backup name.
 * The backup type enables the log-delete option or the file-group grid, whose checked rows become
 * FILE clauses. Compile gathers the controls into a TBackupSettings with Settings, validates it,
 * turns it into lines with BackupStatement, and runs them through TfrmDDLExec. m_filling mutes the
 * combo handler while code sets its text, and m_localFiles decides whether output cells offer a
 * file dialog.
 */
#include "fbackup.h"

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

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

const QString TfrmBackup::Prefix = QStringLiteral("バックアップ - ");

TfrmBackup *TfrmBackup::Execute(TfrmObject *browser, const QString &database)
{
    return OpenToolForm<TfrmBackup>(browser,
                                    [&](TfrmBackup *form) { form->Start(browser, database); });
}

TfrmBackup::TfrmBackup()
{
    CreateControls();
    PlaceInMainWindow(735, 603);
    Setup();
}

void TfrmBackup::CreateControls()
{
    setObjectName(QStringLiteral("frmBackup"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    tolCmd = CreateCommandBar();
    btnExec = AddCommandButton(tolCmd, "btnExec", QStringLiteral("実行(&E)"),
                               QStringLiteral("バックアップを実行します。"), 28);
    btnExit = AddCommandButton(tolCmd, "btnExit", QStringLiteral("終了(&X)"),
                               QStringLiteral("画面を閉じます。"), 42);
    cmbConnection = new QComboBox(this);
    cmbConnection->setObjectName(QStringLiteral("cmbConnection"));
    cmbConnection->setFixedWidth(220);
    tolCmd->addWidget(LabelledBox(tolCmd, QStringLiteral("接続"), cmbConnection));
    layout->addWidget(tolCmd);

    pagBackup = new QTabWidget(this);
    pagBackup->setObjectName(QStringLiteral("pagBackup"));
    tabSelect = CreateSelectPage();
    tabOption = CreateOptionPage();
    pagBackup->addTab(tabSelect, QStringLiteral("選択"));
    pagBackup->addTab(tabOption, QStringLiteral("オプション"));
    layout->addWidget(pagBackup, 1);

    // Exec goes straight to Compile, whose failed checks end in EAbort.
    connect(btnExec, &QToolButton::clicked, this, [this] { Compile(); });
    connect(btnExit, &QToolButton::clicked, this, [this] { Frame()->close(); });
    connect(cmbConnection, &QComboBox::activated, this, [this] { cmbConnectionChange(); });
    // Each change of the typed text runs cmbDatabaseChange, which queries msdb and, for file-group
    // backups, the files; m_filling is set wherever code changes the text, so that only user edits
    // get here.
    connect(cmbDatabase, &QComboBox::editTextChanged, this, [this] {
        if (!m_filling)
            cmbDatabaseChange();
    });
    connect(rdoBackupType, &QButtonGroup::idClicked, this, [this] { rdoBackupTypeClick(); });
    connect(rdoOverWrite, &QButtonGroup::idClicked, this, [this] { rdoOverWriteClick(); });
    connect(chkBackupSet, &QCheckBox::clicked, this, [this] { chkBackupSetClick(); });
    connect(rdoBackupSet, &QButtonGroup::idClicked, this, [this] { rdoBackupSetClick(); });
    connect(btnColInsert, &QToolButton::clicked, this, [this] { btnColInsertClick(); });
    connect(btnColDelete, &QToolButton::clicked, this, [this] { btnColDeleteClick(); });
}

QWidget *TfrmBackup::CreateSelectPage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("tabSelect"));
    auto *layout = new QVBoxLayout(page);

    auto *target = new QGroupBox(QStringLiteral(" バックアップ対象"), page);
    auto *targetLayout = new QGridLayout(target);
    auto *database = new TdvDatabaseCombo(target);
    database->setObjectName(QStringLiteral("cmbDatabase"));
    // Opening the list refills it from the server each time, keeping the typed text.
    database->OnDropDown = [this] {
        cmbDatabaseDropDown();
    };
    cmbDatabase = database;
    txtName = new TdvStrEdit(target);
    txtName->setObjectName(QStringLiteral("txtName"));
    txtExplain = new TdvStrEdit(target);
    txtExplain->setObjectName(QStringLiteral("txtExplain"));
    targetLayout->addWidget(new QLabel(QStringLiteral("データベース"), target), 0, 0);
    targetLayout->addWidget(cmbDatabase, 0, 1);
    targetLayout->addWidget(new QLabel(QStringLiteral("名前"), target), 1, 0);
    targetLayout->addWidget(txtName, 1, 1);
    targetLayout->addWidget(new QLabel(QStringLiteral("説明"), target), 2, 0);
    targetLayout->addWidget(txtExplain, 2, 1);
    targetLayout->setColumnStretch(1, 1);
    layout->addWidget(target);

    auto *media = new QGroupBox(page);
    media->setObjectName(QStringLiteral("grpOverWrite"));
    // BackupStatement reads the checked id of this group as 0 for NOINIT, 1 for INIT, and 2 for
    // INIT with FORMAT.
    rdoOverWrite
        = RadioGroup(media,
                     {QStringLiteral("メディアに追加"), QStringLiteral("既存のメディアに上書き"),
                      QStringLiteral("既存のメディアを破棄し、新規作成")},
                     3);
    chkOverwrite = new TdvCheckBox(QStringLiteral("既存メディアの有効期限をチェックする"), media);
    chkOverwrite->setObjectName(QStringLiteral("chkOverwrite"));
    // The expiry check starts checked but disabled; rdoOverWriteClick enables it only while id 1
    // is checked, and BackupStatement honours it only then.
    chkOverwrite->setChecked(true);
    chkOverwrite->setEnabled(false);
    // The cast relies on RadioGroup giving the box a grid layout; the check box sits under the
    // buttons, indented by one column.
    static_cast<QGridLayout *>(media->layout())->addWidget(chkOverwrite, 1, 1, 1, 2);
    layout->addWidget(media);

    auto *output = new QGroupBox(QStringLiteral(" 出力先"), page);
    auto *outputLayout = new QHBoxLayout(output);
    // Output rows have no header: GetBakPath writes from row 0 and Settings reads from row 0.
    grdOutput = FileRowsGrid(output, "grdOutput");
    grdOutput->SetColumnStyle(0, geSimple);
    grdOutput->OnEditButtonClick = [this](QObject *) {
        grdOutputEditButtonClick();
    };
    // A selected cell gets the ellipsis button of the file dialog where the server's files can
    // be browsed here; elsewhere the path is typed.
    grdOutput->OnShowEditor = [this](TdvStringGrid *, int, int, TdvInplaceEditor *editor) {
        if (m_localFiles)
            editor->SetEditStyle(esEllipsis);
    };
    outputLayout->addWidget(grdOutput, 1);
    auto *rowButtons = new QVBoxLayout;
    btnColInsert = RowButton(output, "btnColInsert", true);
    btnColDelete = RowButton(output, "btnColDelete", false);
    rowButtons->addWidget(btnColInsert);
    rowButtons->addWidget(btnColDelete);
    rowButtons->addStretch(1);
    outputLayout->addLayout(rowButtons);
    layout->addWidget(output, 1);

    grpFilegroup = new QGroupBox(QStringLiteral(" ファイル・グループの選択"), page);
    grpFilegroup->setObjectName(QStringLiteral("grpFilegroup"));
    auto *groupLayout = new QVBoxLayout(grpFilegroup);
    grdFilegroup = new TdvStringGrid(grpFilegroup);
    grdFilegroup->setObjectName(QStringLiteral("grdFilegroup"));
    // Column 0 holds the check box, and columns 1 to 3 show database, file group and file as
    // GetFileGroup reads them; only column 3 of a checked row reaches the statement.
    grdFilegroup->SetColCount(4);
    grdFilegroup->SetFixedCols(0);
    grdFilegroup->SetFixedRows(1);
    grdFilegroup->SetRowCount(2);
    grdFilegroup->SetHeader({QStringLiteral(" "), QStringLiteral("データベース"),
                             QStringLiteral("ファイルグループ"), QStringLiteral("ファイル")});
    const int widths[] = {35, 169, 169, 169};
    for (int col = 0; col < 4; ++col)
        grdFilegroup->SetColWidths(col, widths[col]);
    grdFilegroup->SetColumnStyle(0, geCheckBox);
    grdFilegroup->SetOptions(goEditing);
    // Only the check boxes change.
    grdFilegroup->OnShowEditor = [](TdvStringGrid *, int, int, TdvInplaceEditor *editor) {
        editor->setReadOnly(true);
    };
    groupLayout->addWidget(grdFilegroup);
    // The grid stays disabled until rdoBackupTypeClick sees type 3.
    grpFilegroup->setEnabled(false);
    layout->addWidget(grpFilegroup, 1);

    auto *kind = new QGroupBox(QStringLiteral(" バックアップの種類"), page);
    kind->setObjectName(QStringLiteral("grpBackupType"));
    // Ids 0 to 3 are read as full, differential, log and file group by NameSuffix,
    // rdoBackupTypeClick and BackupStatement.
    rdoBackupType = RadioGroup(
        kind,
        {QStringLiteral("データベース - 完全"), QStringLiteral("データベース - 差分"),
         QStringLiteral("トランザクション ログ"), QStringLiteral("ファイル・グループ")},
        4);
    layout->addWidget(kind);
    return page;
}

QWidget *TfrmBackup::CreateOptionPage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("tabOption"));
    auto *layout = new QVBoxLayout(page);
    auto *options = new QGroupBox(QStringLiteral(" オプション"), page);
    auto *grid = new QGridLayout(options);
    chkBackupCheck = new TdvCheckBox(QStringLiteral("完了時にバックアップを検証"), options);
    chkBackupCheck->setObjectName(QStringLiteral("chkBackupCheck"));
    chkBackupCheck->setChecked(true);
    chkDeleteTRN = new TdvCheckBox(QStringLiteral("トランザクション ログを削除する"), options);
    chkDeleteTRN->setObjectName(QStringLiteral("chkDeleteTRN"));
    chkDeleteTRN->setEnabled(false);
    chkBackupSet = new TdvCheckBox(QStringLiteral("バックアップセットの有効期限"), options);
    chkBackupSet->setObjectName(QStringLiteral("chkBackupSet"));
    grid->addWidget(chkBackupCheck, 0, 0, 1, 3);
    grid->addWidget(chkDeleteTRN, 1, 0, 1, 3);
    grid->addWidget(chkBackupSet, 2, 0, 1, 3);

    // Id 0 is the day count and id 1 the date; BackupStatement writes RETAINDAYS for 0 and
    // EXPIREDATE otherwise.
    rdoBackupSet = new QButtonGroup(options);
    auto *days = new TdvRadioButton(QStringLiteral("期限指定(日)"), options);
    auto *date = new TdvRadioButton(QStringLiteral("指定日時(YYYY/MM/DD)"), options);
    rdoBackupSet->addButton(days, 0);
    rdoBackupSet->addButton(date, 1);
    days->setChecked(true);
    txtPeriod = new TdvStrEdit(options);
    txtPeriod->setObjectName(QStringLiteral("txtPeriod"));
    txtPeriod->SetCharCase(ecUpperCase);
    txtPeriod->setFixedWidth(90);
    txtDate = new TdvStrEdit(options);
    txtDate->setObjectName(QStringLiteral("txtDate"));
    txtDate->SetCharCase(ecUpperCase);
    txtDate->setFixedWidth(120);
    grid->addWidget(days, 3, 1);
    grid->addWidget(txtPeriod, 3, 2);
    grid->addWidget(date, 4, 1);
    grid->addWidget(txtDate, 4, 2);
    grid->setColumnMinimumWidth(0, 20);
    grid->setColumnStretch(3, 1);
    // The expiry choices and both edits start disabled until chkBackupSetClick turns them on.
    for (QAbstractButton *button : rdoBackupSet->buttons())
        button->setEnabled(false);
    txtPeriod->setEnabled(false);
    txtDate->setEnabled(false);
    layout->addWidget(options);
    layout->addStretch(1);
    return page;
}

void TfrmBackup::Start(TfrmObject *browser, const QString &database)
{
    StartToolForm(browser, Prefix, 7, cmbConnection);
    // Whether output cells offer the file dialog is decided per connection, here and in
    // cmbConnectionChange.
    m_localFiles = ServerFilesAreLocal(browser, ReadBackupDirectory(browser));
    // The text is set under m_filling so that the change handler stays quiet; the name and the
    // targets are filled directly below instead.
    m_filling = true;
    // A blank database argument falls back to the connection's current database.
    cmbDatabase->SetText(database.trimmed().isEmpty() ? browser->DataModule->GetDataBase()
                                                      : database.trimmed());
    m_filling = false;
    // The type 0 suffix is used, so Sales gives "Sales-完全 データベース バックアップ".
    txtName->setText(DatabaseText() + NameSuffix(0));
    GetBakPath();
}

QString TfrmBackup::DatabaseText() const
{
    return cmbDatabase->Text().trimmed();
}

QString TfrmBackup::NameSuffix(int backupType)
{
    // Any id other than 1, 2 or 3, including -1 when no button is checked, gives the full-backup
    // suffix.
    switch (backupType) {
    case 1:
        return QStringLiteral("-差分 データベース バックアップ");
    case 2:
        return QStringLiteral("-トランザクション ログ  バックアップ");
    case 3:
        return QStringLiteral("-ファイル グループ バックアップ");
    default:
        return QStringLiteral("-完全 データベース バックアップ");
    }
}

QString TfrmBackup::HistorySQL()
{
    // Returns every device file of the newest set msdb recorded for the database, so a set written
    // to three files proposes all three as targets.
    return QStringLiteral("select a.physical_device_name        "
                          "from msdb.dbo.backupmediafamily a    "
                          "left outer join msdb.dbo.backupset b "
                          "on a.media_set_id = b.media_set_id   "
                          "where b.database_name = :DB          "
                          "and b.backup_set_id = (select max(backup_set_id) from "
                          "msdb.dbo.backupset where database_name = :DBSUB)");
}

void TfrmBackup::GetBakPath()
{
    TfrmObject *browser = Browser();
    if (!browser)
        return;
    const QString database = DatabaseText();
    QStringList targets;
    try {
        // Run in master; the database name is bound twice, once for :DB and once for :DBSUB.
        TdvSQLQuery *query = browser->OpenQueryParams(
            browser->UseDatabaseSQL(QStringLiteral("master")) + HistorySQL(), {database, database});
        while (!query->eof()) {
            targets << query->field(0).asString().trimmed();
            query->next();
        }
        query->close();
    } catch (const Exception &) {
        // Without access to msdb the default folder is proposed.
    }
    // With no history, or after a failed query, one target is proposed: folder "D:\Backup" and
    // database Sales give JoinServerPath of the two, and an unknown folder gives the bare
    // "Sales.bak".
    if (targets.isEmpty()) {
        const QString folder = ReadBackupDirectory(browser);
        const QString file = database + QStringLiteral(".bak");
        targets << (folder.isEmpty() ? file : JoinServerPath(folder, file));
    }
    // The row count becomes the number of targets, at least one, so earlier rows are dropped.
    grdOutput->SetRowCount(int(targets.size()));
    for (int row = 0; row < targets.size(); ++row)
        grdOutput->SetCells(0, row, targets.at(row));
    grdOutput->FocusCell(0, 0);
}

void TfrmBackup::GetFileGroup()
{
    TfrmObject *browser = Browser();
    if (!browser)
        return;
    const QString database = DatabaseText();
    // The grid is reset to its header plus one empty row before reading.
    grdFilegroup->SetRowCount(2);
    grdFilegroup->SetRows(1, {});
    // ByVersion picks between the master.sys.master_files query and the sysfiles query; both skip
    // log files, order by file group, and bind :DB once to the database name.
    const QString statement
        = browser->UseDatabaseSQL(database)
          + browser->ByVersion(9,
                               QStringLiteral("select db_name(database_id), "
                                              "filegroup_name(data_space_id), name "
                                              "from master.sys.master_files "
                                              "where database_id = db_id(:DB) "
                                              "and fileproperty(name, 'IsLogFile') = 0 "
                                              "order by data_space_id asc"),
                               QStringLiteral("select :DB, filegroup_name(groupid), name "
                                              "from sysfiles "
                                              "where fileproperty(name, 'IsLogFile') = 0 "
                                              "order by groupid asc"));
    TdvSQLQuery *query = browser->OpenQueryParams(statement, {database});
    // The guard closes the query when the function leaves, including when a row fails to read.
    auto close = qScopeGuard([query] { query->close(); });
    int row = 1;
    while (!query->eof()) {
        if (row >= grdFilegroup->RowCount())
            grdFilegroup->SetRowCount(row + 1);
        grdFilegroup->SetRows(row, {QString(), query->field(0).asString().trimmed(),
                                    query->field(1).asString().trimmed(),
                                    query->field(2).asString().trimmed()});
        // Every file row starts unchecked, so a reload drops earlier choices.
        grdFilegroup->SetChecked(0, row, false);
        ++row;
        query->next();
    }
}

void TfrmBackup::cmbConnectionChange()
{
    cmbConnection->setToolTip(cmbConnection->currentText());
    // An entry with no browser behind it changes only the tooltip.
    TfrmObject *browser = SelectedConnection(cmbConnection);
    if (!browser)
        return;
    SetBrowser(browser);
    SetCaptions(Prefix);
    m_localFiles = ServerFilesAreLocal(browser, ReadBackupDirectory(browser));
    // The list is refilled for the new connection before its current database is put in the text.
    cmbDatabaseDropDown();
    m_filling = true;
    cmbDatabase->SetText(browser->DataModule->GetDataBase().trimmed());
    m_filling = false;
    // Called by hand because the text change above was muted.
    cmbDatabaseChange();
}

void TfrmBackup::cmbDatabaseDropDown()
{
    QStringList names;
    if (Browser())
        Browser()->GetDatabaseList(names);
    // The typed text survives the clear and refill, and m_filling keeps these programmatic edits
    // from reaching cmbDatabaseChange.
    const QString text = cmbDatabase->Text();
    m_filling = true;
    cmbDatabase->clear();
    cmbDatabase->addItems(names);
    cmbDatabase->SetText(text);
    m_filling = false;
}

void TfrmBackup::cmbDatabaseChange()
{
    // Targets are proposed again for the new database, replacing any typed into the grid.
    GetBakPath();
    const int type = rdoBackupType->checkedId();
    txtName->setText(DatabaseText() + NameSuffix(type));
    if (type == 3)
        GetFileGroup();
}

void TfrmBackup::rdoBackupTypeClick()
{
    const int type = rdoBackupType->checkedId();
    // The log-delete option applies only to log backups (id 2), and the file grid only to
    // file-group backups (id 3).
    chkDeleteTRN->setEnabled(type == 2);
    grpFilegroup->setEnabled(type == 3);
    // The name is rewritten from the database and the type, replacing any name typed before.
    txtName->setText(DatabaseText() + NameSuffix(type));
    if (type == 3)
        GetFileGroup();
}

void TfrmBackup::rdoOverWriteClick()
{
    chkOverwrite->setEnabled(rdoOverWrite->checkedId() == 1);
}

void TfrmBackup::chkBackupSetClick()
{
    const bool on = chkBackupSet->isChecked();
    for (QAbstractButton *button : rdoBackupSet->buttons())
        button->setEnabled(on);
    // Turning expiry on restores the edit state for the checked choice; turning it off disables
    // both edits but keeps their text.
    if (on) {
        rdoBackupSetClick();
    } else {
        txtPeriod->setEnabled(false);
        txtDate->setEnabled(false);
    }
}

void TfrmBackup::rdoBackupSetClick()
{
    // Only the edit for the checked choice is enabled and focused.
    const bool days = rdoBackupSet->checkedId() == 0;
    txtPeriod->setEnabled(days);
    txtDate->setEnabled(!days);
    (days ? txtPeriod : txtDate)->setFocus();
}

void TfrmBackup::grdOutputEditButtonClick()
{
    const int current = grdOutput->Row();
    // The dialog starts at the cell's path or, for an empty cell, at the connection's current
    // database as a .bak file in the server's backup folder.
    QString start = grdOutput->Cells(0, current).trimmed();
    if (start.isEmpty() && Browser()) {
        const QString folder = ReadBackupDirectory(Browser());
        const QString file = Browser()->DataModule->GetDataBase() + QStringLiteral(".bak");
        start = folder.isEmpty() ? file : JoinServerPath(folder, file);
    }
    const QString chosen = AdminFileDialog(this, QStringLiteral("出力ファイルの追加"), start,
                                           BackupFileFilter(), true);
    if (chosen.isEmpty())
        return;
    // The chosen file is refused if another row already names it exactly; the current row may keep
    // its own file.
    for (int row = 0; row < grdOutput->RowCount(); ++row) {
        if (row != current && grdOutput->Cells(0, row) == chosen) {
            ShowMessageBox(QStringLiteral("同一ファイルを指定することはできません。"),
                           MB_ICONINFORMATION);
            return;
        }
    }
    grdOutput->HideEditor();
    grdOutput->SetCells(0, current, chosen);
}

void TfrmBackup::btnColInsertClick()
{
    AppendGridRow(grdOutput);
}

void TfrmBackup::btnColDeleteClick()
{
    DeleteGridRow(grdOutput);
}

TBackupSettings TfrmBackup::Settings() const
{
    TBackupSettings s;
    s.Database = DatabaseText();
    s.Name = txtName->text();
    s.Description = txtExplain->text();
    s.BackupType = rdoBackupType->checkedId();
    s.Media = rdoOverWrite->checkedId();
    s.CheckExpiry = chkOverwrite->isChecked();
    s.DeleteLog = chkDeleteTRN->isChecked();
    // Files are gathered only for file-group backups, from checked rows that have a file name.
    if (s.BackupType == 3)
        for (int row = 1; row < grdFilegroup->RowCount(); ++row)
            if (grdFilegroup->GetChecked(0, row) && !grdFilegroup->Cells(3, row).isEmpty())
                s.Files << grdFilegroup->Cells(3, row);
    // All output rows are taken, empty ones included; BackupStatement and VerifyStatement skip
    // blank targets.
    for (int row = 0; row < grdOutput->RowCount(); ++row)
        s.Targets << grdOutput->Cells(0, row);
    s.Expiry = chkBackupSet->isChecked();
    s.ExpiryKind = rdoBackupSet->checkedId();
    s.Days = txtPeriod->text();
    s.Date = txtDate->text();
    return s;
}

QStringList TfrmBackup::BackupStatement(const TBackupSettings &s)
{
    QStringList lines;
    // Only type 2 backs up the log; full, differential and file-group backups all use BACKUP
    // DATABASE.
    lines << (s.BackupType == 2 ? QStringLiteral("BACKUP LOG ")
                                : QStringLiteral("BACKUP DATABASE "))
                 + BracketName(s.Database);
    // For file-group backups, a second line lists the chosen files, the first as FILE = N and each
    // further one as , FILE = N, followed by its literal.
    if (s.BackupType == 3) {
        QString files;
        for (const QString &file : s.Files)
            files += (files.isEmpty() ? QStringLiteral("FILE = N") : QStringLiteral(", FILE = N"))
                     + QuoteLiteral(file);
        lines << files;
    }
    // Targets are trimmed and blank ones skipped: " D:\b\s1.bak", "" and "D:\b\s2.bak" give TO
    // DISK = N with the first literal, then , DISK = N with the second.
    QString targets;
    for (const QString &target : s.Targets) {
        if (target.trimmed().isEmpty())
            continue;
        targets
            += (targets.isEmpty() ? QStringLiteral("TO DISK = N") : QStringLiteral(", DISK = N"))
               + QuoteLiteral(target.trimmed());
    }
    lines << targets;

    QString with = QStringLiteral("WITH NAME = N") + QuoteLiteral(s.Name);
    // DIFFERENTIAL marks type 1; a log backup without the delete option gets NO_TRUNCATE, and with
    // it gets no extra clause.
    if (s.BackupType == 1)
        with += QStringLiteral(", DIFFERENTIAL");
    else if (s.BackupType == 2 && !s.DeleteLog)
        with += QStringLiteral(", NO_TRUNCATE");
    if (!s.Description.isEmpty())
        with += QStringLiteral(", DESCRIPTION = N") + QuoteLiteral(s.Description);
    // The media id yields two clauses: 0 gives NOINIT, NOFORMAT; 1 gives INIT, NOFORMAT; 2 gives
    // INIT, FORMAT.
    with += s.Media == 0 ? QStringLiteral(", NOINIT") : QStringLiteral(", INIT");
    with += s.Media == 2 ? QStringLiteral(", FORMAT") : QStringLiteral(", NOFORMAT");
    if (s.Expiry) {
        if (s.ExpiryKind == 0) {
            // The days are written as the number they read as; no number writes no clause.
            bool ok = false;
            const int days = s.Days.trimmed().toInt(&ok);
            // " 30" gives RETAINDAYS = 30, while "0", "-5" or "abc" give no clause.
            if (ok && days > 0)
                with += QStringLiteral(", RETAINDAYS = ") + QString::number(days);
        } else {
            // The date text is quoted as typed.
            with += QStringLiteral(", EXPIREDATE = N") + QuoteLiteral(s.Date);
        }
    }
    // NOSKIP is written only for overwrite with the expiry check on; every other case writes SKIP.
    with += s.Media == 1 && s.CheckExpiry ? QStringLiteral(", NOSKIP") : QStringLiteral(", SKIP");
    // STATS = 10 has the server report progress in steps of ten percent.
    with += QStringLiteral(", NOREWIND, NOUNLOAD, STATS = 10");
    lines << with;
    return lines;
}

void TfrmBackup::Compile()
{
    ExitActiveControl();
    TfrmObject *browser = Browser();
    if (!browser)
        return;
    // Settings is read once, and both the checks and the statement use that copy.
    const TBackupSettings settings = Settings();
    if (settings.Database.isEmpty()) {
        ShowMessageBox(QStringLiteral("データベースを選択して下さい。"), MB_ICONWARNING);
        // Each failed check shows a warning and throws EAbort, ending the click before anything
        // runs.
        throw EAbort();
    }
    if (settings.Name.isEmpty()) {
        ShowMessageBox(QStringLiteral("名前を入力して下さい。"), MB_ICONWARNING);
        pagBackup->setCurrentWidget(tabSelect);
        txtName->setFocus();
        throw EAbort();
    }
    if (settings.BackupType == 3 && settings.Files.isEmpty()) {
        ShowMessageBox(QStringLiteral("ファイルを1つ以上選択して下さい。"), MB_ICONWARNING);
        throw EAbort();
    }
    // The target checks run on the FilledRows list rather than on Settings' Targets.
    QStringList targets = FilledRows(grdOutput);
    if (targets.isEmpty()) {
        ShowMessageBox(QStringLiteral("出力先を1つ以上指定してください。"), MB_ICONWARNING);
        pagBackup->setCurrentWidget(tabSelect);
        grdOutput->setFocus();
        throw EAbort();
    }
    // Typed targets get the dialog's check: one file is named once.
    if (targets.removeDuplicates() > 0) {
        ShowMessageBox(QStringLiteral("同一ファイルを指定することはできません。"), MB_ICONWARNING);
        pagBackup->setCurrentWidget(tabSelect);
        grdOutput->setFocus();
        throw EAbort();
    }
    QStringList lines = BackupStatement(settings);
    // A cancelled preview returns before any commit or run.
    if (!TfrmDDLPreview::Preview(lines, QString(), settings.Database, QString()))
        return;
    // BACKUP may not run inside a transaction; the execution log starts the next one.
    TdvSQLConnection *connection = browser->DataModule->Connection;
    if (connection->inTransaction())
        connection->commit(connection->TransDesc);
    // The execution result is read as a failure count, and only zero allows the verify step.
    int failed = 0;
    {
        // WaitClosed runs when the block ends, including when Execute throws, and before the
        // verify run starts.
        const auto wait = qScopeGuard([] { TfrmDDLExec::WaitClosed(); });
        failed = TfrmDDLExec::Execute(browser, lines);
    }
    // The written backup set is read back when asked to.
    if (failed == 0 && chkBackupCheck->isChecked()) {
        const auto wait = qScopeGuard([] { TfrmDDLExec::WaitClosed(); });
        TfrmDDLExec::Execute(browser, VerifyStatement(settings));
    }
}

// Gives four lines: a position variable, its assignment from msdb's newest set for the database,
// and RESTORE VERIFYONLY over every non-blank trimmed target at that position.
QStringList TfrmBackup::VerifyStatement(const TBackupSettings &settings)
{
    QString from;
    for (const QString &target : settings.Targets)
        if (!target.trimmed().isEmpty())
            from
                += (from.isEmpty() ? QStringLiteral("FROM DISK = N") : QStringLiteral(", DISK = N"))
                   + QuoteLiteral(target.trimmed());
    // The newest set msdb recorded for the database is the one just written.
    return {
        QStringLiteral("declare @position int"),
        QStringLiteral("select @position = position from msdb.dbo.backupset where backup_set_id = "
                       "(select max(backup_set_id) from msdb.dbo.backupset where database_name = N")
            + QuoteLiteral(settings.Database) + u')',
        QStringLiteral("RESTORE VERIFYONLY ") + from,
        QStringLiteral("WITH FILE = @position, NOUNLOAD")};
}

void TfrmBackup::DBChange(QObject *sender)
{
    Q_UNUSED(sender);
    // A change in the set of connections refreshes the connection combo.
    RefreshConnections(cmbConnection);
}

void TfrmBackup::LoadLayout()
{
    // Load and save share the BACKUP key.
    LoadFrameLayout(QStringLiteral("BACKUP"));
}

void TfrmBackup::SaveLayout()
{
    SaveFrameLayout(QStringLiteral("BACKUP"));
}
