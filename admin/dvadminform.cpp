/*
 * Gives the administration windows their common handling as MDI children of the main window. It
 * places and sizes the sub-window, moves it back into the work space when shown, discards it
 * together with its frame, and stores its normal-state size through AppRegistry. A menu handed to
 * MergeMenu goes into the main menu bar before the view menu and is visible only while this form's
 * sub-window is active. The tool bar helpers collect each command button in CommandButtons, so the
 * first showEvent can give them one width before FirstShow runs.
 */
#include "dvadminform.h"

#include "mainwin/fmain.h"

#include "core/dsqlserver.h"
#include "core/dvglobals.h"
#include "core/dvregistry.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

TdvAdminForm::TdvAdminForm(QObject *owner)
    : TdvForm(owner)
{}

TdvAdminForm::~TdvAdminForm()
{
    // The merged menu sits in the main menu bar, not under this form, so it is deleted here. The
    // QPointer gives null if the menu is already gone, and deleting null does nothing.
    delete m_menu.data();
}

QString TdvAdminForm::LayoutKey(const QString &key)
{
    // Only builds the path from the fixed GUI branch plus the key. LoadFrameSize and SaveFrameSize
    // use whatever key AppRegistry has open.
    return QStringLiteral("\\Software\\Korvane\\DVSR\\GUI\\") + key;
}

void TdvAdminForm::LoadFrameSize()
{
    QWidget *frame = Frame();
    // A maximized or minimized frame does not have its normal size, so that size is neither
    // applied nor stored.
    if (frame->isMaximized() || frame->isMinimized())
        return;
    // The current size is the default, so a first run without stored values keeps the designed
    // size.
    const int width = AppRegistry->ReadIntegerDef(QStringLiteral("Width"), frame->width());
    const int height = AppRegistry->ReadIntegerDef(QStringLiteral("Height"), frame->height());
    frame->resize(width, height);
}

void TdvAdminForm::SaveFrameSize()
{
    QWidget *frame = Frame();
    // This is the same guard as in LoadFrameSize, so closing while maximized never overwrites the
    // stored normal size.
    if (frame->isMaximized() || frame->isMinimized())
        return;
    AppRegistry->WriteInteger(QStringLiteral("Width"), frame->width());
    AppRegistry->WriteInteger(QStringLiteral("Height"), frame->height());
}

void TdvAdminForm::PlaceInMainWindow(int clientWidth, int clientHeight)
{
    if (!frmMain)
        return;
    QMdiSubWindow *frame = frmMain->AddMdiChild(this);
    QStyle *style = frame->style();
    // The requested size is the client area. The frame adds a border on each side, and the title
    // bar plus one bottom border in height. For example, client 400x300 with border 4 and title 20
    // gives a frame of 408x324.
    const int border = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, frame);
    const int title = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, frame);
    frame->resize(clientWidth + 2 * border, clientHeight + title + border);
}

void TdvAdminForm::ShowInFront()
{
    // Without a main window the form is shown as a top-level window.
    if (!frmMain) {
        show();
        return;
    }
    frmMain->ShowMdiChild(this);
    // The cascade may place the window partly outside the work space: it is moved in.
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget())) {
        const QRect area = frmMain->mdiArea->viewport()->rect();
        const QRect place = frame->geometry();
        // The top-left stays at or above 0, and the far edge stays inside the viewport. An x of
        // 700 with width 300 in a 900-wide area moves to 600. A frame wider than the area goes to
        // 0.
        frame->move(qMax(0, qMin(place.x(), area.width() - place.width())),
                    qMax(0, qMin(place.y(), area.height() - place.height())));
    }
}

void TdvAdminForm::Discard()
{
    // Deleting the sub-window also deletes the form, which is its widget.
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
        delete frame;
    else
        delete this;
}

QWidget *TdvAdminForm::Frame()
{
    // Before PlaceInMainWindow the form has no parent widget and is its own frame.
    return parentWidget() ? parentWidget() : this;
}

void TdvAdminForm::MergeMenu(QMenu *menu)
{
    // The menu is stored before the main-window check, so the destructor deletes it even when it
    // was never inserted.
    m_menu = menu;
    if (!frmMain)
        return;
    QMenuBar *bar = frmMain->menuBar();
    QAction *before = nullptr;
    // Without a view menu, `before` stays null and insertMenu appends the menu at the end.
    if (QMenu *view = bar->findChild<QMenu *>(QStringLiteral("mnuView")))
        before = view->menuAction();
    bar->insertMenu(before, menu);
    // The menu stays hidden until an activation signal names this form's sub-window.
    menu->menuAction()->setVisible(false);
    // The menu is the connection's context, so the connection ends when the menu is deleted. A
    // null frame (no active window) hides the menu as well.
    connect(frmMain->mdiArea, &QMdiArea::subWindowActivated, menu,
            [this, menu](QMdiSubWindow *frame) {
                menu->menuAction()->setVisible(frame && frame->widget() == this);
            });
}

void TdvAdminForm::showEvent(QShowEvent *event)
{
    TdvForm::showEvent(event);
    // showEvent runs on every show. The flag limits the width setting and FirstShow to the first
    // one.
    if (m_shown)
        return;
    m_shown = true;
    // Buttons added after the first show keep their natural width.
    for (QToolButton *button : CommandButtons)
        button->setFixedWidth(78);
    FirstShow();
}

QToolBar *TdvAdminForm::CreateCommandBar()
{
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tolCmd"));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->setIconSize(QSize(16, 16));
    return bar;
}

QToolButton *TdvAdminForm::AddCommandButton(QToolBar *bar, const char *name, QAction *action)
{
    auto *button = new QToolButton(bar);
    button->setObjectName(QString::fromLatin1(name));
    // With an action, the button takes its text, icon, hints and trigger from it.
    if (action)
        button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    bar->addWidget(button);
    CommandButtons << button;
    return button;
}

QToolButton *TdvAdminForm::AddCommandButton(QToolBar *bar, const char *name, const QString &caption,
                                            const QString &hint, int image)
{
    // The button is built through the action-less overload so that it still lands in
    // CommandButtons.
    QToolButton *button = AddCommandButton(bar, name, nullptr);
    button->setText(caption);
    button->setToolTip(hint);
    button->setStatusTip(hint);
    button->setIcon(TfrmMain::imgMain(image));
    return button;
}

QWidget *TdvAdminForm::LabelledBox(QWidget *parent, const QString &caption, QWidget *box)
{
    auto *panel = new QWidget(parent);
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(6, 0, 2, 0);
    row->setSpacing(4);
    // An empty caption gives no label, leaving the box alone inside the margins.
    if (!caption.isEmpty())
        row->addWidget(new QLabel(caption, panel));
    // The box is moved under the panel, so it is freed together with it.
    box->setParent(panel);
    row->addWidget(box);
    return panel;
}

QAction *TdvAdminForm::CreateAction(const char *name, const QString &caption, const QString &hint,
                                    int image)
{
    auto *action = new QAction(TfrmMain::imgMain(image), caption, this);
    action->setObjectName(QString::fromLatin1(name));
    action->setToolTip(hint);
    action->setStatusTip(hint);
    return action;
}

TdvSQLQuery *TdvAdminForm::CreateQuery(const char *name)
{
    auto *query = new TdvSQLQuery(this);
    query->setObjectName(QString::fromLatin1(name));
    return query;
}
