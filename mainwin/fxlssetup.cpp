/*
 * Provides the report-definition editor, a modal dialog with one tab per definition file. Each tab
 * shows a definition's type, name, form file, body start and row count, and output option. It also
 * shows three item grids: a header and two bodies. Loading a tab fills the fields under the
 * m_loading flag; edits made outside loading set Changed, and UpdateActions turns Changed and each
 * grid's cursor row into the enabled state of every command. Changing tabs, closing and refreshing
 * all check Changed first, so unsaved edits are either saved through CheckInput and SaveDefinition
 * or dropped on purpose. Tab switches made by the code set m_switching so that tabReportChange
 * ignores them, and Execute saves the window layout and rebuilds the main window's report menu
 * afterwards.
 */
#include "fxlssetup.h"

#include "dvcommands.h"
#include "dvreportdef.h"
#include "dvreportitems.h"
#include "dvworkbook.h"
#include "fmain.h"

#include "controls/dvcontrols.h"
#include "controls/dvgrid.h"
#include "controls/dvhelp.h"
#include "core/dvapplication.h"
#include "core/dvglobals.h"
#include "core/dvmsgbox.h"
#include "core/dvregistry.h"
#include "core/dvtext.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>
#include <functional>
#include <system_error>

namespace {

// Registry key under which LoadLayout and SaveLayout keep the window geometry and the grid column
// widths.
const QString LayoutKey = QStringLiteral("\\Software\\Korvane\\DVSR\\GUI\\XLSSETUP");
// Prefixes of the column-width values, one per section; column numbers are appended, giving names
// such as "HEADER0" or "BODY12".
const char *const GridKeys[3] = {"HEADER", "BODY1", "BODY2"};
// Column widths used by CreateSection and used as defaults when the registry has no stored width.
constexpr int DesignWidths[3] = {36, 36, 170};
const QString CRLF = QStringLiteral("\r\n");

// The items each type offers per section, by report-item row (in the table's order).
const QList<uint8_t> &AllowedRows(int type, int section)
{
    // Returned for unknown types, including -1 when no type is chosen, so the item drop lists stay
    // empty until a type is picked.
    static const QList<uint8_t> none;
    static const QList<uint8_t> objectHeader{4, 7, 8};
    static const QList<uint8_t> objectBody{5, 6, 7, 9, 10, 11};
    static const QList<uint8_t> tableHeader{7, 8, 11, 12, 14, 30, 31};
    static const QList<uint8_t> viewHeader{7, 8, 11, 30, 31, 32, 33};
    static const QList<uint8_t> definitionBody{5, 11, 36, 37, 38, 39, 40, 41, 42};
    static const QList<uint8_t> tableBody2{5, 43, 44};
    // Type 0 and type 2 offer nothing in the third section, and only type 1 has a second-body
    // list. The lists are function statics, so the returned references stay valid after the call.
    switch (type) {
    case 0:
        return section == 0 ? objectHeader : section == 1 ? objectBody : none;
    case 1:
        return section == 0 ? tableHeader : section == 1 ? definitionBody : tableBody2;
    case 2:
        return section == 0 ? viewHeader : section == 1 ? definitionBody : none;
    default:
        return none;
    }
}

// Runs a handler of the dialog: the silent abort ends it, any other error is shown.
void RunShowingErrors(const std::function<void()> &handler)
{
    // EAbort is thrown after a warning has already been shown (see CheckInput), so it is swallowed
    // here; any other std::exception goes to the shared error box.
    try {
        handler();
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        ShowExceptionMessage(e);
    }
}

// The main window's report menu, where the main window builds one from the files.
template<class T>
void RebuildReportMenuOf(T *main)
{
    // The check happens at compile time: if TfrmMain has no BuildReportMenu member, this compiles
    // to nothing.
    if constexpr (requires { main->BuildReportMenu(); })
        main->BuildReportMenu();
}

// Whether two paths name the same file on disk. The error_code overload of
// std::filesystem::equivalent returns false instead of throwing, so a missing file or a failed
// lookup counts as "not the same".
bool SameFile(const QString &a, const QString &b)
{
    std::error_code error;
    return std::filesystem::equivalent(QFile::encodeName(a).toStdString(),
                                       QFile::encodeName(b).toStdString(), error);
}

QIcon Picture(int index)
{
    return TfrmMain::imgMain(index);
}

} // namespace

// ---- Construction --------------------------------------------------------------------------

void TfrmXLSSetup::Execute()
{
    // The Finally guard deletes the dialog and rebuilds the report menu even when LoadLayout, the
    // modal run or SaveLayout throws.
    auto *dialog = new TfrmXLSSetup(frmMain);
    struct Finally
    {
        TfrmXLSSetup *dialog;
        ~Finally()
        {
            delete dialog;
            if (frmMain)
                RebuildReportMenuOf(frmMain);
        }
    } finally{dialog};
    dialog->LoadLayout();
    // A failure to read the definitions is shown, but the dialog still opens.
    RunShowingErrors([dialog] { dialog->LoadTabs(); });
    ExecModalDialog(*dialog);
    // The layout is stored after the modal loop returns, whether the dialog was accepted or
    // rejected.
    dialog->SaveLayout();
}

