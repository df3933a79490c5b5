/*
 * A tool window that runs a bulk copy command-line utility between a SQL Server database and
 * files. The export page copies chosen tables and views out to format and data files, and the
 * import page loads one data file into one object. Open binds the form to a browser connection,
 * restores the shared LoadOption settings and fills the object lists from the catalog of each
 * database the login can access; each entry carries its database, owner and name under PartsRole.
 * On Execute, btnExecClick checks the active page's inputs, asks for confirmation and saves the
 * settings. RunExport or RunImport then builds the arguments, writes them to BCP.PRM in the temp
 * folder, and either starts the tool detached or runs it while streaming its output into the log
 * tab. ShowPage moves a single option panel between the export and import pages.
 */
#include "floader.h"

#include "dvbcp.h"

#include "mainwin/dvwaitcursor.h"
#include "mainwin/fmain.h"
#include "mainwin/fobject.h"

#include "controls/dvcontrols.h"
#include "controls/dvhelp.h"
#include "controls/dvmemo.h"
#include "core/dsqlserver.h"
#include "core/dvconsole.h"
#include "core/dvescape.h"
#include "core/dvglobals.h"
#include "core/dvmsgbox.h"
#include "core/dvoptions.h"
#include "core/dvtext.h"
#include "platform/exceptions.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTextStream>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Item-data role under which each list entry and combo entry keeps three strings: the database as
// listed, the owner and the object name. EntryParts reads them back for arguments and catalog
// queries.
constexpr int PartsRole = Qt::UserRole + 1;

// Appended to each filter built here so that any file can also be chosen; the leading ";;"
// separates it from the filter before it in Qt's filter string.
const QString AllFiles = QStringLiteral(";;すべてのファイル(*.*) (*)");

// A dialog filter of the form "caption|pattern" as the file dialogs take it.
QString DialogFilter(const QString &caption, const QString &pattern)
{
    // For example, caption X with pattern *.fmt gives "X (*.fmt)" followed by the all-files entry,
    // which the dialog shows as two choices.
    return caption + QStringLiteral(" (") + pattern + u')' + AllFiles;
}

// The open dialog of a file field, starting at its file; the chosen file goes into the field.
void ChooseFile(QWidget *parent, QLineEdit *field, const QString &filter)
{
    // The field's current text is the dialog's starting path.
    const QString file = QFileDialog::getOpenFileName(parent, QString(), field->text(), filter);
    // Cancelling returns an empty name, so the field keeps its old value.
    if (!file.isEmpty())
        field->setText(file);
}

// Folder with a trailing '/' so that a file name can be appended directly. An empty folder stays
// empty, so the result is a bare file name, and a folder already ending in '/' is unchanged.
QString WithDelimiter(const QString &folder)
{
    return folder.isEmpty() || folder.endsWith(u'/') ? folder : folder + u'/';
}

// The path with its extension replaced.
QString ChangeFileExt(const QString &path, const QString &extension)
{
    const QFileInfo info(path);
    // QFileInfo::path() gives "." for a bare file name; unless the input itself starts with '.',
    // that folder is dropped, so "data.fmt" becomes "data.dat" rather than "./data.dat".
    const QString folder = info.path() == QLatin1String(".") && !path.startsWith(u'.')
                               ? QString()
                               : WithDelimiter(info.path());
    // completeBaseName keeps every dot but the last, so "a.b.fmt" with ".dat" gives "a.b.dat".
    return folder + info.completeBaseName() + extension;
}

// Lines of a text file, decoded in the local 8-bit encoding. A file that cannot be opened gives an
// empty list, the same as an empty file, so callers that care check for existence separately.
QStringList ReadLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines = QString::fromLocal8Bit(file.readAll()).split(u'\n');
    // A final newline leaves one empty last element; it is dropped, so "a\nb\n" gives two lines.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Text for a numeric field in which zero means unset: 0 leaves the field empty and 250 gives
// "250".
QString NumberText(int value)
{
    return value == 0 ? QString() : QString::number(value);
}

// The statement of the tables and views (or, `systemViews`, the system views) of a database:
// the listed name, then its owner and name.
QString ObjectListSQL(const QString &database, int serverVersion, bool systemViews)
{
    // b is the bracketed database name used in three-part object names, and l is the same name as
    // an N'...' literal. Each row's first column therefore reads database.owner.name.
    const QString b = BracketName(database);
    const QString l = u'N' + QuoteLiteral(database);
    // System views come from sys.all_views. This branch returns before the system-object condition
    // is considered.
    if (systemViews)
        return QStringLiteral("select ") + l
               + QStringLiteral(" + '.' + schema_name(a.schema_id) +  '.' + a.name, "
                                "schema_name(a.schema_id), a.name from ")
               + b + QStringLiteral(".sys.all_views as a left outer join ") + b
               + QStringLiteral(".sys.extended_properties as b on b.name = N'MS_Description' "
                                "and b.major_id = a.object_id and b.minor_id = 0 ");
    QString sql;
    // Version 9 and above read sys.objects of types S, U and V, keeping S and U rows only when
    // their id is also in sys.tables. Older versions read dbo.sysobjects and take the owner from
    // user_name.
    if (serverVersion >= 9)
        sql = QStringLiteral("select ") + l
              + QStringLiteral(" + '.' + schema_name(a.schema_id) +  '.' + a.name, "
                               "schema_name(a.schema_id), a.name from ")
              + b + QStringLiteral(".sys.objects as a left outer join ") + b
              + QStringLiteral(".sys.extended_properties as b on b.name = N'MS_Description' and "
                               "b.major_id = a.object_id and b.minor_id = 0 where a.type in "
                               "(N'S',N'U',N'V') and (a.type not in(N'S',N'U') or a.object_id "
                               "in (select object_id from ")
              + b + QStringLiteral(".sys.tables)) ");
    else
        sql = QStringLiteral("select ") + l
              + QStringLiteral(" + '.' + user_name(a.uid) +  '.' + a.name, user_name(a.uid), "
                               "a.name from ")
              + b + QStringLiteral(".dbo.sysobjects as a left outer join ") + b
              + QStringLiteral(".dbo.sysproperties as b on b.name = N'MS_Description' and b.id "
                               "= a.id and b.smallid = 0  where a.xtype in (N'S',N'U',N'V')");
    // Unless the options ask to show system objects, the condition from SystemObjectCondition for
    // this version is appended.
    if (!AppOption.ShowSysObj)
        sql += SystemObjectCondition(serverVersion);
    return sql;
}

