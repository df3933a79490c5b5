// The view window "VIEW": one view's comment and columns with their comments, its CREATE VIEW
// text as editable source, its rows and the plan of the statement that reads them (with the
// condition grid, the row count and the free condition of the table's data page), its
// privileges and dependencies. A comment change is applied with the extended-property
// statements; the source page applies the whole text (drop, create, then the view's triggers
// and privileges again). A new view is written on the source page. Script mode writes the
// view's CREATE or DROP script for the object list's script output.
#pragma once

#include "dvdefform.h"
#include "fdocument.h"

#include <QString>
#include <QStringList>

#include <functional>

class QIODevice;
class QLabel;
class QMenu;
class QSplitter;
class QToolButton;
class TdvComboBox;
class TdvMemo;
class TdvNumEdit;
class TdvSQLQuery;
class TdvStringGrid;
class TfraCross;
class TfraData;
class TfraExplan;
class TfraGrant;

class TfrmView : public TdvDefForm
{
    Q_OBJECT

public:
    // Opens the window of the view `name` of `schema` in `database` on the owner's connection.
    // startPage 1 opens the source page, 2 the data page, 3 the dependencies, 4 the privileges,
    // any other the definition page; a record count above 0 is the data page's row count; an
    // empty name defines a new view. An open window of the same view comes to the front and the
    // silent abort (EAbort) ends the call, as it does for a view not in the catalog.
    static TfrmView *Create(QObject *owner, const QString &database, const QString &schema,
                            const QString &name, int startPage = 0, int recordCount = 0);
    // Script output: writes the view's DROP script (script option Drop on) or CREATE script
    // (named targetSchema.targetName when both are given) into the stream and always ends with
    // the silent abort (EAbort), which the caller catches. Catalog errors propagate.
    [[noreturn]] static void CreateScript(TfrmObject *owner, const QString &database,
                                          const QString &schema, const QString &name,
                                          QIODevice *stream, const QString &targetSchema = {},
                                          const QString &targetName = {});
    // The window built invisibly in script mode on the owner's connection with the view's
    // definition loaded (comment, column grid, the CREATE script in txtSource); `use` reads it,
    // then the window is freed. What the definition documents build on.
    static void WithLoaded(TfrmObject *owner, const QString &database, const QString &schema,
                           const QString &name, const std::function<void(TfrmView &)> &use);
    // The report command's script-mode load of a view's definition document.
    static TDocumentData LoadDocument(TfrmObject *owner, const TDocumentArgs &args);
    // What a definition document of the view shows: the loaded comment, column grid and
    // dependencies, and the CREATE script as the active page gives it.
    TDocumentData DocumentData();

    // "VIEW"
    static const QString CaptionKind;

    // Columns of the column grid and of the condition grid.
    enum TColumnCol { vcName = 0, vcType = 1, vcLength = 2, vcNotNull = 3, vcDefault = 4,
                      vcComment = 5 };
    enum TWhereCol { wcName = 0, wcEqual = 1, wcNotEqual = 2, wcLower = 3, wcUpper = 4,
                     wcLike = 5, wcSort = 6 };

    // --- Components (besides those of every definition window) ---------------------------
    QAction *actDataGenerate = nullptr; // "生成(&W)"
    QAction *actOutput = nullptr;       // "出力(&P)"
    QAction *actPrint = nullptr;        // "印刷(&P)"
    QAction *actSave = nullptr;         // "ファイル保存(&S)"
    QMenu *popOutput = nullptr;
    QMenu *mnuView = nullptr; // "VIEW(&O)"
    QWidget *tabSource = nullptr;  // "ソース"
    QWidget *tabData = nullptr;    // "データ"
    QWidget *tabExplan = nullptr;  // "実行計画"
    QWidget *tabGrant = nullptr;   // "権限"
    QWidget *tabCross = nullptr;   // "依存関係"
    TdvStrEdit *txtComment = nullptr;
    TdvStringGrid *grdColumn = nullptr;
    TdvMemo *txtSource = nullptr;
    // The condition panel: its bar, the condition grid; it moves between the data and the
    // plan page.
    QWidget *pnlWhere = nullptr;
    QToolButton *btnExec = nullptr;
    QToolButton *btnField = nullptr;
    QToolButton *btnWhere = nullptr;
    QWidget *pnlWhere3 = nullptr;
    TdvComboBox *cmbWhere = nullptr;
    QLabel *lblRecord = nullptr;
    TdvNumEdit *txtRecord = nullptr;
    TdvStringGrid *grdWhere = nullptr;
    QSplitter *splData = nullptr;   // condition panel over the data frame
    QSplitter *splExplan = nullptr; // condition panel over the plan frame
    TfraData *fraData = nullptr;
    TfraExplan *fraExplan = nullptr;
    TfraGrant *fraGrant = nullptr;
    TfraCross *fraCross = nullptr;
    TdvSQLQuery *qryView = nullptr;
    TdvSQLQuery *qryComment = nullptr;
    TdvSQLQuery *qryColumn = nullptr;

