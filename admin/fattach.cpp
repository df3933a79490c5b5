/*
 * Attaches an existing database to a connection's server from its primary data file. Choosing or
 * typing the primary file calls ReadPrimaryFile, which asks the server with DBCC CHECKPRIMARYFILE
 * for the database name and the file list, and fills the name edit and the two-column grid.
 * Editing a grid path recomputes its kind. Executing checks the name and the file rows, commits
 * any open transaction, and runs sp_attach_db with every grid path. It then rebuilds the object
 * tree and keeps the primary file's folder in AttachOption.Path as the next place to browse from.
 * m_readFile stops the edit's focus loss from re-reading the file the grid already shows.
 */
#include "fattach.h"

#include "dvservertask.h"

#include "mainwin/fmain.h"
#include "mainwin/fobject.h"

#include "controls/dvcontrols.h"
#include "controls/dvgrid.h"
#include "controls/dvhelp.h"
#include "core/dsqlserver.h"
#include "core/dvmsgbox.h"
#include "core/dvoptions.h"
#include "core/dvtext.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScopeGuard>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

const QString TfrmAttach::Prefix = QStringLiteral("アタッチ - ");

TfrmAttach *TfrmAttach::Execute(TfrmObject *browser)
{
    // The constructor only builds and places the controls; the connection is bound afterwards by
    // Start, through this callback.
    return OpenToolForm<TfrmAttach>(browser, [browser](TfrmAttach *form) { form->Start(browser); });
}

TfrmAttach::TfrmAttach()
{
    CreateControls();
    PlaceInMainWindow(700, 400);
    Setup();
}

void TfrmAttach::CreateControls()
{
    setObjectName(QStringLiteral("frmAttach"));
    SetHelpContext(this, 40500);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    actExec = new QAction(TfrmMain::imgMain(28), QStringLiteral("実行(&E)"), this);
    actExec->setObjectName(QStringLiteral("actExec"));
    actExec->setToolTip(QStringLiteral("データベースをアタッチします。"));
    actExit = new QAction(TfrmMain::imgMain(42), QStringLiteral("終了(&X)"), this);
    actExit->setObjectName(QStringLiteral("actExit"));
    actExit->setToolTip(QStringLiteral("画面を閉じます。"));
    tolCmd = CreateCommandBar();
    btnExec = AddCommandButton(tolCmd, "btnExec", actExec);
    btnExit = AddCommandButton(tolCmd, "btnExit", actExit);
    cmbConnection = new QComboBox(this);
    cmbConnection->setObjectName(QStringLiteral("cmbConnection"));
    cmbConnection->setFixedWidth(220);
    tolCmd->addWidget(LabelledBox(tolCmd, QStringLiteral("接続"), cmbConnection));
    layout->addWidget(tolCmd);

    pnlAttach = new QWidget(this);
    pnlAttach->setObjectName(QStringLiteral("pnlAttach"));
    auto *grid = new QGridLayout(pnlAttach);
    lblMdfFile = new QLabel(QStringLiteral("MDFファイル"), pnlAttach);
    txtMdfFile = new TdvStrEdit(pnlAttach);
    txtMdfFile->setObjectName(QStringLiteral("txtMdfFile"));
    btnMDFFile = new QToolButton(pnlAttach);
    btnMDFFile->setObjectName(QStringLiteral("btnMDFFile"));
    btnMDFFile->setText(QStringLiteral("..."));
    txtdatabase = new TdvStrEdit(pnlAttach);
    txtdatabase->setObjectName(QStringLiteral("txtdatabase"));
    grid->addWidget(lblMdfFile, 0, 0);
    grid->addWidget(txtMdfFile, 0, 1);
    grid->addWidget(btnMDFFile, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("データベース名"), pnlAttach), 1, 0);
    grid->addWidget(txtdatabase, 1, 1);
    grid->setColumnStretch(1, 1);

    grdFile = new TdvStringGrid(pnlAttach);
    grdFile->setObjectName(QStringLiteral("grdFile"));
    // One header row sits over a single empty file row; ReadPrimaryFile resets the grid to this
    // same shape before filling it.
    grdFile->SetColCount(2);
    grdFile->SetFixedCols(0);
    grdFile->SetFixedRows(1);
    grdFile->SetRowCount(2);
    grdFile->SetHeader({QStringLiteral("ファイル名"), QStringLiteral("ファイルの種類")});
    grdFile->SetColWidths(0, 547);
    grdFile->SetColWidths(1, 142);
    grdFile->horizontalHeader()->setStretchLastSection(true);
    // Editing is on for the grid as a whole; OnShowEditor narrows it so that only column 0 takes
    // typing.
    grdFile->SetOptions(goEditing | goTabs);
    grdFile->SetGridMode(geNormal);
    // The kind is information only.
    grdFile->OnShowEditor = [](TdvStringGrid *, int col, int, TdvInplaceEditor *editor) {
        editor->setReadOnly(col != 0);
    };
    grdFile->OnSetEditText = [this](QObject *, int col, int row, const QString &value) {
        // Typing a path refills its kind at once: "E:\logs\sales_log.LDF" puts LOG in column 1,
        // and a path with another extension clears the kind.
        if (col == 0)
            grdFile->SetCells(1, row, FileKind(value));
    };
    grid->addWidget(grdFile, 2, 0, 1, 3);
    grid->setRowStretch(2, 1);
    layout->addWidget(pnlAttach, 1);

    connect(actExec, &QAction::triggered, this, [this] { actExecExecute(); });
    connect(actExit, &QAction::triggered, this, [this] { Frame()->close(); });
    connect(btnMDFFile, &QToolButton::clicked, this, [this] { btnMDFFileClick(); });
    // The Exec action follows the primary file edit on each keystroke.
    connect(txtMdfFile, &QLineEdit::textChanged, this, [this] { actExecUpdate(); });
    // A typed primary file is read when the edit is left.
    connect(txtMdfFile, &QLineEdit::editingFinished, this, [this] {
        const QString file = txtMdfFile->text().trimmed();
        // Leaving the edit with blank text, or with the path the grid was already read for, reads
        // nothing, so tabbing out does not repeat the server queries.
        if (!file.isEmpty() && file != m_readFile)
            ReadPrimaryFile(file);
    });
    // Run once here so that the Exec action starts disabled while the edit is empty.
    actExecUpdate();
}

