/*
 * Runs script files against a database connection from a window that holds a run list. Files reach
 * the list from a folder browser, from drag and drop and from the keyboard. actExecExecute asks
 * for two options and sends the chosen database's use statement, then calls RunScriptFile for each
 * row. RunScriptFile splits a file into batches at go lines and passes each batch to ExecuteBatch,
 * which runs it through the single shared query qryExec and logs the outcome in txtLog through
 * AddLog. m_running blocks a second run and closing while a run is underway, and m_errorCount
 * totals the failed batches for the closing message. CreateActions must come before
 * CreateControls, because the buttons take or copy the actions.
 */
#include "fexecscript.h"

#include "sqlwindowparts.h"

#include "controls/dvhelp.h"
#include "controls/dvmemo.h"
#include "controls/dvstatusbar.h"
#include "core/dsqlserver.h"
#include "core/dvescape.h"
#include "core/dvglobals.h"
#include "core/dvmsgbox.h"
#include "core/dvoptions.h"
#include "core/dvparse.h"
#include "core/dvregistry.h"
#include "core/dvtext.h"
#include "core/dvwaitcursor.h"
#include "mainwin/fddlexec.h"
#include "mainwin/fmain.h"
#include "mainwin/fobject.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QStandardPaths>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Registry key under which LoadLayout and SaveLayout keep the frame size and the two splitter
// sizes.
const QString kLayoutKey = QStringLiteral("\\Software\\Korvane\\DVSR\\GUI\\EXECSCRIPT");
// Size of the window when first placed, whether inside the main window or standalone.
constexpr int kDesignWidth = 720;
constexpr int kDesignHeight = 540;
// Floors for the header height and run-list width, used by the splitters and again by FirstShow
// when it restores saved sizes.
constexpr int kMinHeader = 30;
constexpr int kMinList = 30;
// Per-item flag in lstScript. It is reset at the start of each run and set only when every batch
// of that file succeeded; the flag picks the rows removed afterwards.
constexpr int kCompletedRole = Qt::UserRole + 1;
constexpr int kErrorMark = 2;           // the row mark of a failed batch's line
const QColor kHeaderColour(0, 0, 0xFF); // the line attribute $FF0000: blue

// The file list of the folder browser with Japanese column captions and texts.
class TScriptFileModel : public QFileSystemModel
{
public:
    using QFileSystemModel::QFileSystemModel;

    // Replaces the four standard column captions with fixed ones and makes a first click on a
    // column sort ascending.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
            static const char *const captions[] = {"名前", "サイズ", "種類", "更新日時"};
            // Sections beyond the fourth fall through to the base captions.
            if (section >= 0 && section < 4)
                return QString::fromUtf8(captions[section]);
        }
        // A column clicked for the first time sorts ascending; further clicks alternate.
        if (orientation == Qt::Horizontal && role == Qt::InitialSortOrderRole)
            return int(Qt::AscendingOrder);
        return QFileSystemModel::headerData(section, orientation, role);
    }

    // Only display text of the size, type and date columns is rewritten; names, icons and every
    // other role come from the base model.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || index.column() == 0)
            return QFileSystemModel::data(index, role);
        const QFileInfo info = fileInfo(index);
        switch (index.column()) {
        case 1:
            if (info.isDir())
                return QString();
            // Sizes are rounded up to whole kilobytes with locale digit grouping. For example 1
            // byte shows as 1 KB, 1025 bytes as 2 KB and an empty file as 0 KB.
            return QStringLiteral("%L1 KB").arg((info.size() + 1023) / 1024);
        case 2:
            if (info.isDir())
                return QStringLiteral("ファイル フォルダー");
            // The type is the upper-cased suffix plus a fixed word, so "a.sql" shows "SQL ファイル",
            // and a file without a suffix gets the word alone.
            return info.suffix().isEmpty() ? QStringLiteral("ファイル")
                                           : info.suffix().toUpper() + QStringLiteral(" ファイル");
        case 3:
            return info.lastModified().toString(QStringLiteral("yyyy/MM/dd HH:mm"));
        default:
            return QFileSystemModel::data(index, role);
        }
    }
};

