// The window menu: cascade, tile, minimize, arrange and the list of open windows; and the
// check marks of the display menu.
#include "fmain.h"

#include "dvcommands.h"
#include "dvmessages.h"

#include "controls/dvlistview.h"
#include "controls/dvmemo.h"
#include "controls/dvstatusbar.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScrollArea>
#include <QToolBar>

#include <algorithm>

namespace {

QList<QMdiSubWindow *> OpenFrames(const QMdiArea *area, bool minimized)
{
    QList<QMdiSubWindow *> frames;
    for (QMdiSubWindow *frame : area->subWindowList(QMdiArea::CreationOrder))
        if (!frame->isHidden() && frame->isMinimized() == minimized)
            frames.append(frame);
    return frames;
}

} // namespace

void TfrmMain::TileMdiChildren(Qt::Orientation stacking)
{
    // Vertical stacking: one above the other, full width; horizontal: side by side.
    const QList<QMdiSubWindow *> frames = OpenFrames(mdiArea, false);
    if (frames.isEmpty())
        return;
    const QRect area = mdiArea->viewport()->rect();
    const int n = int(frames.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow *frame = frames.at(i);
        if (frame->isMaximized())
            frame->showNormal();
        if (stacking == Qt::Vertical) {
            const int top = area.height() * i / n;
            const int bottom = area.height() * (i + 1) / n;
            frame->setGeometry(0, top, area.width(), bottom - top);
        } else {
            const int left = area.width() * i / n;
            const int right = area.width() * (i + 1) / n;
            frame->setGeometry(left, 0, right - left, area.height());
        }
    }
}

void TfrmMain::MinimizeAllMdiChildren()
{
    const QList<QWidget *> children = MdiChildren();
    for (auto it = children.crbegin(); it != children.crend(); ++it)
        if (auto *frame = qobject_cast<QMdiSubWindow *>((*it)->parentWidget()))
            frame->showMinimized();
    ArrangeMdiIcons();
}

void TfrmMain::ArrangeMdiIcons()
{
    // Minimized children line up along the bottom edge, left to right, wrapping upward.
    const QList<QMdiSubWindow *> frames = OpenFrames(mdiArea, true);
    const QRect area = mdiArea->viewport()->rect();
    int x = 0;
    int y = area.height();
    for (QMdiSubWindow *frame : frames) {
        const QSize size = frame->size();
        if (x > 0 && x + size.width() > area.width()) {
            x = 0;
            y -= size.height();
        }
        frame->move(x, y - size.height());
        x += size.width();
    }
}

void TfrmMain::UpdateWindowMenu()
{
    for (QAction *item : std::as_const(m_windowListActions)) {
        mnuWindow->removeAction(item);
        item->deleteLater();
    }
    m_windowListActions.clear();
    const QList<QMdiSubWindow *> frames = mdiArea->subWindowList(QMdiArea::CreationOrder);
    m_windowListSeparator->setVisible(!frames.isEmpty());
    int number = 0;
    for (QMdiSubWindow *frame : frames) {
        QWidget *window = frame->widget();
        if (!window)
            continue;
        ++number;
        QString caption = window->windowTitle();
        caption.replace(u'&', QLatin1String("&&"));
        QAction *item = mnuWindow->addAction(
            number < 10 ? QStringLiteral("&%1 %2").arg(number).arg(caption) : caption);
        item->setCheckable(true);
        item->setChecked(frame == mdiArea->activeSubWindow());
        SetCommandHandler(item, [this, window = QPointer<QWidget>(window)] { ShowMdiChild(window); });
        m_windowListActions.append(item);
    }
}

void TfrmMain::mnuDisplayClick()
{
    UpdateCommands(); // the items that need a connection
    const QList<QAction *> barItems = mnuToolBars->actions();
    for (QAction *item : barItems) {
        const int tag = item->data().toInt();
        if (tag >= 1 && tag <= m_bars.size())
            item->setChecked(!m_bars.at(tag - 1)->isHidden());
    }
    mnuWorkSpace->setChecked(!lstWorkSpace->isHidden());
    mnuTaskBar->setChecked(!scrTask->isHidden());
    mnuStsbar->setChecked(!stsMain->isHidden());
}

namespace {

void SetObjectListStyle(const QList<QWidget *> &children, TdvListView::TViewStyle style)
{
    for (QWidget *child : children)
        if (child->inherits("TfrmObject"))
            if (auto *list = child->findChild<TdvListView *>(QStringLiteral("lstObject")))
                list->SetViewStyle(style);
}

} // namespace

void TfrmMain::mnuDispListClick()
{
    mnuDispList->setChecked(true);
    SetObjectListStyle(MdiChildren(), TdvListView::vsList);
}

void TfrmMain::mnuDispReportClick()
{
    mnuDispReport->setChecked(true);
    SetObjectListStyle(MdiChildren(), TdvListView::vsReport);
}

namespace {

// The window an editor works for: its nearest object window, else its top-level window.
QWidget *EditorOwner(QWidget *editor)
{
    for (QWidget *w = editor->parentWidget(); w; w = w->parentWidget())
        if (w->inherits("TdvForm") || w->isWindow())
            return w;
    return editor->window();
}

// Runs a window's own command: the published handler when it has one, else its action.
bool RunWindowCommand(QWidget *window, const char *handler, const QString &action)
{
    if (window->metaObject()->indexOfMethod(QByteArray(handler) + "()") >= 0)
        return QMetaObject::invokeMethod(window, handler, Qt::DirectConnection);
    if (auto *command = window->findChild<QAction *>(action)) {
        command->trigger();
        return true;
    }
    return false;
}

// Alt with a letter: the window's enabled command or button whose caption has that letter as
// its accelerator; nothing when it has none.
void PressAccelerator(QWidget *window, Qt::Key letter)
{
    const QKeySequence accelerator(Qt::ALT | letter);
    for (QAction *action : window->findChildren<QAction *>())
        if (action->isEnabled() && action->isVisible()
            && QKeySequence::mnemonic(action->text()) == accelerator) {
            action->trigger();
            return;
        }
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>())
        if (button->isEnabled() && button->isVisibleTo(window)
            && QKeySequence::mnemonic(button->text()) == accelerator) {
            button->click();
            return;
        }
}

} // namespace

void TfrmMain::mnuReloadClick(bool byKey)
{
    // F5 in an SQL editor runs the command of the editor's window; otherwise the active
    // window refreshes itself.
    if (TdvMemo *editor = byKey ? FocusedEditor() : nullptr) {
        QWidget *owner = EditorOwner(editor);
        if (owner->inherits("TfrmSQL") || owner->inherits("TfrmIndexAdviser"))
            RunWindowCommand(owner, "actExecExecute", QStringLiteral("actExec"));
        else
            PressAccelerator(owner, Qt::Key_C);
        return;
    }
    if (QWidget *active = ActiveMdiChild()) {
        QEvent reload(WM_RELOAD);
        QCoreApplication::sendEvent(active, &reload);
    }
}

QMenu *TfrmMain::createPopupMenu()
{
    mnuDisplayClick(); // the check marks follow the bars
    auto *menu = new QMenu(this);
    menu->addActions(mnuToolBars->actions());
    return menu;
}