// Sets the Qt object name and returns the widget with its own type, so a control is created and
// named in one expression.
template<class T>
T *Named(T *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QToolButton *BrowseButton(QWidget *parent, const char *name)
{
    // Its click handler is connected in CreateControls.
    auto *button = Named(new QToolButton(parent), name);
    button->setText(QStringLiteral("..."));
    return button;
}

// A caption, a path field and its browse button on one line.
QHBoxLayout *PathRow(QWidget *parent, const QString &caption, TdvStrEdit *edit, QToolButton *button)
{
    auto *row = new QHBoxLayout();
    row->addWidget(new QLabel(caption, parent));
    // Stretch factor 1 gives the path field the spare width, while the caption and the button keep
    // their size.
    row->addWidget(edit, 1);
    row->addWidget(button);
    return row;
}

// An auto-raised icon button for moving entries between the two lists; the hint serves as both the
// tooltip and the status-bar text.
QToolButton *MoveButton(QWidget *parent, const char *name, const QString &hint, int image)
{
    auto *button = Named(new QToolButton(parent), name);
    button->setIcon(TfrmMain::imgMain(image));
    button->setToolTip(hint);
    button->setStatusTip(hint);
    button->setAutoRaise(true);
    return button;
}

// Lists allow several selected entries so that MoveEntries can move them together, and they keep
// entries sorted so that items moved back land in order.
TdvListBox *ObjectList(QWidget *parent, const char *name)
{
    auto *list = Named(new TdvListBox(parent), name);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSortingEnabled(true);
    return list;
}

} // namespace

// Caption prefix. Open also combines it with the connection caption to look for a loader already
// open on the same connection.
const QString TfrmLoader::Prefix = QStringLiteral("BCP - ");
const QString TfrmLoader::DoneMessage = QStringLiteral("BCPを完了しました。");
// Shown after a background run starts; the run's end is not awaited here.
const QString TfrmLoader::StartedMessage
    = QStringLiteral("BCPを開始しました。\r\n終了確認はセッション情報画面で行って下さい。");

// --- Opening ---------------------------------------------------------------------------------

TfrmLoader *TfrmLoader::Open(TfrmObject *browser, const QStringList &objects)
{
    // With no browser or main window there is nothing to bind to, so opening is aborted.
    if (!browser || !frmMain)
        throw EAbort();
    // One loader per connection: if a child form with this caption already exists, opening is
    // aborted.
    if (frmMain->FindChildForm<TfrmLoader>(Prefix + ConnectionCaption(browser), true))
        throw EAbort();
    auto *form = new TfrmLoader();
    // A failure while binding, reading settings or filling connections discards the half-built
    // form and rethrows, so no partly set-up window remains.
    try {
        form->SetBrowser(browser);
        form->CreateTaskButton();
        form->UpdateIcon(9);
        form->SetCaptions(Prefix);
        form->ReadSettings();
        form->FindLoaderTool();
        FillConnections(form->cmbDBName, ConnectionCaption(browser), browser);
        form->cmbDBName->setToolTip(form->cmbDBName->currentText());
    } catch (...) {
        form->Discard();
        throw;
    }
    form->ShowInFront();
    // The lists keep what was read when a catalog query fails; the failure is shown.
    form->LoadObjectList();
    // The given names are trimmed, and each one that matches an available entry exactly is moved
    // to the selected list; names that are not found are ignored.
    for (qsizetype i = objects.size() - 1; i >= 0; --i) {
        const QString name = objects[i].trimmed();
        const QList<QListWidgetItem *> found = form->lstAll->findItems(name, Qt::MatchExactly);
        if (!found.isEmpty())
            form->lstSelect->addItem(form->lstAll->takeItem(form->lstAll->row(found.first())));
    }
    return form;
}

TfrmLoader::TfrmLoader()
{
    // Controls must exist before PlaceInMainWindow and Setup run. The log margin is hidden again
    // each time the shared editor settings signal a change.
    CreateControls();
    PlaceInMainWindow(660, 600);
    Setup();
    HideLineNumbers();
    if (frmMain && frmMain->prpEditor)
        connect(frmMain->prpEditor, &TdvMemoProp::SettingsChanged, this,
                &TfrmLoader::HideLineNumbers);
}

void TfrmLoader::HideLineNumbers()
{
    // The log has no line numbers, whatever the editor settings say.
    txtLog->setMarginWidth(0, 0);
}

// --- Controls --------------------------------------------------------------------------------

void TfrmLoader::CreateControls()
{
    // Builds the command bar, the three tabs and the shared option panel, then connects the
    // signals. The wiring must come last because the page builders create the buttons and lists it
    // connects.
    setObjectName(QStringLiteral("frmLoader"));
    SetHelpContext(this, 41600);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    tolCmd = CreateCommandBar();
    btnExec = AddCommandButton(tolCmd, "btnExec", QStringLiteral("実行(&E)"),
                               QStringLiteral("BCPを実行します。"), 28);
    btnExit = AddCommandButton(tolCmd, "btnExit", QStringLiteral("終了(&X)"),
                               QStringLiteral("画面を閉じます。"), 42);
    cmbDBName = Named(new QComboBox(this), "cmbDBName");
    cmbDBName->setEditable(false);
    cmbDBName->setFixedWidth(220);
    tolCmd->addWidget(LabelledBox(tolCmd, QStringLiteral("　データベース"), cmbDBName));
    layout->addWidget(tolCmd);

    pagLoader = Named(new QTabWidget(this), "pagLoader");
    tabExport = CreateExportPage();
    tabImport = CreateImportPage();
    tabLog = Named(new QWidget(pagLoader), "tabLog");
    auto *logLayout = new QVBoxLayout(tabLog);
    logLayout->setContentsMargins(2, 2, 2, 2);
    txtLog = Named(new TdvMemo(tabLog), "txtLog");
    txtLog->setReadOnly(true);
    logLayout->addWidget(txtLog);
    pagLoader->addTab(tabExport, QStringLiteral("DB→ファイル"));
    pagLoader->addTab(tabImport, QStringLiteral("ファイル→DB"));
    pagLoader->addTab(tabLog, QStringLiteral("結果ログ"));
    // The option panel is created once with the form as its parent; ShowPage then moves it into
    // whichever transfer page is shown.
    pnlOption = CreateOptionPanel();
    layout->addWidget(pagLoader, 1);
    // Called only after both the tab widget and the option panel exist, so the export page starts
    // with the options inside it.
    ShowPage(tabExport);

    // One query object serves both the catalog listing and the column reads for format files; each
    // user closes it before setting new SQL.
    qryTable = CreateQuery("qryTable");

    connect(btnExec, &QToolButton::clicked, this, &TfrmLoader::btnExecClick);
    connect(btnExit, &QToolButton::clicked, this, &TfrmLoader::btnExitClick);
    // activated fires only on a user's choice, not on programmatic index changes, so refilling the
    // combo does not reload the lists.
    connect(cmbDBName, &QComboBox::activated, this, [this] { cmbDBNameChange(); });
    connect(pagLoader, &QTabWidget::currentChanged, this, [this] { pagLoaderChange(); });
    connect(btnExpFile, &QToolButton::clicked, this, &TfrmLoader::btnExpFileClick);
    connect(btnInsAll, &QToolButton::clicked, this, &TfrmLoader::btnInsAllClick);
    connect(btnIns, &QToolButton::clicked, this, &TfrmLoader::btnInsClick);
    connect(btnDel, &QToolButton::clicked, this, &TfrmLoader::btnDelClick);
    connect(btnDelAll, &QToolButton::clicked, this, &TfrmLoader::btnDelAllClick);
    // Double-clicking uses the same selection-based move as the buttons.
    connect(lstAll, &QListWidget::itemDoubleClicked, this, &TfrmLoader::btnInsClick);
    connect(lstSelect, &QListWidget::itemDoubleClicked, this, &TfrmLoader::btnDelClick);
    connect(btnLoaderPgm, &QToolButton::clicked, this, &TfrmLoader::btnLoaderPgmClick);
    connect(btnLoadFile, &QToolButton::clicked, this, &TfrmLoader::btnLoadFileClick);
    connect(btnDataFile, &QToolButton::clicked, this, &TfrmLoader::btnDataFileClick);
    connect(rdoCurrentUser, &QRadioButton::clicked, this, &TfrmLoader::rdoUserIDClick);
    connect(rdoSpecifiedUser, &QRadioButton::clicked, this, &TfrmLoader::rdoUserIDClick);
    connect(chkSQLWindow, &QCheckBox::clicked, this, &TfrmLoader::chkSQLWindowClick);
    // The filter gives Enter in the available list and Delete in the selected list their moves,
    // and fills defaults when a file field loses focus.
    for (QObject *watched :
         {static_cast<QObject *>(lstAll), static_cast<QObject *>(lstSelect),
          static_cast<QObject *>(txtControlFile), static_cast<QObject *>(txtDataFile)})
        watched->installEventFilter(this);
}