// The desktop folder, or the home folder where there is none.
QString DesktopFolder()
{
    // Falls back to home when the platform reports no desktop or the reported path is not an
    // existing folder.
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return !desktop.isEmpty() && QFileInfo(desktop).isDir() ? desktop : QDir::homePath();
}

} // namespace

TfrmExecScript *TfrmExecScript::ShowForm(TfrmObject *browser)
{
    // Without an object list window there is no connection to run on, so the command is aborted
    // silently.
    if (!browser)
        throw EAbort();
    auto *form = new TfrmExecScript(browser);
    form->ShowInFront();
    return form;
}

// Parent is the main window, not the browser, so the runner outlives the object list window that
// opened it.
TfrmExecScript::TfrmExecScript(TfrmObject *browser)
    : TdvForm(frmMain)
{
    setObjectName(QStringLiteral("frmExecScript"));
    setWindowTitle(QStringLiteral("スクリプト実行"));
    SetHelpContext(this, 30200);
    // Actions first: CreateControls copies actSelect's texts into btnSelect and hands the other
    // actions to the tool bar.
    CreateActions();
    CreateControls();
    if (frmMain)
        PlaceInMainWindow(kDesignWidth, kDesignHeight);
    else
        resize(kDesignWidth, kDesignHeight);
    Setup();
    TfrmDDLExec::ShowPlainLog(txtLog);

    CreateTaskButton();
    // Initial caption is built from the opening browser's connection; cmbDBNameChange below
    // replaces it with the browser's own caption format.
    if (TdmSQLServer *dm = browser->DataModule) {
        const QString connection = dm->GetUserName() + QStringLiteral(" @ ") + dm->GetHostName()
                                   + u'.' + dm->GetDataBase();
        setWindowTitle(QStringLiteral("スクリプト実行 - ") + connection);
        SetTaskCaption(connection);
    }
    UpdateIcon(11);
    setAcceptDrops(true);

    // Fills the connection combo and then applies its current entry, which binds qryExec to that
    // connection and fills the database combo.
    FillConnectionCombo(cmbDBName, browser);
    cmbDBNameChange();
    // The folder of the last run; else, as the shell's folder box starts, the desktop.
    if (AppOption.ScrExecDir.isEmpty() || !SetFolder(AppOption.ScrExecDir))
        SetFolder(DesktopFolder());
    CreateMenu();
    UpdateActions();
}

TfrmExecScript::~TfrmExecScript() = default;

void TfrmExecScript::CreateActions()
{
    // Each hint is split at '|': the part before it becomes the tooltip and the rest the status
    // tip. A hint without '|' serves as both. For "実行|選択した…" the tooltip is "実行". An image of -1
    // leaves the action without an icon.
    const auto makeAction
        = [this](const char *name, const QString &caption, const QString &hint, int image) {
              auto *action = new QAction(caption, this);
              action->setObjectName(QString::fromLatin1(name));
              if (image >= 0)
                  action->setIcon(TfrmMain::imgMain(image));
              action->setToolTip(hint.section(u'|', 0, 0));
              action->setStatusTip(hint.contains(u'|') ? hint.section(u'|', 1) : hint);
              addAction(action);
              return action;
          };
    actExec = makeAction("actExec", QStringLiteral("実行(&E)"),
                         QStringLiteral("実行|選択したスクリプトファイルを実行します。"), 28);
    actSelect
        = makeAction("actSelect", QStringLiteral("≪"),
                     QStringLiteral("選択|選択中のスクリプトを実行予定リストに追加します。"), -1);
    actUp = makeAction("actUp", QStringLiteral("上に移動"),
                       QStringLiteral("上に移動|選択したスクリプトファイルを上に移動します。"), 62);
    actDown
        = makeAction("actDown", QStringLiteral("下に移動"),
                     QStringLiteral("下に移動|選択したスクリプトファイルを下に移動します。"), 63);
    actDelete = makeAction(
        "actDelete", QStringLiteral("削除"),
        QStringLiteral("削除|選択したスクリプトファイルを実行予定リストより削除します。"), 26);
    actExit = makeAction("actExit", QStringLiteral("終了(&X)"),
                         QStringLiteral("終了|画面を閉じます。"), 42);
    connect(actExec, &QAction::triggered, this, [this] { actExecExecute(); });
    connect(actSelect, &QAction::triggered, this, [this] { actSelectExecute(); });
    connect(actUp, &QAction::triggered, this, [this] { actUpExecute(); });
    connect(actDown, &QAction::triggered, this, [this] { actDownExecute(); });
    connect(actDelete, &QAction::triggered, this, [this] { actDeleteExecute(); });
    // Closes the frame rather than the form, so OnCloseQuery can refuse while a run is underway.
    connect(actExit, &QAction::triggered, this, [this] { Frame()->close(); });
}