TfrmXLSSetup::TfrmXLSSetup(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmXLSSetup"));
    setWindowTitle(QStringLiteral("レポート定義"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint);
    setWindowIcon(Picture(44));
    SetHelpContext(this, 50500);
    CreateControls();
    resize(592, 426);
    // Centres the dialog on the main window; LoadLayout may move it again with stored coordinates.
    if (frmMain)
        move(frmMain->geometry().center() - rect().center());

    // The idle update of the commands' states.
    auto *idle = new QTimer(this);
    // Every 150 ms the commands' states are re-evaluated. This is how grid cursor moves reach the
    // row buttons, because no handler here watches the grid's current row.
    idle->setInterval(150);
    connect(idle, &QTimer::timeout, this, &TfrmXLSSetup::UpdateActions);
    idle->start();
    UpdateActions();
}

TfrmXLSSetup::~TfrmXLSSetup() = default;

QGroupBox *TfrmXLSSetup::CreateSection(int section, const QString &caption)
{
    static const char *const names[3] = {"Header", "Body1", "Body2"};
    const QString name = QString::fromLatin1(names[section]);
    auto *group = new QGroupBox(caption, pnlReport);
    group->setObjectName(QStringLiteral("grp") + name);
    auto *bar = new QToolBar(group);
    bar->setObjectName(QStringLiteral("tol") + name);
    bar->setIconSize(QSize(16, 16));
    // Builds one section tool-bar action; its object name joins "act", the section name and the
    // kind, for example "actBody1Up".
    const auto command = [&](const char *kind, const QString &text, int image) {
        QAction *action = bar->addAction(Picture(image), text);
        action->setObjectName(QStringLiteral("act") + name + QString::fromLatin1(kind));
        action->setToolTip(text);
        action->setStatusTip(text);
        return action;
    };
    actRowAdd[section] = command("Add", QStringLiteral("追加"), 39);
    actRowDelete[section] = command("Delete", QStringLiteral("削除"), 40);
    actRowUp[section] = command("Up", QStringLiteral("上に移動"), 35);
    actRowDown[section] = command("Down", QStringLiteral("下に移動"), 36);
    // Each row command runs through RunShowingErrors, so an exception thrown by a row operation is
    // shown instead of escaping the Qt slot.
    SetCommandHandler(actRowAdd[section],
                      [this, section] { RunShowingErrors([=, this] { RowAdd(section); }); });
    SetCommandHandler(actRowDelete[section],
                      [this, section] { RunShowingErrors([=, this] { RowDelete(section); }); });
    SetCommandHandler(actRowUp[section],
                      [this, section] { RunShowingErrors([=, this] { RowUp(section); }); });
    SetCommandHandler(actRowDown[section],
                      [this, section] { RunShowingErrors([=, this] { RowDown(section); }); });

    auto *grid = new TdvStringGrid(group);
    grid->setObjectName(section == 0 ? QStringLiteral("grdHeaderCol")
                                     : QStringLiteral("grdBodyCol%1").arg(section));
    grid->SetColCount(3);
    // Row 0 is the fixed caption row and row 1 the blank entry row; every grid keeps one empty row
    // at its end.
    grid->SetRowCount(2);
    grid->SetFixedCols(0);
    grid->SetFixedRows(1);
    grid->SetHeader({QStringLiteral("行"), QStringLiteral("桁"), QStringLiteral("表示項目")});
    for (int col = 0; col < 3; ++col)
        grid->SetColWidths(col, DesignWidths[col]);
    grid->SetOptions(goEditing | goAlwaysShowEditor | goTabs);
    // The item column's drop list is built again each time it opens, so it follows the currently
    // selected type.
    grid->OnGetPickListitems = [this, section](int, int, QStringList &items) {
        items = AllowedItems(section);
    };
    grid->OnSetEditText = [this, grid](QObject *, int, int row, const QString &value) {
        if (m_loading)
            return;
        // Typing anything into the trailing blank row appends a new one. For example, with 3 rows,
        // entering text in row 2 makes 4 rows, so an empty entry row always stays last.
        if (row == grid->RowCount() - 1 && !value.isEmpty())
            grid->SetRowCount(grid->RowCount() + 1);
        SetChanged();
    };

    auto *layout = new QVBoxLayout(group);
    layout->setContentsMargins(4, 2, 4, 4);
    layout->setSpacing(2);
    layout->addWidget(bar);
    layout->addWidget(grid, 1);
    (section == 0 ? grdHeaderCol : section == 1 ? grdBodyCol1 : grdBodyCol2) = grid;
    return group;
}

void TfrmXLSSetup::CreateControls()
{
    tolMain = new QToolBar(this);
    tolMain->setObjectName(QStringLiteral("tolMain"));
    tolMain->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tolMain->setIconSize(QSize(16, 16));
    const auto command = [this](const char *name, const QString &caption, const QString &hint,
                                int image, void (TfrmXLSSetup::*handler)()) {
        QAction *action = tolMain->addAction(Picture(image), caption);
        action->setObjectName(QString::fromLatin1(name));
        action->setToolTip(hint);
        action->setStatusTip(hint);
        // Every main command except Exit is wrapped, so its errors and the silent abort from
        // CheckInput end at the dialog.
        SetCommandHandler(
            action, [this, handler] { RunShowingErrors([this, handler] { (this->*handler)(); }); });
        return action;
    };
    actOk = command("actOk", QStringLiteral("登録(&C)"),
                    QStringLiteral("レポート定義を登録します。"), 15, &TfrmXLSSetup::actOkExecute);
    actAdd = command("actAdd", QStringLiteral("追加(&A)"), QStringLiteral("レポートを追加します。"),
                     39, &TfrmXLSSetup::actAddExecute);
    actDelete = command("actDelete", QStringLiteral("削除(&D)"),
                        QStringLiteral("選択中のレポートを削除します。"), 40,
                        &TfrmXLSSetup::actDeleteExecute);
    actRefresh
        = command("actRefresh", QStringLiteral("戻す(&R)"),
                  QStringLiteral("編集前の状態に戻します。"), 16, &TfrmXLSSetup::actRefreshExecute);
    actExit = tolMain->addAction(Picture(42), QStringLiteral("終了(&X)"));
    actExit->setObjectName(QStringLiteral("actExit"));
    actExit->setToolTip(QStringLiteral("編集を中断し画面を閉じます。"));
    actExit->setStatusTip(actExit->toolTip());
    // Exit goes through reject, so it passes the same unsaved-changes question as the close
    // button.
    SetCommandHandler(actExit, [this] { reject(); });
    for (QAction *action : tolMain->actions())
        if (QWidget *button = tolMain->widgetForAction(action))
            button->setMinimumWidth(78);

    tabReport = new QTabBar(this);
    tabReport->setObjectName(QStringLiteral("tabReport"));
    tabReport->setExpanding(false);
    tabReport->setDocumentMode(true);
    // Also fires for the code's own tab changes; tabReportChange ignores them while m_switching is
    // set.
    connect(tabReport, &QTabBar::currentChanged, this,
            [this](int index) { RunShowingErrors([this, index] { tabReportChange(index); }); });

    pnlReport = new QWidget(this);
    pnlReport->setObjectName(QStringLiteral("pnlReport"));

    cmbDataType = new TdvComboBox(pnlReport);
    cmbDataType->setObjectName(QStringLiteral("cmbDataType"));
    cmbDataType->setEditable(false);
    connect(cmbDataType, &QComboBox::activated, this,
            [this] { RunShowingErrors([this] { cmbDataTypeSelect(); }); });
    txtName = new TdvStrEdit(pnlReport);
    txtName->setObjectName(QStringLiteral("txtName"));
    txtXlsFile = new TdvStrEdit(pnlReport);
    txtXlsFile->setObjectName(QStringLiteral("txtXlsFile"));
    btnXLSFile = new QToolButton(pnlReport);
    btnXLSFile->setObjectName(QStringLiteral("btnXLSFile"));
    btnXLSFile->setText(QStringLiteral("..."));
    connect(btnXLSFile, &QToolButton::clicked, this,
            [this] { RunShowingErrors([this] { btnXLSFileClick(); }); });
    txtBodyTop = new TdvNumEdit(pnlReport);
    txtBodyTop->setObjectName(QStringLiteral("txtBodyTop"));
    txtBodyCount = new TdvNumEdit(pnlReport);
    txtBodyCount->setObjectName(QStringLiteral("txtBodyCount"));
    // TdvNumEdit is used through the TdvStrEdit signal here. Text set by LoadDefinition happens
    // with m_loading set, so only user edits mark the definition changed.
    for (TdvStrEdit *edit : {txtName, txtXlsFile, static_cast<TdvStrEdit *>(txtBodyTop),
                             static_cast<TdvStrEdit *>(txtBodyCount)})
        connect(edit, &QLineEdit::textChanged, this, [this] {
            if (!m_loading)
                SetChanged();
        });
    txtBodyTop->setMaximumWidth(70);
    txtBodyCount->setMaximumWidth(70);

    rdoOutputType = new QGroupBox(QStringLiteral(" 複数データ出力時 "), pnlReport);
    rdoOutputType->setObjectName(QStringLiteral("rdoOutputType"));
    rdoOutputFile = new TdvRadioButton(QStringLiteral("別ファイル"), rdoOutputType);
    rdoOutputFile->setObjectName(QStringLiteral("rdoOutputFile"));
    rdoOutputSheet = new TdvRadioButton(QStringLiteral("別シート"), rdoOutputType);
    rdoOutputSheet->setObjectName(QStringLiteral("rdoOutputSheet"));
    grpOutputType = new QButtonGroup(this);
    grpOutputType->addButton(rdoOutputFile, 0);
    grpOutputType->addButton(rdoOutputSheet, 1);
    // Picking either output radio marks the definition changed, except during loading.
    connect(grpOutputType, &QButtonGroup::idClicked, this, [this] {
        if (!m_loading)
            SetChanged();
    });
    auto *radios = new QHBoxLayout(rdoOutputType);
    radios->setContentsMargins(8, 2, 8, 4);
    radios->addWidget(rdoOutputFile);
    radios->addWidget(rdoOutputSheet);

    const auto label = [this](const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text, pnlReport);
        l->setBuddy(buddy);
        return l;
    };
    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(6);
    fields->setVerticalSpacing(4);
    fields->addWidget(label(QStringLiteral("定義タイプ"), cmbDataType), 0, 0);
    fields->addWidget(cmbDataType, 0, 1);
    fields->addWidget(label(QStringLiteral("Excel定義名"), txtName), 0, 2);
    fields->addWidget(txtName, 0, 3, 1, 2);
    fields->addWidget(label(QStringLiteral("フォームファイル"), txtXlsFile), 1, 0);
    fields->addWidget(txtXlsFile, 1, 1, 1, 3);
    fields->addWidget(btnXLSFile, 1, 4);
    auto *numbers = new QHBoxLayout;
    numbers->addWidget(label(QStringLiteral("明細開始位置"), txtBodyTop));
    numbers->addWidget(txtBodyTop);
    numbers->addSpacing(12);
    numbers->addWidget(label(QStringLiteral("明細行数"), txtBodyCount));
    numbers->addWidget(txtBodyCount);
    numbers->addStretch(1);
    fields->addLayout(numbers, 2, 0, 1, 3);
    fields->addWidget(rdoOutputType, 2, 3, 1, 2);
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(3, 1);

    grpHeader = CreateSection(0, QStringLiteral("見出部"));
    pnlBody = new QWidget(pnlReport);
    pnlBody->setObjectName(QStringLiteral("pnlBody"));
    grpBody1 = CreateSection(1, QStringLiteral("明細部1"));
    grpBody2 = CreateSection(2, QStringLiteral("明細部2"));
    // The two body groups are reparented into pnlBody so that they stack vertically beside the
    // header.
    grpBody1->setParent(pnlBody);
    grpBody2->setParent(pnlBody);
    auto *bodies = new QVBoxLayout(pnlBody);
    bodies->setContentsMargins(0, 0, 0, 0);
    bodies->addWidget(grpBody1, 1);
    bodies->addWidget(grpBody2, 1);
    // The header takes half of the width, the first body half of the bodies' height.
    auto *sections = new QHBoxLayout;
    sections->addWidget(grpHeader, 1);
    sections->addWidget(pnlBody, 1);

    auto *page = new QVBoxLayout(pnlReport);
    page->setContentsMargins(6, 6, 6, 6);
    page->addLayout(fields);
    page->addLayout(sections, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tolMain);
    layout->addWidget(tabReport);
    layout->addWidget(pnlReport, 1);

    // The type combo lists the captions of report-item rows 0 to 2. Index -1 means no type is
    // chosen, which SelectedType reports as -1.
    cmbDataType->addItems({ReportItems[0].Caption, ReportItems[1].Caption, ReportItems[2].Caption});
    cmbDataType->setCurrentIndex(-1);
    for (TdvStringGrid *grid : {grdHeaderCol, grdBodyCol1, grdBodyCol2}) {
        // The item column becomes a drop list fed by OnGetPickListitems.
        grid->SetColumnStyle(2, geDropList);
        grid->SetGridMode(geAccess);
    }

    // Ctrl+PageUp and Ctrl+PageDown move between the tabs.
    const auto moveTab = [this](int step) {
        if (tabReport->count() == 0)
            return;
        tabReport->setFocus();
        // The new index is clamped, so Ctrl+PageUp on the first tab or Ctrl+PageDown on the last
        // leaves the tab unchanged.
        tabReport->setCurrentIndex(
            qBound(0, tabReport->currentIndex() + step, tabReport->count() - 1));
    };
    auto *previous = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp), this);
    connect(previous, &QShortcut::activated, this, [moveTab] { moveTab(-1); });
    auto *next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown), this);
    connect(next, &QShortcut::activated, this, [moveTab] { moveTab(1); });
}

