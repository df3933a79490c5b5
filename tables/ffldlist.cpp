/*
 * A modal picker with two lists: lstSelect holds the chosen column names on the left and lstAll
 * the rest on the right, with four stacked buttons between them to move the selected items or all
 * of them. Execute fills both lists from a column query, restores the saved window state and size,
 * runs the dialog and writes the chosen names back. The window layout is saved again whether the
 * dialog ends normally or by an exception. pnlSelect has no layout manager: the event filter lays
 * out its children by hand on each resize, and it also turns Return in lstAll into an add and
 * Delete in lstSelect into a remove.
 */
#include "ffldlist.h"

#include "controls/dvimages.h"
#include "core/dsqlserver.h"
#include "core/dvglobals.h"
#include "core/dvmsgbox.h"
#include "core/dvregistry.h"
#include "core/dvtext.h"
#include "mainwin/fobject_catalog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// The values stored under "WindowState". On restore only the maximized value is acted on; the
// normal and minimized values both lead to a resize to the stored size.
constexpr int kStateNormal = 0;
constexpr int kStateMinimized = 1;
constexpr int kStateMaximized = 2;

// A fixed 24x24 button with an icon and a tool tip. Four of them stacked with no spacing make the
// 24x96 bar that the constructor sizes and that pnlSelectResize centres.
QToolButton *MoveButton(QWidget *parent, const char *name, const QString &hint, int image)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(hint);
    button->setIcon(imgMain().icon(image));
    button->setFixedSize(24, 24);
    return button;
}

} // namespace

