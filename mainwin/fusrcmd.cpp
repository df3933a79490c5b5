/*
 * Edits the user-defined commands, each kept in its own file under the command's name, with the
 * names listed on the left and the selected command's fields on the right. ShownIndex holds the
 * row whose file fills the fields, and Changed records an edit made since then. m_loading mutes
 * the change and selection handlers while the code itself fills the controls or the list. Choosing
 * another row, closing and reverting all ask before an edit is lost. Toolbar handlers run through
 * ShowingErrors and then refresh which actions are enabled, and a failed check stops a step by
 * showing a message and throwing EAbort.
 */
#include "fusrcmd.h"

#include "dvcommands.h"
#include "dvusercmdfile.h"
#include "fmain.h"

#include "controls/dvcontrols.h"
#include "controls/dvdisplay.h"
#include "controls/dvmemo.h"
#include "core/dvmsgbox.h"
#include "core/dvshortcuts.h"
#include "platform/exceptions.h"

#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QListWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <exception>

namespace {

// Asked both when changing rows and when closing with an unsaved edit.
const QString kChangedQuestion = QStringLiteral("情報が変更されています。登録しますか？");

// A command name becomes the file name: a name that could leave the command folder or that
// the file system cannot hold is refused.
bool IsPlainFileName(const QString &name)
{
    // For example, "a/b", "x:y" and a name holding a tab are refused, as are "." and "..". An
    // empty name passes here and is stopped earlier in SaveCommand.
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || forbidden.contains(c))
            return false;
    return true;
}

void ShowingErrors(const std::function<void()> &handler)
{
    Guarded(handler)();
}

} // namespace

// ---- Construction --------------------------------------------------------------------------

void TfrmUserCommand::Execute()
{
    // The Finally guard deletes the dialog and rebuilds the main window's user command menu
    // whenever Execute leaves, even by an exception, so the menu lists whatever was saved or
    // deleted.
    auto *dialog = new TfrmUserCommand(frmMain);
    struct Finally
    {
        TfrmUserCommand *dialog;
        ~Finally()
        {
            delete dialog;
            if (frmMain)
                frmMain->BuildUserCommandMenu();
        }
    } finally{dialog};
    // A failure to load the list is reported, and the dialog still opens.
    ShowingErrors([dialog] { dialog->LoadCommandList(); });
    ApplyDisplaySettings(dialog->txtSQL);
    ExecModalDialog(*dialog);
}