void TfrmXLSSetup::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Refreshes the commands' states once the dialog is visible, without waiting for the first
    // timer tick.
    UpdateActions();
}

// ---- State ---------------------------------------------------------------------------------

TdvStringGrid *TfrmXLSSetup::Grid(int section) const
{
    // Any section other than 0 or 1 maps to the second body grid.
    return section == 0 ? grdHeaderCol : section == 1 ? grdBodyCol1 : grdBodyCol2;
}

int TfrmXLSSetup::SelectedType() const
{
    const int index = cmbDataType->currentIndex();
    if (index < 0)
        return -1;
    // Returns the report-item row found for the combo's current caption; this value drives
    // AllowedRows and is saved as the definition's type.
    return FindReportItem(cmbDataType->currentText(), 0);
}

QStringList TfrmXLSSetup::AllowedItems(int section) const
{
    QStringList captions;
    // Converts the allowed item rows into their captions, keeping the table's order.
    for (uint8_t row : AllowedRows(SelectedType(), section))
        captions << ReportItems[row].Caption;
    return captions;
}

void TfrmXLSSetup::SetChanged()
{
    Changed = true;
    UpdateActions();
}

void TfrmXLSSetup::UpdateActions()
{
    const bool selected = tabReport->currentIndex() >= 0;
    actOk->setEnabled(Changed);
    actAdd->setEnabled(!Changed);
    actDelete->setEnabled(selected && !Changed);
    actRefresh->setEnabled(Changed);
    for (int section = 0; section < 3; ++section) {
        const TdvStringGrid *grid = Grid(section);
        const int r = grid->Row();
        const int n = grid->RowCount();
        // Row 0 is the caption row and row n-1 the blank entry row. With n = 4 and r = 1, Add,
        // Delete and Down are enabled but Up is not. With r = 2, Up is enabled and Down is not.
        // With r = 3, every row command is off.
        actRowAdd[section]->setEnabled(r < n - 1);
        actRowDelete[section]->setEnabled(r < n - 1);
        actRowUp[section]->setEnabled(1 < r && r < n - 1);
        actRowDown[section]->setEnabled(r < n - 2);
    }
}