void TfrmAttach::Start(TfrmObject *browser)
{
    StartToolForm(browser, Prefix, 1, cmbConnection);
    // Where the server's files cannot be browsed here, the primary file is typed.
    btnMDFFile->setVisible(ServerFilesAreLocal(browser, ReadBackupDirectory(browser)));
}

QString TfrmAttach::FileKind(const QString &path)
{
    // The check ignores surrounding blanks and case: " c:\data\Sales.mdf " becomes
    // "C:\DATA\SALES.MDF", which ends with .MDF and gives DATA.
    const QString upper = path.trimmed().toUpper();
    if (upper.endsWith(QStringLiteral(".MDF")) || upper.endsWith(QStringLiteral(".NDF")))
        return QStringLiteral("DATA");
    if (upper.endsWith(QStringLiteral(".LDF")))
        return QStringLiteral("LOG");
    return QString();
}

QString TfrmAttach::AttachStatement(const QString &database, const QStringList &files)
{
    // The database literal comes first, and each file follows after a comma in grid order;
    // database Sales with files a.mdf and a.ldf gives sp_attach_db followed by the QuoteLiteral
    // results of Sales, a.mdf and a.ldf, joined by commas.
    QString statement = QStringLiteral("sp_attach_db ") + QuoteLiteral(database);
    for (const QString &file : files)
        statement += u',' + QuoteLiteral(file);
    return statement;
}

void TfrmAttach::actExecUpdate()
{
    // Only the primary file edit decides this; a missing name or too few file rows is caught when
    // the action runs.
    actExec->setEnabled(!txtMdfFile->text().isEmpty());
}

void TfrmAttach::btnMDFFileClick()
{
    // The dialog opens at the typed path, or, when the edit is blank, at the folder kept by the
    // last attach.
    const QString start
        = txtMdfFile->text().trimmed().isEmpty() ? AttachOption.Path : txtMdfFile->text().trimmed();
    const QString chosen = AdminFileDialog(
        this, QString(), start, QStringLiteral("MDFファイル(*.mdf);;すべてのファイル(*.*)"), false);
    if (chosen.isEmpty())
        return;
    // Setting the text does not read the file; the next line reads it, and m_readFile then keeps
    // the edit's focus loss from reading it again.
    txtMdfFile->setText(chosen);
    ReadPrimaryFile(chosen);
}