void TfrmExecScript::CreateControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The tool bar: the commands, the list buttons, the connection and the database.
    tolCmd = CreateCommandBar();
    btnExec = AddCommandButton(tolCmd, "btnExec", actExec);
    btnExec->setToolTip(QStringLiteral("選択したスクリプトファイルを実行します。"));
    btnExit = AddCommandButton(tolCmd, "btnExit", actExit);
    btnExit->setToolTip(QStringLiteral("画面を閉じます。"));
    tolCmd->addSeparator();
    // List buttons show text beside the icon and take no focus, so clicking them keeps the
    // selection in lstScript that the actions work on.
    const auto smallButton = [this](const char *name, QAction *action) {
        auto *button = new QToolButton(tolCmd);
        button->setObjectName(QString::fromLatin1(name));
        button->setDefaultAction(action);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        tolCmd->addWidget(button);
        return button;
    };
    btnUp = smallButton("btnUp", actUp);
    btnDown = smallButton("btnDown", actDown);
    btnDel = smallButton("btnDel", actDelete);
    layout->addWidget(tolCmd);
    pnlName = AddConnectionRow(layout, this, "cmbDBName", cmbDBName, cmbDatabase);
    connect(cmbDBName, &QComboBox::activated, this, [this] { cmbDBNameChange(); });

    spl1 = new QSplitter(Qt::Vertical, this);
    spl1->setObjectName(QStringLiteral("spl1"));
    spl1->setChildrenCollapsible(false);
    pnlHeader = new QWidget(spl1);
    pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
    pnlHeader->setMinimumHeight(kMinHeader);
    auto *headerLayout = new QHBoxLayout(pnlHeader);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    spl2 = new QSplitter(Qt::Horizontal, pnlHeader);
    spl2->setObjectName(QStringLiteral("spl2"));
    spl2->setChildrenCollapsible(false);
    headerLayout->addWidget(spl2);

    // The run list.
    lstScript = new QListWidget(spl2);
    lstScript->setObjectName(QStringLiteral("lstScript"));
    lstScript->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstScript->setMinimumWidth(kMinList);
    lstScript->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Event filter catches Enter and Delete for the run list; see eventFilter.
    lstScript->installEventFilter(this);
    connect(lstScript, &QListWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    connect(lstScript, &QListWidget::itemDoubleClicked, this, [this] { lstScriptDblClick(); });

    // The folder browser: the add button, the folder and its files.
    pnlFile = new QWidget(spl2);
    pnlFile->setObjectName(QStringLiteral("pnlFile"));
    auto *fileLayout = new QHBoxLayout(pnlFile);
    fileLayout->setContentsMargins(2, 0, 2, 2);
    fileLayout->setSpacing(2);
    // A push button cannot take a default action, so this one copies actSelect's texts, triggers
    // it on click and follows its enabled state through the changed signal.
    btnSelect = new QPushButton(pnlFile);
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    btnSelect->setText(actSelect->text());
    btnSelect->setToolTip(actSelect->toolTip());
    btnSelect->setStatusTip(actSelect->statusTip());
    btnSelect->setFixedWidth(28);
    btnSelect->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    connect(btnSelect, &QPushButton::clicked, actSelect, &QAction::trigger);
    connect(actSelect, &QAction::changed, btnSelect,
            [this] { btnSelect->setEnabled(actSelect->isEnabled()); });
    fileLayout->addWidget(btnSelect);
    auto *browse = new QVBoxLayout;
    browse->setContentsMargins(0, 0, 0, 0);
    browse->setSpacing(2);
    auto *label = new QLabel(QStringLiteral("ファイルの場所"), pnlFile);
    label->setObjectName(QStringLiteral("lblFolder"));
    browse->addWidget(label);
    cmbFolder = new QComboBox(pnlFile);
    cmbFolder->setObjectName(QStringLiteral("cmbFolder"));
    cmbFolder->setMaxVisibleItems(20);
    cmbFolder->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    connect(cmbFolder, &QComboBox::activated, this,
            [this](int index) { SetFolder(cmbFolder->itemData(index).toString()); });
    browse->addWidget(cmbFolder);
    FileModel = new TScriptFileModel(this);
    FileModel->setObjectName(QStringLiteral("FileModel"));
    // Folders are listed so a double click or Enter can enter them; "." and ".." are left out and
    // upward moves go through cmbFolder.
    FileModel->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    FileModel->setReadOnly(true);
    lstFile = new QTreeView(pnlFile);
    lstFile->setObjectName(QStringLiteral("lstFile"));
    lstFile->setModel(FileModel);
    lstFile->setRootIsDecorated(false);
    lstFile->setItemsExpandable(false);
    lstFile->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstFile->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstFile->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstFile->setSortingEnabled(true);
    lstFile->sortByColumn(0, Qt::AscendingOrder);
    lstFile->header()->setSortIndicatorShown(true);
    lstFile->header()->resizeSection(0, 180);
    lstFile->installEventFilter(this);
    connect(lstFile, &QTreeView::doubleClicked, this, [this] { lstFileDblClick(); });
    connect(lstFile->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { UpdateActions(); });
    browse->addWidget(lstFile, 1);
    fileLayout->addLayout(browse, 1);
    spl2->setStretchFactor(0, 1);
    spl2->setStretchFactor(1, 1);

    // The log: plain text, read-only; the caret's place in the status bar.
    txtLog = new TdvMemo(spl1);
    txtLog->setObjectName(QStringLiteral("txtLog"));
    txtLog->setReadOnly(true);
    // Background marker that ExecuteBatch puts on the error heading of each failed batch.
    txtLog->markerDefine(QsciScintilla::Background, kErrorMark);
    txtLog->setMarkerBackgroundColor(QColor(0xFF, 0xD8, 0xD8), kErrorMark);
    connect(txtLog, &QsciScintilla::cursorPositionChanged, this, [this] { ShowCaret(); });
    spl1->setStretchFactor(1, 1);
    layout->addWidget(spl1, 1);

    qryExec = CreateQuery("qryExec");
    qryExec->setParamCheck(false);

    // m_folder is still empty here, so the combo holds only the desktop and home entries until
    // SetFolder runs.
    FillFolderCombo();
}

