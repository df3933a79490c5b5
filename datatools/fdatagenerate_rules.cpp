// The rule editor of the generator window: the rules offered for the selected column, the page
// of the chosen rule, every edit stored at once into the column's record and list cells, and the
// checks before a run.
#include "fdatagenerate.h"
#include "fdatagenerate_parts.h"

#include "datatools/dvdatagen.h"

#include "mainwin/dvcommands.h"
#include "mainwin/fobject.h"

#include "controls/dvcontrols.h"
#include "controls/dvgrid.h"
#include "controls/dvlistview.h"
#include "controls/dvmemo.h"
#include "controls/dvupdown.h"
#include "core/dvmsgbox.h"
#include "core/dvobjtype.h"
#include "core/dvtext.h"
#include "platform/exceptions.h"
#include "tables/rstorage.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Builds one editor row from the given controls in order; by default a trailing stretch packs them
// to the left, and CreateRuleEditor relies on that stretch being the last item when it inserts
// more controls.
QHBoxLayout *Row(std::initializer_list<QWidget *> controls, bool stretch = true)
{
    auto *row = new QHBoxLayout;
    for (QWidget *control : controls)
        row->addWidget(control);
    if (stretch)
        row->addStretch(1);
    return row;
}

// Gives every rule page the same margins and spacing, so that switching pages in pagSetType does
// not shift the controls.
QVBoxLayout *PageLayout(QWidget *page)
{
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(6);
    return layout;
}

} // namespace

// --- Controls ----------------------------------------------------------------------------------

QWidget *TfrmDataGenerate::CreateRuleEditor()
{
    // Builds the bottom panel: a head row with the rule combo and the NULL ratio, and under it the
    // stack of rule pages. The window's other code lays the panel out.
    pnlBottom = Named(new QWidget(tabOption), "pnlBottom");
    auto *layout = new QVBoxLayout(pnlBottom);
    layout->setContentsMargins(0, 4, 0, 0);
    lblSetType = Label(pnlBottom, "lblSetType", QStringLiteral("設定値"));
    cmbSetType = Named(new TdvComboBox(pnlBottom), "cmbSetType");
    cmbSetType->setEditable(false);
    cmbSetType->setMinimumWidth(170);
    lblNull = Label(pnlBottom, "lblNull", QStringLiteral("NULL比率(%)"));
    txtNull = Named(new TdvNumEdit(pnlBottom), "txtNull");
    txtNull->setText(QStringLiteral("0"));
    txtNull->setMaxLength(3);
    txtNull->setFixedWidth(48);
    updNull = Named(new TdvUpDown(pnlBottom), "updNull");
    updNull->SetAssociate(txtNull);
    updNull->SetRange(0, 100);
    // Row returns [lblSetType, cmbSetType, stretch], so inserting at 2 to 5 gives [label, combo,
    // spacing, lblNull, txtNull, updNull, stretch] and keeps the null controls left of the
    // stretch.
    auto *head = Row({lblSetType, cmbSetType});
    head->insertSpacing(2, 24);
    head->insertWidget(3, lblNull);
    head->insertWidget(4, txtNull);
    head->insertWidget(5, updNull);
    layout->addLayout(head);
    // The head starts disabled; lstColumnSelectItem enables the rule combo once a column is
    // selected, and cmbSetTypeSelect decides the null controls.
    for (QWidget *control : {static_cast<QWidget *>(lblSetType),
                             static_cast<QWidget *>(cmbSetType), static_cast<QWidget *>(lblNull),
                             static_cast<QWidget *>(txtNull), static_cast<QWidget *>(updNull)})
        control->setEnabled(false);

    pagSetType = Named(new QStackedWidget(pnlBottom), "pagSetType");
    pagSetType->setFrameShape(QFrame::StyledPanel);
    // The window's eventFilter receives the events of the page stack.
    pagSetType->installEventFilter(this);
    // Must come after pagSetType exists, because the page lambda adds each new page to it.
    CreateRulePages();
    layout->addWidget(pagSetType, 1);
    return pnlBottom;
}

