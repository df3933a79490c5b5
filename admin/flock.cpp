/*
 * Shows the lock monitor: a list of current locks on the server, read from master.dbo.syslockinfo
 * joined to sysprocesses, optionally limited to the chosen database, and below it a list with the
 * input buffer of the selected process. Reload logs the three queries on, reads the monitor's own
 * process id so its own locks are left out, fills the list and disconnects again. Selecting rows
 * logs on only the cursor query to fetch one process's buffer.
 */
#include "flock.h"

#include "mainwin/dvwaitcursor.h"
#include "mainwin/fmain.h"
#include "mainwin/fobject.h"

#include "controls/dvhelp.h"
#include "controls/dvlistview.h"
#include "core/dsqlserver.h"
#include "core/dvglobals.h"
#include "core/dvmsgbox.h"
#include "platform/exceptions.h"

#include <QComboBox>
#include <QItemSelection>
#include <QScopeGuard>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

const QString TfrmLock::Prefix = QStringLiteral("ロック情報 - ");

TfrmLock *TfrmLock::Create(TfrmObject *browser, const QString &database)
{
    return OpenMonitor<TfrmLock>(browser, database);
}

TfrmLock::TfrmLock()
    : TdvMonitorForm(Prefix, 6)
{
    CreateControls();
    PlaceInMainWindow(898, 487);
    Setup();
}

void TfrmLock::CreateControls()
{
    setObjectName(QStringLiteral("frmLock"));
    SetHelpContext(this, 41100);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    tolCmd = CreateCommandBar();
    btnRollback = AddCommandButton(tolCmd, "btnRollback", QStringLiteral("最新(&R)"),
                                   QStringLiteral("リストの内容を最新の状態に変更します。"), 16);
    btnExit = AddCommandButton(tolCmd, "btnExit", QStringLiteral("終了(&X)"),
                               QStringLiteral("画面を閉じます。"), 42);

    cmbConnection = new QComboBox(this);
    cmbConnection->setObjectName(QStringLiteral("cmbConnection"));
    cmbConnection->setEditable(false);
    cmbConnection->setFixedWidth(220);
    tolCmd->addWidget(LabelledBox(tolCmd, QString(), cmbConnection));
    cmbDatabase = new QComboBox(this);
    cmbDatabase->setObjectName(QStringLiteral("cmbDatabase"));
    cmbDatabase->setEditable(false);
    cmbDatabase->setFixedWidth(130);
    tolCmd->addWidget(LabelledBox(tolCmd, QStringLiteral("データベース"), cmbDatabase));
    ConnectionBox = cmbConnection;
    DatabaseBox = cmbDatabase;
    layout->addWidget(tolCmd);

    pnlLock = new QWidget(this);
    pnlLock->setObjectName(QStringLiteral("pnlLock"));
    auto *lockLayout = new QVBoxLayout(pnlLock);
    lockLayout->setContentsMargins(0, 0, 0, 0);
    spl1 = new QSplitter(Qt::Vertical, pnlLock);
    spl1->setObjectName(QStringLiteral("spl1"));
    spl1->setChildrenCollapsible(false);
    lstLock = new TdvListView(spl1);
    lstLock->setObjectName(QStringLiteral("lstLock"));
    SetupList(lstLock);
    // Ten columns: the padded process id is the item caption and the nine remaining ones are the
    // subitems passed to AddItem in Reload, in the same order.
    const struct
    {
        const char *caption;
        int width;
    } columns[] = {{"ﾌﾟﾛｾｽID", 70},   {"ユーザー", 90},        {"データベース", 110},
                   {"マシン名", 110}, {"実行プログラム", 140}, {"オブジェクト名", 160},
                   {"タイプ", 70},    {"要求", 100},           {"ﾌﾞﾛｯｸ元", 70},
                   {"経過時間", 80}};
    for (const auto &column : columns)
        lstLock->AddColumn(QString::fromUtf8(column.caption), column.width);
    lstCursor = CreateCursorList(spl1);
    spl1->addWidget(lstLock);
    spl1->addWidget(lstCursor);
    // A 3:1 stretch gives the lock list about three quarters of the splitter height and the
    // input-buffer list the rest.
    spl1->setStretchFactor(0, 3);
    spl1->setStretchFactor(1, 1);
    lockLayout->addWidget(spl1);
    layout->addWidget(pnlLock, 1);

    qryLock = CreateQuery("qryLock");
    qryGetspid = CreateQuery("qryGetspid");
    qryCursor = CreateQuery("qryCursor");

    connect(btnRollback, &QToolButton::clicked, this, [this] { Reload(this); });
    connect(btnExit, &QToolButton::clicked, this, &TfrmLock::btnExitClick);
    connect(cmbConnection, &QComboBox::activated, this, [this] { cmbConnectionChange(); });
    connect(cmbDatabase, &QComboBox::currentIndexChanged, this, [this] { cmbDatabaseChange(); });
    // Every row whose selection changes shows its input buffer: first the rows that lost the
    // selection, then those that gained it.
    connect(lstLock->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection &selected, const QItemSelection &deselected) {
                // While Reload clears and refills the list, selection changes are ignored, so no
                // logon and buffer read happens for rows that are being rebuilt.
                if (m_reloading)
                    return;
                for (const QItemSelection *rows : {&deselected, &selected})
                    for (const QModelIndex &index : rows->indexes())
                        if (index.column() == 0)
                            lstLockSelectItem(lstLock->Item(index.row()));
            });
}