void TfrmXLSSetup::ClearGrids()
{
    for (int section = 0; section < 3; ++section) {
        TdvStringGrid *grid = Grid(section);
        // The grid keeps only the caption row and one emptied entry row.
        grid->Clear();
        grid->SetRowCount(2);
        for (int col = 0; col < 3; ++col)
            grid->SetCells(col, 1, QString());
    }
}

// ---- Tabs and loading ----------------------------------------------------------------------

void TfrmXLSSetup::LoadTabs()
{
    // Rebuilding the tab bar changes the current index several times; m_switching keeps each of
    // those changes from reaching tabReportChange.
    m_switching = true;
    while (tabReport->count() > 0)
        tabReport->removeTab(tabReport->count() - 1);
    for (const QString &name : ReportDefinitionNames())
        tabReport->addTab(name);
    // After every rebuild the first tab is shown. With no definition files, the index stays -1 and
    // LoadDefinition shows an empty form.
    if (tabReport->count() > 0)
        tabReport->setCurrentIndex(0);
    m_shownTab = tabReport->currentIndex();
    m_switching = false;
    // The definition is loaded explicitly, because the guarded index changes above did not trigger
    // a load.
    LoadDefinition();
}

void TfrmXLSSetup::ProposeName()
{
    const QString caption = cmbDataType->currentText();
    // Runs only while a type is chosen and the name field is still empty. It tries the caption
    // itself, then the caption followed by 1, 2 and so on, and stops at the first one that no tab
    // uses, ignoring case. With tabs "Foo" and "foo1" it proposes "Foo2".
    for (int n = 0; !caption.isEmpty() && txtName->text().isEmpty(); ++n) {
        const QString proposal = n == 0 ? caption : caption + QString::number(n);
        bool taken = false;
        for (int i = 0; i < tabReport->count() && !taken; ++i)
            taken = tabReport->tabText(i).compare(proposal, Qt::CaseInsensitive) == 0;
        if (!taken)
            txtName->setText(proposal);
    }
}