TfrmUserCommand::TfrmUserCommand(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmUserCommand"));
    setWindowTitle(QStringLiteral("ユーザー定義コマンド"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint);
    CreateControls();
    resize(720, 480);
    if (frmMain)
        move(frmMain->geometry().center() - rect().center());
    // Sets the actions' enabled state for the still empty list, before any command is loaded.
    UpdateActions();
}

void TfrmUserCommand::CreateControls()
{
    tolMain = new QToolBar(this);
    tolMain->setObjectName(QStringLiteral("tolMain"));
    tolMain->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tolMain->setIconSize(QSize(16, 16));
    // Every toolbar action runs its handler inside ShowingErrors and then calls UpdateActions, so
    // the buttons match the state even when a handler stops with EAbort.
    const auto command = [this](const char *name, const QString &caption, int image,
                                std::function<void()> handler) {
        QAction *action = tolMain->addAction(TfrmMain::imgMain(image), caption);
        action->setObjectName(QString::fromLatin1(name));
        SetCommandHandler(action, [this, handler] {
            ShowingErrors(handler);
            UpdateActions();
        });
        return action;
    };
    actSave = command("actSave", QStringLiteral("保存(&S)"), 15, [this] { actSaveExecute(); });
    actAdd = command("actAdd", QStringLiteral("追加(&A)"), 39, [this] { actAddExecute(); });
    actDelete = command("actDelete", QStringLiteral("削除(&D)"), 41, [this] { actDeleteExecute(); });
    actRefresh = command("actRefresh", QStringLiteral("戻す(&R)"), 16, [this] { actRefreshExecute(); });
    actExit = command("actExit", QStringLiteral("終了(&X)"), 42, [this] { close(); });
    for (QAction *action : tolMain->actions())
        if (QWidget *button = tolMain->widgetForAction(action))
            button->setFixedWidth(78);

    lstCommand = new QListWidget(this);
    lstCommand->setObjectName(QStringLiteral("lstCommand"));
    lstCommand->setMinimumWidth(180);
    // Row changes made while m_loading is set, by SelectRow or by rebuilding the list, skip
    // lstCommandClick, so they never ask about edits or reload the fields. The actions are
    // refreshed either way.
    connect(lstCommand, &QListWidget::currentRowChanged, this, [this] {
        if (!m_loading)
            ShowingErrors([this] { lstCommandClick(); });
        UpdateActions();
    });

    txtName = new TdvStrEdit(this);
    txtName->setObjectName(QStringLiteral("txtName"));
    txtSeq = new TdvNumEdit(this);
    txtSeq->setObjectName(QStringLiteral("txtSeq"));
    txtSeq->setMaximumWidth(80);
    hotCommand = new QKeySequenceEdit(this);
    hotCommand->setObjectName(QStringLiteral("hotCommand"));
    hotCommand->setMinimumWidth(200);
    chkDialog = new QCheckBox(QStringLiteral("実行時に確認画面を表示する"), this);
    chkDialog->setObjectName(QStringLiteral("chkDialog"));
    chkError = new QCheckBox(QStringLiteral("エラーを無視する"), this);
    chkError->setObjectName(QStringLiteral("chkError"));
    chkSQLWindow = new QCheckBox(QStringLiteral("SQL実行画面を使用する"), this);
    chkSQLWindow->setObjectName(QStringLiteral("chkSQLWindow"));
    txtSQL = new TdvMemo(this);
    txtSQL->setObjectName(QStringLiteral("txtSQL"));

    connect(txtName, &QLineEdit::textChanged, this, &TfrmUserCommand::OnChange);
    connect(txtSeq, &QLineEdit::textChanged, this, &TfrmUserCommand::OnChange);
    connect(hotCommand, &QKeySequenceEdit::keySequenceChanged, this, [this] {
        // One key combination: the first of a typed sequence.
        if (hotCommand->keySequence().count() > 1)
            hotCommand->setKeySequence(QKeySequence(hotCommand->keySequence()[0]));
        OnChange();
    });
    for (QCheckBox *box : {chkDialog, chkError, chkSQLWindow})
        connect(box, &QCheckBox::toggled, this, &TfrmUserCommand::OnChange);
    // Any edit in the fields or in the SQL text marks the command changed through OnChange.
    connect(txtSQL, &QsciScintilla::textChanged, this, &TfrmUserCommand::OnChange);

    auto *fields = new QGridLayout;
    const auto label = [this](const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };
    fields->addWidget(label(QStringLiteral("名前"), txtName), 0, 0);
    fields->addWidget(txtName, 0, 1, 1, 3);
    fields->addWidget(label(QStringLiteral("コマンド番号"), txtSeq), 1, 0);
    fields->addWidget(txtSeq, 1, 1);
    fields->addWidget(label(QStringLiteral("ショートカット"), hotCommand), 1, 2);
    fields->addWidget(hotCommand, 1, 3);
    auto *boxes = new QHBoxLayout;
    boxes->addWidget(chkDialog);
    boxes->addWidget(chkError);
    boxes->addWidget(chkSQLWindow);
    boxes->addStretch();
    fields->addLayout(boxes, 2, 0, 1, 4);
    fields->setColumnStretch(3, 1);

    // The placeholders a command text may hold.
    auto *help = new QLabel(QStringList{QStringLiteral("【 利用可能な置換変数 】"),
                                        QStringLiteral("　&0 または &NAME : オブジェクト名"),
                                        QStringLiteral("　&1 または &DATABASE : データベース名"),
                                        QStringLiteral("　&2 または &OWNER : 所有者名"),
                                        QStringLiteral("　&3 または &TYPE : タイプ"),
                                        QStringLiteral("　&4 ～ : その他の情報"),
                                        QStringLiteral("※数値はオブジェクトリスト中の詳細情報の連番です。")}
                                .join(u'\n'),
                            this);
    help->setObjectName(QStringLiteral("lblHelp"));
    help->setTextFormat(Qt::PlainText);

    auto *right = new QVBoxLayout;
    right->addLayout(fields);
    right->addWidget(txtSQL, 1);
    right->addWidget(help);
    auto *body = new QHBoxLayout;
    body->addWidget(lstCommand);
    body->addLayout(right, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 4);
    layout->addWidget(tolMain);
    layout->addLayout(body, 1);
}

void TfrmUserCommand::OnChange()
{
    // Changes made while ShowCommand fills the fields do not count as edits.
    if (m_loading)
        return;
    Changed = true;
    UpdateActions();
}

void TfrmUserCommand::SelectRow(int row)
{
    // Selects a row without running lstCommandClick; -1 clears the selection.
    m_loading = true;
    lstCommand->setCurrentRow(row);
    m_loading = false;
}

void TfrmUserCommand::UpdateActions()
{
    // Saving needs a selected row, an edit, and a name field that does not report IsChanged since
    // its last SaveValue, so a newly typed name can only be stored through 追加, which checks for
    // duplicates. 追加 and 戻す need only an edit, and 削除 needs only a selection.
    const bool selected = lstCommand->currentRow() >= 0;
    actSave->setEnabled(selected && Changed && !txtName->IsChanged());
    actAdd->setEnabled(Changed);
    actDelete->setEnabled(selected);
    actRefresh->setEnabled(Changed);
}

// ---- The list ------------------------------------------------------------------------------

void TfrmUserCommand::LoadCommandList()
{
    // The list is filled with m_loading set, and each item carries its command number in
    // Qt::UserRole for sorting. Then the first row, if any, is selected and its file shown, which
    // resets Changed.
    m_loading = true;
    lstCommand->clear();
    for (const TUserCommandEntry &entry : ListUserCommands(99.9)) {
        auto *item = new QListWidgetItem(entry.Name, lstCommand);
        item->setData(Qt::UserRole, entry.Seq);
    }
    m_loading = false;
    SortCommandList();
    SelectRow(lstCommand->count() > 0 ? 0 : -1);
    ShowCommand();
}

void TfrmUserCommand::SortCommandList()
{
    // Rebuilds the list in the order SortUserCommandEntries gives, from the names and numbers the
    // items hold, and reselects the previous item by its name. ShownIndex follows the moved row,
    // or becomes -1 when nothing was selected; it is left alone when the name is not found.
    const QListWidgetItem *current = lstCommand->currentItem();
    const QString currentName = current ? current->text() : QString();
    QList<TUserCommandEntry> entries;
    for (int i = 0; i < lstCommand->count(); ++i)
        entries << TUserCommandEntry{lstCommand->item(i)->text(), QString(),
                                     lstCommand->item(i)->data(Qt::UserRole).toInt(), 0};
    SortUserCommandEntries(entries);
    m_loading = true;
    lstCommand->clear();
    int row = -1;
    for (const TUserCommandEntry &entry : std::as_const(entries)) {
        auto *item = new QListWidgetItem(entry.Name, lstCommand);
        item->setData(Qt::UserRole, entry.Seq);
        if (current && entry.Name == currentName)
            row = lstCommand->row(item);
    }
    lstCommand->setCurrentRow(row);
    m_loading = false;
    if (row >= 0 || !current)
        ShownIndex = row;
}

void TfrmUserCommand::ShowCommand()
{
    // ShownIndex is taken before the file is read, so it names the chosen row even when reading
    // fails.
    ShownIndex = lstCommand->currentRow();
    m_loading = true;
    // The Done guard runs on every way out, whether the selection is empty, the file is unreadable
    // or the read succeeds. It unmutes the handlers, makes the shown name the baseline of txtName,
    // clears Changed and refreshes the actions.
    struct Done
    {
        TfrmUserCommand *dialog;
        ~Done()
        {
            dialog->m_loading = false;
            dialog->txtName->SaveValue();
            dialog->Changed = false;
            dialog->UpdateActions();
        }
    } done{this};
    // The fields are cleared first, so an empty selection or an unreadable file leaves them empty.
    txtName->clear();
    txtSeq->clear();
    txtSQL->clear();
    chkDialog->setChecked(false);
    chkError->setChecked(false);
    chkSQLWindow->setChecked(false);
    hotCommand->clear();
    const QListWidgetItem *item = lstCommand->currentItem();
    if (!item)
        return;
    TUserCommandFile command;
    // An unreadable file shows a message and stops with EAbort, with the fields left empty and
    // Changed cleared by the guard.
    if (!ReadUserCommandFile(UserCommandPath(item->text()), command)) {
        ShowMessageBox(QStringLiteral("指定されたファイルの形式を認識できません。"), MB_ICONERROR);
        throw EAbort();
    }
    txtName->setText(item->text());
    txtSeq->SetAsInteger(command.Seq);
    hotCommand->setKeySequence(ShortcutCodeToKey(command.Shortcut));
    chkDialog->setChecked(command.Dialog != 0);
    chkSQLWindow->setChecked(command.SQLWindow != 0);
    chkError->setChecked(command.Error != 0);
    txtSQL->setText(command.SQL);
    txtSQL->setCursorPosition(0, 0);
}

void TfrmUserCommand::SaveCommand()
{
    const QString name = txtName->text();
    // Checks, in order, for a name, a name usable as a file name, and SQL text that is not only
    // white space. Each failure focuses its field and throws EAbort before anything is written.
    if (name.isEmpty()) {
        ShowMessageBox(QStringLiteral("名前を入力して下さい。"), MB_ICONWARNING);
        txtName->setFocus();
        throw EAbort();
    }
    if (!IsPlainFileName(name)) {
        ShowMessageBox(QStringLiteral("名前に \\ / : * ? \" < > | は使用できません。"), MB_ICONWARNING);
        txtName->setFocus();
        throw EAbort();
    }
    if (txtSQL->text().trimmed().isEmpty()) {
        ShowMessageBox(QStringLiteral("ＳＱＬ文を入力して下さい。"), MB_ICONWARNING);
        txtSQL->setFocus();
        throw EAbort();
    }
    TUserCommandFile command;
    command.Seq = txtSeq->GetAsInteger();
    command.Name = name;
    command.Shortcut = KeyToShortcutCode(hotCommand->keySequence());
    command.Dialog = chkDialog->isChecked() ? 1 : 0;
    command.SQLWindow = chkSQLWindow->isChecked() ? 1 : 0;
    command.Error = chkError->isChecked() ? 1 : 0;
    // The stored lines end in CR LF.
    command.SQL = txtSQL->text().replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                      .replace(u'\r', u'\n')
                      .replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    // The file is written before the list is touched, so a write that throws leaves the list as it
    // was.
    WriteUserCommandFile(UserCommandPath(name), command);

    // The item is found by its exact name. A new name gets a new item that becomes the selected
    // row, so the sorting keeps it selected, and the stored number goes into the item before the
    // list is re-sorted.
    QListWidgetItem *entry = nullptr;
    for (int i = 0; i < lstCommand->count() && !entry; ++i)
        if (lstCommand->item(i)->text() == name)
            entry = lstCommand->item(i);
    if (!entry) {
        entry = new QListWidgetItem(name, lstCommand);
        SelectRow(lstCommand->row(entry));
    }
    entry->setData(Qt::UserRole, command.Seq);
    SortCommandList();
    // The saved row becomes the shown one and its name the baseline, which ends the edit.
    ShownIndex = lstCommand->currentRow();
    txtName->SaveValue();
    Changed = false;
}

// ---- Commands ------------------------------------------------------------------------------

void TfrmUserCommand::actSaveExecute()
{
    // Without a selected row, 保存 does nothing.
    if (lstCommand->currentRow() >= 0)
        SaveCommand();
}

void TfrmUserCommand::actAddExecute()
{
    const QString name = txtName->text();
    // Refuses a name that another row already has, ignoring case. The selected row is skipped, so
    // 追加 with that row's own name saves over it.
    for (int i = 0; i < lstCommand->count(); ++i)
        if (i != lstCommand->currentRow()
            && lstCommand->item(i)->text().compare(name, Qt::CaseInsensitive) == 0) {
            ShowMessageBox(QStringLiteral("同名のコマンドが既に存在しています。"), MB_ICONWARNING);
            txtName->setFocus();
            throw EAbort();
        }
    SaveCommand();
}

void TfrmUserCommand::actDeleteExecute()
{
    const QListWidgetItem *item = lstCommand->currentItem();
    if (!item)
        return;
    // Asks first, with No as the default button.
    if (ShowMessageBox(QStringLiteral("選択中のコマンドを削除しますか？"),
                       MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2)
        != IDYES)
        return;
    const QString path = UserCommandPath(item->text());
    // A failed remove still counts as done when the file no longer exists. Reloading the list from
    // disk then selects the first row and drops any edit.
    if (!QFile::remove(path) && QFile::exists(path))
        throw Exception(QStringLiteral("ファイル %1 を削除できません。").arg(path));
    LoadCommandList();
}

void TfrmUserCommand::actRefreshExecute()
{
    // On Yes, the shown row is selected again and its file read again, which discards every edit.
    if (ShowMessageBox(QStringLiteral("全ての変更を取り消しますか？"), MB_ICONQUESTION | MB_YESNO)
        != IDYES)
        return;
    SelectRow(ShownIndex);
    ShowCommand();
}

void TfrmUserCommand::lstCommandClick()
{
    const int chosen = lstCommand->currentRow();
    // Returning to the shown row with no edit does nothing.
    if (chosen == ShownIndex && !Changed)
        return;
    if (Changed) {
        // The chosen row's name is kept because saving can add and re-sort items and so move that
        // row.
        const QString chosenName = chosen >= 0 ? lstCommand->item(chosen)->text() : QString();
        const int answer = ShowMessageBox(kChangedQuestion, MB_ICONQUESTION | MB_YESNOCANCEL);
        // Cancel puts the selection back on the shown row and keeps the edit.
        if (answer == IDCANCEL) {
            SelectRow(ShownIndex);
            return;
        }
        if (answer == IDYES) {
            // The shown row is selected again before saving, because SaveCommand and its sorting
            // keep the current item selected. If the save fails, the selection goes back to the
            // shown row, the edit is kept and the error reaches ShowingErrors.
            try {
                SelectRow(ShownIndex);
                SaveCommand();
            } catch (...) {
                SelectRow(ShownIndex);
                throw;
            }
            // The save may have added and re-sorted entries: the chosen one by its name.
            const QList<QListWidgetItem *> found = lstCommand->findItems(chosenName, Qt::MatchExactly);
            SelectRow(found.isEmpty() ? -1 : lstCommand->row(found.first()));
        }
    }
    // After a save or a No, the chosen row's file is shown and any edit is discarded.
    ShowCommand();
}

bool TfrmUserCommand::FormCloseQuery()
{
    // Yes closes only when the save succeeds, with its errors shown by ShowingErrors. No closes
    // and drops the edit.
    if (!Changed)
        return true;
    const int answer = ShowMessageBox(kChangedQuestion, MB_ICONQUESTION | MB_YESNOCANCEL);
    if (answer == IDCANCEL)
        return false;
    if (answer == IDYES) {
        bool saved = false;
        ShowingErrors([this, &saved] {
            SaveCommand();
            saved = true;
        });
        return saved;
    }
    return true;
}

void TfrmUserCommand::reject()
{
    // Escape, the close box and "終了" all end here, through the close query.
    if (m_closing)
        return;
    m_closing = true;
    const bool close = FormCloseQuery();
    m_closing = false;
    if (close) {
        Changed = false;
        QDialog::reject();
    }
}
