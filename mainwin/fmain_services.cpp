// The main window's services: connection combo, finding child windows, task bar and the
// status bar texts.
#include "fmain.h"

#include "controls/dvlistview.h"
#include "controls/dvstatusbar.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>

namespace {

const QString EscHint = QStringLiteral(" [ESC]キーを押すと処理を中断します。");

// The combo's item data holds the window that AddConnection stored; an index of -1, which the
// combo reports when it has no current entry, yields nullptr instead of reading item data.
QObject *EntryWindow(const QComboBox *combo, int index)
{
    return index >= 0 ? combo->itemData(index).value<QObject *>() : nullptr;
}

} // namespace

// --- MDI children ---------------------------------------------------------------------------

QList<QWidget *> TfrmMain::MdiChildren() const
{
    // Qt lists the stacking order back-most first; the MDI order is front-most first.
    QList<QWidget *> children;
    const QList<QMdiSubWindow *> frames = mdiArea->subWindowList(QMdiArea::StackingOrder);
    // Frames that hold no widget are skipped, so the list may be shorter than the MDI area's list
    // of frames.
    for (auto it = frames.crbegin(); it != frames.crend(); ++it)
        if (QWidget *inner = (*it)->widget())
            children.append(inner);
    return children;
}

// With WA_DeleteOnClose, closing the frame deletes it and the widget inside it, and that widget's
// destroyed signal is what removes its combo entry and its task button.
QMdiSubWindow *TfrmMain::AddMdiChild(QWidget *window)
{
    QMdiSubWindow *frame = mdiArea->addSubWindow(window);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    return frame;
}

// Walks up from the window itself, so a widget nested anywhere inside a frame's content still
// finds its frame; returns nullptr for a window that is not in the MDI area.
static QMdiSubWindow *FrameOf(QWidget *window)
{
    for (QWidget *w = window; w; w = w->parentWidget())
        if (auto *frame = qobject_cast<QMdiSubWindow *>(w))
            return frame;
    return nullptr;
}

void TfrmMain::ShowMdiChild(QWidget *window)
{
    if (!window)
        return;
    QMdiSubWindow *frame = FrameOf(window);
    // A window outside the MDI area is only shown and raised, because there is no frame to
    // activate.
    if (!frame) {
        window->show();
        window->raise();
        return;
    }
    // A minimized frame is restored and a hidden one is shown before activation, so that
    // activeSubWindow, and with it ActiveMdiChild, reports this window afterwards.
    if (frame->isMinimized())
        frame->showNormal();
    else if (!frame->isVisible())
        frame->show();
    mdiArea->setActiveSubWindow(frame);
    frame->raise();
}

QWidget *TfrmMain::ActiveMdiChild() const
{
    QMdiSubWindow *active = mdiArea->activeSubWindow();
    return active ? active->widget() : nullptr;
}

// Walks MdiChildren back to front, so when several windows match, the back-most one is returned.
// The class test accepts subclasses, and the caption must match exactly, including case.
// ShowMdiChild is not const, which is why it needs the const_cast.
QWidget *TfrmMain::FindChildForm(const QMetaObject *windowClass, const QString &caption,
                                 bool show) const
{
    const QList<QWidget *> children = MdiChildren();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        QWidget *child = *it;
        if (!child->metaObject()->inherits(windowClass))
            continue;
        if (child->windowTitle().compare(caption, Qt::CaseSensitive) != 0)
            continue;
        if (show)
            const_cast<TfrmMain *>(this)->ShowMdiChild(child);
        return child;
    }
    return nullptr;
}

// --- Connection combo -------------------------------------------------------------------------

QObject *TfrmMain::CurrentObjectWindow() const
{
    return EntryWindow(cmbDBName, cmbDBName->currentIndex());
}

// The caller decides which caption to compare through captionOf. The current connection's window
// is tried first, so it wins over any other window with the same caption; after that only
// TfrmObject windows are searched, back-most first.
QObject *TfrmMain::FindObjectWindow(const QString &caption,
                                    const std::function<QString(QObject *)> &captionOf) const
{
    if (QObject *current = CurrentObjectWindow())
        if (captionOf(current) == caption)
            return current;
    const QList<QWidget *> children = MdiChildren();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        if (!(*it)->inherits("TfrmObject"))
            continue;
        if (captionOf(*it) == caption)
            return *it;
    }
    return nullptr;
}