QWidget *TfrmLoader::CreateExportPage()
{
    auto *page = new QWidget(pagLoader);
    page->setObjectName(QStringLiteral("tabExport"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 6, 6, 6);

    txtSaveDir = Named(new TdvStrEdit(page), "txtSaveDir");
    btnExpFile = BrowseButton(page, "btnExpFile");
    layout->addLayout(PathRow(page, QStringLiteral("保存先"), txtSaveDir, btnExpFile));

    auto *kinds = new QHBoxLayout();
    chkCtlFile
        = Named(new TdvCheckBox(QStringLiteral("フォーマットファイルを出力する(*.fmt)"), page),
                "chkCtlFile");
    chkDataFile = Named(new TdvCheckBox(QStringLiteral("データファイルを出力する(*.dat)"), page),
                        "chkDataFile");
    kinds->addWidget(chkCtlFile);
    kinds->addSpacing(16);
    kinds->addWidget(chkDataFile);
    kinds->addStretch(1);
    layout->addLayout(kinds);

    pnlSelect2 = Named(new QWidget(page), "pnlSelect2");
    auto *lists = new QGridLayout(pnlSelect2);
    lists->setContentsMargins(0, 0, 0, 0);
    lists->addWidget(new QLabel(QStringLiteral("選択可能オブジェクト"), pnlSelect2), 0, 0);
    lists->addWidget(new QLabel(QStringLiteral("選択オブジェクト"), pnlSelect2), 0, 2);
    lstAll = ObjectList(pnlSelect2, "lstAll");
    lstSelect = ObjectList(pnlSelect2, "lstSelect");
    lists->addWidget(lstAll, 1, 0);
    lists->addWidget(lstSelect, 1, 2);
    auto *buttons = new QVBoxLayout();
    buttons->addStretch(1);
    btnInsAll = MoveButton(pnlSelect2, "btnInsAll", QStringLiteral("全て追加"), 31);
    btnIns = MoveButton(pnlSelect2, "btnIns", QStringLiteral("追加"), 32);
    btnDel = MoveButton(pnlSelect2, "btnDel", QStringLiteral("削除"), 33);
    btnDelAll = MoveButton(pnlSelect2, "btnDelAll", QStringLiteral("全て削除"), 34);
    for (QToolButton *button : {btnInsAll, btnIns, btnDel, btnDelAll})
        buttons->addWidget(button);
    buttons->addStretch(1);
    lists->addLayout(buttons, 1, 1);
    // The grid has the available list, the move buttons and the selected list; columns 0 and 2
    // stretch equally, so the two lists share the width.
    lists->setColumnStretch(0, 1);
    lists->setColumnStretch(2, 1);
    layout->addWidget(pnlSelect2, 1);
    return page;
}

QWidget *TfrmLoader::CreateImportPage()
{
    auto *page = new QWidget(pagLoader);
    page->setObjectName(QStringLiteral("tabImport"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 6, 6, 6);
    auto *grid = new QGridLayout();
    cmbObject = Named(new TdvComboBox(page), "cmbObject");
    // Editable without insertion: the user may type a name that is not listed, and ObjectArgument
    // then passes the typed text as it is.
    cmbObject->setEditable(true);
    cmbObject->setInsertPolicy(QComboBox::NoInsert);
    txtControlFile = Named(new TdvStrEdit(page), "txtControlFile");
    btnLoadFile = BrowseButton(page, "btnLoadFile");
    txtDataFile = Named(new TdvStrEdit(page), "txtDataFile");
    btnDataFile = BrowseButton(page, "btnDataFile");
    grid->addWidget(new QLabel(QStringLiteral("対象オブジェクト"), page), 0, 0);
    grid->addWidget(cmbObject, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("フォーマットファイル"), page), 1, 0);
    grid->addWidget(txtControlFile, 1, 1);
    grid->addWidget(btnLoadFile, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("データファイル"), page), 2, 0);
    grid->addWidget(txtDataFile, 2, 1);
    grid->addWidget(btnDataFile, 2, 2);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    layout->addStretch(1);
    return page;
}