void TfrmExecScript::CreateMenu()
{
    mnuScript = new QMenu(QStringLiteral("スクリプト実行(&O)"));
    mnuScript->setObjectName(QStringLiteral("mnuScript"));
    mnuScript->addAction(actExec);
    MergeMenu(mnuScript);
}

void TfrmExecScript::UpdateActions()
{
    // Exec needs a non-empty list and no run underway. Up and down need exactly one selected row,
    // and delete needs at least one.
    actExec->setEnabled(lstScript->count() > 0 && !m_running);
    const int selected = int(lstScript->selectedItems().size());
    actUp->setEnabled(selected == 1);
    actDown->setEnabled(selected == 1);
    actDelete->setEnabled(selected > 0);
    bool files = false;
    // Add is enabled only when the file-browser selection contains at least one file; folders
    // alone do not count.
    for (const QModelIndex &index : lstFile->selectionModel()->selectedRows())
        files = files || !FileModel->isDir(index);
    actSelect->setEnabled(files);
}

void TfrmExecScript::ShowCaret()
{
    // Caret position is shown 1-based as "line: column" in the main status bar, and only while the
    // log has focus.
    if (!frmMain || !txtLog->hasFocus())
        return;
    int line = 0, index = 0;
    txtLog->getCursorPosition(&line, &index);
    frmMain->stsMain->SetPanelText(0, QStringLiteral("%1: %2").arg(line + 1).arg(index + 1));
}

// ---------------------------------------------------------------- connection

