// The options dialog: pages and their controls, filling and storing, the checks of OK, the
// formatter sample and the shortcut tree.
#include "foption.h"

#include "fmain.h"
#include "fobject.h"
#include "foption_controls.h"

#include "controls/dvcontrols.h"
#include "controls/dvdisplay.h"
#include "controls/dvhelp.h"
#include "controls/dvlistview.h"
#include "controls/dvmemo.h"
#include "controls/dvtreeview.h"
#include "core/dsqlserver.h"
#include "core/dvformat.h"
#include "core/dvglobals.h"
#include "core/dvmsgbox.h"
#include "core/dvoptions.h"
#include "core/dvshortcuts.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <initializer_list>

namespace {

// The help context given both to the dialog and to its Help button.
constexpr int kHelpContext = 50100;

// Latin letters together with Japanese characters, so that each font sample shows both kinds of
// glyph.
const QString FontSampleText = QStringLiteral("ABCxzy\nあいう亜井宇");

// The menus of the shortcut page and their commands, in tree order.
struct TShortcutMenu
{
    // The text of a top-level node of the shortcut tree, as UTF-8.
    const char *Caption;
    // Action object names that BuildShortcutTree looks up in the main window.
    std::initializer_list<const char *> Actions;
};
// actAdminBackup and actAdminLoad stand under both the object list menu and the admin menu. Their
// action therefore gets two nodes, which tvwShortcutKeyUp keeps equal and StoreOptions assigns
// twice.
const TShortcutMenu ShortcutMenus[] = {
    {"ファイルメニュー",
     {"actDBCommit", "actDBRollback", "actDBLogon", "actDBLogoff", "actFileExit"}},
    {"編集メニュー", {"actEditUndo",    "actEditRedo",     "actEditCut",       "actEditCopy",
                      "actEditPaste",   "actEditDelete",   "actEditSelectAll", "actEditSelectMode",
                      "actEditFind",    "actEditFindNext", "actEditFindPrev",  "actEditReplace",
                      "actEditJump",    "actEditFormat",   "actEditUpperCase", "actEditLowerCase",
                      "actEditIndentF", "actEditIndentR",  "actEditMacroSave", "actEditMacroExec",
                      "actEditOpen"}},
    {"オブジェクトリストメニュー",
     {"actNew", "actOpen", "actOpenDefine", "actOpenSource", "actOpenData", "actOpenDataTop",
      "actExec", "actCompile", "actScript", "actPrint", "actSynonym", "actCross", "actMatrix",
      "actGrant", "actAnalyze", "actDelete", "actGrep", "actAdminBackup", "actAdminLoad"}},
    {"表示メニュー", {"actViewSQL", "actViewScript", "actViewTemplate", "actViewComp"}},
    {"管理メニュー",
     {"actAdminUser", "actAdminStorage", "actAdminSession", "actAdminLock", "actAdminJob",
      "actAdminDatabase", "actAdminBackup", "actAdminRestore", "actAdminLoad", "actAdminAttach"}},
    {"ツールメニュー",
     {"actToolCommandSetup", "actToolReportSetup", "actToolOption", "actToolEditorOption",
      "actToolScriptOption"}},
};

// The object kinds of the object list page: type code (icon) and hint.
const std::pair<int, const char *> TypeButtons[] = {
    {45, "テーブル"},       {46, "インデックス"}, {47, "ビュー"},   {51, "プロシージャ"},
    {52, "ファンクション"}, {57, "トリガー"},     {60, "シノニム"}, {66, "制約"},
};

// A command's caption without its accelerator and dots, as the tree shows it.
QString PlainCaption(const QAction *action)
{
    // Matches a parenthesised accelerator such as "(&S)": an opening bracket, '&', any one
    // character and a closing bracket.
    static const QRegularExpression accelerator(QStringLiteral("\\(&.\\)"));
    QString caption = action->text();
    // The order matters. "Save(&S)..." loses "(&S)" first, then any other '&' as in "&Open", then
    // the dots, and trimming gives "Save".
    caption.remove(accelerator);
    caption.remove(u'&');
    caption.remove(QStringLiteral("..."));
    return caption.trimmed();
}

// The column letters of a worksheet: "A" to "IV".
QStringList ColumnLetters()
{
    QStringList letters;
    // 256 names in order, so a combo index is the zero-based column number.
    for (int i = 0; i < 256; ++i) {
        QString name;
        // From index 26 on, a first letter is added. For 26, 26/26-1 = 0 gives "A", and 26%26 = 0
        // gives "A", so the name is "AA". For 255, 255/26-1 = 8 gives "I" and 255%26 = 21 gives
        // "V", so the name is "IV".
        if (i >= 26)
            name += QChar(u'A' + i / 26 - 1);
        name += QChar(u'A' + i % 26);
        letters << name;
    }
    return letters;
}

// A folder text as stored: trimmed and ending in "/"; an emptied edit gives the option's own
// default.
QString StoredFolder(const QString &text, const QString &defaultFolder)
{
    QString folder = text.trimmed();
    // The default is returned as it stands, with no slash added.
    if (folder.isEmpty())
        return defaultFolder;
    // Only '/' counts as an ending, so "C:/work" is stored as "C:/work/".
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

// The seven formatter options.
struct TFormatValues
{
    // The field order is the order of brace initialisation, which FormatSample relies on when it
    // builds a value from the controls.
    int Indent, ItemReturn, ReservePos, CommaPos, AndPos, ReserveTrans, ItemTrans;

    // A snapshot of the seven global formatter variables.
    static TFormatValues Current()
    {
        return {::Indent, ::ItemReturn,   ::ReservePos, ::CommaPos,
                ::AndPos, ::ReserveTrans, ::ItemTrans};
    }
    // Writes all seven fields back to the globals that FormatSQL reads.
    void Apply() const
    {
        ::Indent = Indent;
        ::ItemReturn = ItemReturn;
        ::ReservePos = ReservePos;
        ::CommaPos = CommaPos;
        ::AndPos = AndPos;
        ::ReserveTrans = ReserveTrans;
        ::ItemTrans = ItemTrans;
    }
};

// A right-aligned number edit limited to digits characters. It is wide enough for that many zeros,
// and for at least two, plus 16 pixels.
TdvNumEdit *NumEdit(QWidget *parent, const char *name, int digits)
{
    auto *edit = new TdvNumEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    // This caps the value by its length. Three digits, as for the SQL history count, allow at most
    // 999.
    edit->setMaxLength(digits);
    const int width = edit->fontMetrics().horizontalAdvance(QString(qMax(digits, 2), u'0'));
    edit->setFixedWidth(width + 16);
    edit->setAlignment(Qt::AlignRight);
    return edit;
}

TdvCheckBox *Check(QWidget *parent, const char *name, const QString &caption)
{
    auto *box = new TdvCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

TdvStrEdit *StrEdit(QWidget *parent, const char *name)
{
    auto *edit = new TdvStrEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMinimumWidth(220);
    return edit;
}

// A "..." button sized to the width of four dots plus 16 pixels.
QPushButton *BrowseButton(QWidget *parent, const char *name)
{
    auto *button = new QPushButton(QStringLiteral("..."), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedWidth(button->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    return button;
}

// columns lays the choices out across; the default of 1 stacks them.
TdvRadioGroup *RadioGroup(QWidget *parent, const char *name, const QString &caption,
                          const QStringList &items, int columns = 1)
{
    auto *group = new TdvRadioGroup(caption, items, parent, columns);
    group->setObjectName(QString::fromLatin1(name));
    return group;
}

// A caption, an edit and optionally a text after it, in one row.
QHBoxLayout *LabeledRow(const QString &caption, QWidget *edit, const QString &after = QString())
{
    auto *row = new QHBoxLayout;
    auto *label = new QLabel(caption);
    // The label is linked to the edit as its buddy.
    label->setBuddy(edit);
    row->addWidget(label);
    row->addWidget(edit);
    if (!after.isEmpty())
        row->addWidget(new QLabel(after));
    // The stretch keeps the row's widgets at their natural width on the left.
    row->addStretch();
    return row;
}

// An edit with its browse button, stretched.
QHBoxLayout *BrowseRow(const QString &caption, QWidget *edit, QWidget *button)
{
    auto *row = new QHBoxLayout;
    // With an empty caption there is no label, as in the form-file grid where the label sits in
    // its own column.
    if (!caption.isEmpty()) {
        auto *label = new QLabel(caption);
        label->setBuddy(edit);
        row->addWidget(label);
    }
    // Stretch factor 1 gives the edit all spare width, and the button keeps its fixed size.
    row->addWidget(edit, 1);
    row->addWidget(button);
    return row;
}

// Restores the formatter options when it goes out of scope.
class TFormatRestore
{
public:
    // Captures the values on construction and applies them in the destructor. FormatSample thus
    // gets the globals back even when FormatSQL throws.
    explicit TFormatRestore(const TFormatValues &values)
        : m_values(values)
    {}
    ~TFormatRestore() { m_values.Apply(); }
    // Not copyable, so the values are applied exactly once.
    TFormatRestore(const TFormatRestore &) = delete;
    TFormatRestore &operator=(const TFormatRestore &) = delete;

private:
    // The values written back by the destructor.
    TFormatValues m_values;
};

} // namespace

// --- Construction ---------------------------------------------------------------------------

TfrmOption::TfrmOption(QWidget *owner)
    : QDialog(owner)
    , m_browser(frmMain ? frmMain->CurrentObjectForm() : nullptr)
{
    // Each control is named like its member, and eventFilter and the page code find controls by
    // these members.
    setObjectName(QStringLiteral("frmOption"));
    setWindowTitle(QStringLiteral("オプション"));
    SetHelpContext(this, kHelpContext);
    // The statement that FormatSample formats into the sample editor whenever a formatting control
    // changes.
    SampleSQL = QStringLiteral(
        "/* 表示サンプル */\r\nBEGIN SELECT S01.COL01, S01.COL02 FROM SAMPLE01 S01, SMAPLE02 S02 "
        "WHERE S01.COL01 = S02.COL1 AND S01.COL2 IS NOT NULL GROUP BY COL1 HAVING COL1 > 1 AND "
        "COL2 IS NOT NULL ORDER BY COL1, COL2 DESC; END;");
    // Builds every page. The focus filters installed there need controls from several pages, so
    // they come after all pages exist.
    CreateControls();
}

// If the dialog goes away while the shortcut tree still has the focus, the application-wide filter
// installed by eventFilter is still in place. Removing it stops events reaching a destroyed
// dialog.
TfrmOption::~TfrmOption()
{
    if (m_helpOff)
        qApp->removeEventFilter(this);
}

// Creates the eight pages in tab order, then the button row, and hooks the focus filters. Execute
// opens tab 0, the object list page, and Refuse switches to pages by widget.
void TfrmOption::CreateControls()
{
    pgcOption = new QTabWidget(this);
    pgcOption->setObjectName(QStringLiteral("pgcOption"));
    pgcOption->setUsesScrollButtons(false); // every page's tab in view
    pgcOption->setElideMode(Qt::ElideNone);
    pgcOption->addTab(m_pageObjectList = CreateObjectListPage(),
                      QStringLiteral("オブジェクトリスト"));
    pgcOption->addTab(m_pageDefinition = CreateDefinitionPage(), QStringLiteral("定義情報"));
    pgcOption->addTab(m_pageSQL = CreateSQLPage(), QStringLiteral("SQL実行"));
    pgcOption->addTab(m_pageData = CreateDataPage(), QStringLiteral("データ"));
    pgcOption->addTab(m_pageFormat = CreateFormatPage(), QStringLiteral("整形出力"));
    pgcOption->addTab(m_pageShortcut = CreateShortcutPage(), QStringLiteral("キー操作"));
    pgcOption->addTab(m_pageExternal = CreateExternalPage(), QStringLiteral("外部出力"));
    pgcOption->addTab(m_pageDetail = CreateDetailPage(), QStringLiteral("詳細設定"));

    // The helper creates the three buttons through the references. Only OK is connected here, to
    // the checks of btnOKClick.
    QHBoxLayout *buttons = CreateDialogButtons(this, btnOK, btnCancel, btnHelp, kHelpContext);
    connect(btnOK, &QPushButton::clicked, this, &TfrmOption::btnOKClick);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pgcOption, 1);
    layout->addLayout(buttons);

    // The edits whose leaving runs the result font's size handler.
    for (QWidget *edit : std::initializer_list<QWidget *>{
             txtDataFontSize, txtSQLBuf, txtDataColWidthH, txtDataColWidthV, txtCrossLevel,
             txtDataGenCommit, txtDiagramFontSize, txtGridFontSize})
        edit->installEventFilter(this);
    // The tree's focus and key events go to eventFilter, which turns key releases into shortcut
    // assignments.
    tvwShortcut->installEventFilter(this);
}

QWidget *TfrmOption::CreateObjectListPage()
{
    // The page has no parent until addTab takes it.
    auto *page = new QWidget;
    chkTreeData
        = Check(page, "chkTreeData", QStringLiteral("オブジェクト固有の詳細情報を表示する"));
    chkRowSelect
        = Check(page, "chkRowSelect", QStringLiteral("オブジェクト選択時、行全体を反転する"));
    chkDelErr
        = Check(page, "chkDelErr", QStringLiteral("オブジェクト一括削除時のエラーを無視する"));
    chkFind = Check(page, "chkFind", QStringLiteral("絞り込み検索機能を表示する"));
    chkFindAuto = Check(page, "chkFindAuto", QStringLiteral("総称検索を行う ( LIKE '%検索値%' )"));
    // chkFindAuto is enabled only while chkFind is checked.
    connect(chkFind, &QCheckBox::toggled, this, &TfrmOption::UpdateDependentControls);

    auto *types = new QGroupBox(QStringLiteral("表示するオブジェクトタイプ"), page);
    types->setObjectName(QStringLiteral("grpType"));
    auto *typeRow = new QHBoxLayout(types);
    // Positions of btnType index TypeButtons, so btnType may have no more than its eight entries.
    // ShowOptions and StoreOptions pair the same positions with TypeTable, TypeIndex, TypeView,
    // TypeProc, TypeFunc, TypeTrigger, TypeSynonym and TypeConst, in this order.
    for (size_t i = 0; i < btnType.size(); ++i) {
        auto *button = new QToolButton(types);
        // For example "btnType45" for the first button.
        button->setObjectName(QStringLiteral("btnType%1").arg(TypeButtons[i].first));
        button->setCheckable(true);
        // The icon is taken from the main image list by the object type code.
        button->setIcon(TfrmMain::imgMain(TypeButtons[i].first));
        button->setIconSize(QSize(16, 16));
        button->setFixedSize(28, 26);
        button->setToolTip(QString::fromUtf8(TypeButtons[i].second));
        typeRow->addWidget(button);
        btnType[i] = button;
    }
    typeRow->addStretch();

    chkProgress = Check(page, "chkProgress", QStringLiteral("一覧表示中の途中経過を表示する"));
    chkUserFirst
        = Check(page, "chkUserFirst", QStringLiteral("接続データベースを一番最初に表示する"));
    // Index 0 or 1 becomes TreeSort. In StoreOptions, 0 selects btnTree1 of each object window and
    // 1 selects btnTree2.
    rdgTreeSort = RadioGroup(page, "rdgTreeSort", QStringLiteral("ツリー順序"),
                             {QStringLiteral("データベース → オブジェクトタイプ 順"),
                              QStringLiteral("オブジェクトタイプ → データベース 順")});
    chkShowSysObj = Check(page, "chkShowSysObj", QStringLiteral("システムオブジェクトを表示"));

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(chkTreeData);
    layout->addWidget(chkRowSelect);
    layout->addWidget(chkDelErr);
    layout->addWidget(chkFind);
    // chkFindAuto is indented 20 pixels under chkFind.
    auto *indented = new QHBoxLayout;
    indented->addSpacing(20);
    indented->addWidget(chkFindAuto);
    layout->addLayout(indented);
    layout->addWidget(types);
    layout->addWidget(chkProgress);
    layout->addWidget(chkUserFirst);
    layout->addWidget(rdgTreeSort);
    layout->addWidget(chkShowSysObj);
    layout->addStretch();
    return page;
}

QWidget *TfrmOption::CreateDefinitionPage()
{
    auto *page = new QWidget;
    auto *heading
        = new QLabel(QStringLiteral("各種オブジェクト定義画面の、共通設定を入力します。"), page);
    // Its item index 0 to 2 is stored as OpenMode.
    cmbOpenMode = new TdvComboBox(page);
    cmbOpenMode->setObjectName(QStringLiteral("cmbOpenMode"));
    cmbOpenMode->addItems(
        {QStringLiteral("定義情報"), QStringLiteral("ソース情報"), QStringLiteral("データ")});
    chkShowDDL
        = Check(page, "chkShowDDL", QStringLiteral("定義変更時に実行される DDL 文を表示する"));
    chkShowStorageSource
        = Check(page, "chkShowStorageSource", QStringLiteral("SQL文に領域情報を含める"));
    chkCloseDDL = Check(page, "chkCloseDDL",
                        QStringLiteral("定義変更時にエラーが発生しなかった場合、自動で DDL "
                                       "実行画面を閉じる"));

    // The saving of the sources before and after a change, each with its group.
    const auto sourceGroup = [&](const char *prefix, const QString &caption, TdvCheckBox *&check,
                                 TdvCheckBox *&dialog, TdvCheckBox *&renum, TdvCheckBox *&head,
                                 TdvStrEdit *&dir, QPushButton *&button) {
        // The prefix builds every name. "SaveBefore" gives "SaveBeforeSource", "grpSaveBefore",
        // "SaveBeforeSrcDialog", "txtSaveBeforeSrcDir" and "btnSaveBeforeSrcDir".
        const QByteArray p(prefix);
        // Parented to the page, not the group. Disabling the group's controls therefore never
        // disables this check.
        check = Check(page, (p + "Source").constData(), caption);
        auto *group = new QGroupBox(page);
        group->setObjectName(QString::fromLatin1("grp" + p));
        dialog = Check(group, (p + "SrcDialog").constData(), QStringLiteral("ダイアログ表示"));
        renum = Check(group, (p + "SrcRenum").constData(), QStringLiteral("自動採番"));
        head = Check(group, (p + "SrcHead").constData(), QStringLiteral("修正履歴"));
        dir = StrEdit(group, ("txt" + p + "SrcDir").constData());
        button = BrowseButton(group, ("btn" + p + "SrcDir").constData());
        auto *checks = new QHBoxLayout;
        checks->addWidget(dialog);
        checks->addWidget(renum);
        checks->addWidget(head);
        checks->addStretch();
        auto *inner = new QVBoxLayout(group);
        inner->setContentsMargins(8, 4, 8, 6);
        inner->addLayout(checks);
        inner->addLayout(BrowseRow(QStringLiteral("出力先"), dir, button));
        // Toggling the outer check enables or disables this group's controls through
        // UpdateDependentControls.
        connect(check, &QCheckBox::toggled, this, &TfrmOption::UpdateDependentControls);
        ConnectFolderButton(button, dir, QStringLiteral("出力先を選択して下さい。"));
        // The caller places the check and the group one after the other, so the check reads as the
        // group's heading.
        return group;
    };
    QGroupBox *before
        = sourceGroup("SaveBefore", QStringLiteral("変更前のソースを保存する"), chkSaveBeforeSource,
                      chkSaveBeforeSrcDialog, chkSaveBeforeSrcRenum, chkSaveBeforeSrcHead,
                      txtSaveBeforeSrcDir, btnSaveBeforeSrcDir);
    QGroupBox *after = sourceGroup("SaveAfter", QStringLiteral("変更後のソースを保存する"),
                                   chkSaveAfterSource, chkSaveAfterSrcDialog, chkSaveAfterSrcRenum,
                                   chkSaveAfterSrcHead, txtSaveAfterSrcDir, btnSaveAfterSrcDir);
    // The two outer checks get their final names only after both groups are built.
    chkSaveBeforeSource->setObjectName(QStringLiteral("chkSaveBeforeSource"));
    chkSaveAfterSource->setObjectName(QStringLiteral("chkSaveAfterSource"));
    // Each of the six inner checks gains the "chk" prefix, so "SaveBeforeSrcDialog" becomes
    // "chkSaveBeforeSrcDialog". This must run only once.
    for (TdvCheckBox *box : {chkSaveBeforeSrcDialog, chkSaveBeforeSrcRenum, chkSaveBeforeSrcHead,
                             chkSaveAfterSrcDialog, chkSaveAfterSrcRenum, chkSaveAfterSrcHead})
        box->setObjectName(QStringLiteral("chk") + box->objectName());

    chkBackupData = Check(page, "chkBackupData",
                          QStringLiteral("テーブル再作成時に、データ退避テーブルを作成する"));
    chkDefaultAutoQuote
        = Check(page, "chkDefaultAutoQuote",
                QStringLiteral(
                    "省略時値に文字列を指定した際、シングルクォーテーョンを自動付加する(TABLE)"));
    chkShowColumnSource
        = Check(page, "chkShowColumnSource", QStringLiteral("SQL文に項目名を含める(VIEW)"));

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(heading);
    layout->addLayout(LabeledRow(QStringLiteral("初期表示タブ"), cmbOpenMode));
    layout->addWidget(chkShowDDL);
    layout->addWidget(chkShowStorageSource);
    layout->addWidget(chkCloseDDL);
    layout->addWidget(chkSaveBeforeSource);
    layout->addWidget(before);
    layout->addWidget(chkSaveAfterSource);
    layout->addWidget(after);
    layout->addWidget(chkBackupData);
    layout->addWidget(chkDefaultAutoQuote);
    layout->addWidget(chkShowColumnSource);
    layout->addStretch();
    return page;
}

// Builds a font family list, a size edit and a sample label into part. It fills the list with the
// installed families and binds selection to the sample. The caller then copies part's pointers
// into the named members.
QWidget *TfrmOption::CreateFontPart(QWidget *parent, TFontPart &part)
{
    auto *box = new QWidget(parent);
    part.List = new QListWidget(box);
    part.List->setMinimumSize(180, 110);
    // Left unnamed here; each page names the size edit after the call.
    part.Size = NumEdit(box, "", 3);
    part.Sample = new QLabel(FontSampleText, box);
    part.Sample->setFrameShape(QFrame::Box);
    part.Sample->setAlignment(Qt::AlignCenter);
    part.Sample->setMinimumSize(150, 80);
    part.Sample->setAutoFillBackground(true);
    // The sample's background takes the palette's Base colour, the colour behind entry fields, and
    // not the window colour.
    QPalette pal = part.Sample->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Base));
    part.Sample->setPalette(pal);

    auto *side = new QVBoxLayout;
    side->addLayout(LabeledRow(QStringLiteral("サイズ(pt)"), part.Size));
    side->addWidget(new QLabel(QStringLiteral("サンプル"), box));
    side->addWidget(part.Sample);
    side->addStretch();
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(part.List, 1);
    layout->addLayout(side);
    // Family names beginning with '@' are left out of the list.
    for (const QString &family : QFontDatabase::families())
        if (!family.startsWith(u'@'))
            part.List->addItem(family);
    BindFontPart(part);
    return box;
}

void TfrmOption::BindFontPart(const TFontPart &part)
{
    // part is captured by value, so the lambda holds its own copy of the three pointers. Picking a
    // family redraws the sample at the last shown size, read from the sample's "FontSize" property
    // and not from the edit.
    connect(part.List, &QListWidget::itemSelectionChanged, this, [this, part] {
        const QString name = SelectedListEntry(part.List);
        // A cleared selection gives an empty name and changes nothing.
        if (!name.isEmpty())
            ShowFont(part, name, part.Sample->property("FontSize").toInt());
    });
}

// The sample label's dynamic properties "FontName" and "FontSize" hold the font it last showed.
// The selection handler and FontSizeExit read them back. StoreOptions reads the list and the edit
// instead.
void TfrmOption::ShowFont(const TFontPart &part, const QString &name, int size)
{
    part.Sample->setProperty("FontName", name);
    part.Sample->setProperty("FontSize", size);
    QFont font = DisplayFont(name, size);
    // The sample is always drawn as fixed-pitch, whatever family was picked.
    font.setFixedPitch(true);
    part.Sample->setFont(font);
}

// Runs when a size edit loses the focus. An emptied edit gets back the size the sample shows, for
// example "9", and the sample stays as it was. Otherwise the sample is redrawn in its current
// family at the typed size, or at 10 when the text is no number.
void TfrmOption::FontSizeExit(const TFontPart &part)
{
    const int current = part.Sample->property("FontSize").toInt();
    if (part.Size->text().isEmpty()) {
        part.Size->setText(QString::number(current));
        return;
    }
    bool ok = false;
    const int size = part.Size->text().toInt(&ok);
    ShowFont(part, part.Sample->property("FontName").toString(), ok ? size : 10);
}

// Applies the data font's size to the sample. eventFilter calls it on leaving any of several
// edits.
void TfrmOption::txtDataFontSizeExit()
{
    FontSizeExit(m_data);
}

// Two font parts, one for the diagram and one for the grid, and the SQL history count with partial
// execution.
QWidget *TfrmOption::CreateSQLPage()
{
    auto *page = new QWidget;
    auto *builder = new QGroupBox(QStringLiteral("SQLビルダ"), page);
    auto *diagram = new QGroupBox(QStringLiteral(" ダイアグラム部 "), builder);
    auto *grid = new QGroupBox(QStringLiteral(" グリッド部 "), builder);
    (new QVBoxLayout(diagram))->addWidget(CreateFontPart(diagram, m_diagram));
    (new QVBoxLayout(grid))->addWidget(CreateFontPart(grid, m_grid));
    auto *builderLayout = new QHBoxLayout(builder);
    builderLayout->addWidget(diagram);
    builderLayout->addWidget(grid);
    // The part's widgets also get named members, which btnOKClick and eventFilter compare against.
    lstDiagramFont = m_diagram.List;
    txtDiagramFontSize = m_diagram.Size;
    lblDiagramSample = m_diagram.Sample;
    lstGridFont = m_grid.List;
    txtGridFontSize = m_grid.Size;
    lblGridSample = m_grid.Sample;
    lstDiagramFont->setObjectName(QStringLiteral("lstDiagramFont"));
    // Only this family list sorts itself. The grid and data lists keep the order of
    // QFontDatabase::families().
    lstDiagramFont->setSortingEnabled(true);
    txtDiagramFontSize->setObjectName(QStringLiteral("txtDiagramFontSize"));
    lblDiagramSample->setObjectName(QStringLiteral("lblDiagramSample"));
    lstGridFont->setObjectName(QStringLiteral("lstGridFont"));
    txtGridFontSize->setObjectName(QStringLiteral("txtGridFontSize"));
    lblGridSample->setObjectName(QStringLiteral("lblGridSample"));

    auto *exec = new QGroupBox(QStringLiteral("SQL実行"), page);
    // At most three digits, so 999 history entries.
    txtSQLBuf = NumEdit(exec, "txtSQLBuf", 3);
    chkUsePartial
        = Check(exec, "chkUsePartial", QStringLiteral("文字選択された範囲のSQLのみを実行する"));
    auto *execLayout = new QVBoxLayout(exec);
    execLayout->addLayout(LabeledRow(QStringLiteral("SQL履歴数"), txtSQLBuf));
    execLayout->addWidget(chkUsePartial);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(builder, 1);
    layout->addWidget(exec);
    return page;
}

QWidget *TfrmOption::CreateDataPage()
{
    auto *page = new QWidget;
    // Up to nine digits. OK refuses 0 or less.
    txtDefTopRecord = NumEdit(page, "txtDefTopRecord", 9);
    auto *result = new QGroupBox(QStringLiteral(" 結果表示 "), page);
    (new QVBoxLayout(result))->addWidget(CreateFontPart(result, m_data));
    lstDataFont = m_data.List;
    txtDataFontSize = m_data.Size;
    lblDataSample = m_data.Sample;
    lstDataFont->setObjectName(QStringLiteral("lstDataFont"));
    txtDataFontSize->setObjectName(QStringLiteral("txtDataFontSize"));
    lblDataSample->setObjectName(QStringLiteral("lblDataSample"));
    // Three choices side by side. The index is stored as DataShowMode.
    rdgDataShowMode = RadioGroup(
        page, "rdgDataShowMode", QStringLiteral("横方向出力時の表示方法"),
        {QStringLiteral("標準"), QStringLiteral("左寄せ"), QStringLiteral("右寄せ")}, 3);
    txtDataColWidthH = NumEdit(page, "txtDataColWidthH", 3);
    txtDataColWidthV = NumEdit(page, "txtDataColWidthV", 3);
    auto *tables = new QGroupBox(QStringLiteral(" テーブル・ビュー表示 "), page);
    chkShowWhereGrid = Check(tables, "chkShowWhereGrid",
                             QStringLiteral("抽出条件・ソート順設定画面を予め開いておく"));
    chkWhereAutoQuote = Check(
        tables, "chkWhereAutoQuote",
        QStringLiteral("抽出条件に文字列を指定した際、シングルクォーテーョンを自動付加する"));
    chkUpdateMode
        = Check(tables, "chkUpdateMode", QStringLiteral("初期状態をデータ編集可能にする"));
    chkShowNull = Check(tables, "chkShowNull", QStringLiteral("NULL値を表示する"));
    auto *tablesLayout = new QVBoxLayout(tables);
    tablesLayout->addWidget(chkShowWhereGrid);
    tablesLayout->addWidget(chkWhereAutoQuote);
    tablesLayout->addWidget(chkUpdateMode);
    tablesLayout->addWidget(chkShowNull);

    auto *widths = new QGridLayout;
    widths->addWidget(new QLabel(QStringLiteral("横方向出力時の列幅(字数)")), 0, 0);
    widths->addWidget(txtDataColWidthH, 0, 1);
    widths->addWidget(new QLabel(QStringLiteral("縦方向出力時の最大列幅(字数)")), 1, 0);
    widths->addWidget(txtDataColWidthV, 1, 1);
    // The stretch of the empty third column keeps labels and edits to the left.
    widths->setColumnStretch(2, 1);

    auto *layout = new QVBoxLayout(page);
    layout->addLayout(
        LabeledRow(QStringLiteral("件数を指定して開く場合の既定レコード件数"), txtDefTopRecord));
    layout->addWidget(result, 1);
    layout->addWidget(rdgDataShowMode);
    layout->addLayout(widths);
    layout->addWidget(tables);
    return page;
}

// The indent, six radio groups for the formatter and a read-only editor. The editor shows
// SampleSQL as formatted with the controls' current values.
QWidget *TfrmOption::CreateFormatPage()
{
    auto *page = new QWidget;
    txtIndent = NumEdit(page, "txtIndent", 2);
    // Every edit change reaches txtIndentChange. That handler cleans a decimal point and reformats
    // only when the value really changed.
    connect(txtIndent, &TdvNumEdit::Change, this, &TfrmOption::txtIndentChange);
    const QStringList cases
        = {QStringLiteral("大文字"), QStringLiteral("小文字"), QStringLiteral("変更しない")};
    const QStringList ends = {QStringLiteral("行頭"), QStringLiteral("行末")};
    rdgItemReturn = RadioGroup(page, "rdgItemReturn", QStringLiteral("項目の改行"),
                               {QStringLiteral("1行ずつ"), QStringLiteral("なし")});
    rdgReserveTrans = RadioGroup(page, "rdgReserveTrans", QStringLiteral("予約語の変換"), cases);
    rdgItemTrans = RadioGroup(page, "rdgItemTrans", QStringLiteral("項目の変換"), cases);
    rdgCommaPos = RadioGroup(page, "rdgCommaPos", QStringLiteral("カンマの位置"), ends);
    rdgAndPos = RadioGroup(page, "rdgAndPos", QStringLiteral("AND(OR)の位置"), ends);
    rdgReservePos = RadioGroup(page, "rdgReservePos", QStringLiteral("予約語の位置"),
                               {QStringLiteral("右揃え"), QStringLiteral("左揃え")});
    // Each radio click formats the sample again with all current control values.
    for (TdvRadioGroup *group :
         {rdgItemReturn, rdgReserveTrans, rdgItemTrans, rdgCommaPos, rdgAndPos, rdgReservePos})
        connect(group, &TdvRadioGroup::Click, this, &TfrmOption::FormatSample);

    txtSample = new TdvMemo(page);
    txtSample->setObjectName(QStringLiteral("txtSample"));
    // Disabled before it takes its colours, so that it shows them and not the greyed ones.
    txtSample->setEnabled(false);
    ApplyDisplaySettings(txtSample);
    txtSample->setReadOnly(true);
    // Qt's policies and Scintilla's own scroll-bar messages both switch the bars off. The sample
    // shows only what fits, at least 200 pixels high.
    txtSample->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtSample->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtSample->SendScintilla(QsciScintillaBase::SCI_SETHSCROLLBAR, 0UL);
    txtSample->SendScintilla(QsciScintillaBase::SCI_SETVSCROLLBAR, 0UL);
    txtSample->setMinimumHeight(200);

    auto *groups = new QHBoxLayout;
    for (TdvRadioGroup *group :
         {rdgItemReturn, rdgReserveTrans, rdgItemTrans, rdgCommaPos, rdgAndPos, rdgReservePos})
        groups->addWidget(group);
    groups->addStretch();
    auto *layout = new QVBoxLayout(page);
    layout->addLayout(LabeledRow(QStringLiteral("インデント"), txtIndent));
    layout->addLayout(groups);
    layout->addWidget(txtSample, 1);
    return page;
}

QWidget *TfrmOption::CreateShortcutPage()
{
    auto *page = new QWidget;
    auto *text = new QLabel(QStringLiteral("項目を選択し、割り当てたいショートカットキーを入力して"
                                           "下さい。(削除したい場合はSPACEキー)"),
                            page);
    text->setWordWrap(true);
    tvwShortcut = new TdvTreeView(page);
    tvwShortcut->setObjectName(QStringLiteral("tvwShortcut"));
    // Column 0 holds the command's caption. Column 1, SubItem(0) of a node, holds its shortcut
    // text.
    tvwShortcut->SetHeaderSections({{QStringLiteral("機能"), 300, Qt::AlignLeft},
                                    {QStringLiteral("ショートカット"), 160, Qt::AlignLeft}});
    // The selected node: white on the menu-highlight colour, also while the tree is inactive.
    QPalette pal = tvwShortcut->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
        pal.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    tvwShortcut->setPalette(pal);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(text);
    layout->addWidget(tvwShortcut, 1);
    return page;
}

QWidget *TfrmOption::CreateExternalPage()
{
    auto *page = new QWidget;
    // One title list serves both title radio groups. Its index 0 to 2 is stored as ExcelTitle and
    // PasteTitle.
    const QStringList titles = {QStringLiteral("項目名を使用"), QStringLiteral("コメントを使用"),
                                QStringLiteral("出力しない")};

    auto *excel = new QGroupBox(QStringLiteral(" EXCEL出力 "), page);
    txtExcelDir = StrEdit(excel, "txtExcelDir");
    btnExcelDir = BrowseButton(excel, "btnExcelDir");
    rdgExcelMode = RadioGroup(excel, "rdgExcelMode", QStringLiteral(" 出力方向 "),
                              {QStringLiteral("縦方向"), QStringLiteral("横方向")}, 2);
    chkExcelDialog = Check(excel, "chkExcelDialog", QStringLiteral("標準ダイアログを使用する"));
    auto *forms = new QGroupBox(QStringLiteral(" フォームファイル名 "), excel);
    txtExcelFormMatrix = StrEdit(forms, "txtExcelFormMatrix");
    btnExcelFormMatrix = BrowseButton(forms, "btnExcelFormMatrix");
    // Up to five digits. OK accepts 1 to 65535 here and in txtExcelTop, and 1 to 255 in
    // txtExcelMatrixCol.
    txtExcelMatrixRow = NumEdit(forms, "txtExcelMatrixRow", 5);
    txtExcelMatrixCol = NumEdit(forms, "txtExcelMatrixCol", 3);
    txtExcelForm = StrEdit(forms, "txtExcelForm");
    btnExcelForm = BrowseButton(forms, "btnExcelForm");
    txtExcelTop = NumEdit(forms, "txtExcelTop", 5);
    cmbExcelLeft = new TdvComboBox(forms);
    cmbExcelLeft->setObjectName(QStringLiteral("cmbExcelLeft"));
    // 256 column names. The selected index is stored as ExcelLeft, so "A" is 0 and "IV" is 255.
    cmbExcelLeft->addItems(ColumnLetters());
    auto *formsLayout = new QGridLayout(forms);
    formsLayout->addWidget(new QLabel(QStringLiteral("マトリックス表")), 0, 0);
    formsLayout->addLayout(BrowseRow(QString(), txtExcelFormMatrix, btnExcelFormMatrix), 0, 1);
    auto *matrix = new QHBoxLayout;
    matrix->addLayout(LabeledRow(QStringLiteral("頁行数"), txtExcelMatrixRow));
    matrix->addLayout(LabeledRow(QStringLiteral("桁数"), txtExcelMatrixCol));
    matrix->addStretch();
    formsLayout->addLayout(matrix, 1, 1);
    formsLayout->addWidget(new QLabel(QStringLiteral("ＳＱＬ結果")), 2, 0);
    formsLayout->addLayout(BrowseRow(QString(), txtExcelForm, btnExcelForm), 2, 1);
    auto *start = new QHBoxLayout;
    start->addLayout(LabeledRow(QStringLiteral("開始行"), txtExcelTop));
    start->addLayout(LabeledRow(QStringLiteral("桁"), cmbExcelLeft));
    start->addStretch();
    formsLayout->addLayout(start, 3, 1);
    chkExcelRefresh
        = Check(excel, "chkExcelRefresh", QStringLiteral("最新のデータを読み直してから出力する"));
    rdgExcelTitle
        = RadioGroup(excel, "rdgExcelTitle", QStringLiteral(" 列タイトル出力 "), titles, 3);
    auto *excelLayout = new QVBoxLayout(excel);
    excelLayout->addLayout(
        BrowseRow(QStringLiteral("デフォルトの出力先"), txtExcelDir, btnExcelDir));
    excelLayout->addWidget(rdgExcelMode);
    excelLayout->addWidget(chkExcelDialog);
    excelLayout->addWidget(forms);
    excelLayout->addWidget(chkExcelRefresh);
    excelLayout->addWidget(rdgExcelTitle);
    excelLayout->addStretch();

    auto *clipboard = new QGroupBox(QStringLiteral(" クリップボード出力 "), page);
    rdgPasteColumn = RadioGroup(clipboard, "rdgPasteColumn", QStringLiteral("項目区切り文字"),
                                {QStringLiteral("タブ"), QStringLiteral("カンマ")}, 2);
    chkPasteDialog
        = Check(clipboard, "chkPasteDialog", QStringLiteral("出力時に確認ダイアログを表示する"));
    rdgPasteTitle
        = RadioGroup(clipboard, "rdgPasteTitle", QStringLiteral(" 列タイトル出力 "), titles, 3);
    auto *clipboardLayout = new QVBoxLayout(clipboard);
    clipboardLayout->addWidget(rdgPasteColumn);
    clipboardLayout->addWidget(chkPasteDialog);
    clipboardLayout->addWidget(rdgPasteTitle);

    auto *file = new QGroupBox(QStringLiteral(" ファイル出力 "), page);
    txtFileDir = StrEdit(file, "txtFileDir");
    btnFileDir = BrowseButton(file, "btnFileDir");
    (new QVBoxLayout(file))
        ->addLayout(BrowseRow(QStringLiteral("デフォルトの出力先"), txtFileDir, btnFileDir));

    ConnectFolderButton(btnExcelDir, txtExcelDir, QStringLiteral("出力先を選択して下さい。"));
    ConnectFolderButton(btnFileDir, txtFileDir, QStringLiteral("出力先を選択して下さい。"));
    // The form edits take a file and not a folder.
    ConnectFileButton(btnExcelFormMatrix, txtExcelFormMatrix);
    ConnectFileButton(btnExcelForm, txtExcelForm);

    auto *right = new QVBoxLayout;
    right->addWidget(clipboard);
    right->addWidget(file);
    right->addStretch();
    auto *layout = new QHBoxLayout(page);
    // The Excel group takes three fifths of the width, and the clipboard and file groups share the
    // rest.
    layout->addWidget(excel, 3);
    layout->addLayout(right, 2);
    return page;
}

QWidget *TfrmOption::CreateDetailPage()
{
    auto *page = new QWidget;
    txtCrossLevel = NumEdit(page, "txtCrossLevel", 3);
    // Up to seven digits, the row count per commit of the data generator.
    txtDataGenCommit = NumEdit(page, "txtDataGenCommit", 7);
    chkAutoTran = Check(page, "chkAutoTran",
                        QStringLiteral("自動でトランザクション開始する "
                                       "(OFFの場合は自動コミットとなります)"));
    chkUserLowerName = Check(page, "chkUserLowerName",
                             QStringLiteral("実行するSQLのオブジェクト名を大括弧で囲む"));
    chkCodeAssist
        = Check(page, "chkCodeAssist", QStringLiteral("各種エディット時にコード補完を行う"));
    txtTempDir = StrEdit(page, "txtTempDir");
    btnTempDir = BrowseButton(page, "btnTempDir");
    ConnectFolderButton(btnTempDir, txtTempDir,
                        QStringLiteral("作業ファイル作成先を選択して下さい。"));

    auto *layout = new QVBoxLayout(page);
    layout->addLayout(LabeledRow(QStringLiteral("クロスリファレンス 最大階層"), txtCrossLevel));
    layout->addLayout(LabeledRow(QStringLiteral("データ生成ツール コミット件数"), txtDataGenCommit,
                                 QStringLiteral("件ごと")));
    layout->addWidget(chkAutoTran);
    layout->addWidget(chkUserLowerName);
    layout->addWidget(chkCodeAssist);
    layout->addLayout(BrowseRow(QStringLiteral("作業ファイル作成先"), txtTempDir, btnTempDir));
    layout->addStretch();
    return page;
}

// Opens the folder chooser at the edit's trimmed text. An empty result, as from cancelling, leaves
// the edit unchanged.
void TfrmOption::ConnectFolderButton(QPushButton *button, TdvStrEdit *edit, const QString &caption)
{
    connect(button, &QPushButton::clicked, this, [this, edit, caption] {
        const QString folder = ChooseFolder(this, caption, edit->text().trimmed());
        if (!folder.isEmpty())
            edit->setText(folder);
    });
}

// Removes a trailing '/' and writes the shortened text back before the file chooser opens.
// "C:/forms/" therefore stays "C:/forms" even if the chooser is cancelled.
void TfrmOption::ConnectFileButton(QPushButton *button, TdvStrEdit *edit)
{
    connect(button, &QPushButton::clicked, this, [this, edit] {
        QString name = edit->text();
        if (name.endsWith(u'/'))
            name.chop(1);
        edit->setText(name);
        // The filter string separates description and pattern with '|', with all files added after
        // ExcelFilter.
        const QString file = ChooseExistingFile(
            this, name, ExcelFilter + QStringLiteral("|すべてのファイル(*.*)|*.*"));
        if (!file.isEmpty())
            edit->setText(file);
    });
}

// --- Execute, show and store ----------------------------------------------------------------

bool TfrmOption::Execute()
{
    // A modal dialog of its own, owned by the main window and destroyed on return.
    TfrmOption dialog(frmMain);
    dialog.pgcOption->setCurrentIndex(0);
    // Fills the controls from AppOption and from the formatter globals, then rebuilds the shortcut
    // tree.
    dialog.ShowOptions();
    // Taken after ShowOptions, which only reads the globals, so the snapshot is the state before
    // the dialog.
    const TFormatValues remembered = TFormatValues::Current();
    // The sample shows the current settings before the user changes anything.
    dialog.FormatSample();
    if (ExecModalDialog(dialog) == QDialog::Accepted) {
        // Storing happens only on accept, and btnOKClick accepts only after all its checks pass.
        dialog.StoreOptions();
        return true;
    }
    // On cancel the formatter globals are set back to the snapshot.
    remembered.Apply();
    return false;
}

void TfrmOption::ShowOptions()
{
    // Copies AppOption into the controls, page by page. The formatting page reads the seven
    // globals, not AppOption.
    const TdvOption &o = AppOption;
    // Object list.
    chkTreeData->setChecked(o.TreeData);
    chkRowSelect->setChecked(o.RowSelect);
    chkDelErr->setChecked(o.DelErr);
    chkFind->setChecked(o.Find);
    chkFindAuto->setChecked(o.FindAuto);
    // The order of btnType and TypeButtons: table, index, view, procedure, function, trigger,
    // synonym, constraint.
    const bool types[] = {o.TypeTable, o.TypeIndex,   o.TypeView,    o.TypeProc,
                          o.TypeFunc,  o.TypeTrigger, o.TypeSynonym, o.TypeConst};
    for (size_t i = 0; i < btnType.size(); ++i)
        btnType[i]->setChecked(types[i]);
    chkProgress->setChecked(o.Progress);
    chkUserFirst->setChecked(o.UserFirst);
    rdgTreeSort->SetItemIndex(o.TreeSort);
    chkShowSysObj->setChecked(o.ShowSysObj);
    // Definitions.
    cmbOpenMode->setCurrentIndex(o.OpenMode < cmbOpenMode->count() ? o.OpenMode : -1);
    chkShowDDL->setChecked(o.ShowDDL);
    chkShowStorageSource->setChecked(o.ShowStorageSource);
    chkCloseDDL->setChecked(o.CloseDDL);
    chkSaveBeforeSource->setChecked(o.SaveBeforeSource);
    chkSaveBeforeSrcDialog->setChecked(o.SaveBeforeSrcDialog);
    chkSaveBeforeSrcRenum->setChecked(o.SaveBeforeSrcRenum);
    chkSaveBeforeSrcHead->setChecked(o.SaveBeforeSrcHead);
    txtSaveBeforeSrcDir->setText(o.SaveBeforeSrcDir);
    chkSaveAfterSource->setChecked(o.SaveAfterSource);
    chkSaveAfterSrcDialog->setChecked(o.SaveAfterSrcDialog);
    chkSaveAfterSrcRenum->setChecked(o.SaveAfterSrcRenum);
    chkSaveAfterSrcHead->setChecked(o.SaveAfterSrcHead);
    txtSaveAfterSrcDir->setText(o.SaveAfterSrcDir);
    chkBackupData->setChecked(o.BackupData);
    chkDefaultAutoQuote->setChecked(o.DefaultAutoQuote);
    chkShowColumnSource->setChecked(o.ShowColumnSource);
    // SQL.
    const auto showFont = [this](const TFontPart &part, const QString &name, int size) {
        SelectListEntry(part.List, name);
        part.Size->SetAsInteger(size);
        ShowFont(part, name, size);
    };
    showFont(m_diagram, o.DiagramFontName, o.DiagramFontSize);
    showFont(m_grid, o.GridFontName, o.GridFontSize);
    txtSQLBuf->SetAsInteger(o.SQLBuf);
    chkUsePartial->setChecked(o.UsePartial);
    // Data.
    txtDefTopRecord->SetAsInteger(o.DefTopRecord);
    showFont(m_data, o.DataFontName, o.DataFontSize);
    rdgDataShowMode->SetItemIndex(o.DataShowMode);
    txtDataColWidthH->SetAsInteger(o.DataColWidthH);
    txtDataColWidthV->SetAsInteger(o.DataColWidthV);
    chkShowWhereGrid->setChecked(o.ShowWhereGrid);
    chkWhereAutoQuote->setChecked(o.WhereAutoQuote);
    chkUpdateMode->setChecked(o.UpdateMode);
    chkShowNull->setChecked(o.ShowNull);
    // Formatting.
    txtIndent->SetAsInteger(::Indent);
    // LastIndent lets txtIndentChange tell a real change from a repeated signal.
    LastIndent = txtIndent->GetAsInteger();
    rdgItemReturn->SetItemIndex(::ItemReturn);
    rdgReserveTrans->SetItemIndex(::ReserveTrans);
    rdgItemTrans->SetItemIndex(::ItemTrans);
    rdgCommaPos->SetItemIndex(::CommaPos);
    rdgAndPos->SetItemIndex(::AndPos);
    rdgReservePos->SetItemIndex(::ReservePos);
    // External output.
    txtExcelDir->setText(o.ExcelDir);
    rdgExcelMode->SetItemIndex(o.ExcelMode);
    chkExcelDialog->setChecked(o.ExcelDialog);
    txtExcelFormMatrix->setText(o.ExcelFormMatrix);
    txtExcelMatrixRow->SetAsInteger(o.ExcelMatrixRow);
    txtExcelMatrixCol->SetAsInteger(o.ExcelMatrixCol);
    txtExcelForm->setText(o.ExcelForm);
    // ExcelTop is stored from 0 and shown from 1. A stored 0 shows as 1, and StoreOptions
    // subtracts the 1 again.
    txtExcelTop->SetAsInteger(o.ExcelTop + 1);
    // As with OpenMode, an index past the 256 columns leaves no selection and is stored back as 0.
    cmbExcelLeft->setCurrentIndex(o.ExcelLeft < cmbExcelLeft->count() ? o.ExcelLeft : -1);
    chkExcelRefresh->setChecked(o.ExcelRefresh);
    rdgExcelTitle->SetItemIndex(o.ExcelTitle);
    rdgPasteColumn->SetItemIndex(o.PasteColumn);
    chkPasteDialog->setChecked(o.PasteDialog);
    rdgPasteTitle->SetItemIndex(o.PasteTitle);
    txtFileDir->setText(o.FileDir);
    // Details.
    txtCrossLevel->SetAsInteger(o.CrossLevel);
    txtDataGenCommit->SetAsInteger(o.DataGenCommit);
    chkAutoTran->setChecked(o.AutoTran);
    chkUserLowerName->setChecked(o.UserLowerName);
    chkCodeAssist->setChecked(o.CodeAssist);
    txtTempDir->setText(o.TempDir);

    BuildShortcutTree();
    // setChecked sends toggled only when the state changes, so the enabled states are set here
    // also for checks that kept their state.
    UpdateDependentControls();
}

// Lists each command of ShortcutMenus under its menu node, with the current shortcut text and the
// action pointer in Data. Painting is off during the rebuild. Both the normal and the failing path
// expand the tree, scroll to the top and turn painting back on.
void TfrmOption::BuildShortcutTree()
{
    tvwShortcut->setUpdatesEnabled(false);
    tvwShortcut->clear();
    try {
        for (const TShortcutMenu &menu : ShortcutMenus) {
            TdvTreeNode *top = tvwShortcut->AddNode(nullptr, QString::fromUtf8(menu.Caption));
            for (const char *name : menu.Actions) {
                // Without a main window, or when the action is not found, the command is skipped,
                // so a menu node may have fewer children or none.
                QAction *action
                    = frmMain ? frmMain->findAction(QString::fromLatin1(name)) : nullptr;
                if (!action)
                    continue;
                TdvTreeNode *node = tvwShortcut->AddNode(top, PlainCaption(action));
                node->SetSubItem(0, ShortcutToText(action->shortcut()));
                // tvwShortcutKeyUp and StoreOptions find the command through this pointer.
                // Top-level nodes have none.
                node->Data = action;
            }
        }
    } catch (...) {
        // The view is put back into its usual state before the error passes on.
        tvwShortcut->expandAll();
        tvwShortcut->scrollToTop();
        tvwShortcut->setUpdatesEnabled(true);
        throw;
    }
    tvwShortcut->expandAll();
    tvwShortcut->scrollToTop();
    tvwShortcut->setUpdatesEnabled(true);
}

void TfrmOption::UpdateDependentControls()
{
    // The dependent controls follow their check. Each source group's five controls are enabled
    // only while that group's save check is on.
    chkFindAuto->setEnabled(chkFind->isChecked());
    const bool before = chkSaveBeforeSource->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{chkSaveBeforeSrcDialog,
                                                       chkSaveBeforeSrcRenum, chkSaveBeforeSrcHead,
                                                       txtSaveBeforeSrcDir, btnSaveBeforeSrcDir})
        w->setEnabled(before);
    const bool after = chkSaveAfterSource->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{chkSaveAfterSrcDialog, chkSaveAfterSrcRenum,
                                                       chkSaveAfterSrcHead, txtSaveAfterSrcDir,
                                                       btnSaveAfterSrcDir})
        w->setEnabled(after);
}

