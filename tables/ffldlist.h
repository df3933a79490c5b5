// The column picker "項目一覧": from the columns of a table or view, the user chooses those
// that the data page shows ("表示する項目"). Its window state and size are remembered under
// "GUI\FIELDLIST".
#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;
class QToolButton;
class TObjectCatalog;
class TdvSQLQuery;

class TfrmFieldList : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmFieldList(QWidget *owner = nullptr);

    QWidget *pnlTop = nullptr;
    QLabel *lblSelect = nullptr;
    QLabel *lblAll = nullptr;
    QWidget *pnlSelect = nullptr;
    QListWidget *lstSelect = nullptr;
    QListWidget *lstAll = nullptr;
    QWidget *tolInsDel = nullptr;
    QToolButton *btnInsAll = nullptr;
    QToolButton *btnIns = nullptr;
    QToolButton *btnDel = nullptr;
    QToolButton *btnDelAll = nullptr;
    QPushButton *btnSelect = nullptr;
    QPushButton *btnExit = nullptr;
    TdvSQLQuery *qryField = nullptr;

    // Lists the columns of schema.table in the database through the object list window's
    // connection; the names in `columns` (as they stand or as QuoteIdentifier writes them)
    // start chosen. On OK with at least one chosen column, `columns` receives the chosen ones
    // in their order; otherwise it stays as it was. A failing column query reaches the caller.
    static void Execute(TObjectCatalog *browser, const QString &database, const QString &schema,
                        const QString &table, QStringList &columns);

    // The column query: the "use" line, then the columns of :OWNER.:NAME in column order.
    static QString ColumnSQL(const TObjectCatalog &browser, const QString &database);
    // "\Software\Korvane\DVSR\GUI\FIELDLIST".
    static QString LayoutKey();

    void btnInsAllClick();
    void btnInsClick();
    void btnDelClick();
    void btnDelAllClick();
    void btnSelectClick();
    void btnExitClick();
    void pnlSelectResize();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static void MoveSelected(QListWidget *from, QListWidget *to);
    static void MoveAll(QListWidget *from, QListWidget *to);
};
