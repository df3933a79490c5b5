// The workspace list: the user's favourite objects of the open connections, filled by dragging
// objects from the object lists, opened on their own connections, run, renamed and removed;
// its side of the main window and its view style.
#include "fmain.h"

#include "dvcommands.h"
#include "dvtoolwindows.h"
#include "fobject.h"

#include "controls/dvinputname.h"
#include "controls/dvlistview.h"
#include "core/dvglobals.h"
#include "core/dvobjtype.h"
#include "core/dvoptions.h"
#include "core/dvworkspace.h"

#include <QAction>
#include <QActionGroup>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMenu>
#include <QSplitter>

#include <algorithm>

namespace {

// The Title is left out of the identity, so a renamed entry still matches, and the same object
// cannot be added twice under different titles.
bool SameEntry(const TdvWorkSpace &a, const TdvWorkSpace &b)
{
    return a.ObjectType == b.ObjectType && a.ObjectName == b.ObjectName
           && a.DataBase == b.DataBase && a.Schema == b.Schema && a.Connect == b.Connect;
}

// The entry a list item shows: icon, then object name, database, owner and connection.
TdvWorkSpace EntryOf(const TdvListItem *item)
{
    // These columns must stay in the order in which RefreshWorkSpace passes them to AddItem;
    // sub-items 0 to 3 are name, database, schema and connection.
    TdvWorkSpace entry;
    entry.ObjectType = item->ImageIndex();
    entry.Title = item->Caption();
    entry.ObjectName = item->SubItem(0);
    entry.DataBase = item->SubItem(1);
    entry.Schema = item->SubItem(2);
    entry.Connect = item->SubItem(3);
    return entry;
}

// Linear search of the global WorkSpaces list; returns the first match, or -1.
qsizetype IndexOfEntry(const TdvWorkSpace &entry)
{
    for (qsizetype i = 0; i < WorkSpaces.size(); ++i)
        if (SameEntry(WorkSpaces.at(i), entry))
            return i;
    return -1;
}

} // namespace