void TfrmMain::AddConnection(QObject *form, const QString &caption)
{
    // Each new entry becomes the current one.
    cmbDBName->addItem(caption, QVariant::fromValue<QObject *>(form));
    cmbDBName->setCurrentIndex(cmbDBName->count() - 1);
    // An entry goes with its window, even when the window misses its own removal.
    connect(form, &QObject::destroyed, this, [this, form] { RemoveConnection(form); });
}

// findData compares the stored window pointer, so an unknown or already removed window is ignored.
// The disconnect drops every slot of this main window that is connected to the form's destroyed
// signal, not only the one AddConnection made.
void TfrmMain::RemoveConnection(QObject *form)
{
    const int index = cmbDBName->findData(QVariant::fromValue<QObject *>(form));
    if (index < 0)
        return;
    disconnect(form, &QObject::destroyed, this, nullptr);
    cmbDBName->removeItem(index);
    // After a removal the last entry is selected, not the neighbour of the removed one; with no
    // entries left the index becomes -1 and CurrentObjectWindow returns nullptr.
    if (cmbDBName->count() > 0)
        cmbDBName->setCurrentIndex(cmbDBName->count() - 1);
    else
        cmbDBName->setCurrentIndex(-1);
}

bool TfrmMain::SelectConnection(QObject *form)
{
    const int index = cmbDBName->findData(QVariant::fromValue<QObject *>(form));
    if (index < 0)
        return false;
    cmbDBName->setCurrentIndex(index);
    return true;
}

// n counts the entries, while current is the selected entry's window, so the two can disagree when
// nothing is selected.
void TfrmMain::cmbDBNameChange()
{
    const int n = cmbDBName->count();
    QObject *current = CurrentObjectWindow();

    for (QAction *button : m_newObjectButtons)
        button->setEnabled(n >= 1);
    bool synonymVisible = true;
    if (n > 0 && current) {
        const QVariant version = current->property("ServerVersion");
        // The synonym button is hidden only when the current window has a ServerVersion property
        // below 9; for example, 8 hides it and 9 shows it, and a window without the property keeps
        // it visible.
        synonymVisible = !version.isValid() || version.toInt() >= 9;
    }
    if (QAction *synonym = pnlNewObj->findChild<QAction *>(QStringLiteral("btnNewSynonym")))
        synonym->setVisible(synonymVisible);

    // These commands need at least one connection, but not necessarily a selected one.
    for (const char *name :
         {"actDBCommit", "actDBRollback", "actDBLogoff", "actViewSQL", "actViewScript",
          "actViewTemplate", "actViewComp", "actViewField", "actViewSQLCatch", "actViewSQLCRUD",
          "actToolIndexAdviser", "actAdminJob", "actAdminRestore", "actAdminAttach"})
        findAction(QString::fromLatin1(name))->setEnabled(n >= 1);
    // The administration commands act on the selected connection's window, so they follow current
    // rather than n.
    for (const char *name : {"actAdminUser", "actAdminStorage", "actAdminSession", "actAdminLock",
                             "actAdminDatabase", "actAdminBackup", "actAdminLoad"})
        findAction(QString::fromLatin1(name))->setEnabled(current != nullptr);
    findAction(QStringLiteral("actToolCommandSetup"))->setEnabled(true);
    const QList<QAction *> commandItems = mnuCommand->actions();
    for (QAction *item : commandItems)
        item->setEnabled(true);

    // Choosing an entry brings its window to the front.
    if (auto *window = qobject_cast<QWidget *>(current))
        ShowMdiChild(window);
    cmbDBName->setToolTip(cmbDBName->currentText());
}

// --- Status bar ---------------------------------------------------------------------------------

void TfrmMain::SetStatusText(const QString &text)
{
    // Panel 2 holds the free status text; StatusText reads back the same panel.
    stsMain->SetPanelText(2, text);
}

QString TfrmMain::StatusText() const
{
    return stsMain->PanelText(2);
}