// Writes every control back into AppOption and the formatter globals. It then follows a changed
// AutoTran on the connection, assigns the shortcuts and updates the open object list windows, in
// that order.
void TfrmOption::StoreOptions()
{
    TdvOption &o = AppOption;
    // Emptied folder edits fall back to these values through StoredFolder.
    const TdvOption defaults = DefaultAppOption();
    // Captured before step 1 overwrites them, so steps 2 and 4 can see what changed.
    const int oldTreeSort = o.TreeSort;
    const bool oldAutoTran = o.AutoTran;

    // 1. Every option from its control.
    o.TreeData = chkTreeData->isChecked();
    o.RowSelect = chkRowSelect->isChecked();
    o.DelErr = chkDelErr->isChecked();
    o.Find = chkFind->isChecked();
    o.FindAuto = chkFindAuto->isChecked();
    bool *types[] = {&o.TypeTable, &o.TypeIndex,   &o.TypeView,    &o.TypeProc,
                     &o.TypeFunc,  &o.TypeTrigger, &o.TypeSynonym, &o.TypeConst};
    for (size_t i = 0; i < btnType.size(); ++i)
        *types[i] = btnType[i]->isChecked();
    o.Progress = chkProgress->isChecked();
    o.UserFirst = chkUserFirst->isChecked();
    o.TreeSort = rdgTreeSort->ItemIndex();
    o.ShowSysObj = chkShowSysObj->isChecked();

    // With no selection the index is -1, which is stored as 0.
    o.OpenMode = uint8_t(qMax(0, cmbOpenMode->currentIndex()));
    o.ShowDDL = chkShowDDL->isChecked();
    o.ShowStorageSource = chkShowStorageSource->isChecked();
    o.CloseDDL = chkCloseDDL->isChecked();
    o.SaveBeforeSource = chkSaveBeforeSource->isChecked();
    o.SaveBeforeSrcDialog = chkSaveBeforeSrcDialog->isChecked();
    o.SaveBeforeSrcRenum = chkSaveBeforeSrcRenum->isChecked();
    o.SaveBeforeSrcHead = chkSaveBeforeSrcHead->isChecked();
    o.SaveBeforeSrcDir = StoredFolder(txtSaveBeforeSrcDir->text(), defaults.SaveBeforeSrcDir);
    o.SaveAfterSource = chkSaveAfterSource->isChecked();
    o.SaveAfterSrcDialog = chkSaveAfterSrcDialog->isChecked();
    o.SaveAfterSrcRenum = chkSaveAfterSrcRenum->isChecked();
    o.SaveAfterSrcHead = chkSaveAfterSrcHead->isChecked();
    o.SaveAfterSrcDir = StoredFolder(txtSaveAfterSrcDir->text(), defaults.SaveAfterSrcDir);
    o.BackupData = chkBackupData->isChecked();
    o.DefaultAutoQuote = chkDefaultAutoQuote->isChecked();
    o.ShowColumnSource = chkShowColumnSource->isChecked();

    // A list with no selected family keeps the old font name. The size always comes from the edit.
    const auto storeFont = [](const TFontPart &part, QString &name, int &size) {
        const QString selected = SelectedListEntry(part.List);
        if (!selected.isEmpty())
            name = selected;
        size = part.Size->GetAsInteger();
    };
    storeFont(m_diagram, o.DiagramFontName, o.DiagramFontSize);
    storeFont(m_grid, o.GridFontName, o.GridFontSize);
    o.SQLBuf = txtSQLBuf->GetAsInteger();
    o.UsePartial = chkUsePartial->isChecked();

    o.DefTopRecord = txtDefTopRecord->GetAsInteger();
    storeFont(m_data, o.DataFontName, o.DataFontSize);
    o.DataShowMode = rdgDataShowMode->ItemIndex();
    o.DataColWidthH = txtDataColWidthH->GetAsInteger();
    o.DataColWidthV = txtDataColWidthV->GetAsInteger();
    o.ShowWhereGrid = chkShowWhereGrid->isChecked();
    o.WhereAutoQuote = chkWhereAutoQuote->isChecked();
    o.UpdateMode = chkUpdateMode->isChecked();
    o.ShowNull = chkShowNull->isChecked();

    ::Indent = txtIndent->GetAsInteger();
    ::ItemReturn = rdgItemReturn->ItemIndex();
    ::ReserveTrans = rdgReserveTrans->ItemIndex();
    ::ItemTrans = rdgItemTrans->ItemIndex();
    ::CommaPos = rdgCommaPos->ItemIndex();
    ::AndPos = rdgAndPos->ItemIndex();
    ::ReservePos = rdgReservePos->ItemIndex();

    // Folders pass through StoredFolder, which trims them and ends them in '/'. The form file
    // paths below are stored as typed.
    o.ExcelDir = StoredFolder(txtExcelDir->text(), defaults.ExcelDir);
    o.ExcelMode = rdgExcelMode->ItemIndex();
    o.ExcelDialog = chkExcelDialog->isChecked();
    o.ExcelFormMatrix = txtExcelFormMatrix->text();
    o.ExcelMatrixRow = txtExcelMatrixRow->GetAsInteger();
    o.ExcelMatrixCol = txtExcelMatrixCol->GetAsInteger();
    o.ExcelForm = txtExcelForm->text();
    // The start row is shown from 1 and stored from 0: shown 1 is stored 0.
    o.ExcelTop = txtExcelTop->GetAsInteger() - 1;
    o.ExcelLeft = qMax(0, cmbExcelLeft->currentIndex());
    o.ExcelRefresh = chkExcelRefresh->isChecked();
    // With no selection the index is -1, which is stored as 0, the first title choice.
    o.ExcelTitle = uint8_t(qMax(0, rdgExcelTitle->ItemIndex()));
    o.PasteColumn = rdgPasteColumn->ItemIndex();
    o.PasteDialog = chkPasteDialog->isChecked();
    o.PasteTitle = uint8_t(qMax(0, rdgPasteTitle->ItemIndex()));
    o.FileDir = StoredFolder(txtFileDir->text(), defaults.FileDir);

    o.CrossLevel = txtCrossLevel->GetAsInteger();
    o.DataGenCommit = txtDataGenCommit->GetAsInteger();
    o.AutoTran = chkAutoTran->isChecked();
    o.UserLowerName = chkUserLowerName->isChecked();
    o.CodeAssist = chkCodeAssist->isChecked();
    o.TempDir = StoredFolder(txtTempDir->text(), defaults.TempDir);

    // 2. The transaction of the dialog's connection follows a changed AutoTran: turned off, the
    //    open transaction is committed; turned on, one is started.
    if (o.AutoTran != oldAutoTran && m_browser && m_browser->DataModule) {
        // The connection of the object list window that was current when the dialog opened. Its
        // TransDesc names the transaction to commit or start.
        TdvSQLConnection *connection = m_browser->DataModule->Connection;
        // A closed connection is left alone, and the new AutoTran takes effect only through later
        // use.
        if (connection->connected()) {
            if (!o.AutoTran && connection->inTransaction())
                connection->commit(connection->TransDesc);
            else if (o.AutoTran && !connection->inTransaction())
                connection->startTransaction(connection->TransDesc);
        }
    }

    // 3. Shortcuts, in tree order (the later node of a command shown twice decides).
    tvwShortcut->setUpdatesEnabled(false);
    // Top-level nodes carry no action. Every command node sets its action's shortcut from the text
    // column, including a text emptied with Space.
    for (int i = 0; i < tvwShortcut->topLevelItemCount(); ++i) {
        TdvTreeNode *top = tvwShortcut->TopNode(i);
        for (int j = 0; j < top->childCount(); ++j) {
            TdvTreeNode *node = top->ChildNode(j);
            if (auto *action = static_cast<QAction *>(node->Data))
                action->setShortcut(TextToShortcut(node->SubItem(0)));
        }
    }
    tvwShortcut->setUpdatesEnabled(true);

    // 4. The object list windows.
    if (!frmMain)
        return;
    // Only the MDI children that are object list windows are updated.
    for (QWidget *child : frmMain->MdiChildren()) {
        auto *window = qobject_cast<TfrmObject *>(child);
        if (!window)
            continue;
        // This runs after step 3, so each window sees the actions' new shortcuts.
        window->CopyShortcuts();
        // Only a changed TreeSort touches the tree buttons. The matching button is checked and its
        // click handler runs.
        if (o.TreeSort != oldTreeSort) {
            (o.TreeSort == 0 ? window->btnTree1 : window->btnTree2)->setChecked(true);
            window->btnTreeClick();
        }
        window->pnlFind->setVisible(o.Find);
        window->lstObject->SetRowSelect(o.RowSelect);
    }
}

