/*
 * Runs one stored program, as a procedure or a function, and shows its parameter values
 * afterwards. Create opens or reuses the window for a given schema, name, host and database, then
 * calls LoadParams. LoadParams fills m_params and the root rows of lstParam in the same order. A
 * single line editor, txtParam, floats over the value column of the current row, and
 * StoreEditedValue copies its text back into the row. btnExecClick runs BindParams to build an
 * sp_executesql call, executes it and then calls ShowResults. Row i of the tree, m_params[i] and
 * the bound parameter i + 2 always refer to the same parameter.
 */
#include "fexecprc.h"

#include "dvframe.h"

#include "mainwin/fmain.h"
#include "mainwin/fobject.h"

#include "controls/dvcontrols.h"
#include "controls/dvhelp.h"
#include "controls/dvtreeview.h"
#include "core/dsqlserver.h"
#include "core/dvapplication.h"
#include "core/dvdatetimeformat.h"
#include "core/dvglobals.h"
#include "core/dvmsgbox.h"
#include "core/dvregistry.h"
#include "core/dvtext.h"
#include "core/dvwaitcursor.h"
#include "platform/dbx/sqlstoredproc.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTime>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString CRLF = QStringLiteral("\r\n");

// Images of the rows: the return value, an input and an output parameter.
constexpr int kResultImage = 79;
constexpr int kInputImage = 80;
constexpr int kOutputImage = 81;

// The parameter statement of the catalog views (server version 9 on).
const char *const kNewerParams
    = "select param.parameter_id as [parameter_id], param.name as [name], case "
      "param.is_cursor_ref   when 0 then isnull(baset.name, '')   when 1 then 'cursor' end as "
      "[type], cast(CASE when baset.name in ('nchar', 'nvarchar') and param.max_length <> -1 "
      "then param.max_length/2 ELSE param.max_length end as int) as [length], "
      "cast(param.precision as int) as [precision], cast(param.scale as int) as [scale], case   "
      "when (usrt.system_type_id <> usrt.user_type_id) and        (usrt.name <> 'sysname')   "
      "then schema_name(usrt.schema_id) + '.' + usrt.name   else '' end as [usertype], "
      "param.default_value as [default_value], param.is_output as [is_output]from "
      "sys.all_parameters as param left outer join sys.types as usrt on usrt.user_type_id = "
      "param.user_type_id left outer join sys.types as baset on (baset.user_type_id = "
      "param.system_type_id) and (baset.user_type_id = baset.system_type_id) where "
      "param.object_id = object_id(quotename(:OWNER) + '.' + quotename(:NAME)) ";

// The same of the system tables (before version 9).
const char *const kOlderParams
    = "select col.colorder as [colorder], col.name as [name], case when "
      "(cast(columnproperty(col.id, col.name, N'iscursortype') as bit) = 1) then N'cursor' else "
      "usrt.name end as [type], cast(case when baset.name in (N'char', N'varchar', N'binary', "
      "N'varbinary', N'nchar', N'nvarchar') then col.prec else col.length end as int) as "
      "[length], cast(col.prec as int) as [precision], cast(col.scale as int) as [scale], "
      "isnull(usrt.name, N'') as [usertype], ' ' as [default_value], col.isoutparam "
      "[is_output] from syscolumns as col inner join dbo.sysobjects as sp on col.id = sp.id "
      "inner join dbo.sysusers as susp on susp.uid = sp.uid inner join dbo.systypes as baset on "
      "baset.xusertype = col.xtype and baset.xusertype = baset.xtype inner join dbo.systypes as "
      "usrt on usrt.xusertype = col.xusertype inner join dbo.sysusers as sret_param on "
      "sret_param.uid = usrt.uid where (sp.xtype = N'P' or sp.xtype = N'RF' or sp.xtype = N'X' "
      "or sp.xtype = N'FN' or sp.xtype = N'IF' or sp.xtype = N'TF') and sp.id = "
      "object_id(quotename(:OWNER) + '.' + quotename(:NAME)) ";

