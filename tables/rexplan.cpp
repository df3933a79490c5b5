/*
 * Shows the execution plan of a statement as a tree, and copies that tree to the clipboard or
 * saves it to a workbook. SetSQL stores the statement text and decides from qryData whether it has
 * parameters; Execute then runs LoadPlan, which turns SHOWPLAN_ALL on through qryPlan, runs the
 * stored text with qryData's parameter values, adds one node per plan row through AddPlanRow and
 * turns the setting off again. Cost and share texts are formatted by CostText and ShareText,
 * relative to the first non-zero cost read. The copy and workbook commands both walk the tree in
 * display order through AllNodes and IndentedText.
 */
#include "rexplan.h"

#include "controls/dvimages.h"
#include "controls/dvtreeview.h"
#include "core/dvescape.h"
#include "core/dvglobals.h"
#include "core/dvmsgbox.h"
#include "core/dvoptions.h"
#include "core/dvparse.h"
#include "core/dvtext.h"
#include "core/dvwaitcursor.h"
#include "mainwin/dvlistoutput.h"
#include "mainwin/fmain.h"
#include "platform/excel/workbook.h"
#include "platform/excel/worksheet.h"
#include "platform/exceptions.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QRegularExpression>
#include <QToolBar>
#include <QToolButton>

#include <cmath>
#include <exception>

namespace {

// The NodeId is the sixth sub item that AddPlanRow sets, one past the five header columns, so
// TreeText and the workbook export never write it out; AddPlanRow compares it with each row's
// Parent.
constexpr int kNodeIdSubItem = 5;
const QString kCrLf = QStringLiteral("\r\n");

// Line breaks and tabs inside a value become one blank each.
QString OneLine(QString text)
{
    // CRLF is replaced before the loop, so one CRLF becomes a single blank and not two.
    text.replace(kCrLf, QStringLiteral(" "));
    for (QChar &c : text)
        if (c == u'\r' || c == u'\n' || c == u'\t')
            c = u' ';
    return text;
}

// The shortest general form of a number, as the cost and share columns write it: plain
// decimals of 15 significant digits at most from 0.00001 on, an exponent only beyond.
QString GeneralText(double value)
{
    // Example: 0.5 has log10 -0.30, so integerDigits is 0 and 15 decimals are written, giving
    // "0.500000000000000", which the trimming cuts to "0.5"; 123.456 has 3 integer digits and 12
    // decimals, giving "123.456".
    const double magnitude = std::fabs(value);
    if (value == 0)
        return QStringLiteral("0");
    // A value below 0.00001 or from 1e15 on takes the 'g' form, so 0.000004 becomes "4e-06".
    if (magnitude < 0.00001 || magnitude >= 1e15)
        return QString::number(value, 'g', 15);
    const int integerDigits = int(std::floor(std::log10(magnitude))) + 1;
    QString text = QString::number(value, 'f', std::max(0, 15 - integerDigits));
    // Zeros are trimmed only after a decimal point, so "100" stays whole, and a bare trailing
    // point is dropped as well.
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text;
}

} // namespace