// Reload logs these on together and disconnects them together, so any query the monitor opens
// during a reload must be listed here.
QList<TdvSQLQuery *> TfrmLock::Queries() const
{
    return {qryLock, qryGetspid, qryCursor};
}

QString TfrmLock::LockSQL(int serverVersion, bool filtered)
{
    // The object of a lock is named in the lock's own database; below version 9 object_name()
    // knows no database, so only the monitor's database gives names.
    const QString objectName
        = serverVersion >= 9
              ? QStringLiteral("object_name(l.rsc_objid, l.rsc_dbid)")
              : QStringLiteral("case when l.rsc_dbid = db_id() then object_name(l.rsc_objid) end");
    // Result fields by index: 0 spid, 1 login, 2 host, 3 program, 4 cmd, 5 object name, 6 resource
    // type, 7 mode, 8 blocked, 9 summed wait time, 10 database name; Reload reads them by these
    // positions, so the select list and the group by must keep this order.
    return QStringLiteral("select l.req_spid, rtrim(p.loginame) as loginname, rtrim(p.hostname) "
                          "as hostname, rtrim(p.program_name) as program_name, p.cmd, ")
           + objectName
           + QStringLiteral(" as objectname, l.rsc_type, l.req_mode, p.blocked, sum(p.waittime), "
                            "db_name(rsc_dbid) from master.dbo.syslockinfo l with (NOLOCK) left "
                            "outer join master.dbo.sysprocesses p on p.spid = l.req_spid ")
           + (filtered ? QStringLiteral("where db_name(rsc_dbid) = :DATABASE ") : QString())
           + QStringLiteral("group by l.req_spid, rtrim(p.loginame), rtrim(p.hostname), "
                            "rtrim(p.program_name), p.cmd, ")
           + objectName
           + QStringLiteral(", l.rsc_type, l.req_mode, p.blocked, db_name(rsc_dbid) order by "
                            "l.req_spid ");
}

QString TfrmLock::ResourceTypeText(int code)
{
    static const char *const texts[]
        = {"", "", "DB", "FILE", "INDEX", "TABLE", "PAGE", "KEY", "EXTENT", "RID", "APPLICATION"};
    // Only codes 1 to 10 use the table, and code 1 maps to an empty text; any other code shows as
    // its number, e.g. 5 gives "TABLE" and 12 gives "12".
    if (code >= 1 && code <= 10)
        return QString::fromLatin1(texts[code]);
    return QString::number(code);
}

QString TfrmLock::LockModeText(int code)
{
    static const char *const texts[] = {"",
                                        "ｽｷｰﾏ安定度",
                                        "ｽｷｰﾏ修正",
                                        "共有",
                                        "更新",
                                        "排他",
                                        "共有ｲﾝﾃﾝﾄ",
                                        "更新ｲﾝﾃﾝﾄ",
                                        "排他ｲﾝﾃﾝﾄ",
                                        "共有更新ｲﾝﾃﾝﾄ",
                                        "共有排他ｲﾝﾃﾝﾄ",
                                        "更新排他ｲﾝﾃﾝﾄ",
                                        "BU",
                                        "S_S",
                                        "S_U",
                                        "I_N",
                                        "I_S",
                                        "I_U",
                                        "I_X",
                                        "X_S",
                                        "X_U",
                                        "X_X"};
    // Codes 0 to 21 use the table, with 0 giving an empty text; anything else, e.g. 30, shows as
    // "30".
    if (code >= 0 && code <= 21)
        return QString::fromUtf8(texts[code]);
    return QString::number(code);
}