// Compares exactly and with case, so every caller upper-cases the type text first.
bool IsOneOf(const QString &type, std::initializer_list<const char *> names)
{
    for (const char *name : names)
        if (type == QLatin1String(name))
            return true;
    return false;
}

// Throws with the value exactly as typed, before trimming. Being noreturn, each caller needs no
// else branch after its check.
[[noreturn]] void NotANumber(const QString &value)
{
    throw Exception(QStringLiteral("'%1' は有効な数値ではありません。").arg(value));
}

// The text of a parameter's value after the run.
QString ValueText(const QVariant &value)
{
    // Bytes become "0x" plus their hex and booleans become 1 or 0. Doubles keep 15 significant
    // digits, so 0.1 shows as "0.1" rather than a longer binary expansion. Every other type uses
    // QVariant's own text.
    switch (value.typeId()) {
    case QMetaType::QByteArray:
        return QStringLiteral("0x") + BytesToHex(value.toByteArray());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
        return QString::number(value.toDouble(), 'g', 15);
    default:
        return value.toString();
    }
}

// Drops trailing whitespace only: "  ab  " becomes "  ab", and an all-blank text becomes empty.
QString TrimRight(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

} // namespace

const QString TfrmExecProc::Prefix = QStringLiteral("ストアドプログラム実行 - ");

// Stores the module's identity and builds the widgets. The parameters are loaded later, by
// Create's setup lambda.
TfrmExecProc::TfrmExecProc(TfrmObject *owner, uint8_t typeCode, const QString &name,
                           const QString &schema, const QString &database)
    : TdvForm(owner)
    , m_typeCode(typeCode)
    , m_name(name)
    , m_schema(schema)
    , m_database(database)
{
    CreateControls();
}

// Without a data module there is no host name for the key, so the opening aborts silently. The key
// includes host and database, so the same module on another server or database gets its own
// window. The setup lambda runs only for a newly made window and calls LoadParams last, after
// placement and captions are set.
TfrmExecProc *TfrmExecProc::Create(TfrmObject *owner, uint8_t typeCode, const QString &name,
                                   const QString &schema, const QString &database)
{
    if (!owner || !owner->DataModule)
        throw EAbort();
    const QString key = Prefix + schema + u'.' + name + QStringLiteral(" @ ")
                        + owner->DataModule->GetHostName() + u'.' + database;
    return OpenUnique<TfrmExecProc>(
        key, [=] { return new TfrmExecProc(owner, typeCode, name, schema, database); },
        [&](TfrmExecProc *form) {
            form->PlaceInMainWindow(560, 420);
            form->Setup();
            form->CreateTaskButton();
            form->UpdateIcon(28);
            form->setWindowTitle(key);
            form->SetTaskCaption(name);
            form->LoadParams();
        });
}