void TfrmDataGenerate::CreateRulePages()
{
    // Pages are added in creation order, so tabNone becomes the first page of the stack.
    // cmbSetTypeSelect always picks pages by widget, never by index.
    const auto page = [this](const char *name) {
        auto *widget = Named(new QWidget(pagSetType), name);
        pagSetType->addWidget(widget);
        return widget;
    };
    // The shared number field for the range and step or rounding edits: negatives allowed, at most
    // 18 characters.
    const auto number = [](QWidget *parent, const char *name) {
        auto *edit = Named(new TdvNumEdit(parent), name);
        edit->AllowMinus = true;
        edit->setMaxLength(18);
        edit->setFixedWidth(150);
        return edit;
    };

    tabNone = page("tabNone");

    tabNumber = page("tabNumber");
    {
        auto *layout = PageLayout(tabNumber);
        lblFromTo = Label(tabNumber, "lblFromTo", QStringLiteral("値範囲"));
        lblFromTo->setFixedWidth(80);
        txtNumFrom = number(tabNumber, "txtNumFrom");
        lblFromTo2 = Label(tabNumber, "lblFromTo2", QStringLiteral("～"));
        txtNumTo = number(tabNumber, "txtNumTo");
        layout->addLayout(Row({lblFromTo, txtNumFrom, lblFromTo2, txtNumTo}));
        lblMarume = Label(tabNumber, "lblMarume", QStringLiteral("丸め単位"));
        lblMarume->setFixedWidth(80);
        txtMarume = number(tabNumber, "txtMarume");
        layout->addLayout(Row({lblMarume, txtMarume}));
        chkZeros = Named(new TdvCheckBox(QStringLiteral("全桁埋める ( 前ゼロを追加 )"), tabNumber),
                         "chkZeros");
        layout->addWidget(chkZeros);
        chkPrefix = Named(new TdvCheckBox(QStringLiteral("接頭句をつける"), tabNumber),
                          "chkPrefix");
        txtPrefix = Named(new TdvStrEdit(tabNumber), "txtPrefix");
        txtPrefix->setFixedWidth(150);
        layout->addLayout(Row({chkPrefix, txtPrefix}));
        layout->addStretch(1);
        // Hidden at first; cmbSetTypeSelect shows the prefix pair only for a sequence rule on a
        // character column.
        chkPrefix->hide();
        txtPrefix->hide();
    }

    tabVariable = page("tabVariable");
    {
        auto *layout = PageLayout(tabVariable);
        layout->setSpacing(2);
        layout->addWidget(Label(tabVariable, "lblVariable",
                                QStringLiteral("固定値・SELECT文・FUNCTION名を入力して下さい。")));
        auto *note1 = Label(tabVariable, "lblVariable2",
                            QStringLiteral("※１ 文字型の固定値を指定する場合は、値をシングルクォー"
                                           "テーション(')で囲む必要があります"));
        auto *note2 = Label(tabVariable, "Label4",
                            QStringLiteral("※２ SELECT 文を指定する場合は、文を ( ) で囲む必要が"
                                           "あります。"));
        for (QLabel *note : {note1, note2}) {
            note->setWordWrap(true);
            layout->addWidget(note);
        }
        txtVariable = Named(new TdvMemo(tabVariable), "txtVariable");
        layout->addWidget(txtVariable, 1);
    }

    tabMasterColumn = page("tabMasterColumn");
    {
        auto *layout = PageLayout(tabMasterColumn);
        cmbColumn = Named(new TdvComboBox(tabMasterColumn), "cmbColumn");
        cmbColumn->setEditable(false);
        cmbColumn->setMinimumWidth(220);
        layout->addLayout(Row({Label(tabMasterColumn, "lblColumn", QStringLiteral("項目名")),
                               cmbColumn}));
        layout->addStretch(1);
    }

    tabStr = page("tabStr");
    {
        auto *layout = PageLayout(tabStr);
        auto *kind = Label(tabStr, "lblStrType", QStringLiteral("設定内容"));
        kind->setFixedWidth(80);
        cmbStrType = Named(new TdvComboBox(tabStr), "cmbStrType");
        cmbStrType->setEditable(false);
        // cmbStrType starts on the first kind; the digit field is shown only for the kinds at
        // indexes 0 to 3 (see cmbSetTypeSelect and OnChange).
        cmbStrType->addItems(StrTypeNames());
        cmbStrType->setCurrentIndex(0);
        layout->addLayout(Row({kind, cmbStrType}));
        chkStrFull = Named(new TdvCheckBox(QStringLiteral("全桁埋める"), tabStr), "chkStrFull");
        layout->addWidget(chkStrFull);
        lblStrDigit = Label(tabStr, "lblStrDigit", QStringLiteral("最大桁数"));
        lblStrDigit->setFixedWidth(80);
        txtStrDigit = Named(new TdvNumEdit(tabStr), "txtStrDigit");
        txtStrDigit->setMaxLength(4);
        txtStrDigit->setFixedWidth(60);
        layout->addLayout(Row({lblStrDigit, txtStrDigit}));
        layout->addStretch(1);
    }

    tabDate = page("tabDate");
    {
        auto *layout = PageLayout(tabDate);
        auto *kind = Label(tabDate, "lblDateType", QStringLiteral("設定内容"));
        kind->setFixedWidth(80);
        cmbDateType = Named(new TdvComboBox(tabDate), "cmbDateType");
        cmbDateType->setEditable(false);
        cmbDateType->addItems(DateTypeNames());
        cmbDateType->setCurrentIndex(0);
        layout->addLayout(Row({kind, cmbDateType}));
        auto *range = Label(tabDate, "lblDateRange", QStringLiteral("値範囲"));
        range->setFixedWidth(80);
        // Both date pickers use the same popup calendar and format; ResetEditor sets them to today
        // before a column's dates are shown.
        const auto picker = [this](const char *name) {
            auto *edit = Named(new QDateEdit(tabDate), name);
            edit->setCalendarPopup(true);
            edit->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
            edit->setMinimumWidth(130);
            return edit;
        };
        dtpDateFrom = picker("dtpDateFrom");
        lblDateRange2 = Label(tabDate, "lblDateRange2", QStringLiteral("～"));
        dtpDateTo = picker("dtpDateTo");
        layout->addLayout(Row({range, dtpDateFrom, lblDateRange2, dtpDateTo}));
        layout->addStretch(1);
    }

    tabTemplate = page("tabTemplate");
    {
        auto *layout = PageLayout(tabTemplate);
        const auto combo = [this](const char *name) {
            auto *box = Named(new TdvComboBox(tabTemplate), name);
            box->setEditable(false);
            box->setMinimumWidth(200);
            return box;
        };
        const auto caption = [this](const char *name, const QString &text) {
            QLabel *label = Label(tabTemplate, name, text);
            label->setFixedWidth(100);
            return label;
        };
        cmbTemplate1 = combo("cmbTemplate1");
        cmbTemplate2 = combo("cmbTemplate2");
        txtTemplateSep = Named(new TdvStrEdit(tabTemplate), "txtTemplateSep");
        txtTemplateSep->setFixedWidth(80);
        layout->addLayout(
            Row({caption("lblTemplate1", QStringLiteral("テンプレート1")), cmbTemplate1}));
        layout->addLayout(
            Row({caption("lblTemplate2", QStringLiteral("テンプレート2")), cmbTemplate2}));
        layout->addLayout(Row({caption("Label3", QStringLiteral("区切り文字")), txtTemplateSep}));
        layout->addStretch(1);
    }

    tabIn = page("tabIn");
    {
        auto *layout = PageLayout(tabIn);
        layout->addWidget(
            Label(tabIn, "lblIn", QStringLiteral("項目にセットする値の一覧を作成して下さい。")));
        grdIn = Named(new TdvStringGrid(tabIn), "grdIn");
        // One editable column and no fixed rows. The grid always keeps a blank row at the bottom,
        // because grdInSetEditText appends a row whenever the last one is edited.
        grdIn->SetColCount(1);
        grdIn->SetFixedCols(0);
        grdIn->SetFixedRows(0);
        grdIn->SetRowCount(1);
        grdIn->SetOptions(grdIn->Options() | goEditing | goAlwaysShowEditor);
        layout->addWidget(grdIn, 1);
    }

    tabLinkColumn = page("tabLinkColumn");
    {
        auto *layout = PageLayout(tabLinkColumn);
        const auto combo = [this](const char *name, int width) {
            auto *box = Named(new TdvDropDownComboBox(tabLinkColumn), name);
            // Editable with NoInsert: typed text stays as the edit text but is never added to the
            // items. The items come only from the drop-down handlers.
            box->setEditable(true);
            box->setInsertPolicy(QComboBox::NoInsert);
            box->setMinimumWidth(width);
            return box;
        };
        const auto caption = [this](const char *name, const QString &text) {
            QLabel *label = Label(tabLinkColumn, name, text);
            label->setFixedWidth(110);
            return label;
        };
        cmbLinkOwner = combo("cmbLinkOwner", 110);
        cmbLinkTable = combo("cmbLinkTable", 200);
        cmbLinkColumn = combo("cmbLinkColumn", 200);
        layout->addLayout(Row({caption("lblLinkTable", QStringLiteral("リンクテーブル名")),
                               cmbLinkOwner, cmbLinkTable}));
        layout->addLayout(
            Row({caption("lblLinkColumn", QStringLiteral("項目名")), cmbLinkColumn}));
        layout->addStretch(1);
    }
}

