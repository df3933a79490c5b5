#include "dvprincipal.h"

#include "mainwin/fmain.h"
#include "mainwin/fobject.h"

#include "core/dsqlserver.h"
#include "core/dvglobals.h"
#include "core/dvoptions.h"
#include "core/dvregistry.h"

#include <QAction>
#include <QIODevice>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

void AppendUseLine(const TdvForm *form, const QString &database, QStringList &lines)
{
    TfrmObject *browser = form ? form->Browser() : nullptr;
    if (!browser)
        return;
    const QString use = browser->UseDatabaseSQL(database).trimmed();
    if (use.isEmpty())
        return;
    if (form->ScriptMode) {
        if (ScriptOption.Database == 1) {
            if (browser->DataModule && database.trimmed() == browser->DataModule->GetDataBase())
                return;
        } else if (ScriptOption.Database != 0) {
            return;
        }
    }
    lines << use << QStringLiteral("go");
}

void WriteScriptLines(QIODevice *stream, const QStringList &lines)
{
    if (!stream || lines.isEmpty())
        return;
    const QString crlf = QStringLiteral("\r\n");
    stream->write((lines.join(crlf) + crlf).toUtf8());
}

TdvPrincipalForm::TdvPrincipalForm(QObject *owner, const QString &layoutKey)
    : TdvForm(owner)
    , LayoutKey(layoutKey)
{
    m_updateTimer = new QTimer(this);
    m_updateTimer->setInterval(200);
    connect(m_updateTimer, &QTimer::timeout, this, [this] { UpdateActions(); });
}

TdvPrincipalForm::~TdvPrincipalForm()
{
    delete m_menu.data();
}

QAction *TdvPrincipalForm::CreateAction(const char *name, const QString &caption,
                                        const QString &hint, int image)
{
    auto *action = new QAction(TfrmMain::imgMain(image), caption, this);
    action->setObjectName(QString::fromLatin1(name));
    action->setToolTip(hint);
    action->setStatusTip(hint);
    return action;
}

QToolBar *TdvPrincipalForm::CreateCommandBar()
{
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tolCmd"));
    bar->setIconSize(QSize(16, 16));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->setMovable(false);
    return bar;
}

QToolButton *TdvPrincipalForm::AddCommandButton(QToolBar *bar, QAction *action)
{
    auto *button = new QToolButton(bar);
    button->setObjectName(QStringLiteral("btn") + action->objectName().mid(3));
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    bar->addWidget(button);
    CommandButtons << button;
    return button;
}

void TdvPrincipalForm::PlaceInMainWindow(int clientWidth, int clientHeight)
{
    if (!frmMain)
        return;
    QMdiSubWindow *frame = frmMain->AddMdiChild(this);
    QStyle *style = frame->style();
    const int border = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, frame);
    const int title = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, frame);
    frame->resize(clientWidth + 2 * border, clientHeight + title + border);
}

void TdvPrincipalForm::ShowInFront()
{
    m_updateTimer->start();
    UpdateActions();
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

void TdvPrincipalForm::Discard()
{
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
        delete frame;
    else
        delete this;
}

QWidget *TdvPrincipalForm::Frame()
{
    return parentWidget() ? parentWidget() : this;
}

void TdvPrincipalForm::LoadLayout()
{
    if (ScriptMode || !AppRegistry
        || !AppRegistry->OpenKey(QStringLiteral("\\Software\\Korvane\\DVSR\\GUI\\") + LayoutKey,
                                 true))
        return;
    QWidget *frame = Frame();
    if (!frame->isMaximized() && !frame->isMinimized())
        frame->resize(AppRegistry->ReadIntegerDef(QStringLiteral("Width"), frame->width()),
                      AppRegistry->ReadIntegerDef(QStringLiteral("Height"), frame->height()));
    AppRegistry->CloseKey();
}

void TdvPrincipalForm::SaveLayout()
{
    if (ScriptMode || !AppRegistry
        || !AppRegistry->OpenKey(QStringLiteral("\\Software\\Korvane\\DVSR\\GUI\\") + LayoutKey,
                                 true))
        return;
    QWidget *frame = Frame();
    if (!frame->isMaximized() && !frame->isMinimized()) {
        AppRegistry->WriteInteger(QStringLiteral("Width"), frame->width());
        AppRegistry->WriteInteger(QStringLiteral("Height"), frame->height());
    }
    AppRegistry->CloseKey();
}

void TdvPrincipalForm::MergeMenu(QMenu *menu)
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

void TdvPrincipalForm::showEvent(QShowEvent *event)
{
    TdvForm::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    for (QToolButton *button : CommandButtons)
        button->setFixedWidth(78);
}
