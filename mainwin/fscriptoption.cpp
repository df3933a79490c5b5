// The script options dialog.
#include "fscriptoption.h"

#include "dvscriptfile.h"
#include "fmain.h"
#include "fobject.h"
#include "foption_controls.h"

#include "controls/dvhelp.h"
#include "core/dsqlserver.h"
#include "core/dvmsgbox.h"
#include "core/dvoptions.h"
#include "core/dvtext.h"
#include "platform/exceptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace {

// Serves both as the dialog's help context and as the Help button's context.
constexpr int kHelpContext = 20300;

// The name table combo: its list is filled when it drops down.
class TNameTableCombo : public QComboBox
{
public:
    using QComboBox::QComboBox;
    // Left empty, the popup shows whatever the list already holds.
    std::function<void()> DropDown;

    // Runs just before the popup opens, so the table list is refreshed each time it drops down.
    void showPopup() override
    {
        if (DropDown)
            DropDown();
        QComboBox::showPopup();
    }
};

QCheckBox *Check(QWidget *parent, const char *name, const QString &caption)
{
    auto *box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

TdvRadioGroup *Radio(QWidget *parent, const char *name, const QString &caption,
                     const QStringList &items)
{
    auto *group = new TdvRadioGroup(caption, items, parent);
    group->setObjectName(QString::fromLatin1(name));
    return group;
}

// The three places shared by the INSERT and GRANT groups; the stored mode is the position in this
// list.
const QStringList kPlacements = {QStringLiteral("自身のスクリプトに追加"),
                                 QStringLiteral("別フォルダに出力"),
                                 QStringLiteral("別ファイルに出力")};

} // namespace

// Static hook that opens the name table editor; while it is unset, btnNameTableClick only shows a
// status message.
std::function<void(TfrmObject *, const QString &)> TfrmScriptOption::EditNameTable;