void TfrmDataGenerate::ConnectEditor()
{
    // QComboBox::activated is emitted only for a user's choice, not for setCurrentIndex.
    // ShowColumnRule therefore calls cmbSetTypeSelect itself after it sets the rule.
    connect(cmbSetType, &QComboBox::activated, this, Guarded([this] { cmbSetTypeSelect(); }));
    // A new date kind is stored at once, because no other handler follows cmbDateType.
    connect(cmbDateType, &QComboBox::activated, this, Guarded([this] {
                cmbDateTypeSelect();
                StoreColumnRule();
            }));
    // Each change signal of the rule pages runs OnChange through Guarded. OnChange does nothing
    // while ShowColumnRule is filling the editor.
    const auto change = [this] { Guarded([this] { OnChange(); })(); };
    for (TdvNumEdit *edit : {txtNumFrom, txtNumTo, txtMarume})
        connect(edit, &QLineEdit::textChanged, this, change);
    for (TdvStrEdit *edit : {txtPrefix, txtTemplateSep})
        connect(edit, &QLineEdit::textChanged, this, change);
    for (TdvCheckBox *box : {chkZeros, chkPrefix, chkStrFull})
        connect(box, &QCheckBox::toggled, this, change);
    connect(txtVariable, &QsciScintilla::textChanged, this, change);
    for (QDateEdit *picker : {dtpDateFrom, dtpDateTo})
        connect(picker, &QDateEdit::dateChanged, this, change);
    for (TdvComboBox *combo : {cmbColumn, cmbStrType, cmbTemplate1, cmbTemplate2})
        connect(combo, &QComboBox::activated, this, change);
    // currentTextChanged, not activated, so that a link owner, table or column typed by hand is
    // stored just like one picked from the list.
    for (TdvComboBox *combo : {static_cast<TdvComboBox *>(cmbLinkOwner),
                               static_cast<TdvComboBox *>(cmbLinkTable),
                               static_cast<TdvComboBox *>(cmbLinkColumn)})
        connect(combo, &QComboBox::currentTextChanged, this, change);
    // txtNull is clamped and stored on every keystroke. For txtStrDigit, a keystroke only clears a
    // lone "0"; the digits are stored when editing finishes or through another change.
    connect(txtNull, &QLineEdit::textChanged, this, Guarded([this] { txtNullChange(); }));
    connect(txtStrDigit, &QLineEdit::textChanged, this, Guarded([this] { txtStrDigitChange(); }));
    connect(txtStrDigit, &QLineEdit::editingFinished, this,
            Guarded([this] { StoreColumnRule(); }));
    // The grid reports the edited row; grdInSetEditText uses it to keep the trailing blank row.
    grdIn->OnSetEditText = [this](QObject *, int, int row, const QString &) {
        Guarded([this, row] { grdInSetEditText(row); })();
    };
    // The link lists are filled only when they are opened, each from the owner or table currently
    // typed.
    cmbLinkOwner->OnDropDown = Guarded([this] { cmbLinkOwnerDropDown(); });
    cmbLinkTable->OnDropDown = Guarded([this] { cmbLinkTableDropDown(); });
    cmbLinkColumn->OnDropDown = Guarded([this] { cmbLinkColumnDropDown(); });
}

