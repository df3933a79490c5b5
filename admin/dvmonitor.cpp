#include "dvmonitor.h"

#include "mainwin/fmain.h"
#include "mainwin/fobject.h"

#include "controls/dvlistview.h"
#include "core/dsqlserver.h"
#include "core/dvglobals.h"
#include "core/dvregistry.h"
#include "platform/exceptions.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

// --- TMonitorItemDelegate ------------------------------------------------------------------

void TMonitorItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index); // a row's ForegroundRole becomes the palette's text colour
    const QString text = opt.text;
    opt.text.clear();
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (opt.state & QStyle::State_Active) ? QPalette::Normal
                                                                            : QPalette::Inactive;
    const bool selected = opt.state & QStyle::State_Selected;
    const QRect rect = opt.rect.adjusted(5, 0, -5, 0);
    if (rect.width() <= 0)
        return;
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(
        opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    const QString shown
        = opt.fontMetrics.elidedText(text, Qt::ElideRight, rect.width(), Qt::TextSingleLine);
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
    : TdvForm(frmMain)
    , CaptionPrefix(captionPrefix)
    , WindowImage(image)
{
    Connection2 = new TdvSQLConnection(this);
    Connection2->setObjectName(QStringLiteral("Connection2"));
}

TdvMonitorForm::~TdvMonitorForm()
{
    delete m_menu.data();
}

QString TdvMonitorForm::ConnectionCaption(const TfrmObject *browser)
{
    return browser ? browser->MakeConnCaption(QString(), QString(), true) : QString();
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
    if (!browser || !browser->DataModule)
        throw Exception(QStringLiteral("データベースに接続されていません。"));
    TdmSQLServer *dm = browser->DataModule;
    // The password goes from one connection object to the other and nowhere else.
    if (dm->Connection->WindowsAuth) {
        Connection2->UserName.clear();
        Connection2->Password.clear();
    } else {
        Connection2->UserName = dm->GetUserName();
        Connection2->Password = dm->GetPassword();
    }
    Connection2->WindowsAuth = dm->Connection->WindowsAuth;
    Connection2->HostName = dm->GetHostName();
    Connection2->DataBase = dm->GetDataBase();
    Connection2->Logon();
}

void TdvMonitorForm::DisconnectMonitor(const QList<TdvSQLQuery *> &queries)
{
    for (TdvSQLQuery *query : queries) {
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
    query->close();
    query->clearParams();
    query->setSQL(QStringLiteral("select @@SPID"));
    query->open();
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
        query->setSQL(QStringLiteral("dbcc inputbuffer (") + caption + u')');
        query->open();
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

void TdvMonitorForm::FillConnections(QComboBox *combo, const QString &caption,
                                     const TfrmObject *preferred)
{
    const QSignalBlocker blocker(combo);
    combo->clear();
    if (!frmMain)
        return;
    const QComboBox *main = frmMain->cmbDBName;
    int chosen = -1;
    for (int i = 0; i < main->count(); ++i) {
        combo->addItem(main->itemText(i), main->itemData(i));
        if (main->itemText(i).trimmed() != caption.trimmed())
            continue;
        const bool isPreferred = preferred && main->itemData(i).value<QObject *>() == preferred;
        if (chosen < 0 || isPreferred)
            chosen = i;
    }
    combo->setCurrentIndex(chosen);
    // A caption longer than the box shows whole in its list and its hint.
    combo->view()->setMinimumWidth(combo->view()->sizeHintForColumn(0) + 24);
    combo->setToolTip(combo->currentText());
}

TfrmObject *TdvMonitorForm::SelectedConnection(const QComboBox *combo)
{
    const int index = combo->currentIndex();
    return index < 0 ? nullptr
                     : qobject_cast<TfrmObject *>(combo->itemData(index).value<QObject *>());
}

bool TdvMonitorForm::RefreshConnections(QComboBox *combo)
{
    const QString shown = combo->currentText();
    FillConnections(combo, shown, Browser());
    if (!frmMain || frmMain->cmbDBName->count() == 0 || combo->currentIndex() < 0
        || shown.isEmpty()) {
        QWidget *frame = Frame();
        frame->close();
        return false;
    }
    // The object list window this one is bound to may have gone while another one of the same
    // caption stays: the monitor goes on with that one.
    bool listed = false;
    for (int i = 0; i < combo->count(); ++i)
        listed = listed || combo->itemData(i).value<QObject *>() == Browser();
    if (!listed)
        SetBrowser(SelectedConnection(combo));
    return true;
}

void TdvMonitorForm::FillDatabases(QComboBox *combo, const QString &database)
{
    const QSignalBlocker blocker(combo);
    QStringList names;
    if (Browser())
        Browser()->GetDatabaseList(names);
    combo->clear();
    combo->addItem(AllDatabases);
    combo->addItems(names);
    if (database.trimmed().isEmpty()) {
        combo->setCurrentIndex(0);
    } else {
        const int index = int(names.indexOf(database.trimmed()));
        combo->setCurrentIndex(index < 0 ? -1 : index + 1);
        // An editable box shows the name it filters on.
        if (index < 0 && combo->isEditable())
            combo->setEditText(database.trimmed());
    }
}

bool TdvMonitorForm::NoDatabaseFilter(const QComboBox *combo)
{
    return combo->currentIndex() == 0 && combo->currentText() == AllDatabases;
}

void TdvMonitorForm::SetCaptions(const QString &prefix)
{
    TfrmObject *browser = Browser();
    if (!browser)
        return;
    setWindowTitle(prefix + browser->MakeConnCaption(QString(), QString(), true));
    SetTaskCaption(browser->MakeConnCaption(QString(), QString(), false));
}

void TdvMonitorForm::SetupList(TdvListView *list)
{
    list->SetViewStyle(TdvListView::vsReport);
    list->SetRowSelect(true);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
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
    connect(list, &QWidget::customContextMenuRequested, list, [list, popCursor](const QPoint &pos) {
        list->setFocus();
        popCursor->popup(list->viewport()->mapToGlobal(pos));
    });
    return list;
}

void TdvMonitorForm::ColourOwnProcess(TdvListItem *item, int spid) const
{
    if (!Browser() || spid != Browser()->SPID)
        return;
    const int columns
        = item->treeWidget() ? item->treeWidget()->columnCount() : int(item->SubItems().size()) + 1;
    for (int column = 0; column < columns; ++column)
        item->setForeground(column, OwnProcessColor());
}

void TdvMonitorForm::PlaceInMainWindow(int clientWidth, int clientHeight)
{
    if (!frmMain)
        return;
    QMdiSubWindow *frame = frmMain->AddMdiChild(this);
    QStyle *style = frame->style();
    const int border = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, frame);
    const int title = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, frame);
    frame->resize(clientWidth + 2 * border, clientHeight + title + border);
}

void TdvMonitorForm::ShowInFront()
{
    if (!frmMain) {
        show();
        return;
    }
    frmMain->ShowMdiChild(this);
    // The cascade may place the window partly outside the work space: it is moved in.
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget())) {
        const QRect area = frmMain->mdiArea->viewport()->rect();
        const QRect place = frame->geometry();
        frame->move(qMax(0, qMin(place.x(), area.width() - place.width())),
                    qMax(0, qMin(place.y(), area.height() - place.height())));
    }
}

