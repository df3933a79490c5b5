// The table window "TABLE": one table's columns, comment, storage, constraints, indexes and
// triggers. It reads the table from the catalog, lets the user edit the columns, the comment and
// the storage, and applies the edit with an ALTER script or, where only recreating the table
// can apply it, with a rebuild that keeps the rows in a backup table, recreates the table,
// restores the rows and applies the indexes, triggers and privileges again. Its pages show the
// CREATE script as editable source, the rows (with conditions, sort and a condition history),
// the storage, the privileges and the dependencies. In script mode it writes the table's CREATE
// or DROP script, its rows as INSERT statements and its indexes for script output.
#pragma once

#include "dvdefform.h"
#include "fdocument.h"

#include "mainwin/dvdocuments.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class QIODevice;
class QLabel;
class QMenu;
class QSplitter;
class QToolButton;
class TdvComboBox;
class TdvMemo;
class TdvNumEdit;
class TdvSQLQuery;
class TdvStrEdit;
class TdvStringGrid;
class TdvTreeNode;
class TdvTreeView;
class TfraCross;
class TfraData;
class TfraGrant;
class TfraStorage;

class TfrmTable : public TdvDefForm
{
    Q_OBJECT

public:
    // Opens the window of the table `name` of schema `schema` in `database` on the owner's
    // connection (the owner: an object list window, or a window opened from one). startPage 1
    // opens the source page, 2 the data page, 3 the dependencies, 4 the privileges, any other
    // the definition page; a record count above 0 is the data page's row count; an empty name
    // defines a new table. An open window of the same table comes to the front and the silent
    // abort (EAbort) ends the call, as it does for a table not in the catalog (after
    // "定義情報を読み込めませんでした。").
    static TfrmTable *Create(QObject *owner, const QString &database, const QString &schema,
                             const QString &name, int startPage = 0, int recordCount = 0);
    // Script output: writes the table's DROP script (script option Drop on) or its CREATE
    // script into the stream, then by the script options its rows as INSERT statements (into
    // the stream or data files below the option Path) and, with `withIndexes`, the scripts of
    // its indexes. With a target schema and name both given the CREATE script and the INSERT
    // statements name the table so (a copy; its foreign keys and checks are left out). Ends
    // with the silent abort (EAbort), which the caller catches; an error of the data query
    // propagates, and what was written stays written.
    [[noreturn]] static void CreateScript(TfrmObject *owner, const QString &database,
                                          const QString &schema, const QString &name,
                                          QIODevice *stream, const QString &targetSchema = QString(),
                                          const QString &targetName = QString(),
                                          bool withIndexes = false);

    // "TABLE"
    static const QString CaptionKind;

    // The definition document of a table for the object list window's report command: the
    // window built in script mode on the owner's connection, loaded and gone again.
    static TDocumentData LoadDocument(TfrmObject *owner, const TDocumentArgs &args);
    // What the window shows, as its definition document takes it.
    TDocumentData DocumentData();

    // Columns of the column grid and of the condition grid.
    enum TColumnCol { ccName = 0, ccType = 1, ccLength = 2, ccRequired = 3, ccDefault = 4,
                      ccComment = 5 };
    enum TWhereCol { wcName = 0, wcEqual = 1, wcNotEqual = 2, wcLower = 3, wcUpper = 4,
                     wcLike = 5, wcSort = 6 };

