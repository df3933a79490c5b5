/*
 * Builds a matrix of SQL Server catalog relations for the objects chosen in the owning object
 * browser, and shows it in one grid that moves between three tab pages. On the two object pages,
 * each chosen object gets an appended row, and each object it refers to, or that refers to it,
 * gets a sorted column marked "○". On the field page, each chosen table or index gets an appended
 * column, and each column name with its type text gets a sorted row, with primary key columns
 * marked "◎". Reload rebuilds everything on each page change: it sends the statement builders'
 * queries, prefixed with a "use" of the object's database, through the browser, then fixes two
 * heading rows and columns. TMatrixHeader paints those heading cells rotated and with icons taken
 * from the type codes kept in the grid's Objects. The finished grid goes to a workbook laid out by
 * a replicated template, or to the clipboard.
 */
#include "fmatrix.h"

#include "dvframe.h"

#include "mainwin/fmain.h"
#include "mainwin/fobject.h"

#include "controls/dvgrid.h"
#include "controls/dvhelp.h"
#include "core/dsqlserver.h"
#include "core/dvescape.h"
#include "core/dvglobals.h"
#include "core/dvmsgbox.h"
#include "core/dvobjtype.h"
#include "core/dvoptions.h"
#include "core/dvtext.h"
#include "core/dvwaitcursor.h"
#include "platform/excel/workbook.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

// The headings of the matrix: the two fixed rows above the columns (database and name, drawn
// rotated, with the related object's icon) and the two fixed columns beside the rows (name
// with the object's icon, and database).
class TMatrixHeader : public QHeaderView
{
public:
    TMatrixHeader(Qt::Orientation orientation, TdvStringGrid *grid)
        : QHeaderView(orientation, grid)
        , m_grid(grid)
    {
        setSectionsClickable(false);
        setHighlightSections(false);
        // 18 matches the default row height and column width CreateControls gives the grid, so
        // plain data cells come out square.
        setDefaultSectionSize(18);
        setMinimumSectionSize(8);
        setSectionResizeMode(QHeaderView::Interactive);
    }

    // The sizes of the two heading parts: heights of rows 0 and 1 (across) or widths of
    // columns 0 and 1 (down).
    void SetParts(int first, int second)
    {
        m_first = first;
        m_second = second;
        // The header's thickness is the sum of both parts; paintSection splits each section at
        // m_first, so the two values must come from the same FitHeadings pass.
        if (orientation() == Qt::Vertical)
            setFixedWidth(first + second);
        else
            setFixedHeight(first + second);
        updateGeometry();
        viewport()->update();
    }
    int First() const { return m_first; }
    int Second() const { return m_second; }

    // Reports the thickness set by SetParts, so the view lays the header out at that size rather
    // than the base class's own estimate.
    QSize sizeHint() const override
    {
        QSize size = QHeaderView::sizeHint();
        if (orientation() == Qt::Horizontal)
            size.setHeight(m_first + m_second);
        else
            size.setWidth(m_first + m_second);
        return size;
    }

protected:
    // Every section is drawn in full by hand: button background, frame, then the two heading texts
    // of one grid column (across) or one grid row (down).
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        if (!rect.isValid())
            return;
        painter->save();
        painter->fillRect(rect, palette().button());
        painter->setPen(palette().mid().color());
        painter->drawRect(rect.adjusted(0, 0, -1, -1));
        painter->setPen(palette().buttonText().color());
        painter->setFont(m_grid->font());
        const QFontMetrics metrics(m_grid->font());
        if (orientation() == Qt::Horizontal) {
            // Logical sections count only the scrolling columns, so the fixed ones are added back;
            // rows 0 and 1 of that grid column hold the database and the name.
            const int col = logicalIndex + m_grid->FixedCols();
            const QRect top(rect.left(), rect.top(), rect.width(), m_first);
            const QRect bottom(rect.left(), rect.top() + m_first, rect.width(), m_second);
            painter->drawLine(top.bottomLeft(), top.bottomRight());
            DrawRotated(painter, top, m_grid->Cells(col, 0), 2, metrics);
            // The name starts 22 pixels above the bottom, leaving room for the 16-pixel icon drawn
            // below it at bottom-20.
            DrawRotated(painter, bottom, m_grid->Cells(col, 1), 22, metrics);
            // The type code sits in Objects(col, 1); an empty or non-numeric value gives 0, and
            // then no icon is drawn.
            const int code = m_grid->Objects(col, 1).toInt();
            if (code > 0)
                TfrmMain::imgMain(code).paint(
                    painter, QRect(bottom.left() + 1, bottom.bottom() - 20, 16, 16));
        } else {
            // Rows are offset by the fixed rows just as columns are; column 0 of the row holds the
            // name (or the field name) and column 1 the database (or the type text).
            const int row = logicalIndex + m_grid->FixedRows();
            const QRect left(rect.left(), rect.top(), m_first, rect.height());
            const QRect right(rect.left() + m_first, rect.top(), m_second, rect.height());
            painter->drawLine(left.topRight(), left.bottomRight());
            // The 20-pixel indent keeps the text clear of the icon at left+2; field rows carry no
            // type code, so they show text only.
            painter->drawText(left.adjusted(20, 2, -2, 0), Qt::AlignLeft | Qt::AlignTop,
                              m_grid->Cells(0, row));
            const int code = m_grid->Objects(0, row).toInt();
            if (code > 0)
                TfrmMain::imgMain(code).paint(painter, QRect(left.left() + 2, left.top() + 1, 16, 16));
            painter->drawText(right.adjusted(2, 2, -2, 0), Qt::AlignLeft | Qt::AlignTop,
                              m_grid->Cells(1, row));
        }
        painter->restore();
    }