// Builds a command bar, a read-only row naming the module and a vertical splitter. The splitter
// holds the parameter tree above the output memo. The executor is created here, and BindParams
// fills it on each run.
void TfrmExecProc::CreateControls()
{
    setObjectName(QStringLiteral("frmExecProc"));
    SetHelpContext(this, 20100);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    tolCmd = CreateCommandBar();
    QAction *exec = dvframe::CreateAction(this, "actExec", QStringLiteral("実行(&E)"),
                                          QStringLiteral("実行|プログラムを実行します。"), 28);
    QAction *exit = dvframe::CreateAction(this, "actExit", QStringLiteral("終了(&X)"),
                                          QStringLiteral("終了|画面を閉じます。"), 42);
    dvframe::SetGuardedHandler(exec, [this] { btnExecClick(); });
    dvframe::SetGuardedHandler(exit, [this] { btnExitClick(); });
    btnExec = AddCommandButton(tolCmd, "btnExec", exec);
    btnExit = AddCommandButton(tolCmd, "btnExit", exit);
    layout->addWidget(tolCmd);

    pnlName = new QWidget(this);
    pnlName->setObjectName(QStringLiteral("pnlName"));
    auto *row = new QHBoxLayout(pnlName);
    row->setContentsMargins(6, 2, 6, 2);
    cmbDataBase = new TdvComboBox(pnlName);
    cmbDataBase->setObjectName(QStringLiteral("cmbDataBase"));
    cmbSchema = new TdvComboBox(pnlName);
    cmbSchema->setObjectName(QStringLiteral("cmbSchema"));
    txtName = new TdvStrEdit(pnlName);
    txtName->setObjectName(QStringLiteral("txtName"));
    for (TdvComboBox *combo : {cmbDataBase, cmbSchema}) {
        combo->setEditable(true);
        combo->setMinimumContentsLength(10);
    }
    row->addWidget(new QLabel(QStringLiteral("データベース"), pnlName));
    row->addWidget(cmbDataBase);
    row->addWidget(new QLabel(QStringLiteral("所有者"), pnlName));
    row->addWidget(cmbSchema);
    row->addWidget(new QLabel(QStringLiteral("名前"), pnlName));
    row->addWidget(txtName, 1);
    cmbDataBase->SetText(m_database);
    cmbSchema->SetText(m_schema);
    txtName->setText(m_name);
    // The three fields only display the module. Runs use m_database, m_schema and m_name, so the
    // panel stays disabled.
    pnlName->setEnabled(false);
    layout->addWidget(pnlName);

    spl1 = new QSplitter(Qt::Vertical, this);
    spl1->setObjectName(QStringLiteral("spl1"));
    pnlParam = new QWidget(spl1);
    pnlParam->setObjectName(QStringLiteral("pnlParam"));
    auto *paramLayout = new QVBoxLayout(pnlParam);
    paramLayout->setContentsMargins(0, 0, 0, 0);
    lstParam = new TdvTreeView(pnlParam);
    lstParam->setObjectName(QStringLiteral("lstParam"));
    lstParam->SetHeaderSections({{QStringLiteral("名前"), 200, Qt::AlignLeft},
                                 {QStringLiteral("タイプ"), 110, Qt::AlignLeft},
                                 {QStringLiteral("値"), 200, Qt::AlignLeft}});
    lstParam->header()->setStretchLastSection(true);
    lstParam->setRootIsDecorated(false);
    lstParam->setSelectionMode(QAbstractItemView::SingleSelection);
    lstParam->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The inactive highlight is set to the active colour with white text. This keeps the current
    // row marked while the focus sits in txtParam instead of the tree.
    QPalette palette = lstParam->palette();
    palette.setColor(QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::white);
    lstParam->setPalette(palette);
    paramLayout->addWidget(lstParam);
    // The editor is a child of the viewport, so the viewport coordinates from visualItemRect can
    // be used directly in PlaceEditor.
    txtParam = new TdvStrEdit(lstParam->viewport());
    txtParam->setObjectName(QStringLiteral("txtParam"));
    txtParam->setFrame(false);
    txtParam->WantReturns = false;
    txtParam->hide();
    // Three filters are installed: the editor's keys drive row navigation, the tree's focus is
    // passed on to the editor, and viewport resizes move the editor.
    txtParam->installEventFilter(this);
    lstParam->installEventFilter(this);
    lstParam->viewport()->installEventFilter(this);
    connect(lstParam, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current, QTreeWidgetItem *previous) {
                lstParamChange(static_cast<TdvTreeNode *>(current),
                               static_cast<TdvTreeNode *>(previous));
            });
    // The editor is not an item delegate, so it must be moved by hand whenever rows scroll or the
    // value column is resized.
    connect(lstParam, &TdvTreeView::Scrolled, this, [this] { PlaceEditor(); });
    connect(lstParam->header(), &QHeaderView::sectionResized, this, [this] { PlaceEditor(); });
    txtOutput = new QPlainTextEdit(spl1);
    txtOutput->setObjectName(QStringLiteral("txtOutput"));
    txtOutput->setReadOnly(true);
    txtOutput->setPlainText(QStringLiteral("【 実行後パラメータ値 】"));
    spl1->addWidget(pnlParam);
    spl1->addWidget(txtOutput);
    spl1->setStretchFactor(0, 1);
    layout->addWidget(spl1, 1);

    // The executor always calls sp_executesql; BindParams supplies @stmt and @params ahead of the
    // module's own values.
    qryExec = new SQLStoredProc(this);
    qryExec->setObjectName(QStringLiteral("qryExec"));
    qryExec->setStoredProcName(QStringLiteral("sp_executesql"));
}