    // --- Components (besides those of every definition window) ---------------------------
    QAction *actDataGenerate = nullptr; // "生成(&W)"
    QAction *actOutput = nullptr;       // "出力(&P)": drops down popOutput
    QAction *actPrint = nullptr;        // "印刷(&P)"
    QAction *actSave = nullptr;         // "ファイル保存(&S)"
    QMenu *popOutput = nullptr;
    QMenu *mnuTable = nullptr; // "TABLE(&O)"
    QWidget *tabSource = nullptr;  // "ソース"
    QWidget *tabData = nullptr;    // "データ"
    QWidget *tabStorage = nullptr; // "領域情報"
    QWidget *tabGrant = nullptr;   // "権限"
    QWidget *tabCross = nullptr;   // "依存関係"
    TdvStrEdit *txtComment = nullptr;
    TdvStringGrid *grdColumn = nullptr;
    QToolButton *btnColInsert = nullptr;
    QToolButton *btnColDelete = nullptr;
    QSplitter *spl1 = nullptr;
    QWidget *pnlConst = nullptr;
    TdvTreeView *lstConst = nullptr;
    QMenu *popConst = nullptr;
    QAction *mnuConstOpen = nullptr;
    QAction *mnuConstDelete = nullptr;
    QAction *mnuConstNew = nullptr;
    QAction *mnuConstEnable = nullptr;
    QAction *mnuConstDisable = nullptr;
    TdvMemo *txtSource = nullptr;
    QWidget *pnlWhere = nullptr;
    QToolButton *btnExec = nullptr;
    QToolButton *btnField = nullptr;
    QToolButton *btnWhere = nullptr;
    QWidget *pnlWhere3 = nullptr;
    TdvComboBox *cmbWhere = nullptr;
    QLabel *lblRecord = nullptr;
    TdvNumEdit *txtRecord = nullptr;
    QSplitter *splWhere = nullptr;
    TdvStringGrid *grdWhere = nullptr;
    TfraData *fraData = nullptr;
    TfraStorage *fraStorage = nullptr;
    TfraGrant *fraGrant = nullptr;
    TfraCross *fraCross = nullptr;
    TdvSQLQuery *qryTable = nullptr;
    TdvSQLQuery *qryColumn = nullptr;
    TdvSQLQuery *qryConst1 = nullptr;
    TdvSQLQuery *qryConst2 = nullptr;
    TdvSQLQuery *qryConst3 = nullptr;

    // --- Fields --------------------------------------------------------------------------
    QStringList ShownColumns; // the columns the data page selects, in order
    QStringList KeyColumns;   // the primary key's columns in key order
    QStringList TypeNames;    // the data types of the type pick list, read once
    QString TargetSchema;     // script mode: the name of a copy
    QString TargetName;

    // --- TdvForm -------------------------------------------------------------------------
    void ChangedIsNew() override;
    void Compile(QObject *sender) override;
    void Reload(QObject *sender) override;
    void LoadLayout() override;
    void SaveLayout() override;
    void WMCodeAssist(TCodeAssistEvent *event) override;

    // --- Definition (catalog load) -------------------------------------------------------
    // The texts of the five catalog queries for the window's database and server version.
    void PrepareQueries();
    // Reads the table (nothing of it for a new one) and fills the active page; the source
    // page (and script mode) gets the DROP script with `drop`, else the CREATE script.
    void LoadDefinition(bool drop);
    void LoadObjectTree();
    // The statements behind the loads (for the tests and the demo answers).
    QString TableSQL() const { return m_sqlTable; }
    QString ColumnSQL() const { return m_sqlColumn; }

    // --- Scripts -------------------------------------------------------------------------
    void MakeCreateScript(QStringList &lines);
    // The DROP script; `dependents` has no effect. With a backup table named, the DROP runs
    // only once that backup exists and holds as many rows as the table.
    void MakeDropScript(QStringList &lines, bool dependents = false,
                        const QString &backupName = QString());
    // True when the edit can only be applied by recreating the table.
    bool NeedsRebuild() const;
    // The ALTER script of an edit that needs no rebuild. The lookup of a column's default
    // constraint runs while it is built; its errors propagate.
    void MakeAlterScript(QStringList &lines);

    // --- Compile -------------------------------------------------------------------------
    // The backup table of a rebuild: at most 19 ANSI bytes of the table name (a double-byte
    // character is never split), "_" and the time as "MMddhhmmss".
    static QString BackupTableName(const QString &table, const QDateTime &time);
    // The default of the option DefaultAutoQuote: a value that is no number, no quoted text,
    // no GETDATE() and no IDENTITY(...) as a quoted text.
    static QString AutoQuotedDefault(const QString &value);

    // --- Data page -----------------------------------------------------------------------
    // The SELECT of the data page from the shown columns, the row count, the condition grid
    // and the free condition; renumbers the sort cells and keeps the condition history.
    QString GetDataQuery();