// Counts the lstObject list of the current connection's window; with no window or no such list,
// the status text is left as it was. For example, 120 objects with 3 selected give the "120個中 3個…"
// text, and with none selected the "120個の…" text.
void TfrmMain::ShowObjectCount()
{
    QObject *current = CurrentObjectWindow();
    if (!current)
        return;
    auto *list = current->findChild<TdvListView *>(QStringLiteral("lstObject"));
    if (!list)
        return;
    const int count = list->Count();
    const int selected = int(list->selectedItems().size());
    if (selected > 0)
        SetStatusText(
            QStringLiteral("%1個中 %2個のオブジェクトを選択中。").arg(count).arg(selected));
    else
        SetStatusText(QStringLiteral("%1個のオブジェクトがあります。").arg(count));
}

// (0, 0) shows the hint alone; a positive total gives "5 / 20" plus the hint; n with a total of
// zero or less, for example (37, 0), gives the "37件処理中..." form. repaint paints at once, so the
// text updates during a long loop that does not return to the event loop.
void TfrmMain::ShowProgress(int n, int total)
{
    if (n == 0 && total == 0)
        SetStatusText(EscHint);
    else if (total > 0)
        SetStatusText(QStringLiteral("%1 / %2").arg(n).arg(total) + EscHint);
    else
        SetStatusText(QString::number(n) + QStringLiteral("件処理中...") + EscHint);
    stsMain->repaint();
}

// --- Task bar
// -------------------------------------------------------------------------------------

QToolButton *TfrmMain::AddTaskButton(QWidget *window, const QString &caption, int imageIndex,
                                     const QString &hint)
{
    // The buttons are checkable and auto-exclusive with the task bar as parent, so checking the
    // new button unchecks the previous one.
    auto *button = new QToolButton(tolTask);
    button->setCheckable(true);
    button->setAutoExclusive(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIcon(imgMain(imageIndex));
    button->setText(caption);
    button->setToolTip(hint);
    button->setMinimumSize(50, 24);
    tolTask->addWidget(button);
    button->setChecked(true);
    // QPointer makes a click after the window is gone do nothing.
    connect(button, &QToolButton::clicked, this, [this, window = QPointer<QWidget>(window)] {
        if (window)
            ShowMdiChild(window);
    });
    connect(window, &QObject::destroyed, button, &QObject::deleteLater);
    m_taskButtons.append({window, button});
    tolTask->adjustSize();
    // New buttons are appended at the right end, so the bar is scrolled there to keep the new
    // button in view.
    scrTask->horizontalScrollBar()->setValue(scrTask->horizontalScrollBar()->maximum());
    scrTask->ensureWidgetVisible(button);
    return button;
}

// Runs backwards so that removeAt does not skip the next entry. Besides the entries for window, it
// also drops entries whose window pointer is null; passing nullptr removes only those.
void TfrmMain::RemoveTaskButton(QWidget *window)
{
    for (qsizetype i = m_taskButtons.size() - 1; i >= 0; --i) {
        const TaskEntry &entry = m_taskButtons.at(i);
        if (entry.window && entry.window != window)
            continue;
        if (entry.button)
            entry.button->deleteLater();
        m_taskButtons.removeAt(i);
    }
}

QToolButton *TfrmMain::TaskButtonOf(QWidget *window) const
{
    for (const TaskEntry &entry : m_taskButtons)
        if (entry.window == window && entry.button)
            return entry.button;
    return nullptr;
}

// pos is in task bar coordinates, the same ones the button geometries use, and is mapped to global
// coordinates only for the menu.
void TfrmMain::popTaskPopup(const QPoint &pos)
{
    // The button under the pointer activates its window before the menu opens.
    for (const TaskEntry &entry : m_taskButtons) {
        if (entry.button && entry.window && entry.button->geometry().contains(pos)) {
            entry.button->setChecked(true);
            ShowMdiChild(entry.window);
            break;
        }
    }
    popTask->popup(tolTask->mapToGlobal(pos));
}

// Triggering the display menu's own action keeps its check mark, and whatever is connected to it,
// on the same path as choosing the menu item.
void TfrmMain::mnuTaskBarClick()
{
    // The task bar sits in the client column just above the status bar.
    mnuTaskBar->trigger();
}

void TfrmMain::mnuStsbarClick()
{
    mnuStsbar->trigger();
}