private:
    // Text turned by 90 degrees, read from the bottom up, beginning `above` pixels above the
    // part's bottom.
    static void DrawRotated(QPainter *painter, const QRect &part, const QString &text, int above,
                            const QFontMetrics &metrics)
    {
        painter->save();
        painter->setClipRect(part);
        // Centers the rotated text band: with width 18, ascent 11 and descent 3, the baseline sits
        // at left+13, and the glyphs span left+2 to left+16, centered at 9.
        painter->translate(part.left() + (part.width() + metrics.ascent() - metrics.descent()) / 2,
                           part.bottom() - above);
        painter->rotate(-90);
        painter->drawText(0, 0, text);
        painter->restore();
    }

    TdvStringGrid *m_grid;
    int m_first = 0;
    int m_second = 0;
};

namespace {

// "○" marks a relation or a column of the object; "◎" marks a primary key column on the field
// page.
const QString kMark = QStringLiteral("○");
const QString kKeyMark = QStringLiteral("◎");

} // namespace

void InstallMatrixTemplate()
{
    const QString shipped = AppDir + QStringLiteral("xlsdef/dvmatrix.xlsx");
    // Does nothing without a data folder or a shipped file; it also returns when a copy already
    // exists, so an edited template in the data folder is kept.
    if (DataDir.isEmpty() || !QFileInfo::exists(shipped))
        return;
    const QString target = DataDir + QStringLiteral("xlsdef/dvmatrix.xlsx");
    if (QFileInfo::exists(target))
        return;
    // The folder is made first because QFile::copy does not create missing directories.
    QDir().mkpath(DataDir + QStringLiteral("xlsdef"));
    QFile::copy(shipped, target);
}

TfrmMatrix::TfrmMatrix(TfrmObject *owner)
    : TdvSelectionForm(owner)
{
    CreateControls();
}

TfrmMatrix *TfrmMatrix::Create(TfrmObject *owner)
{
    // Fails with EAbort before any widget is made when there is no browser or no connection behind
    // it.
    if (!owner || !owner->DataModule)
        throw EAbort();
    auto *form = new TfrmMatrix(owner);
    form->Open(640, 460, 1);
    return form;
}