TfrmScriptOption::TfrmScriptOption(QWidget *owner, TfrmObject *browser)
    : QDialog(owner)
    , Browser(browser)
{
    setObjectName(QStringLiteral("frmScriptOption"));
    setWindowTitle(QStringLiteral("スクリプト出力"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    SetHelpContext(this, kHelpContext);
    CreateControls();
}

void TfrmScriptOption::CreateControls()
{
    auto *output = new QGroupBox(QStringLiteral(" 出力先 "), this);
    chkOneScript = Check(output, "chkOneScript",
                         QStringLiteral("同時に出力するスクリプトを一つにまとめる"));
    chkDir = Check(output, "chkDir", QStringLiteral("タイプに応じたサブフォルダを作成する"));
    lblNameTable = new QLabel(QStringLiteral("名前TBL"), output);
    // The combo asks cmbNameTableDropDown to reload its list whenever it opens.
    auto *combo = new TNameTableCombo(output);
    combo->DropDown = [this] { cmbNameTableDropDown(); };
    cmbNameTable = combo;
    cmbNameTable->setObjectName(QStringLiteral("cmbNameTable"));
    cmbNameTable->setEditable(true);
    cmbNameTable->setMaxVisibleItems(20);
    cmbNameTable->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Editable with NoInsert: typed text is used as the name without being added to the list.
    cmbNameTable->setInsertPolicy(QComboBox::NoInsert);
    btnNameTable = new QPushButton(QStringLiteral("設定"), output);
    btnNameTable->setObjectName(QStringLiteral("btnNameTable"));
    // Starts disabled; cmbNameTableChange enables it once there is a name, an object list window
    // and an enabled combo.
    btnNameTable->setEnabled(false);
    auto *lblDir = new QLabel(QStringLiteral("出力先"), output);
    txtDir = new QLineEdit(output);
    txtDir->setObjectName(QStringLiteral("txtDir"));
    txtDir->setMinimumWidth(360);
    btnDialog = new QPushButton(QStringLiteral("..."), output);
    btnDialog->setObjectName(QStringLiteral("btnDialog"));
    btnDialog->setFixedWidth(32);
    auto *outputLayout = new QGridLayout(output);
    outputLayout->addWidget(chkOneScript, 0, 0, 1, 3);
    outputLayout->addWidget(chkDir, 1, 0, 1, 3);
    outputLayout->addWidget(lblNameTable, 2, 0);
    outputLayout->addWidget(cmbNameTable, 2, 1);
    outputLayout->addWidget(btnNameTable, 2, 2);
    outputLayout->addWidget(lblDir, 3, 0);
    outputLayout->addWidget(txtDir, 3, 1);
    outputLayout->addWidget(btnDialog, 3, 2);
    outputLayout->setColumnStretch(1, 1);

    rdoDatabase = Radio(this, "rdoDatabase", QStringLiteral("データベース名の出力"),
                        {QStringLiteral("常に出力する"),
                         QStringLiteral("ログインデータベースと違うデータベースの場合に出力する"),
                         QStringLiteral("オブジェクト所有者と違うデータベースの場合に出力する"),
                         QStringLiteral("出力しない")});
    rdoOwner = Radio(this, "rdoOwner", QStringLiteral(" スキーマ名の出力 "),
                     {QStringLiteral("常に出力する"),
                      QStringLiteral("ログインユーザーと違うスキーマの場合に出力する"),
                      QStringLiteral("オブジェクト所有者と違うスキーマの場合に出力する"),
                      QStringLiteral("出力しない")});

    chkIndex = Check(this, "chkIndex", QStringLiteral("テーブルスクリプトに従属インデックスも追加する"));
    chkInsert = Check(this, "chkInsert",
                      QStringLiteral("テーブルスクリプト出力時、データも出力(INSERT文)"));
    rdoInsert = Radio(this, "rdoInsert", QString(), kPlacements);
    // Disabled here; chkInsertClick and chkGrantClick, run from LoadControls, make both groups
    // follow their boxes.
    rdoInsert->setEnabled(false);
    chkFilegroup = Check(this, "chkFilegroup", QStringLiteral("ファイルグループの出力"));
    chkListViewCol = Check(this, "chkListViewCol",
                           QStringLiteral("ビューのスクリプト出力時、項目名を出力する"));
    chkGrant = Check(this, "chkGrant", QStringLiteral("オブジェクト権限を出力する"));
    rdoGrant = Radio(this, "rdoGrant", QString(), kPlacements);
    rdoGrant->setEnabled(false);
    chkDrop = Check(this, "chkDrop", QStringLiteral("DROP文を出力する"));
    chkNullLine = Check(this, "chkNullLine", QStringLiteral("空白行を出力しない"));

    auto *left = new QVBoxLayout;
    left->addWidget(rdoDatabase);
    left->addWidget(rdoOwner);
    left->addStretch();
    auto *right = new QVBoxLayout;
    right->addWidget(chkIndex);
    right->addWidget(chkInsert);
    right->addWidget(rdoInsert);
    right->addWidget(chkFilegroup);
    right->addWidget(chkListViewCol);
    right->addWidget(chkGrant);
    right->addWidget(rdoGrant);
    right->addWidget(chkDrop);
    right->addWidget(chkNullLine);
    right->addStretch();
    auto *columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);

    QHBoxLayout *buttons = CreateDialogButtons(this, btnOk, btnCancel, btnHelp, kHelpContext);
    // Execute and ExecuteOptions set the label again for their own mode.
    btnOk->setText(QStringLiteral("開始"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(output);
    layout->addLayout(columns);
    layout->addLayout(buttons);

    connect(btnOk, &QPushButton::clicked, this, &TfrmScriptOption::btnOkClick);
    connect(btnDialog, &QPushButton::clicked, this, &TfrmScriptOption::btnDialogClick);
    connect(chkOneScript, &QCheckBox::toggled, this, &TfrmScriptOption::chkOneScriptClick);
    connect(chkInsert, &QCheckBox::toggled, this, &TfrmScriptOption::chkInsertClick);
    connect(chkGrant, &QCheckBox::toggled, this, &TfrmScriptOption::chkGrantClick);
    connect(btnNameTable, &QPushButton::clicked, this, &TfrmScriptOption::btnNameTableClick);
    // editTextChanged follows typing as well as list choices, so the 設定 button tracks the text.
    connect(cmbNameTable, &QComboBox::editTextChanged, this,
            &TfrmScriptOption::cmbNameTableChange);
}

// ---- Execute -------------------------------------------------------------------------------

bool TfrmScriptOption::Execute(TfrmObject *owner, QString &path, QString &nameTable)
{
    // The object list window is both the parent and the Browser, which the name table controls
    // need.
    TfrmScriptOption dialog(owner, owner);
    dialog.setWindowTitle(QStringLiteral("スクリプト出力"));
    dialog.btnOk->setText(QStringLiteral("開始"));
    // LoadControls needs the controls the constructor built and must run before the dialog is
    // shown.
    dialog.LoadControls();
    if (ExecModalDialog(dialog) != QDialog::Accepted)
        return false;
    // The options are stored only when the dialog is accepted; path is read after StoreControls,
    // so it includes any slash that StoreControls added.
    dialog.StoreControls();
    path = dialog.txtDir->text();
    nameTable = dialog.cmbNameTable->currentText();
    return true;
}

bool TfrmScriptOption::ExecuteOptions()
{
    // With no Browser, ServerName is empty and the name table entries in ScriptOption are neither
    // read nor written.
    TfrmScriptOption dialog(frmMain, nullptr);
    dialog.setWindowTitle(QStringLiteral("スクリプト出力オプション"));
    dialog.btnOk->setText(QStringLiteral("OK"));
    dialog.LoadControls();
    // The name table needs an object list window, so its controls stay off in this mode.
    dialog.lblNameTable->setEnabled(false);
    dialog.cmbNameTable->setEnabled(false);
    dialog.btnNameTable->setEnabled(false);
    if (ExecModalDialog(dialog) != QDialog::Accepted)
        return false;
    dialog.StoreControls();
    return true;
}

// ---- Load and store ------------------------------------------------------------------------

QString TfrmScriptOption::ServerName() const
{
    // Empty when there is no object list window or it has no data module.
    return Browser && Browser->DataModule ? Browser->DataModule->GetHostName() : QString();
}

QString TfrmScriptOption::NameTableOf(const QStringList &lines, const QString &server)
{
    // Lines have the form server=table and the server is matched without case: for "HOST1", the
    // line "host1=dbo.Names" gives "dbo.Names". The first matching line wins.
    const QString key = server + u'=';
    for (const QString &line : lines)
        if (line.startsWith(key, Qt::CaseInsensitive))
            return line.mid(key.size());
    return QString();
}

QStringList TfrmScriptOption::WithNameTable(QStringList lines, const QString &server,
                                            const QString &table)
{
    const QString key = server + u'=';
    // Every line of the server is removed first, so at most one remains; an empty table leaves the
    // server with no line at all.
    lines.removeIf([&key](const QString &line) { return line.startsWith(key, Qt::CaseInsensitive); });
    if (!table.isEmpty())
        lines << key + table;
    return lines;
}

QString TfrmScriptOption::NameTableSQLName(const QString &table)
{
    // A name that already has brackets is passed to BracketName whole; otherwise each
    // dot-separated part goes through BracketName with true and the parts are joined again with
    // dots.
    const QString text = table.trimmed();
    if (text.contains(u'['))
        return BracketName(text);
    QStringList parts = text.split(u'.');
    for (QString &part : parts)
        part = BracketName(part, true);
    return parts.join(u'.');
}

void TfrmScriptOption::LoadControls()
{
    const TScriptOption &o = ScriptOption;
    chkOneScript->setChecked(o.OneScript);
    chkDir->setChecked(o.SubDir);
    txtDir->setText(o.Path);
    if (Browser)
        cmbNameTable->setEditText(NameTableOf(o.NameTable, ServerName()));
    rdoDatabase->SetItemIndex(o.Database);
    rdoOwner->SetItemIndex(o.Schema);
    chkIndex->setChecked(o.Index);
    chkInsert->setChecked(o.Insert);
    rdoInsert->SetItemIndex(o.InsertMode);
    chkFilegroup->setChecked(o.FileGroup);
    chkListViewCol->setChecked(o.ViewCol);
    chkGrant->setChecked(o.Grant);
    rdoGrant->SetItemIndex(o.GrantMode);
    chkDrop->setChecked(o.Drop);
    chkNullLine->setChecked(o.NullLine);
    // The enabled states follow the boxes, also where setChecked changed nothing.
    chkOneScriptClick();
    chkInsertClick();
    chkGrantClick();
    cmbNameTableChange();
}

void TfrmScriptOption::StoreControls()
{
    TScriptOption &o = ScriptOption;
    // Outside the single-script mode the path is a folder, so a '/' is added after trimming; only
    // a '/' ending is checked.
    if (!chkOneScript->isChecked() && !txtDir->text().endsWith(u'/'))
        txtDir->setText(txtDir->text().trimmed() + u'/');
    o.OneScript = chkOneScript->isChecked();
    o.SubDir = chkDir->isChecked();
    o.Path = txtDir->text();
    // Only this server's line is replaced; the lines of other servers are kept.
    if (Browser)
        o.NameTable = WithNameTable(o.NameTable, ServerName(), cmbNameTable->currentText());
    // ItemIndex is -1 when no button is checked, and that -1 is stored as it is.
    o.Database = rdoDatabase->ItemIndex();
    o.Schema = rdoOwner->ItemIndex();
    o.Index = chkIndex->isChecked();
    o.Insert = chkInsert->isChecked();
    o.InsertMode = rdoInsert->ItemIndex();
    o.FileGroup = chkFilegroup->isChecked();
    o.ViewCol = chkListViewCol->isChecked();
    o.Grant = chkGrant->isChecked();
    o.GrantMode = rdoGrant->ItemIndex();
    o.Drop = chkDrop->isChecked();
    o.NullLine = chkNullLine->isChecked();
}

// ---- Control behaviour ---------------------------------------------------------------------

void TfrmScriptOption::chkOneScriptClick()
{
    const bool one = chkOneScript->isChecked();
    // A single script has no subfolders, so chkDir is cleared and disabled; the name table needs
    // both an object list window and separate scripts.
    chkDir->setEnabled(!one);
    if (one)
        chkDir->setChecked(false);
    cmbNameTable->setEnabled(!one && Browser);
    lblNameTable->setEnabled(!one && Browser);
    // The combo's enabled state may have just changed, which the 設定 button depends on.
    cmbNameTableChange();
}

void TfrmScriptOption::chkInsertClick()
{
    rdoInsert->setEnabled(chkInsert->isChecked());
}

void TfrmScriptOption::chkGrantClick()
{
    rdoGrant->setEnabled(chkGrant->isChecked());
}

void TfrmScriptOption::cmbNameTableChange()
{
    btnNameTable->setEnabled(!cmbNameTable->currentText().isEmpty() && Browser
                             && cmbNameTable->isEnabled());
}

void TfrmScriptOption::cmbNameTableDropDown()
{
    // Without an object list window or its data module there is no database to list tables from.
    if (!Browser || !Browser->DataModule)
        return;
    // Saved because clear() below would drop the typed text.
    const QString text = cmbNameTable->currentText();
    QStringList tables;
    try {
        // Lists the tables of the current database in the window's default schema.
        Browser->GetObjectNameList(tables, Browser->DataModule->GetDataBase(),
                                   QStringLiteral("TABLE"), Browser->GetDefaultSchema());
    } catch (const EAbort &) {
        // An abort ends quietly and the list stays as it was.
        return;
    } catch (const std::exception &error) {
        // The list stays as it was; the text can still be typed.
        ShowMessageBox(QString::fromUtf8(error.what()), MB_ICONERROR);
        return;
    }
    // Blocking signals keeps clear, addItems and setEditText from running cmbNameTableChange in
    // between; the text is put back, so the button state needs no update.
    const QSignalBlocker block(cmbNameTable);
    cmbNameTable->clear();
    cmbNameTable->addItems(tables);
    cmbNameTable->setEditText(text);
}

void TfrmScriptOption::btnNameTableClick()
{
    if (!Browser)
        return;
    const QString server = ServerName();
    // The current text is stored before the editor opens; afterwards this server's stored entry is
    // read back into the combo.
    ScriptOption.NameTable
        = WithNameTable(ScriptOption.NameTable, server, cmbNameTable->currentText());
    if (!EditNameTable) {
        if (frmMain)
            frmMain->SetStatusText(QStringLiteral("「設定」はまだ利用できません。"));
        return;
    }
    EditNameTable(Browser, cmbNameTable->currentText());
    cmbNameTable->setEditText(NameTableOf(ScriptOption.NameTable, server));
}

void TfrmScriptOption::btnDialogClick()
{
    QString text = txtDir->text();
    // In single-script mode the path names a file: trailing separators are stripped, so "C:/out/"
    // becomes "C:/out", and a file name is asked instead of a folder. On cancel the stripped text
    // is kept.
    if (chkOneScript->isChecked()) {
        while (text.endsWith(u'/') || text.endsWith(u'\\'))
            text.chop(1);
        const QString file = AskScriptFileName(this, windowTitle(), text);
        if (!file.isEmpty())
            txtDir->setText(file);
        else
            txtDir->setText(text);
        return;
    }
    const QString folder = ChooseFolder(this, QStringLiteral("出力先を選択して下さい。"), text);
    // A cancelled picker leaves the path as it was.
    if (!folder.isEmpty())
        txtDir->setText(folder);
}

void TfrmScriptOption::btnOkClick()
{
    const QString table = cmbNameTable->currentText();
    // Checked only when the combo is in use and has a name: a query for the five expected columns
    // must succeed, or the dialog stays open with the focus on the combo.
    if (cmbNameTable->isEnabled() && !table.isEmpty() && Browser) {
        try {
            // The query is closed at once; only whether it runs matters.
            Browser->OpenQuery(QStringLiteral("SELECT DATABASE_NAME, OWNER, OBJECT_NAME, "
                                              "OBJECT_TYPE, SCRIPT_NAME FROM ")
                               + NameTableSQLName(table))
                ->close();
        } catch (const std::exception &error) {
            ShowMessageBox(QStringLiteral("名前TBL名が無効です。\r\n") + QString::fromUtf8(error.what()),
                           MB_ICONWARNING);
            cmbNameTable->setFocus();
            return;
        }
    }
    accept();
}
