/*
 * Picks tables, views and synonyms of a SQL Server database for the browser window that owns the
 * dialog. Execute builds the picker, and Prepare sets the title, fills the database and owner
 * boxes from the browser and runs the first FillList. After that, a choice in either box, a kind
 * toggle or Return in the search box reruns FillList. FillList queries sysobjects with the current
 * owner as a parameter and filters the names on the client side. ChosenNames turns the selected
 * items into bracketed names, qualified by database and owner as far as those are set, and the
 * destructor writes the size, state and kind toggles back to the registry.
 */
#include "sqltools/ftablelist.h"

#include "core/dsqlserver.h"
#include "core/dvobjtype.h"
#include "core/dvglobals.h"
#include "core/dvregistry.h"
#include "core/dvtext.h"
#include "core/dvwaitcursor.h"
#include "mainwin/fmain.h"
#include "mainwin/fobject.h"

#include <QComboBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Registry key for the window state, size and the three kind toggles.
const QString kLayoutKey = QStringLiteral("\\Software\\Korvane\\DVSR\\GUI\\TABLELIST");

// Checkable buttons start checked and show only their icon; the other buttons show their text
// beside the icon.
QToolButton *ToolButton(QToolBar *bar, const QString &text, const QString &hint, int image,
                        bool checkable)
{
    auto *button = new QToolButton(bar);
    button->setText(text);
    button->setToolTip(hint);
    button->setIcon(TfrmMain::imgMain(image));
    button->setCheckable(checkable);
    button->setChecked(checkable);
    button->setAutoRaise(true);
    button->setToolButtonStyle(checkable ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    bar->addWidget(button);
    return button;
}
} // namespace