    QStringList ShownColumns; // the columns the data page selects, in order
    QString TargetSchema;     // script mode: the names the script gives the view
    QString TargetName;

    // --- TdvForm -------------------------------------------------------------------------
    void ChangedIsNew() override;
    void Compile(QObject *sender) override;
    void Reload(QObject *sender) override;
    void WMCodeAssist(TCodeAssistEvent *event) override;

    // --- Definition ----------------------------------------------------------------------
    void PrepareQueries();
    // Reads the view and fills the page shown; `drop` puts the DROP script instead of the
    // CREATE script into the source editor (source page, script mode).
    void LoadDefinition(bool drop);
    // Source page and script mode: the whole CREATE script; other pages: the comment
    // statements of the pending changes.
    void MakeCreateScript(QStringList &lines);
    void MakeDropScript(QStringList &lines);
    bool NeedsRebuild() const;
    // The view's text as the catalog holds it, read in slices (from master for a view shipped
    // with the server, from version 9 on).
    QString ReadViewText();
    // The text with its head up to AS or WITH replaced by "CREATE VIEW" and the name (and the
    // column list when wanted).
    QString RewriteHead(const QString &text, const QString &schema, const QString &name) const;
    // The column list of the head: "    (" and the bracketed columns, a new line with four
    // blanks when a line passes 70 characters, ")" and CR-LF at the end.
    static QString ColumnListText(const QStringList &columns);
    // The earlier of AS and WITH in the upper-case text from the 1-based position: position (0
    // when neither) and keyword.
    static int FindHeadKeyword(const QString &upper, int from, QString &keyword);
    // The names of the grid's columns, in order.
    QStringList ColumnNames() const;

    // --- Data and plan pages -------------------------------------------------------------
    // The SELECT of the data and plan pages; it also renumbers the sort cells and keeps the
    // free condition's history.
    QString GetDataQuery();
    void btnWhereClick();
    void btnFieldClick();

    // --- Handlers and commands -----------------------------------------------------------
    void pagObjectChange();
    void txtNameExit(QWidget *control);
    void grdColumnEditButtonClick();
    void actDeleteExecute() override;
    void actDataGenerateExecute();
    void actPrintExecute();
    void actSaveExecute();
    void UpdateActions();

    bool SourcePageShown() const;
    bool DataPageShown() const;

protected:
    bool OnCloseQuery() override;

private:
    explicit TfrmView(QObject *owner, bool scriptMode);
    void CreateActions();
    void CreateControls();
    void CreateDataControls();
    void BindHandlers();
    void Open(const QString &database, const QString &schema, const QString &name, int startPage,
              int recordCount);
    void ReadComment();
    void ReadColumns();
    void RebuildWhereGrid(const QList<QStringList> &saved);
    void LoadDataPage();
    void LoadPlanPage();
    void PlaceWherePanel(QSplitter *splitter);
    void AddCommentStatements(QStringList &lines, const QString &schema, const QString &name);
    void AddPendingComments(QStringList &lines, const QString &schema, const QString &name);
    QStringList TriggerScripts();
    QString Database() const;
    QString Schema() const;
    QString ViewName() const;
    int ServerVersion() const;

    QString m_sqlComment, m_sqlColumn;
    QString m_seed, m_increment;
    QString m_enteredSchema, m_enteredName; // the texts the name edits held when entered
};