    // --- Handlers ------------------------------------------------------------------------
    void pagObjectChange();
    void OnChange();
    void btnColInsertClick();
    void btnColDeleteClick();
    void btnWhereClick();
    void btnFieldClick();
    void popConstPopup();
    void mnuConstOpenClick();
    void mnuConstDeleteClick();
    void mnuConstNewClick();
    void mnuConstEnableClick();
    void mnuConstDisableClick();
    void actDeleteExecute() override;
    void actDataGenerateExecute();
    void actPrintExecute();
    void actSaveExecute();
    void actExitExecute() override;
    void UpdateActions();
    // The definition-document entries of the object menu and of the output menu.
    void AddDocumentMenus();

    // The loaded row number of a column grid row (0: a row the user added).
    int LoadedRow(int row) const;
    // A cell's text as loaded for that column: the snapshot of the row it was loaded at
    // (empty for an added row).
    QString OriginalCell(int col, int row) const;
    bool IsColumnCellChanged(int col, int row) const { return OriginalCell(col, row) != Cell(col, row); }
    QString Cell(int col, int row) const;

protected:
    // The comment column takes the width the other columns leave.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit TfrmTable(QObject *owner, bool scriptMode);
    // A flat tool button of the window's bars with its hint and image.
    static QToolButton *ToolButton(QWidget *parent, const char *name, const QString &hint,
                                   int image);
    void CreateActions();
    void CreateControls();
    QWidget *CreateDefinePage();
    void CreateDataPage();
    void CreateTreeMenu();
    void BindHandlers();
    void BindColumnGrid();
    void BindWhereGrid();
    void Open(const QString &database, const QString &schema, const QString &name, int startPage,
              int recordCount);
    QWidget *ActivePage() const;
    int ServerVersion() const;
    QString Database() const;
    QString Schema() const;
    QString TableName() const;

    // Loading.
    void ReadColumns(const QString &id, const QString &seed, const QString &increment);
    void RebuildWhereGrid(const QList<QStringList> &saved);
    void ReadKeyColumns();
    void AddConstraintNodes(TdvTreeNode *root);
    void AddIndexNodes(TdvTreeNode *root, const QStringList &constraintKeys);
    void AddTriggerNodes(TdvTreeNode *root);
    QStringList ReadColumnNames(TdvSQLQuery *query, const QString &statement,
                                const TCatalogParams &params);

    // Scripts.
    QString ColumnLine(int row) const;
    void AddCommentScript(QStringList &lines, bool rebuild);
    QString LevelLiteral() const;
    QString DefaultConstraintName(const QString &column);
    void WriteDataPart(QIODevice *stream);
    void WriteIndexPart(QIODevice *stream);
    QString DataFileName(int mode) const;

    // Compile.
    void CheckColumns();
    void ApplyDefaultAutoQuote();
    QStringList KeptScripts();
    // The message that the rebuild stops because the script of `object` cannot be written, and
    // the silent abort.
    [[noreturn]] void RefuseRebuild(const QString &object, const QString &reason) const;
    void AddBackupScript(QStringList &lines, const QString &backupName) const;
    void AddRestoreScript(QStringList &lines, const QString &backupName);
    void TellBackupKept(const QString &backupName) const;
    void FinishTemporaryTable();
    // The table name as created: with "#" or "##" in front for a temporary table.
    QString CreatedName() const;

    // Tree menu.
    TdvTreeNode *SelectedEntry() const;
    int EntryKind(const TdvTreeNode *node) const;
    void OpenEntry(bool asNew);
    void SwitchEntry(bool enable);
    void OpenTrigger(const QString &name, int page, const QString &parentTable);

    // Data page.
    void OpenDataPage();
    QString ColumnType(const QString &column) const;

    QString m_sqlTable, m_sqlColumn, m_sqlConst1, m_sqlConst2, m_sqlConst3;
    int m_constHeight = -1;
    int m_loadedColumns = 0; // the columns of the last load
    QStringList m_unwrittenConstraints; // constraints the last CREATE script could not write
};
