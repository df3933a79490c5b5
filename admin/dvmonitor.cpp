/*
 * Provides what the monitor windows share. A read starts with LogonMonitor, which points the given
 * queries at Connection2 and logs it on with the values of the bound object list window. The
 * descendant's queries then run, and DisconnectMonitor closes everything and drops the password
 * again. Start and ConnectionChange bind the form to an object list window and refill the combos
 * before each Reload. FillDatabases and NoDatabaseFilter both rely on the "all" item at index 0.
 * TMonitorItemDelegate draws the cells, and ColourOwnProcess marks the browser's own process.
 */
#include "dvmonitor.h"

#include "mainwin/fmain.h"
#include "mainwin/fobject.h"

#include "controls/dvlistview.h"
#include "core/dsqlserver.h"
#include "core/dvglobals.h"
#include "platform/exceptions.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>

// --- TMonitorItemDelegate ------------------------------------------------------------------

void TMonitorItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index); // a row's ForegroundRole becomes the palette's text colour
    const QString text = opt.text;
    // The text is taken out before the style draws the item. The style then paints only
    // background, selection and focus, and the text is drawn below with its own padding.
    opt.text.clear();
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    // Disabled wins first. Otherwise the window's active state picks Normal or Inactive, so a
    // selected row in an inactive window takes the inactive highlight.
    const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (opt.state & QStyle::State_Active) ? QPalette::Normal
                                                                            : QPalette::Inactive;
    const bool selected = opt.state & QStyle::State_Selected;
    // There are 5 pixels of padding on each side, so a column 10 pixels wide or narrower gets no
    // text.
    const QRect rect = opt.rect.adjusted(5, 0, -5, 0);
    if (rect.width() <= 0)
        return;
    painter->save();
    painter->setFont(opt.font);
    // Selected rows use HighlightedText, so a row's own colour, such as the own-process blue,
    // shows only while the row is unselected.
    painter->setPen(
        opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    const QString shown
        = opt.fontMetrics.elidedText(text, Qt::ElideRight, rect.width(), Qt::TextSingleLine);
    // Only the horizontal part of the column's alignment is kept; vertical centring and a single
    // line are always applied.
    painter->drawText(rect,
                      int(opt.displayAlignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter
                          | Qt::TextSingleLine,
                      shown);
    painter->restore();
}

// --- TdvMonitorForm ------------------------------------------------------------------------

const QString TdvMonitorForm::AllDatabases = QStringLiteral("(すべて)");
const QString TdvMonitorForm::NoRightsMessage
    = QStringLiteral("権限が不足している為、情報を表示する事が出来ません。");

TdvMonitorForm::TdvMonitorForm(const QString &captionPrefix, int image)
    : CaptionPrefix(captionPrefix)
    , WindowImage(image)
{
    // Created with the form as its parent; it stays disconnected until LogonMonitor.
    Connection2 = new TdvSQLConnection(this);
    Connection2->setObjectName(QStringLiteral("Connection2"));
}

QColor TdvMonitorForm::OwnProcessColor()
{
    return QColor(Qt::blue);
}

void TdvMonitorForm::LogonMonitor(const QList<TdvSQLQuery *> &queries)
{
    // The queries read on the monitor connection only, also when its logon fails.
    for (TdvSQLQuery *query : queries) {
        query->close();
        query->setConnection(Connection2);
    }
    TfrmObject *browser = Browser();
    // Without an object list window or its data module there are no logon values to copy, and the
    // exception ends the read.
    if (!browser || !browser->DataModule)
        throw Exception(QStringLiteral("データベースに接続されていません。"));
    TdmSQLServer *dm = browser->DataModule;
    // The password goes from one connection object to the other and nowhere else.
    if (dm->Connection->WindowsAuth) {
        // The login and password are cleared so that none from an earlier read is sent with
        // Windows authentication.
        Connection2->UserName.clear();
        Connection2->Password.clear();
    } else {
        Connection2->UserName = dm->GetUserName();
        Connection2->Password = dm->GetPassword();
    }
    Connection2->WindowsAuth = dm->Connection->WindowsAuth;
    Connection2->HostName = dm->GetHostName();
    Connection2->DataBase = dm->GetDataBase();
    // Logon runs only after every value is set; its failure propagates to the caller.
    Connection2->Logon();
}

void TdvMonitorForm::DisconnectMonitor(const QList<TdvSQLQuery *> &queries)
{
    for (TdvSQLQuery *query : queries) {
        // Each close is guarded on its own, so one failing query does not leave the others or the
        // connection open.
        try {
            query->close();
        } catch (...) {
        }
    }
    try {
        Connection2->close();
    } catch (...) {
    }
    // Between reads the monitor keeps no logon values of its own.
    Connection2->Password.clear();
    Connection2->params().clear();
}

int TdvMonitorForm::ReadOwnSpid(TdvSQLQuery *query)
{
    // The query is closed and cleared first because it may still hold another statement and
    // parameters from an earlier call.
    query->close();
    query->clearParams();
    query->setSQL(QStringLiteral("select @@SPID"));
    query->open();
    // An empty result, or one with no column, gives 0.
    const int spid = (!query->eof() && query->fieldCount() > 0) ? query->field(0).asInteger() : 0;
    query->close();
    return spid;
}

bool TdvMonitorForm::ReadInputBuffer(TdvSQLQuery *query, const QString &caption, QString &text)
{
    try {
        query->close();
        query->clearParams();
        query->setParamCheck(false);
        // The caption goes into the statement as it is; caption "53" gives "dbcc inputbuffer
        // (53)".
        query->setSQL(QStringLiteral("dbcc inputbuffer (") + caption + u')');
        query->open();
        // The statement text is the third column, so fewer than three columns counts as not found,
        // and `text` is left unchanged.
        const bool found = !query->eof() && query->fieldCount() > 2;
        if (found)
            text = query->field(2).asString().replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        query->close();
        return found;
    } catch (const Exception &) {
        try {
            query->close();
        } catch (...) {
        }
        return false;
    }
}

void TdvMonitorForm::FillDatabases(QComboBox *combo, const QString &database)
{
    // Signals are blocked so that clearing and refilling does not fire the combo's change
    // handlers.
    const QSignalBlocker blocker(combo);
    QStringList names;
    // Without an object list window, only the "all" item is offered.
    if (Browser())
        Browser()->GetDatabaseList(names);
    combo->clear();
    combo->addItem(AllDatabases);
    combo->addItems(names);
    if (database.trimmed().isEmpty()) {
        combo->setCurrentIndex(0);
    } else {
        // Positions in `names` shift by one for the "all" item: the database at index 2 becomes
        // item 3. A missing name gives -1, which means no selection.
        const int index = int(names.indexOf(database.trimmed()));
        combo->setCurrentIndex(index < 0 ? -1 : index + 1);
        // An editable box shows the name it filters on.
        if (index < 0 && combo->isEditable())
            combo->setEditText(database.trimmed());
    }
}

bool TdvMonitorForm::NoDatabaseFilter(const QComboBox *combo)
{
    // The text check keeps an editable box whose typed text differs from item 0 from counting as
    // unfiltered.
    return combo->currentIndex() == 0 && combo->currentText() == AllDatabases;
}

void TdvMonitorForm::SetupList(TdvListView *list)
{
    list->SetViewStyle(TdvListView::vsReport);
    list->SetRowSelect(true);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The delegate is parented to the list, so it is freed with it.
    list->setItemDelegate(new TMonitorItemDelegate(list));
}

TdvListView *TdvMonitorForm::CreateCursorList(QWidget *parent)
{
    auto *list = new TdvListView(parent);
    list->setObjectName(QStringLiteral("lstCursor"));
    SetupList(list);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->AddColumn(QStringLiteral("最後に実行したSQL"), 600);
    list->SetSortColumn(0);
    list->header()->setStretchLastSection(true);
    auto *popCursor = new QMenu(list);
    popCursor->setObjectName(QStringLiteral("popCursor"));
    if (frmMain)
        if (QAction *copy = frmMain->findAction(QStringLiteral("actEditCopy")))
            popCursor->addAction(copy);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    // The list takes the focus, then the menu pops up at the click position mapped from the
    // viewport to screen coordinates.
    connect(list, &QWidget::customContextMenuRequested, list, [list, popCursor](const QPoint &pos) {
        list->setFocus();
        popCursor->popup(list->viewport()->mapToGlobal(pos));
    });
    return list;
}

void TdvMonitorForm::ColourOwnProcess(TdvListItem *item, int spid) const
{
    // Browser()->SPID is the object list window's own session; rows of other sessions keep their
    // default colour.
    if (!Browser() || spid != Browser()->SPID)
        return;
    const int columns
        = item->treeWidget() ? item->treeWidget()->columnCount() : int(item->SubItems().size()) + 1;
    for (int column = 0; column < columns; ++column)
        item->setForeground(column, OwnProcessColor());
}

void TdvMonitorForm::Start(TfrmObject *browser, const QString &database)
{
    // SetBrowser comes first because FillDatabases and the logon in each read go through
    // Browser().
    SetBrowser(browser);
    CreateTaskButton();
    SetCaptions(CaptionPrefix);
    UpdateIcon(uint8_t(WindowImage));
    FillConnections(ConnectionBox, ConnectionCaption(browser), browser);
    // With a database given, ConnectionChange is skipped. It would refill the database combo
    // without a name and reset it to the "all" item.
    if (database.trimmed().isEmpty()) {
        ConnectionChange();
    } else {
        FillDatabases(DatabaseBox, database);
        SetCaptions(CaptionPrefix);
        Reload(this);
    }
}

void TdvMonitorForm::ConnectionChange()
{
    // The tooltip shows the full caption, which a narrow combo may cut off.
    ConnectionBox->setToolTip(ConnectionBox->currentText());
    // The form follows the object list window chosen in the combo, so later reads log on with its
    // values.
    SetBrowser(SelectedConnection(ConnectionBox));
    FillDatabases(DatabaseBox);
    SetCaptions(CaptionPrefix);
    Reload(this);
}

void TdvMonitorForm::DBChange(QObject *sender)
{
    Q_UNUSED(sender);
    // A connection broadcast only refreshes the connection combo; the sender is not needed.
    RefreshConnections(ConnectionBox);
}