TfrmTableList::TfrmTableList(TfrmObject *browser)
    : QDialog(browser)
    , m_browser(browser)
{
    setObjectName(QStringLiteral("frmTableList"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    resize(320, 420);
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QToolBar(this);
    bar->setIconSize(QSize(16, 16));
    btnOk = ToolButton(bar, QStringLiteral("選択(&O)"), QStringLiteral("選択"), 28, false);
    btnExit = ToolButton(bar, QStringLiteral("終了(&X)"), QString(), 42, false);
    bar->addSeparator();
    btnTable = ToolButton(bar, QString(), QStringLiteral("テーブル表示"), 45, true);
    btnView = ToolButton(bar, QString(), QStringLiteral("ビュー表示"), 47, true);
    btnSynonym = ToolButton(bar, QString(), QStringLiteral("シノニム表示"), 60, true);
    layout->addWidget(bar);
    const auto row = [&](const QString &caption, QWidget *field) {
        auto *line = new QHBoxLayout;
        auto *label = new QLabel(caption, this);
        label->setMinimumWidth(80);
        line->addWidget(label);
        line->addWidget(field, 1);
        layout->addLayout(line);
    };
    cmbDatabase = new QComboBox(this);
    cmbDatabase->setMaxVisibleItems(20);
    cmbOwner = new QComboBox(this);
    cmbOwner->setMaxVisibleItems(20);
    txtFindTable = new QLineEdit(this);
    txtFindTable->installEventFilter(this);
    row(QStringLiteral("データベース"), cmbDatabase);
    row(QStringLiteral("所有者"), cmbOwner);
    row(QStringLiteral("検　索"), txtFindTable);
    lstTable = new QListWidget(this);
    lstTable->setObjectName(QStringLiteral("lstTable"));
    lstTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Sorting is on, so items appear by name whatever order the query returns.
    lstTable->setSortingEnabled(true);
    lstTable->setMinimumWidth(30);
    layout->addWidget(lstTable, 1);
    qryTable = new TdvSQLQuery(this);
    // The query runs on the browser's own connection, so it sees that connection's session state.
    qryTable->setConnection(browser->DataModule->Connection);

    connect(btnOk, &QToolButton::clicked, this, &QDialog::accept);
    connect(btnExit, &QToolButton::clicked, this, &QDialog::reject);
    connect(lstTable, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    // Each kind button passes itself, so KindClicked can check it again when it was the last one
    // on.
    for (QToolButton *kind : {btnTable, btnView, btnSynonym})
        connect(kind, &QToolButton::clicked, this, [this, kind] { KindClicked(kind); });
    // activated fires only on a user's choice, so the setCurrentIndex calls in Prepare do not
    // start extra queries.
    connect(cmbOwner, &QComboBox::activated, this, [this] { FillList(); });
    connect(cmbDatabase, &QComboBox::activated, this, [this] { FillList(); });
    connect(txtFindTable, &QLineEdit::returnPressed, this, [this] { FillList(); });
}

TfrmTableList::~TfrmTableList()
{
    // Runs on every close, accepted or cancelled, so the layout is always stored.
    SaveLayout();
}

void TfrmTableList::KindClicked(QToolButton *button)
{
    // Keeps at least one of the three kinds checked.
    if (!btnTable->isChecked() && !btnView->isChecked() && !btnSynonym->isChecked())
        button->setChecked(true);
    FillList();
}

void TfrmTableList::Prepare()
{
    TdmSQLServer *module = m_browser->DataModule;
    setWindowTitle(QStringLiteral("表の選択 - ") + m_browser->GetDefaultSchema()
                   + QStringLiteral(" @ ") + module->GetHostName() + QLatin1Char('.')
                   + module->GetDataBase());
    setWindowIcon(TfrmMain::imgMain(12));
    // Stored toggles are loaded before the version check, so an old server still overrides them.
    LoadLayout();
    // Servers below version 9 have no synonyms: the button is hidden and unchecked, and tables and
    // views are both forced on.
    if (m_browser->ServerVersion < 9) {
        btnSynonym->setChecked(false);
        btnSynonym->setVisible(false);
        if (!btnTable->isChecked() || !btnView->isChecked()) {
            btnTable->setChecked(true);
            btnView->setChecked(true);
        }
    }
    QStringList databases;
    m_browser->GetDatabaseList(databases);
    databases.sort(Qt::CaseInsensitive);
    cmbDatabase->addItems(databases);
    // A database missing from the list gives index -1, which leaves the box with no current item.
    cmbDatabase->setCurrentIndex(int(databases.indexOf(module->GetDataBase())));
    QStringList owners;
    m_browser->GetUserList(owners, module->GetDataBase(), m_browser->ServerVersion < 9);
    owners.sort(Qt::CaseInsensitive);
    cmbOwner->addItems(owners);
    cmbOwner->setCurrentIndex(int(owners.indexOf(m_browser->GetDefaultSchema())));
    FillList();
}

void TfrmTableList::FillList()
{
    TWaitCursor wait;
    // Updates are paused during the refill; finish closes the query and turns updates back on, on
    // both the normal and the exception path.
    lstTable->setUpdatesEnabled(false);
    lstTable->clear();
    auto finish = [this] {
        qryTable->close();
        lstTable->setUpdatesEnabled(true);
    };
    try {
        QString filter;
        // Each part starts with a comma, and mid(1) drops the first one: tables plus views give ",
        // 'U', 'S','V'", which becomes " 'U', 'S','V'".
        if (btnTable->isChecked())
            filter += QStringLiteral(", 'U', 'S'");
        if (btnView->isChecked())
            filter += QStringLiteral(",'V'");
        // Synonyms count only while their button is visible as well as checked.
        if (btnSynonym->isChecked() && btnSynonym->isVisible())
            filter += QStringLiteral(",'SN'");
        // With no kind checked, m_listSQL keeps the statement it held before.
        if (!filter.isEmpty())
            m_listSQL = m_browser->UseDatabaseSQL(cmbDatabase->currentText())
                        + QStringLiteral("select name, xtype from sysobjects where xtype in(")
                        + filter.mid(1) + QStringLiteral(") AND ")
                        + m_browser->ByVersion(9, QStringLiteral("schema_name(uid)"),
                                               QStringLiteral("user_name(uid)"))
                        + QStringLiteral(" = :OWNER collate database_default");
        qryTable->close();
        qryTable->setSQL(m_listSQL);
        qryTable->paramByName(QStringLiteral("OWNER")).setAsString(cmbOwner->currentText());
        qryTable->open();
        const QString search = txtFindTable->text();
        for (; !qryTable->eof(); qryTable->next()) {
            const QString name = qryTable->field(0).asString();
            // A blank search keeps every name; otherwise the match is a case-sensitive substring,
            // so "Ord" keeps "Orders" but drops "orders".
            if (!search.trimmed().isEmpty() && !name.contains(search, Qt::CaseSensitive))
                continue;
            // xtype is a fixed-width char column padded with blanks, so it is trimmed before
            // mapping; the resulting type picks the icon and is stored in the item.
            const int type = int(ObjectTypeOfXType(qryTable->field(1).asString().trimmed()));
            auto *item = new QListWidgetItem(TfrmMain::imgMain(type), name, lstTable);
            item->setData(Qt::UserRole, type);
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

QStringList TfrmTableList::ChosenNames() const
{
    QStringList names;
    const QString database = cmbDatabase->currentText();
    const QString owner = cmbOwner->currentText();
    for (int i = 0; i < lstTable->count(); ++i) {
        const QListWidgetItem *item = lstTable->item(i);
        if (!item->isSelected())
            continue;
        // Database and owner set gives [db].[owner].[name]; an empty owner gives just [name]; an
        // owner with no database gives [owner].[name].
        if (!database.isEmpty() && !owner.isEmpty())
            names << BracketName(database) + QLatin1Char('.') + BracketName(owner)
                         + QLatin1Char('.') + BracketName(item->text());
        else if (owner.isEmpty())
            names << BracketName(item->text());
        else
            names << BracketName(owner) + QLatin1Char('.') + BracketName(item->text());
    }
    return names;
}

void TfrmTableList::LoadLayout()
{
    if (!AppRegistry->OpenKey(kLayoutKey, true))
        return;
    const int state = AppRegistry->ReadIntegerDef(QStringLiteral("WindowState"), 0);
    // State 2 is what SaveLayout writes for maximized. Otherwise the window opens near the mouse
    // pointer, offset by one title-bar height, with the stored size and toggles. When maximized,
    // the toggles keep their checked defaults.
    if (state != 2) {
        const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight);
        move(QCursor::pos() - QPoint(caption, caption));
        resize(AppRegistry->ReadIntegerDef(QStringLiteral("Width"), width()),
               AppRegistry->ReadIntegerDef(QStringLiteral("Height"), height()));
        btnTable->setChecked(AppRegistry->ReadBoolDef(QStringLiteral("ShowTable"), true));
        btnView->setChecked(AppRegistry->ReadBoolDef(QStringLiteral("ShowView"), true));
        btnSynonym->setChecked(AppRegistry->ReadBoolDef(QStringLiteral("ShowSynonym"), true));
    } else {
        setWindowState(Qt::WindowMaximized);
    }
    AppRegistry->CloseKey();
}

void TfrmTableList::SaveLayout()
{
    if (!AppRegistry->OpenKey(kLayoutKey, true))
        return;
    const bool maximized = windowState() & Qt::WindowMaximized;
    AppRegistry->WriteInteger(QStringLiteral("WindowState"), maximized ? 2 : 0);
    // When maximized only the state is written, so the last normal size and toggles stay stored.
    if (!maximized) {
        AppRegistry->WriteInteger(QStringLiteral("Left"), x());
        AppRegistry->WriteInteger(QStringLiteral("Top"), y());
        AppRegistry->WriteInteger(QStringLiteral("Width"), width());
        AppRegistry->WriteInteger(QStringLiteral("Height"), height());
        AppRegistry->WriteInteger(QStringLiteral("TableWidth"), lstTable->width());
        AppRegistry->WriteBool(QStringLiteral("ShowTable"), btnTable->isChecked());
        AppRegistry->WriteBool(QStringLiteral("ShowView"), btnView->isChecked());
        AppRegistry->WriteBool(QStringLiteral("ShowSynonym"), btnSynonym->isChecked());
    }
    AppRegistry->CloseKey();
}

void TfrmTableList::Execute(TfrmObject *browser, QStringList &names)
{
    TfrmTableList picker(browser);
    picker.Prepare();
    if (picker.exec() != QDialog::Accepted)
        return;
    // The chosen names are appended to what the caller already holds; a cancel leaves the list
    // untouched.
    names << picker.ChosenNames();
}
