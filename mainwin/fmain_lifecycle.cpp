// The main window's start-up, first paint and shut-down.
#include "fmain.h"

#include <QGuiApplication>
#include <QScreen>

#include "core/dsqlserver.h"
#include "core/dvapplication.h"
#include "core/dvdatetimeformat.h"
#include "core/dvglobals.h"
#include "core/dvmsgbox.h"
#include "core/dvoptions.h"
#include "core/dvregistry.h"
#include "core/dvshortcuts.h"
#include "core/dvsqlhistory.h"
#include "dvcommands.h"
#include "dvform.h"
#include "flogon.h"
#include "fxlssetup.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMetaObject>
#include <QScrollArea>
#include <QStringDecoder>
#include <QTimer>
#include <QToolBar>

#include <cstdio>

#include "controls/dvstatusbar.h"

TfrmMain::TfrmMain(QWidget *parent)
    : QMainWindow(parent)
{
    frmMain = this;
    setObjectName(QStringLiteral("frmMain"));
    m_arguments = QCoreApplication::arguments().mid(1);

    // 1. Controls, caption, icon and the icons of the actions.
    qryMain = new TdvSQLQuery(this);
    qryMain->setObjectName(QStringLiteral("qryMain"));
    CreateActions();
    CreateMenus();
    CreateControls();
    CreateToolBars();
    // Commands whose part of the program has not come yet say so when they are chosen.
    QList<QAction *> commands;
    for (QAction *action : std::as_const(m_actions))
        if (!action->property("Category").isValid()) // the object list windows act for these
            commands << action;
    InstallCommandPlaceholders(commands + m_newObjectButtons);
    setWindowTitle(ApplicationTitle());
    setWindowIcon(imgMain(0));
    // The design size, within the screen's available area.
    QSize size(852, 981);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() - QSize(16, 48));
    resize(size);

    // 2. The find and replace dialogs are windows of their own, so the main window's
    //    shortcuts never reach them; no application hook is needed.

    // 3. The SQL Server client tools.
    FindSQLServerRootDir();

    // 4. Options, and the command shortcuts they hold.
    LoadOptions();
    ApplyShortcutOptions();

    // 5. Date and time formats of the process.
    SetDateTimeFormats(AppOption.DateFormat, AppOption.TimeFormat);

    // 6. The SQL history index.
    LoadSQLHistory();

    // 7. Layout, and the menus built from the user command and report definition files and
    //    from the home-page addresses.
    LoadLayout();
    BuildUserCommandMenu();
    BuildReportMenu();
    BuildHomePageMenu();

    // 8, 9. The workbook layer writes the newer format, whatever ExcelExt names (an ".xls"
    //    name finds the ".xlsx" of the same name).
    if (AppOption.ExcelExt.isEmpty())
        AppOption.ExcelExt = QStringLiteral(".XLSX");
    ExcelFilter = QStringLiteral("Excelファイル(*.xlsx)|*.xlsx");
    ConnectReportSetupCommand(this);

    // 11. Nothing is connected yet.
    cmbDBNameChange();
    stsMain->SetSimpleText(QString());
}

TfrmMain::~TfrmMain()
{
    if (frmMain == this)
        frmMain = nullptr;
}

void TfrmMain::FindSQLServerRootDir()
{
    try {
        TdvRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        for (int n = 100; n >= 10; n -= 10) {
            if (reg.OpenKey(
                    QStringLiteral("\\SOFTWARE\\Microsoft\\Microsoft SQL Server\\%1").arg(n),
                    false)) {
                SQLServerRootDir = reg.ReadStringDef(QStringLiteral("VerSpecificRootDir"), {});
                reg.CloseKey();
                break;
            }
        }
    } catch (...) {
        // Without the client tools the loader proposes no folder.
    }
}

void TfrmMain::ApplyShortcutOptions()
{
    for (const TdvShortcutEntry &entry : ShortcutTable) {
        QAction *action = findAction(QString::fromLatin1(entry.CommandName));
        if (!action)
            continue;
        const QString value = QString::fromLatin1(entry.ValueName);
        const QString text = ShortcutOptions.value(value, QString::fromLatin1(entry.BuiltIn));
        action->setShortcut(TextToShortcut(text));
    }
}