void TfrmMatrix::CreateControls()
{
    setObjectName(QStringLiteral("frmMatrix"));
    SetHelpContext(this, 200700);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    CreateOutputCommands(QStringLiteral("出力(&O)"),
                         QStringLiteral("マトリックス表を作り直します。"), QStringLiteral("表"));
    layout->addWidget(tolCmd);

    mnuObject = new QMenu(QStringLiteral("マトリックス表(&O)"), this);
    mnuObject->setObjectName(QStringLiteral("mnuObject"));
    mnuObject->addAction(actRefresh);
    mnuObject->addSeparator();
    mnuObject->addAction(actExcel);
    mnuObject->addAction(actCopy);
    mnuObject->addSeparator();
    mnuObject->addAction(actExit);
    MergeMenu(mnuObject);

    pagMatrix = new QTabWidget(this);
    pagMatrix->setObjectName(QStringLiteral("pagMatrix"));
    // The referenced page comes first, so its page hosts the grid when the form opens.
    for (auto [page, name, caption] :
         {std::tuple{&tabObject2, "tabObject2", QStringLiteral("OBJECT＼被参照")},
          std::tuple{&tabObject1, "tabObject1", QStringLiteral("OBJECT＼参照")},
          std::tuple{&tabField, "tabField", QStringLiteral("項目＼表")}}) {
        *page = new QWidget(pagMatrix);
        (*page)->setObjectName(QString::fromLatin1(name));
        auto *pageLayout = new QVBoxLayout(*page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        pagMatrix->addTab(*page, caption);
    }
    layout->addWidget(pagMatrix, 1);

    // There is a single grid, first placed on the referenced page; pagMatrixChange moves it to
    // whichever page becomes current.
    grdMatrix = new TdvStringGrid(tabObject2);
    grdMatrix->setObjectName(QStringLiteral("grdMatrix"));
    m_columnHeader = new TMatrixHeader(Qt::Horizontal, grdMatrix);
    m_rowHeader = new TMatrixHeader(Qt::Vertical, grdMatrix);
    grdMatrix->setHorizontalHeader(m_columnHeader);
    grdMatrix->setVerticalHeader(m_rowHeader);
    m_rowHeader->setSectionResizeMode(QHeaderView::Interactive);
    grdMatrix->SetDefaultRowHeight(18);
    grdMatrix->horizontalHeader()->setDefaultSectionSize(18);
    grdMatrix->setSelectionMode(QAbstractItemView::ContiguousSelection);
    // Empty cells return without painting and are left to the grid's own drawing; marked cells
    // repaint their background by selection state and center the mark.
    grdMatrix->OnDrawCell = [this](QObject *, int col, int row, QPainter &canvas,
                                   const QRect &rect, TGridDrawState state) {
        // The marks stand in the middle of their cells.
        const QString text = grdMatrix->Cells(col, row);
        if (text.isEmpty())
            return;
        canvas.save();
        canvas.fillRect(rect, (state & gdSelected) ? grdMatrix->palette().highlight()
                                                   : grdMatrix->palette().base());
        canvas.setPen((state & gdSelected) ? grdMatrix->palette().highlightedText().color()
                                           : grdMatrix->palette().text().color());
        canvas.drawText(rect, Qt::AlignCenter, text);
        canvas.restore();
    };
    tabObject2->layout()->addWidget(grdMatrix);
    qryObject = CreateQuery("qryObject");
    qryTable = CreateQuery("qryTable");
    qryIndex = CreateQuery("qryIndex");
    // This is connected only after all tabs exist, so the currentChanged signal sent when the
    // first tab is added does not start a Reload during construction.
    connect(pagMatrix, &QTabWidget::currentChanged, this,
            [this] { dvframe::Guarded([this] { pagMatrixChange(); }); });
}

// Any page other than the referencing and field pages, including no page at all, counts as the
// referenced page.
TfrmMatrix::TPage TfrmMatrix::Page() const
{
    QWidget *page = pagMatrix->currentWidget();
    if (page == tabObject1)
        return pgReferencing;
    if (page == tabField)
        return pgField;
    return pgReferenced;
}

QString TfrmMatrix::PageCaption() const
{
    return pagMatrix->tabText(pagMatrix->currentIndex());
}

// ---- Statements ------------------------------------------------------------------------------

QString TfrmMatrix::TypeLettersSQL()
{
    // Returns one row with the object's type letters, or none when OWNER.NAME does not resolve;
    // BuildObjectRow reads no row as empty letters.
    return QStringLiteral("select xtype from sysobjects where id = object_id(:OWNER + '.' + :NAME)");
}

// Every branch selects three columns (database, name, type letters), which BuildObjectRow reads by
// position.
QString TfrmMatrix::RelationSQL(bool referencing, const QString &xtype, const QString &schema,
                                const QString &name, int serverVersion)
{
    // The later union parts splice the name in as a quoted literal, so :OWNER and :NAME occur only
    // in the first select, matching the two parameters BuildObjectRow binds by position.
    const QString self = QuoteLiteral(schema + u'.' + name);
    const QString letters = xtype.trimmed().toUpper();
    const QString crlf = QStringLiteral("\r\n");
    QString sql;
    if (referencing) {
        // A trigger refers only to its parent table here; none of the dependency or synonym parts
        // are added for it.
        if (letters == QLatin1String("TR"))
            return QStringLiteral("select distinct db_name(), object_name(a.parent_obj), b.xtype "
                                  " from sysobjects a  join sysobjects b  on a.parent_obj = b.id "
                                  "where a.id = object_id(:OWNER + '.' + :NAME) ");
        sql = QStringLiteral("select distinct db_name(), object_name(a.depid), b.xtype "
                             "from sysdepends a join sysobjects b on a.depid = b.id "
                             "where a.id = object_id(:OWNER + '.' + :NAME) ");
        // From server version 9 on, a synonym also refers to the object named by its
        // base_object_name.
        if (serverVersion >= 9)
            sql += crlf
                   + QStringLiteral("union select db_name(), "
                                    "object_name(object_id(e.base_object_name)), f.xtype "
                                    "from sys.synonyms e "
                                    "inner join sysobjects f on object_id(e.base_object_name) = f.id "
                                    "where object_id(e.name) = object_id(")
                   + self + QStringLiteral(") ");
        // A table also refers to what its triggers depend on, and to the tables its foreign key
        // constraints point at (rkeyid).
        if (letters == QLatin1String("U"))
            sql += crlf
                   + QStringLiteral("union select db_name(), object_name(a.depid), c.xtype "
                                    "from sysdepends a inner join sysobjects b on a.id = b.id "
                                    "inner join sysobjects c on a.depid = c.id "
                                    "where b.xtype = 'TR' and b.parent_obj = object_id(")
                   + self + u')' + crlf
                   + QStringLiteral("union select db_name(), object_name(a.rkeyid), c.xtype "
                                    "from sysreferences a "
                                    "inner join sysconstraints b on a.constid = b.constid "
                                    "inner join sysobjects c on a.rkeyid = c.id "
                                    "where b.id = object_id(")
                   + self + u')';
        return sql;
    }
    // In the referenced direction, the rows are the objects whose dependency list contains this
    // object.
    sql = QStringLiteral("select distinct db_name(), object_name(a.id), b.xtype "
                         "from sysdepends a  join sysobjects b  on a.id = b.id "
                         "where a.depid = object_id(:OWNER + '.' + :NAME) ");
    // Tables whose foreign key constraints point at this table are added.
    if (letters == QLatin1String("U"))
        sql += crlf
               + QStringLiteral("union select db_name(), object_name(b.id), c.xtype "
                                "from sysreferences a "
                                "inner join sysconstraints b on a.constid = b.constid "
                                "inner join sysobjects c on a.rkeyid = c.id "
                                "where a.rkeyid = object_id(")
               + self + u')';
    // Synonyms whose base object is this object are added.
    if (serverVersion >= 9)
        sql += crlf
               + QStringLiteral("union select db_name(), e.name, f.xtype from sys.synonyms e "
                                "inner join sysobjects f on e.object_id = f.id "
                                "where object_id(e.base_object_name) = object_id(")
               + self + u')';
    return sql;
}

QString TfrmMatrix::PrimaryKeySQL()
{
    // sp_pkeys returns one row per key column; BuildFieldColumn reads COLUMN_NAME, or the fourth
    // field.
    return QStringLiteral("EXEC sp_pkeys  @table_owner = :OWNER, @table_name = :NAME");
}

QString TfrmMatrix::ColumnsSQL(uint8_t typeCode)
{
    // For an index, the result is the columns of the table in schema OWNER that owns the index
    // named NAME.
    if (typeCode == otIndex)
        return QStringLiteral(
            "select distinct cml.COLUMN_NAME, cml.DATA_TYPE, cml.CHARACTER_OCTET_LENGTH, "
            "cml.NUMERIC_PRECISION, cml.NUMERIC_SCALE, cml.CHARACTER_MAXIMUM_LENGTH "
            "from INFORMATION_SCHEMA.COLUMNS cml inner join sysindexes ind "
            "on cml.TABLE_SCHEMA = :OWNER and ind.name = :NAME and "
            "object_id(cml.table_name) = ind.id ORDER BY cml.COLUMN_NAME ");
    // Otherwise, the result is the columns of the table or view OWNER.NAME, ordered by name like
    // the grid rows.
    return QStringLiteral("select COLUMN_NAME, DATA_TYPE, CHARACTER_OCTET_LENGTH, "
                          "NUMERIC_PRECISION, NUMERIC_SCALE, CHARACTER_MAXIMUM_LENGTH "
                          "from INFORMATION_SCHEMA.COLUMNS "
                          "where TABLE_SCHEMA = :OWNER AND TABLE_NAME = :NAME ORDER BY COLUMN_NAME");
}

// The octet length is not used. The type name keeps its own case, and the size is picked by type.
QString TfrmMatrix::ColumnTypeText(const QString &dataType, const QString &, const QString &precision,
                                   const QString &scale, const QString &maxLength,
                                   int serverVersion)
{
    const QString type = dataType.trimmed();
    const QString upper = type.toUpper();
    QString size;
    if (upper == QLatin1String("CHAR") || upper == QLatin1String("NCHAR")
        || upper == QLatin1String("BINARY"))
        size = maxLength.trimmed();
    else if (upper == QLatin1String("VARCHAR") || upper == QLatin1String("NVARCHAR")
             || upper == QLatin1String("VARBINARY"))
        size = (maxLength.trimmed() == QLatin1String("-1") && serverVersion >= 9)
                   ? QStringLiteral("max")
                   : maxLength.trimmed();
    else if (upper == QLatin1String("NUMERIC") || upper == QLatin1String("DECIMAL"))
        size = precision.trimmed() + u',' + scale.trimmed();
    else if (upper == QLatin1String("FLOAT") || upper == QLatin1String("REAL"))
        size = precision.trimmed();
    else
        return type;
    return type + u'(' + size + u')';
}

// ---- Building --------------------------------------------------------------------------------

int TfrmMatrix::ColumnOf(const QString &database, const QString &name, int typeCode)
{
    // The database and the name are joined by a tab and compared case-sensitively by code unit;
    // columns 0 and 1 hold the row headings, so the search starts at 2.
    const QString key = database + u'\t' + name;
    int insertAt = -1;
    int col = 2;
    for (; col < grdMatrix->ColCount(); ++col) {
        const QString other = grdMatrix->Cells(col, 0) + u'\t' + grdMatrix->Cells(col, 1);
        const int order = key.compare(other);
        if (order == 0) {
            // Objects of one name and several kinds (a table and its trigger) stand side by
            // side: the one of the same kind, or a new column before the first of the name.
            if (grdMatrix->Objects(col, 1).toInt() == typeCode)
                return col;
            // Example: with "db\tA" (table) at 2 and "db\tC" at 3, a trigger "db\tA" sets
            // insertAt=2, the scan breaks at 3, and the trigger's new column goes in at 2.
            if (insertAt < 0)
                insertAt = col;
            continue;
        }
        // The columns are kept in ascending key order, so the first greater key ends the search.
        if (order < 0)
            break;
    }
    if (insertAt < 0)
        insertAt = col;
    // The column is inserted inside the grid, or the grid is extended when the place is past the
    // last column.
    if (insertAt < grdMatrix->ColCount())
        grdMatrix->InsertColumn(insertAt);
    else
        grdMatrix->SetColCount(insertAt + 1);
    grdMatrix->SetCells(insertAt, 0, database);
    grdMatrix->SetCells(insertAt, 1, name);
    // The type code tells same-named columns apart in later searches, and gives TMatrixHeader its
    // icon.
    grdMatrix->SetObjects(insertAt, 1, typeCode);
    return insertAt;
}

int TfrmMatrix::RowOf(const QString &column, const QString &typeText)
{
    // The key includes the type text, so a column name with two different types (for example
    // "id\tint" and "id\tbigint") gets two rows.
    const QString key = column + u'\t' + typeText;
    int row = 2;
    for (; row < grdMatrix->RowCount(); ++row) {
        const int order = key.compare(grdMatrix->Cells(0, row) + u'\t' + grdMatrix->Cells(1, row));
        if (order == 0)
            return row;
        if (order < 0)
            break;
    }
    if (row < grdMatrix->RowCount())
        grdMatrix->InsertRow(row);
    else
        grdMatrix->SetRowCount(row + 1);
    grdMatrix->SetCells(0, row, column);
    grdMatrix->SetCells(1, row, typeText);
    return row;
}

void TfrmMatrix::BuildObjectRow(const TSelectedObject &object, bool referencing)
{
    TfrmObject *browser = Browser();
    // The "use" statement switches the connection to the object's database and is also put before
    // each statement below.
    const QString use = browser->UseDatabaseSQL(object.Database);
    browser->ExecSQL(use.trimmed());
    TdvSQLQuery *query
        = browser->OpenQueryParams(use + TypeLettersSQL(), {object.Schema, object.Name});
    // No row gives empty letters, and RelationSQL then takes its general branch.
    const QString xtype = query->eof() ? QString() : query->field(0).asString();
    query->close();

    qryObject->close();
    qryObject->setParamCheck(true);
    qryObject->setSQL(use
                      + RelationSQL(referencing, xtype, object.Schema, object.Name,
                                    browser->ServerVersion));
    // Parameter 0 is OWNER and 1 is NAME, in the order they appear in the relation statement.
    qryObject->param(0).setAsString(object.Schema);
    qryObject->param(1).setAsString(object.Name);
    qryObject->open();

    // Each chosen object gets a new row appended in selection order; only the columns are sorted.
    const int row = grdMatrix->RowCount();
    grdMatrix->SetRowCount(row + 1);
    grdMatrix->SetCells(0, row, object.Name);
    grdMatrix->SetCells(1, row, object.Database);
    grdMatrix->SetObjects(0, row, int(ObjectTypeOfName(object.TypeText)));
    while (!qryObject->eof()) {
        const QString database = qryObject->field(0).asString();
        const QString name = qryObject->field(1).asString();
        const int code = ObjectTypeOfXType(qryObject->field(2).asString().trimmed());
        // Rows with an empty name are skipped. Repeated rows for one object land in the same
        // column through ColumnOf and set the same mark again.
        if (!name.isEmpty())
            grdMatrix->SetCells(ColumnOf(database, name, code), row, kMark);
        qryObject->next();
    }
    qryObject->close();
}

void TfrmMatrix::BuildFieldColumn(const TSelectedObject &object)
{
    TfrmObject *browser = Browser();
    const QString use = browser->UseDatabaseSQL(object.Database);
    // Each statement is prefixed with the same "use" and bound to the object's schema and name as
    // parameters 0 and 1.
    const auto openOn = [&](TdvSQLQuery *query, const QString &sql) {
        query->close();
        query->setParamCheck(true);
        query->setSQL(use + sql);
        query->param(0).setAsString(object.Schema);
        query->param(1).setAsString(object.Name);
        query->open();
    };
    QStringList keys;
    openOn(qryIndex, PrimaryKeySQL());
    while (!qryIndex->eof()) {
        // When the result has no COLUMN_NAME field, the fourth field is read, if there is one.
        if (Field *column = qryIndex->findField(QStringLiteral("COLUMN_NAME")))
            keys << column->asString();
        else if (qryIndex->fieldCount() > 3)
            keys << qryIndex->field(3).asString();
        qryIndex->next();
    }
    qryIndex->close();

    // Each chosen object gets a new column appended in selection order; its fields find sorted
    // rows through RowOf.
    const int col = grdMatrix->ColCount();
    grdMatrix->SetColCount(col + 1);
    grdMatrix->SetCells(col, 0, object.Database);
    grdMatrix->SetCells(col, 1, object.Name);
    const int code = ObjectTypeOfName(object.TypeText);
    // The type code is taken from the object's type text, falling back to its stored type code
    // when that gives 0 or less.
    grdMatrix->SetObjects(col, 1, code > 0 ? code : int(object.TypeCode));

    openOn(qryTable, ColumnsSQL(object.TypeCode));
    while (!qryTable->eof()) {
        const QString name = qryTable->field(0).asString();
        const QString typeText = ColumnTypeText(
            qryTable->field(1).asString(), qryTable->field(2).asString(),
            qryTable->field(3).asString(), qryTable->field(4).asString(),
            qryTable->field(5).asString(), browser->ServerVersion);
        const int row = RowOf(name, typeText);
        // Key names are matched case-insensitively against the column name.
        const bool key = std::any_of(keys.cbegin(), keys.cend(), [&](const QString &k) {
            return k.compare(name, Qt::CaseInsensitive) == 0;
        });
        grdMatrix->SetCells(col, row, key ? kKeyMark : kMark);
        qryTable->next();
    }
    qryTable->close();
}

void TfrmMatrix::Reload(QObject *)
{
    TfrmObject *browser = Browser();
    // Returns quietly when there is no browser or no connection, leaving the grid as it was.
    if (!browser || !browser->DataModule)
        return;
    TWaitCursor wait;
    // Painting stays off during the many inserts; Finish turns it back on.
    grdMatrix->setUpdatesEnabled(false);
    TdmSQLServer *dm = browser->DataModule;
    setWindowTitle(QStringLiteral("マトリックス表 - ") + dm->GetUserName().trimmed()
                   + QStringLiteral(" @ ") + dm->GetHostName().trimmed() + u'.'
                   + dm->GetDataBase().trimmed());
    SetTaskCaption(browser->MakeConnCaption(QString(), QString(), true));

    // Its destructor runs on every exit from Reload: normal end, Escape, or an exception from a
    // query. So the grid always gets its fixed headings and painting back.
    struct Finish
    {
        TfrmMatrix *form;
        ~Finish()
        {
            TdvStringGrid *grid = form->grdMatrix;
            // At least 3 rows and columns keep one scrolling row and column beside the two fixed
            // ones, even when nothing was found.
            grid->SetRowCount(qMax(3, grid->RowCount()));
            grid->SetColCount(qMax(3, grid->ColCount()));
            grid->SetFixedRows(2);
            grid->SetFixedCols(2);
            form->FitHeadings();
            if (frmMain)
                frmMain->ShowObjectCount();
            grid->setUpdatesEnabled(true);
            grid->viewport()->update();
        }
    } finish{this};

    // The fixed counts are zero while building, so Clear, ColumnOf and RowOf address every cell,
    // the heading cells at 0 and 1 included.
    grdMatrix->SetFixedRows(0);
    grdMatrix->SetFixedCols(0);
    grdMatrix->Clear();
    grdMatrix->SetRowCount(2);
    grdMatrix->SetColCount(2);
    // This drops any type code left from the previous build in the four corner heading cells.
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 2; ++col)
            grdMatrix->SetObjects(col, row, QVariant());

    const TPage page = Page();
    TdvEscapeWatch escape;
    int n = 0;
    for (const TSelectedObject &object : m_objects) {
        // Escape stops the build before the next object; the rows or columns already built are
        // kept and shown.
        if (EscapePressed())
            break;
        if (frmMain)
            frmMain->ShowProgress(++n, int(m_objects.size()));
        if (page == pgField)
            BuildFieldColumn(object);
        else
            BuildObjectRow(object, page == pgReferencing);
    }
}

