// The index adviser: a SELECT, UPDATE or DELETE statement typed into its editor is planned on
// the chosen connection and database; the existing indexes of its tables are listed as used or
// unused by the plan, and candidate indexes are proposed from the columns its conditions name,
// marked as already there or not yet created. A candidate can be created (preview and
// execution), tested by cost (plan, create, plan again, drop) or renamed; an existing index can
// be opened or dropped. The window walks the SQL history that the SQL window writes.
//
// It belongs to the main window and closes itself when its connection goes. Others open it
// through the tool-window table ("TfrmIndexAdviser"), put a text into txtSQL and call
// actExecExecute.
#pragma once

#include "dvindexadviser.h"

#include "mainwin/dvform.h"

#include <QPointer>

class QAction;
class QComboBox;
class QMenu;
class QPushButton;
class QSplitter;
class QToolBar;
class Params;
class TdvMemo;
class TdvNumEdit;
class TdvSQLQuery;
class TdvStringGrid;
class TdvTreeNode;
class TdvTreeView;
class TdvParseList;

class TfrmIndexAdviser : public TdvForm
{
    Q_OBJECT

public:
    // A new window on the object list window's connection, shown in front.
    static TfrmIndexAdviser *Create(TfrmObject *owner);
    ~TfrmIndexAdviser() override;

    // Sub-items of the list nodes.
    enum SubItem { siType = 0, siColumns = 1, siMark = 2, siDatabase = 3, siOwner = 4, siTable = 5 };

    // --- Components ----------------------------------------------------------------------
    QToolBar *tolCmd = nullptr;
    QWidget *pnlName = nullptr;
    QComboBox *cmbConnection = nullptr;
    QComboBox *cmbDatabase = nullptr;
    QWidget *pnlColCount = nullptr;
    TdvNumEdit *txtColCount = nullptr;
    QSplitter *splMain = nullptr;
    QWidget *pnlSQL = nullptr;
    QSplitter *splParam = nullptr;
    TdvMemo *txtSQL = nullptr;
    TdvStringGrid *grdParam = nullptr;
    QWidget *pnlIndex = nullptr;
    TdvTreeView *lstIndex = nullptr;
    QWidget *pnlNewIndex = nullptr;
    TdvTreeView *lstNewIndex = nullptr;
    QWidget *pnlButton = nullptr;
    QPushButton *btnCreate = nullptr;
    QPushButton *btnTest = nullptr;
    QMenu *popIndex = nullptr;
    QAction *mnuIndexOpen = nullptr;
    QAction *mnuIndexDelete = nullptr;
    QMenu *popNewIndex = nullptr;
    TdvSQLQuery *qrySQL = nullptr;
    QAction *actExec = nullptr;
    QAction *actPrev = nullptr;
    QAction *actNext = nullptr;
    QAction *actLog = nullptr;
    QAction *actExit = nullptr;
    QAction *actCreate = nullptr;
    QAction *actTest = nullptr;
    QAction *actNameChange = nullptr;
    QAction *actExecKey = nullptr; // F5

    // --- State of this window's analysis ---------------------------------------------------
    int HistoryIndex = -1;
    QList<TdvIndexList> PlanIndexes;
    QList<TdvNewIndexList> ConditionColumns;
    QString PlanCost;

    // --- Analysis ------------------------------------------------------------------------
    Q_INVOKABLE void actExecExecute(QObject *sender = nullptr);
    // The plan of the first batch: the indexes it uses into PlanIndexes, its cost into
    // PlanCost; false (after showing an error, or silently for missing bind values) when no
    // plan was read.
    bool ExecutePlan();
    void CheckBind(Params &params);
    QString GetDefaultSchema(const QString &database);

    // --- Commands ------------------------------------------------------------------------
    void actExecUpdate();
    void actPrevExecute();
    void actNextExecute();
    void actLogExecute();
    void actExitExecute();
    void mnuIndexOpenClick();
    void mnuIndexDeleteClick();
    void actCreateExecute();
    void actTestExecute();
    void actNameChangeExecute();
    // The candidate commands' state: a selected candidate marked "未作成" (with focusRule, only
    // while the candidate list or one of its buttons has the focus).
    bool CandidateCommandsEnabled(bool focusRule) const;
    void UpdateCandidateActions();
    void txtColCountChange();

    // --- Window operations ---------------------------------------------------------------
    void cmbConnectionChange();
    void DBChange(QObject *sender) override;
    void LoadLayout() override;
    void SaveLayout() override;
    void WMCodeAssist(TCodeAssistEvent *event) override;

    // The editor's lines as a text box lists them.
    QStringList EditorLines() const;

protected:
    void FirstShow() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit TfrmIndexAdviser(TfrmObject *owner);
    void CreateActions();
    void CreateControls();
    TdvTreeView *CreateList(QWidget *panel, const char *name, const QStringList &captions);
    void ListExistingIndexes(const TdvParseList &tables);
    void ListCandidates(const TdvParseList &tables);
    bool IsTable(const QString &owner, const QString &table, const QString &useDatabase);
    QStringList IndexColumns(const QString &useDatabase, const QString &owner, const QString &table,
                             const QString &index, bool included);
    TdvTreeNode *CandidateTableNode(const QString &reference, const TdvTableReference &parts);
    bool NameTaken(const QString &name) const;
    void FindEqualIndex(TdvTreeNode *candidate, const QString &reference);
    TdvTreeNode *SelectedIndexNode() const;
    TdvTreeNode *SelectedCandidate() const;
    void ExecStatement(const QString &statement);
    QString ChosenDatabase() const;
    void drawLists();
};
