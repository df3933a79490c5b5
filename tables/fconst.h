// The constraint window "CONSTRAINT": one PRIMARY KEY, UNIQUE, FOREIGN KEY, CHECK or DEFAULT
// constraint of a table. It reads the constraint from the catalog, defines a new one or changes
// an existing one by dropping it and adding it again, deletes it, and writes its ADD or DROP
// script for script output and its ADD script into a table's CREATE script.
#pragma once

#include "dvdefform.h"

#include <QString>
#include <QStringList>

class QButtonGroup;
class QGroupBox;
class QIODevice;
class QMenu;
class QStackedWidget;
class QToolButton;
class TdvCheckBox;
class TdvComboBox;
class TdvDropDownComboBox;
class TdvListBox;
class TdvMemo;
class TdvRadioButton;
class TdvSQLQuery;
class TdvStringGrid;
class TfraStorage;

class TfrmConst : public TdvDefForm
{
    Q_OBJECT

public:
    // The kinds, in the order of cmbConstType's items.
    enum TConstKind { ckPrimary = 0, ckUnique = 1, ckForeign = 2, ckCheck = 3, ckDefault = 4 };

    // Opens the window of the constraint `name` of schema `schema` in `database` on the
    // owner's connection (the owner: an object list window, or a window opened from one). An
    // empty name defines a new constraint, on `tableName` when given. An open window of the
    // same constraint comes to the front and the silent abort (EAbort) ends the call, as it
    // does for a constraint not in the catalog (after "定義情報を読み込めませんでした。").
    static TfrmConst *Create(QObject *owner, const QString &database, const QString &schema,
                             const QString &name, const QString &tableName = QString());
    // Script output: writes the constraint's DROP script (script option Drop on) or ADD script
    // into the stream; always ends with the silent abort (EAbort), which the caller catches.
    // Any error while reading is replaced by that abort: the stream then holds nothing of it.
    [[noreturn]] static void CreateScript(TfrmObject *owner, const QString &database,
                                          const QString &schema, const QString &name,
                                          QIODevice *stream);
    // The table's CREATE script: appends the constraint's ADD script (never its DROP script)
    // to `lines` of the table window `owner`, whose connection and script mode it takes. In
    // order: the "use" line and "go" (by the script option Database in script mode), "ALTER
    // TABLE … ADD CONSTRAINT …", the clause line, the storage lines where they apply, for a
    // FOREIGN KEY or CHECK "go" and the CHECK CONSTRAINT or NOCHECK CONSTRAINT line, and a
    // closing "go"; empty lines go by the script option NullLine, repeated "use" lines are left
    // for the table's builder. Nothing is appended unless the whole script was built. Always
    // ends with the silent abort (EAbort), which the caller catches; outside script mode a
    // constraint not in the catalog also shows "定義情報を読み込めませんでした。".
    [[noreturn]] static void CreateTableScript(TdvForm *owner, const QString &database,
                                               const QString &schema, const QString &name,
                                               QStringList &lines);

    // "CONSTRAINT"
    static const QString CaptionKind;
    // The texts of cmbConstType's items and of the delete rules.
    static const QStringList KindNames;
    static const QStringList DeleteRuleNames;

    // --- Components (besides those of every definition window) ---------------------------
    QMenu *mnuConst = nullptr; // "CONSTRAINT(&O)"
    QWidget *tabStorage = nullptr;
    QWidget *pnlObj = nullptr;
    TdvDropDownComboBox *cmbTableName = nullptr;
    TdvComboBox *cmbConstType = nullptr;
    TdvDropDownComboBox *cmbDefDatabase = nullptr;
    TdvCheckBox *chkEnabled = nullptr;
    QStackedWidget *pagType = nullptr;
    QWidget *tabPrimary = nullptr;
    QWidget *tabUnique = nullptr;
    QWidget *tabForeign = nullptr;
    QWidget *tabCheck = nullptr;
    QWidget *tabDefault = nullptr;
    QWidget *pnlKeys = nullptr; // pnlIndexTop and pnlIndex, on the shown key page
    TdvListBox *lstIdxCol = nullptr;
    TdvListBox *lstTabCol = nullptr;
    QWidget *tolInsDel = nullptr;
    QToolButton *btnInsAll = nullptr;
    QToolButton *btnIns = nullptr;
    QToolButton *btnDel = nullptr;
    QToolButton *btnDelAll = nullptr;
    TdvDropDownComboBox *cmbRefSchema = nullptr;
    TdvDropDownComboBox *cmbRefTable = nullptr;
    TdvDropDownComboBox *cmbRefIndex = nullptr;
    QGroupBox *rdoDeleteAction = nullptr; // "親の削除時のアクション"
    QButtonGroup *grpDeleteAction = nullptr;
    TdvStringGrid *grdForeign = nullptr;
    TdvMemo *txtCheck = nullptr;
    TdvDropDownComboBox *cmbDefColumn = nullptr;
    TdvMemo *txtDefault = nullptr;
    TfraStorage *fraStorage = nullptr;
    TdvSQLQuery *qryConst = nullptr;
    TdvSQLQuery *qryTabCol = nullptr;
    TdvSQLQuery *qryIdxCol = nullptr;

    // --- TdvForm -------------------------------------------------------------------------
    void ChangedIsNew() override;
    void Compile(QObject *sender) override;
    void Reload(QObject *sender) override;
    void WMCodeAssist(TCodeAssistEvent *event) override;

    // --- Definition ----------------------------------------------------------------------
    void PrepareQueries();
    void LoadDefinition();
    void LoadTableColumns();
    void LoadKeyColumns();
    void MakeCreateScript(QStringList &lines);
    void MakeDropScript(QStringList &lines);
    // "ALTER TABLE [database].[schema].[table] DROP CONSTRAINT [name]" (drop script, delete).
    QString DropStatement() const;

    TConstKind Kind() const;
    void SetKind(TConstKind kind);
    int DeleteAction() const;
    void SetDeleteAction(int index);
    // The ON UPDATE rule read with a foreign key ("NO ACTION" when none).
    QString UpdateRule() const { return m_updateRule; }
    // The delete rule index of a catalog DELETE_RULE.
    static int DeleteActionOf(const QString &rule);

    // --- Handlers ------------------------------------------------------------------------
    void cmbConstTypeChange();
    void cmbTableNameChange();
    void cmbTableNameExit();
    void cmbRefSchemaExit();
    void pagObjectChange();
    void btnInsAllClick();
    void btnInsClick();
    void btnDelClick();
    void btnDelAllClick();
    void actDeleteExecute() override;
    void UpdateActions();

private:
    explicit TfrmConst(QObject *owner, bool scriptMode);
    void CreateControls();
    QWidget *CreateKeyPanel();
    QWidget *CreateForeignPage();
    void BindHandlers();
    void Open(const QString &database, const QString &schema, const QString &name,
              const QString &tableName);
    void PrepareScriptForm(const QString &database, const QString &schema, const QString &name);
    void ReadConstraint();
    // Fills column 0 of grdForeign with the referenced key's columns (column 1 emptied).
    void FillReferencedColumns(const QString &database);
    void AppendColumns(bool selectedOnly);
    void ShowKindPage();
    QString ClauseLine();
    QString QualifiedTable() const;
    int ServerVersion() const;

    QString m_sqlConst, m_sqlIdxCol, m_sqlTabCol;
    QString m_updateRule = QStringLiteral("NO ACTION");
    QString m_listedTable; // the table whose columns the column lists show
};
