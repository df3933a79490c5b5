// The query designer of the SQL window: a scrollable diagram of table boxes (one per table,
// view, synonym or sub-query, listing its columns) joined by links drawn between columns,
// beside a seven-column grid of select items, values, sort orders, groupings and conditions.
// Every change in the diagram or the grid rewrites the statement of the chosen kind (SELECT,
// INSERT, UPDATE, DELETE, CREATE VIEW) into the SQL editor; coming back to the diagram or the
// grid after the editor text was changed reads the text back into boxes, links and rows.
#pragma once

#include <QList>
#include <QListWidget>
#include <QPoint>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

class QLabel;
class QLineEdit;
class TdvMemo;
class TdvSQLConnection;
class TdvSQLDesigner;
class TdvSQLBuildTable;
class TdvStringGrid;

// The grid's columns.
enum TdvDesignColumn {
    dcName = 0,   // item, target column or expression
    dcAlias = 1,  // alias (SELECT, CREATE VIEW) or value
    dcShow = 2,   // check box: a select item
    dcSort = 3,   // "昇順" / "降順"
    dcOrder = 4,  // sort position
    dcGroup = 5,  // grouping or aggregate
    dcWhere = 6,  // condition
};

// max(|a|, |b|) + min(|a|, |b|) / 2 in integers.
int ApproxDistance(int a, int b);
// The text inside enclosing double quotes with doubled quotes made single; others unchanged.
QString UnquoteName(const QString &s);
// A column name without its enclosing brackets ("]]" made "]"); others unchanged.
QString UnbracketColumn(const QString &s);
// The parts of a name written as "[a].[b].[c]"; a name without "]" is one part.
QStringList SplitBracketedName(const QString &name);
// Replaces OldQualifier "." by NewQualifier "." (without regard to case) wherever it stands
// as a whole qualifier: at the start or after a blank, "(", "," or an operator character.
QString ReplaceQualifier(const QString &text, const QString &oldQualifier,
                         const QString &newQualifier);

// The column list of a box. Dragging a column onto another box's list draws a link, dragging
// it onto the grid adds rows.
class TListBoxEx : public QListWidget
{
    Q_OBJECT

public:
    TListBoxEx(TdvSQLBuildTable *box, QWidget *parent);
    TdvSQLBuildTable *Box() const { return m_box; }
    // The item text at a position of the viewport; empty when none.
    QString ItemAt(const QPoint &pos) const;
    // Adds a column; key marks a primary-key column (drawn bold).
    void AddColumn(const QString &name, bool key);
    bool IsKey(int row) const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    bool AcceptsDrag(QDropEvent *event) const;
    TdvSQLBuildTable *m_box;
    QPoint m_pressPos;
};

// One table box.
class TdvSQLBuildTable : public QFrame
{
    Q_OBJECT

public:
    explicit TdvSQLBuildTable(TdvSQLDesigner *designer);
    ~TdvSQLBuildTable() override;

    TdvSQLDesigner *Designer;
    QLabel *CaptionPanel = nullptr;
    QLineEdit *AliasEdit = nullptr;
    QString OldRefName;
    TListBoxEx *ColumnList = nullptr;
    QString DatabaseName;
    QString OwnerName;
    QString TableName;

    QString RefName() const;
    QString Alias() const;
    void SetAlias(const QString &alias);
    void SetDatabaseName(const QString &value);
    void SetOwnerName(const QString &value);
    void SetTableName(const QString &value);
    QString DatabasePrefix() const;
    QString OwnerPrefix() const;
    QString ColumnPrefix() const;
    // The reference in FROM, INSERT INTO, UPDATE and DELETE FROM (with the alias when set).
    QString TableReference() const;
    // The columns of the list without "*".
    QStringList Columns() const;
    bool IsSubQuery() const;
    // The column-list double click: rows for the selected items, then the text.
    void ListDblClick();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void RefreshCaption();
    void AliasChange();
    bool m_resizing = false;
    QPoint m_resizeStart;
    QSize m_startSize;
};

// One join link between a column of one box and a column of another.
class TdvSQLBuildConnect
{
public:
    TdvSQLBuildConnect(TdvSQLDesigner *designer, TdvSQLBuildTable *table1,
                       TdvSQLBuildTable *table2, const QString &column1, const QString &column2);
    ~TdvSQLBuildConnect();

    TdvSQLDesigner *Designer;
    TdvSQLBuildTable *Table1;
    TdvSQLBuildTable *Table2;
    QString Column1;
    QString Column2;
    int Operator = 0;  // 0 "=", 1 ">", 2 ">=", 3 "<", 4 "<=", 5 "!="
    int OuterJoin = 0; // 0 none, 1 "(+)" on the Table2 side, 2 on the Table1 side
    std::array<QPoint, 4> Points{};