// Switches to the page holding the bad value, warns, and puts the focus on that value. The dialog
// stays open.
void TfrmOption::Refuse(QWidget *page, const QString &message, QWidget *focus)
{
    pgcOption->setCurrentWidget(page);
    ShowMessageBox(message, MB_OK | MB_ICONWARNING);
    focus->setFocus();
}

// Checks the numbers in tab order and refuses the first that fails. accept runs only when all
// pass.
void TfrmOption::btnOKClick()
{
    const auto inRange = [](const TdvNumEdit *edit, int low, int high) {
        const int value = edit->GetAsInteger();
        return value >= low && value <= high;
    };
    // Font sizes are refused only when 0.
    if (txtDataFontSize->GetAsInteger() == 0)
        return Refuse(m_pageData, QStringLiteral("サイズ(pt)は1以上の整数で入力して下さい。"),
                      txtDataFontSize);
    if (txtDiagramFontSize->GetAsInteger() == 0)
        return Refuse(m_pageSQL,
                      QStringLiteral("ダイアグラム部 サイズ(pt)は1以上の整数で入力して下さい。"),
                      txtDiagramFontSize);
    if (txtGridFontSize->GetAsInteger() == 0)
        return Refuse(m_pageSQL,
                      QStringLiteral("グリッド部 サイズ(pt)は1以上の整数で入力して下さい。"),
                      txtGridFontSize);
    if (txtDefTopRecord->GetAsInteger() <= 0)
        return Refuse(m_pageData,
                      QStringLiteral("件数を指定して開く場合の既定レコード件数は1以上の整数で入力"
                                     "して下さい。"),
                      txtDefTopRecord);
    // For example, a start row of 0 or of 65536 is refused, and 65535 passes.
    if (!inRange(txtExcelTop, 1, 65535))
        return Refuse(m_pageExternal,
                      QStringLiteral("開始行は1から65535までの整数で入力して下さい。"),
                      txtExcelTop);
    if (!inRange(txtExcelMatrixRow, 1, 65535))
        return Refuse(m_pageExternal,
                      QStringLiteral("頁行数は1から65535までの整数で入力して下さい。"),
                      txtExcelMatrixRow);
    // A column count of 256 is refused.
    if (!inRange(txtExcelMatrixCol, 1, 255))
        return Refuse(m_pageExternal, QStringLiteral("桁数は1から255までの整数で入力して下さい。"),
                      txtExcelMatrixCol);
    accept();
}

