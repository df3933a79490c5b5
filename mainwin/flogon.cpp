// The logon dialog and ExecuteLogon.
#include "flogon.h"

#include "controls/dvcontrols.h"
#include "controls/dvhelp.h"
#include "controls/dvlistview.h"
#include "core/dvglobals.h"
#include "core/dvmsgbox.h"
#include "core/dvpassword.h"
#include "core/dvregistry.h"
#include "fmain.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// When set, OpenConnectionWindow calls this instead of OpenObjectListWindow, with the arguments in
// the order server, password, user, database.
std::function<void(const QString &, const QString &, const QString &, const QString &)>
    ConnectionOpener;

namespace {

// This key holds the last-used logon values, the "Sort" list and one subkey per saved entry;
// LogonKey holds only the dialog size.
const QString DatabaseKey = QStringLiteral("\\Software\\Korvane\\DVSR\\DATABASE");
const QString LogonKey = QStringLiteral("\\Software\\Korvane\\DVSR\\GUI\\LOGON");

// "-1" marks Windows authentication and "0" marks the other kind; readers in this file treat any
// value other than "0" as Windows authentication.
QString WindowsText(bool windows)
{
    return windows ? QStringLiteral("-1") : QStringLiteral("0");
}

// All matching of saved entries against the typed fields goes through this, so "SA" and "sa" count
// as the same user.
bool SameText(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// What the user typed, to offer again after a failed logon.
struct TTypedLogon
{
    QString UserID;
    QString Password;
    QString Server;
    QString DataBase;
    bool Windows = false;
    bool Save = false;
};

} // namespace

// Only the text after the last comma is checked, with surrounding spaces trimmed. For example,
// "db01, 1433" is valid, while "db01,0", "db01,70000", "db01,abc" and "db01," are not. A name
// without a comma is always accepted.
bool IsValidServerPort(const QString &server)
{
    const qsizetype comma = server.lastIndexOf(u',');
    if (comma < 0)
        return true; // the default port, or an instance name
    bool ok = false;
    const int port = server.mid(comma + 1).trimmed().toInt(&ok);
    return ok && port >= 1 && port <= 65535;
}

// --- Dialog -----------------------------------------------------------------------------------

TfrmLogon::TfrmLogon(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmLogon"));
    setWindowTitle(QStringLiteral("ログオン"));
    SetHelpContext(this, 200);
    CreateControls();
    // Run once at the end so that, with all fields empty, 接続 starts disabled.
    UpdateActions();
}

TfrmLogon::~TfrmLogon() = default;

void TfrmLogon::CreateControls()
{
    const auto makeAction = [this](const char *name, const QString &caption) {
        auto *action = new QAction(caption, this);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    actOk = makeAction("actOk", QStringLiteral("接続"));
    actCancel = makeAction("actCancel", QStringLiteral("キャンセル"));
    actUp = makeAction("actUp", QStringLiteral("上へ移動"));
    actDown = makeAction("actDown", QStringLiteral("下へ移動"));
    actDel = makeAction("actDel", QStringLiteral("削除"));
    actUp->setIcon(TfrmMain::imgMain(35));
    actDown->setIcon(TfrmMain::imgMain(36));
    actDel->setIcon(TfrmMain::imgMain(41));
    connect(actOk, &QAction::triggered, this, &TfrmLogon::actOkExecute);
    connect(actCancel, &QAction::triggered, this, &TfrmLogon::actCancelExecute);
    connect(actUp, &QAction::triggered, this, &TfrmLogon::actUpExecute);
    connect(actDown, &QAction::triggered, this, &TfrmLogon::actDownExecute);
    connect(actDel, &QAction::triggered, this, &TfrmLogon::actDelExecute);

    chkSQLWindow = new TdvCheckBox(this);
    chkSQLWindow->setObjectName(QStringLiteral("chkSQLWindow"));
    chkSQLWindow->setText(QStringLiteral("WINDOWS認証"));
    // toggled fires only on a real change, which is why lstUserIDSelectItem calls
    // chkSQLWindowClick itself.
    connect(chkSQLWindow, &QCheckBox::toggled, this, &TfrmLogon::chkSQLWindowClick);

    const auto makeEdit = [this](const char *name) {
        auto *edit = new TdvStrEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setMaxLength(255);
        // Every keystroke in any of the four edits re-evaluates the actions, so 接続 enables as soon
        // as its conditions hold.
        connect(edit, &QLineEdit::textChanged, this, &TfrmLogon::UpdateActions);
        return edit;
    };
    txtUserID = makeEdit("txtUserID");
    txtPassword = makeEdit("txtPassword");
    txtPassword->setEchoMode(QLineEdit::Password);
    txtPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // "*"
    txtServer = makeEdit("txtServer");
    cmbDataBase = makeEdit("cmbDataBase");

    chkSave = new TdvCheckBox(this);
    chkSave->setObjectName(QStringLiteral("chkSave"));
    chkSave->setText(QStringLiteral("接続先リストに登録する"));
    // Unchecked by default; SaveConnectionList adds or updates a list entry only while this is
    // checked.
    chkSave->setChecked(false);

    btnOk = new QPushButton(actOk->text(), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    // The buttons only trigger their actions, so a click and any other trigger both go through
    // actOkExecute and actCancelExecute.
    connect(btnOk, &QPushButton::clicked, actOk, &QAction::trigger);
    btnCancel = new QPushButton(actCancel->text(), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnCancel, &QPushButton::clicked, actCancel, &QAction::trigger);

    lstUserID = new TdvListView(this);
    lstUserID->setObjectName(QStringLiteral("lstUserID"));
    lstUserID->SetSortColumn(0); // the saved order
    lstUserID->AddColumn(QStringLiteral("ユーザーID"), 120);
    lstUserID->AddColumn(QStringLiteral("データベース"), 200);
    lstUserID->SetRowSelect(true);
    lstUserID->setSelectionMode(QAbstractItemView::SingleSelection);
    lstUserID->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstUserID->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstUserID->header()->setStretchLastSection(true);
    // The filter lets Enter and Delete on the list act on the dialog; see eventFilter.
    lstUserID->installEventFilter(this);
    // Fields are copied from the entry only while a row is selected; the actions are updated
    // either way, including when the selection is cleared.
    connect(lstUserID, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (SelectedRow() >= 0)
            lstUserIDSelectItem();
        UpdateActions();
    });
    // A double-click runs the same checks as 接続 on the fields just filled from the row.
    connect(lstUserID, &QTreeWidget::itemDoubleClicked, this, &TfrmLogon::actOkExecute);
    // A header click sorts the rows (the list's own handler runs first); the entries follow.
    connect(lstUserID->header(), &QHeaderView::sectionClicked, this, &TfrmLogon::FollowListOrder);

    const auto makeToolButton = [this](const char *name, QAction *action) {
        auto *button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setDefaultAction(action);
        return button;
    };
    btnUp = makeToolButton("btnUp", actUp);
    btnDown = makeToolButton("btnDown", actDown);
    btnDel = makeToolButton("btnDel", actDel);

    // Left: the logon fields and buttons; right: the saved list with its tool buttons.
    auto *fields = new QGridLayout;
    fields->addWidget(chkSQLWindow, 0, 1);
    const auto addRow = [&](int row, const QString &label, QWidget *edit) {
        auto *caption = new QLabel(label, this);
        caption->setBuddy(edit);
        fields->addWidget(caption, row, 0);
        fields->addWidget(edit, row, 1);
    };
    addRow(1, QStringLiteral("ユーザーＩＤ"), txtUserID);
    addRow(2, QStringLiteral("パスワード"), txtPassword);
    addRow(3, QStringLiteral("サーバー"), txtServer);
    addRow(4, QStringLiteral("データベース"), cmbDataBase);
    fields->addWidget(chkSave, 5, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto *left = new QVBoxLayout;
    left->addLayout(fields);
    left->addStretch();
    left->addLayout(buttons);

    auto *listBar = new QHBoxLayout;
    listBar->addWidget(new QLabel(QStringLiteral("接続先リスト"), this));
    listBar->addStretch();
    listBar->addWidget(btnUp);
    listBar->addWidget(btnDown);
    listBar->addWidget(btnDel);
    auto *right = new QVBoxLayout;
    right->addLayout(listBar);
    right->addWidget(lstUserID, 1);

    auto *main = new QHBoxLayout(this);
    main->addLayout(left, 0);
    main->addLayout(right, 1);
    resize(640, 260);

    setTabOrder(chkSQLWindow, txtUserID);
    setTabOrder(txtUserID, txtPassword);
    setTabOrder(txtPassword, txtServer);
    setTabOrder(txtServer, cmbDataBase);
    setTabOrder(cmbDataBase, chkSave);
    setTabOrder(chkSave, btnOk);
    setTabOrder(btnOk, btnCancel);
    setTabOrder(btnCancel, lstUserID);
}

void TfrmLogon::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Placement and the start focus happen on the first show only, so a later show keeps where the
    // user moved the dialog.
    if (m_placed)
        return;
    m_placed = true;
    CentreOnOwner();
    SetStartFocus();
}

void TfrmLogon::CentreOnOwner()
{
    // Without a visible owner window the dialog keeps its default position.
    QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (!owner || !owner->isVisible())
        return;
    QRect frame = frameGeometry();
    frame.moveCenter(owner->frameGeometry().center());
    if (const QScreen *screen = owner->screen()) {
        const QRect area = screen->availableGeometry();
        // Clamps the frame into the available area. For example, with an area 1920 wide starting
        // at 0 and a frame 640 wide, the left limit is 1919 - 640 + 1 = 1280. A left of -100 then
        // becomes 0, and a left of 1500 becomes 1280.
        frame.moveLeft(qMax(area.left(), qMin(frame.left(), area.right() - frame.width() + 1)));
        frame.moveTop(qMax(area.top(), qMin(frame.top(), area.bottom() - frame.height() + 1)));
    }
    move(frame.topLeft());
}

void TfrmLogon::SetStartFocus()
{
    // The focus goes to the first enabled, empty field among user, password and server. With
    // Windows authentication, user and password are disabled, so only the server is considered.
    // When none qualifies, the OK button gets the focus.
    QWidget *start = btnOk;
    for (TdvStrEdit *edit : {txtUserID, txtPassword, txtServer})
        if (edit->isEnabled() && edit->text().isEmpty()) {
            start = edit;
            break;
        }
    // As after a tab: the focus shows (also on the button).
    setAttribute(Qt::WA_KeyboardFocusChange);
    start->setFocus(Qt::TabFocusReason);
}

int TfrmLogon::SelectedRow() const
{
    const QList<QTreeWidgetItem *> selected = lstUserID->selectedItems();
    // The top-level index doubles as the m_entries index, because FillList and FollowListOrder
    // keep rows and entries in the same order.
    return selected.isEmpty() ? -1 : lstUserID->indexOfTopLevelItem(selected.first());
}

void TfrmLogon::SelectRow(int row)
{
    // An out-of-range row, such as -1, clears the selection instead.
    if (QTreeWidgetItem *item = lstUserID->topLevelItem(row)) {
        lstUserID->setCurrentItem(item);
        item->setSelected(true);
    } else {
        lstUserID->clearSelection();
    }
}

void TfrmLogon::FillList()
{
    // Blocked so that clearing and refilling the list cannot fire itemSelectionChanged and
    // overwrite the fields; the refilled list has no selection.
    const QSignalBlocker blocker(lstUserID);
    lstUserID->clear();
    // The rest of a row (password, server, database, authentication, key) stays in m_entries.
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        lstUserID->AddItem(m_entries.at(i).UserID, -1, {m_entries.at(i).Display})
            ->setData(0, Qt::UserRole, int(i));
}

void TfrmLogon::FollowListOrder()
{
    // Each row names its entry; after a sort the entries take the rows' order.
    QList<TLogonEntry> ordered;
    for (int row = 0; row < lstUserID->topLevelItemCount(); ++row) {
        QTreeWidgetItem *item = lstUserID->topLevelItem(row);
        // QList::value yields a default-constructed entry for an out-of-range index. Each row is
        // then renumbered, so its stored index again equals its position.
        ordered.append(m_entries.value(item->data(0, Qt::UserRole).toInt()));
        item->setData(0, Qt::UserRole, row);
    }
    m_entries = ordered;
    UpdateActions();
}

void TfrmLogon::LoadConnectionList()
{
    // When an entry matches the typed user, database and server (ignoring case), its password
    // fills the field; with several matches, the last one wins.
    m_entries = ReadConnectionList();
    for (const TLogonEntry &entry : std::as_const(m_entries))
        if (SameText(entry.UserID, txtUserID->text())
            && SameText(entry.DataBase, cmbDataBase->text())
            && SameText(entry.Server, txtServer->text()))
            txtPassword->setText(entry.Password);
    FillList();
    UpdateActions();
}

void TfrmLogon::SaveConnectionList()
{
    TdvRegistry &reg = *AppRegistry;
    QStringList names;
    for (const TLogonEntry &entry : std::as_const(m_entries))
        names.append(entry.KeyName);
    const QString windows = WindowsText(chkSQLWindow->isChecked());

    // The last-used values and the order are written whether or not 接続先リストに登録する is checked. "Sort"
    // lists the key names in the current order, each followed by CRLF, e.g. keys X and Y give
    // "X\r\nY\r\n".
    if (reg.OpenKey(DatabaseKey, true)) {
        reg.WriteString(QStringLiteral("UserID"), txtUserID->text());
        reg.WriteString(QStringLiteral("Database"), cmbDataBase->text());
        reg.WriteString(QStringLiteral("Windows"), windows);
        reg.WriteString(QStringLiteral("Server"), txtServer->text());
        QString sort;
        for (const QString &name : std::as_const(names))
            sort += name + QLatin1String("\r\n");
        reg.WriteString(QStringLiteral("Sort"), sort);
        reg.CloseKey();
    }
    if (!chkSave->isChecked())
        return;

    // An entry matching user, database, server and authentication kind has its password, server
    // and authentication rewritten in place. The return after the first match prevents a duplicate
    // entry.
    for (const TLogonEntry &entry : std::as_const(m_entries)) {
        if (SameText(entry.UserID, txtUserID->text())
            && SameText(entry.DataBase, cmbDataBase->text())
            && SameText(entry.Server, txtServer->text()) && SameText(entry.Windows, windows)) {
            if (reg.OpenKey(DatabaseKey + u'\\' + entry.KeyName, true)) {
                reg.WriteString(QStringLiteral("Password"), ScramblePassword(txtPassword->text()));
                reg.WriteString(QStringLiteral("Server"), txtServer->text());
                reg.WriteString(QStringLiteral("Windows"), windows);
                reg.CloseKey();
            }
            return;
        }
    }

    // Without a match a new subkey is created, named by NextConnectionKeyName from the subkey
    // names already present.
    QStringList existing;
    if (reg.OpenKey(DatabaseKey, false)) {
        existing = reg.GetKeyNames();
        reg.CloseKey();
    }
    const QString name = NextConnectionKeyName(existing);
    if (reg.OpenKey(DatabaseKey + u'\\' + name, true)) {
        reg.WriteString(QStringLiteral("UserID"), txtUserID->text());
        reg.WriteString(QStringLiteral("Database"), cmbDataBase->text());
        reg.WriteString(QStringLiteral("Windows"), windows);
        reg.WriteString(QStringLiteral("Password"), ScramblePassword(txtPassword->text()));
        reg.WriteString(QStringLiteral("Server"), txtServer->text());
        reg.CloseKey();
    }
}

void TfrmLogon::LoadLogonLayout()
{
    TdvRegistry &reg = *AppRegistry;
    if (!reg.OpenKey(LogonKey, false))
        return;
    // Only the size is restored, not the position; a missing value keeps the current width or
    // height.
    resize(reg.ReadIntegerDef(QStringLiteral("Width"), width()),
           reg.ReadIntegerDef(QStringLiteral("Height"), height()));
    reg.CloseKey();
}

void TfrmLogon::SaveLogonLayout()
{
    TdvRegistry &reg = *AppRegistry;
    if (!reg.OpenKey(LogonKey, true))
        return;
    reg.WriteInteger(QStringLiteral("Width"), width());
    reg.WriteInteger(QStringLiteral("Height"), height());
    reg.CloseKey();
}

// --- Handlers ---------------------------------------------------------------------------------

void TfrmLogon::UpdateActions()
{
    actOkUpdate();
    actUpUpdate();
    actDownUpdate();
    actDelUpdate();
}

void TfrmLogon::actOkUpdate()
{
    // 接続 needs a server plus either Windows authentication or a user ID; an empty password is
    // allowed.
    const bool enabled = !txtServer->text().isEmpty()
                         && (chkSQLWindow->isChecked() || !txtUserID->text().isEmpty());
    actOk->setEnabled(enabled);
    btnOk->setEnabled(enabled);
}

void TfrmLogon::actOkExecute()
{
    // The fields are trimmed in place first, so the trimmed text is what the checks and
    // ExecuteLogon read. The checks run in order, and the first failure shows its message and
    // leaves the dialog open.
    for (TdvStrEdit *edit : {txtUserID, txtPassword, txtServer, cmbDataBase})
        edit->setText(edit->text().trimmed());
    if (!chkSQLWindow->isChecked() && txtUserID->text().isEmpty())
        ShowMessageFmt(QStringLiteral("%sを入力して下さい。"), {QStringLiteral("ユーザー名")},
                       MB_OK | MB_ICONWARNING);
    else if (txtServer->text().isEmpty())
        ShowMessageFmt(QStringLiteral("%sを入力して下さい。"), {QStringLiteral("サーバー")},
                       MB_OK | MB_ICONWARNING);
    else if (!IsValidServerPort(txtServer->text()))
        ShowMessageBox(QStringLiteral("サーバーのポート番号は 1 から 65535 までの数値で指定して"
                                      "下さい。"),
                       MB_OK | MB_ICONWARNING);
    else
        accept();
}

void TfrmLogon::actCancelExecute()
{
    reject();
}

void TfrmLogon::chkSQLWindowClick()
{
    // Switching to Windows authentication disables and clears user and password; switching back
    // re-enables them empty.
    const bool enabled = !chkSQLWindow->isChecked();
    for (TdvStrEdit *edit : {txtUserID, txtPassword}) {
        edit->setEnabled(enabled);
        if (!enabled)
            edit->clear();
    }
    UpdateActions();
}

void TfrmLogon::lstUserIDSelectItem()
{
    const int row = SelectedRow();
    // Guards against a selected row with no matching entry.
    if (row < 0 || row >= m_entries.size())
        return;
    const TLogonEntry &entry = m_entries.at(row);
    txtUserID->setText(entry.UserID);
    txtPassword->setText(entry.Password);
    txtServer->setText(entry.Server);
    cmbDataBase->setText(entry.DataBase);
    // Any stored value other than "0" checks the box, matching WindowsText.
    chkSQLWindow->setChecked(entry.Windows != QLatin1String("0"));
    chkSQLWindowClick(); // also when the box did not change
}

bool TfrmLogon::eventFilter(QObject *watched, QEvent *event)
{
    // Enter on the list runs the same checks as 接続 instead of the list's own handling. Delete is
    // consumed even while deleting is disabled.
    if (watched == lstUserID && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            actOkExecute();
            return true;
        }
        if (key == Qt::Key_Delete) {
            if (actDel->isEnabled())
                actDelExecute();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmLogon::MoveSelected(int delta)
{
    const int row = SelectedRow();
    const int target = row + delta;
    // Nothing moves past either end or without a selection. After the refill, SelectRow runs with
    // signals unblocked, so the moved entry's values are copied into the fields again.
    if (row < 0 || target < 0 || target >= m_entries.size())
        return;
    m_entries.move(row, target);
    FillList();
    SelectRow(target);
    UpdateActions();
}

void TfrmLogon::actUpExecute()
{
    MoveSelected(-1);
}

void TfrmLogon::actDownExecute()
{
    MoveSelected(+1);
}

void TfrmLogon::actUpUpdate()
{
    actUp->setEnabled(SelectedRow() > 0);
}

void TfrmLogon::actDownUpdate()
{
    const int row = SelectedRow();
    // The last row cannot move down: for 3 entries, rows 0 and 1 enable it, row 2 does not.
    actDown->setEnabled(row >= 0 && row < m_entries.size() - 1);
}

void TfrmLogon::actDelUpdate()
{
    actDel->setEnabled(SelectedRow() >= 0);
}

void TfrmLogon::actDelExecute()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    // The entry leaves the registry at once, even when the dialog is cancelled afterwards.
    AppRegistry->DeleteKey(DatabaseKey + u'\\' + m_entries.at(row).KeyName);
    // Flushed at once so the removal is stored immediately; m_entries and the list then drop the
    // same row to stay aligned.
    AppRegistry->Flush();
    m_entries.removeAt(row);
    FillList();
    UpdateActions();
}

// --- ExecuteLogon -------------------------------------------------------------------------------

void OpenConnectionWindow(const QString &server, const QString &password, const QString &user,
                          const QString &database)
{
    if (ConnectionOpener) {
        ConnectionOpener(server, password, user, database);
        return;
    }
    OpenObjectListWindow(server, password, user, database);
}

// Each pass builds a fresh dialog. It is prefilled from the values typed before a failure, else
// from the given UserID and its companions, else from the last-used values. True comes back after
// a connection opens and the list is saved. False comes back on cancel or EAbort.
bool ExecuteLogon(const QString &DataBase, const QString &UserID, bool AutoConnect,
                  const QString &Server, const QString &Password)
{
    bool retry = false;
    TTypedLogon typed;
    for (;;) {
        TfrmLogon dialog(frmMain);
        if (retry) {
            // After a failed logon the dialog shows exactly what was typed.
            dialog.chkSQLWindow->setChecked(typed.Windows);
            dialog.txtUserID->setText(typed.UserID);
            dialog.txtPassword->setText(typed.Password);
            dialog.txtServer->setText(typed.Server);
            dialog.cmbDataBase->setText(typed.DataBase);
            dialog.chkSave->setChecked(typed.Save);
        } else if (!UserID.isEmpty()) {
            dialog.txtUserID->setText(UserID.trimmed());
            dialog.cmbDataBase->setText(DataBase.trimmed());
            dialog.txtPassword->setText(Password.trimmed());
            dialog.txtServer->setText(Server.trimmed());
        } else if (AppRegistry->OpenKey(DatabaseKey, false)) {
            dialog.txtUserID->setText(AppRegistry->ReadStringDef(QStringLiteral("UserID"), {}));
            dialog.cmbDataBase->setText(AppRegistry->ReadStringDef(QStringLiteral("Database"), {}));
            dialog.txtServer->setText(AppRegistry->ReadStringDef(QStringLiteral("Server"), {}));
            const QString windows
                = AppRegistry->ReadStringDef(QStringLiteral("Windows"), QStringLiteral("0"));
            AppRegistry->CloseKey();
            dialog.chkSQLWindow->setChecked(windows != QLatin1String("0"));
        }
        // A password that was given or typed stays, whatever the saved list holds.
        const QString givenPassword = dialog.txtPassword->text();
        // LoadConnectionList may replace the password from a matching entry. On a retry, or when
        // auto-connecting with a given password, the earlier text is put back.
        const bool keepPassword = retry || (AutoConnect && !givenPassword.isEmpty());
        dialog.LoadConnectionList();
        if (keepPassword)
            dialog.txtPassword->setText(givenPassword);
        dialog.LoadLogonLayout();

        // On the first pass with AutoConnect the dialog is never shown, so the prefilled values go
        // straight to the connection without the checks of actOkExecute; a retry always shows the
        // dialog.
        if (!(AutoConnect && !retry)) {
            if (ExecModalDialog(dialog) != QDialog::Accepted)
                return false;
        }
        dialog.SaveLogonLayout();

        // Captured before connecting so that a failed attempt can offer exactly these values
        // again.
        typed = {dialog.txtUserID->text(),         dialog.txtPassword->text(),
                 dialog.txtServer->text(),         dialog.cmbDataBase->text(),
                 dialog.chkSQLWindow->isChecked(), dialog.chkSave->isChecked()};
        try {
            OpenConnectionWindow(typed.Server, typed.Password, typed.UserID, typed.DataBase);
        } catch (const EAbort &) {
            return false;
        } catch (const Exception &e) {
            ShowMessageBox(e.message(), MB_OK | MB_ICONERROR);
            retry = true;
            continue;
        } catch (const std::exception &e) {
            ShowMessageBox(QString::fromLocal8Bit(e.what()), MB_OK | MB_ICONERROR);
            retry = true;
            continue;
        }
        // The list and last-used values are saved only after the connection window opened without
        // an exception.
        dialog.SaveConnectionList();
        return true;
    }
}