// --- Selecting and showing -----------------------------------------------------------------------

void TfrmDataGenerate::FillSetTypes(const TColParams &column)
{
    // Signals are blocked while the list is rebuilt. Index -1 leaves no rule chosen until
    // ShowColumnRule selects the column's rule by name.
    const QSignalBlocker block(cmbSetType);
    cmbSetType->clear();
    cmbSetType->addItems(OfferedRules(column, Keys));
    cmbSetType->setCurrentIndex(-1);
}

void TfrmDataGenerate::lstColumnSelectItem()
{
    // With no selected record the editor is left as it is.
    TColParams *column = SelectedColumn();
    if (!column)
        return;
    lblSetType->setEnabled(true);
    cmbSetType->setEnabled(true);
    FillSetTypes(*column);
    // A first pass at the null controls: enabled only for a nullable column whose rule is neither
    // none nor IDENTITY. ShowColumnRule ends in cmbSetTypeSelect, which sets them again from
    // lblNull.
    const bool nullable
        = !column->NotNull && column->SetType != stNone && column->SetType != stIdentity;
    for (QWidget *control : {static_cast<QWidget *>(lblNull), static_cast<QWidget *>(txtNull),
                             static_cast<QWidget *>(updNull)})
        control->setEnabled(nullable);
    ShowColumnRule();
}

void TfrmDataGenerate::SetDateOf(QDateEdit *picker, const QDateTime &value)
{
    // An invalid date, or one on DateZero's date, leaves the picker at the today's date that
    // ResetEditor set.
    if (value.isValid() && value.date() != DateZero().date())
        picker->setDate(value.date());
}

// Empties every rule page so that no value of the previously shown column stays visible. Only
// ShowColumnRule calls it, while m_showing is set, so the change signals it fires store nothing.
void TfrmDataGenerate::ResetEditor()
{
    for (TdvStrEdit *edit : {static_cast<TdvStrEdit *>(txtNumFrom),
                             static_cast<TdvStrEdit *>(txtNumTo),
                             static_cast<TdvStrEdit *>(txtMarume), txtPrefix,
                             static_cast<TdvStrEdit *>(txtStrDigit), txtTemplateSep})
        edit->clear();
    for (TdvCheckBox *box : {chkZeros, chkStrFull, chkPrefix})
        box->setChecked(false);
    txtVariable->clear();
    for (TdvComboBox *combo : {cmbColumn, cmbTemplate1, cmbTemplate2})
        combo->setCurrentIndex(-1);
    cmbStrType->setCurrentIndex(0);
    cmbDateType->setCurrentIndex(0);
    cmbDateTypeSelect();
    const QDate today = QDate::currentDate();
    dtpDateFrom->setDate(today);
    dtpDateTo->setDate(today);
    // The grid goes back to a single empty row: the trailing blank row and nothing else.
    grdIn->Clear();
    grdIn->SetRowCount(1);
    for (TdvComboBox *combo : {static_cast<TdvComboBox *>(cmbLinkOwner),
                               static_cast<TdvComboBox *>(cmbLinkTable),
                               static_cast<TdvComboBox *>(cmbLinkColumn)}) {
        // Both the items and the edit text are dropped; the items come back only through the
        // drop-down handlers.
        combo->clear();
        combo->setEditText(QString());
    }
}