// --- Formatting page ------------------------------------------------------------------------

void TfrmOption::FormatSample()
{
    // Comma and AND positions matter only with one item per line. They are disabled otherwise, but
    // their indexes are still passed to the formatter.
    const bool lineByLine = rdgItemReturn->ItemIndex() == 0;
    rdgCommaPos->setEnabled(lineByLine);
    rdgAndPos->setEnabled(lineByLine);
    // The globals are saved before they are overwritten and written back when this returns.
    // Outside this method they keep the stored settings until OK.
    TFormatRestore restore(TFormatValues::Current());
    // The values must follow TFormatValues' field order: Indent, ItemReturn, ReservePos, CommaPos,
    // AndPos, ReserveTrans, ItemTrans.
    TFormatValues{txtIndent->GetAsInteger(),  rdgItemReturn->ItemIndex(),
                  rdgReservePos->ItemIndex(), rdgCommaPos->ItemIndex(),
                  rdgAndPos->ItemIndex(),     rdgReserveTrans->ItemIndex(),
                  rdgItemTrans->ItemIndex()}
        .Apply();
    QString result;
    FormatSQL(SampleSQL, result);
    txtSample->setText(result);
}

void TfrmOption::txtIndentChange()
{
    const QString text = txtIndent->text();
    // A decimal point is removed, so "2." becomes "2". setText raises Change again, and that call
    // does the reformatting.
    if (text.contains(u'.')) {
        QString digits = text;
        digits.remove(u'.');
        txtIndent->setText(digits); // comes back here without the point
        return;
    }
    if (txtIndent->GetAsInteger() != LastIndent) {
        LastIndent = txtIndent->GetAsInteger();
        FormatSample();
    }
}

