/*
 * Lets the user tick which databases of the object list window's connection are shown, and stores
 * the ticked names in the registry under a key built from the connection's host name. Execute
 * builds the dialog, fills the checkable list from GetDatabaseList with the current choice ticked,
 * and runs it modally. btnOkClick refuses an empty choice, so a stored list holds at least one
 * name; Cancel leaves the registry untouched.
 */
#include "fproject.h"

#include "fobject.h"
#include "fobject_keys.h"

#include "core/dsqlserver.h"
#include "core/dvglobals.h"
#include "core/dvmsgbox.h"
#include "core/dvregistry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TfrmProject::TfrmProject(TfrmObject *owner)
    : QDialog(owner)
    , m_owner(owner)
{
    setObjectName(QStringLiteral("frmProject"));
    setWindowTitle(QStringLiteral("表示データベース設定"));
    // A fixed dialog above other windows, with only a title and a close button.
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    setProperty("HelpContext", 21300);
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("表示するデータベース"), this);
    chkUserList = new QListWidget(this);
    chkUserList->setObjectName(QStringLiteral("chkUserList"));
    label->setBuddy(chkUserList);
    layout->addWidget(label);
    layout->addWidget(chkUserList);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnOk, &QPushButton::clicked, this, &TfrmProject::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(300, 360);
}

QStringList TfrmProject::CheckedNames() const
{
    QStringList names;
    // The order is that of the list, so the order GetDatabaseList returned.
    for (int i = 0; i < chkUserList->count(); ++i)
        if (chkUserList->item(i)->checkState() == Qt::Checked)
            names << chkUserList->item(i)->text();
    return names;
}

void TfrmProject::btnOkClick()
{
    // The dialog stays open and the focus returns to the list until at least one name is ticked.
    if (CheckedNames().isEmpty()) {
        ShowMessageBox(QStringLiteral("所属するユーザーを最低一つは選択して下さい。"),
                       MB_ICONWARNING);
        chkUserList->setFocus();
        return;
    }
    accept();
}

bool TfrmProject::Execute(TfrmObject *owner)
{
    TfrmProject dialog(owner);
    QStringList databases;
    owner->GetDatabaseList(databases);
    const QStringList chosen = owner->ChosenDatabases();
    for (const QString &name : databases) {
        auto *item = new QListWidgetItem(name, dialog.chkUserList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Names are matched exactly; a stored name no longer in the database list is not shown and
        // is dropped at the next save.
        item->setCheckState(chosen.contains(name) ? Qt::Checked : Qt::Unchecked);
    }
    if (ExecModalDialog(dialog) != QDialog::Accepted)
        return false;
    // The key comes from the host name, so each server keeps its own choice.
    const QString key = ObjectTreeKey(owner->DataModule->Connection->HostName);
    // When the key cannot be opened nothing is written, yet true is still returned.
    if (AppRegistry->OpenKey(key, true)) {
        // The names are joined with CR LF into a single string value.
        AppRegistry->WriteString(QStringLiteral("DataBase"),
                                 dialog.CheckedNames().join(QStringLiteral("\r\n")));
        AppRegistry->CloseKey();
    }
    return true;
}