TfraExplan::TfraExplan(QWidget *owner)
    : QFrame(owner)
{
    setObjectName(QStringLiteral("fraExplan"));
    qryData = new TdvSQLQuery(this);
    qryData->setObjectName(QStringLiteral("qryData"));
    qryPlan = new TdvSQLQuery(this);
    qryPlan->setObjectName(QStringLiteral("qryPlan"));

    tolLeft = new QToolBar(this);
    tolLeft->setObjectName(QStringLiteral("tolLeft"));
    tolLeft->setOrientation(Qt::Vertical);
    tolLeft->setIconSize(QSize(16, 16));
    // The buttons show only an icon and a tooltip and take no focus, so clicking one leaves the
    // focus in the tree.
    const auto addButton = [this](const char *name, const QString &hint, int image) {
        auto *button = new QToolButton(tolLeft);
        button->setObjectName(QString::fromLatin1(name));
        button->setToolTip(hint);
        button->setIcon(imgMain().icon(image));
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        tolLeft->addWidget(button);
        return button;
    };
    btnExcel = addButton("btnExcel", QStringLiteral("結果をExcelファイルに出力する"), 44);
    btnCopy = addButton("btnCopy", QStringLiteral("結果をクリップボードにコピーする"), 21);
    connect(btnExcel, &QToolButton::clicked, this, [this] { btnExcelClick(); });
    connect(btnCopy, &QToolButton::clicked, this, [this] { btnCopyClick(); });

    lstPlan = new TdvTreeView(this);
    lstPlan->setObjectName(QStringLiteral("lstPlan"));
    lstPlan->SetHeaderSections({{QStringLiteral("操作"), 200, Qt::AlignLeft},
                                {QStringLiteral("オブジェクト"), 99, Qt::AlignLeft},
                                {QStringLiteral("予測行数"), 80, Qt::AlignLeft},
                                {QStringLiteral("行平均サイズ"), 100, Qt::AlignLeft},
                                {QStringLiteral("COST"), 100, Qt::AlignLeft},
                                {QStringLiteral("COST(%)"), 70, Qt::AlignLeft}});
    // The object column takes the width the others leave.
    lstPlan->header()->setStretchLastSection(false);
    lstPlan->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    lstPlan->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstPlan->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstPlan->setFrameShape(QFrame::NoFrame);
    lstPlan->setIndentation(19);
    lstPlan->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tolLeft);
    layout->addWidget(lstPlan, 1);
}

// Runs before Execute: it leaves the parameter check and parameters in qryData, which LoadPlan
// copies, and the line text in PlanSQL, which LoadPlan runs.
void TfraExplan::SetSQL(const QString &text)
{
    qryData->close();
    qryData->sql().clear();
    qryData->clearParams();
    // Colons in the body of a CREATE statement are no parameters, also after comments and
    // indentation before it.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    QStringList stripped = text.split(breaks);
    StripScriptComments(stripped, false);
    // Only the first six characters after comments and leading blanks are compared, so "-- note"
    // and an indented "create proc p as select :a" still give "CREATE" and turn the parameter
    // check off.
    const QString head = stripped.join(u'\n').trimmed().left(6).toUpper();
    qryData->setParamCheck(head != QLatin1String("CREATE"));
    qryData->setSQL(text);
    // A text that ends with a line break has no further empty line.
    QStringList lines = qryData->sql();
    if (lines.size() > 1 && lines.constLast().isEmpty())
        lines.removeLast();
    PlanSQL.clear();
    for (const QString &line : std::as_const(lines))
        PlanSQL += line + kCrLf;
}

void TfraExplan::Execute()
{
    LoadPlan();
}

// While SHOWPLAN_ALL is on, the server returns plan rows in place of running statements, so every
// path through LoadPlan turns it off again. The parameter check is turned off so the SET text is
// not scanned for parameters.
void TfraExplan::RunSet(bool on)
{
    qryPlan->close();
    qryPlan->setParamCheck(false);
    qryPlan->clearParams();
    qryPlan->setSQL(on ? QStringLiteral("set showplan_all on") : QStringLiteral("set showplan_all off"));
    qryPlan->execSQL();
}

namespace {

// The cost in whole millionths (rounded); 0 for an empty or unreadable text.
qint64 CostMicros(const QString &totalSubtreeCost)
{
    // Example: "0.0032831" gives 3283.1 millionths, rounded to 3283; an unreadable text gives 0.
    bool ok = false;
    const double value = totalSubtreeCost.trimmed().toDouble(&ok);
    return ok ? std::llround(value * 1e6) : 0;
}

} // namespace

double TfraExplan::RoundedCost(const QString &totalSubtreeCost)
{
    return double(CostMicros(totalSubtreeCost)) / 1e6;
}