QWidget *TfrmLoader::CreateOptionPanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlOption"));
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 6, 0, 0);

    txtLoader = Named(new TdvStrEdit(panel), "txtLoader");
    btnLoaderPgm = BrowseButton(panel, "btnLoaderPgm");
    layout->addLayout(PathRow(panel, QStringLiteral("使用ツール"), txtLoader, btnLoaderPgm));

    rdoUserID = Named(new QGroupBox(QStringLiteral(" 接続ユーザーID "), panel), "rdoUserID");
    auto *login = new QGridLayout(rdoUserID);
    rdoCurrentUser = Named(new TdvRadioButton(QStringLiteral("現行ユーザーIDを使用"), rdoUserID),
                           "rdoCurrentUser");
    rdoSpecifiedUser = Named(new TdvRadioButton(QStringLiteral("ユーザーIDを指定"), rdoUserID),
                             "rdoSpecifiedUser");
    // The group makes the two radio buttons exclusive; its ids 0 and 1 match the values used by
    // UserIDChoice and SetUserIDChoice.
    auto *choices = new QButtonGroup(rdoUserID);
    choices->addButton(rdoCurrentUser, 0);
    choices->addButton(rdoSpecifiedUser, 1);
    rdoCurrentUser->setChecked(true);
    chkSQLWindow = Named(new TdvCheckBox(QStringLiteral("WINDOWS認証"), rdoUserID), "chkSQLWindow");
    lblUserID = new QLabel(QStringLiteral("(ログイン)"), rdoUserID);
    txtUserID = Named(new TdvStrEdit(rdoUserID), "txtUserID");
    lblPass = new QLabel(QStringLiteral("(パスワードﾞ)"), rdoUserID);
    txtPass = Named(new TdvStrEdit(rdoUserID), "txtPass");
    txtPass->setEchoMode(QLineEdit::Password);
    login->addWidget(rdoCurrentUser, 0, 0);
    login->addWidget(rdoSpecifiedUser, 0, 1);
    login->addWidget(chkSQLWindow, 0, 2, 1, 2);
    login->addWidget(lblUserID, 1, 0);
    login->addWidget(txtUserID, 1, 1);
    login->addWidget(lblPass, 1, 2);
    login->addWidget(txtPass, 1, 3);
    login->setColumnStretch(1, 1);
    login->setColumnStretch(3, 1);
    layout->addWidget(rdoUserID);

    auto *files = new QGridLayout();
    txtLogFile = Named(new TdvStrEdit(panel), "txtLogFile");
    txtBadFile = Named(new TdvStrEdit(panel), "txtBadFile");
    files->addWidget(new QLabel(QStringLiteral("ログファイル"), panel), 0, 0);
    files->addWidget(txtLogFile, 0, 1);
    files->addWidget(new QLabel(QStringLiteral("不良ファイル"), panel), 1, 0);
    files->addWidget(txtBadFile, 1, 1);
    files->setColumnStretch(1, 1);
    layout->addLayout(files);

    auto *numbers = new QGridLayout();
    // Makes a right-aligned numeric field with its caption. Captions go in the given column and
    // fields in the next one, so the pairs sit at columns 0/1, 2/3 and 4/5.
    const auto number = [&](const char *name, const QString &caption, int row, int column) {
        auto *edit = new TdvNumEdit(panel);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setAlignment(Qt::AlignRight);
        edit->setMaximumWidth(90);
        numbers->addWidget(new QLabel(caption, panel), row, column);
        numbers->addWidget(edit, row, column + 1);
        return edit;
    };
    txtFirstRow = number("txtFirstRow", QStringLiteral("開始行"), 0, 0);
    txtLastRow = number("txtLastRow", QStringLiteral("終了行"), 0, 2);
    txtErrors = number("txtErrors", QStringLiteral("許容エラー数"), 0, 4);
    txtRows = number("txtRows", QStringLiteral("コミットあたり行数"), 1, 0);
    txtBindSize = number("txtBindSize", QStringLiteral("パケットサイズ"), 1, 2);
    // Column 6 takes the spare width, so the caption and field pairs keep their natural size.
    numbers->setColumnStretch(6, 1);
    layout->addLayout(numbers);

    auto *flags = new QHBoxLayout();
    chkQuoted = Named(new TdvCheckBox(QStringLiteral("2重引用符を有効"), panel), "chkQuoted");
    chkBackground
        = Named(new TdvCheckBox(QStringLiteral("バッググラウンド実行"), panel), "chkBackground");
    flags->addWidget(chkQuoted);
    flags->addSpacing(16);
    flags->addWidget(chkBackground);
    flags->addStretch(1);
    layout->addLayout(flags);
    return panel;
}

void TfrmLoader::ShowPage(QWidget *page)
{
    // The single option panel is added to the page's layout only when it sits elsewhere, so the
    // options follow the user between the two transfer pages; the log page gets none.
    if (page == tabExport || page == tabImport) {
        if (pnlOption->parentWidget() != page)
            static_cast<QVBoxLayout *>(page->layout())->addWidget(pnlOption);
        pnlOption->show();
    }
    // Signals are blocked so that setting the page here does not re-enter pagLoaderChange, which
    // itself calls ShowPage.
    const QSignalBlocker blocker(pagLoader);
    pagLoader->setCurrentWidget(page);
}

void TfrmLoader::FirstShow()
{
    // Focus goes to the available list only when it has entries.
    if (lstAll->count() > 0)
        lstAll->setFocus();
}

int TfrmLoader::UserIDChoice() const
{
    // Returns 0 for the current login and 1 for a given user ID, matching the button-group ids.
    return rdoSpecifiedUser->isChecked() ? 1 : 0;
}

void TfrmLoader::SetUserIDChoice(int choice)
{
    (choice == 1 ? rdoSpecifiedUser : rdoCurrentUser)->setChecked(true);
    rdoUserIDClick();
}