void TfrmMatrix::FitHeadings()
{
    // Parts are sized to the widest heading text. Example: names up to 120 pixels wide give a name
    // part 146 high (120+26 leaves room for the 22-pixel offset and the icon), and each part is at
    // least 18.
    const QFontMetrics metrics(grdMatrix->font());
    int row0 = 0;
    int row1 = 0;
    for (int col = 0; col < grdMatrix->ColCount(); ++col) {
        row0 = qMax(row0, metrics.horizontalAdvance(grdMatrix->Cells(col, 0)) + 6);
        row1 = qMax(row1, metrics.horizontalAdvance(grdMatrix->Cells(col, 1)) + 26);
    }
    int col0 = 0;
    int col1 = 0;
    for (int row = 0; row < grdMatrix->RowCount(); ++row) {
        col0 = qMax(col0, metrics.horizontalAdvance(grdMatrix->Cells(0, row)) + 26);
        col1 = qMax(col1, metrics.horizontalAdvance(grdMatrix->Cells(1, row)) + 6);
    }
    m_columnHeader->SetParts(qMax(row0, 18), qMax(row1, 18));
    m_rowHeader->SetParts(qMax(col0, 18), qMax(col1, 18));
    m_columnHeader->setVisible(true);
    m_rowHeader->setVisible(true);
}

