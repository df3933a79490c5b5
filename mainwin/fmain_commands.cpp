// The main window's commands other than the editor commands: commit and rollback, the windows
// of the other libraries for the current connection, the home pages, the menus built from the
// user command and report definition files, the spreading of shortcuts and the idle update of
// the commands' state.
#include "fmain.h"

#include "dvcommands.h"
#include "dvdoc.h"
#include "dvfinddialog.h"
#include "dvreportitems.h"
#include "dvtoolwindows.h"
#include "dvusercmdfile.h"
#include "feditoroption.h"
#include "fobject.h"
#include "foption.h"
#include "fscriptoption.h"
#include "fsupport.h"
#include "fusrcmd.h"

#include "controls/dvhelp.h"
#include "controls/dvlistview.h"
#include "core/dsqlserver.h"
#include "core/dvmsgbox.h"
#include "core/dvoptions.h"
#include "core/dvshortcuts.h"
#include "platform/exceptions.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include <utility>

#ifndef DVS_VERSION
#define DVS_VERSION "0.0"
#endif

namespace {

// The commands that open a window of another library for the current connection.
const struct
{
    const char *action;
    const char *window;
} kToolCommands[] = {
    {"actViewSQL", "TfrmSQL"},
    {"actViewScript", "TfrmExecScript"},
    {"actViewSQLCatch", "TfrmSQLCatch"},
    {"actViewSQLCRUD", "TfrmSQLCRUD"},
    {"actViewComp", "TfrmComp"},
    {"actAdminUser", "TfrmUserList"},
    {"actAdminSession", "TfrmSession"},
    {"actAdminLock", "TfrmLock"},
    {"actAdminStorage", "TfrmStorage"},
    {"actAdminDatabase", "TfrmDbList"},
    {"actAdminJob", "TfrmJobList"},
    {"actAdminBackup", "TfrmBackup"},
    {"actAdminRestore", "TfrmRestore"},
    {"actAdminLoad", "TfrmLoader"},
    {"actAdminAttach", "TfrmAttach"},
    {"actToolIndexAdviser", "TfrmIndexAdviser"},
};

const char *const kHomePageActions[] = {"actHelpHomePageTop", "actHelpHomePageTech",
                                        "actHelpHomePageFAQ"};

// Removes the file-built items at the top of a menu, up to its separator.
void ClearItemsBeforeSeparator(QMenu *menu)
{
    const QList<QAction *> items = menu->actions();
    for (QAction *item : items) {
        if (item->isSeparator())
            break;
        menu->removeAction(item);
        item->deleteLater();
    }
}

QAction *FirstSeparator(const QMenu *menu)
{
    const QList<QAction *> items = menu->actions();
    for (QAction *item : items)
        if (item->isSeparator())
            return item;
    return nullptr;
}

// The output kind of a report definition: 0 for an object list report, one that cannot be read
// or one of an unknown type; "OUTPUTTYPE" + 1 for table and view definitions.
int ReportKind(const QString &path)
{
    try {
        QDomDocument document;
        if (!LoadXmlDocument(path, document))
            return 0;
        const QDomElement definition
            = FirstPayload(CheckDVDOCEnvelope(document), QStringLiteral("XLSDEF"));
        if (definition.isNull()
            || FindReportItem(definition.attribute(QStringLiteral("TYPE")), 1) == 0)
            return 0;
        bool numeric = false;
        const int output = definition.attribute(QStringLiteral("OUTPUTTYPE")).trimmed().toInt(&numeric);
        return numeric ? output + 1 : 0;
    } catch (const Exception &) {
        return 0;
    }
}

// The item of the same place in a menu that a window copied from the main window's menu.
QAction *CopiedItem(QMenu *copy, QMenu *original, QAction *item)
{
    if (!copy || !original)
        return nullptr;
    int index = 0;
    for (QAction *entry : original->actions()) {
        if (entry->isSeparator())
            break;
        if (entry == item)
            return copy->actions().value(index);
        ++index;
    }
    return nullptr;
}

// Runs the copied item of a main-window item; its errors are ignored.
void RunCopiedItem(QMenu *copy, QMenu *original, QAction *item)
{
    try {
        if (QAction *own = CopiedItem(copy, original, item))
            own->trigger();
    } catch (...) {
    }
}

} // namespace