void TfrmExecScript::cmbDBNameChange()
{
    const int index = cmbDBName->currentIndex();
    if (index < 0)
        return;
    // Each combo entry carries its object list window as item data; an entry without one, or
    // without a data module, changes nothing.
    auto *browser = qobject_cast<TfrmObject *>(cmbDBName->itemData(index).value<QObject *>());
    if (!browser || !browser->DataModule)
        return;
    SetBrowser(browser);
    // Closes the query before it is moved to the new connection.
    qryExec->close();
    qryExec->setConnection(browser->DataModule->Connection);
    FillDatabaseCombo(cmbDatabase, browser);
    const QString caption = browser->MakeConnCaption(QString(), QString(), true);
    setWindowTitle(QStringLiteral("スクリプト実行 - ") + caption);
    SetTaskCaption(caption);
    cmbDBName->setToolTip(cmbDBName->currentText());
}

void TfrmExecScript::DBChange(QObject *sender)
{
    Q_UNUSED(sender);
    // The window closes itself when its connection is no longer in the refilled list or no browser
    // remains.
    if (!RefillConnectionCombo(cmbDBName, Browser()) || !Browser())
        Frame()->close();
}

// ---------------------------------------------------------------- the list

QStringList TfrmExecScript::Scripts() const
{
    QStringList files;
    for (int i = 0; i < lstScript->count(); ++i)
        files << lstScript->item(i)->text();
    return files;
}

void TfrmExecScript::AddScripts(QStringList files)
{
    // Only the incoming batch is sorted. It is appended after the existing rows, so the whole list
    // keeps its earlier order, and duplicates are not filtered.
    std::sort(files.begin(), files.end());
    for (const QString &file : std::as_const(files))
        lstScript->addItem(QDir::toNativeSeparators(file));
    UpdateActions();
}

bool TfrmExecScript::SetFolder(const QString &folder)
{
    const QFileInfo info(folder);
    // An empty or missing path returns false and leaves the shown folder as it was.
    if (folder.isEmpty() || !info.isDir())
        return false;
    // Stored as an absolute, cleaned path, because FillFolderCombo compares each step of its
    // parent chain with the desktop and home paths.
    m_folder = QDir::cleanPath(info.absoluteFilePath());
    FileModel->setRootPath(m_folder);
    lstFile->setRootIndex(FileModel->index(m_folder));
    lstFile->clearSelection();
    FillFolderCombo();
    UpdateActions();
    return true;
}

void TfrmExecScript::FillFolderCombo()
{
    // The desktop at the root, then the chain of folders down to the one shown.
    const QSignalBlocker blocker(cmbFolder);
    // Rebuilt from scratch on every folder change, with signals blocked meanwhile.
    cmbFolder->clear();
    const QString desktop = DesktopFolder();
    cmbFolder->addItem(TfrmMain::imgMain(1), QStringLiteral("デスクトップ"), desktop);
    const QString home = QDir::homePath();
    if (home != desktop)
        cmbFolder->addItem(QStringLiteral("  ") + QDir::toNativeSeparators(home), home);
    QStringList chain;
    if (!m_folder.isEmpty()) {
        // Walks up to the root, building the chain root first.
        QDir dir(m_folder);
        chain.prepend(dir.absolutePath());
        while (dir.cdUp())
            chain.prepend(dir.absolutePath());
    }
    int current = 0;
    // Example: desktop /h/u/Desktop, home /h/u, folder /h/u/src. The chain /, /h, /h/u, /h/u/src
    // gives entries 0 desktop, 1 home, 2 "/", 3 "/h", and 4 "/h/u/src" indented by 8, which
    // becomes current. /h/u is skipped because it is already entry 1.
    for (int i = 0; i < chain.size(); ++i) {
        const QString &path = chain.at(i);
        if (path == desktop) {
            // The desktop becomes current only when it is the shown folder itself; otherwise
            // current keeps its value.
            current = i + 1 == chain.size() ? 0 : current;
            continue;
        }
        if (path == home && home != desktop) {
            if (i + 1 == chain.size())
                current = 1;
            continue;
        }
        // Indent grows by two spaces per depth, counted from the root of the chain.
        cmbFolder->addItem(QString(2 + 2 * i, u' ') + QDir::toNativeSeparators(path), path);
        if (i + 1 == chain.size())
            current = cmbFolder->count() - 1;
    }
    cmbFolder->setCurrentIndex(current);
}

