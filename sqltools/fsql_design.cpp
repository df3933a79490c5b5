// The SQL window's hosting of the query designer: its panel, tool bars, type menu, table
// commands, join dialog, drops from the object list and the column-row buttons.
#include "sqltools/fsql.h"

#include "controls/dvgrid.h"
#include "controls/dvlistview.h"
#include "controls/dvmemo.h"
#include "core/dvapplication.h"
#include "core/dvoptions.h"
#include "mainwin/fmain.h"
#include "mainwin/fobject.h"
#include "mainwin/dvcommands.h"
#include "sqltools/dvsqlbld.h"
#include "sqltools/fsqlbldc.h"
#include "sqltools/ftablelist.h"

#include <QHBoxLayout>
#include <QInputDialog>
#include <QDropEvent>
#include <QMenu>
#include <QTimer>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The menu captions in the order of the designer's type numbers: kind k (1 to 5) takes entry k-1,
// so kind 1 is SELECT and kind 5 is CREATE VIEW, the numbers that actInsTableUpdate and
// mnuSQLSelectClick test.
const QStringList kTypeCaptions = {QStringLiteral("SELECT"), QStringLiteral("INSERT"),
                                   QStringLiteral("UPDATE"), QStringLiteral("DELETE"),
                                   QStringLiteral("CREATE VIEW")};

// An icon-only vertical bar with 16-pixel icons; one stands beside the designer and one beside the
// column grid.
QToolBar *VerticalBar(QWidget *parent)
{
    auto *bar = new QToolBar(parent);
    bar->setOrientation(Qt::Vertical);
    bar->setIconSize(QSize(16, 16));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return bar;
}

// The image is an index into the main window's image list; with no focus, a click leaves focus
// where it was, so the column buttons set the grid's focus themselves.
QToolButton *BarButton(QToolBar *bar, const QString &hint, int image)
{
    auto *button = new QToolButton(bar);
    button->setToolTip(hint);
    button->setIcon(TfrmMain::imgMain(image));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(button);
    return button;
}
} // namespace