// --- Shortcut page --------------------------------------------------------------------------

void TfrmOption::tvwShortcutKeyUp(int key, Qt::KeyboardModifiers modifiers)
{
    // Assigns the pressed key to the selected command's nodes. F1 to F10 are taken with or without
    // modifiers. A letter or digit needs Shift, Ctrl or Alt, so plain "A" is ignored and Ctrl+A is
    // taken. Space clears the shortcut. Other keys such as F11 change nothing.
    try {
        TdvTreeNode *selected = tvwShortcut->Selected();
        // Menu nodes carry no action and take no shortcut.
        if (!selected || !selected->Data || !selected->isSelected())
            return;
        auto *action = static_cast<QAction *>(selected->Data);
        QString text;
        if (key != Qt::Key_Space) {
            // Modifiers other than Shift, Ctrl and Alt, such as the keypad flag, are dropped
            // before the text is built.
            modifiers &= Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
            const bool letterOrDigit
                = (key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z);
            const bool functionKey = key >= Qt::Key_F1 && key <= Qt::Key_F10;
            if (!(functionKey || (letterOrDigit && modifiers != Qt::NoModifier)))
                return;
            text = ShortcutToText(QKeySequence(QKeyCombination(modifiers, Qt::Key(key))));
            // Another command showing the same shortcut refuses it.
            for (int i = 0; i < tvwShortcut->topLevelItemCount(); ++i) {
                TdvTreeNode *top = tvwShortcut->TopNode(i);
                for (int j = 0; j < top->childCount(); ++j) {
                    TdvTreeNode *node = top->ChildNode(j);
                    if (node->Data && node->Data != action && node->SubItem(0) == text) {
                        ShowMessageFmt(QStringLiteral("同じ%sが既に存在しています。"),
                                       {QStringLiteral("ショートカット")}, MB_OK | MB_ICONWARNING);
                        return;
                    }
                }
            }
        }
        // Every node of the command shows it (a command may stand under two menus).
        for (int i = 0; i < tvwShortcut->topLevelItemCount(); ++i) {
            TdvTreeNode *top = tvwShortcut->TopNode(i);
            for (int j = 0; j < top->childCount(); ++j)
                if (top->ChildNode(j)->Data == action)
                    top->ChildNode(j)->SetSubItem(0, text);
        }
    } catch (...) {
        // a failed assignment leaves the tree as it was
    }
}