void TfrmDataGenerate::ShowColumnRule()
{
    // The scope guard clears the flag on every exit, the early return and exceptions included.
    // While it is set, StoreColumnRule and OnChange return at once, so filling the controls cannot
    // overwrite the record with a half-filled editor.
    m_showing = true;
    const auto guard = qScopeGuard([this] { m_showing = false; });
    ResetEditor();
    TColParams *column = SelectedColumn();
    // No selected column: no rule, a NULL ratio of 0, and cmbSetTypeSelect then shows the empty
    // page.
    if (!column) {
        cmbSetType->setCurrentIndex(-1);
        updNull->SetPosition(0);
        cmbSetTypeSelect();
        return;
    }
    // The rule is found by its displayed name among those FillSetTypes offered; a name not offered
    // gives -1, which leaves no rule chosen.
    cmbSetType->setCurrentIndex(cmbSetType->findText(SetTypeName(column->SetType)));
    const bool numeric = IsNumericType(column->DataType);
    switch (column->SetType) {
    case stSequence:
    case stRandomNumber:
        txtNumFrom->setText(NumberEditText(column->NumFrom));
        txtNumTo->setText(NumberEditText(column->NumTo));
        txtMarume->setText(NumberEditText(column->Marume));
        chkPrefix->setChecked(column->FlgPrefix);
        if (column->FlgPrefix)
            txtPrefix->setText(column->StrPrefix);
        chkZeros->setChecked(column->StrFull);
        // Zero padding applies only to columns that are neither numeric nor long.
        chkZeros->setEnabled(!numeric && !column->IsLong);
        break;
    case stDateSequence:
        // A date sequence always uses the date kind at index 1; cmbSetTypeSelect also forces that
        // index and locks the combo.
        cmbDateType->setCurrentIndex(1);
        SetDateOf(dtpDateFrom, column->DateFrom);
        SetDateOf(dtpDateTo, column->DateTo);
        break;
    case stRandomString:
        cmbStrType->setCurrentIndex(column->StrType);
        chkStrFull->setChecked(column->StrFull);
        txtStrDigit->setText(column->StrDigit);
        break;
    case stRandomDate:
        cmbDateType->setCurrentIndex(column->DateType);
        SetDateOf(dtpDateFrom, column->DateFrom);
        SetDateOf(dtpDateTo, column->DateTo);
        break;
    case stPickList:
        // One row more than there are values gives the trailing blank row: 3 values fill rows 0 to
        // 2 of 4 rows.
        grdIn->SetRowCount(int(column->Variable.size()) + 1);
        for (int i = 0; i < column->Variable.size(); ++i)
            grdIn->SetCells(0, i, column->Variable.at(i));
        break;
    case stFixed:
        // Fixed values are shown one per line; StoreColumnRule splits them back on newlines.
        txtVariable->setText(column->Variable.join(QStringLiteral("\n")));
        break;
    case stTemplate:
        // MatchFixedString matches the whole text without regard to case, so a stored template
        // name in another case still finds its entry; a name with no match leaves the combo empty.
        cmbTemplate1->setCurrentIndex(cmbTemplate1->findText(column->Temp1, Qt::MatchFixedString));
        cmbTemplate2->setCurrentIndex(cmbTemplate2->findText(column->Temp2, Qt::MatchFixedString));
        txtTemplateSep->setText(column->TempSep);
        break;
    case stLink:
        // A link with no stored owner starts from the target's own schema.
        cmbLinkOwner->setEditText(column->LinkOwner.isEmpty() ? cmbSchema->Text()
                                                              : column->LinkOwner);
        cmbLinkTable->setEditText(column->LinkTable);
        cmbLinkColumn->setEditText(column->LinkColumn);
        break;
    case stParent:
        cmbColumn->setCurrentIndex(cmbColumn->findText(column->LinkColumn, Qt::MatchFixedString));
        break;
    default:
        break;
    }
    // The ratio is set after the page values. cmbSetTypeSelect may reset it to 0 when the rule is
    // none.
    updNull->SetPosition(column->NullPar);
    // Runs while m_showing is still set, so the StoreColumnRule at its end does not write the
    // half-shown values back.
    cmbSetTypeSelect();
}

// --- The page of the rule ----------------------------------------------------------------------