void TfrmMatrix::pagMatrixChange()
{
    QWidget *page = pagMatrix->currentWidget();
    // setParent hides a widget, so the grid is added to the new page's layout and shown again.
    if (page && grdMatrix->parentWidget() != page) {
        grdMatrix->setParent(page);
        page->layout()->addWidget(grdMatrix);
        grdMatrix->show();
    }
    // Every page change rebuilds the matrix from the server.
    Reload(pagMatrix);
}

// ---- Output ----------------------------------------------------------------------------------

void TfrmMatrix::ReplicateTemplate(excel::Worksheet &sheet, int rows, int columns, int pageRows,
                                   int pageColumns)
{
    // The page sizes are clamped to at least 1, so the divisions below stay defined.
    const int R = qMax(1, pageRows);
    const int C = qMax(1, pageColumns);
    // Extra vertical pages: with 150 grid rows and R=60, ceil(148/60)-1 = 2 copies of rows 3..62,
    // placed at rows 63 and 123, with their row formats.
    const int n = int(std::ceil(double(rows - 2) / R)) - 1;
    for (int k = 1; k <= n; ++k)
        sheet.copyRange(excel::CellRect{3, 1, R + 2, C + 2}, sheet, R * k + 3, 1,
                        excel::CopyExtent::CellsAndRowFormats);
    const int m = int(std::ceil(double(columns - 2) / C)) - 1;
    // The last row of all vertical pages (182 in that example); qMax keeps it at R+2 when no
    // copies were made.
    const int bottom = R * (qMax(0, n) + 1) + 2;
    for (int k = 1; k <= m; ++k) {
        // Each horizontal page copies rows 1..bottom of columns 3..C+2; with 75 grid columns and
        // C=30, copies go to columns 33 and 63, and their widths are set from the template columns
        // one by one.
        sheet.copyRange(excel::CellRect{1, 3, bottom, C + 2}, sheet, 1, C * k + 3,
                        excel::CopyExtent::Cells);
        for (int c = 3; c <= C + 2; ++c)
            sheet.setColumnWidth(C * k + c, sheet.columnWidth(c));
    }
}