// Empty and unreadable texts both give "0". Costs of 1 to 9 millionths would reach the exponent
// form of GeneralText, so they are written out by hand: "0.000004" gives 4 millionths and then
// "0.000004", not "4e-06".
QString TfraExplan::CostText(const QString &totalSubtreeCost)
{
    if (totalSubtreeCost.trimmed().isEmpty())
        return QStringLiteral("0");
    const qint64 micros = CostMicros(totalSubtreeCost);
    if (micros == 0 || std::llabs(micros) >= 10)
        return GeneralText(double(micros) / 1e6);
    // A few millionths: six decimals, never an exponent.
    return (micros < 0 ? QStringLiteral("-0.") : QStringLiteral("0."))
           + QStringLiteral("%1").arg(std::llabs(micros), 6, 10, QLatin1Char('0'));
}

// The share is rounded to one decimal: a cost of 0.003283 against a base of 0.0131 gives 25.06,
// written as "25.1%". A base of zero gives "0%".
QString TfraExplan::ShareText(double cost, double base)
{
    if (base == 0)
        return QStringLiteral("0%");
    const double share = std::round(cost / base * 100 * 10) / 10;
    return GeneralText(share) + u'%';
}

// Only Scan and Seek operators name an object. The text runs from after "OBJECT:" (or from the
// start when the argument lacks it) up to the first comma: "OBJECT:([t].[ix]), SEEK:(…)" gives
// "([t].[ix])".
QString TfraExplan::ObjectText(const QString &physicalOp, const QString &argument)
{
    if (!physicalOp.contains(QLatin1String("Scan")) && !physicalOp.contains(QLatin1String("Seek")))
        return QString();
    const qsizetype object = argument.indexOf(QLatin1String("OBJECT:"));
    const qsizetype from = object < 0 ? 0 : object + 7;
    const qsizetype comma = argument.indexOf(u',', from);
    return comma < 0 ? argument.mid(from) : argument.mid(from, comma - from);
}

void TfraExplan::AddPlanRow(double &base, QList<TdvTreeNode *> &nodes)
{
    // Positions beyond the result's field count read as empty, so a shorter result leaves those
    // columns blank.
    const auto column = [this](int position) {
        return position < qryPlan->fieldCount() ? qryPlan->field(position).asString() : QString();
    };
    const QString costText = CostText(column(pcTotalSubtreeCost));
    const QString parent = column(pcParent);
    const QString estimateRows = column(pcEstimateRows);
    const QString avgRowSize = column(pcAvgRowSize);
    // A row below the root with zero cost and no row estimate or size adds no node.
    if (parent != QLatin1String("0") && costText == QLatin1String("0") && estimateRows.isEmpty()
        && avgRowSize.isEmpty())
        return;
    const double cost = RoundedCost(column(pcTotalSubtreeCost));
    // The base is the first non-zero cost read. It is set before the USE DATABASE rows are
    // skipped, so such a row can become the base.
    if (base == 0 && cost != 0)
        base = cost;
    const QString share = ShareText(cost, base);
    const QString type = column(pcType);
    if (type == QLatin1String("USE DATABASE"))
        return;

    TdvTreeNode *node = nullptr;
    // The first kept row becomes the root, labelled with its type plus " STATEMENT". Each later
    // row goes under the newest node whose NodeId equals its Parent, or under the first node when
    // none matches. The node list runs on across every result set of one LoadPlan.
    if (nodes.isEmpty()) {
        node = lstPlan->AddNode(nullptr, type + QStringLiteral(" STATEMENT"));
    } else {
        TdvTreeNode *parentNode = nodes.constFirst();
        for (qsizetype i = nodes.size() - 1; i >= 0; --i)
            if (nodes[i]->SubItem(kNodeIdSubItem) == parent) {
                parentNode = nodes[i];
                break;
            }
        const QString physicalOp = column(pcPhysicalOp);
        node = lstPlan->AddNode(parentNode, physicalOp.isEmpty() ? column(pcStmtText) : physicalOp);
    }
    const QString physicalOp = column(pcPhysicalOp);
    // The sub items follow the header columns object, rows, size, cost and share, with the NodeId
    // last.
    node->SetSubItems({ObjectText(physicalOp, column(pcArgument)), estimateRows, avgRowSize,
                       costText, share, column(pcNodeId)});
    // A table scan reads every row: its operator stands out in red.
    if (node->text(0).contains(QLatin1String("Table Scan")))
        node->setForeground(0, QColor(Qt::red));
    nodes << node;
}