void TfrmXLSSetup::cmbDataTypeSelect()
{
    // Returns when the combo's value equals the value stored by the last SaveValue, so choosing
    // the same type again does not clear the grids.
    if (!cmbDataType->IsChanged())
        return;
    SetChanged();
    const bool loading = m_loading;
    // The previous m_loading value is restored instead of cleared, so a call made from
    // LoadDefinition stays in loading mode.
    m_loading = true;
    ClearGrids();
    m_loading = loading;
    // Stores the new type as the comparison value for the next IsChanged.
    cmbDataType->SaveValue();
    ProposeName();
    const int type = SelectedType();
    // The output option is enabled only for types 1 and 2.
    rdoOutputType->setEnabled(type == 1 || type == 2);
}

void TfrmXLSSetup::LoadDefinition()
{
    // Whatever path this method takes, including the early return and exceptions, the guard clears
    // m_loading and refreshes the commands' states.
    struct Loading
    {
        TfrmXLSSetup *dialog;
        ~Loading()
        {
            dialog->m_loading = false;
            dialog->UpdateActions();
        }
    } loading{this};
    m_loading = true;
    txtName->clear();
    txtXlsFile->clear();
    txtBodyTop->setText(QStringLiteral("0"));
    txtBodyCount->setText(QStringLiteral("0"));
    rdoOutputFile->setChecked(true);
    cmbDataType->setCurrentIndex(-1);
    // Runs the type reset, which calls SetChanged; that is why Changed is set back to false below.
    cmbDataTypeSelect();
    ClearGrids();
    rdoOutputType->setEnabled(false);
    // Records the empty name as the saved value, so a new, unnamed definition has no old file for
    // SaveDefinition to replace or remove.
    txtName->SaveValue();
    Changed = false;

    const int tab = tabReport->currentIndex();
    const QString name = tab >= 0 ? tabReport->tabText(tab) : QString();
    // An empty tab name, either no tab or a tab just added by actAddExecute, leaves the cleared
    // form.
    if (name.isEmpty())
        return;
    const QList<TReportDefSection> sections = ReadReportDefinition(ReportDefinitionPath(name));
    // Each section read from the file sets the fields again, and each section's items are added to
    // the grids.
    for (const TReportDefSection &section : sections) {
        txtName->setText(name);
        txtXlsFile->setText(section.XlsFile);
        txtBodyTop->setText(QString::number(LenientInteger(section.BodyTop)));
        txtBodyCount->setText(QString::number(LenientInteger(section.BodyCount)));
        const int output = LenientInteger(section.OutputType);
        // An output value with no matching radio button leaves the file option that was checked
        // during the reset.
        if (QAbstractButton *button = grpOutputType->button(output))
            button->setChecked(true);
        cmbDataType->setCurrentIndex(cmbDataType->findText(ReportItems[section.TypeRow()].Caption));
        // Selecting the file's type clears the grids, and only then are this section's items
        // inserted.
        cmbDataTypeSelect();
        const QList<TReportDefItem> *items[3] = {&section.Header, &section.Body, &section.Body2};
        for (int s = 0; s < 3; ++s) {
            TdvStringGrid *grid = Grid(s);
            for (const TReportDefItem &item : *items[s]) {
                const int row = grid->RowCount() - 1;
                // Each item is inserted above the trailing blank row, so the items keep the order
                // they have in the file.
                grid->InsertRow(row);
                grid->SetCells(0, row, QString::number(item.Row));
                grid->SetCells(1, row, QString::number(item.Col));
                grid->SetCells(2, row, ReportItems[item.Item].Caption);
            }
        }
    }
    // Blanks the trailing entry row again and puts each grid's cursor on its first data row.
    for (int s = 0; s < 3; ++s) {
        TdvStringGrid *grid = Grid(s);
        for (int col = 0; col < 3; ++col)
            grid->SetCells(col, grid->RowCount() - 1, QString());
        grid->FocusCell(0, 1);
    }
    const int type = SelectedType();
    rdoOutputType->setEnabled(type == 1 || type == 2);
    // The loaded name becomes the saved value that SaveDefinition compares against to detect a
    // rename.
    txtName->SaveValue();
    // Cleared again because cmbDataTypeSelect marked the form changed while the file was being
    // applied.
    Changed = false;
}

