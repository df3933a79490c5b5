#include "dvtoolform.h"

#include "mainwin/fmain.h"
#include "mainwin/fobject.h"

#include "core/dsqlserver.h"
#include "core/dvglobals.h"
#include "core/dvregistry.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

TdvToolForm::TdvToolForm()
    : TdvForm(frmMain)
{}

TdvToolForm::~TdvToolForm()
{
    delete m_menu.data();
}

QString TdvToolForm::ConnectionCaption(const TfrmObject *browser)
{
    return browser ? browser->MakeConnCaption(QString(), QString(), true) : QString();
}

void TdvToolForm::FillConnections(QComboBox *combo, const QString &caption,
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

TfrmObject *TdvToolForm::SelectedConnection(const QComboBox *combo)
{
    const int index = combo->currentIndex();
    return index < 0 ? nullptr
                     : qobject_cast<TfrmObject *>(combo->itemData(index).value<QObject *>());
}

bool TdvToolForm::RefreshConnections(QComboBox *combo)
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

void TdvToolForm::SetCaptions(const QString &prefix)
{
    TfrmObject *browser = Browser();
    if (!browser)
        return;
    setWindowTitle(prefix + browser->MakeConnCaption(QString(), QString(), true));
    SetTaskCaption(browser->MakeConnCaption(QString(), QString(), false));
}

void TdvToolForm::PlaceInMainWindow(int clientWidth, int clientHeight)
{
    if (!frmMain)
        return;
    QMdiSubWindow *frame = frmMain->AddMdiChild(this);
    QStyle *style = frame->style();
    const int border = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, frame);
    const int title = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, frame);
    frame->resize(clientWidth + 2 * border, clientHeight + title + border);
}

void TdvToolForm::ShowInFront()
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

void TdvToolForm::Discard()
{
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
        delete frame;
    else
        delete this;
}

QWidget *TdvToolForm::Frame()
{
    return parentWidget() ? parentWidget() : this;
}

QString TdvToolForm::LayoutKey(const QString &key)
{
    return QStringLiteral("\\Software\\Korvane\\DVSR\\GUI\\") + key;
}

void TdvToolForm::LoadFrameSize()
{
    QWidget *frame = Frame();
    if (frame->isMaximized() || frame->isMinimized())
        return;
    const int width = AppRegistry->ReadIntegerDef(QStringLiteral("Width"), frame->width());
    const int height = AppRegistry->ReadIntegerDef(QStringLiteral("Height"), frame->height());
    frame->resize(width, height);
}

void TdvToolForm::SaveFrameSize()
{
    QWidget *frame = Frame();
    if (frame->isMaximized() || frame->isMinimized())
        return;
    AppRegistry->WriteInteger(QStringLiteral("Width"), frame->width());
    AppRegistry->WriteInteger(QStringLiteral("Height"), frame->height());
}

void TdvToolForm::LoadFrameLayout(const QString &key)
{
    if (!AppRegistry->OpenKey(LayoutKey(key), true))
        return;
    LoadFrameSize();
    AppRegistry->CloseKey();
}

void TdvToolForm::SaveFrameLayout(const QString &key)
{
    if (!AppRegistry->OpenKey(LayoutKey(key), true))
        return;
    SaveFrameSize();
    AppRegistry->CloseKey();
}

void TdvToolForm::MergeMenu(QMenu *menu)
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

void TdvToolForm::showEvent(QShowEvent *event)
{
    TdvForm::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    for (QToolButton *button : CommandButtons)
        button->setFixedWidth(78);
    FirstShow();
}

QToolBar *TdvToolForm::CreateCommandBar()
{
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tolCmd"));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->setIconSize(QSize(16, 16));
    return bar;
}

QToolButton *TdvToolForm::AddCommandButton(QToolBar *bar, const char *name, QAction *action)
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

QToolButton *TdvToolForm::AddCommandButton(QToolBar *bar, const char *name, const QString &caption,
                                           const QString &hint, int image)
{
    QToolButton *button = AddCommandButton(bar, name, nullptr);
    button->setText(caption);
    button->setToolTip(hint);
    button->setStatusTip(hint);
    button->setIcon(TfrmMain::imgMain(image));
    return button;
}

QWidget *TdvToolForm::LabelledBox(QWidget *parent, const QString &caption, QComboBox *combo)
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

TdvSQLQuery *TdvToolForm::CreateQuery(const char *name)
{
    auto *query = new TdvSQLQuery(this);
    query->setObjectName(QString::fromLatin1(name));
    return query;
}