void TfrmSQL::CreateDesigner()
{
    actInsTable = new QAction(TfrmMain::imgMain(45), QStringLiteral("テーブル追加(&I)"), this);
    actInsTable->setToolTip(QStringLiteral("テーブル追加"));
    actDelTable = new QAction(TfrmMain::imgMain(46), QStringLiteral("テーブル削除(&D)"), this);
    actDelTable->setToolTip(QStringLiteral("テーブル削除"));
    connect(actInsTable, &QAction::triggered, this, [this] { actInsTableExecute(); });
    connect(actDelTable, &QAction::triggered, this, [this] { actDelTableExecute(); });

    // This assumes pnlBuild already has a QVBoxLayout that holds pnlDesign. pnlDesign leaves it
    // before it is reparented into the new splitter, so only one parent manages it.
    auto *buildLayout = static_cast<QVBoxLayout *>(pnlBuild->layout());
    splDesign = new QSplitter(Qt::Vertical, pnlBuild);
    splDesign->setObjectName(QStringLiteral("splDesign"));
    splDesign->setChildrenCollapsible(false);
    buildLayout->removeWidget(pnlDesign);
    buildLayout->addWidget(splDesign);
    pnlDesign->setParent(splDesign);
    splDesign->addWidget(pnlDesign);
    auto *designLayout = new QHBoxLayout(pnlDesign);
    designLayout->setContentsMargins(0, 0, 0, 0);
    designLayout->setSpacing(0);
    SQLDesign = new TdvSQLDesigner(pnlDesign);
    designLayout->addWidget(SQLDesign, 1);
    tolDesign = VerticalBar(pnlDesign);
    btnSQLType = BarButton(tolDesign, QStringLiteral("SQLタイプ選択"), 13);
    popSQLType = new QMenu(this);
    // Each item keeps its kind in its data. The aboutToShow handler below compares that data with
    // SQLType, and a click passes the kind to mnuSQLSelectClick.
    for (int kind = 1; kind <= 5; ++kind) {
        QAction *item = popSQLType->addAction(kTypeCaptions[kind - 1]);
        item->setCheckable(true);
        item->setData(kind);
        connect(item, &QAction::triggered, this, [this, kind] { mnuSQLSelectClick(kind); });
    }
    // The marks are set again each time the menu opens. A click toggles a checkable item even when
    // mnuSQLSelectClick returns early, as it does when the view-name dialog is cancelled, so
    // without this the mark could drift from SQLType.
    connect(popSQLType, &QMenu::aboutToShow, this, [this] {
        for (QAction *item : popSQLType->actions())
            item->setChecked(item->data().toInt() == SQLDesign->SQLType);
    });
    // The menu opens just below the button: its global position is the button's bottom-left
    // corner.
    connect(btnSQLType, &QToolButton::clicked, this, [this] {
        popSQLType->exec(btnSQLType->mapToGlobal(QPoint(0, btnSQLType->height())));
    });
    // setDefaultAction takes the icon, hint and enabled state from the action, so the empty hint
    // given here is replaced.
    btnInsTable = BarButton(tolDesign, QString(), 45);
    btnInsTable->setDefaultAction(actInsTable);
    btnDelTable = BarButton(tolDesign, QString(), 46);
    btnDelTable->setDefaultAction(actDelTable);
    designLayout->addWidget(tolDesign);

    auto *columnPane = new QWidget(splDesign);
    auto *columnLayout = new QHBoxLayout(columnPane);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    grdColumn = new TdvStringGrid(columnPane);
    grdColumn->setObjectName(QStringLiteral("grdColumn"));
    columnLayout->addWidget(grdColumn, 1);
    tolColumn = VerticalBar(columnPane);
    // Each entry gives a button's hint, image index and handler. Every click runs its handler
    // through Guarded, as the designer's own callbacks below do.
    const struct
    {
        const char *hint;
        int image;
        void (TfrmSQL::*handler)();
    } rowButtons[] = {{"列の追加", 45, &TfrmSQL::btnInsColumnClick},
                      {"列の削除", 46, &TfrmSQL::btnDelColumnClick},
                      {"上に移動", 31, &TfrmSQL::btnUpColumnClick},
                      {"下に移動", 32, &TfrmSQL::btnDownColumnClick}};
    for (const auto &entry : rowButtons) {
        QToolButton *button = BarButton(tolColumn, QString::fromUtf8(entry.hint), entry.image);
        // The member pointer is copied so the lambda captures it by value; the rowButtons array is
        // local and ends with this method, long before any click.
        const auto handler = entry.handler;
        connect(button, &QToolButton::clicked, this,
                [this, handler] { Guarded([this, handler] { (this->*handler)(); })(); });
    }
    columnLayout->addWidget(tolColumn);
    splDesign->addWidget(columnPane);

    // The diagram font is the DiagramFontName option, or the window's own family when that option
    // is empty. Its size changes only when DiagramFontSize is positive.
    QFont diagram(AppOption.DiagramFontName.isEmpty() ? font().family() : AppOption.DiagramFontName);
    if (AppOption.DiagramFontSize > 0)
        diagram.setPointSize(AppOption.DiagramFontSize);
    SQLDesign->setFont(diagram);
    grdColumn->SetGridMode(geAccess);
    SQLDesign->SetGrid(grdColumn);
    // There are seven columns, matching the seven empty cells btnDelColumnClick writes. Column 0
    // is a pick list, 2 a check box, and 3 and 5 drop lists.
    grdColumn->SetHeader({QStringLiteral("項目名/式"), QStringLiteral("別名"), QStringLiteral("表示"),
                          QStringLiteral("ソート"), QStringLiteral("ソート順序"),
                          QStringLiteral("グルーピング"), QStringLiteral("抽出条件")});
    grdColumn->SetColumnStyle(0, gePickList);
    grdColumn->SetColumnStyle(2, geCheckBox);
    grdColumn->SetColumnStyle(3, geDropList);
    grdColumn->SetColumnStyle(5, geDropList);
    // The row height follows the grid font, for example size 10 gives 16-pixel rows.
    if (AppOption.GridFontSize > 0)
        grdColumn->SetDefaultRowHeight(AppOption.GridFontSize + 6);
    grdColumn->SetColWidths(0, 160);
    grdColumn->SetColWidths(5, 96);
    grdColumn->SetColWidths(6, 160);
    grdColumn->SaveOriginal();
    SQLDesign->SetSQLText(txtSQL);
    SQLDesign->OnConnectDblClick = [this](TdvSQLDesigner *, TdvSQLBuildConnect *link) {
        Guarded([this, link] { SQLDesignConnectDblClick(link); })();
    };
    // The drag-over test runs directly and returns whether the drop is accepted. The drop takes
    // the source from the event and runs the test again in SQLDesignDragDrop.
    SQLDesign->OnDragOver = [this](QDropEvent *event) { return SQLDesignDragOver(event->source()); };
    SQLDesign->OnDragDrop = [this](QDropEvent *event) {
        QObject *source = event->source();
        Guarded([this, source] { SQLDesignDragDrop(source); })();
    };
    // The designer's context menu lists only the two table commands.
    SQLDesign->setContextMenuPolicy(Qt::ActionsContextMenu);
    SQLDesign->addAction(actInsTable);
    SQLDesign->addAction(actDelTable);
    // Every 250 ms this refreshes the enabled state of both table actions, so the buttons and
    // context menu follow the designer's type, tables and selection. The timer belongs to the
    // window and stops with it.
    auto *update = new QTimer(this);
    connect(update, &QTimer::timeout, this, [this] {
        actInsTableUpdate();
        actDelTableUpdate();
    });
    update->start(250);
}