QStringList TfrmLoader::LogLines() const
{
    // Splits the memo text at '\n' and strips a trailing '\r' from each line, so "a\r\nb\n" gives
    // "a" and "b".
    QStringList lines = txtLog->text().split(u'\n');
    for (QString &line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// --- Settings --------------------------------------------------------------------------------

void TfrmLoader::ReadSettings()
{
    // Numeric zeros appear as empty fields through NumberText.
    const TLoadOption &o = LoadOption;
    txtSaveDir->setText(o.SaveDir);
    chkCtlFile->setChecked(o.WriteCtlFile);
    chkDataFile->setChecked(o.WriteDataFile);
    txtLogFile->setText(o.LogFile);
    txtBadFile->setText(o.BadFile);
    txtErrors->setText(NumberText(o.Errors));
    txtRows->setText(NumberText(o.Rows));
    txtBindSize->setText(NumberText(o.BindSize));
    chkBackground->setChecked(o.Background);
    txtLoader->setText(o.Loader);
    // The Windows-authentication box starts unchecked on each open.
    chkSQLWindow->setChecked(false);
    // The choice is set before the credentials, so the enable logic runs first; choice 0 also
    // empties the ID and password fields through rdoUserIDClick.
    if (!o.UserID.trimmed().isEmpty()) {
        SetUserIDChoice(1);
        txtUserID->setText(o.UserID);
        txtPass->setText(o.Pass);
    } else {
        SetUserIDChoice(0);
    }
}

void TfrmLoader::WriteSettings(bool withFiles)
{
    TLoadOption &o = LoadOption;
    o.SaveDir = txtSaveDir->text();
    o.WriteCtlFile = chkCtlFile->isChecked();
    o.WriteDataFile = chkDataFile->isChecked();
    // withFiles is true only for an import, so an export leaves the saved format and data file
    // paths alone.
    if (withFiles) {
        o.ControlFile = txtControlFile->text();
        o.DataFile = txtDataFile->text();
    }
    o.LogFile = txtLogFile->text();
    o.BadFile = txtBadFile->text();
    o.Windows = chkSQLWindow->isChecked();
    o.UserID = txtUserID->text();
    o.Pass = txtPass->text();
    o.FirstRow = txtFirstRow->GetAsInteger();
    o.LastRow = txtLastRow->GetAsInteger();
    o.Errors = txtErrors->GetAsInteger();
    o.Rows = txtRows->GetAsInteger();
    o.BindSize = txtBindSize->GetAsInteger();
    o.Quoted = chkQuoted->isChecked();
    o.Background = chkBackground->isChecked();
    o.Loader = txtLoader->text();
}

void TfrmLoader::FindLoaderTool()
{
    // A field that names an existing file is kept. Otherwise the executable named by BcpToolName
    // is searched for on the PATH; if it is found it replaces the field's text, and if not the
    // field keeps what it held.
    const QString named = txtLoader->text().trimmed();
    if (!named.isEmpty() && QFileInfo(named).isFile())
        return;
    const QString found = QStandardPaths::findExecutable(QString::fromLatin1(BcpToolName));
    if (!found.isEmpty())
        txtLoader->setText(found);
}

void TfrmLoader::LoadLayout()
{
    // LoadLayout and SaveLayout share the "LOADER" key, so they address the same stored layout.
    LoadFrameLayout(QStringLiteral("LOADER"));
}

void TfrmLoader::SaveLayout()
{
    SaveFrameLayout(QStringLiteral("LOADER"));
}

// --- Object lists ----------------------------------------------------------------------------

void TfrmLoader::LoadObjectList()
{
    // Both lists and the import combo are emptied before refilling, so any earlier selection is
    // lost; without a browser they stay empty.
    TWaitCursor wait;
    lstSelect->clear();
    lstAll->clear();
    cmbObject->clear();
    TfrmObject *browser = Browser();
    if (!browser)
        return;
    // Column 0 holds the full name and columns 1 and 2 hold the owner and the name. The database
    // part is the text before the first dot, so "Sales.dbo.Orders" gives Sales, dbo and Orders.
    // The same parts go on the list item and on the combo entry.
    const auto addRows = [this](TdvSQLQuery *query) {
        while (!query->eof()) {
            const QString name = query->field(0).asString();
            const QStringList parts{name.section(u'.', 0, 0), query->field(1).asString(),
                                    query->field(2).asString()};
            auto *item = new QListWidgetItem(name);
            item->setData(PartsRole, parts);
            lstAll->addItem(item);
            cmbObject->addItem(name, parts);
            query->next();
        }
        query->close();
    };
    // The combo is sorted and left with no selection and empty text, so the import page starts
    // without a target.
    const auto sortTargets = [this] {
        cmbObject->model()->sort(0);
        cmbObject->setCurrentIndex(-1);
        cmbObject->setEditText(QString());
    };
    // An error from any query still sorts the combo and clears the status text before it is
    // rethrown.
    try {
        QStringList databases;
        TdvSQLQuery *list = browser->OpenQuery(QStringLiteral(
            "select name from master.dbo.sysdatabases where has_dbaccess(name) = 1"));
        while (!list->eof()) {
            databases << list->field(0).asString();
            list->next();
        }
        list->close();
        const int version = browser->ServerVersion;
        qryTable->setParamCheck(false);
        for (qsizetype i = 0; i < databases.size(); ++i) {
            // Progress counts databases; for example, the third of twelve shows 3 of 12.
            if (frmMain)
                frmMain->ShowProgress(int(i + 1), int(databases.size()));
            const QString &database = databases[i];
            // The database's name as listed leads each entry.
            const auto run = [&](bool systemViews) {
                qryTable->close();
                // The listing is prefixed with the browser's switch to this database, because
                // schema_name and user_name in the listing act on the current database.
                qryTable->setSQL(browser->UseDatabaseSQL(database)
                                 + ObjectListSQL(database, version, systemViews));
                qryTable->open();
                addRows(qryTable);
            };
            run(false);
            // System views are listed only on version 9 and above, and only when system objects
            // are shown.
            if (version >= 9 && AppOption.ShowSysObj)
                run(true);
            // Escape stops the loop after the current database, keeping what has been read so far.
            if (EscapePressed())
                break;
        }
    } catch (...) {
        sortTargets();
        if (frmMain)
            frmMain->SetStatusText(QString());
        throw;
    }
    sortTargets();
    if (frmMain)
        frmMain->SetStatusText(QString());
}

QStringList TfrmLoader::EntryParts(const QString &entry) const
{
    // Looks in the selected list first, then the available list, then the combo. An entry found
    // nowhere, such as a name typed into the combo, gives an empty list.
    for (QListWidget *list :
         {static_cast<QListWidget *>(lstSelect), static_cast<QListWidget *>(lstAll)}) {
        const QList<QListWidgetItem *> found = list->findItems(entry, Qt::MatchExactly);
        if (!found.isEmpty())
            return found.first()->data(PartsRole).toStringList();
    }
    const int index = cmbObject->findText(entry, Qt::MatchExactly);
    return index >= 0 ? cmbObject->itemData(index).toStringList() : QStringList();
}

QString TfrmLoader::ObjectArgument(const QString &entry) const
{
    const QStringList parts = EntryParts(entry);
    // Known entries become BcpObjectName of their three parts; anything else is passed trimmed, as
    // typed.
    return parts.size() == 3 ? BcpObjectName(parts) : entry.trimmed();
}

void TfrmLoader::MoveEntries(QListWidget *from, QListWidget *to, bool all)
{
    // Items are collected before any is taken, because taking an item shifts the rows of the rest.
    // The same item objects are moved, so they keep their parts data.
    QList<QListWidgetItem *> items;
    for (int i = 0; i < from->count(); ++i)
        if (all || from->item(i)->isSelected())
            items << from->item(i);
    for (QListWidgetItem *item : items) {
        from->takeItem(from->row(item));
        // Deselected so that moved entries do not stay selected in the target list.
        item->setSelected(false);
        to->addItem(item);
    }
}

void TfrmLoader::btnInsAllClick()
{
    MoveEntries(lstAll, lstSelect, true);
}

void TfrmLoader::btnInsClick()
{
    MoveEntries(lstAll, lstSelect, false);
}

void TfrmLoader::btnDelClick()
{
    MoveEntries(lstSelect, lstAll, false);
}

void TfrmLoader::btnDelAllClick()
{
    MoveEntries(lstSelect, lstAll, true);
}

// --- Connection ------------------------------------------------------------------------------

void TfrmLoader::cmbDBNameChange()
{
    cmbDBName->setToolTip(cmbDBName->currentText());
    // Switching connection rebinds the form, renames it and reloads every list from the new
    // connection.
    SetBrowser(SelectedConnection(cmbDBName));
    SetCaptions(Prefix);
    LoadObjectList();
}

void TfrmLoader::DBChange(QObject *sender)
{
    Q_UNUSED(sender);
    // The sender is not consulted; the combo is refreshed from the current connections whichever
    // one changed.
    RefreshConnections(cmbDBName);
}

// --- Handlers --------------------------------------------------------------------------------

void TfrmLoader::btnExitClick()
{
    // Closes the frame that hosts the form, not just the form widget.
    Frame()->close();
}

void TfrmLoader::pagLoaderChange()
{
    QWidget *page = pagLoader->currentWidget();
    ShowPage(page);
    // On the log page, while the form is enabled, the memo shows the log file named in the
    // options. A missing file leaves the memo as it is, and an existing file that reads as empty
    // or cannot be opened clears it.
    if (page == tabLog && isEnabled() && !txtLogFile->text().trimmed().isEmpty()) {
        const QStringList lines = ReadLines(txtLogFile->text().trimmed());
        if (!lines.isEmpty() || QFileInfo::exists(txtLogFile->text().trimmed()))
            txtLog->setText(lines.join(u'\n'));
    }
}

void TfrmLoader::btnExpFileClick()
{
    const QString folder = QFileDialog::getExistingDirectory(
        this, QStringLiteral("出力先を選択して下さい。"), txtSaveDir->text());
    // The chosen folder is stored with a trailing '/', so file names can be appended to it
    // directly.
    if (!folder.isEmpty())
        txtSaveDir->setText(WithDelimiter(folder));
}

void TfrmLoader::btnLoaderPgmClick()
{
    // The filter offers the tool's own file name plus all files.
    ChooseFile(this, txtLoader,
               QStringLiteral("実行ファイル (") + QString::fromLatin1(BcpToolName) + u')'
                   + AllFiles);
}

void TfrmLoader::btnLoadFileClick()
{
    ChooseFile(this, txtControlFile,
               DialogFilter(QStringLiteral("フォーマットファイル"), QStringLiteral("*.fmt")));
    // The leave-field logic runs even if the dialog was cancelled, so defaults are also filled
    // from the text already in the field.
    txtControlFileExit();
}

void TfrmLoader::btnDataFileClick()
{
    ChooseFile(this, txtDataFile,
               DialogFilter(QStringLiteral("データファイル"), QStringLiteral("*.dat")));
    txtDataFileExit();
}

void TfrmLoader::txtControlFileExit()
{
    const QString format = txtControlFile->text().trimmed();
    const QFileInfo info(format);
    // The export writes the data file beside the format file, with this extension.
    if (!format.isEmpty())
        txtDataFile->setText(ChangeFileExt(format, QStringLiteral(".dat")));
    // Empty object and log fields are filled from the format file's base name; "C:/x/Orders.fmt"
    // gives the object "Orders" and the log TempDir + "Orders.LOG". With an empty format field the
    // base name is empty, so an empty log field becomes TempDir + ".LOG".
    if (cmbObject->currentText().trimmed().isEmpty())
        cmbObject->setEditText(info.completeBaseName());
    if (txtLogFile->text().trimmed().isEmpty())
        txtLogFile->setText(AppOption.TempDir + info.completeBaseName() + QStringLiteral(".LOG"));
}

void TfrmLoader::txtDataFileExit()
{
    const QFileInfo info(txtDataFile->text().trimmed());
    QString logFolder;
    // Only when the object field is empty does it take the data file's base name. In that case the
    // folder of the saved log file, if one is saved, replaces the temp folder for the default log.
    if (cmbObject->currentText().trimmed().isEmpty()) {
        cmbObject->setEditText(info.completeBaseName());
        if (!LoadOption.LogFile.trimmed().isEmpty())
            logFolder = QFileInfo(LoadOption.LogFile.trimmed()).path();
    }
    // For example, "D:/in/Orders.dat" with a saved log "E:/logs/old.LOG" gives
    // "E:/logs/Orders.LOG".
    if (txtLogFile->text().trimmed().isEmpty())
        txtLogFile->setText((logFolder.isEmpty() ? AppOption.TempDir : WithDelimiter(logFolder))
                            + info.completeBaseName() + QStringLiteral(".LOG"));
}

void TfrmLoader::rdoUserIDClick()
{
    const bool specified = UserIDChoice() == 1;
    // The check box and the two labels follow the choice; the ID and password fields are enabled
    // by chkSQLWindowClick, which is called last.
    for (QWidget *control : {static_cast<QWidget *>(chkSQLWindow),
                             static_cast<QWidget *>(lblUserID), static_cast<QWidget *>(lblPass)})
        control->setEnabled(specified);
    // Switching to the current user empties the typed credentials.
    if (!specified) {
        txtUserID->clear();
        txtPass->clear();
    }
    chkSQLWindowClick();
}

void TfrmLoader::chkSQLWindowClick()
{
    // The fields are editable only for a given user without Windows authentication.
    const bool typed = UserIDChoice() == 1 && !chkSQLWindow->isChecked();
    txtUserID->setEnabled(typed);
    txtPass->setEnabled(typed);
    // Windows authentication needs no typed credentials, so they are cleared.
    if (UserIDChoice() == 1 && chkSQLWindow->isChecked()) {
        txtUserID->clear();
        txtPass->clear();
    }
}

bool TfrmLoader::eventFilter(QObject *watched, QEvent *event)
{
    // Leaving either file field fills the same defaults as the browse buttons do.
    if (event->type() == QEvent::FocusOut) {
        if (watched == txtControlFile)
            txtControlFileExit();
        else if (watched == txtDataFile)
            txtDataFileExit();
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Enter in the available list and Delete in the selected list are consumed after the move,
        // so the list does not also handle them.
        if (watched == lstAll && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            btnInsClick();
            return true;
        }
        if (watched == lstSelect && key == Qt::Key_Delete) {
            btnDelClick();
            return true;
        }
    }
    // All other events go to the base class filter.
    return TdvToolForm::eventFilter(watched, event);
}

// --- Execute ---------------------------------------------------------------------------------

void TfrmLoader::btnExecClick()
{
    // Shows the warning, switches to the page that holds the control, focuses the control, and the
    // handler then returns.
    const auto warn = [this](const QString &text, QWidget *page, QWidget *control) {
        ShowMessageBox(text, MB_ICONWARNING);
        ShowPage(page);
        control->setFocus();
    };
    QWidget *page = pagLoader->currentWidget();
    // Export needs a folder, at least one selected object, a tool and at least one file kind,
    // followed by a confirmation whose default button is No.
    if (page == tabExport) {
        if (txtSaveDir->text().trimmed().isEmpty())
            return warn(QStringLiteral("保存先ディレクトリ名を入力して下さい。"), tabExport,
                        txtSaveDir);
        if (lstSelect->count() == 0)
            return warn(QStringLiteral("対象ファイルを選択して下さい。"), tabExport, lstAll);
        if (txtLoader->text().trimmed().isEmpty())
            return warn(QStringLiteral("使用ツールを指定して下さい。"), tabImport, txtLoader);
        // A run that would write nothing is refused before it starts.
        if (!chkCtlFile->isChecked() && !chkDataFile->isChecked())
            return warn(QStringLiteral("出力するファイルの種類を選択して下さい。"), tabExport,
                        chkCtlFile);
        if (ShowMessageBox(
                QStringLiteral("データベースの内容をファイルに書き込みます。よろしいですか？"),
                MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
            != IDYES)
            return;
        // The folder gets a trailing '/' in the field itself, and it is created together with any
        // missing parent folders before the run.
        QString folder = txtSaveDir->text().trimmed();
        if (!folder.endsWith(u'/'))
            txtSaveDir->setText(folder + u'/');
        QDir().mkpath(txtSaveDir->text());
        WriteSettings(false);
        RunExport();
    } else if (page == tabImport) {
        // An empty format field is allowed, because RunImport then uses -n, but a format file that
        // is entered must exist. The data file must be named and must exist.
        const QString format = txtControlFile->text().trimmed();
        if (!format.isEmpty() && !QFileInfo::exists(format))
            return warn(QStringLiteral("フォーマットファイルが見つかりません。"), tabImport,
                        txtControlFile);
        if (txtDataFile->text().trimmed().isEmpty())
            return warn(QStringLiteral("データファイル名を入力して下さい。"), tabImport,
                        txtDataFile);
        if (!QFileInfo::exists(txtDataFile->text().trimmed()))
            return warn(QStringLiteral("データファイルが見つかりません。"), tabImport, txtDataFile);
        if (txtLoader->text().trimmed().isEmpty())
            return warn(QStringLiteral("使用ツールを指定して下さい。"), tabImport, txtLoader);
        if (ShowMessageBox(
                QStringLiteral("ファイルの内容をデータベースに読み込みます。よろしいですか？"),
                MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
            != IDYES)
            return;
        WriteSettings(true);
        RunImport();
    }
}

TBcpLogin TfrmLoader::Login() const
{
    // A given user takes the typed ID and the trimmed password, or Windows authentication when it
    // is checked; otherwise the browser connection's own method and credentials are reused.
    if (UserIDChoice() == 1)
        return BcpLogin(chkSQLWindow->isChecked(), txtUserID->text(), txtPass->text().trimmed());
    TfrmObject *browser = Browser();
    // Without a connection, a default TBcpLogin is returned.
    if (!browser || !browser->DataModule)
        return {};
    const TdmSQLServer *dm = browser->DataModule;
    // The connection's own password, as it logged on with it.
    return BcpLogin(dm->Connection->WindowsAuth, dm->GetUserName(), dm->GetPassword());
}

QStringList TfrmLoader::CommonArguments() const
{
    // The switch values are the raw field texts, so an empty field passes an empty string; the
    // server switch is set only when a connection exists.
    TBcpSwitches switches;
    switches.BadFile = txtBadFile->text();
    switches.FirstRow = txtFirstRow->text();
    switches.LastRow = txtLastRow->text();
    switches.Errors = txtErrors->text();
    switches.Rows = txtRows->text();
    switches.PacketSize = txtBindSize->text();
    if (Browser() && Browser()->DataModule)
        switches.Server = BcpServerName(Browser()->DataModule->GetHostName());
    return BcpCommonArguments(switches);
}

void TfrmLoader::WriteCommandFile(const QStringList &lines)
{
    // The temp folder is created if it is missing. QSaveFile replaces BCP.PRM only on commit, and
    // an open failure returns without writing anything.
    QDir().mkpath(AppOption.TempDir);
    QSaveFile file(AppOption.TempDir + QStringLiteral("BCP.PRM"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return;
    for (const QString &line : lines)
        file.write(line.toLocal8Bit() + '\n');
    file.commit();
}

bool TfrmLoader::WriteFormatFile(const QString &entry, const QString &path, QString &why)
{
    // Reads the object's columns from its own database, then writes the format text; any failure
    // returns false and sets why to the reason.
    const QStringList parts = EntryParts(entry);
    TfrmObject *browser = Browser();
    if (parts.size() != 3 || !browser) {
        why = QStringLiteral("オブジェクトが見つかりません。");
        return false;
    }
    QList<TBcpColumn> columns;
    try {
        TWaitCursor wait;
        qryTable->close();
        qryTable->setParamCheck(false);
        qryTable->setSQL(browser->UseDatabaseSQL(parts[0])
                         + BcpColumnsSQL(parts[1], parts[2], browser->ServerVersion));
        qryTable->open();
        // The catalog columns 0 to 5 are read as name, type, maximum length, precision, scale and
        // nullable flag.
        while (!qryTable->eof()) {
            TBcpColumn column;
            column.Name = qryTable->field(0).asString();
            column.Type = qryTable->field(1).asString();
            column.MaxLength = qryTable->field(2).asInteger();
            column.Precision = qryTable->field(3).asInteger();
            column.Scale = qryTable->field(4).asInteger();
            column.Nullable = qryTable->field(5).asInteger() != 0;
            columns << column;
            qryTable->next();
        }
        qryTable->close();
    } catch (const Exception &e) {
        qryTable->close();
        why = e.message();
        return false;
    }
    // An object with no columns read counts as a failure.
    if (columns.isEmpty()) {
        why = QStringLiteral("列の情報を読み込めませんでした。");
        return false;
    }
    // The text is written as UTF-8, and QSaveFile replaces the target only on a successful commit,
    // so a failed write leaves any older file in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)
        || file.write(BcpFormatFile(columns, browser->ServerVersion).toUtf8()) < 0
        || !file.commit()) {
        why = file.errorString();
        return false;
    }
    return true;
}

void TfrmLoader::AddLogLine(const QString &line)
{
    // The memo scrolls to the last line and is repainted at once, so the output shows while a
    // foreground run is still going.
    txtLog->append(line + u'\n');
    // qMax keeps the row at 0 for an empty memo.
    const int last = qMax(txtLog->lines() - 1, 0);
    txtLog->setCursorPosition(last, 0);
    txtLog->ensureLineVisible(last);
    txtLog->repaint();
}

bool TfrmLoader::RunCommand(const QString &tool, const QStringList &arguments,
                            const TBcpLogin &login, bool &failed, int &exitCode,
                            const QString &logFile)
{
    // Returns false only when the tool could not be started. failed is set when the exit code is
    // non-zero or when BcpOutputFailed finds a failure in the collected output.
    ShowPage(tabLog);
    const QString command = BcpCommandText(tool, arguments);
    AddLogLine(command);
    QStringList output;
    exitCode = 0;
    // The login arguments follow the others, and the login's input text and the exitCode address
    // are passed so the runner can feed the tool and report its exit status.
    const bool started = RunConsoleCommand(tool, arguments + login.Arguments,
                                           [&](const QString &line) {
                                               output << line;
                                               AddLogLine(line);
                                           },
                                           {login.Input, &exitCode});
    if (!started)
        return false;
    if (!logFile.isEmpty()) {
        // What the utility wrote into its log file, then what it said on its error channel.
        const QStringList lines = ReadLines(logFile);
        // The log file lines are also checked for failure; with command C, log line L1 and output
        // O1, the memo reads C, L1, O1.
        output = lines + output;
        txtLog->setText((QStringList{command} + output).join(u'\n') + u'\n');
    }
    failed = exitCode != 0 || BcpOutputFailed(output);
    return true;
}

void TfrmLoader::ReportFailure(const QString &command, int exitCode)
{
    // The exit code fills the %1 placeholder, and the full command follows on the next line.
    ShowMessageBox(QStringLiteral("次のコマンドが失敗しました。(終了コード %1)\r\n").arg(exitCode)
                       + command,
                   MB_ICONWARNING);
}

void TfrmLoader::WriteLogFile()
{
    // Saves the memo lines to the log file named in the options; an empty name or an open failure
    // writes nothing.
    const QString path = txtLogFile->text().trimmed();
    if (path.isEmpty())
        return;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return;
    for (const QString &line : LogLines())
        file.write(line.toLocal8Bit() + '\n');
    file.commit();
}

void TfrmLoader::RunExport()
{
    txtLog->clear();
    const QString tool = txtLoader->text().trimmed();
    const QString folder = WithDelimiter(txtSaveDir->text().trimmed());
    const bool background = chkBackground->isChecked();
    // The login and the common switches are computed once and reused for every object.
    const TBcpLogin login = Login();
    const QStringList common = CommonArguments();
    QStringList entries;
    for (int i = 0; i < lstSelect->count(); ++i)
        entries << lstSelect->item(i)->text();

    // Pass 1: the format files, from the catalog.
    if (chkCtlFile->isChecked()) {
        // Foreground runs show the log page while the format files are written.
        if (!background)
            ShowPage(tabLog);
        for (const QString &entry : entries) {
            const QString path = folder + BcpFileName(entry) + QStringLiteral(".fmt");
            QString why;
            // The first format file that fails ends the whole export, before any data file is
            // copied.
            if (!WriteFormatFile(entry, path, why)) {
                AddLogLine(why);
                ShowMessageBox(QStringLiteral("フォーマットファイルを作成できませんでした。\r\n")
                                   + path + QStringLiteral("\r\n") + why,
                               MB_ICONWARNING);
                return;
            }
            AddLogLine(QStringLiteral("フォーマットファイルを作成しました。 ") + path);
        }
    }

    // Pass 2: the data files.
    QStringList lines;
    if (chkDataFile->isChecked()) {
        for (const QString &entry : entries) {
            const QString base = folder + BcpFileName(entry);
            // The arguments are the object, "out" and the data path, then either the format file
            // just written or -n when no format files are made.
            QStringList arguments{ObjectArgument(entry), QStringLiteral("out"),
                                  base + QStringLiteral(".dat")};
            if (chkCtlFile->isChecked())
                arguments << QStringLiteral("-f") << base + QStringLiteral(".fmt");
            else
                arguments << QStringLiteral("-n");
            arguments += common;
            const QString command = BcpCommandText(tool, arguments);
            // The command file is rewritten after each command and holds every command issued so
            // far.
            lines << command;
            WriteCommandFile(lines);
            // Background commands start detached and the loop moves on without waiting; the first
            // one that fails to start stops the remaining objects.
            if (background) {
                if (!StartDetachedCommand(tool, arguments + login.Arguments, login.Input)) {
                    ShowMessageBox(tool + QStringLiteral(" の実行に失敗しました。"),
                                   MB_ICONWARNING);
                    return;
                }
                continue;
            }
            bool failed = false;
            int exitCode = 0;
            if (!RunCommand(tool, arguments, login, failed, exitCode)) {
                ShowMessageBox(tool + QStringLiteral(" の実行に失敗しました。"), MB_ICONWARNING);
                return;
            }
            // A failed foreground command ends the export without writing the log file.
            if (failed) {
                ReportFailure(command, exitCode);
                return;
            }
        }
    }
    // A background export writes no log file, since no output was captured.
    if (background) {
        ShowMessageBox(StartedMessage, MB_ICONINFORMATION);
        return;
    }
    WriteLogFile();
    ShowMessageBox(DoneMessage, MB_ICONINFORMATION);
}

void TfrmLoader::RunImport()
{
    const QString tool = txtLoader->text().trimmed();
    const QString format = txtControlFile->text().trimmed();
    const QString data = txtDataFile->text().trimmed();
    const QString log = txtLogFile->text().trimmed();
    QStringList arguments;
    // The object, "in" and the data file come first; btnExecClick has already required that a data
    // file exists.
    if (!data.isEmpty())
        arguments << ObjectArgument(cmbObject->currentText()) << QStringLiteral("in") << data;
    if (format.isEmpty())
        arguments << QStringLiteral("-n");
    else
        arguments << QStringLiteral("-f") << format;
    // -o sends the tool's own output to the log file, which RunCommand reads back afterwards.
    if (!log.isEmpty())
        arguments << QStringLiteral("-o") << log;
    arguments += CommonArguments();
    const QString command = BcpCommandText(tool, arguments);
    // The command file holds only this command.
    WriteCommandFile({command});
    const TBcpLogin login = Login();
    txtLog->clear();
    if (chkBackground->isChecked()) {
        if (!StartDetachedCommand(tool, arguments + login.Arguments, login.Input)) {
            ShowMessageBox(tool + QStringLiteral(" の実行に失敗しました。"), MB_ICONWARNING);
            return;
        }
        ShowMessageBox(StartedMessage, MB_ICONINFORMATION);
        return;
    }
    bool failed = false;
    int exitCode = 0;
    // The log path is passed so that its contents join both the memo and the failure check.
    if (!RunCommand(tool, arguments, login, failed, exitCode, log)) {
        ShowMessageBox(tool + QStringLiteral(" の実行に失敗しました。"), MB_ICONWARNING);
        return;
    }
    if (failed) {
        ReportFailure(command, exitCode);
        return;
    }
    ShowMessageBox(DoneMessage, MB_ICONINFORMATION);
}