void TfrmMain::ConnectMainCommands()
{
    const auto handle = [this](const char *name, std::function<void()> handler) {
        SetCommandHandler(findAction(QString::fromLatin1(name)), Guarded(std::move(handler)));
    };
    handle("actDBLogon", [this] { actDBLogonExecute(); });
    handle("actDBLogoff", [this] { actDBLogoffExecute(); });
    handle("actFileExit", [this] { actFileExitExecute(); });
    handle("actDBCommit", [this] { actDBCommitExecute(); });
    handle("actDBRollback", [this] { actDBRollbackExecute(); });
    for (const auto &entry : kToolCommands) {
        QAction *action = findAction(QString::fromLatin1(entry.action));
        const QString window = QString::fromLatin1(entry.window);
        handle(entry.action, [this, action, window] {
            OpenToolCommand(window, CurrentObjectForm(), action);
        });
    }
    handle("actViewField", [this] { actViewFieldExecute(); });
    handle("actViewTemplate", [this] { actViewTemplateExecute(); });
    handle("actHelp", [this] {
        bool callHelp = true;
        hlpMain->HelpHandler(HELP_CONTENTS, 0, callHelp);
    });
    for (int i = 0; i < 3; ++i)
        handle(kHomePageActions[i], [this, i] {
            const QString address = HomePages.value(i);
            if (!address.isEmpty())
                QDesktopServices::openUrl(QUrl(address));
        });
    handle("actToolOption", [] { TfrmOption::Execute(); });
    handle("actToolEditorOption", [this] { TfrmEditorOption::Execute(prpEditor); });
    handle("actToolScriptOption", [] { TfrmScriptOption::ExecuteOptions(); });
    handle("actToolCommandSetup", [] { TfrmUserCommand::Execute(); });
    handle("actHelpSupport", [] { TfrmSupport::Execute(); });
    handle("actHelpAbout", [this] { actHelpAboutExecute(); });
    handle("actWindowCascade", [this] { mdiArea->cascadeSubWindows(); });
    handle("actWindowTileH", [this] { TileMdiChildren(Qt::Vertical); });
    handle("actWindowTileV", [this] { TileMdiChildren(Qt::Horizontal); });
    handle("actWindowMinimizeAll", [this] { MinimizeAllMdiChildren(); });
    handle("actWindowArrange", [this] { ArrangeMdiIcons(); });
    handle("actWindowClose", [this] {
        if (QMdiSubWindow *active = mdiArea->activeSubWindow())
            active->close();
    });

    // The idle update of the commands' state, and what it needs to know.
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            &TfrmMain::UpdateCommands);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // A menu or a find dialog taking the focus leaves the control the commands act on.
        if (now && !qobject_cast<QMenu *>(now->window()) && now->window() != dlgFind
            && now->window() != dlgReplace)
            m_lastFocus = now;
    });
    const auto clipboardChanged = [this] {
        const QMimeData *data = QApplication::clipboard()->mimeData();
        m_clipboardHasText = data && data->hasText();
    };
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, clipboardChanged);
    clipboardChanged();
}

void TfrmMain::actHelpAboutExecute()
{
    ShowMessageBox(QStringLiteral("Dravon for SQL Server\nバージョン ") + QString::fromLatin1(DVS_VERSION)
                       + QStringLiteral("\n\nSQL Server の開発者と管理者のためのツールです。"),
                   MB_ICONINFORMATION);
}

// ---- Commit and rollback -------------------------------------------------------------------

namespace {

void EndTransaction(TfrmMain *main, TfrmObject *form, bool commit)
{
    TdvSQLConnection *connection = form->DataModule->Connection;
    const QString caption = form->MakeConnCaption(QString(), QString(), true);
    try {
        if (commit)
            connection->commit(connection->TransDesc);
        else
            connection->rollback(connection->TransDesc);
    } catch (const Exception &error) {
        // The server's word, and no claim of success.
        ShowMessageBox(error.message(), MB_ICONERROR);
        if (AppOption.AutoTran && connection->connected() && !connection->inTransaction()) {
            try {
                connection->startTransaction(connection->TransDesc);
            } catch (const Exception &) {
            }
        }
        return;
    }
    if (AppOption.AutoTran && !connection->inTransaction()) {
        try {
            connection->startTransaction(connection->TransDesc);
        } catch (const Exception &error) {
            ShowMessageBox(error.message(), MB_ICONERROR);
        }
    }
    main->SetStatusText(QStringLiteral("現行データベース [ ") + caption
                        + (commit ? QStringLiteral(" ] のトランザクションを COMMIT しました。")
                                  : QStringLiteral(" ] のトランザクションを ROLLBACK しました。")));
}

} // namespace

void TfrmMain::actDBCommitExecute()
{
    if (TfrmObject *form = CurrentObjectForm())
        EndTransaction(this, form, true);
}

