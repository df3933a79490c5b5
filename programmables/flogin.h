// The login editor "LOGIN": one server login with its authentication kind and password, the
// password policy, default database and language, the deny and unlock switches, its user in
// every database of the server (the user mapping) and (from version 9, for an existing login)
// its server-scope permissions. Edits become CREATE LOGIN / ALTER LOGIN scripts (the login
// procedures on version 8), which are previewed and run in the batch execution window.
//
// A password is a secret: the preview and the execution log show every typed one as
// N'********' while the real text goes to the server only; the script of an existing SQL
// Server login restates its password by its hash, never as an empty password.
#pragma once

#include "dvprincipal.h"

#include <QString>
#include <QStringList>

class QGroupBox;
class QIODevice;
class QRadioButton;
class TdvCheckBox;
class TdvDropDownComboBox;
class TdvRadioButton;
class TdvStrEdit;

class TfrmLogin : public TdvPrincipalForm
{
    Q_OBJECT

public:
    // Opens the login's window (start page 1 the source, otherwise the definition; an empty
    // name makes a new login). An open window of the same caption comes to the front and the
    // opening ends with the silent abort; so does a login the catalog does not know.
    static TfrmLogin *Create(TfrmObject *owner, const QString &name, int startPage);
    // Script mode: writes the DROP script (script option Drop) or the CREATE script into the
    // stream and ends with the silent abort.
    static void CreateScript(TfrmObject *owner, QIODevice *stream, const QString &name);
    // Script mode: writes the login's permission script into the stream and ends with the
    // silent abort.
    static void CreateGrantScript(TfrmObject *owner, QIODevice *stream, const QString &name);

    // "LOGIN - " + name + " @ " + server + "." + the connection's database.
    static QString LoginCaption(const TfrmObject *browser, const QString &name);
    // What an existing SQL Server login shows in both password edits: ten blanks.
    static const QString PasswordPlaceholder;
    // What the preview and the execution log show in place of a typed password.
    static const QString MaskedPassword;
    // The script as it may be shown: every literal after "PASSWORD =" masked.
    static QStringList MaskPasswordClauses(const QStringList &lines);

    // --- Components ----------------------------------------------------------------------
    QGroupBox *grpAuth = nullptr; // "認証方法"
    TdvRadioButton *rdoSQL = nullptr;
    TdvRadioButton *rdoWIN = nullptr;
    TdvStrEdit *txtPassword1 = nullptr;
    TdvStrEdit *txtPassword2 = nullptr;
    TdvCheckBox *chkPassPolicy = nullptr;
    TdvCheckBox *chkPassPeriod = nullptr;
    // cmbDatabase (from the name panel) is the default database here.
    TdvDropDownComboBox *cmbLanguage = nullptr;
    TdvCheckBox *chkLogin = nullptr;
    TdvCheckBox *chkLock = nullptr;
    QWidget *pnlRight = nullptr; // "ユーザー割当"
    QLabel *lblUser = nullptr;
    TdvStringGrid *grdUser = nullptr;
    TdvSQLQuery *qryLogin = nullptr;
    TdvSQLQuery *qryLoginOpt = nullptr;
    TdvSQLQuery *qryUser = nullptr;
    TdvSQLQuery *qryHash = nullptr;

    QString LoginName() const;
    bool SqlAuthentication() const;
    // The password edits hold an edit of their own (not the loaded text).
    bool PasswordChanged() const;

    // --- Queries, loading and scripts (each statement followed by "go") -------------------
    void PrepareQueries();
    void LoadDefinition(bool drop) override;
    void pagObjectChange() override;
    bool NeedsRebuild() const;
    // With `masked` a typed password is written as MaskedPassword.
    void MakeCreateScript(QStringList &lines, bool masked) const;
    void MakeCreateScript(QStringList &lines) const override { MakeCreateScript(lines, false); }
    void MakeAlterScript(QStringList &lines, bool masked) const;
    void MakeAlterScript(QStringList &lines) const override { MakeAlterScript(lines, false); }
    void MakeDropScript(QStringList &lines) const override;

    // --- Handlers ------------------------------------------------------------------------
    void actDeleteExecute() override;
    void rdoPassClick();
    void OnChange(QObject *sender);
    void chkLockClick();
    void grdUserSetEditText(int col, int row, const QString &value);
    void grdUserSelectCell(int col, int row, bool &canSelect);
    void grdUserGetPickListitems(int col, int row, QStringList &items);
    void pnlRightResize();

protected:
    QString ObjectCaption() const override;
    void CompileObject() override;
    QString CodeAssistDatabase() const override { return QString(); }
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TfrmLogin(QObject *owner, bool scriptMode);
    void CreateControls();
    void BindHandlers();
    void Init(const QString &name);
    static void MakeScript(TfrmObject *owner, QIODevice *stream, const QString &name, bool grants);
    bool Older() const;
    // The literal of a typed password, or the mask.
    static QString PasswordLiteral(const QString &password, bool masked);
    // The password hash and SID of the login; false when they cannot be read.
    bool ReadStoredPassword(QByteArray &hash, QByteArray &sid) const;
    // The password clause of an existing SQL Server login in its CREATE script: its hash and
    // SID, or (when they cannot be read) a clause that fails with a comment before it.
    void AddStoredPassword(QStringList &lines) const;
    // The rest of a CREATE or ALTER LOGIN statement after its password clause (`lead` begins
    // the first line): default database and language, the policy of a SQL Server login, "go".
    void AddLoginOptions(QStringList &lines, const QString &lead) const;
    // Version 8: the default database and language by procedure.
    void AddDefaultProcedures(QStringList &lines) const;
    void AddUserMapping(QStringList &lines, bool alter) const;
    void LoadUserMapping();
    // Asks about every empty PASSWORD clause of the typed source; false: the user said No.
    bool CheckSourcePasswords(const QStringList &lines);

    bool m_savedSql = true; // the authentication kind as loaded
};