void TfrmAttach::ReadPrimaryFile(const QString &file)
{
    TfrmObject *browser = Browser();
    if (!browser)
        return;
    // Recorded before the queries, so that the editingFinished handler treats this file as already
    // read.
    m_readFile = file;
    // A name already in the edit is kept, whether it was typed or read from an earlier file; only
    // an empty edit takes the server's name.
    if (txtdatabase->text().isEmpty()) {
        // Option 2 returns property and value rows; the loop takes the second column of the first
        // row whose first column is Database name, and without such a row the name stays empty.
        TdvSQLQuery *query
            = browser->OpenQueryParams(QStringLiteral("dbcc checkprimaryfile (:FILE , 2)"), {file});
        // The guard closes the query when the block ends, including when reading a row throws.
        auto close = qScopeGuard([query] { query->close(); });
        while (!query->eof()) {
            if (query->field(0).asString().trimmed() == QLatin1String("Database name")) {
                txtdatabase->setText(query->field(1).asString().trimmed());
                break;
            }
            query->next();
        }
    }
    // The grid goes back to its header plus one empty row, so that rows of an earlier primary file
    // do not remain; with no result rows, that empty row stays.
    grdFile->SetRowCount(2);
    grdFile->SetRows(1, {});
    TdvSQLQuery *query
        = browser->OpenQueryParams(QStringLiteral("dbcc checkprimaryfile (:FILE , 3)"), {file});
    auto close = qScopeGuard([query] { query->close(); });
    // Row 0 is the header, so file rows start at 1 and the grid grows one row at a time: the third
    // file raises the count from 3 to 4 and lands at row 3.
    int row = 1;
    while (!query->eof()) {
        // The paths are the server's: they are taken as it names them.
        const QString path
            = query->fieldCount() > 3 ? query->field(3).asString().trimmed() : QString();
        if (row >= grdFile->RowCount())
            grdFile->SetRowCount(row + 1);
        grdFile->SetRows(row, {path, FileKind(path)});
        ++row;
        query->next();
    }
}

void TfrmAttach::actExecExecute()
{
    ExitActiveControl();
    TfrmObject *browser = Browser();
    if (!browser)
        return;
    if (txtdatabase->text().isEmpty()) {
        ShowMessageBox(QStringLiteral("データベース名を入力して下さい。"), MB_ICONWARNING);
        txtdatabase->setFocus();
        return;
    }
    // With one header row, fewer than two file rows stops here: RowCount 2 leaves one file row and
    // is refused, while RowCount 3 passes.
    if (grdFile->RowCount() - grdFile->FixedRows() < 2) {
        ShowMessageBox(QStringLiteral("ファイルを入力して下さい。"), MB_ICONWARNING);
        grdFile->setFocus();
        return;
    }
    TdvSQLConnection *connection = browser->DataModule->Connection;
    // The open transaction is committed before sp_attach_db runs, and StartAutoTransaction below
    // starts the next one once the attach and the tree rebuild are done.
    CommitOpenTransaction(connection);
    QStringList files;
    // Every row after the header is passed, trimmed and in grid order, including rows left empty.
    for (int row = 1; row < grdFile->RowCount(); ++row)
        files << grdFile->Cells(0, row).trimmed();
    browser->ExecSQL(AttachStatement(txtdatabase->text(), files));
    ShowMessageBox(QStringLiteral("アタッチを実行しました。"), MB_OK);
    browser->BuildTree();
    const QString primary = txtMdfFile->text().trimmed();
    // The kept folder is the primary path up to its last separator: "D:\data\sales.mdf" cuts at
    // index 7 and keeps "D:\data", while a path without a separator keeps an empty folder.
    const int cut = int(primary.lastIndexOf(ServerPathSeparator(primary)));
    AttachOption.Path = cut < 0 ? QString() : primary.left(cut);
    StartAutoTransaction(connection);
    // frmMain may be absent, so the object count is refreshed only when it exists.
    if (frmMain)
        frmMain->ShowObjectCount();
}

void TfrmAttach::DBChange(QObject *sender)
{
    Q_UNUSED(sender);
    RefreshConnections(cmbConnection);
}

// Load and save use the same STORAGE key, so the next window restores the layout that was saved.
void TfrmAttach::LoadLayout()
{
    LoadFrameLayout(QStringLiteral("STORAGE"));
}

void TfrmAttach::SaveLayout()
{
    SaveFrameLayout(QStringLiteral("STORAGE"));
}