void TdvMonitorForm::Discard()
{
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
        delete frame;
    else
        delete this;
}

QWidget *TdvMonitorForm::Frame()
{
    return parentWidget() ? parentWidget() : this;
}

QString TdvMonitorForm::LayoutKey(const QString &key)
{
    return QStringLiteral("\\Software\\Korvane\\DVSR\\GUI\\") + key;
}

void TdvMonitorForm::LoadFrameSize()
{
    QWidget *frame = Frame();
    if (frame->isMaximized() || frame->isMinimized())
        return;
    const int width = AppRegistry->ReadIntegerDef(QStringLiteral("Width"), frame->width());
    const int height = AppRegistry->ReadIntegerDef(QStringLiteral("Height"), frame->height());
    frame->resize(width, height);
}

void TdvMonitorForm::SaveFrameSize()
{
    QWidget *frame = Frame();
    if (frame->isMaximized() || frame->isMinimized())
        return;
    AppRegistry->WriteInteger(QStringLiteral("Width"), frame->width());
    AppRegistry->WriteInteger(QStringLiteral("Height"), frame->height());
}

void TdvMonitorForm::MergeMenu(QMenu *menu)
{
    m_menu = menu;
    if (!frmMain)
        return;
    QMenuBar *bar = frmMain->menuBar();
    QAction *before = nullptr;
    if (QMenu *view = bar->findChild<QMenu *>(QStringLiteral("mnuView")))
        before = view->menuAction();
    bar->insertMenu(before, menu);
    menu->menuAction()->setVisible(false);
    connect(frmMain->mdiArea, &QMdiArea::subWindowActivated, menu,
            [this, menu](QMdiSubWindow *frame) {
                menu->menuAction()->setVisible(frame && frame->widget() == this);
            });
}

void TdvMonitorForm::showEvent(QShowEvent *event)
{
    TdvForm::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    for (QToolButton *button : CommandButtons)
        button->setFixedWidth(78);
    FirstShow();
}

void TdvMonitorForm::Start(TfrmObject *browser, const QString &database)
{
    SetBrowser(browser);
    CreateTaskButton();
    SetCaptions(CaptionPrefix);
    UpdateIcon(uint8_t(WindowImage));
    FillConnections(ConnectionBox, ConnectionCaption(browser), browser);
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
    ConnectionBox->setToolTip(ConnectionBox->currentText());
    SetBrowser(SelectedConnection(ConnectionBox));
    FillDatabases(DatabaseBox);
    SetCaptions(CaptionPrefix);
    Reload(this);
}

void TdvMonitorForm::DBChange(QObject *sender)
{
    Q_UNUSED(sender);
    RefreshConnections(ConnectionBox);
}

QToolBar *TdvMonitorForm::CreateCommandBar()
{
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tolCmd"));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->setIconSize(QSize(16, 16));
    return bar;
}

QToolButton *TdvMonitorForm::AddCommandButton(QToolBar *bar, const char *name, QAction *action)
{
    auto *button = new QToolButton(bar);
    button->setObjectName(QString::fromLatin1(name));
    if (action)
        button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    bar->addWidget(button);
    CommandButtons << button;
    return button;
}

QToolButton *TdvMonitorForm::AddCommandButton(QToolBar *bar, const char *name,
                                              const QString &caption, const QString &hint,
                                              int image)
{
    QToolButton *button = AddCommandButton(bar, name, nullptr);
    button->setText(caption);
    button->setToolTip(hint);
    button->setStatusTip(hint);
    button->setIcon(TfrmMain::imgMain(image));
    return button;
}

QWidget *TdvMonitorForm::LabelledBox(QWidget *parent, const QString &caption, QComboBox *combo)
{
    auto *panel = new QWidget(parent);
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(6, 0, 2, 0);
    row->setSpacing(4);
    if (!caption.isEmpty())
        row->addWidget(new QLabel(caption, panel));
    combo->setParent(panel);
    row->addWidget(combo);
    return panel;
}

TdvSQLQuery *TdvMonitorForm::CreateQuery(const char *name)
{
    auto *query = new TdvSQLQuery(this);
    query->setObjectName(QString::fromLatin1(name));
    return query;
}