// A failure to turn the plan on shows a warning and returns. Any other exception is held until the
// query is closed, updates are on again, the tree is expanded and the plan is turned off, and only
// then rethrown.
void TfraExplan::LoadPlan()
{
    try {
        RunSet(true);
    } catch (const Exception &) {
        ShowMessageBox(QStringLiteral("実行計画を使用できません。"), MB_OK | MB_ICONWARNING);
        RunSet(false);
        return;
    }
    std::exception_ptr failure;
    lstPlan->setUpdatesEnabled(false);
    try {
        lstPlan->clear();
        double base = 0;
        QList<TdvTreeNode *> nodes;
        qryPlan->close();
        qryPlan->clearParams();
        // With a parameter check, each value of qryData goes to the qryPlan parameter of the same
        // name; a name qryPlan lacks is skipped.
        qryPlan->setParamCheck(qryData->paramCheck());
        qryPlan->setSQL(PlanSQL);
        if (qryData->paramCheck())
            for (int i = 0; i < qryData->params().count(); ++i) {
                const Param &source = qryData->param(i);
                if (Param *target = qryPlan->params().findParam(source.name())) {
                    target->setDataType(source.dataType());
                    target->setParamType(source.paramType());
                    target->setValue(source.value());
                }
            }
        qryPlan->open();
        // A batch returns one result set per statement, so every set is read before the loop
        // stops.
        for (;;) {
            for (; !qryPlan->eof(); qryPlan->next())
                AddPlanRow(base, nodes);
            if (!qryPlan->nextResultSet())
                break;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        // An error from closing is ignored, so it cannot replace the failure held in failure or
        // keep the plan from being turned off.
        qryPlan->close();
    } catch (...) {
    }
    lstPlan->setUpdatesEnabled(true);
    // The whole first top-level tree is expanded, not just its root.
    if (lstPlan->topLevelItemCount() > 0)
        lstPlan->expandRecursively(lstPlan->model()->index(0, 0));
    if (failure) {
        // An error from turning the plan off is ignored, so the original exception is the one
        // rethrown.
        try {
            RunSet(false);
        } catch (...) {
        }
        std::rethrow_exception(failure);
    }
    RunSet(false);
}

// The stack is filled in reverse order, so taking from its end visits the nodes in preorder: each
// node comes before its children, top to bottom, as the tree shows them.
QList<TdvTreeNode *> TfraExplan::AllNodes() const
{
    QList<TdvTreeNode *> nodes;
    QList<QTreeWidgetItem *> pending;
    for (int i = lstPlan->topLevelItemCount() - 1; i >= 0; --i)
        pending << lstPlan->topLevelItem(i);
    while (!pending.isEmpty()) {
        auto *item = static_cast<TdvTreeNode *>(pending.takeLast());
        nodes << item;
        for (int i = item->childCount() - 1; i >= 0; --i)
            pending << item->child(i);
    }
    return nodes;
}

// Example: a node two levels deep gets four blanks and "┗" before its text; a top-level node is
// returned plain.
QString TfraExplan::IndentedText(const TdvTreeNode *node)
{
    int level = 0;
    for (const QTreeWidgetItem *p = node->parent(); p; p = p->parent())
        ++level;
    if (level == 0)
        return node->text(0);
    return QString(2 * level, u' ') + QStringLiteral("┗") + node->text(0);
}

// Each line holds the indented operator and then the sub items of the remaining header columns.
// Escape stops the walk and returns the lines built so far; progress is shown for each node.
QString TfraExplan::TreeText(const QString &separator) const
{
    const QList<TdvTreeNode *> nodes = AllNodes();
    const int sections = int(lstPlan->HeaderSections().size());
    QString text;
    TdvEscapeWatch watch;
    for (qsizetype n = 0; n < nodes.size(); ++n) {
        if (EscapePressed())
            break;
        if (frmMain)
            frmMain->ShowProgress(int(n + 1), int(nodes.size()));
        QString line = OneLine(IndentedText(nodes[n]));
        for (int i = 1; i < sections; ++i)
            line += separator + OneLine(nodes[n]->SubItem(i - 1));
        text += line + kCrLf;
    }
    return text;
}

void TfraExplan::btnCopyClick()
{
    QString separator;
    // AskPasteSeparator returns false when the choice is cancelled, and then the clipboard is left
    // untouched.
    if (!AskPasteSeparator(separator))
        return;
    QClipboard *clipboard = QApplication::clipboard();
    // The clipboard is emptied before the text is built, so it holds nothing from before even
    // while a long tree is being walked.
    clipboard->clear();
    const QString text = TreeText(separator);
    clipboard->setText(text);
    ShowMessageBox(QStringLiteral("クリップボードに出力しました。"), MB_OK | MB_ICONINFORMATION);
    if (frmMain)
        frmMain->ShowObjectCount();
}

void TfraExplan::btnExcelClick()
{
    QFileDialog dialog(this, QStringLiteral("名前を付けて保存"));
    dialog.setObjectName(QStringLiteral("dlgSave"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    QStringList filters;
    // The filter text alternates labels and patterns separated by '|'. Only the even positions,
    // the labels, are kept, and the pattern in parentheses within each label is what the dialog
    // matches.
    const QStringList parts
        = (ExcelFilter + QStringLiteral("|すべてのファイル(*.*)|*.*")).split(u'|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters << parts[i];
    dialog.setNameFilters(filters);
    dialog.setDirectory(AppOption.ExcelDir);
    // The suggested name is EXECUTEPLAN plus the option's extension, made unique within ExcelDir;
    // only its file name part is preselected.
    dialog.selectFile(
        QFileInfo(UniqueFileName(QDir(AppOption.ExcelDir)
                                     .filePath(QStringLiteral("EXECUTEPLAN") + AppOption.ExcelExt)))
            .fileName());
    dialog.setSizeGripEnabled(true);
    if (ExecModalDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString fileName = dialog.selectedFiles().constFirst();
    {
        TWaitCursor wait;
        excel::Workbook book;
        excel::Worksheet &sheet = book.activeSheet();
        // The first two columns, operator and object, are widened to 50. Row 1 holds the headers
        // and the nodes follow from row 2 in tree order.
        sheet.setColumnWidth(1, 50);
        sheet.setColumnWidth(2, 50);
        const QList<TdvHeaderSection> &sections = lstPlan->HeaderSections();
        for (int i = 0; i < sections.size(); ++i)
            sheet.setValue(1, i + 1, OneLine(sections[i].Text));
        int row = 2;
        for (const TdvTreeNode *node : AllNodes()) {
            sheet.setValue(row, 1, OneLine(IndentedText(node)));
            for (int i = 1; i < sections.size(); ++i)
                sheet.setValue(row, i + 1, OneLine(node->SubItem(i - 1)));
            ++row;
        }
        const QFileInfo info(fileName);
        // Any existing file is removed and its folder created before saving.
        QFile::remove(fileName);
        QDir().mkpath(info.absolutePath());
        book.saveAs(fileName);
    }
    ShowMessageBox(QStringLiteral("ファイルに出力しました。"), MB_OK | MB_ICONINFORMATION);
    // The folder is remembered for the next save only after saveAs returns.
    AppOption.ExcelDir = QFileInfo(fileName).absolutePath();
    if (frmMain)
        frmMain->ShowObjectCount();
}