void TfrmSQL::DesignerReadText()
{
    // isHidden is true only after an explicit hide, so while the designer is hidden it keeps its
    // state and the editor's text is not parsed.
    if (!pnlBuild->isHidden())
        SQLDesign->ParseSQL();
}

void TfrmSQL::btnShowDesignClick()
{
    // With q a quarter of the window's height, showing gives SQL panel 3q, builder 2q and designer
    // q: q = 100 gives 300, 200 and 100. The designer then parses the editor's text.
    const int q = QuarterHeight();
    if (btnShowDesign->isChecked()) {
        pnlBuild->setVisible(true);
        m_sqlHeight = 3 * q;
        m_buildHeight = 2 * q;
        m_designHeight = q;
        ApplyHeights();
        SQLDesign->ParseSQL();
    } else {
        // The builder's height is taken off while the panel is still shown, and the result never
        // goes below 0: SQL panel 300 and builder 200 leave 100.
        m_sqlHeight = std::max(0, pnlSQL->height() - pnlBuild->height());
        pnlBuild->setVisible(false);
        ApplyHeights();
    }
    txtSQL->CloseCodeAssist();
}

void TfrmSQL::actInsTableUpdate()
{
    const int kind = SQLDesign->SQLType;
    // Only SELECT (1) and CREATE VIEW (5) take several tables; the other types are enabled only
    // while the designer has no table.
    actInsTable->setEnabled(SQLDesign->Tables.isEmpty() || kind == 1 || kind == 5);
}

void TfrmSQL::actDelTableUpdate()
{
    actDelTable->setEnabled(SQLDesign->SelectedTable != nullptr);
}

void TfrmSQL::actInsTableExecute()
{
    // The state is evaluated again first, since the timer's last update may be up to 250 ms old;
    // without a connection window there is no table list to choose from.
    actInsTableUpdate();
    if (!actInsTable->isEnabled() || !Browser())
        return;
    QStringList names;
    TfrmTableList::Execute(Browser(), names);
    const int kind = SQLDesign->SQLType;
    if (names.isEmpty())
        return;
    // For the other types only the first chosen name is kept: three tables picked for UPDATE add
    // just the first. The SQL is built once, after all additions.
    if (kind != 1 && kind != 5)
        names = names.mid(0, 1);
    for (const QString &name : std::as_const(names))
        SQLDesign->AddTable(name);
    SQLDesign->BuildSQL();
}

void TfrmSQL::actDelTableExecute()
{
    if (SQLDesign->SelectedTable)
        SQLDesign->FreeTable(SQLDesign->SelectedTable);
}

