#include "dvform.h"

#include "dvmessages.h"
#include "fmain.h"
#include "fobject.h"

#include "controls/dvdisplay.h"
#include "controls/dvmemo.h"
#include "core/dsqlserver.h"
#include "core/dvmsgbox.h"
#include "core/dvoptions.h"
#include "core/dvtext.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QShortcut>
#include <QTabWidget>
#include <QToolButton>

TdvForm::TdvForm(QObject *owner)
    : QWidget(nullptr)
    , m_owner(owner)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    if (auto *browser = qobject_cast<TfrmObject *>(owner))
        browser->AddOwnedWindow(this);
    else if (auto *form = qobject_cast<TdvForm *>(owner))
        connect(form, &QObject::destroyed, this, [this] {
            if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
                delete frame;
            else
                delete this;
        });

    auto *previous = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp), this);
    previous->setContext(Qt::WidgetWithChildrenShortcut);
    connect(previous, &QShortcut::activated, this, [this] { SwitchPage(-1); });
    auto *next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown), this);
    next->setContext(Qt::WidgetWithChildrenShortcut);
    connect(next, &QShortcut::activated, this, [this] { SwitchPage(1); });

    connect(this, &QWidget::windowTitleChanged, this, [this](const QString &title) {
        if (m_taskButton)
            m_taskButton->setToolTip(title);
    });
    if (frmMain && frmMain->mdiArea)
        connect(frmMain->mdiArea, &QMdiArea::subWindowActivated, this,
                [this](QMdiSubWindow *frame) {
                    if (frame && frame->widget() == this)
                        Activate();
                });
}

TdvForm::~TdvForm()
{
    // The task-bar button goes with the window.
    if (frmMain && m_taskButton)
        frmMain->RemoveTaskButton(this);
}

void TdvForm::Setup()
{
    ScriptMode = false;
    PageControl = nullptr;
    InitControls();
    TfrmObject *browser = nullptr;
    if (auto *object = qobject_cast<TfrmObject *>(m_owner.data()))
        browser = object;
    else if (qobject_cast<TfrmMain *>(m_owner.data()))
        browser = frmMain ? frmMain->CurrentObjectForm() : nullptr;
    else if (auto *form = qobject_cast<TdvForm *>(m_owner.data()))
        browser = form->Browser();
    SetBrowser(browser);
    LoadLayout();
}

void TdvForm::SetBrowser(TfrmObject *browser)
{
    if (browser == m_browser)
        return;
    m_browser = browser;
    if (m_browser)
        BindQueries();
}

void TdvForm::BindQueries()
{
    if (!m_browser || !m_browser->DataModule)
        return;
    for (TdvSQLQuery *query : findChildren<TdvSQLQuery *>()) {
        query->close();
        query->setConnection(m_browser->DataModule->Connection);
    }
}

void TdvForm::InitControls()
{
    for (QWidget *child : findChildren<QWidget *>()) {
        // The SQL editor control takes the display options; plain text boxes keep their
        // own font.
        if (child->inherits("TdvMemo"))
            ApplyDisplaySettings(child);
        if (AppOption.UserLowerName
            && (qobject_cast<QLineEdit *>(child) || qobject_cast<QComboBox *>(child))
            && child->property("CharCase").isValid())
            child->setProperty("CharCase", 0);
        if (!PageControl)
            if (auto *pages = qobject_cast<QTabWidget *>(child))
                PageControl = pages;
    }
}

void TdvForm::SetImageIndex(uint8_t code)
{
    if (code == m_imageIndex)
        return;
    m_imageIndex = code;
    UpdateIcon(code);
}

void TdvForm::UpdateIcon(uint8_t code)
{
    setWindowIcon(TfrmMain::imgMain(code));
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
        frame->setWindowIcon(windowIcon());
    if (m_taskButton)
        m_taskButton->setIcon(TfrmMain::imgMain(code));
}

void TdvForm::SetIsNew(bool value)
{
    m_isNew = value;
    ChangedIsNew();
}

void TdvForm::CreateTaskButton()
{
    if (m_taskButton || !frmMain)
        return;
    m_taskButton = frmMain->AddTaskButton(this, QString(), m_imageIndex, windowTitle());
}

QString TdvForm::TaskCaptionText(const QString &text)
{
    if (AnsiByteLength(text) <= 12)
        return text;
    QString cut;
    int bytes = 0;
    for (QChar c : text) {
        if (bytes + AnsiCharBytes(c) > 12)
            break;
        bytes += AnsiCharBytes(c);
        cut += c;
    }
    return cut + QStringLiteral("…");
}