// --- Parameters -------------------------------------------------------------------------------

QString TfrmExecProc::TypeText(const TParam &param)
{
    // Only the character and binary types get a length, and -1 (the catalog's max) shows as "max".
    // For example, nvarchar of length 50 shows as "nvarchar(50)", since the newer query halves
    // nchar and nvarchar byte lengths.
    const QString upper = param.Type.toUpper();
    if (IsOneOf(upper, {"CHAR", "VARCHAR", "NCHAR", "NVARCHAR", "BINARY", "VARBINARY"}))
        return param.Type + u'('
               + (param.Length < 0 ? QStringLiteral("max") : QString::number(param.Length)) + u')';
    return param.Type;
}

// Unlike TypeText, a length of 0 also becomes max here. Decimal precision is raised to at least 1,
// so decimal with precision 18 and scale 2 gives "decimal(18,2)", and precision 0 gives "(1,…)".
// Time types take the scale as fractional precision, as in "datetime2(7)". An empty type, which
// the newer query returns when no base type joins, is declared as int.
QString TfrmExecProc::DeclaredType(const TParam &param)
{
    const QString upper = param.Type.toUpper();
    if (IsOneOf(upper, {"CHAR", "VARCHAR", "NCHAR", "NVARCHAR", "BINARY", "VARBINARY"}))
        return param.Type + u'('
               + (param.Length <= 0 ? QStringLiteral("max") : QString::number(param.Length)) + u')';
    if (IsOneOf(upper, {"DECIMAL", "NUMERIC"}))
        return param.Type
               + QStringLiteral("(%1,%2)").arg(qMax(1, param.Precision)).arg(param.Scale);
    if (IsOneOf(upper, {"DATETIME2", "DATETIMEOFFSET", "TIME"}))
        return param.Type + QStringLiteral("(%1)").arg(param.Scale);
    return param.Type.isEmpty() ? QStringLiteral("int") : param.Type;
}

// Rebuilds the tree from the catalog. Signals are blocked while clearing, so lstParamChange is not
// called on deleted rows. m_edited is reset for the same reason.
void TfrmExecProc::LoadParams()
{
    TWaitCursor wait;
    txtParam->hide();
    m_edited = nullptr;
    const QSignalBlocker block(lstParam);
    lstParam->clear();
    m_params.clear();

    TfrmObject *browser = Browser();
    // This test must match ByVersion's threshold of 9. It chooses both the sort column and how
    // is_output is read.
    const bool newer = browser->ServerVersion >= 9;
    QString statement = browser->UseDatabaseSQL(m_database)
                        + browser->ByVersion(9, QString::fromLatin1(kNewerParams),
                                             QString::fromLatin1(kOlderParams));
    // Code 51 gets an extra row with an empty name and type int. The loop shows that row as RESULT
    // and BindParams binds it to the return value.
    if (m_typeCode == 51)
        statement += QStringLiteral(" union select '','','int','','','','',' ',''");
    // The declared order, the return value (number 0) first.
    statement += newer ? QStringLiteral(" order by [parameter_id]")
                       : QStringLiteral(" order by [colorder]");
    // The statement is bound with schema and name in that order, matching :OWNER and :NAME in both
    // queries.
    TdvSQLQuery *query = browser->OpenQueryParams(statement, {m_schema, m_name});
    // Closes the query even when reading a field throws partway through the rows.
    const auto closing = qScopeGuard([query] { query->close(); });
    while (!query->eof()) {
        TParam param;
        param.Name = query->fieldByName(QStringLiteral("name")).asString();
        param.Type = query->fieldByName(QStringLiteral("type")).asString().trimmed();
        param.Length = query->fieldByName(QStringLiteral("length")).asInteger();
        param.Precision = query->fieldByName(QStringLiteral("precision")).asInteger();
        param.Scale = query->fieldByName(QStringLiteral("scale")).asInteger();
        Field &output = query->fieldByName(QStringLiteral("is_output"));
        // The newer query returns a bit. The older one's isoutparam is read as text and must equal
        // "1".
        param.Output
            = newer ? output.asBoolean() : output.asString().trimmed() == QLatin1String("1");
        // The catalog's default value becomes the row's initial value text. BindParams sends that
        // text unless the user edits it. The older query always gives ' ', which trims to empty.
        const QString value
            = query->fieldByName(QStringLiteral("default_value")).asString().trimmed();
        const int image = param.Name.isEmpty() ? kResultImage
                          : param.Output       ? kOutputImage
                                               : kInputImage;
        TdvTreeNode *node = lstParam->AddNode(
            nullptr, param.Name.isEmpty() ? QStringLiteral("RESULT") : param.Name, image);
        node->SetSubItems({TypeText(param), value});
        m_params << param;
        query->next();
    }
    lstParam->expandAll();
}