void TfrmExecScript::actSelectExecute()
{
    QStringList files;
    // Folders in the selection are skipped; only files are added.
    for (const QModelIndex &index : lstFile->selectionModel()->selectedRows())
        if (!FileModel->isDir(index))
            files << FileModel->filePath(index);
    if (!files.isEmpty())
        AddScripts(files);
}

void TfrmExecScript::MoveSelected(int step)
{
    const QList<QListWidgetItem *> selected = lstScript->selectedItems();
    // A move of several rows at once is refused with a warning rather than applied partly.
    if (selected.size() > 1) {
        ShowMessageBox(
            QStringLiteral("同時に複数行を移動する事は出来ません。１行だけ選択して下さい。"),
            MB_ICONWARNING);
        return;
    }
    if (selected.isEmpty())
        return;
    const int row = lstScript->row(selected.first());
    // Moving the top row up or the bottom row down does nothing.
    if (row + step < 0 || row + step >= lstScript->count())
        return;
    QListWidgetItem *item = lstScript->takeItem(row);
    lstScript->insertItem(row + step, item);
    // The moved item is made current and selected again, so up and down stay enabled and a
    // repeated click moves it further.
    lstScript->setCurrentItem(item);
    item->setSelected(true);
}

void TfrmExecScript::actUpExecute()
{
    MoveSelected(-1);
}

void TfrmExecScript::actDownExecute()
{
    MoveSelected(1);
}

void TfrmExecScript::actDeleteExecute()
{
    // Runs from the end so that removing a row does not shift the rows still to be checked.
    for (int i = lstScript->count() - 1; i >= 0; --i)
        if (lstScript->item(i)->isSelected())
            delete lstScript->takeItem(i);
    UpdateActions();
}

void TfrmExecScript::lstScriptDblClick()
{
    // Each selected file is opened with the desktop's default handler for its type, not run.
    for (QListWidgetItem *item : lstScript->selectedItems())
        QDesktopServices::openUrl(QUrl::fromLocalFile(QDir::fromNativeSeparators(item->text())));
}

void TfrmExecScript::lstFileDblClick()
{
    const QModelIndex index = lstFile->currentIndex();
    if (!index.isValid())
        return;
    // A folder opens; a file joins the run list.
    if (FileModel->isDir(index))
        SetFolder(FileModel->filePath(index));
    else
        actSelectExecute();
}

bool TfrmExecScript::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        // Returning true consumes the key, so the list's own handling of Enter and Delete does not
        // also run.
        if (watched == lstScript && enter) {
            lstScriptDblClick();
            return true;
        }
        if (watched == lstScript && key == Qt::Key_Delete) {
            actDeleteExecute();
            return true;
        }
        if (watched == lstFile && enter) {
            const QModelIndexList rows = lstFile->selectionModel()->selectedRows();
            // Enter on a single selected folder opens it. Any other selection adds its files, and
            // folders among them are ignored.
            if (rows.size() == 1 && FileModel->isDir(rows.first()))
                SetFolder(FileModel->filePath(rows.first()));
            else
                actSelectExecute();
            return true;
        }
    }
    return TdvForm::eventFilter(watched, event);
}

void TfrmExecScript::dragEnterEvent(QDragEnterEvent *event)
{
    // Any drag carrying URLs is accepted here; dropEvent filters them.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TfrmExecScript::dropEvent(QDropEvent *event)
{
    QStringList files;
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile())
            files << url.toLocalFile().left(255);
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    AddScripts(files);
}

// ---------------------------------------------------------------- the run

void TfrmExecScript::AddLog(const QStringList &lines)
{
    // A newline goes before new text only when the log already has content, so the first entry
    // starts at line one.
    const bool empty = txtLog->text().isEmpty();
    QString text = lines.join(u'\n');
    if (!empty)
        text.prepend(u'\n');
    txtLog->append(text);
    // Leaves the caret on the last line, which ExecuteBatch relies on to mark the line just
    // written.
    const int last = txtLog->lines() - 1;
    txtLog->setFocus();
    txtLog->setCursorPosition(last, 0);
    txtLog->ensureLineVisible(last);
}

QStringList TfrmExecScript::BatchExcerpt(const QStringList &batch)
{
    if (batch.size() <= 4)
        return batch;
    return batch.mid(0, 3) + QStringList{QStringLiteral("  -- (中略) --"), batch.constLast()};
}