void TfrmXLSSetup::ShowTab(int index)
{
    m_switching = true;
    tabReport->setCurrentIndex(index);
    m_switching = false;
    // Reads the index back from the tab bar, so an out-of-range request records whatever index the
    // bar actually kept.
    m_shownTab = tabReport->currentIndex();
}

void TfrmXLSSetup::tabReportChange(int index)
{
    if (m_switching)
        return;
    const int requested = index;
    // Suppose tab 1 has unsaved edits and tab 3 is clicked. The bar moves back to tab 1 while the
    // question is open. Cancel stays on tab 1. Yes saves, then reloads all tabs and shows the
    // first one. No moves to tab 3 and loads it, dropping the edits.
    if (Changed) {
        // The request waits until the question is answered.
        ShowTab(m_shownTab);
        const int answer = ShowMessageBox(QStringLiteral("情報が変更されています。保存しますか？"),
                                          MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDCANCEL)
            return;
        if (answer == IDYES) {
            // If the save fails its checks, it throws, so the edited tab stays shown with its
            // edits.
            SaveDefinition();
            LoadTabs();
            return;
        }
        ShowTab(requested);
    }
    m_shownTab = tabReport->currentIndex();
    LoadDefinition();
}

// ---- Validation and saving -----------------------------------------------------------------

void TfrmXLSSetup::SelectGridCell(TdvStringGrid *grid, int col, int row)
{
    // Moves the keyboard focus to the grid before selecting the failing cell, so the user lands on
    // it after the warning.
    grid->setFocus();
    grid->FocusCell(col, row);
}

void TfrmXLSSetup::CheckInput()
{
    // Shows the warning, focuses the field when one is given, and throws EAbort. Only the first
    // failing check is reported.
    const auto refuse = [](QWidget *field, const QString &text) {
        ShowMessageBox(text, MB_OK | MB_ICONWARNING);
        if (field)
            field->setFocus();
        throw EAbort();
    };
    if (SelectedType() < 0)
        refuse(cmbDataType, FormatMessageText(QStringLiteral("%sを入力して下さい。"),
                                              {QStringLiteral("定義タイプ")}));
    if (txtName->text().trimmed().isEmpty())
        refuse(txtName, FormatMessageText(QStringLiteral("%sを入力して下さい。"),
                                          {QStringLiteral("Excel定義名")}));
    // The body start and the body row count must both be at least 1.
    if (txtBodyTop->GetAsInteger() < 1)
        refuse(txtBodyTop, QStringLiteral("行の指定が無効です。"));
    if (txtBodyCount->GetAsInteger() < 1)
        refuse(txtBodyCount, QStringLiteral("行の指定が無効です。"));
    for (int section = 0; section < 3; ++section) {
        TdvStringGrid *grid = Grid(section);
        for (int row = 1; row < grid->RowCount(); ++row) {
            // Rows with no display item are skipped, which includes the trailing blank row.
            if (grid->Cells(2, row).isEmpty())
                continue;
            bool numeric = false;
            // The row number must be an integer of at least 1. For example, " 0" fails because 0 <
            // 1, and "x" fails because the conversion sets numeric to false.
            if (grid->Cells(0, row).trimmed().toInt(&numeric) < 1 || !numeric) {
                SelectGridCell(grid, 0, row);
                refuse(nullptr, QStringLiteral("行の指定が無効です。"));
            }
            if (grid->Cells(1, row).trimmed().toInt(&numeric) < 1 || !numeric) {
                SelectGridCell(grid, 1, row);
                refuse(nullptr, QStringLiteral("桁の指定が無効です。"));
            }
        }
    }
}

