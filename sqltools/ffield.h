// The table and column browser "表・列": a small window that stays on top and shows, for one
// connection, the tables, views and synonyms of a database and owner and the columns of the
// chosen ones with their types, primary-key marks and descriptions. Names are copied from it,
// and SELECT, INSERT and UPDATE statements are generated onto the clipboard. Each object list
// window has at most one; it owns the browser and frees it with itself.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QAction;
class QListWidget;
class QMenu;
class QSplitter;
class QToolButton;
class TdvComboBox;
class TdvDropDownComboBox;
class TdvListView;
class TdvSQLQuery;
class TdvStrEdit;
class TfrmObject;

class TfrmField : public QWidget
{
    Q_OBJECT

public:
    // Opens (first call) or reuses the browser window of the object list window and shows it at
    // the database, owner and table (the table may be empty). Errors while filling the
    // database and owner lists are ignored.
    static TfrmField *ShowForm(TfrmObject *browser, const QString &database, const QString &owner,
                               const QString &tableName);
    // The browser window of an object list window, or nullptr.
    static TfrmField *FieldWindow(const TfrmObject *browser);

    // The alias box of the copy and SELECT commands: false when cancelled. Tests replace it.
    static std::function<bool(QWidget *parent, const QString &table, QString &alias)> AskAlias;

    explicit TfrmField(TfrmObject *browser);
    ~TfrmField() override;

    // --- Components ------------------------------------------------------------------------
    QListWidget *lstTable = nullptr; // each item's Qt::UserRole: its object-type code
    QSplitter *spl1 = nullptr;
    QWidget *pnlColumn = nullptr;
    TdvListView *lstColumn = nullptr; // caption, sub-items: type text, description
    TdvComboBox *cmbDatabase = nullptr;
    TdvDropDownComboBox *cmbOwner = nullptr;
    TdvStrEdit *txtFindTable = nullptr;
    TdvStrEdit *txtFindColumn = nullptr;
    QToolButton *btnCopy = nullptr;
    QToolButton *btnExit = nullptr;
    QToolButton *btnTable = nullptr;
    QToolButton *btnView = nullptr;
    QToolButton *btnSynonym = nullptr;
    QMenu *popField = nullptr;
    QAction *mnuCopy = nullptr;
    QAction *mnuCopySelect = nullptr;
    QAction *mnuCopyInsert = nullptr;
    QAction *mnuCopyUpdate = nullptr;
    TdvSQLQuery *qryTable = nullptr;
    TdvSQLQuery *qryColumn = nullptr;
    TdvSQLQuery *qryIndex = nullptr;
    TdvSQLQuery *qrySynonym = nullptr;

    TfrmObject *Browser() const { return m_browser; }

    // The catalog statements (without the "use" line) for a server major version.
    static QString TableListSQL(int version, const QString &kindFilter);
    static QString ColumnSQL(int version);
    static QString KeyColumnSQL();
    static QString SynonymSQL();
    // The type text of a column row: the type with its size where one applies.
    static QString TypeText(int version, const QString &dataType, const QString &maxLength,
                            const QString &precision, const QString &scale);

    // The queries anew for the selected database, owner and kinds; then the table list.
    void PrepareQuery();
    void FillTableList();
    // The columns of the selected tables (nothing without a selection).
    void FillColumnList();
    // The selected table names, in list order.
    QStringList SelectedTables() const;

    // The generated texts (before formatting). A cancelled alias box gives false.
    bool CopyText(bool columns, QString &text);
    bool SelectText(QString &text);
    QString InsertText() const;
    QString UpdateText() const;

    // The commands: the text onto the clipboard (statements through FormatSQL).
    void mnuCopyClick();
    void mnuCopySelectClick();
    void mnuCopyInsertClick();
    void mnuCopyUpdateClick();
    void btnExitClick();
    void lstColumnClick();

    void LoadLayout();
    void SaveLayout();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void CreateControls();
    void KindClicked(QToolButton *button);
    void Place(const QString &database, const QString &owner, const QString &tableName);
    // Aliases of the selected tables (asked when several are selected); false when cancelled.
    bool AskAliases(QStringList &tables, QStringList &aliases);
    // The owner prefix of generated statements: bracketed owner + "." unless it is the
    // connection's default schema.
    QString OwnerPrefix() const;
    // A selected column's name in a statement, the alias of its table in front when it has one.
    static QString ColumnReference(const QString &caption, const QStringList &tables,
                                   const QStringList &aliases, bool bracketAlias);
    QStringList SelectedColumns() const;

    TfrmObject *m_browser;
    QStringList m_keys; // the key columns of the listed tables
    QString m_tableSQL;
    QWidget *m_activeList = nullptr;
    int m_tableWidth = 150;
    bool m_shown = false;
};
