// The execution window of a stored procedure (51) or function (52): its parameters from the
// catalog in declared order (with the return value first), a value typed in place for each,
// the run of "execute :ret = [schema].[name] :param OUTPUT, ..." on the object list window's
// connection with every value bound by its parameter's type, and the values of all parameters
// after the run with the elapsed time. Result sets of the module are not fetched.
#pragma once

#include "mainwin/dvform.h"

#include <QDateTime>
#include <QList>
#include <QString>

class QPlainTextEdit;
class QSplitter;
class QToolBar;
class QToolButton;
class SQLStoredProc;
class TdvComboBox;
class TdvStrEdit;
class TdvTreeNode;
class TdvTreeView;

class TfrmExecProc : public TdvForm
{
    Q_OBJECT

public:
    // Opens the window for the module and loads its parameters. An open window of the same
    // caption comes to the front and the opening ends with the silent abort.
    static TfrmExecProc *Create(TfrmObject *owner, uint8_t typeCode, const QString &name,
                                const QString &schema, const QString &database);
    // "ストアドプログラム実行 - "
    static const QString Prefix;

    // One parameter row as the catalog gives it.
    struct TParam
    {
        QString Name; // with its "@"; empty for the return value
        QString Type; // the base type name ("nvarchar")
        int Length = 0;
        int Precision = 0;
        int Scale = 0;
        bool Output = false;
    };

    // --- Components ----------------------------------------------------------------------
    QToolBar *tolCmd = nullptr;
    QToolButton *btnExec = nullptr;
    QToolButton *btnExit = nullptr;
    QWidget *pnlName = nullptr;
    TdvComboBox *cmbDataBase = nullptr;
    TdvComboBox *cmbSchema = nullptr;
    TdvStrEdit *txtName = nullptr;
    QWidget *pnlParam = nullptr;
    TdvTreeView *lstParam = nullptr;
    TdvStrEdit *txtParam = nullptr;
    QSplitter *spl1 = nullptr;
    QPlainTextEdit *txtOutput = nullptr;
    SQLStoredProc *qryExec = nullptr;

    // The rows of the tree, in order (index i is root row i).
    const QList<TParam> &ParamRows() const { return m_params; }
    // The statement of the last run in its parameter form (":name" for "@name").
    QString Statement() const { return m_statement; }
    // The last run succeeded.
    bool Succeeded() const { return m_succeeded; }

    // The three steps of a run.
    void LoadParams();
    void BindParams();
    void ShowResults();

    void btnExecClick();
    void btnExitClick();
    void LoadLayout() override;
    void SaveLayout() override;

    // The row's type text: the type, and "(length)" for the character and binary types.
    static QString TypeText(const TParam &param);
    // The type a parameter is declared with when the statement runs.
    static QString DeclaredType(const TParam &param);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void FirstShow() override;

private:
    TfrmExecProc(TfrmObject *owner, uint8_t typeCode, const QString &name, const QString &schema,
                 const QString &database);
    void CreateControls();
    void lstParamChange(TdvTreeNode *current, TdvTreeNode *previous);
    void PlaceEditor();
    void StoreEditedValue();
    void SelectRow(int step);
    QString ReturnVariable() const;

    uint8_t m_typeCode;
    QString m_name;
    QString m_schema;
    QString m_database;
    QList<TParam> m_params;
    TdvTreeNode *m_edited = nullptr;
    QString m_statement;
    QDateTime m_started;
    bool m_succeeded = false;
    int m_outputHeight = -1;
};