void TfrmSQL::mnuSQLSelectClick(int kind)
{
    const int current = SQLDesign->SQLType;
    // keep is true only for a change between SELECT and CREATE VIEW. There, SetSQLType runs with
    // the designer's SQLDesign flag raised and the SQL is rebuilt; any other change calls
    // SetSQLType alone.
    const bool keep = (kind == 1 || kind == 5) && (current == 1 || current == 5);
    // CREATE VIEW first asks for the view name, filled with the current one. Cancelling leaves
    // both the name and the type as they were; an accepted empty name is stored as typed.
    if (kind == 5) {
        bool ok = false;
        const QString name = QInputDialog::getText(this, ApplicationTitle(),
                                                   QStringLiteral("ビュー名"), QLineEdit::Normal,
                                                   SQLDesign->ViewName, &ok);
        if (!ok)
            return;
        SQLDesign->ViewName = name;
    }
    if (keep) {
        SQLDesign->SQLDesign = true;
        SQLDesign->SetSQLType(kind);
        SQLDesign->SQLDesign = false;
        SQLDesign->BuildSQL();
    } else {
        SQLDesign->SetSQLType(kind);
    }
}

void TfrmSQL::SQLDesignConnectDblClick(TdvSQLBuildConnect *link)
{
    // Nothing is redrawn or rebuilt unless the join dialog is accepted.
    if (TfrmSQLBldConnect::Execute(link, this)) {
        SQLDesign->LineLayer->update();
        SQLDesign->BuildSQL();
    }
}

bool TfrmSQL::SQLDesignDragOver(QObject *source) const
{
    // Only drags from the connection window's object list or the main window's workspace list are
    // accepted; a drag with no source widget is refused.
    if (!source)
        return false;
    return (Browser() && source == Browser()->lstObject)
           || (frmMain && source == frmMain->lstWorkSpace);
}

void TfrmSQL::SQLDesignDragDrop(QObject *source)
{
    // The drop runs the same test again before reading from either list.
    if (!SQLDesignDragOver(source))
        return;
    // Object list items carry the database as their first sub-item, workspace items their
    // object name and then the database.
    const bool workspace = frmMain && source == frmMain->lstWorkSpace;
    TdvListView *list = workspace ? frmMain->lstWorkSpace : Browser()->lstObject;
    bool added = false;
    for (const TdvListItem *item : list->SelectedInOrder()) {
        // Only items with image index 45 or 47 are added; other selected items are skipped.
        if (item->ImageIndex() != 45 && item->ImageIndex() != 47)
            continue;
        // The object list item "T1" whose first sub-item is "db" gives "db.T1"; the workspace item
        // with sub-items "T1" and "db" gives the same name.
        const QString name = workspace ? item->SubItem(1) + QLatin1Char('.') + item->SubItem(0)
                                       : item->SubItem(0) + QLatin1Char('.') + item->Caption();
        SQLDesign->AddTable(name);
        added = true;
    }
    if (added)
        SQLDesign->BuildSQL();
}

void TfrmSQL::btnInsColumnClick()
{
    grdColumn->setFocus();
    // The row is inserted at the current row, but never before row 1.
    grdColumn->InsertRow(std::max(1, grdColumn->Row()));
}

void TfrmSQL::btnDelColumnClick()
{
    grdColumn->setFocus();
    const int row = grdColumn->Row();
    if (row < 1)
        return;
    // The last row is never deleted, only emptied: with RowCount 5, rows 1 to 3 are deleted and
    // row 4 is cleared to seven empty cells.
    if (row < grdColumn->RowCount() - 1)
        grdColumn->DeleteRow(row);
    else
        grdColumn->SetRows(row, QStringList(7, QString()));
    SQLDesign->BuildSQL();
}

void TfrmSQL::btnUpColumnClick()
{
    grdColumn->setFocus();
    const int row = grdColumn->Row();
    // Row 1 cannot move up. The current row follows the moved row, so repeated clicks keep moving
    // it.
    if (row <= 1)
        return;
    const QStringList above = grdColumn->Rows(row - 1);
    grdColumn->SetRows(row - 1, grdColumn->Rows(row));
    grdColumn->SetRows(row, above);
    grdColumn->SetRow(row - 1);
    SQLDesign->BuildSQL();
}

void TfrmSQL::btnDownColumnClick()
{
    grdColumn->setFocus();
    const int row = grdColumn->Row();
    // With RowCount 5, only rows 1 and 2 move down; rows 3 and 4 stay where they are.
    if (row < 1 || row >= grdColumn->RowCount() - 2)
        return;
    const QStringList below = grdColumn->Rows(row + 1);
    grdColumn->SetRows(row + 1, grdColumn->Rows(row));
    grdColumn->SetRows(row, below);
    grdColumn->SetRow(row + 1);
    SQLDesign->BuildSQL();
}