// Starts from "@ret" and appends "_" until no parameter name matches, ignoring case. For example,
// with parameters @ret and @RET_, the result is "@ret__".
QString TfrmExecProc::ReturnVariable() const
{
    QString name = QStringLiteral("@ret");
    bool taken = true;
    while (taken) {
        taken = false;
        for (const TParam &param : m_params)
            if (param.Name.compare(name, Qt::CaseInsensitive) == 0)
                taken = true;
        if (taken)
            name += u'_';
    }
    return name;
}

// Builds two versions of the call. shown uses ":name" and is kept for Statement(). sent uses the
// real "@" names and is passed as @stmt, so each sp_executesql variable feeds the module parameter
// of the same name. For rows {RESULT, @a, @b output}, sent is "execute @ret = [s].[p]" followed by
// CRLF and "@a,@b OUTPUT".
void TfrmExecProc::BindParams()
{
    TfrmObject *browser = Browser();
    // Drops the previous run's bindings and takes the browser's current connection.
    qryExec->close();
    qryExec->clearParams();
    qryExec->setConnection(browser->DataModule->Connection);

    // The statement names the parameters in the tree's order; the return value is assigned.
    const QString ret = ReturnVariable();
    const QString module = BracketName(m_schema) + u'.' + BracketName(m_name);
    QString shown = QStringLiteral("execute :ret = ") + module + CRLF;
    QString sent = QStringLiteral("execute ") + ret + QStringLiteral(" = ") + module + CRLF;
    bool written = false;
    for (const TParam &param : m_params) {
        if (param.Name.isEmpty())
            continue;
        const QString output = param.Output ? QStringLiteral(" OUTPUT") : QString();
        shown += QString(param.Name).replace(u'@', u':') + output + u',';
        sent += param.Name + output + u',';
        written = true;
    }
    // Without the comma after the last parameter, or without the line break when none came.
    shown.chop(written ? 1 : 2);
    sent.chop(written ? 1 : 2);
    m_statement = browser->UseDatabaseSQL(m_database) + shown;

    ::Params &params = qryExec->params();
    // @stmt is index 0 and @params index 1. ShowResults reads rows from index 2, and the
    // empty-text branch below rewrites index 0.
    params.add(QStringLiteral("@stmt")).setAsWideString(browser->UseDatabaseSQL(m_database) + sent);
    Param &declarations = params.add(QStringLiteral("@params"));
    QStringList declared;
    QStringList emptyTexts;
    bool hasResult = false;
    for (int i = 0; i < m_params.size(); ++i) {
        const TParam &param = m_params.at(i);
        const bool result = param.Name.isEmpty();
        hasResult = hasResult || result;
        const bool output = result || param.Output;
        // The result row is bound under the return variable and is always OUTPUT, so it receives
        // the value assigned by "execute @ret =".
        const QString name = result ? ret : param.Name;
        declared << name + u' ' + DeclaredType(param)
                        + (output ? QStringLiteral(" OUTPUT") : QString());
        Param &bound = params.add(name, output ? ParamType::Output : ParamType::Input);
        // Value and type come from the tree row, not from m_params, so that edits are used. The
        // type is TypeText upper-cased, as in "NVARCHAR(50)", which is why the text types are
        // matched with startsWith.
        const QString value = lstParam->TopNode(i)->SubItem(1);
        const QString type = lstParam->TopNode(i)->SubItem(0).toUpper();
        // The trimmed text is used only for checks and numbers. An empty or all-blank entry leaves
        // the numeric parameter typed but given no value.
        const QString number = value.trimmed();
        bool ok = true;
        if (type == QLatin1String("BIGINT")) {
            bound.setDataType(FieldType::LargeInt);
            if (!number.isEmpty()) {
                const qint64 n = number.toLongLong(&ok);
                if (!ok)
                    NotANumber(value);
                bound.setAsLargeInt(n);
            }
        } else if (IsOneOf(type, {"INT", "TINYINT", "SMALLINT", "BIT"})) {
            bound.setDataType(FieldType::Integer);
            if (!number.isEmpty()) {
                const int n = number.toInt(&ok);
                if (!ok)
                    NotANumber(value);
                bound.setAsInteger(n);
            }
        } else if (IsOneOf(type, {"DECIMAL", "NUMERIC", "MONEY", "SMALLMONEY"})) {
            bound.setDataType(FieldType::Decimal);
            if (!number.isEmpty()) {
                // Accepts "12", "-3.", ".5" and "+0.25", but rejects "1e3" and "1,000". The text
                // is passed on unchanged, so no floating-point rounding occurs.
                static const QRegularExpression exact(
                    QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
                if (!exact.match(number).hasMatch())
                    NotANumber(value);
                bound.setAsDecimal(number);
            }
        } else if (IsOneOf(type, {"FLOAT", "REAL"})) {
            bound.setDataType(FieldType::Float);
            if (!number.isEmpty()) {
                // Exponent forms such as "1e3" are accepted here, unlike the decimal branch.
                const double n = number.toDouble(&ok);
                if (!ok)
                    NotANumber(value);
                bound.setAsFloat(n);
            }
        } else if (type == QLatin1String("NTEXT") || type.startsWith(QLatin1String("NCHAR"))
                   || type.startsWith(QLatin1String("NVARCHAR")) || type == QLatin1String("TEXT")
                   || type.startsWith(QLatin1String("CHAR"))
                   || type.startsWith(QLatin1String("VARCHAR"))) {
            // A leading N marks NTEXT, NCHAR and NVARCHAR as wide. The text is sent untrimmed,
            // including its spaces.
            const bool wide = type.startsWith(u'N');
            if (wide)
                bound.setAsWideString(value);
            else
                bound.setAsString(value);
            // A call's parameter cannot carry an empty text (it arrives as NULL): the
            // statement sets it.
            if (value.isEmpty()) {
                bound.setNull();
                emptyTexts << name;
            }
        } else if (type == QLatin1String("IMAGE") || type.startsWith(QLatin1String("BINARY"))
                   || type.startsWith(QLatin1String("VARBINARY"))) {
            // "0x..." is the bytes it spells; other text goes as it stands.
            bound.setDataType(FieldType::Bytes);
            // Requires an even number of hex digits: "0x0A1B" becomes two bytes, and "0x" alone
            // becomes an empty byte array. An odd count such as "0xABC" fails the pattern and is
            // rejected by the next test.
            static const QRegularExpression hex(QStringLiteral("^0[xX]([0-9A-Fa-f]{2})*$"));
            if (hex.match(number).hasMatch())
                bound.setAsBytes(QByteArray::fromHex(number.mid(2).toLatin1()));
            else if (number.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
                NotANumber(value);
            else if (!value.isEmpty())
                bound.setAsString(value);
        } else {
            // Date-times, sql_variant, uniqueidentifier, xml and user types go as text, which
            // the server converts to the declared type.
            bound.setDataType(FieldType::WideString);
            if (!value.isEmpty())
                bound.setAsWideString(value);
        }
    }
    // sent always assigns the return variable, so it must be declared even when no result row
    // exists. It goes first in the declarations but is bound after all rows, which keeps rows at i
    // + 2.
    if (!hasResult) {
        declared.prepend(ret + QStringLiteral(" int OUTPUT"));
        Param &bound = params.add(ret, ParamType::Output);
        bound.setDataType(FieldType::Integer);
    }
    // For example: "@ret int OUTPUT, @a nvarchar(50), @b int OUTPUT".
    declarations.setAsWideString(declared.join(QStringLiteral(", ")));
    // The empty texts were bound as NULL. The rewritten @stmt prefixes "set @x = ''" for each of
    // them before the execute, so the module receives '' instead.
    if (!emptyTexts.isEmpty()) {
        QString sets;
        for (const QString &name : emptyTexts)
            sets += QStringLiteral("set ") + name + QStringLiteral(" = ''") + CRLF;
        params[0].setAsWideString(browser->UseDatabaseSQL(m_database) + sets + sent);
    }
}

// Lists every row's bound value after the run, then trims the row's value text in place, so the
// next run sends it trimmed.
void TfrmExecProc::ShowResults()
{
    QStringList lines{QStringLiteral("【 実行後パラメータ値 】")};
    ::Params &params = qryExec->params();
    for (int i = 0; i < m_params.size(); ++i) {
        TdvTreeNode *node = lstParam->TopNode(i);
        // Stops when fewer parameters were bound than the tree has rows.
        if (i + 2 >= params.count())
            break;
        const Param &bound = params[i + 2];
        lines << node->text(0)
                     + (bound.isNull()
                            ? QStringLiteral(" : (null)")
                            : QStringLiteral(" : ") + TrimRight(ValueText(bound.value())));
        node->SetSubItem(1, node->SubItem(1).trimmed());
    }
    txtOutput->setPlainText(lines.join(u'\n'));
    // Only a successful run reports its time and shows the message. A failed run shows only the
    // values, and btnExecClick rethrows the error.
    if (m_succeeded) {
        // Measured from just before execProc. The clamp stops a clock change from making it
        // negative. For example, 83500 ms shows as "00:01:23" in the default format.
        const qint64 elapsed = m_started.msecsTo(QDateTime::currentDateTime());
        const QString format
            = LongTimeFormat.isEmpty() ? QStringLiteral("HH:mm:ss") : LongTimeFormat;
        if (frmMain)
            frmMain->SetStatusText(
                QStringLiteral("処理時間：")
                + QTime(0, 0).addMSecs(int(qMax<qint64>(0, elapsed))).toString(format));
        ShowMessageBox(QStringLiteral("プログラムを実行しました。"), MB_ICONINFORMATION);
    }
}

// The open editor's text is stored first so that it is bound. A value rejected by BindParams
// throws before the run, leaving txtOutput and m_succeeded as the previous run left them.
void TfrmExecProc::btnExecClick()
{
    StoreEditedValue();
    TWaitCursor wait;
    // Closes the executor after ShowResults has read the output values, on every exit path.
    const auto closing = qScopeGuard([this] { qryExec->close(); });
    BindParams();
    m_started = QDateTime::currentDateTime();
    m_succeeded = false;
    if (frmMain)
        frmMain->SetStatusText(QStringLiteral("ストアドプログラム実行中..."));
    try {
        qryExec->execProc();
        m_succeeded = true;
    } catch (const EAbort &) {
        throw;
    } catch (const std::exception &) {
        ShowResults();
        throw;
    }
    ShowResults();
}

void TfrmExecProc::btnExitClick()
{
    Frame()->close();
}

// --- The value editor -------------------------------------------------------------------------

void TfrmExecProc::StoreEditedValue()
{
    // A hidden editor holds a stale row's text, so it is only copied back while visible.
    if (m_edited && !txtParam->isHidden())
        m_edited->SetSubItem(1, txtParam->text());
}

void TfrmExecProc::lstParamChange(TdvTreeNode *current, TdvTreeNode *previous)
{
    Q_UNUSED(previous);
    // m_edited still points to the row being left, so this saves its text before the editor moves.
    // That is why previous is not needed.
    StoreEditedValue();
    m_edited = current;
    if (!current) {
        txtParam->hide();
        return;
    }
    PlaceEditor();
    txtParam->setText(current->SubItem(1));
    txtParam->show();
    txtParam->raise();
    txtParam->selectAll();
    txtParam->setFocus();
    // Raising the header after the editor keeps the editor from covering the header when its row
    // scrolls under it.
    lstParam->header()->raise();
}

// Covers the value column of the current row, clipped to the viewport and inset by 2 pixels. For a
// column at 310 with width 200 in a viewport 450 wide, the editor sits at 312 with width 138.
void TfrmExecProc::PlaceEditor()
{
    if (!m_edited)
        return;
    const QRect row = lstParam->visualItemRect(m_edited);
    QHeaderView *header = lstParam->header();
    const int left = header->sectionViewportPosition(2);
    const int right = left + header->sectionSize(2);
    const int width = qMin(lstParam->viewport()->width(), right) - left;
    txtParam->setGeometry(left + 2, row.top(), qMax(0, width - 2), row.height());
}

// Moves by step rows and does nothing past either end. With no current row the index is -1, so a
// step of 1 goes to row 0. Changing the current item fires lstParamChange, which stores the text
// and moves the editor.
void TfrmExecProc::SelectRow(int step)
{
    const int index = m_edited ? lstParam->indexOfTopLevelItem(m_edited) : -1;
    const int next = index + step;
    if (next < 0 || next >= lstParam->topLevelItemCount())
        return;
    lstParam->setCurrentItem(lstParam->topLevelItem(next));
}

bool TfrmExecProc::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtParam && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool shift = key->modifiers() & Qt::ShiftModifier;
        // Tab or Down goes forward, and Shift+Tab, Backtab or Up goes back. These keys are
        // consumed, so the focus stays in the editor.
        if ((key->key() == Qt::Key_Tab && !shift) || key->key() == Qt::Key_Down) {
            SelectRow(1);
            return true;
        }
        if (key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && shift)
            || key->key() == Qt::Key_Up) {
            SelectRow(-1);
            return true;
        }
    }
    // Clicking into the tree while a row is being edited hands the focus back to the editor.
    if (watched == lstParam && event->type() == QEvent::FocusIn && m_edited
        && !txtParam->isHidden())
        txtParam->setFocus();
    if (watched == lstParam->viewport() && event->type() == QEvent::Resize)
        PlaceEditor();
    return TdvForm::eventFilter(watched, event);
}