void TfrmMain::actDBRollbackExecute()
{
    if (TfrmObject *form = CurrentObjectForm())
        EndTransaction(this, form, false);
}

// ---- Proxies and the idle update -----------------------------------------------------------

void TfrmMain::SyncProxy(QAction *proxy)
{
    auto *source = qobject_cast<QAction *>(proxy->data().value<QObject *>());
    if (!source)
        return;
    proxy->setText(source->text());
    proxy->setIcon(source->icon());
    proxy->setToolTip(source->toolTip());
    proxy->setStatusTip(source->statusTip());
    proxy->setVisible(source->isVisible());
    // The commit and rollback buttons and items need the automatic transaction as well.
    const QString name = source->objectName();
    const bool transaction
        = name == QLatin1String("actDBCommit") || name == QLatin1String("actDBRollback");
    proxy->setEnabled(source->isEnabled() && (!transaction || AppOption.AutoTran));
}

void TfrmMain::UpdateCommands()
{
    if (m_updating || m_closed)
        return;
    m_updating = true;
    struct Done
    {
        bool &flag;
        ~Done() { flag = false; }
    } done{m_updating};
    UpdateEditCommands();
    // The display menu's style and refresh items (F5 too) need an open connection.
    const bool connected = cmbDBName->count() > 0;
    for (QAction *item : {mnuDispList, mnuDispReport, mnuReload})
        if (item->isEnabled() != connected)
            item->setEnabled(connected);
    for (QAction *proxy : std::as_const(m_proxies))
        SyncProxy(proxy);
    // The report items need a selected object in the current object list window.
    bool selected = false;
    if (TfrmObject *form = CurrentObjectForm())
        selected = !form->lstObject->selectedItems().isEmpty();
    for (QAction *item : mnuReport->actions()) {
        if (item->isSeparator())
            break;
        item->setEnabled(selected);
    }
}

// ---- Menus built from files ----------------------------------------------------------------

void TfrmMain::BuildUserCommandMenu()
{
    ClearItemsBeforeSeparator(mnuCommand);
    // A file without a version is read as version 0 here: its number and shortcut count.
    const QList<TUserCommandEntry> entries = ListUserCommands(0);
    QAction *separator = FirstSeparator(mnuCommand);
    for (const TUserCommandEntry &entry : entries) {
        auto *item = new QAction(entry.Name, mnuCommand);
        item->setObjectName(QStringLiteral("mnuUserCommand"));
        item->setData(entry.Seq);
        item->setShortcut(ShortcutCodeToKey(entry.Shortcut));
        mnuCommand->insertAction(separator, item);
        SetCommandHandler(item, [this, item] { mnuUserCommandClick(item); });
    }
    for (TfrmObject *window : ObjectForms())
        window->CopyCommandMenu();
}

void TfrmMain::BuildReportMenu()
{
    ClearItemsBeforeSeparator(mnuReport);
    QAction *separator = FirstSeparator(mnuReport);
    for (const QFileInfo &file : DataFiles(DataFolder(QStringLiteral("xlsdef")), QStringLiteral(".def"))) {
        auto *item = new QAction(file.completeBaseName(), mnuReport);
        item->setObjectName(QStringLiteral("mnuReportItem"));
        item->setData(ReportKind(file.filePath()));
        mnuReport->insertAction(separator, item);
        SetCommandHandler(item, [this, item] { mnuReportClick(item); });
    }
    for (TfrmObject *window : ObjectForms())
        window->CopyReportMenu();
}

void TfrmMain::BuildHomePageMenu()
{
    mnuHomePage->clear();
    for (int i = 0; i < 3; ++i)
        if (!HomePages.value(i).isEmpty())
            mnuHomePage->addAction(findAction(QString::fromLatin1(kHomePageActions[i])));
    // Without an address the submenu would open empty.
    mnuHomePage->menuAction()->setVisible(!mnuHomePage->isEmpty());
}

void TfrmMain::ApplyShortcuts()
{
    for (TfrmObject *window : ObjectForms())
        window->CopyShortcuts();
}

void TfrmMain::mnuUserCommandClick(QAction *item)
{
    // The current window's own item of its copied menu runs the command there.
    if (TfrmObject *form = CurrentObjectForm())
        RunCopiedItem(form->mnuCommand, mnuCommand, item);
}

void TfrmMain::mnuReportClick(QAction *item)
{
    if (TfrmObject *form = CurrentObjectForm())
        RunCopiedItem(form->mnuReport, mnuReport, item);
}
