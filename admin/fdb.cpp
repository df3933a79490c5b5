// The database definition window: its controls, the opening and script-mode constructors, the
// lists it fills at opening, captions, layout and pages.
#include "fdb.h"

#include "dvstorage.h"

#include "tables/rgrant.h"

#include "mainwin/dvwaitcursor.h"
#include "mainwin/fmain.h"
#include "mainwin/fobject.h"

#include "controls/dvcontrols.h"
#include "controls/dvgrid.h"
#include "controls/dvhelp.h"
#include "controls/dvmemo.h"
#include "controls/dvmemomsg.h"
#include "core/dsqlserver.h"
#include "core/dvapplication.h"
#include "core/dvglobals.h"
#include "core/dvobjtype.h"
#include "core/dvoptions.h"
#include "core/dvregistry.h"
#include "core/dvscripttext.h"
#include "core/dvtext.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIODevice>
#include <QLabel>
#include <QLayout>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString CaptionPrefix = QStringLiteral("データベース - ");

// A bar whose items run left to right and continue on the next row where the width ends.
class TWrapLayout : public QLayout
{
public:
    // The contents margins and spacing of 2 set here are the same values Arrange reads back: it
    // subtracts the margins from the bar's rectangle and puts one spacing between items and
    // between rows.
    explicit TWrapLayout(QWidget *parent)
        : QLayout(parent)
    {
        setContentsMargins(2, 2, 2, 2);
        setSpacing(2);
    }
    ~TWrapLayout() override
    {
        // takeAt returns nullptr once the list is empty, which ends the loop. Deleting a
        // QLayoutItem does not delete the widget it holds; the widgets stay children of the bar.
        while (QLayoutItem *item = takeAt(0))
            delete item;
    }

