// The execution plan frame: the estimated plan of one statement as a tree of its operators with
// the object, the estimated rows, the average row size, the cost and the cost share of each,
// read from the rows the server gives under "set showplan_all on" (by column position), and
// written to the clipboard as indented text or into a workbook.
//
// Hosts (the SQL window's plan page, the view window's plan page) bind both queries to their
// connection, call SetSQL with the statement, fill qryData's parameters with bind values and
// call Execute.
#pragma once

#include "core/dsqlserver.h"

#include <QFrame>
#include <QString>

class QToolBar;
class QToolButton;
class TdvTreeNode;
class TdvTreeView;

class TfraExplan : public QFrame
{
    Q_OBJECT

public:
    explicit TfraExplan(QWidget *owner = nullptr);

    // --- Components ----------------------------------------------------------------------
    QToolBar *tolLeft = nullptr;
    QToolButton *btnExcel = nullptr;
    QToolButton *btnCopy = nullptr;
    TdvTreeView *lstPlan = nullptr; // its header sections are hedPlan's
    TdvSQLQuery *qryData = nullptr; // the statement and its parameters
    TdvSQLQuery *qryPlan = nullptr; // the SET statements and the plan
    QString PlanSQL;

    // Positions of the SHOWPLAN_ALL columns the frame reads.
    enum PlanColumn {
        pcStmtText = 0,
        pcNodeId = 2,
        pcParent = 3,
        pcPhysicalOp = 4,
        pcArgument = 6,
        pcEstimateRows = 8,
        pcAvgRowSize = 11,
        pcTotalSubtreeCost = 12,
        pcType = 15,
    };

    // The statement: parameters are looked for unless it begins with CREATE (after comments
    // and blanks).
    void SetSQL(const QString &text);
    // Shows the plan of PlanSQL; the server's error reaches the caller once SHOWPLAN_ALL is
    // off again.
    void Execute();
    void LoadPlan();

    void btnCopyClick();
    void btnExcelClick();

    // The cost column's text of a TotalSubtreeCost (empty: "0"), rounded to six decimals.
    static QString CostText(const QString &totalSubtreeCost);
    // The cost rounded to six decimals.
    static double RoundedCost(const QString &totalSubtreeCost);
    // The share column's text of a cost against the base ("0%" while the base is 0).
    static QString ShareText(double cost, double base);
    // The object column of an operator: for a scan or seek the Argument's part after
    // "OBJECT:" up to the next comma; empty otherwise.
    static QString ObjectText(const QString &physicalOp, const QString &argument);
    // The text of the tree as the copy writes it: one line per node, depth first.
    QString TreeText(const QString &separator) const;
    // A node's first column in the outputs: "┗" and two blanks per level below the root.
    static QString IndentedText(const TdvTreeNode *node);

private:
    void RunSet(bool on);
    void AddPlanRow(double &base, QList<TdvTreeNode *> &nodes);
    QList<TdvTreeNode *> AllNodes() const;
};