void TfrmXLSSetup::SaveDefinition()
{
    // Called before the checks, so the checks and the save read the controls' current contents.
    ExitActiveControl();
    CheckInput();
    TReportDefinition definition;
    definition.XlsFile = txtXlsFile->text();
    definition.BodyTop = txtBodyTop->GetAsInteger();
    definition.BodyCount = txtBodyCount->GetAsInteger();
    // If no output button is checked, checkedId is -1 and is stored as 0.
    definition.OutputType = qMax(0, grpOutputType->checkedId());
    // CheckInput has already refused a negative type, so the narrowing to uint8_t starts from a
    // non-negative value.
    definition.Type = uint8_t(SelectedType());
    QList<TReportDefItem> *items[3] = {&definition.Header, &definition.Body, &definition.Body2};
    for (int section = 0; section < 3; ++section) {
        const TdvStringGrid *grid = Grid(section);
        for (int row = 1; row < grid->RowCount(); ++row) {
            // Items without a display item are not saved, so the grids' blank rows do not reach
            // the file.
            if (grid->Cells(2, row).isEmpty())
                continue;
            *items[section] << TReportDefItem{FindReportItem(grid->Cells(2, row), 0),
                                              LenientInteger(grid->Cells(0, row)),
                                              LenientInteger(grid->Cells(1, row))};
        }
    }

    const QString name = txtName->text().trimmed();
    // The name the definition was loaded under; it is empty for a definition added in this
    // session.
    const QString oldName = txtName->SavedValue().trimmed();
    const QString path = ReportDefinitionPath(name);
    const QString oldPath = oldName.isEmpty() ? QString() : ReportDefinitionPath(oldName);
    // Another definition of that name is replaced only when the user says so.
    if (QFileInfo::exists(path) && (oldPath.isEmpty() || !SameFile(path, oldPath))
        && ShowMessageBox(name + QStringLiteral(" はすでに存在します。") + CRLF
                              + QStringLiteral("上書きしますか？"),
                          MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2)
               != IDYES) {
        txtName->setFocus();
        throw EAbort();
    }
    WriteReportDefinition(path, definition);
    // A rename leaves the new file only; a name that denotes the same file keeps it.
    if (!oldPath.isEmpty() && oldPath != path && QFileInfo::exists(oldPath)
        && !SameFile(oldPath, path))
        QFile::remove(oldPath);
    // The saved name becomes the basis for the next rename check.
    txtName->SaveValue();
    Changed = false;
    UpdateActions();
}

// ---- Commands ------------------------------------------------------------------------------

void TfrmXLSSetup::actOkExecute()
{
    if (!Changed)
        return;
    SaveDefinition();
    // Reloading shows the saved name in the tab bar and brings the first tab forward.
    LoadTabs();
}

void TfrmXLSSetup::actAddExecute()
{
    // Add is refused while edits are pending, so the unsaved form is never replaced.
    if (Changed)
        return;
    m_switching = true;
    // A blank tab stands for the new definition. The empty name makes LoadDefinition show a
    // cleared form, and SetChanged then marks it unsaved, which routes any switch or close through
    // the save question.
    const int index = tabReport->addTab(QString());
    tabReport->setCurrentIndex(index);
    m_switching = false;
    m_shownTab = index;
    LoadDefinition();
    SetChanged();
    cmbDataType->setFocus();
}