    void addItem(QLayoutItem *item) override { m_items << item; }
    int count() const override { return int(m_items.size()); }
    // QList::value yields nullptr for an index out of range, and QLayout reads that nullptr from
    // itemAt as the end of the items.
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override
    {
        // Out-of-range indexes return nullptr instead of touching the list. The destructor's loop
        // depends on this to stop.
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    // No expanding direction: the bar never asks its parent layout for more space than its items
    // need.
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // Height for a given width comes from a dry run of Arrange that places nothing. The parent
    // layout can then make the bar exactly as tall as its wrapped rows; the zero height of the
    // rectangle is never read.
    int heightForWidth(int width) const override { return Arrange(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        // The base class stores the rectangle first; Arrange then places every visible item inside
        // it.
        Arrange(rect, true);
    }
    // The preferred size is the minimum size: the widest and tallest single item plus margins. So
    // the bar can shrink until each item sits on a row of its own.
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override
    {
        // Each dimension takes the largest item minimum separately. For example, items of 80x24
        // and 150x22 give 150x24, plus 2+2 on each side, so 154x28.
        QSize size;
        for (const QLayoutItem *item : m_items)
            size = size.expandedTo(item->minimumSize());
        const QMargins m = contentsMargins();
        return size + QSize(m.left() + m.right(), m.top() + m.bottom());
    }

private:
    // Example for a 130-wide rect at 0,0 with three 60x24 items: the area runs from x 2 to 127.
    // The first item goes at 2,2 and the second at 64,2. The third would end at 186, past 128, so
    // it wraps to 2,28 (2+24+2). The return value is 28+24-0+2 = 54.
    int Arrange(const QRect &rect, bool place) const
    {
        const QMargins m = contentsMargins();
        const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
        int x = area.x();
        int y = area.y();
        int line = 0;
        for (QLayoutItem *item : m_items) {
            // Hidden widgets report isEmpty, so they take neither width nor a place in the row.
            if (item->isEmpty())
                continue;
            const QSize hint = item->sizeHint();
            // The line > 0 test keeps the first item of every row where it is, even when it is
            // wider than the area. Without it, an oversized item would leave an empty row above
            // itself.
            if (x + hint.width() > area.right() + 1 && line > 0) {
                x = area.x();
                y += line + spacing();
                line = 0;
            }
            if (place)
                item->setGeometry(QRect(QPoint(x, y), hint));
            x += hint.width() + spacing();
            line = qMax(line, hint.height());
        }
        // y already includes the top margin because it started at area.y. Adding the last row's
        // height and the bottom margin gives the total height relative to the rect's top.
        return y + line - rect.y() + m.bottom();
    }

    // The layout owns these items; the destructor deletes them one by one through takeAt.
    QList<QLayoutItem *> m_items;
};

// The image index selects an icon from the main window's image list. The hint serves as both tool
// tip and status bar text.
QAction *Action(QObject *parent, const char *name, const QString &caption, const QString &hint,
                int image)
{
    auto *action = new QAction(TfrmMain::imgMain(image), caption, parent);
    action->setObjectName(QString::fromLatin1(name));
    action->setToolTip(hint);
    action->setStatusTip(hint);
    return action;
}

// A label before a control, on a panel of its own.
QWidget *LabelledPanel(QWidget *parent, const char *name, const QString &caption, QWidget *control)
{
    // The control is reparented into the panel together with its label. The wrap bar then moves
    // and wraps label and control as one item.
    auto *panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(name));
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(6, 0, 2, 0);
    row->setSpacing(4);
    row->addWidget(new QLabel(caption, panel));
    control->setParent(panel);
    row->addWidget(control);
    return panel;
}

TdvCheckBox *CheckBox(QWidget *parent, const char *name, const QString &caption)
{
    auto *box = new TdvCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

TdvRadioButton *RadioButton(QWidget *parent, const char *name, const QString &caption)
{
    auto *button = new TdvRadioButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

TdvNumEdit *NumEdit(QWidget *parent, const char *name)
{
    auto *edit = new TdvNumEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    // Number fields are 70 wide and right-aligned, the same for the growth percent, growth MB and
    // maximum size.
    edit->setFixedWidth(70);
    edit->setAlignment(Qt::AlignRight);
    return edit;
}

TdvComboBox *DropList(QWidget *parent, const char *name, int width)
{
    auto *combo = new TdvComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    // Not editable: the user can only pick from the list that FillLists or CreateControls fill.
    combo->setEditable(false);
    combo->setFixedWidth(width);
    return combo;
}

QToolButton *DeleteRowButton(QWidget *parent, const char *name)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(QStringLiteral("列の削除"));
    button->setToolTip(QStringLiteral("列の削除"));
    // Both delete-row buttons, the one for files and the one for filegroups, share this caption
    // and icon index 40.
    button->setIcon(TfrmMain::imgMain(40));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    return button;
}

// A server property of 1: its text, or the bytes of an integer as the client library hands
// over a sql_variant that is no text (least significant byte first).
bool PropertyIsOne(const QVariant &value)
{
    // A non-byte value matches only if its trimmed text is "1". For bytes, the first must be 1 and
    // all others zero. So {1,0,0,0} and {1} are one, {0,1} is not, and an empty array is not.
    if (value.typeId() != QMetaType::QByteArray)
        return value.toString().trimmed() == QLatin1String("1");
    const QByteArray bytes = value.toByteArray();
    if (bytes.isEmpty() || bytes.at(0) != 1)
        return false;
    return std::all_of(bytes.cbegin() + 1, bytes.cend(), [](char b) { return b == 0; });
}

// The owner of a database as the catalog names it; empty when it cannot be read.
QString ReadOwner(TfrmObject *browser, const QString &name)
{
    // The name goes in as the parameter NAME. Any Exception, for instance from missing rights on
    // the catalog, yields an empty owner, and the caption then starts with just ".name".
    try {
        TdvSQLQuery *query = browser->OpenQueryParams(
            QStringLiteral("select suser_sname(sid) from master.dbo.sysdatabases where name = "
                           ":NAME"),
            {name});
        // No row means no database of that name, which also gives an empty owner.
        const QString owner = query->eof() ? QString() : query->field(0).asString().trimmed();
        query->close();
        return owner;
    } catch (const Exception &) {
        return QString();
    }
}

} // namespace

// The folder picker is a static, replaceable function object. The default is Qt's directory
// dialog, which returns an empty string when the user cancels.
std::function<QString(QWidget *, const QString &, const QString &)> Tfrmdb::SelectFolder
    = [](QWidget *parent, const QString &caption, const QString &start) {
          return QFileDialog::getExistingDirectory(parent, caption, start);
      };

// --- Construction -------------------------------------------------------------------------------

Tfrmdb::Tfrmdb(TfrmObject *browser)
    : TdvForm(browser)
{
    // Only the controls and queries are built here; no data is read until Open or CreateScript
    // runs.
    CreateControls();
}

Tfrmdb *Tfrmdb::Create(TfrmObject *browser, int page, const QString &ownerName, const QString &name)
{
    // The page argument is accepted but not used; Open always shows the definition page.
    Q_UNUSED(page);
    // Without a browser or its data module there is nothing to query, so the opening ends with
    // EAbort.
    if (!browser || !browser->DataModule)
        throw EAbort();
    // A database opened without its owner (from the tree) shows the owner of the catalog.
    QString owner = ownerName;
    // The owner is looked up only when a name is given; a new database (empty name) keeps an empty
    // owner.
    if (owner.isEmpty() && !name.trimmed().isEmpty())
        owner = ReadOwner(browser, name);
    const TdmSQLServer *dm = browser->DataModule;
    // Example: owner "sa", database "Sales", host "SRV" and connection database "master" give
    // "データベース - sa.Sales @ SRV.master".
    const QString caption = CaptionPrefix + owner + u'.' + name + QStringLiteral(" @ ")
                            + dm->GetHostName() + u'.' + dm->GetDataBase();
    // The first lambda builds, places (640x500) and sets up a window under this caption. The
    // second loads the owner and name into the window.
    return OpenUnique<Tfrmdb>(
        caption,
        [browser, &caption] {
            auto *form = new Tfrmdb(browser);
            form->setWindowTitle(caption);
            form->PlaceInMainWindow(640, 500);
            form->Setup();
            return form;
        },
        [&owner, &name](Tfrmdb *form) { form->Open(owner, name); });
}

void Tfrmdb::Open(const QString &ownerName, const QString &name)
{
    // 2. Task bar and icon: the database's image whatever opened it; the type code stays
    // the database's for the services that take it.
    SetImageIndex(otDatabase);
    // The task button is created before the icon index 116 is applied.
    CreateTaskButton();
    UpdateIcon(116);
    // While m_loading is set, the owner-edit and source-edit handlers skip MarkChanged, and
    // pagObjectChange returns at once. Filling the controls below therefore does not count as a
    // user change.
    m_loading = true;
    // 3. Growth controls.
    chkAutoExt->setChecked(true);
    rdoExtMB->setChecked(true);
    rdoMaxUnlimited->setChecked(true);
    // 4. to 6. Owners, collations, full-text.
    FillLists(true);
    // OwnerName is set before the definition loads; ChangedIsNew builds the caption of an existing
    // database from it.
    OwnerName = ownerName;
    // 7. The setup folder.
    RootDir.clear();
    try {
        qryRootDir->close();
        // Parameter checking is turned off, so the batch text is sent as written.
        qryRootDir->setParamCheck(false);
        // xp_instance_regread reads the SQLPath value of the instance's Setup key into an output
        // variable; the final select returns it as one row.
        qryRootDir->setSQL(
            QStringLiteral("declare @SmoRoot nvarchar(512)\r\nexec master.dbo.xp_instance_regread "
                           "N'HKEY_LOCAL_MACHINE', N'SOFTWARE\\Microsoft\\MSSQLServer\\Setup', "
                           "N'SQLPath', @SmoRoot OUTPUT\r\nselect @SmoRoot"));
        qryRootDir->open();
        if (!qryRootDir->eof())
            RootDir = qryRootDir->field(0).asString().trimmed();
        qryRootDir->close();
    } catch (const Exception &) {
        // Without the right to read the server's registry the folder stays to be typed.
        qryRootDir->close();
    }
    // 8., 9. Defaults.
    SetGridDefaults();
    SetOptionDefaults();
    // 10.
    if (!ownerName.isEmpty())
        cmbUser->SetText(ownerName);
    txtName->setText(name);
    // Loading is over before the queries are prepared and the definition is loaded.
    m_loading = false;
    PrepareQueries();
    pagObject->setCurrentWidget(tabDefine);
    // An empty name means a database that is still to be created.
    SetIsNew(name.isEmpty());
    LoadDefinition(false);
}

// Builds the script without showing a window. The form lives on the stack, FillLists(false) leaves
// the collation unselected, and ScriptMode makes FillSource keep the lines without filling the
// editor.
void Tfrmdb::CreateScript(TfrmObject *browser, QIODevice *stream, const QString &name,
                          const QString &ownerName)
{
    if (!browser || !browser->DataModule)
        throw EAbort();
    QString owner = ownerName;
    if (owner.isEmpty() && !name.trimmed().isEmpty())
        owner = ReadOwner(browser, name);
    Tfrmdb form(browser);
    form.Setup();
    form.SetImageIndex(otDatabase);
    form.m_loading = true;
    form.FillLists(false);
    form.txtName->setText(name);
    if (!owner.isEmpty())
        form.cmbUser->SetText(owner);
    form.OwnerName = owner;
    form.m_loading = false;
    form.ScriptMode = true;
    // ScriptOption.Drop decides whether LoadDefinition produces the drop form of the script.
    form.LoadDefinition(ScriptOption.Drop);
    WriteScriptLines(form.m_scriptLines, stream);
    // Every call ends with EAbort, even after the lines are written, so the function never returns
    // normally; the stack form is destroyed as the exception leaves.
    throw EAbort();
}

void Tfrmdb::FillLists(bool selectServerCollation)
{
    TfrmObject *browser = Browser();
    TdmSQLServer *dm = browser->DataModule;
    // ServerVersion is kept for CompatibilityList, CompatibilityDefault and SetOptionDefaults.
    ServerVersion = dm->GetServerVersion();

    // Owners: the server's logins, sorted; the connection's login first shown.
    QStringList logins;
    // Logins whose names contain "##" are left out of the owner list.
    TdvSQLQuery *query = browser->OpenQuery(
        QStringLiteral("select loginname from master..syslogins where loginname not like'%##%' "));
    while (!query->eof()) {
        logins << query->field(0).asString().trimmed();
        query->next();
    }
    query->close();
    // Sorted without regard to case, so "admin" and "Backup" come before "sa".
    std::sort(logins.begin(), logins.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    cmbUser->clear();
    cmbUser->addItems(logins);
    // The owner defaults to the login of the connection.
    cmbUser->SetText(dm->GetUserName());

    // Collations.
    cmbSyogo->clear();
    // The first column of fn_helpcollations is the collation name; the list keeps the order the
    // server returns.
    query = browser->OpenQuery(QStringLiteral("select * from ::fn_helpcollations()"));
    QStringList collations;
    while (!query->eof()) {
        collations << query->field(0).asString().trimmed();
        query->next();
    }
    query->close();
    cmbSyogo->addItems(collations);
    if (selectServerCollation) {
        query = browser->OpenQuery(QStringLiteral("select serverproperty('collation')"));
        const QString server = query->eof() ? QString() : query->field(0).asString().trimmed();
        query->close();
        // indexOf gives -1 when the server's collation is missing from the list; qMax then falls
        // back to the first entry.
        cmbSyogo->setCurrentIndex(qMax(0, int(collations.indexOf(server))));
    }

    // Compatibility levels and recovery models.
    cmbGokan->clear();
    // Each entry keeps its level as item data, which CompatibilityLevel and
    // SelectCompatibilityLevel read back.
    for (const TCompatibilityEntry &entry : CompatibilityList(ServerVersion))
        cmbGokan->addItem(entry.Caption, entry.Level);
    cmbGokan->setCurrentIndex(CompatibilityDefault(ServerVersion));
    cmbBkMode->clear();
    // The recovery models are listed as full, bulk-logged and simple; index 0 is full.
    cmbBkMode->addItems({QStringLiteral("完全"), QStringLiteral("一括"), QStringLiteral("単純")});
    cmbBkMode->setCurrentIndex(0);

    // Full-text indexing only where the service is installed.
    query = browser->OpenQuery(QStringLiteral("select serverproperty('IsFullTextInstalled')"));
    // PropertyIsOne accepts the property both as text and as the byte form of an integer.
    const bool fullText = !query->eof() && PropertyIsOne(query->field(0).value());
    query->close();
    // Without full-text support the box stays visible but cannot be checked.
    chkFullTextIndex->setEnabled(fullText);
}

void Tfrmdb::SetGridDefaults()
{
    // Both default files point to the DATA folder under the setup path. For a setup path X, this
    // gives "X\DATA\".
    const QString folder = RootDir + QStringLiteral("\\DATA\\");
    // Four rows: the header, the data file, the log file and an empty row for a new file.
    grdFile->SetRowCount(4);
    // The nine cells follow the header: logical name, file type, filegroup, initial size, path,
    // file name, then the three hidden columns.
    grdFile->SetRows(1, {QString(), QStringLiteral("データ"), QStringLiteral("PRIMARY"), QString(),
                         folder, QString(), QStringLiteral("128"), QStringLiteral("1"),
                         QStringLiteral("-1")});
    grdFile->SetRows(2, {QStringLiteral("_log"), QStringLiteral("ログ"), QStringLiteral("適用なし"),
                         QString(), folder, QString(), QStringLiteral("10"), QStringLiteral("2"),
                         QStringLiteral("-1")});
    // The last row stays empty as the row where a new file is entered.
    grdFile->SetRows(3, {});
    // The first data row is focused, and ShowGrowth shows its growth settings.
    grdFile->FocusCell(0, 1);
    ShowGrowth(1);
    // Both delete buttons start disabled while the default rows are shown.
    btnFileDel->setEnabled(false);
    Btngrpdel->setEnabled(false);
    // Three rows: the header, PRIMARY with "1" in its file and default columns, and an empty row
    // for a new group.
    grdFileGroup->SetRowCount(3);
    grdFileGroup->SetRows(
        1, {QStringLiteral("PRIMARY"), QStringLiteral("1"), QString(), QStringLiteral("1")});
    grdFileGroup->SetRows(2, {});
    grdFileGroup->FocusCell(0, 1);
}

// With access unrestricted, both access radio buttons start disabled, with the owner choice
// preselected.
void Tfrmdb::SetOptionDefaults()
{
    ChkAccess->setChecked(false);
    radbtndbowner->setChecked(true);
    radbtndbowner->setEnabled(false);
    radbtnsingle->setEnabled(false);
    chkReadOnly->setChecked(false);
    cmbBkMode->setCurrentIndex(0);
    cmbGokan->setCurrentIndex(CompatibilityDefault(ServerVersion));
    chkAnsiNull->setChecked(false);
    chkTrigger->setChecked(false);
    chkAutoUpdate->setChecked(true);
    chkPageVerify->setChecked(true);
    chkAutoClose->setChecked(false);
    chkAutoShrink->setChecked(false);
    chkAutoCreate->setChecked(true);
    chkQuote->setChecked(false);
}

// --- Compatibility levels -----------------------------------------------------------------------

QString Tfrmdb::CompatibilityCaption(int level)
{
    // The table maps a level to a product caption. Level 100 gives "SQL Server 2008 (100)"; a
    // level missing from the table, such as 85, gives only "(85)".
    static const struct
    {
        int level;
        const char *product;
    } products[] = {{60, "SQL Server 6.0"},   {65, "SQL Server 6.5"},   {70, "SQL Server 7.0"},
                    {80, "SQL Server 2000"},  {90, "SQL Server 2005"},  {100, "SQL Server 2008"},
                    {110, "SQL Server 2012"}, {120, "SQL Server 2014"}, {130, "SQL Server 2016"},
                    {140, "SQL Server 2017"}, {150, "SQL Server 2019"}, {160, "SQL Server 2022"}};
    const QString number = QStringLiteral("(%1)").arg(level);
    for (const auto &product : products)
        if (product.level == level)
            return QString::fromLatin1(product.product) + u' ' + number;
    return number;
}

QList<Tfrmdb::TCompatibilityEntry> Tfrmdb::CompatibilityList(int serverVersion)
{
    // Version 8 offers 70 and 80, version 9 offers 70 to 90, and any other version offers 80, 90
    // and 100.
    QList<int> levels;
    if (serverVersion == 8)
        levels = {70, 80};
    else if (serverVersion == 9)
        levels = {70, 80, 90};
    else
        levels = {80, 90, 100};
    QList<TCompatibilityEntry> list;
    for (int level : levels)
        list << TCompatibilityEntry{CompatibilityCaption(level), level};
    return list;
}

int Tfrmdb::CompatibilityDefault(int serverVersion)
{
    // The default index picks the last entry of each list: 80 for version 8, 90 for version 9 and
    // 100 otherwise.
    return serverVersion == 8 ? 1 : 2;
}

int Tfrmdb::CompatibilityLevel() const
{
    // An empty combo has index -1, which gives level 0.
    return cmbGokan->currentIndex() < 0 ? 0 : cmbGokan->currentData().toInt();
}

void Tfrmdb::SelectCompatibilityLevel(int level)
{
    // A level missing from the list gets its own entry, inserted before the first larger level.
    // For the list 80, 90, 100, level 85 lands at index 1 and level 110 at the end.
    int index = cmbGokan->findData(level);
    if (index < 0) {
        // A level the list does not offer keeps an entry of its own, in level order.
        index = 0;
        while (index < cmbGokan->count() && cmbGokan->itemData(index).toInt() < level)
            ++index;
        cmbGokan->insertItem(index, CompatibilityCaption(level), level);
    }
    cmbGokan->setCurrentIndex(index);
}

// --- Controls -----------------------------------------------------------------------------------

void Tfrmdb::CreateControls()
{
    setObjectName(QStringLiteral("frmdb"));
    setWindowTitle(QStringLiteral("データベース - 新規"));
    // 10200 is the help context of this window.
    SetHelpContext(this, 10200);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    actCompile = Action(this, "actCompile", QStringLiteral("作成(&C)"),
                        QStringLiteral("データベースの定義を反映します。"), 15);
    actRefresh = Action(this, "actRefresh", QStringLiteral("戻す(&R)"),
                        QStringLiteral("変更を取り消して定義を読み直します。"), 16);
    actExit = Action(this, "actExit", QStringLiteral("終了(&X)"),
                     QStringLiteral("画面を閉じます。"), 42);

    // The tool bar wraps when the window is narrow.
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("tolCmd"));
    auto *wrap = new TWrapLayout(bar);
    // Each button takes its caption, icon and enabled state from its action, and is collected in
    // CommandButtons.
    const auto button = [&](const char *name, QAction *action) {
        auto *b = new QToolButton(bar);
        b->setObjectName(QString::fromLatin1(name));
        b->setDefaultAction(action);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(true);
        wrap->addWidget(b);
        CommandButtons << b;
        return b;
    };
    btnCompile = button("btnCompile", actCompile);
    btnRefresh = button("btnRefresh", actRefresh);
    btnExit = button("btnExit", actExit);
    cmbUser = new TdvComboBox(bar);
    cmbUser->setObjectName(QStringLiteral("cmbUser"));
    // The owner can be typed, but with NoInsert a typed name is never added to the list.
    cmbUser->setEditable(true);
    cmbUser->setInsertPolicy(QComboBox::NoInsert);
    cmbUser->setFixedWidth(150);
    pnlUser = LabelledPanel(bar, "pnlUser", QStringLiteral("所有者"), cmbUser);
    wrap->addWidget(pnlUser);
    txtName = new TdvStrEdit(bar);
    txtName->setObjectName(QStringLiteral("txtName"));
    txtName->setFixedWidth(160);
    pnlName = LabelledPanel(bar, "pnlName", QStringLiteral("名前"), txtName);
    wrap->addWidget(pnlName);
    tolCmd = bar;
    layout->addWidget(bar);

    // The pages are built in tab order; the source and grant pages start as plain widgets filled
    // right here.
    pagObject = new QTabWidget(this);
    pagObject->setObjectName(QStringLiteral("pagObject"));
    tabDefine = CreateGeneralPage();
    tabFileGrp = CreateFileGroupPage();
    taboption = CreateOptionsPage();
    tabSource = new QWidget(pagObject);
    tabSource->setObjectName(QStringLiteral("tabSource"));
    {
        auto *box = new QVBoxLayout(tabSource);
        box->setContentsMargins(2, 2, 2, 2);
        txtSource = new TdvMemo(tabSource);
        txtSource->setObjectName(QStringLiteral("txtSource"));
        box->addWidget(txtSource);
    }
    tabGrant = new QWidget(pagObject);
    tabGrant->setObjectName(QStringLiteral("tabGrant"));
    {
        auto *box = new QVBoxLayout(tabGrant);
        box->setContentsMargins(0, 0, 0, 0);
        // The grant frame is constructed with the form and then moved onto its tab page.
        fraGrant = new TfraGrant(this);
        fraGrant->setParent(tabGrant);
        box->addWidget(fraGrant);
    }
    // ChangedIsNew hides the source and grant tabs for a new database.
    pagObject->addTab(tabDefine, QStringLiteral("全般"));
    pagObject->addTab(tabFileGrp, QStringLiteral("ファイルグループ"));
    pagObject->addTab(taboption, QStringLiteral("オプション"));
    pagObject->addTab(tabSource, QStringLiteral("ソース"));
    pagObject->addTab(tabGrant, QStringLiteral("権限"));
    layout->addWidget(pagObject, 1);

    mnuDatabase = new QMenu(QStringLiteral("データベース(&O)"), this);
    mnuDatabase->setObjectName(QStringLiteral("mnuDatabase"));
    mnuDatabase->addAction(actCompile);
    // The menu holds only the compile action and is merged into the main window's menu.
    MergeMenu(mnuDatabase);

    qrySyogo = CreateQuery("qrySyogo");
    qryDataFile = CreateQuery("qryDataFile");
    qryfilegroup = CreateQuery("qryfilegroup");
    qryOption = CreateQuery("qryOption");
    qryRootDir = CreateQuery("qryRootDir");
    qrySQL = CreateQuery("qrySQL");

    // Closing goes through the frame, that is the surrounding subwindow, so the window's
    // closeEvent handles it.
    connect(actCompile, &QAction::triggered, this, [this] { Compile(this); });
    connect(actRefresh, &QAction::triggered, this, [this] { Reload(this); });
    connect(actExit, &QAction::triggered, this, [this] { Frame()->close(); });
    connect(txtName, &QLineEdit::textChanged, this, [this] { txtNameChange(); });
    // Owner edits count as changes only outside loading, so FillLists and Open can set the text
    // without marking the window.
    connect(cmbUser, &QComboBox::editTextChanged, this, [this] {
        if (!m_loading)
            MarkChanged();
    });
    connect(txtSource, &QsciScintilla::textChanged, this, [this] {
        if (!m_loading)
            MarkChanged();
    });
    connect(pagObject, &QTabWidget::currentChanged, this, [this] { pagObjectChange(); });
    // Compile follows the window's state.
    connect(this, &TdvForm::StateChanged, this, &Tfrmdb::actCompileUpdate);
}

QWidget *Tfrmdb::CreateGeneralPage()
{
    auto *page = new QWidget(pagObject);
    page->setObjectName(QStringLiteral("tabDefine"));
    auto *layout = new QVBoxLayout(page);

    auto *collation = new QHBoxLayout;
    collation->addWidget(new QLabel(QStringLiteral("照合順序："), page));
    cmbSyogo = DropList(page, "cmbSyogo", 280);
    collation->addWidget(cmbSyogo);
    collation->addStretch(1);
    layout->addLayout(collation);

    grpFile = new QGroupBox(QStringLiteral("ファイル"), page);
    grpFile->setObjectName(QStringLiteral("grpFile"));
    auto *files = new QVBoxLayout(grpFile);
    btnFileDel = DeleteRowButton(grpFile, "btnFileDel");
    files->addWidget(btnFileDel, 0, Qt::AlignLeft);

    grdFile = new TdvStringGrid(grpFile);
    grdFile->setObjectName(QStringLiteral("grdFile"));
    // Nine columns, of which only the first six are shown; columns 6 to 8 are hidden below.
    grdFile->SetColCount(9);
    grdFile->SetFixedCols(0);
    grdFile->SetFixedRows(1);
    grdFile->SetRowCount(4);
    grdFile->SetHeader({QStringLiteral("論理名"), QStringLiteral("ファイルの種類"),
                        QStringLiteral("ファイルグループ"), QStringLiteral("初期サイズ(MB)"),
                        QStringLiteral("パス"), QStringLiteral("ファイル名"), QStringLiteral(" "),
                        QStringLiteral(" "), QStringLiteral(" ")});
    // Widths are set only for the six visible columns.
    const int widths[] = {150, 150, 150, 150, 250, 100};
    for (int col = 0; col < 6; ++col)
        grdFile->SetColWidths(col, widths[col]);
    // Type and filegroup are picked from lists, and the path column has an ellipsis button handled
    // by grdFileEditButtonClick.
    const TdvGridEditStyle styles[] = {geSimple, gePickList, gePickList, geSimple, geEllipsis,
                                       geSimple, geSimple,   geSimple,   geSimple};
    for (int col = 0; col < 9; ++col)
        grdFile->SetColumnStyle(col, styles[col]);
    for (int col = 6; col < 9; ++col)
        grdFile->setColumnHidden(col, true);
    grdFile->SetOptions(goEditing | goTabs);
    grdFile->SetGridMode(geAccess);
    grdFile->OnSelectCell = [this](QObject *, int col, int row, bool &) {
        grdFileSelectCell(col, row);
    };
    grdFile->OnSetEditText = [this](QObject *, int col, int row, const QString &value) {
        grdFileSetEditText(col, row, value);
    };
    grdFile->OnGetPickListitems = [this](int col, int row, QStringList &items) {
        grdFileGetPickListItems(col, row, items);
    };
    grdFile->OnEditButtonClick = [this](QObject *) {
        grdFileEditButtonClick();
    };
    // Removing the filter before installing it keeps an editor that is shown again from getting it
    // twice.
    grdFile->OnShowEditor = [this](TdvStringGrid *, int, int, TdvInplaceEditor *editor) {
        // Whole megabytes only: the size column refuses the decimal point.
        editor->removeEventFilter(this);
        editor->installEventFilter(this);
    };
    // The grid itself is filtered too.
    grdFile->installEventFilter(this);
    files->addWidget(grdFile, 1);

    // The growth of the selected file row.
    auto *growth = new QHBoxLayout;
    chkAutoExt = CheckBox(grpFile, "chkAutoExt", QStringLiteral("自動拡張を有効にする"));
    growth->addWidget(chkAutoExt, 0, Qt::AlignTop);
    pnlAutoExt = new QWidget(grpFile);
    pnlAutoExt->setObjectName(QStringLiteral("pnlAutoExt"));
    auto *panel = new QHBoxLayout(pnlAutoExt);
    panel->setContentsMargins(0, 0, 0, 0);
    rdgrpExt = new QGroupBox(QStringLiteral("ファイル拡張"), pnlAutoExt);
    rdgrpExt->setObjectName(QStringLiteral("rdgrpExt"));
    {
        auto *grid = new QGridLayout(rdgrpExt);
        rdoExtPercent = RadioButton(rdgrpExt, "rdoExtPercent", QStringLiteral("比率(%)"));
        rdoExtMB = RadioButton(rdgrpExt, "rdoExtMB", QStringLiteral("MB単位"));
        txtPersentSize = NumEdit(rdgrpExt, "txtPersentSize");
        txtMbSize = NumEdit(rdgrpExt, "txtMbSize");
        grid->addWidget(rdoExtPercent, 0, 0);
        grid->addWidget(txtPersentSize, 0, 1);
        grid->addWidget(rdoExtMB, 1, 0);
        grid->addWidget(txtMbSize, 1, 1);
        // In each button group the ids are 0 for the first choice and 1 for the second, and only
        // one button of the group can be checked.
        auto *group = new QButtonGroup(rdgrpExt);
        group->addButton(rdoExtPercent, 0);
        group->addButton(rdoExtMB, 1);
        connect(group, &QButtonGroup::idClicked, this, [this] { rdgrpExtClick(); });
    }
    panel->addWidget(rdgrpExt);
    rdgrpfileMax = new QGroupBox(QStringLiteral("ファイルの最大サイズ"), pnlAutoExt);
    rdgrpfileMax->setObjectName(QStringLiteral("rdgrpfileMax"));
    {
        auto *grid = new QGridLayout(rdgrpfileMax);
        rdoMaxLimited
            = RadioButton(rdgrpfileMax, "rdoMaxLimited", QStringLiteral("ファイル拡張の制限(MB)"));
        rdoMaxUnlimited = RadioButton(rdgrpfileMax, "rdoMaxUnlimited",
                                      QStringLiteral("ファイルを無制限に拡張"));
        txtMaxsize = NumEdit(rdgrpfileMax, "txtMaxsize");
        grid->addWidget(rdoMaxLimited, 0, 0);
        grid->addWidget(txtMaxsize, 0, 1);
        grid->addWidget(rdoMaxUnlimited, 1, 0, 1, 2);
        auto *group = new QButtonGroup(rdgrpfileMax);
        group->addButton(rdoMaxLimited, 0);
        group->addButton(rdoMaxUnlimited, 1);
        connect(group, &QButtonGroup::idClicked, this, [this] { rdgrpfileMaxClick(); });
    }
    panel->addWidget(rdgrpfileMax);
    panel->addStretch(1);
    growth->addWidget(pnlAutoExt, 1);
    files->addLayout(growth);
    layout->addWidget(grpFile, 1);

    chkFullTextIndex
        = CheckBox(page, "chkFullTextIndex", QStringLiteral("フルテキストインデックスを使用する"));
    layout->addWidget(chkFullTextIndex);

    connect(btnFileDel, &QToolButton::clicked, this, &Tfrmdb::btnFileDelClick);
    connect(chkAutoExt, &QAbstractButton::clicked, this, &Tfrmdb::chkAutoExtClick);
    // textEdited fires only on user edits, so values set by code do not reach GrowthEditChange.
    for (TdvNumEdit *edit : {txtPersentSize, txtMbSize, txtMaxsize}) {
        connect(edit, &QLineEdit::textEdited, this, &Tfrmdb::GrowthEditChange);
        edit->installEventFilter(this);
    }
    // The event filter also watches the growth check box and radio buttons.
    for (QWidget *control : std::initializer_list<QWidget *>{chkAutoExt, rdoExtPercent, rdoExtMB,
                                                             rdoMaxLimited, rdoMaxUnlimited})
        control->installEventFilter(this);
    // activated fires only on a user's choice, so the setCurrentIndex calls in FillLists and Open
    // leave the window unchanged.
    connect(cmbSyogo, &QComboBox::activated, this, [this] { MarkChanged(); });
    connect(chkFullTextIndex, &QAbstractButton::clicked, this, [this] { MarkChanged(); });
    return page;
}

QWidget *Tfrmdb::CreateFileGroupPage()
{
    auto *page = new QWidget(pagObject);
    page->setObjectName(QStringLiteral("tabFileGrp"));
    auto *layout = new QVBoxLayout(page);
    Btngrpdel = DeleteRowButton(page, "Btngrpdel");
    layout->addWidget(Btngrpdel, 0, Qt::AlignLeft);
    grdFileGroup = new TdvStringGrid(page);
    grdFileGroup->setObjectName(QStringLiteral("grdFileGroup"));
    grdFileGroup->SetColCount(4);
    grdFileGroup->SetFixedCols(0);
    grdFileGroup->SetFixedRows(1);
    grdFileGroup->SetRowCount(3);
    grdFileGroup->SetHeader({QStringLiteral("名前"), QStringLiteral("ファイル"),
                             QStringLiteral("読み取り専用"), QStringLiteral("デフォルト")});
    for (int col = 0; col < 4; ++col)
        grdFileGroup->SetColWidths(col, 100);
    grdFileGroup->SetColumnStyle(0, geSimple);
    grdFileGroup->SetColumnStyle(1, geSimple);
    // The two flag columns, read-only and default, are edited as check boxes.
    grdFileGroup->SetColumnStyle(2, geCheckBox);
    grdFileGroup->SetColumnStyle(3, geCheckBox);
    grdFileGroup->SetOptions(goEditing | goTabs);
    grdFileGroup->SetGridMode(geAccess);
    grdFileGroup->OnSelectCell = [this](QObject *, int col, int row, bool &) {
        grdFileGroupSelectCell(col, row);
    };
    grdFileGroup->OnSetEditText = [this](QObject *, int col, int row, const QString &value) {
        grdFileGroupSetEditText(col, row, value);
    };
    layout->addWidget(grdFileGroup, 1);
    connect(Btngrpdel, &QToolButton::clicked, this, &Tfrmdb::BtngrpdelClick);
    return page;
}

QWidget *Tfrmdb::CreateOptionsPage()
{
    auto *page = new QWidget(pagObject);
    page->setObjectName(QStringLiteral("taboption"));
    auto *layout = new QVBoxLayout(page);

    chkReadOnly = CheckBox(page, "chkReadOnly", QStringLiteral("読み取り専用"));
    layout->addWidget(chkReadOnly);
    auto *recovery = new QHBoxLayout;
    recovery->addWidget(new QLabel(QStringLiteral("復旧モデル"), page));
    cmbBkMode = DropList(page, "cmbBkMode", 120);
    recovery->addWidget(cmbBkMode);
    recovery->addStretch(1);
    layout->addLayout(recovery);

    grpSetting = new QGroupBox(QStringLiteral("設定"), page);
    grpSetting->setObjectName(QStringLiteral("grpSetting"));
    {
        auto *grid = new QGridLayout(grpSetting);
        chkAnsiNull = CheckBox(grpSetting, "chkAnsiNull", QStringLiteral("ANSI NULL 規定値"));
        chkTrigger = CheckBox(grpSetting, "chkTrigger", QStringLiteral("再帰トリガ"));
        chkAutoUpdate = CheckBox(grpSetting, "chkAutoUpdate", QStringLiteral("統計の自動更新"));
        chkPageVerify = CheckBox(grpSetting, "chkPageVerify", QStringLiteral("破損ページの検出"));
        chkAutoShrink = CheckBox(grpSetting, "chkAutoShrink", QStringLiteral("自動圧縮"));
        chkAutoCreate = CheckBox(grpSetting, "chkAutoCreate", QStringLiteral("統計の自動作成"));
        chkAutoClose = CheckBox(grpSetting, "chkAutoClose", QStringLiteral("自動開始"));
        chkQuote = CheckBox(grpSetting, "chkQuote", QStringLiteral("引用符で囲まれた識別子を使用"));
        const TdvCheckBox *boxes[] = {chkAnsiNull,   chkTrigger,    chkAutoUpdate, chkPageVerify,
                                      chkAutoShrink, chkAutoCreate, chkAutoClose,  chkQuote};
        // The boxes are placed column by column: i%4 gives the row and i/4 the column, so the
        // first four fill column 0 and the rest fill column 1.
        for (int i = 0; i < 8; ++i)
            grid->addWidget(const_cast<TdvCheckBox *>(boxes[i]), i % 4, i / 4);
    }
    layout->addWidget(grpSetting);

    auto *level = new QHBoxLayout;
    level->addWidget(new QLabel(QStringLiteral("互換性レベル"), page));
    cmbGokan = DropList(page, "cmbGokan", 200);
    level->addWidget(cmbGokan);
    level->addStretch(1);
    layout->addLayout(level);

    ChkAccess = CheckBox(page, "ChkAccess", QStringLiteral("アクセスを制限する"));
    layout->addWidget(ChkAccess);
    auto *access = new QVBoxLayout;
    access->setContentsMargins(20, 0, 0, 0);
    radbtndbowner = RadioButton(page, "radbtndbowner",
                                QStringLiteral("dbowner、dbcreator、またはsysadminのメンバ"));
    radbtnsingle = RadioButton(page, "radbtnsingle", QStringLiteral("シングルユーザー"));
    access->addWidget(radbtndbowner);
    access->addWidget(radbtnsingle);
    layout->addLayout(access);
    layout->addStretch(1);

    // clicked is not emitted by setChecked, so SetOptionDefaults and the loading code do not mark
    // the window changed.
    for (TdvCheckBox *box : {chkReadOnly, chkAnsiNull, chkTrigger, chkAutoUpdate, chkPageVerify,
                             chkAutoShrink, chkAutoCreate, chkAutoClose, chkQuote})
        connect(box, &QAbstractButton::clicked, this, [this] { MarkChanged(); });
    for (TdvRadioButton *button : {radbtndbowner, radbtnsingle})
        connect(button, &QAbstractButton::clicked, this, [this] { MarkChanged(); });
    for (TdvComboBox *combo : {cmbBkMode, cmbGokan})
        connect(combo, &QComboBox::activated, this, [this] { MarkChanged(); });
    connect(ChkAccess, &QAbstractButton::clicked, this, &Tfrmdb::ChkAccessClick);
    return page;
}

// --- Window operations --------------------------------------------------------------------------

QString Tfrmdb::DatabaseName() const
{
    // The text is returned as typed, without trimming.
    return txtName->text();
}

bool Tfrmdb::IsCreateMode() const
{
    // The source tab is hidden exactly while the database is new (see ChangedIsNew), and that is
    // what this test reads.
    return !pagObject->isTabVisible(pagObject->indexOf(tabSource));
}

void Tfrmdb::ChangedIsNew()
{
    TfrmObject *browser = Browser();
    const bool existing = !IsNew();
    // A new database gets the caption "new", an editable name and the focus in its name field,
    // except in script mode, where no window is shown.
    if (!existing) {
        setWindowTitle(QStringLiteral("データベース - 新規"));
        SetTaskCaption(QStringLiteral("新規"));
        pnlName->setEnabled(true);
        if (!ScriptMode)
            txtName->setFocus();
    } else {
        // An existing database is titled with the connection caption that MakeConnCaption builds
        // from OwnerName and the name, and its name is locked.
        if (browser)
            setWindowTitle(CaptionPrefix
                           + browser->MakeConnCaption(OwnerName, DatabaseName(), true));
        SetTaskCaption(DatabaseName());
        pnlName->setEnabled(false);
    }
    pnlUser->setEnabled(true);
    // The source and grant pages exist only for a database that already exists.
    pagObject->setTabVisible(pagObject->indexOf(tabSource), existing);
    pagObject->setTabVisible(pagObject->indexOf(tabGrant), existing);
}

void Tfrmdb::LoadLayout()
{
    // Loading and saving use the same key, "DB".
    LoadFrameLayout(QStringLiteral("DB"));
}

void Tfrmdb::SaveLayout()
{
    SaveFrameLayout(QStringLiteral("DB"));
}

void Tfrmdb::FirstShow()
{
    // The compile button takes its state once the window first appears.
    actCompileUpdate();
}

void Tfrmdb::WMCodeAssist(TCodeAssistEvent *event)
{
    // Code assist works only in the source editor and runs through qrySQL.
    if (event->Editor == txtSource)
        RunCodeAssistFor(event, txtSource, qrySQL);
}

void Tfrmdb::actCompileUpdate()
{
    // On the source page, compiling stays possible even without changes, so the shown script can
    // be run as it is.
    actCompile->setEnabled(Changed() || pagObject->currentWidget() == tabSource);
}

void Tfrmdb::closeEvent(QCloseEvent *event)
{
    // A compile that fails from the close question keeps the window and its edit; the error
    // is shown as the event loop shows it.
    try {
        TdvForm::closeEvent(event);
    } catch (const std::exception &error) {
        event->ignore();
        ShowExceptionMessage(error);
    }
}

void Tfrmdb::pagObjectChange()
{
    // Page switches made while loading, such as the one in Open, neither build the script nor load
    // the grants.
    if (m_loading)
        return;
    QWidget *page = pagObject->currentWidget();
    if (page == tabSource) {
        // The create script is rebuilt from the current controls each time the source page is
        // shown.
        FillSource(false);
    } else if (page == tabGrant) {
        LoadGrantsLocked();
    }
    actCompileUpdate();
}

void Tfrmdb::FillSource(bool drop)
{
    QStringList lines;
    if (drop)
        MakeDropScript(lines);
    else
        MakeCreateScript(lines);
    // The lines are always kept; CreateScript writes them from here, because in script mode no
    // editor is filled.
    m_scriptLines = lines;
    if (ScriptMode)
        return;
    // The previous m_loading is saved and restored, so a call made during loading keeps it set,
    // and filling the editor never marks the window changed through textChanged.
    const bool loading = m_loading;
    m_loading = true;
    ShowScriptText(txtSource, lines);
    m_loading = loading;
}

void Tfrmdb::LoadGrantsLocked()
{
    // Painting is suspended while the grants load; the Unlock guard's destructor turns it back on,
    // even when LoadGrants throws.
    fraGrant->setUpdatesEnabled(false);
    struct Unlock
    {
        QWidget *frame;
        ~Unlock() { frame->setUpdatesEnabled(true); }
    } unlock{fraGrant};
    fraGrant->LoadGrants(DatabaseName(), QString(), QString());
}

QStringList Tfrmdb::SourceLines() const
{
    // The editor's whole text is split into script lines by SplitScriptLines.
    return SplitScriptLines({txtSource->text()});
}