void TfrmLock::Reload(QObject *sender)
{
    Q_UNUSED(sender);
    TWaitCursor wait;
    SetCaptions(CaptionPrefix);
    lstCursor->clear();
    const QList<TdvSQLQuery *> queries = Queries();
    // A failed logon goes to the caller with the monitor connection closed.
    try {
        LogonMonitor(queries);
    } catch (...) {
        DisconnectMonitor(queries);
        throw;
    }
    m_reloading = true;
    // Runs on every exit from here on, including exceptions, so the selection handler is
    // re-enabled, painting resumes and the monitor connection is closed.
    auto end = qScopeGuard([this, &queries] {
        m_reloading = false;
        lstLock->setUpdatesEnabled(true);
        DisconnectMonitor(queries);
    });

    const bool filtered = !NoDatabaseFilter(cmbDatabase);
    lstLock->setUpdatesEnabled(false);
    lstLock->clear();
    try {
        // The monitor's own process id is read first; rows of that process are skipped below so
        // the monitor's own locks don't show.
        const int own = ReadOwnSpid(qryGetspid);
        qryLock->close();
        qryLock->clearParams();
        qryLock->setParamCheck(true);
        // Without a browser the version 9 form of the query is used.
        qryLock->setSQL(LockSQL(Browser() ? Browser()->ServerVersion : 9, filtered));
        if (filtered)
            qryLock->paramByName(QStringLiteral("DATABASE"))
                .setAsString(cmbDatabase->currentText());
        qryLock->open();
        while (!qryLock->eof()) {
            const int spid = qryLock->field(0).asInteger();
            if (spid != own) {
                const auto text = [this](int field) {
                    return qryLock->field(field).asString();
                };
                // Zero counts show as blank cells, e.g. blocked 0 gives "" and a wait time of 1500
                // gives "1500".
                const auto count = [this](int field) {
                    const qint64 value = qryLock->field(field).asInt64();
                    return value == 0 ? QString() : QString::number(value);
                };
                TdvListItem *item = lstLock->AddItem(
                    QString::asprintf("%8d", spid), -1,
                    {text(1), text(10), text(2), text(3), text(5),
                     ResourceTypeText(qryLock->field(6).asInteger()),
                     LockModeText(qryLock->field(7).asInteger()), count(8), count(9)});
                ColourOwnProcess(item, spid);
                // Subitem indices are one lower than column indices because column 0 holds the
                // caption; when that cell is not blank, the column is painted red.
                if (!item->SubItem(RequestColumn - 1).isEmpty())
                    item->setForeground(RequestColumn, QColor(Qt::red));
            }
            qryLock->next();
        }
    } catch (const Exception &) {
        lstLock->setUpdatesEnabled(true);
        ShowMessageBox(NoRightsMessage, MB_ICONWARNING);
    }
    lstLock->setUpdatesEnabled(true);
    // An error while closing is swallowed so the list is still sorted and the guard still
    // disconnects.
    try {
        qryLock->close();
    } catch (...) {
    }
    lstLock->Sort();
}

void TfrmLock::lstLockSelectItem(const TdvListItem *item)
{
    // The caption is the padded process id set in Reload; an empty one has nothing to look up.
    if (!item || item->Caption().isEmpty())
        return;
    const QString caption = item->Caption();
    // Only the cursor query is logged on here, and the guard disconnects it whether or not the
    // read succeeds; the old buffer text is cleared even when nothing new is found.
    LogonMonitor({qryCursor});
    auto end = qScopeGuard([this] { DisconnectMonitor({qryCursor}); });
    lstCursor->clear();
    QString text;
    if (ReadInputBuffer(qryCursor, caption, text))
        lstCursor->AddItem(text);
}

void TfrmLock::cmbConnectionChange()
{
    ConnectionChange();
}

void TfrmLock::cmbDatabaseChange()
{
    Reload(this);
}

void TfrmLock::btnExitClick()
{
    // The window sits inside a frame, so closing the frame closes the monitor.
    Frame()->close();
}

void TfrmLock::LoadLayout()
{
    // Load and save use the same key, so a layout saved on close is the one read back next time.
    LoadFrameLayout(QStringLiteral("LOCK"));
}

void TfrmLock::SaveLayout()
{
    SaveFrameLayout(QStringLiteral("LOCK"));
}
