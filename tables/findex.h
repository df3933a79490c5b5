// The index window "INDEX": one index of a table, its key and included columns, uniqueness,
// clustering, fill factor, enabled state and storage. It reads the index from the catalog,
// defines a new one or changes an existing one by dropping and creating it again (or runs the
// edited script of its source page), deletes, prints and saves its CREATE script, and writes
// the CREATE or DROP script for script output.
#pragma once

#include "dvdefform.h"

#include <QString>
#include <QStringList>

class QIODevice;
class QLabel;
class QMenu;
class QToolButton;
class TdvCheckBox;
class TdvListBox;
class TdvMemo;
class TdvNumEdit;
class TdvSQLQuery;
class TfraStorage;

class TfrmIndex : public TdvDefForm
{
    Q_OBJECT

public:
    // Opens the window of the index `name` of schema `schema` in `database` on the owner's
    // connection (the owner: an object list window, or a window opened from one). An empty
    // name defines a new index on `tableName`; for an existing index `tableName` names its
    // table (empty when unknown: an index name found on several tables then refuses with a
    // message). startPage 1 opens the source page, 0 and 2 the definition page. An open window
    // of the same index comes to the front and the silent abort (EAbort) ends the call, as it
    // does for an index not in the catalog (after "定義情報を読み込めませんでした。").
    static TfrmIndex *Create(QObject *owner, const QString &database, const QString &schema,
                             const QString &name, int startPage,
                             const QString &tableName = QString());
    // Script output: writes the index's DROP script (script option Drop on) or CREATE script
    // into the stream and always ends with the silent abort (EAbort), which the caller
    // catches. Other errors (catalog errors, an index name found on several tables without
    // `tableName`) propagate.
    [[noreturn]] static void CreateScript(TfrmObject *owner, const QString &database,
                                          const QString &schema, const QString &name,
                                          QIODevice *stream, const QString &tableName = QString());

    // "INDEX"
    static const QString CaptionKind;

    // --- Components (besides those of every definition window) ---------------------------
    QAction *actOutput = nullptr;
    QAction *actPrint = nullptr;
    QAction *actSave = nullptr;
    QMenu *popOutput = nullptr;
    QMenu *mnuIndex = nullptr; // "INDEX(&O)"
    QWidget *tabSource = nullptr;
    QWidget *tabStorage = nullptr;
    QWidget *pnlBody1 = nullptr;
    QLabel *lblTableName = nullptr;
    TdvDropDownComboBox *cmbTableOwner = nullptr;
    TdvDropDownComboBox *cmbTableName = nullptr;
    TdvCheckBox *chkUnique = nullptr;
    TdvCheckBox *chkCluster = nullptr;
    TdvCheckBox *chkEnable = nullptr;
    TdvCheckBox *chkFillFactor = nullptr;
    TdvNumEdit *txtFillFactorPercent = nullptr;
    QLabel *lblPercent = nullptr;
    TdvCheckBox *chkAddColumn = nullptr;
    QWidget *PnlBody2 = nullptr;
    QWidget *PnlBody3 = nullptr;
    QWidget *pnlIdxColumn = nullptr;
    QWidget *pnlGeneralAddColumn = nullptr;
    TdvListBox *lstIdxCol = nullptr;
    TdvListBox *lstAddColumn = nullptr;
    TdvListBox *lstTabCol = nullptr;
    QToolButton *btnIns = nullptr;
    QToolButton *btnDel = nullptr;
    QToolButton *btnIns2 = nullptr;
    QToolButton *btnDel2 = nullptr;
    TdvMemo *txtSource = nullptr;
    TfraStorage *fraStorage = nullptr;
    TdvSQLQuery *qryIndex = nullptr;
    TdvSQLQuery *qryIdxCol = nullptr;
    TdvSQLQuery *QryIdxAddCols = nullptr;
    TdvSQLQuery *qryTabCol = nullptr;

    // --- TdvForm -------------------------------------------------------------------------
    void ChangedIsNew() override;
    void Compile(QObject *sender) override;
    void Reload(QObject *sender) override;
    void WMCodeAssist(TCodeAssistEvent *event) override;

    // --- Definition ----------------------------------------------------------------------
    // The catalog statements of the connection's server version.
    void PrepareQueries();
    // Reads the index (or resets a new one) and takes the saved states; with the source page
    // shown (or in script mode) the source editor gets the DROP (drop) or CREATE script.
    void LoadDefinition(bool drop);
    void LoadTableColumns();
    bool IsStructureChanged() const;
    void MakeCreateScript(QStringList &lines);
    void MakeDropScript(QStringList &lines);
    // The table the window knows (given, or read with the index).
    QString TableName() const { return m_tableName; }

    // --- Handlers ------------------------------------------------------------------------
    void pagObjectChange();
    void OnChange();
    void cmbTableNameExit();
    void cmbTableOwnerExit();
    void chkClusterClick();
    void chkFillFactorClick();
    void chkAddColumnClick();
    void btnInsClick();
    void btnDelClick();
    void btnIns2Click();
    void btnDel2Click();
    void actDeleteExecute() override;
    void actPrintExecute();
    void actSaveExecute();
    void UpdateActions();

    // The statement that drops an index: "drop index [ix] on [schema].[table]" from version 9,
    // "drop index [schema].[table].[ix]" below.
    QString DropIndexStatement(const QString &schema, const QString &table,
                               const QString &name) const;

private:
    explicit TfrmIndex(QObject *owner, bool scriptMode);
    void CreateControls();
    void CreateActions();
    void BindHandlers();
    void Open(const QString &database, const QString &schema, const QString &name, int startPage,
              const QString &tableName);
    void ReadIndex();
    void StoreOriginal();
    QString QualifiedTable() const;
    void AppendColumns(TdvListBox *target);
    void ShowFillFactor();
    void ShowIncluded();
    bool SourcePageShown() const;
    int ServerVersion() const;

    QString m_tableName;   // the table of the index, when known
    QString m_listedOwner; // the owner and table whose columns lstTabCol shows
    QString m_listedTable;
    QString m_savedKeyColumns;
    QString m_loadedTable; // the table the index was read on (its drop targets it)
    QString m_sqlIndex, m_sqlIdxCol, m_sqlAddCols, m_sqlTabCol;
};