void TfrmMain::ReadShortcutOptions()
{
    for (const TdvShortcutEntry &entry : ShortcutTable)
        if (QAction *action = findAction(QString::fromLatin1(entry.CommandName)))
            ShortcutOptions[QString::fromLatin1(entry.ValueName)]
                = ShortcutToText(action->shortcut());
}

void TfrmMain::LoadSQLHistory()
{
    LoadSQLHistoryIndex();
}

void TfrmMain::SaveSQLHistory()
{
    SaveSQLHistoryIndex();
}

// --- First paint ------------------------------------------------------------------------------

void TfrmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_firstPaintDone && !m_firstPaintQueued) {
        ApplyWorkSpaceSize();
        m_storedWorkSpaceSize = -1;
        m_firstPaintQueued = true;
        QTimer::singleShot(0, this, &TfrmMain::FormPaint); // after the first paint
    }
}

void TfrmMain::FormPaint()
{
    if (m_firstPaintDone)
        return;
    m_firstPaintDone = true;
    // What the start could not read is told before any dialog shows what was lost.
    ShowSettingsNotices();

    const TdvCommandLine line = ParseCommandLine(m_arguments);
    if (line.VersionGiven)
        ForcedServerVersion = line.ForcedVersion;
    if (line.HasUser) {
        QCoreApplication::processEvents();
        ExecuteLogon(QString(), line.UserID, true, line.Server, line.Password);
    } else {
        actDBLogonExecute();
    }
}

// --- Commands ---------------------------------------------------------------------------------

void TfrmMain::actDBLogonExecute()
{
    ExecuteLogon(QString(), QString(), false, QString(), QString());
}

void TfrmMain::actDBLogoffExecute()
{
    try {
        auto *current = qobject_cast<QWidget *>(CurrentObjectWindow());
        if (!current)
            return;
        ShowMdiChild(current);
        if (QMdiSubWindow *frame = mdiArea->activeSubWindow(); frame && frame->widget() == current)
            frame->close();
        else
            current->close();
    } catch (...) {
        // Logging off never fails loudly.
    }
}

void TfrmMain::actFileExitExecute()
{
    close();
}

// --- Shut-down --------------------------------------------------------------------------------

void TfrmMain::closeEvent(QCloseEvent *event)
{
    if (m_closed) {
        event->accept();
        return;
    }
    // 1. Every MDI child may refuse, for the whole program.
    const QList<QWidget *> children = MdiChildren();
    for (QWidget *child : children) {
        bool canClose = true;
        if (auto *form = qobject_cast<TdvForm *>(child))
            canClose = form->CloseQuery(); // a changed window asks its own question
        else
            QMetaObject::invokeMethod(child, "FormCloseQuery", Qt::DirectConnection,
                                      Q_RETURN_ARG(bool, canClose));
        if (!canClose) {
            event->ignore();
            return;
        }
    }
    // 2. Close the object list windows, 3. store layout, options and history.
    bool canClose = true;
    FormCloseQuery(canClose);
    FormClose();
    m_closed = true;
    event->accept();
}

void TfrmMain::FormCloseQuery(bool &canClose)
{
    const QList<QWidget *> children = MdiChildren();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        QWidget *child = *it;
        if (!child->inherits("TfrmObject"))
            continue;
        if (QMdiSubWindow *frame = qobject_cast<QMdiSubWindow *>(child->parentWidget()))
            frame->close();
        else
            child->close();
    }
    canClose = true;
}

void TfrmMain::FormClose()
{
    // Each step runs even when an earlier one failed, so that no setting is lost silently.
    m_shutdownErrors.clear();
    const auto step = [this](const std::function<void()> &run) {
        try {
            run();
        } catch (const std::exception &e) {
            m_shutdownErrors.append(QString::fromUtf8(e.what()));
        } catch (...) {
            m_shutdownErrors.append(QStringLiteral("不明なエラー"));
        }
    };
    step([this] { SaveLayout(); });
    step([this] {
        ReadShortcutOptions();
        SaveOptions();
    });
    step([this] { SaveSQLHistory(); });
    if (!m_shutdownErrors.isEmpty()) {
        const QString text = QStringLiteral("終了時に設定を保存できませんでした。\n\n")
                             + m_shutdownErrors.join(u'\n');
        if (ApplicationTerminating())
            fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        else
            ShowMessageBox(text, MB_OK | MB_ICONERROR);
    }
    ShowSettingsNotices();
}