void TdvForm::SetTaskCaption(const QString &text)
{
    if (m_taskButton)
        m_taskButton->setText(TaskCaptionText(text));
}

void TdvForm::TaskButtonClick()
{
    if (frmMain)
        frmMain->ShowMdiChild(this);
    else
        show();
}

bool TdvForm::FormKeyDown(QKeyEvent *event)
{
    if (!(event->modifiers() & Qt::ControlModifier))
        return false;
    if (event->key() == Qt::Key_PageUp)
        SwitchPage(-1);
    else if (event->key() == Qt::Key_PageDown)
        SwitchPage(1);
    else
        return false;
    event->accept();
    return true;
}

void TdvForm::SwitchPage(int step)
{
    if (!PageControl || PageControl->count() <= 1)
        return;
    PageControl->setFocus();
    const int index = qBound(0, PageControl->currentIndex() + step, PageControl->count() - 1);
    PageControl->setCurrentIndex(index);
}

void TdvForm::keyPressEvent(QKeyEvent *event)
{
    if (!FormKeyDown(event))
        QWidget::keyPressEvent(event);
}

QString TdvForm::QualifySchemaFor(const QString &name, const QString &reference) const
{
    const auto qualified = [&] {
        return name.trimmed().isEmpty() ? QString() : BracketName(name) + u'.';
    };
    if (!ScriptMode)
        return qualified();
    switch (ScriptOption.Schema) {
    case 0:
        return qualified();
    case 1:
        if (m_browser && name.trimmed() == m_browser->GetDefaultSchema())
            return QString();
        return qualified();
    case 2:
        return name.trimmed() == reference.trimmed() ? QString() : qualified();
    default:
        return QString();
    }
}

QString TdvForm::QualifyDatabaseFor(const QString &name, const QString &reference) const
{
    const auto qualified = [&] {
        return name.trimmed().isEmpty() ? QString() : BracketName(name) + u'.';
    };
    if (!ScriptMode)
        return qualified();
    switch (ScriptOption.Database) {
    case 0:
        return qualified();
    case 1:
        if (m_browser && m_browser->DataModule
            && name.trimmed() == m_browser->DataModule->GetDataBase())
            return QString();
        return qualified();
    case 2:
        return name.trimmed() == reference.trimmed() ? QString() : qualified();
    default:
        return QString();
    }
}

bool TdvForm::CloseQuery()
{
    bool result = OnCloseQuery();
    if (m_changed) {
        const int answer
            = ShowMessageBox(QStringLiteral("情報が変更されています。コンパイルしますか？"),
                             MB_ICONQUESTION | MB_YESNOCANCEL);
        if (answer == IDCANCEL) {
            result = false;
        } else if (answer == IDYES) {
            Compile(this);
            if (m_changed)
                result = false;
        }
    }
    if (result)
        SaveLayout();
    return result;
}

void TdvForm::Activate()
{
    if (m_browser && m_browser->DataModule && frmMain) {
        TdmSQLServer *dm = m_browser->DataModule;
        const QString caption = dm->GetUserName().trimmed() + QStringLiteral(" @ ")
                                + dm->GetHostName().trimmed() + u'.' + dm->GetDataBase().trimmed();
        QComboBox *combo = frmMain->cmbDBName;
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(combo->findText(caption, Qt::MatchFixedString));
    }
    if (m_taskButton)
        m_taskButton->setChecked(true);
}

void TdvForm::DoClose()
{
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
        frame->deleteLater();
    else
        deleteLater();
}

void TdvForm::closeEvent(QCloseEvent *event)
{
    if (!CloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    DoClose();
}

bool TdvForm::event(QEvent *event)
{
    if (event->type() == WM_RELOAD) {
        Reload(this);
        return true;
    }
    if (event->type() == WM_DBCHANGE) {
        DBChange(this);
        return true;
    }
    if (event->type() == WM_CODEASSIST) {
        WMCodeAssist(static_cast<TCodeAssistEvent *>(event));
        return event->isAccepted();
    }
    return QWidget::event(event);
}

void TdvForm::RunCodeAssistFor(TCodeAssistEvent *event, TdvMemo *editor, TdvSQLQuery *query,
                               const QString &database)
{
    event->accept();
    if (!m_browser || !m_browser->DataModule)
        return;
    RunCodeAssist(editor, this, query, event->CaretY, event->CaretX, m_browser->ServerVersion,
                  m_browser->GetDefaultSchema(),
                  database.isEmpty() ? m_browser->DataModule->GetDataBase() : database);
}