void TfrmMain::CreateWorkSpace()
{
    lstWorkSpace->AddColumn(QStringLiteral("タイトル"), 200);
    lstWorkSpace->AddColumn(QStringLiteral("オブジェクト名"), 160);
    lstWorkSpace->AddColumn(QStringLiteral("データベース名"), 160);
    lstWorkSpace->AddColumn(QStringLiteral("所有者"), 160);
    lstWorkSpace->setToolTip(
        QStringLiteral("頻繁に利用するオブジェクトを登録する事で、すばやくオブジェクト情報を参照できます。"));
    // Renaming starts on a click on a selected item, on the platform's edit key, or from the
    // rename command; OnEdited stores the new title.
    lstWorkSpace->setEditTriggers(QAbstractItemView::SelectedClicked
                                  | QAbstractItemView::EditKeyPressed);
    lstWorkSpace->OnEdited = [this](TdvListItem *item, QString &text) {
        lstWorkSpaceEdited(item, text);
    };
    // Drops are the workspace's own (objects from an object list); the view adds no rows.
    lstWorkSpace->setDragDropMode(QAbstractItemView::DragDrop);
    // The viewport receives the drag events and the list receives the key presses; eventFilter
    // handles both.
    lstWorkSpace->viewport()->installEventFilter(this);
    lstWorkSpace->installEventFilter(this);
    // A double-click passes -1, which opens each selected object on the page named by
    // AppOption.OpenMode.
    connect(lstWorkSpace, &QTreeWidget::itemDoubleClicked, this,
            [this] { Guarded([this] { OpenWorkSpaceItems(-1); })(); });

    popWorkSpace = new QMenu(this);
    popWorkSpace->setObjectName(QStringLiteral("popWorkSpace"));
    // The object names set here are how popWorkSpacePopup and mnuWorkSpaceExecClick later find
    // these items with findChild.
    const auto add = [this](const char *name, const char *caption, std::function<void()> handler) {
        QAction *item = popWorkSpace->addAction(QString::fromUtf8(caption));
        item->setObjectName(QString::fromLatin1(name));
        SetCommandHandler(item, Guarded(std::move(handler)));
        return item;
    };
    add("mnuWorkSpaceOpenDefine", "定義情報を開く(&O)", [this] { OpenWorkSpaceItems(0); });
    add("mnuWorkSpaceOpenSource", "ソースを開く(&S)", [this] { OpenWorkSpaceItems(1); });
    add("mnuWorkSpaceOpenData", "データを開く(&T)", [this] { OpenWorkSpaceItems(2); });
    add("mnuWorkSpaceOpenDataTopRecord", "データを開く(件数指定)(&M)",
        [this] { mnuWorkSpaceOpenDataTopRecordClick(); });
    add("mnuWorkSpaceExec", "実行(&E)", [this] { mnuWorkSpaceExecClick(); });
    add("mnuWorkSpaceRename", "名前の変更(&R)", [this] { mnuWorkSpaceRenameClick(); });
    popWorkSpace->addSeparator();
    add("mnuWorkSpaceDelete", "ワークスペースからオブジェクトを削除する(&D)",
        [this] { mnuWorkSpaceDeleteClick(); });
    popWorkSpace->addSeparator();
    // Side codes: 1 top, 2 bottom, 3 left, 4 right. The action group keeps one of them checked,
    // and the data value is compared with m_workSpaceAlign when the menu opens.
    QMenu *sides = popWorkSpace->addMenu(QStringLiteral("表示位置(&A)"));
    sides->setObjectName(QStringLiteral("mnuWorkSpaceAlign"));
    auto *sideGroup = new QActionGroup(sides);
    const struct
    {
        const char *name;
        const char *caption;
        int align;
    } sideItems[] = {{"mnuWorkSpaceTop", "上(&T)", 1},
                     {"mnuWorkSpaceBottom", "下(&B)", 2},
                     {"mnuWorkSpaceLeft", "左(&L)", 3},
                     {"mnuWorkSpaceRight", "右(&R)", 4}};
    for (const auto &side : sideItems) {
        QAction *item = sides->addAction(QString::fromUtf8(side.caption));
        item->setObjectName(QString::fromLatin1(side.name));
        item->setCheckable(true);
        item->setData(side.align);
        sideGroup->addAction(item);
        // The code is copied out so that the lambda does not refer to the loop variable.
        const int align = side.align;
        SetCommandHandler(item, [this, align] { mnuWorkSpaceSideClick(align); });
    }
    QAction *icons = add("mnuWorkSpaceIcon", "アイコン表示(&V)", [this] { mnuWorkSpaceIconClick(); });
    QAction *details = add("mnuWorkSpaceList", "リスト表示(&L)", [this] { mnuWorkSpaceListClick(); });
    // The handlers do not set these check marks; popWorkSpacePopup sets them from the list's view
    // style each time the menu opens.
    icons->setCheckable(true);
    details->setCheckable(true);
    lstWorkSpace->setContextMenuPolicy(Qt::CustomContextMenu);
    // The enabled states are refreshed before every popup; pos is in viewport coordinates, so it
    // is mapped from the viewport.
    connect(lstWorkSpace, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        popWorkSpacePopup();
        popWorkSpace->popup(lstWorkSpace->viewport()->mapToGlobal(pos));
    });
    SetCommandHandler(mnuWorkSpace, [this] { mnuWorkSpaceClick(); });
}

// Only TfrmObject windows, in MdiChildren order, front-most first.
QList<TfrmObject *> TfrmMain::ObjectForms() const
{
    QList<TfrmObject *> windows;
    for (QWidget *child : MdiChildren())
        if (auto *window = qobject_cast<TfrmObject *>(child))
            windows << window;
    return windows;
}

// ---- Filling -------------------------------------------------------------------------------