void TfrmXLSSetup::actDeleteExecute()
{
    const int tab = tabReport->currentIndex();
    // Deleting is refused while edits are pending, which also covers an unsaved new tab.
    if (tab < 0 || Changed)
        return;
    if (ShowMessageFmt(QStringLiteral("この%sを削除しますか？"), {QStringLiteral("Excel定義")},
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
        != IDYES)
        return;
    const QString name = tabReport->tabText(tab);
    // The blank tab of an unsaved definition has no file to remove.
    if (!name.isEmpty())
        QFile::remove(ReportDefinitionPath(name));
    LoadTabs();
}

void TfrmXLSSetup::actRefreshExecute()
{
    if (!Changed)
        return;
    if (ShowMessageBox(QStringLiteral("全ての変更を取り消しますか？"), MB_YESNO | MB_ICONQUESTION)
        != IDYES)
        return;
    // Rebuilding from the files drops every unsaved edit, including a tab that was added but not
    // saved, and shows the first tab again.
    LoadTabs();
}

void TfrmXLSSetup::btnXLSFileClick()
{
    QFileDialog dialog(this, QStringLiteral("フォームファイルの選択"));
    dialog.setObjectName(QStringLiteral("dlgXLSFile"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setNameFilters(ExcelNameFilters());
    // mid(1) drops the extension's first character before the suffix is used as the default.
    dialog.setDefaultSuffix(ExcelFileExt().mid(1));
    dialog.setDirectory(ReportDefinitionFolder());
    if (!txtXlsFile->text().isEmpty())
        dialog.selectFile(txtXlsFile->text());
    dialog.setSizeGripEnabled(true);
    if (ExecModalDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // Setting the text fires textChanged, so the choice marks the definition changed.
    txtXlsFile->setText(QFileInfo(dialog.selectedFiles().constFirst()).absoluteFilePath());
}

// ---- Grid rows -----------------------------------------------------------------------------

void TfrmXLSSetup::RowAdd(int section)
{
    TdvStringGrid *grid = Grid(section);
    const int r = grid->Row();
    // Neither the trailing blank row nor a row after it can receive an inserted row. Otherwise a
    // blank row is inserted at the cursor row, and the cursor stays in its column.
    if (r >= grid->RowCount() - 1)
        return;
    grid->InsertRow(r);
    grid->FocusCell(grid->Col(), r);
    SetChanged();
}

void TfrmXLSSetup::RowDelete(int section)
{
    TdvStringGrid *grid = Grid(section);
    const int r = grid->Row();
    // The trailing blank row cannot be deleted, so every grid keeps its entry row.
    if (r >= grid->RowCount() - 1)
        return;
    grid->DeleteRow(r);
    SetChanged();
}

void TfrmXLSSetup::RowUp(int section)
{
    TdvStringGrid *grid = Grid(section);
    const int r = grid->Row();
    // A row cannot move up into the caption row, and the blank entry row cannot move.
    if (!(1 < r && r < grid->RowCount() - 1))
        return;
    grid->MoveRow(r, r - 1);
    grid->FocusCell(grid->Col(), r - 1);
    SetChanged();
}

void TfrmXLSSetup::RowDown(int section)
{
    TdvStringGrid *grid = Grid(section);
    const int r = grid->Row();
    // A row cannot move down into the trailing blank row. For example, with 4 rows, row 2 stays
    // where it is.
    if (r >= grid->RowCount() - 2)
        return;
    grid->MoveRow(r, r + 1);
    grid->FocusCell(grid->Col(), r + 1);
    SetChanged();
}

// ---- Closing and layout --------------------------------------------------------------------

bool TfrmXLSSetup::FormCloseQuery(bool &accepted)
{
    ExitActiveControl();
    // accepted tells the caller whether a save happened; the return value tells it whether closing
    // may go on.
    accepted = false;
    if (!Changed)
        return true;
    const int answer = ShowMessageBox(QStringLiteral("情報が変更されています。保存しますか？"),
                                      MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL)
        return false;
    if (answer == IDYES) {
        try {
            // A failed check or write keeps the dialog open with the edits in place.
            SaveDefinition();
        } catch (const EAbort &) {
            return false;
        } catch (const std::exception &e) {
            ShowExceptionMessage(e);
            return false;
        }
        accepted = true;
    }
    return true;
}

void TfrmXLSSetup::reject()
{
    bool accepted = false;
    if (!FormCloseQuery(accepted))
        return;
    // The dialog ends as accepted only when it saved on the way out.
    if (accepted)
        QDialog::accept();
    else
        QDialog::reject();
}

void TfrmXLSSetup::closeEvent(QCloseEvent *event)
{
    // The window close is always ignored here and replaced by reject, which closes the dialog
    // itself when FormCloseQuery allows it.
    event->ignore();
    reject();
}

void TfrmXLSSetup::LoadLayout()
{
    TdvRegistry &reg = *AppRegistry;
    // Without the stored key, the centred design size from the constructor stays.
    if (!reg.KeyExists(LayoutKey) || !reg.OpenKey(LayoutKey, false))
        return;
    const int left = reg.ReadIntegerDef(QStringLiteral("Left"), x());
    const int top = reg.ReadIntegerDef(QStringLiteral("Top"), y());
    const int width = reg.ReadIntegerDef(QStringLiteral("Width"), this->width());
    const int height = reg.ReadIntegerDef(QStringLiteral("Height"), this->height());
    for (int section = 0; section < 3; ++section)
        for (int col = 0; col < 3; ++col)
            Grid(section)->SetColWidths(
                col,
                reg.ReadIntegerDef(QString::fromLatin1(GridKeys[section]) + QString::number(col),
                                   DesignWidths[col]));
    reg.CloseKey();
    // The stored size is not allowed to go below 200 by 150.
    resize(qMax(width, 200), qMax(height, 150));
    move(left, top);
}

void TfrmXLSSetup::SaveLayout()
{
    TdvRegistry &reg = *AppRegistry;
    // The key is created when it is missing, so the first run also stores a layout.
    if (!reg.OpenKey(LayoutKey, true))
        return;
    reg.WriteInteger(QStringLiteral("Left"), x());
    reg.WriteInteger(QStringLiteral("Top"), y());
    reg.WriteInteger(QStringLiteral("Width"), width());
    reg.WriteInteger(QStringLiteral("Height"), height());
    for (int section = 0; section < 3; ++section)
        for (int col = 0; col < 3; ++col)
            reg.WriteInteger(QString::fromLatin1(GridKeys[section]) + QString::number(col),
                             Grid(section)->ColWidths(col));
    reg.CloseKey();
}

void ConnectReportSetupCommand(TfrmMain *main)
{
    // If the main window has no such action, nothing is connected.
    if (QAction *action = main->findAction(QStringLiteral("actToolReportSetup")))
        SetCommandHandler(action, [] { TfrmXLSSetup::Execute(); });
}
