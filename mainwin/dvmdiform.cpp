/*
 * Implements the base of the MDI windows: actions and command buttons built from the main image
 * list, placing the window in the main window's MDI area, and keeping its frame size in the
 * application registry. It also inserts the window's own menu into the main menu bar and shows
 * that menu only while the window is active. AddCommandButton collects every button in
 * CommandButtons, and the first showEvent gives them a fixed width and then calls FirstShow once.
 * LoadFrameLayout and SaveFrameLayout open the layout key around LoadFrameSize and SaveFrameSize,
 * which use whatever key is open at the time. Without frmMain, placing and merging do nothing and
 * showing falls back to a plain show.
 */
#include "dvmdiform.h"

#include "fmain.h"

#include "core/dvglobals.h"
#include "core/dvregistry.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

TdvMdiForm::TdvMdiForm(QObject *owner)
    : TdvForm(owner)
{}

TdvMdiForm::~TdvMdiForm()
{
    // m_menu is a QPointer, so a menu already destroyed elsewhere reads as null and this delete
    // does nothing; otherwise the menu merged into the main menu bar goes away with the window.
    delete m_menu.data();
}

QAction *TdvMdiForm::CreateAction(const char *name, const QString &caption, const QString &hint,
                                  int image)
{
    // The action is a child of the window and is freed with it; the one hint serves as both the
    // tool tip and the status-bar text.
    auto *action = new QAction(TfrmMain::imgMain(image), caption, this);
    action->setObjectName(QString::fromLatin1(name));
    action->setToolTip(hint);
    action->setStatusTip(hint);
    return action;
}

QToolBar *TdvMdiForm::CreateCommandBar()
{
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tolCmd"));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->setIconSize(QSize(16, 16));
    return bar;
}

// Every button made here, whether for an action or with its own caption, is appended to
// CommandButtons, which showEvent widens to 78 at the first show.
QToolButton *TdvMdiForm::AddCommandButton(QToolBar *bar, const char *name, QAction *action)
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

QToolButton *TdvMdiForm::AddCommandButton(QToolBar *bar, const char *name, const QString &caption,
                                          const QString &hint, int image)
{
    // Built through the action overload with no action, so it joins CommandButtons as well; its
    // caption, hint and icon are then set directly on the button.
    QToolButton *button = AddCommandButton(bar, name, nullptr);
    button->setText(caption);
    button->setToolTip(hint);
    button->setStatusTip(hint);
    button->setIcon(TfrmMain::imgMain(image));
    return button;
}

void TdvMdiForm::PlaceInMainWindow(int clientWidth, int clientHeight)
{
    if (!frmMain)
        return;
    QMdiSubWindow *frame = frmMain->AddMdiChild(this);
    QStyle *style = frame->style();
    // The frame adds a border on the left and right, and a title bar plus the lower border to the
    // height. Client 400×300 with border 4 and title 22 gives a frame of 408×326.
    const int border = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, frame);
    const int title = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, frame);
    frame->resize(clientWidth + 2 * border, clientHeight + title + border);
}

void TdvMdiForm::ShowInFront()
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
        // Each coordinate is clamped into 0 .. area size − frame size, and a frame larger than the
        // area goes to 0. With an area width of 800, a frame 300 wide at x 600 moves to x 500.
        frame->move(qMax(0, qMin(place.x(), area.width() - place.width())),
                    qMax(0, qMin(place.y(), area.height() - place.height())));
    }
}

void TdvMdiForm::Discard()
{
    // A placed form is the widget of its QMdiSubWindow, so deleting the frame deletes the form
    // too; a form that was never placed is deleted alone.
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
        delete frame;
    else
        delete this;
}

QWidget *TdvMdiForm::Frame()
{
    return parentWidget() ? parentWidget() : this;
}

QString TdvMdiForm::LayoutKey(const QString &key)
{
    return QStringLiteral("\\Software\\Korvane\\DVSR\\GUI\\") + key;
}

void TdvMdiForm::LoadFrameSize()
{
    QWidget *frame = Frame();
    // Nothing is read in the maximized or minimized state, so only a normal-state size is ever
    // applied.
    if (frame->isMaximized() || frame->isMinimized())
        return;
    // The current size is the default, so a missing value leaves that dimension as it is.
    const int width = AppRegistry->ReadIntegerDef(QStringLiteral("Width"), frame->width());
    const int height = AppRegistry->ReadIntegerDef(QStringLiteral("Height"), frame->height());
    frame->resize(width, height);
}

void TdvMdiForm::SaveFrameSize()
{
    QWidget *frame = Frame();
    if (frame->isMaximized() || frame->isMinimized())
        return;
    AppRegistry->WriteInteger(QStringLiteral("Width"), frame->width());
    AppRegistry->WriteInteger(QStringLiteral("Height"), frame->height());
}

void TdvMdiForm::LoadFrameLayout(const QString &key)
{
    // When the key cannot be opened, nothing is read and CloseKey is skipped.
    if (!AppRegistry->OpenKey(LayoutKey(key), true))
        return;
    LoadFrameSize();
    AppRegistry->CloseKey();
}

void TdvMdiForm::SaveFrameLayout(const QString &key)
{
    // When the key cannot be opened, nothing is written and CloseKey is skipped.
    if (!AppRegistry->OpenKey(LayoutKey(key), true))
        return;
    SaveFrameSize();
    AppRegistry->CloseKey();
}

void TdvMdiForm::MergeMenu(QMenu *menu)
{
    // The pointer is stored before the frmMain check so the destructor frees the menu even when
    // there is no main window.
    m_menu = menu;
    if (!frmMain)
        return;
    QMenuBar *bar = frmMain->menuBar();
    QAction *before = nullptr;
    // The menu goes just before the main "mnuView" menu; when that menu is missing, before stays
    // null and insertMenu appends at the end.
    if (QMenu *view = bar->findChild<QMenu *>(QStringLiteral("mnuView")))
        before = view->menuAction();
    bar->insertMenu(before, menu);
    // The menu stays hidden until the MDI area activates this window's frame. Because the
    // connection has the menu as its context, it ends when the menu is destroyed.
    menu->menuAction()->setVisible(false);
    connect(frmMain->mdiArea, &QMdiArea::subWindowActivated, menu,
            [this, menu](QMdiSubWindow *frame) {
                // frame is null when no sub-window is active, and the menu is hidden then too.
                menu->menuAction()->setVisible(frame && frame->widget() == this);
            });
}

void TdvMdiForm::showEvent(QShowEvent *event)
{
    TdvForm::showEvent(event);
    // showEvent comes again after every hide or restore, so m_shown limits the widening and
    // FirstShow to the first time.
    if (m_shown)
        return;
    m_shown = true;
    for (QToolButton *button : CommandButtons)
        button->setFixedWidth(78);
    FirstShow();
}