void TfrmDataGenerate::cmbSetTypeSelect()
{
    TColParams *column = SelectedColumn();
    // With nothing chosen the rule name is empty, and that empty name is also what goes into the
    // list cell when the rule is stored.
    const QString rule = cmbSetType->currentIndex() < 0 ? QString() : cmbSetType->currentText();
    const QString type = column ? column->DataType : QString();
    const bool numeric = IsNumericType(type);
    const bool isLong = column && column->IsLong;
    // lblNull's enabled state decides txtNull and updNull further down; each case below may turn
    // it off.
    lblNull->setEnabled(column && !column->NotNull);
    QWidget *shown = tabNone;
    const int kind = SetTypeByName(rule);
    switch (kind) {
    case stSequence:
        shown = tabNumber;
        // A sequence has only a start value: the upper bound is disabled, and the third field, the
        // step, gets its caption.
        txtNumTo->setEnabled(false);
        lblMarume->setText(QStringLiteral("増分値"));
        chkZeros->setEnabled(!numeric && !isLong);
        // A disabled zero-padding box is also unchecked, so no padding is stored for numeric or
        // long columns.
        if (!chkZeros->isEnabled())
            chkZeros->setChecked(false);
        break;
    case stDateSequence:
        shown = tabDate;
        // A date sequence is fixed at the date kind at index 1 and has only a start date, so the
        // end picker and its "～" label are hidden.
        cmbDateType->setCurrentIndex(1);
        cmbDateType->setEnabled(false);
        dtpDateTo->hide();
        lblDateRange2->hide();
        cmbDateTypeSelect();
        break;
    case stRandomNumber:
        shown = tabNumber;
        txtNumTo->setEnabled(true);
        lblMarume->setText(QStringLiteral("丸め単位"));
        break;
    case stRandomString:
        shown = tabStr;
        // Makes sure a random-string rule always has a string kind.
        if (cmbStrType->currentIndex() < 0)
            cmbStrType->setCurrentIndex(0);
        break;
    case stRandomDate:
        shown = tabDate;
        cmbDateType->setEnabled(true);
        // A random date needs both ends, so the end picker hidden by a date sequence is shown
        // again.
        dtpDateTo->show();
        lblDateRange2->show();
        cmbDateTypeSelect();
        break;
    case stPickList:
        shown = tabIn;
        break;
    case stFixed:
        shown = tabVariable;
        break;
    case stTemplate:
        shown = tabTemplate;
        break;
    case stParent:
        shown = tabMasterColumn;
        break;
    case stLink:
        shown = tabLinkColumn;
        // The same owner default that ShowColumnRule applies, for a link rule chosen by the user.
        if (cmbLinkOwner->Text().isEmpty())
            cmbLinkOwner->setEditText(cmbSchema->Text());
        break;
    default:
        // No rule, "未指定" or "IDENTITY".
        if (kind != stIdentity) {
            // txtNull's signals are blocked so that this reset does not run txtNullChange;
            // IDENTITY keeps its ratio.
            const QSignalBlocker block(txtNull);
            updNull->SetPosition(0);
        }
        lblNull->setEnabled(false);
        break;
    }
    pagSetType->setCurrentWidget(shown);
    // The NULL ratio is also closed with no column, for NOT NULL columns and for columns in
    // Keys.Unique.
    if (!column || column->NotNull || (column && Keys.Unique.contains(column->ColumnName)))
        lblNull->setEnabled(false);
    txtNull->setEnabled(lblNull->isEnabled());
    updNull->setEnabled(lblNull->isEnabled());
    // Filling every digit leaves no maximum length to enter, so the digit field is disabled while
    // the box is checked.
    lblStrDigit->setEnabled(!chkStrFull->isChecked());
    txtStrDigit->setEnabled(!chkStrFull->isChecked());
    const bool digits = cmbStrType->currentIndex() >= 0 && cmbStrType->currentIndex() < 4;
    lblStrDigit->setVisible(digits);
    txtStrDigit->setVisible(digits);
    // The prefix is offered only for a sequence on one of these exact upper-case type names, for
    // example VARCHAR but not INT or a lower-case varchar.
    const bool prefix = kind == stSequence
                        && IsOneOf(type, {"CHAR", "NCHAR", "VARCHAR", "NVARCHAR", "TEXT", "NTEXT"});
    chkPrefix->setVisible(prefix);
    txtPrefix->setVisible(prefix);
    txtPrefix->setEnabled(chkPrefix->isChecked());
    // A rule picked by the user is stored at once; from ShowColumnRule this call does nothing.
    StoreColumnRule();
}

void TfrmDataGenerate::cmbDateTypeSelect()
{
    // The date kind has no controls of its own to follow; the rule takes it when stored.
}

// --- Storing -----------------------------------------------------------------------------------