TfrmFieldList::TfrmFieldList(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmFieldList"));
    setWindowTitle(QStringLiteral("項目一覧"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
    setWindowIcon(imgMain().icon(12));

    pnlTop = new QWidget(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    lblSelect = new QLabel(QStringLiteral("表示する項目"), pnlTop);
    lblAll = new QLabel(QStringLiteral("選択可能な項目"), pnlTop);
    lblAll->setObjectName(QStringLiteral("lblAll"));
    // Room for one label line plus 6 pixels. pnlSelectResize places both labels at y 3 inside it.
    pnlTop->setFixedHeight(lblSelect->sizeHint().height() + 6);

    pnlSelect = new QWidget(this);
    pnlSelect->setObjectName(QStringLiteral("pnlSelect"));
    lstSelect = new QListWidget(pnlSelect);
    lstSelect->setObjectName(QStringLiteral("lstSelect"));
    lstAll = new QListWidget(pnlSelect);
    lstAll->setObjectName(QStringLiteral("lstAll"));
    // Both lists are filtered so that eventFilter sees their key presses before the list widgets
    // handle them.
    for (QListWidget *list : {lstSelect, lstAll}) {
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list->installEventFilter(this);
    }
    tolInsDel = new QWidget(pnlSelect);
    tolInsDel->setObjectName(QStringLiteral("tolInsDel"));
    auto *bar = new QVBoxLayout(tolInsDel);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);
    btnInsAll = MoveButton(tolInsDel, "btnInsAll", QStringLiteral("全て追加"), 31);
    btnIns = MoveButton(tolInsDel, "btnIns", QStringLiteral("追加"), 32);
    btnDel = MoveButton(tolInsDel, "btnDel", QStringLiteral("削除"), 33);
    btnDelAll = MoveButton(tolInsDel, "btnDelAll", QStringLiteral("全て削除"), 34);
    for (QToolButton *b : {btnInsAll, btnIns, btnDel, btnDelAll})
        bar->addWidget(b);
    tolInsDel->setFixedSize(24, 4 * 24);
    // pnlSelect has no layout of its own, so its Resize event is the only thing that places the
    // two lists and the button bar.
    pnlSelect->installEventFilter(this);

    btnSelect = new QPushButton(QStringLiteral("選択(&S)"), this);
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    btnExit = new QPushButton(QStringLiteral("閉じる(&X)"), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    // Neither button becomes the default through focus, so Return in the dialog is not taken as a
    // press of Select or Close.
    btnSelect->setAutoDefault(false);
    btnExit->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnSelect);
    buttons->addWidget(btnExit);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(pnlTop);
    layout->addWidget(pnlSelect, 1);
    layout->addLayout(buttons);

    connect(btnInsAll, &QToolButton::clicked, this, &TfrmFieldList::btnInsAllClick);
    connect(btnIns, &QToolButton::clicked, this, &TfrmFieldList::btnInsClick);
    connect(btnDel, &QToolButton::clicked, this, &TfrmFieldList::btnDelClick);
    connect(btnDelAll, &QToolButton::clicked, this, &TfrmFieldList::btnDelAllClick);
    connect(btnSelect, &QPushButton::clicked, this, &TfrmFieldList::btnSelectClick);
    connect(btnExit, &QPushButton::clicked, this, &TfrmFieldList::btnExitClick);
    // A double-click moves the item the same way as the arrow buttons: out of the available list
    // into the chosen list, or back again.
    connect(lstAll, &QListWidget::itemDoubleClicked, this, &TfrmFieldList::btnInsClick);
    connect(lstSelect, &QListWidget::itemDoubleClicked, this, &TfrmFieldList::btnDelClick);

    // The query belongs to the dialog. Execute gives it the object list window's connection before
    // opening it.
    qryField = new TdvSQLQuery(this);
    qryField->setObjectName(QStringLiteral("qryField"));
    resize(420, 360);
}

QString TfrmFieldList::LayoutKey()
{
    return QStringLiteral("\\Software\\Korvane\\DVSR\\GUI\\FIELDLIST");
}

// Builds the column query. ByVersion chooses between the two owner expressions by server version.
// The query joins sysobjects to syscolumns, keeps only objects of type U, S or V whose owner
// matches :OWNER (compared under the database's default collation) and whose name matches :NAME,
// and orders the rows by colorder so the columns come in table order.
QString TfrmFieldList::ColumnSQL(const TObjectCatalog &browser, const QString &database)
{
    const QString owner = browser.ByVersion(9, QStringLiteral("schema_name(a.uid)"),
                                            QStringLiteral("user_name(a.uid)"));
    return browser.UseDatabaseSQL(database) + QStringLiteral("select b.name ")
           + QStringLiteral("from dbo.sysobjects as a ")
           + QStringLiteral("inner join syscolumns b on a.id = b.id ") + QStringLiteral("where ")
           + owner + QStringLiteral(" = :OWNER collate database_default ")
           + QStringLiteral("  and a.name = :NAME ")
           + QStringLiteral("  and a.xtype in (N'U',N'S',N'V')")
           + QStringLiteral("order by b.colorder");
}

// The selected items are collected first and deleted afterwards, because deleting during the index
// loop would shift the remaining items and skip some. The moved texts are appended to the end of
// the target in source order. Deleting an item removes it from its list.
void TfrmFieldList::MoveSelected(QListWidget *from, QListWidget *to)
{
    QList<QListWidgetItem *> moving;
    for (int i = 0; i < from->count(); ++i)
        if (from->item(i)->isSelected())
            moving << from->item(i);
    for (QListWidgetItem *item : moving) {
        to->addItem(item->text());
        delete item;
    }
}

// Appends every text to the end of the target in order, then empties the source.
void TfrmFieldList::MoveAll(QListWidget *from, QListWidget *to)
{
    for (int i = 0; i < from->count(); ++i)
        to->addItem(from->item(i)->text());
    from->clear();
}

void TfrmFieldList::btnInsAllClick()
{
    MoveAll(lstAll, lstSelect);
}

void TfrmFieldList::btnInsClick()
{
    MoveSelected(lstAll, lstSelect);
}

void TfrmFieldList::btnDelClick()
{
    MoveSelected(lstSelect, lstAll);
}

void TfrmFieldList::btnDelAllClick()
{
    MoveAll(lstSelect, lstAll);
}

void TfrmFieldList::btnSelectClick()
{
    accept();
}

void TfrmFieldList::btnExitClick()
{
    reject();
}

// Each list gets (width - 40) / 2, which leaves a 40-pixel gap for the button bar. For example,
// width 400 gives lists 180 wide, with lstAll at x 220 and the bar at x 188 (centre 200 minus half
// its 24-pixel width). The bar's top is half its 96-pixel height above the middle. lblAll follows
// lstAll's x.
void TfrmFieldList::pnlSelectResize()
{
    const int width = pnlSelect->width();
    const int height = pnlSelect->height();
    const int listWidth = (width - 40) / 2;
    lstSelect->setGeometry(0, 0, listWidth, height);
    lstAll->setGeometry(width - listWidth, 0, listWidth, height);
    tolInsDel->move(width / 2 - 12, height / 2 - 48);
    lblSelect->move(4, 3);
    lblAll->move(lstAll->x() + 4, 3);
}

// Return or Enter in lstAll adds the selection, and Delete in lstSelect removes it. These keys are
// consumed. Every other event, including resizes after the layout is done, goes on to QDialog.
bool TfrmFieldList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == pnlSelect && event->type() == QEvent::Resize) {
        pnlSelectResize();
    } else if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (watched == lstAll && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            btnInsClick();
            return true;
        }
        if (watched == lstSelect && key->key() == Qt::Key_Delete) {
            btnDelClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmFieldList::Execute(TObjectCatalog *browser, const QString &database,
                            const QString &schema, const QString &table, QStringList &columns)
{
    // The catalog is used as the parent when it is a widget; otherwise the active window is.
    auto *owner = dynamic_cast<QWidget *>(browser);
    TfrmFieldList dialog(owner ? owner : QApplication::activeWindow());
    const QString host = browser && browser->DataModule ? browser->DataModule->GetHostName()
                                                        : QString();
    dialog.setWindowTitle(QStringLiteral("項目一覧 - ") + schema + u'.' + table
                          + QStringLiteral(" @ ") + host + u'.' + database);
    // Opens the dialog at the owner's top-left corner, moved right by one title-bar height.
    if (owner) {
        const QPoint origin = owner->mapToGlobal(QPoint(0, 0));
        dialog.move(origin.x() + dialog.style()->pixelMetric(QStyle::PM_TitleBarHeight), origin.y());
    }
    TdvRegistry &registry = *AppRegistry;
    // Opens the layout key and creates it if needed. Width and height are written only in the
    // normal state, so a maximized or minimized size never replaces the remembered normal size.
    const auto storeLayout = [&] {
        if (!registry.OpenKey(LayoutKey(), true))
            return;
        const int state = dialog.isMaximized()   ? kStateMaximized
                          : dialog.isMinimized() ? kStateMinimized
                                                 : kStateNormal;
        registry.WriteInteger(QStringLiteral("WindowState"), state);
        if (state == kStateNormal) {
            registry.WriteInteger(QStringLiteral("Width"), dialog.width());
            registry.WriteInteger(QStringLiteral("Height"), dialog.height());
        }
        registry.CloseKey();
    };
    // Any failure, for example of the column query, still saves the layout and is then passed on
    // to the caller.
    try {
        if (browser && browser->DataModule)
            dialog.qryField->setConnection(browser->DataModule->Connection);
        dialog.qryField->setSQL(ColumnSQL(*browser, database));
        dialog.qryField->paramByName(QStringLiteral("OWNER")).setAsWideString(schema);
        dialog.qryField->paramByName(QStringLiteral("NAME")).setAsWideString(table);
        dialog.qryField->open();
        for (; !dialog.qryField->eof(); dialog.qryField->next()) {
            const QString name = dialog.qryField->field(0).asString();
            // A stored name counts as chosen whether it appears as the plain name or as the
            // QuoteIdentifier form of it.
            const bool chosen = columns.contains(name) || columns.contains(QuoteIdentifier(name));
            (chosen ? dialog.lstSelect : dialog.lstAll)->addItem(name);
        }
        dialog.qryField->close();
        // Nothing left to choose from: the dialog starts with nothing chosen.
        if (dialog.lstAll->count() == 0)
            MoveAll(dialog.lstSelect, dialog.lstAll);

        // Opened without creating the key, so on a first run the constructor's 420x360 size stays.
        // The current size is also the default when either stored number is absent.
        if (registry.OpenKey(LayoutKey(), false)) {
            const int state = registry.ReadIntegerDef(QStringLiteral("WindowState"), kStateNormal);
            if (state == kStateMaximized) {
                dialog.setWindowState(Qt::WindowMaximized);
            } else {
                dialog.resize(registry.ReadIntegerDef(QStringLiteral("Width"), dialog.width()),
                              registry.ReadIntegerDef(QStringLiteral("Height"), dialog.height()));
            }
            registry.CloseKey();
        }
        // The caller's list is replaced only when the dialog is accepted with at least one chosen
        // column. Cancelling, or accepting with nothing chosen, leaves `columns` as it was.
        if (ExecModalDialog(dialog) == QDialog::Accepted && dialog.lstSelect->count() > 0) {
            columns.clear();
            for (int i = 0; i < dialog.lstSelect->count(); ++i)
                columns << dialog.lstSelect->item(i)->text();
        }
    } catch (...) {
        storeLayout();
        throw;
    }
    // The normal end path also saves the layout after the modal loop.
    storeLayout();
}
