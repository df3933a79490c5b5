// The script options dialog: the options of script output (the one file, the sub-folders, the
// output path, the script name table per server, qualification, data, privileges, DROP and
// empty lines). Script output shows it before every run with the list window whose connection
// it serves; the main window's tool menu shows it alone, without the name table.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TdvRadioGroup;
class TfrmObject;

class TfrmScriptOption : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmScriptOption(QWidget *owner, TfrmObject *browser);

    // Before a script output run of the list window: on "開始" the options are stored and the
    // output text and the name table are returned.
    static bool Execute(TfrmObject *owner, QString &path, QString &nameTable);
    // The options alone (main window): the name table controls are disabled.
    static bool ExecuteOptions();

    // The editor of a server's script name table (a later library registers it); while none
    // is registered the button says so in the status bar.
    static std::function<void(TfrmObject *browser, const QString &table)> EditNameTable;

    void LoadControls();
    void StoreControls();

    // The name table of a server in the "server=table" lines (empty when none), and the lines
    // with the server's entry set (an empty table removes it).
    static QString NameTableOf(const QStringList &lines, const QString &server);
    static QStringList WithNameTable(QStringList lines, const QString &server,
                                     const QString &table);

    // The name table as typed, as a name in a statement: each dotted part bracketed.
    static QString NameTableSQLName(const QString &table);

    TfrmObject *Browser = nullptr;

    QCheckBox *chkOneScript = nullptr;
    QCheckBox *chkDir = nullptr;
    QLabel *lblNameTable = nullptr;
    QComboBox *cmbNameTable = nullptr;
    QPushButton *btnNameTable = nullptr;
    QLineEdit *txtDir = nullptr;
    QPushButton *btnDialog = nullptr;
    TdvRadioGroup *rdoDatabase = nullptr;
    TdvRadioGroup *rdoOwner = nullptr;
    QCheckBox *chkIndex = nullptr;
    QCheckBox *chkInsert = nullptr;
    TdvRadioGroup *rdoInsert = nullptr;
    QCheckBox *chkFilegroup = nullptr;
    QCheckBox *chkListViewCol = nullptr;
    QCheckBox *chkGrant = nullptr;
    TdvRadioGroup *rdoGrant = nullptr;
    QCheckBox *chkDrop = nullptr;
    QCheckBox *chkNullLine = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnHelp = nullptr;

    void btnOkClick();
    void btnDialogClick();
    void chkOneScriptClick();
    void chkInsertClick();
    void chkGrantClick();
    void btnNameTableClick();
    void cmbNameTableChange();
    void cmbNameTableDropDown();

private:
    void CreateControls();
    QString ServerName() const;
};