bool TfrmExecScript::ExecuteBatch(const QStringList &batch)
{
    QStringList lines = batch;
    DropRemarkLines(lines);
    // A batch that is blank once remarks are dropped, such as the one between two consecutive go
    // lines, counts as success and writes nothing to the log.
    if (TrimBlanks(lines.join(QStringLiteral("\r\n"))).isEmpty())
        return true;
    try {
        qryExec->close();
        qryExec->setSQL(lines.join(QStringLiteral("\r\n")));
        qryExec->execSQL();
        qryExec->close();
        AddLog({QStringLiteral("《正常終了》")});
        return true;
    } catch (const EAbort &) {
        // An abort, such as Escape cancelling a running statement, is passed up to end the whole
        // run rather than counting as a failed batch.
        throw;
    } catch (const Exception &error) {
        qryExec->close();
        ++m_errorCount;
        AddLog({QStringLiteral("《エラー》")});
        // The marker goes on the error heading just written, which AddLog left as the last line.
        const int mark = txtLog->lines() - 1;
        txtLog->markerAdd(mark, kErrorMark);
        // The log shows the batch after remark dropping, followed by the server's message split
        // into lines.
        AddLog(BatchExcerpt(lines) + SplitTextLines(error.message()));
        return false;
    }
}

TfrmExecScript::TRunOutcome TfrmExecScript::RunScriptFile(int index, int total)
{
    QListWidgetItem *item = lstScript->item(index);
    const QString file = item->text();
    // An unreadable file raises here: it ends the run.
    const QStringList lines = ReadScriptFileLines(QDir::fromNativeSeparators(file));
    // An empty line is written before the file heading, and the heading alone is coloured.
    AddLog({QString(), QStringLiteral("スクリプト実行 [ ") + file + QStringLiteral(" ]")});
    PaintLineText(txtLog, txtLog->lines() - 1, kHeaderColour);
    bool failed = false;
    QStringList batch;
    for (const QString &line : lines) {
        // Escape is checked before each line, so an interrupted file neither runs its remaining
        // batches nor counts as completed.
        if (EscapePressed())
            return roInterrupted;
        // Progress shows the file number out of the total; it is refreshed on every line.
        if (frmMain)
            frmMain->ShowProgress(index + 1, total);
        // The go line itself is never part of a batch; it only ends the batch collected so far.
        if (!IsGoLine(line)) {
            batch << line;
            continue;
        }
        if (!ExecuteBatch(batch)) {
            failed = true;
            if (AppOption.ScriptErrStop)
                return roStopped;
        }
        batch.clear();
    }
    // What remains after the last line is the file's last batch.
    if (!ExecuteBatch(batch)) {
        if (AppOption.ScriptErrStop)
            return roStopped;
        failed = true;
    }
    if (failed)
        return roFailed;
    // Only a file whose every batch succeeded is flagged, and only flagged rows are removed when
    // ScriptCompDel is on.
    item->setData(kCompletedRole, true);
    return roCompleted;
}