bool TfrmOption::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched == tvwShortcut) {
        // While the tree has the focus this filter also watches the application, ahead of the
        // help routing, so that F1 reaches the tree and may be assigned.
        if (type == QEvent::FocusIn && !m_helpOff) {
            // The flag keeps the application filter to a single installation. The destructor
            // removes it if the dialog closes while it is set.
            m_helpOff = true;
            qApp->installEventFilter(this);
        } else if (type == QEvent::FocusOut && m_helpOff) {
            qApp->removeEventFilter(this);
            m_helpOff = false;
        } else if (type == QEvent::KeyPress) {
            // The tree's own typing (search, space) would move or change the selection; only
            // the navigation keys, Escape and Enter keep their usual meaning.
            const int key = static_cast<QKeyEvent *>(event)->key();
            // Every other key is consumed on press, and its release is still handled below.
            switch (key) {
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_Left:
            case Qt::Key_Right:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
            case Qt::Key_Home:
            case Qt::Key_End:
            case Qt::Key_Tab:
            case Qt::Key_Backtab:
            case Qt::Key_Escape:
            case Qt::Key_Return:
            case Qt::Key_Enter:
                break;
            default:
                return true;
            }
        } else if (type == QEvent::KeyRelease) {
            auto *key = static_cast<QKeyEvent *>(event);
            // Auto-repeat releases are ignored, so holding a key assigns it once.
            if (!key->isAutoRepeat())
                tvwShortcutKeyUp(key->key(), key->modifiers());
            // Releases never reach the tree.
            return true;
        }
        return false;
    }
    // Leaving an edit, not the window losing the focus to another one (a message box).
    const auto reason = type == QEvent::FocusOut ? static_cast<QFocusEvent *>(event)->reason()
                                                 : Qt::OtherFocusReason;
    // Only a real move of focus counts. Focus lost to another window or to a popup does not run
    // the size handlers.
    if (type == QEvent::FocusOut && reason != Qt::ActiveWindowFocusReason
        && reason != Qt::PopupFocusReason) {
        if (watched == txtDiagramFontSize)
            FontSizeExit(m_diagram);
        else if (watched == txtGridFontSize)
            FontSizeExit(m_grid);
        else if (watched == txtDataFontSize || watched == txtSQLBuf || watched == txtDataColWidthH
                 || watched == txtDataColWidthV || watched == txtCrossLevel
                 || watched == txtDataGenCommit)
            txtDataFontSizeExit();
    }
    // The dialog's default filtering then handles every event it did not consume.
    return QDialog::eventFilter(watched, event);
}