void TfrmDataGenerate::StoreColumnRule()
{
    // ShowColumnRule and ResetEditor fill the controls under this flag, and writing then would
    // overwrite the record with partial values.
    if (m_showing)
        return;
    TdvListItem *item = lstColumn->Selected();
    TColParams *column = ColumnOf(item);
    if (!column)
        return;
    const QString rule = cmbSetType->currentIndex() < 0 ? QString() : cmbSetType->currentText();
    // ClearRule runs first, and then only the fields of the chosen rule are written, so fields of
    // a rule chosen earlier are not stored with the new one.
    column->ClearRule();
    switch (SetTypeByName(rule)) {
    case stSequence:
    case stRandomNumber:
        column->SetType = uint8_t(SetTypeByName(rule));
        column->NumFrom = txtNumFrom->GetAsFloat();
        column->NumTo = txtNumTo->GetAsFloat();
        column->Marume = txtMarume->GetAsFloat();
        // The zero-padding rule is applied again before the box is read, so a numeric or long
        // column never stores a padded sequence.
        chkZeros->setEnabled(!IsNumericType(column->DataType) && !column->IsLong);
        column->StrFull = chkZeros->isChecked();
        column->FlgPrefix = chkPrefix->isChecked();
        column->StrPrefix = txtPrefix->text();
        break;
    case stRandomString:
        column->SetType = stRandomString;
        column->StrType = cmbStrType->currentIndex();
        column->StrFull = chkStrFull->isChecked();
        column->StrDigit = txtStrDigit->text();
        break;
    case stDateSequence:
    case stRandomDate:
        column->SetType = uint8_t(SetTypeByName(rule));
        column->DateType = cmbDateType->currentIndex();
        // Only the dates are kept, at midnight; the pickers have no time part.
        column->DateFrom = QDateTime(dtpDateFrom->date(), QTime(0, 0));
        column->DateTo = QDateTime(dtpDateTo->date(), QTime(0, 0));
        break;
    case stPickList: {
        QStringList lines;
        // Every row is read, and then the trailing empty rows, the blank bottom row among them,
        // are dropped. Inner blanks stay: "A", "", "B", "" gives "A", "", "B".
        for (int row = 0; row < grdIn->RowCount(); ++row)
            lines << grdIn->Cells(0, row);
        while (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        column->SetType = stPickList;
        column->Variable = lines;
        break;
    }
    case stFixed: {
        QString text = txtVariable->text();
        // CRLF becomes LF before the split, and empty text gives an empty list rather than a list
        // with one empty value.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        column->SetType = stFixed;
        column->Variable = text.isEmpty() ? QStringList() : text.split(u'\n');
        break;
    }
    case stTemplate:
        column->SetType = stTemplate;
        column->Temp1 = cmbTemplate1->currentText();
        column->Temp2 = cmbTemplate2->currentText();
        column->TempSep = txtTemplateSep->text();
        break;
    case stParent:
        column->SetType = stParent;
        column->LinkColumn = cmbColumn->currentText();
        break;
    case stLink:
        column->SetType = stLink;
        column->LinkOwner = cmbLinkOwner->Text();
        column->LinkTable = cmbLinkTable->Text();
        column->LinkColumn = cmbLinkColumn->Text();
        break;
    case stIdentity:
        column->SetType = stIdentity;
        break;
    default:
        column->SetType = stNone;
        break;
    }
    // The ratio is stored for every rule, none included; cmbSetTypeSelect has already reset it to
    // 0 where it does not apply.
    column->NullPar = updNull->Position();
    // The name is the item caption, so sub-items start at the list's second column: lcSetType 3 is
    // sub-item 2 and lcParams 4 is sub-item 3.
    item->SetSubItem(lcSetType - 1, rule);
    item->SetSubItem(lcParams - 1, ParameterText(*column));
}

// --- Other handlers ------------------------------------------------------------------------------

void TfrmDataGenerate::OnChange()
{
    if (m_showing)
        return;
    // Filling every digit drops the maximum length. Blocking the signals keeps this clear from
    // reaching txtStrDigitChange.
    if (chkStrFull->isChecked() && !txtStrDigit->text().isEmpty()) {
        const QSignalBlocker block(txtStrDigit);
        txtStrDigit->clear();
    }
    // An index of -1 also passes this test, but the visibility test below then hides the field.
    const bool digits = !chkStrFull->isChecked() && cmbStrType->currentIndex() <= 3;
    txtStrDigit->setEnabled(digits);
    lblStrDigit->setEnabled(digits);
    const bool visible = cmbStrType->currentIndex() >= 0 && cmbStrType->currentIndex() < 4;
    txtStrDigit->setVisible(visible);
    lblStrDigit->setVisible(visible);
    txtPrefix->setEnabled(chkPrefix->isChecked());
    StoreColumnRule();
}

void TfrmDataGenerate::txtNullChange()
{
    // The ratio is kept within 0 to 100 and the text rewritten when it differs, so "150" reads as
    // 150 and becomes "100". Blocking the signals stops that rewrite from re-entering this
    // handler.
    const int position = qBound(0, txtNull->GetAsInteger(), 100);
    if (txtNull->text() != QString::number(position)) {
        const QSignalBlocker block(txtNull);
        txtNull->setText(QString::number(position));
    }
    StoreColumnRule();
}

void TfrmDataGenerate::txtStrDigitChange()
{
    // A length of 0 is treated as no length: the field is cleared, and storing follows when
    // editing finishes.
    if (txtStrDigit->text() == QLatin1String("0")) {
        const QSignalBlocker block(txtStrDigit);
        txtStrDigit->clear();
    }
}

void TfrmDataGenerate::grdInSetEditText(int row)
{
    // Editing the last row appends a new blank one, so there is always an empty row to type the
    // next value in.
    if (row == grdIn->RowCount() - 1)
        grdIn->SetRowCount(grdIn->RowCount() + 1);
    StoreColumnRule();
}

void TfrmDataGenerate::cmbLinkOwnerDropDown()
{
    // The owners offered are the users of the selected database, as the object list window reports
    // them.
    QStringList names;
    Browser()->GetUserList(names, cmbDatabase->Text(), false);
    ReplaceComboItems(cmbLinkOwner, names);
}

void TfrmDataGenerate::cmbLinkTableDropDown()
{
    // The tables come first and then the views of the typed owner, in one list.
    QStringList names, views;
    Browser()->GetObjectNameList(names, QString(), ObjectTypeName(otTable), cmbLinkOwner->Text());
    Browser()->GetObjectNameList(views, QString(), ObjectTypeName(otView), cmbLinkOwner->Text());
    ReplaceComboItems(cmbLinkTable, names + views);
}

void TfrmDataGenerate::cmbLinkColumnDropDown()
{
    // The columns of the typed link table. The rule is stored again once the list has been
    // replaced.
    ReplaceComboItems(cmbLinkColumn,
                      ParentColumnNames(cmbLinkOwner->Text(), cmbLinkTable->Text()));
    StoreColumnRule();
}

void TfrmDataGenerate::PassColumnsThroughEditor()
{
    // Going from last to first leaves the first column selected when the loop ends. Each pass
    // shows the record and then stores it back, so every record holds what the editor makes of it.
    for (int i = lstColumn->Count() - 1; i >= 0; --i) {
        TdvListItem *item = lstColumn->Item(i);
        lstColumn->setCurrentItem(item);
        item->setSelected(true);
        // Selecting runs the editor unless the item was selected already.
        lstColumnSelectItem();
        StoreColumnRule();
    }
}

// --- Checks ------------------------------------------------------------------------------------

void TfrmDataGenerate::FailCheck(const QString &message, QWidget *focus, TdvListItem *item)
{
    // Never returns: after the warning, the options tab and the failing column are brought up, the
    // focus goes to the control if it is enabled, and EAbort ends the run without a further
    // message.
    ShowMessageBox(message, MB_ICONWARNING | MB_OK);
    pagGenerate->setCurrentWidget(tabOption);
    if (item) {
        lstColumn->setCurrentItem(item);
        item->setSelected(true);
    }
    if (focus && focus->isEnabled())
        focus->setFocus();
    throw EAbort();
}

QString TfrmDataGenerate::CheckColumn(const TColParams &column)
{
    // The general rule check comes first. Only a fixed-value rule that passed it is also checked
    // against the database by CheckFixedValue.
    QString message = RuleCheckMessage(column);
    if (!message.isEmpty() || column.SetType != stFixed)
        return message;
    if (!CheckFixedValue(*Browser(), cmbDatabase->Text(), column.Variable))
        return QStringLiteral("固定値として設定された値が無効です。");
    return {};
}

void TfrmDataGenerate::InputCheck()
{
    const QString countMessage = QStringLiteral("作成件数を入力して下さい。");
    // Normal mode needs a row count above 0. Parent mode instead needs a parent schema and table
    // and both per-parent counts above 0; the first gap found is reported.
    if (!ParentMode() && txtCount->GetAsInteger() <= 0)
        FailCheck(countMessage, txtCount);
    if (ParentMode()) {
        const QString parentMessage = QStringLiteral("親テーブルを指定して下さい。");
        if (cmbMasterSchema->Text().isEmpty())
            FailCheck(parentMessage, cmbMasterSchema);
        if (cmbMasterTable->Text().isEmpty())
            FailCheck(parentMessage, cmbMasterTable);
        if (txtCountFrom->GetAsInteger() <= 0)
            FailCheck(countMessage, txtCountFrom);
        if (txtCountTo->GetAsInteger() <= 0)
            FailCheck(countMessage, txtCountTo);
    }
    bool anySet = false;
    for (int i = 0; i < lstColumn->Count(); ++i) {
        TdvListItem *item = lstColumn->Item(i);
        const TColParams *column = ColumnOf(item);
        // Columns with no rule or with IDENTITY are not checked and do not count toward anySet.
        if (!column || column->SetType == stNone || column->SetType == stIdentity)
            continue;
        anySet = true;
        const QString message = CheckColumn(*column);
        if (message.isEmpty())
            continue;
        // A length error puts the focus on the digit field of the column's string rule; any other
        // failure puts it on the column list.
        const bool length = message == QStringLiteral("指定した長さが列の長さを超えています。");
        // The column's rule comes into the editor first, so the focus finds its control.
        lstColumn->setCurrentItem(item);
        item->setSelected(true);
        FailCheck(message, length ? static_cast<QWidget *>(txtStrDigit) : lstColumn, item);
    }
    // A run needs at least one column with a rule other than none or IDENTITY.
    if (!anySet)
        FailCheck(QStringLiteral("いずれかの項目に設定値を指定して下さい。"), lstColumn);
}