void TfrmMatrix::WriteWorkbook(const QString &fileName)
{
    TWaitCursor wait;
    // Without the ExcelFormMatrix option, the output name itself serves as the template name.
    const QString templateName
        = AppOption.ExcelFormMatrix.isEmpty() ? fileName : AppOption.ExcelFormMatrix;
    std::unique_ptr<excel::Workbook> book;
    // An existing output file is reopened and written over cell by cell, without replicating
    // pages.
    if (QFileInfo::exists(fileName)) {
        book = std::make_unique<excel::Workbook>(fileName);
    } else {
        const QFileInfo form(templateName);
        const QString sameExtension = form.path() + u'/' + form.completeBaseName() + u'.'
                                      + QFileInfo(fileName).suffix();
        QString found;
        // Candidates in order: the template with the output's extension, the template as given,
        // then the template with ".xlsx"; the first existing file wins.
        for (const QString &candidate : {sameExtension, templateName,
                                         form.path() + u'/' + form.completeBaseName()
                                             + QStringLiteral(".xlsx")})
            if (QFileInfo(candidate).isFile()) {
                found = candidate;
                break;
            }
        if (!found.isEmpty()) {
            book = std::make_unique<excel::Workbook>(found);
            book->sheet(0).activate();
            // Page sizes come from the options, falling back to 60 rows and 30 columns.
            ReplicateTemplate(book->activeSheet(), grdMatrix->RowCount(), grdMatrix->ColCount(),
                              AppOption.ExcelMatrixRow > 0 ? AppOption.ExcelMatrixRow : 60,
                              AppOption.ExcelMatrixCol > 0 ? AppOption.ExcelMatrixCol : 30);
        } else {
            book = std::make_unique<excel::Workbook>();
        }
    }
    excel::Worksheet &sheet = book->activeSheet();
    const QList<QStringList> rows = GridRows(grdMatrix);
    // Empty cells are skipped, so the template's own contents stay there.
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows.at(r).size(); ++c)
            if (!rows.at(r).at(c).isEmpty())
                sheet.setValue(r + 1, c + 1, rows.at(r).at(c));
    // A1 gets the page caption, over the grid's empty corner cell.
    sheet.setValue(1, 1, PageCaption());
    sheet.select(excel::CellRect::cell(1, 1), 1, 1);
    // The old file is removed before saving; when it was reopened, its contents are already held
    // in book.
    QFile::remove(fileName);
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    book->saveAs(fileName);
}

void TfrmMatrix::actExcelExecute()
{
    ExcelOutput(QStringLiteral("MATRIX"), QStringLiteral("ファイルが出力されました。"));
}

void TfrmMatrix::actCopyExecute()
{
    QString separator;
    // Cancelling the separator question copies nothing.
    if (!AskPasteSeparator(separator))
        return;
    CopyRowsToClipboard(GridRows(grdMatrix), separator);
}

void TfrmMatrix::LoadLayout()
{
    // "MATRIX" is the same key SaveLayout writes under.
    LoadFrameLayout(QStringLiteral("MATRIX"));
}

void TfrmMatrix::SaveLayout()
{
    SaveFrameLayout(QStringLiteral("MATRIX"));
}