void TfrmExecScript::actExecExecute()
{
    // A second trigger during a run, or an empty list, does nothing.
    if (m_running || lstScript->count() == 0)
        return;
    // 1. The question with the two options.
    bool compDel = AppOption.ScriptCompDel;
    bool errStop = AppOption.ScriptErrStop;
    const int answer = MessageDlgWithChecks(
        QStringLiteral("スクリプトを実行しますか？"), MB_YESNO | MB_ICONQUESTION,
        {{QStringLiteral("正常終了したスクリプトをリストから削除する"), &compDel},
         {QStringLiteral("エラーが発生した時点で処理を中断する"), &errStop}});
    // The two check boxes are stored even when the answer is No.
    AppOption.ScriptCompDel = compDel;
    AppOption.ScriptErrStop = errStop;
    if (answer != IDYES)
        return;
    TfrmObject *browser = Browser();
    if (!browser || !browser->DataModule)
        return;

    m_running = true;
    UpdateActions();
    // Guard clears m_running on every exit, including an exception from the use statement below.
    const auto running = qScopeGuard([this] {
        m_running = false;
        UpdateActions();
    });
    m_errorCount = 0;
    QString readError;
    {
        TWaitCursor wait;
        // 2. The chosen database; a refused "use" ends the command before any file.
        const QString use = browser->UseDatabaseSQL(cmbDatabase->currentText());
        if (!use.isEmpty()) {
            // Query is emptied after the use statement, whether or not it ran. An error from
            // execSQL leaves this method before the log is cleared.
            const auto cleared = qScopeGuard([this] {
                qryExec->close();
                qryExec->setSQL(QString());
            });
            qryExec->close();
            qryExec->setSQL(use);
            qryExec->execSQL();
        }
        txtLog->clear();
        // Completion flags from an earlier run are reset so that only this run decides which rows
        // are removed.
        for (int i = 0; i < lstScript->count(); ++i)
            lstScript->item(i)->setData(kCompletedRole, false);

        // 3. The files in list order. The run ends at an unreadable file (an error too), at
        // the error stop and at Escape, also when Escape cancelled a running statement.
        const TdvEscapeWatch watch;
        const int total = lstScript->count();
        try {
            for (int i = 0; i < total; ++i) {
                const TRunOutcome outcome = RunScriptFile(i, total);
                // A failed file without the error stop moves on to the next file; only a stop or
                // an interrupt ends the loop.
                if (outcome == roStopped || outcome == roInterrupted)
                    break;
            }
        } catch (const EAbort &) {
        } catch (const Exception &error) {
            ++m_errorCount;
            // A file that cannot be read ends the run. It is counted as an error, and its message
            // is thrown again only after the closing message.
            readError = error.message();
        }
    }

    // 5. The end of the run.
    if (frmMain)
        frmMain->ShowObjectCount();
    // Rows are removed from the end so indexes stay valid.
    if (AppOption.ScriptCompDel)
        for (int i = lstScript->count() - 1; i >= 0; --i)
            if (lstScript->item(i)->data(kCompletedRole).toBool())
                delete lstScript->takeItem(i);
    QString message = QStringLiteral("スクリプトの実行を終了しました。");
    if (m_errorCount > 0)
        message += QStringLiteral("\r\n( %1個のエラーが発生しました )").arg(m_errorCount);
    ShowMessageBox(message, MB_ICONINFORMATION);
    // Stores the folder shown now, which the constructor opens next time.
    AppOption.ScrExecDir = m_folder;
    if (!readError.isEmpty())
        throw Exception(readError);
}

// ---------------------------------------------------------------- layout

void TfrmExecScript::LoadLayout()
{
    if (!AppRegistry->OpenKey(kLayoutKey, true))
        return;
    LoadFrameSize();
    // -1 means no saved size, and FirstShow then uses half the window.
    m_headerHeight = AppRegistry->ReadIntegerDef(QStringLiteral("HeaderHeight"), -1);
    m_listWidth = AppRegistry->ReadIntegerDef(QStringLiteral("ListWidth"), -1);
    AppRegistry->CloseKey();
}

void TfrmExecScript::FirstShow()
{
    // The header takes half the window's height, the run list half its width, by default.
    const int client = spl1->height();
    // Example with no saved sizes and a window 540 high: header = max(30, 270) = 270, and the log
    // gets the splitter's height minus 270 minus the handle, but at least 1.
    const int header = std::max(kMinHeader, m_headerHeight < 0 ? height() / 2 : m_headerHeight);
    spl1->setSizes({header, std::max(1, client - header - spl1->handleWidth())});
    // The run list gets half the width by default, e.g. 360 of 720, never below kMinList, and the
    // file panel takes the rest.
    const int list = std::max(kMinList, m_listWidth < 0 ? width() / 2 : m_listWidth);
    spl2->setSizes({list, std::max(1, spl2->width() - list - spl2->handleWidth())});
}

void TfrmExecScript::SaveLayout()
{
    if (!AppRegistry->OpenKey(kLayoutKey, true))
        return;
    SaveFrameSize();
    // Saves the sizes of the first pane in each splitter, which FirstShow restores.
    AppRegistry->WriteInteger(QStringLiteral("HeaderHeight"), pnlHeader->height());
    AppRegistry->WriteInteger(QStringLiteral("ListWidth"), lstScript->width());
    AppRegistry->CloseKey();
}

bool TfrmExecScript::OnCloseQuery()
{
    // A running script is interrupted with Escape first.
    return !m_running;
}