    // The polyline in content coordinates.
    void CalcPoints();
    // The label as drawn: operator by orientation with the outer-join mark.
    QString Label() const;
    // True when the content point lies within about a pixel of the line through a segment.
    bool HitTest(const QPoint &contentPoint) const;
};

// The drawing layer under the boxes: the scroll area's content, painting the links.
class TdvGraphicControl : public QWidget
{
    Q_OBJECT

public:
    explicit TdvGraphicControl(TdvSQLDesigner *designer);
    std::function<void(QPainter &)> OnPaint;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    TdvSQLDesigner *m_designer;
};

class TdvSQLDesigner : public QScrollArea
{
    Q_OBJECT

public:
    explicit TdvSQLDesigner(QWidget *parent = nullptr);
    ~TdvSQLDesigner() override;

    int SQLType = 1; // 1 SELECT, 2 INSERT, 3 UPDATE, 4 DELETE, 5 CREATE VIEW; 0 none
    QList<TdvSQLBuildTable *> Tables;
    QList<TdvSQLBuildConnect *> Connects;
    QString LastSQL;
    bool SQLDesign = false;
    TdvGraphicControl *LineLayer = nullptr;
    int MoveState = 0;
    QPoint MovePoint;
    TdvSQLBuildTable *SelectedTable = nullptr;
    QStringList ColumnNames;
    QStringList SortWords;
    QStringList GroupWords;
    QString ViewName;
    std::function<void(TdvSQLDesigner *, TdvSQLBuildConnect *)> OnConnectDblClick;
    // Drags from outside the designer (the host's object lists): accept and drop.
    std::function<bool(QDropEvent *)> OnDragOver;
    std::function<void(QDropEvent *)> OnDragDrop;

    TdvSQLConnection *Connection() const;
    void SetConnection(TdvSQLConnection *connection);
    TdvStringGrid *Grid() const;
    void SetGrid(TdvStringGrid *grid);
    TdvMemo *SQLText() const;
    void SetSQLText(TdvMemo *memo);

    TdvSQLBuildTable *AddTable(const QString &name);
    TdvSQLBuildTable *CreateTable(const QString &name, const QString &alias);
    QString NewAlias() const;
    TdvSQLBuildTable *FindTable(const QString &alias, const QString &column) const;
    void SelectTable(TdvSQLBuildTable *box);
    void ClearDiagram();
    // Frees a box: its links, its grid rows (and the text) unless the diagram is cleared.
    void FreeTable(TdvSQLBuildTable *box);
    void FreeConnect(TdvSQLBuildConnect *link);
    void UpdateScrollRange();
    void DrawConnects(QPainter &canvas);
    // The first link hit at a content point; nullptr when none.
    TdvSQLBuildConnect *ConnectAt(const QPoint &contentPoint) const;

    void SetSQLType(int value);
    void BuildSQL();
    void ParseSQL();
    // The editable columns of the current kind.
    bool IsEditableColumn(int col) const;
    // Fills the entry row (appending a new one) from a box's selected column items.
    void AddRowsFromList(TdvSQLBuildTable *box, bool clearConditions);
    // The editor's text as compared with LastSQL.
    QString EditorText() const;
    // Enables the boxes exactly while the editor text equals LastSQL (focused boxes excepted).
    void UpdateBoxesEnabled();

    // Mouse handling of the diagram, in content coordinates.
    void DiagramMouseDown();
    void DiagramMouseMove(const QPoint &pos);
    void DiagramMouseUp();
    void DiagramDblClick(const QPoint &pos);
    void BoxMouseDown(TdvSQLBuildTable *box, const QPoint &designerPos);
    void BoxMouseMove(const QPoint &designerPos);
    // A link dragged from one column list onto another.
    void ListDragDrop(TListBoxEx *source, TListBoxEx *target, const QPoint &pos);

protected:
    void focusInEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void ReadColumns(TdvSQLBuildTable *box, const QString &database, const QString &owner,
                     const QString &table);
    void ResolveParts(const QStringList &parts, const QString &name, QString &database,
                      QString &owner, QString &table) const;
    void GridSetEditText(int col, int row);
    void GridSelectCell(int col, int row, bool &canSelect);
    void GridDrawCell(int col, int row, QPainter &canvas, const QRect &rect);
    void GridPickList(int col, int row, QStringList &items);
    void StoreWhere(const QString &left, const QString &op, const QString &right, bool leftOuter,
                    bool rightOuter);
    void StoreHaving(const QString &left, const QString &op, const QString &right);
    // Appends a row holding a condition that no existing row takes.
    void AddConditionRow(const QString &left, const QString &op, const QString &right,
                         const QString &group);
    int FindRow(const QString &name) const;
    void AppendEntryRow();
    void ApplyColumnStyles();

    QPointer<TdvSQLConnection> m_connection;
    QPointer<TdvStringGrid> m_grid;
    QPointer<TdvMemo> m_sqlText;
    bool m_destroying = false;
};