// --- Layout -----------------------------------------------------------------------------------

void TfrmExecProc::LoadLayout()
{
    // Without a stored value m_outputHeight stays -1, and FirstShow then gives the memo a third of
    // the height.
    if (AppRegistry->OpenKey(LayoutKey(QStringLiteral("EXECPROC")), true)) {
        LoadFrameSize();
        m_outputHeight = AppRegistry->ReadIntegerDef(QStringLiteral("OutputHeight"), -1);
        AppRegistry->CloseKey();
    }
}

void TfrmExecProc::SaveLayout()
{
    if (AppRegistry->OpenKey(LayoutKey(QStringLiteral("EXECPROC")), true)) {
        SaveFrameSize();
        AppRegistry->WriteInteger(QStringLiteral("OutputHeight"), txtOutput->height());
        AppRegistry->CloseKey();
    }
}

// Example: a splitter 400 high with a 4-pixel handle gives a total of 396. With no stored height
// the memo gets 132 and the tree 264; a stored 500 is clamped to 396.
void TfrmExecProc::FirstShow()
{
    // The splitter stands right above the output memo of the stored height.
    const int total = spl1->height() - spl1->handleWidth();
    const int output = m_outputHeight > 0 ? qMin(m_outputHeight, total) : total / 3;
    spl1->setSizes({total - output, output});
}