void TfrmMain::RefreshWorkSpace(QObject *excluded)
{
    // Only entries whose connection caption matches an open object window are shown. excluded lets
    // a window that is closing be left out before it is destroyed.
    QStringList connections;
    for (TfrmObject *window : ObjectForms())
        if (window != excluded)
            connections << window->MakeConnCaption(QString(), QString(), true);
    // WorkSpaces is reloaded from storage here, so callers that change it in memory call
    // SaveWorkspace first, or their changes are lost.
    LoadWorkspace();
    lstWorkSpace->setUpdatesEnabled(false);
    lstWorkSpace->clear();
    for (const TdvWorkSpace &entry : std::as_const(WorkSpaces)) {
        if (!connections.contains(entry.Connect))
            continue;
        TdvListItem *item = lstWorkSpace->AddItem(
            entry.Title, entry.ObjectType,
            {entry.ObjectName, entry.DataBase, entry.Schema, entry.Connect});
        // Each row is made editable so that the title can be renamed in place.
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    // Sorted by the object name column; updates stay off during the rebuild so the list is not
    // repainted row by row.
    lstWorkSpace->SetSortColumn(1);
    lstWorkSpace->Sort();
    lstWorkSpace->setUpdatesEnabled(true);
}

// An object list row is laid out differently from a workspace row: its caption is the object name,
// and its sub-items 0 and 1 are database and schema. Duplicates, including repeats within the same
// drop, are skipped. The default title is "name (database)", for example "Orders (Sales)". When
// nothing new is added, nothing is saved and false is returned.
bool TfrmMain::AddToWorkSpace(TfrmObject *source, const QList<TdvListItem *> &items)
{
    if (!source)
        return false;
    const QString connection = source->MakeConnCaption(QString(), QString(), true);
    bool added = false;
    for (const TdvListItem *item : items) {
        TdvWorkSpace entry;
        entry.ObjectType = item->ImageIndex();
        entry.ObjectName = item->Caption();
        entry.DataBase = item->SubItem(0);
        entry.Schema = item->SubItem(1);
        entry.Connect = connection;
        if (IndexOfEntry(entry) >= 0)
            continue;
        entry.Title = entry.ObjectName + QStringLiteral(" (") + entry.DataBase + u')';
        WorkSpaces.append(entry);
        added = true;
    }
    if (!added)
        return false;
    SaveWorkspace();
    RefreshWorkSpace();
    return true;
}

// ---- Drag and drop, keys -------------------------------------------------------------------

bool TfrmMain::lstWorkSpaceDragOver(const QObject *source) const
{
    // Only a drag that starts from the lstObject of an open object window is accepted; a null
    // source, such as a drag from another program, is refused.
    for (TfrmObject *window : ObjectForms())
        if (source && window->lstObject == source)
            return true;
    return false;
}

void TfrmMain::lstWorkSpaceDragDrop(const QObject *source)
{
    for (TfrmObject *window : ObjectForms())
        if (source && window->lstObject == source) {
            AddToWorkSpace(window, window->lstObject->SelectedInOrder());
            return;
        }
}

void TfrmMain::lstWorkSpaceKeyDown(QKeyEvent *event, bool &handled)
{
    handled = false;
    // While a title is being edited, Enter and Delete belong to the editor.
    if (lstWorkSpace->IsEditing())
        return;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        handled = true;
        Guarded([this] { OpenWorkSpaceItems(-1); })();
    } else if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        handled = true;
        mnuWorkSpaceDeleteClick();
    }
}

bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Returning false lets the shortcut still trigger the reload; the flag only tells the handler
    // that the call came from the key.
    if (watched == mnuReload && type == QEvent::Shortcut) {
        m_reloadByKey = true; // F5, not a click in the menu
        return false;
    }
    if (lstWorkSpace && watched == lstWorkSpace->viewport()) {
        if (type == QEvent::DragEnter || type == QEvent::DragMove) {
            auto *drag = static_cast<QDropEvent *>(event);
            if (lstWorkSpaceDragOver(drag->source()))
                drag->acceptProposedAction();
            else
                drag->ignore();
            // Every drag event on the viewport is consumed here, so the view's own drop handling
            // never adds or moves rows.
            return true;
        }
        if (type == QEvent::Drop) {
            auto *drop = static_cast<QDropEvent *>(event);
            if (lstWorkSpaceDragOver(drop->source())) {
                drop->acceptProposedAction();
                const QObject *source = drop->source();
                Guarded([this, source] { lstWorkSpaceDragDrop(source); })();
            } else {
                drop->ignore();
            }
            return true;
        }
    }
    if (lstWorkSpace && watched == lstWorkSpace && type == QEvent::KeyPress) {
        bool handled = false;
        lstWorkSpaceKeyDown(static_cast<QKeyEvent *>(event), handled);
        // Keys that lstWorkSpaceKeyDown leaves unhandled pass on to the list.
        return handled;
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- Commands ------------------------------------------------------------------------------

void TfrmMain::OpenWorkSpaceItems(int page)
{
    // page -1 takes AppOption.OpenMode; the menu passes 0 for definition, 1 for source and 2 for
    // data. Items whose connection has no open window are skipped.
    for (const TdvListItem *item : lstWorkSpace->SelectedInOrder()) {
        const TdvWorkSpace entry = EntryOf(item);
        TfrmObject *window = FindObjectForm(entry.Connect);
        if (!window)
            continue;
        window->OpenObjectWindow(uint8_t(entry.ObjectType), entry.DataBase, 0, false,
                                 page < 0 ? AppOption.OpenMode : page, entry.ObjectName,
                                 entry.Schema);
    }
}

void TfrmMain::mnuWorkSpaceOpenDataTopRecordClick()
{
    for (const TdvListItem *item : lstWorkSpace->SelectedInOrder()) {
        const TdvWorkSpace entry = EntryOf(item);
        TfrmObject *window = FindObjectForm(entry.Connect);
        if (!window)
            continue;
        // The default is read again on each pass, so entering 500 with the default box checked
        // pre-fills 500 in the next item's dialog.
        QString value = QString::number(AppOption.DefTopRecord);
        QString owner;
        bool makeDefault = false;
        // A cancel, or a count that ReadRecordCount rejects, ends the whole loop, leaving the
        // remaining selected items unopened.
        if (!InputNameDialog(QStringLiteral("データを開く(件数指定)"), QStringLiteral("レコード件数"),
                             value, true, owner, {},
                             {{QStringLiteral("既定値にする"), &makeDefault}}))
            return;
        int count = 0;
        if (!TfrmObject::ReadRecordCount(value, count))
            return;
        if (makeDefault && count > 0)
            AppOption.DefTopRecord = count;
        window->OpenObjectWindow(uint8_t(entry.ObjectType), entry.DataBase, count, false, 2,
                                 entry.ObjectName, entry.Schema);
    }
}

void TfrmMain::mnuWorkSpaceExecClick()
{
    const QAction *command = popWorkSpace->findChild<QAction *>(QStringLiteral("mnuWorkSpaceExec"));
    for (const TdvListItem *item : lstWorkSpace->SelectedInOrder()) {
        const TdvWorkSpace entry = EntryOf(item);
        // Only procedures and functions can be run; any other selected items are passed over.
        if (entry.ObjectType != otProcedure && entry.ObjectType != otFunction)
            continue;
        TfrmObject *window = FindObjectForm(entry.Connect);
        if (!window)
            continue;
        TToolWindowArgs args;
        args.TypeCode = uint8_t(entry.ObjectType);
        args.Name = entry.ObjectName;
        args.Owner = entry.Schema;
        args.Database = entry.DataBase;
        OpenToolCommand(QStringLiteral("TfrmExecProc"), window, command, args);
    }
}

void TfrmMain::mnuWorkSpaceRenameClick()
{
    // Starts the inline edit on column 0, the title.
    if (TdvListItem *item = lstWorkSpace->Selected())
        lstWorkSpace->editItem(item, 0);
}

void TfrmMain::lstWorkSpaceEdited(TdvListItem *item, QString &text)
{
    // The entry is found by its identity fields, which do not include the title; it is saved
    // without a refresh because the row already shows the new text.
    if (text == item->Caption())
        return;
    const qsizetype index = IndexOfEntry(EntryOf(item));
    if (index < 0)
        return;
    WorkSpaces[index].Title = text;
    SaveWorkspace();
}

void TfrmMain::mnuWorkSpaceDeleteClick()
{
    for (const TdvListItem *item : lstWorkSpace->SelectedInOrder()) {
        // The index is looked up again for each item, so earlier removals cannot shift a later
        // one.
        const qsizetype index = IndexOfEntry(EntryOf(item));
        if (index >= 0)
            WorkSpaces.removeAt(index);
    }
    // Saved and refreshed even when nothing was removed.
    SaveWorkspace();
    RefreshWorkSpace();
}

// ---- Side, view, visibility ----------------------------------------------------------------

void TfrmMain::mnuWorkSpaceSideClick(int align)
{
    if (lstWorkSpace->isHidden())
        return;
    // Codes 1 and 2 place the list above or below, so its size is a height; 3 and 4 place it at a
    // side, so its size is a width.
    const bool wasVertical = m_workSpaceAlign == 1 || m_workSpaceAlign == 2;
    const bool vertical = align == 1 || align == 2;
    const int size = WorkSpaceSize();
    SetWorkSpaceAlign(align);
    // Across the other way the list keeps the size it had that way.
    if (wasVertical != vertical) {
        SetWorkSpaceSize(m_workSpaceCrossSize);
        m_workSpaceCrossSize = size;
    } else {
        SetWorkSpaceSize(size);
    }
    if (!MdiChildren().isEmpty())
        RefreshWorkSpace();
}

void TfrmMain::mnuWorkSpaceIconClick()
{
    lstWorkSpace->SetViewStyle(TdvListView::vsIcon);
}

void TfrmMain::mnuWorkSpaceListClick()
{
    lstWorkSpace->SetViewStyle(TdvListView::vsReport);
}

void TfrmMain::mnuWorkSpaceClick()
{
    // The item's check mark flipped as it was chosen.
    const bool show = mnuWorkSpace->isChecked();
    // The size is stored before hiding and restored, together with the side, when the list is
    // shown again.
    if (!show)
        m_workSpaceSize = WorkSpaceSize();
    lstWorkSpace->setVisible(show);
    if (show) {
        SetWorkSpaceAlign(m_workSpaceAlign);
        SetWorkSpaceSize(m_workSpaceSize);
    }
}

void TfrmMain::popWorkSpacePopup()
{
    const TdvListItem *item = lstWorkSpace->Selected();
    // With nothing selected the code is -1, so every item-dependent command is disabled.
    const int code = item ? item->ImageIndex() : -1;
    const auto set = [this](const char *name, bool enabled) {
        if (QAction *action = popWorkSpace->findChild<QAction *>(QString::fromLatin1(name)))
            action->setEnabled(enabled);
    };
    for (const char *name : {"mnuWorkSpaceOpenDefine", "mnuWorkSpaceOpenSource",
                             "mnuWorkSpaceRename", "mnuWorkSpaceDelete"})
        set(name, item != nullptr);
    // Only tables and views have data to open.
    const bool data = code == otTable || code == otView;
    set("mnuWorkSpaceOpenData", data);
    set("mnuWorkSpaceOpenDataTopRecord", data);
    set("mnuWorkSpaceExec", code == otProcedure || code == otFunction);
    if (QMenu *sides = popWorkSpace->findChild<QMenu *>(QStringLiteral("mnuWorkSpaceAlign"))) {
        // The side submenu is disabled while the list is hidden, just as mnuWorkSpaceSideClick
        // ignores side changes then.
        sides->menuAction()->setEnabled(!lstWorkSpace->isHidden());
        for (QAction *side : sides->actions())
            side->setChecked(side->data().toInt() == m_workSpaceAlign);
    }
    // The icon mark is set for every style except report.
    const bool report = lstWorkSpace->ViewStyle() == TdvListView::vsReport;
    popWorkSpace->findChild<QAction *>(QStringLiteral("mnuWorkSpaceIcon"))->setChecked(!report);
    popWorkSpace->findChild<QAction *>(QStringLiteral("mnuWorkSpaceList"))->setChecked(report);
}
