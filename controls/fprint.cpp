/*
 * Builds the print dialog and drives the print flow through the static PrintState. ExecutePrint
 * loops over the states: state 1 shows the dialog and, when Print is chosen, renders the document
 * and prints it. State 2 renders and shows the preview, and choosing print there returns the loop
 * to state 1. The dialog passes orientation, collate and copies to the global printer's device
 * mode, and keeps margins and font in PrintOption. PrintPages picks pages from the range, works
 * out passes and copies, asks for a file when the driver prints to one, and streams the pages into
 * a print job.
 */
#include "fprint.h"

#include "dvcontrols.h"
#include "dvhelp.h"
#include "dvprinter.h"
#include "dvupdown.h"
#include "fpreview.h"

#include "core/dvapplication.h"
#include "core/dvglobals.h"
#include "core/dvmsgbox.h"
#include "core/dvoptions.h"
#include "core/dvwaitcursor.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

// Starts at 0 (done); ExecutePrint and the dialog's Print and Preview buttons are the only writers
// here.
int TfrmPrint::PrintState = 0;
bool TfrmPrint::FirstPagePending = false;

namespace {

// Shared by the dialog's help context and the help button, so both open the same topic.
constexpr int kHelpContext = 20400;

QWidget *MainWindow()
{
    // When the application object is not a TdvApplication this gives null, and the dialogs then
    // open without a parent.
    auto *app = qobject_cast<TdvApplication *>(QCoreApplication::instance());
    return app ? app->MainWindow() : nullptr;
}

// The copies edit's text as an integer, 1 when it is no integer.
int CopiesOf(const TdvNumEdit *edit)
{
    bool ok = false;
    // The text is trimmed first, so " 5 " gives 5 while "abc" or an empty edit gives 1; only
    // btnPrintClick's limit check reads it.
    const int copies = edit->text().trimmed().toInt(&ok);
    return ok ? copies : 1;
}

// A range edit's value; an empty edit counts as 0.
int RangeValue(const TdvNumEdit *edit)
{
    // PrintPages treats 0 as "no bound", so an empty From or To leaves that end of the range open.
    return edit->text().trimmed().isEmpty() ? 0 : edit->GetAsInteger();
}

// A drop-down list of 20 rows, wide enough for Chars characters.
TdvComboBox *NewDropDownList(QWidget *parent, const char *name, int chars)
{
    auto *list = new TdvComboBox(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setEditable(false);
    list->setMaxVisibleItems(20);
    // With AdjustToMinimumContentsLengthWithIcon the width comes from this character count, not
    // from the longest item.
    list->setMinimumContentsLength(chars);
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return list;
}

TdvNumEdit *NewNumEdit(QWidget *parent, const QString &text, int width)
{
    auto *edit = new TdvNumEdit(parent);
    edit->setText(text);
    edit->setFixedWidth(width);
    edit->setAlignment(Qt::AlignRight);
    return edit;
}

// Resets the flow's state when an error leaves ExecutePrint.
class TPrintStateGuard
{
public:
    // Runs on normal exit too, where PrintState is already 0; on an exception it also stops the
    // loop's state from lingering for the next call.
    ~TPrintStateGuard()
    {
        TfrmPrint::PrintState = 0;
        if (MainPrintData().Printing()) {
            // A render that failed before its EndPrint must not block the next print.
            try {
                // Errors here are swallowed because a throw from a destructor during unwinding
                // would end the program.
                MainPrintData().EndDoc();
            } catch (...) {
            }
        }
    }
};

} // namespace

TfrmPrint::TfrmPrint(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPrint"));
    setWindowTitle(QStringLiteral("印刷"));
    SetHelpContext(this, kHelpContext);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    // One width for every number edit: four digits plus 12 pixels of padding.
    const int numWidth = fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12;

    // " プリンタ "
    grpPrinter = new QGroupBox(QStringLiteral(" プリンタ "), this);
    cmbPrinter = NewDropDownList(grpPrinter, "cmbPrinter", 28);
    auto *lblPrinter = new QLabel(QStringLiteral("プリンタ名(&N)"), grpPrinter);
    lblPrinter->setBuddy(cmbPrinter);
    btnProperty = new QPushButton(QStringLiteral("プロパティ(&P)..."), grpPrinter);
    btnProperty->setObjectName(QStringLiteral("btnProperty"));
    btnProperty->setAutoDefault(false);
    auto *printerLayout = new QHBoxLayout(grpPrinter);
    printerLayout->addWidget(lblPrinter);
    printerLayout->addWidget(cmbPrinter, 1);
    printerLayout->addWidget(btnProperty);

    // " 印刷範囲 "
    grpRange = new QGroupBox(QStringLiteral(" 印刷範囲 "), this);
    rdoAll = new TdvRadioButton(QStringLiteral("すべて(&A)"), grpRange);
    rdoAll->setObjectName(QStringLiteral("rdoAll"));
    rdoAll->setChecked(true);
    rdoPages = new TdvRadioButton(QStringLiteral("ページ指定(&G)"), grpRange);
    rdoPages->setObjectName(QStringLiteral("rdoPages"));
    txtFrom = NewNumEdit(grpRange, QString(), numWidth);
    txtFrom->setObjectName(QStringLiteral("txtFrom"));
    lblTo = new QLabel(QStringLiteral("～"), grpRange);
    txtTo = NewNumEdit(grpRange, QString(), numWidth);
    txtTo->setObjectName(QStringLiteral("txtTo"));
    auto *rangeLayout = new QGridLayout(grpRange);
    rangeLayout->addWidget(rdoAll, 0, 0, 1, 4);
    rangeLayout->addWidget(rdoPages, 1, 0);
    rangeLayout->addWidget(txtFrom, 1, 1);
    rangeLayout->addWidget(lblTo, 1, 2);
    rangeLayout->addWidget(txtTo, 1, 3);
    rangeLayout->setColumnStretch(4, 1);

    // " 部数 "
    grpCopies = new QGroupBox(QStringLiteral(" 部数 "), this);
    txtCopies = NewNumEdit(grpCopies, QStringLiteral("1"), numWidth);
    txtCopies->setObjectName(QStringLiteral("txtCopies"));
    udCopies = new TdvUpDown(grpCopies);
    udCopies->SetAssociate(txtCopies);
    // A first range only; LoadPrinter narrows the top to the selected printer's MaxCopies.
    udCopies->SetRange(1, 999);
    auto *lblCopies = new QLabel(QStringLiteral("部数(&C)"), grpCopies);
    lblCopies->setBuddy(txtCopies);
    chkCollate = new TdvCheckBox(QStringLiteral("部単位で印刷"), grpCopies);
    chkCollate->setObjectName(QStringLiteral("chkCollate"));
    auto *copiesLayout = new QGridLayout(grpCopies);
    auto *copiesRow = new QHBoxLayout;
    copiesRow->setSpacing(0);
    copiesRow->addWidget(txtCopies);
    copiesRow->addWidget(udCopies);
    copiesLayout->addWidget(lblCopies, 0, 0);
    copiesLayout->addLayout(copiesRow, 0, 1, Qt::AlignLeft);
    copiesLayout->addWidget(chkCollate, 1, 0, 1, 2);
    copiesLayout->setColumnStretch(2, 1);

    // " 用紙方向 "
    rgpOrientation = new QGroupBox(QStringLiteral(" 用紙方向 "), this);
    grpOrientationButtons = new QButtonGroup(this);
    auto *orientationLayout = new QVBoxLayout(rgpOrientation);
    const QStringList orientations = {QStringLiteral("縦"), QStringLiteral("横")};
    for (int i = 0; i < orientations.size(); ++i) {
        auto *radio = new QRadioButton(orientations.at(i), rgpOrientation);
        radio->setObjectName(i == 0 ? QStringLiteral("rdoPortrait") : QStringLiteral("rdoLandscape"));
        grpOrientationButtons->addButton(radio, i);
        orientationLayout->addWidget(radio);
    }
    orientationLayout->addStretch(1);

    // " 余白(mm) "
    grpMargin = new QGroupBox(QStringLiteral(" 余白(mm) "), this);
    auto *marginLayout = new QGridLayout(grpMargin);
    const auto addMargin = [&](const QString &caption, const char *name, int row, int column,
                               TdvNumEdit *&edit, TdvUpDown *&upDown) {
        edit = NewNumEdit(grpMargin, QStringLiteral("10"), numWidth);
        edit->setObjectName(QString::fromLatin1(name));
        edit->AllowMinus = true;
        upDown = new TdvUpDown(grpMargin);
        upDown->SetAssociate(edit);
        upDown->SetRange(0, 100);
        auto *label = new QLabel(caption, grpMargin);
        label->setBuddy(edit);
        auto *pair = new QHBoxLayout;
        pair->setSpacing(0);
        pair->addWidget(edit);
        pair->addWidget(upDown);
        marginLayout->addWidget(label, row, column * 2);
        marginLayout->addLayout(pair, row, column * 2 + 1, Qt::AlignLeft);
    };
    addMargin(QStringLiteral("上"), "txtTop", 0, 0, txtTop, udTop);
    addMargin(QStringLiteral("下"), "txtBottom", 0, 1, txtBottom, udBottom);
    addMargin(QStringLiteral("左"), "txtLeft", 1, 0, txtLeft, udLeft);
    addMargin(QStringLiteral("右"), "txtRight", 1, 1, txtRight, udRight);

    // " フォント "
    grpFont = new QGroupBox(QStringLiteral(" フォント "), this);
    cmbFont = NewDropDownList(grpFont, "cmbFont", 20);
    txtFontSize = NewNumEdit(grpFont, QString(), numWidth);
    txtFontSize->setObjectName(QStringLiteral("txtFontSize"));
    txtFontSize->setMaxLength(3);
    auto *lblSize = new QLabel(QStringLiteral("サイズ"), grpFont);
    lblSize->setBuddy(txtFontSize);
    auto *fontLayout = new QHBoxLayout(grpFont);
    fontLayout->addWidget(cmbFont, 1);
    fontLayout->addSpacing(8);
    fontLayout->addWidget(lblSize);
    fontLayout->addWidget(txtFontSize);
    fontLayout->addWidget(new QLabel(QStringLiteral("pt."), grpFont));

    // Buttons.
    btnPrint = new QPushButton(QStringLiteral("印刷"), this);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    btnPrint->setDefault(true);
    btnPreview = new QPushButton(QStringLiteral("プレビュー"), this);
    btnPreview->setObjectName(QStringLiteral("btnPreview"));
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnHelp = new QPushButton(QStringLiteral("ヘルプ"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    // Only btnPrint stays a default button, so Enter anywhere in the dialog prints.
    for (QPushButton *button : {btnPreview, btnCancel, btnHelp})
        button->setAutoDefault(false);
    auto *buttons = new QVBoxLayout;
    for (QPushButton *button : {btnPrint, btnPreview, btnCancel, btnHelp})
        buttons->addWidget(button);
    buttons->addStretch(1);

    auto *groups = new QGridLayout;
    groups->addWidget(grpPrinter, 0, 0, 1, 3);
    groups->addWidget(grpRange, 1, 0);
    groups->addWidget(grpCopies, 1, 1, 1, 2);
    groups->addWidget(rgpOrientation, 2, 0);
    groups->addWidget(grpMargin, 2, 1, 1, 2);
    groups->addWidget(grpFont, 3, 0, 1, 3);
    auto *root = new QHBoxLayout(this);
    root->addLayout(groups, 1);
    root->addLayout(buttons);
    root->setSizeConstraint(QLayout::SetFixedSize); // a fixed dialog border

    // Start-up states.
    txtFrom->setEnabled(false);
    txtTo->setEnabled(false);
    lblTo->setEnabled(false);
    chkCollate->setEnabled(false);

    // activated fires only on a user choice, so the programmatic setCurrentIndex calls in
    // FillLists and LoadPrinter do not re-enter LoadPrinter.
    connect(cmbPrinter, &QComboBox::activated, this, [this] { cmbPrinterChange(); });
    connect(grpOrientationButtons, &QButtonGroup::idClicked, this, [this] { rgpOrientationClick(); });
    connect(btnProperty, &QPushButton::clicked, this, [this] { btnPropertyClick(); });
    // Every number edit re-checks the collate box, though only the copies value decides it.
    for (TdvNumEdit *edit : {txtCopies, txtTop, txtBottom, txtLeft, txtRight, txtFrom, txtTo})
        connect(edit, &TdvNumEdit::Change, this, [this] { EditChange(); });
    // A switch toggles both buttons, so RangeClick runs twice; it only reads rdoPages, so the
    // second call changes nothing.
    connect(rdoAll, &QRadioButton::toggled, this, [this] { RangeClick(); });
    connect(rdoPages, &QRadioButton::toggled, this, [this] { RangeClick(); });
    connect(btnPrint, &QPushButton::clicked, this, [this] { btnPrintClick(); });
    connect(btnPreview, &QPushButton::clicked, this, [this] { btnPreviewClick(); });
    // Cancel leaves PrintState at the 0 that ExecutePrint set before the dialog opened, which ends
    // the loop.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelpClick(); });
}

TfrmPrint::~TfrmPrint() = default;

int TfrmPrint::Orientation() const
{
    // Any id but 1, including -1 when nothing is checked, counts as portrait.
    return grpOrientationButtons->checkedId() == 1 ? 1 : 0;
}

// --- The print flow ---------------------------------------------------------------------------

void TfrmPrint::ExecutePrint(const QString &Title, const TRender &Render)
{
    // Without a render callback no dialog is shown at all.
    if (!Render)
        return;
    TPrintStateGuard guard;
    PrintState = 1;
    while (PrintState != 0) {
        if (PrintState == 1) {
            TfrmPrint dialog(MainWindow());
            dialog.SetTitle(Title);
            dialog.FillLists();
            dialog.LoadPrinter();
            dialog.ShowOptions();
            // Reset before the modal run so Esc or Cancel ends the loop; btnPrintClick sets 1 and
            // btnPreviewClick sets 2 before accepting.
            PrintState = 0;
            if (ExecModalDialog(dialog) == QDialog::Accepted) {
                // Runs for Preview as well as Print, so the preview is rendered with the settings
                // just chosen.
                dialog.ApplyPrinterSettings();
                dialog.StoreOptions();
                if (PrintState == 1) {
                    // Printing happens inside the dialog's scope because PrintPages reads the
                    // range, copies and collate controls.
                    Render();
                    dialog.PrintPages();
                    PrintState = 0;
                }
            }
        }
        // Reached in the same pass after the dialog is gone. Example: Preview sets 2, the
        // preview's print gives 1, the dialog reopens, Print prints and sets 0.
        if (PrintState == 2) {
            Render();
            PrintState = TfrmPreview::Execute() ? 1 : 0;
        }
    }
}

void TfrmPrint::FillLists()
{
    TdvPrinter &printer = GlobalPrinter();
    QStringList fonts;
    try {
        // A driver that throws, or that lists no fonts, falls back to the screen's font families.
        fonts = printer.CurrentDriver().Fonts();
    } catch (const std::exception &) {
        fonts.clear();
    }
    if (fonts.isEmpty())
        fonts = QFontDatabase::families();
    // Duplicates are dropped before the locale-aware sort, so each family appears once in the
    // list.
    fonts.removeDuplicates();
    std::sort(fonts.begin(), fonts.end(),
              [](const QString &a, const QString &b) { return a.localeAwareCompare(b) < 0; });
    cmbFont->clear();
    cmbFont->addItems(fonts);

    cmbPrinter->clear();
    cmbPrinter->addItems(printer.PrinterNames());
    cmbPrinter->setCurrentIndex(printer.PrinterIndex());
}

void TfrmPrint::LoadPrinter()
{
    TdvPrinter &printer = GlobalPrinter();
    // currentIndex is -1 while the list is empty; the printer then keeps its own selection.
    if (cmbPrinter->currentIndex() >= 0)
        printer.SelectPrinter(cmbPrinter->currentIndex());
    printer.Refresh();
    cmbPrinter->setCurrentIndex(printer.PrinterIndex());
    // Copies are limited to what this printer accepts, which also limits the up-down control.
    udCopies->SetRange(1, printer.MaxCopies);
}

void TfrmPrint::ShowOptions()
{
    // A stored orientation other than 1 shows portrait.
    if (QAbstractButton *button = grpOrientationButtons->button(PrintOption.Orientation == 1 ? 1 : 0))
        button->setChecked(true);
    udTop->SetPosition(PrintOption.TopMargin);
    udBottom->SetPosition(PrintOption.BottomMargin);
    udLeft->SetPosition(PrintOption.LeftMargin);
    udRight->SetPosition(PrintOption.RightMargin);
    // A font that is not installed gives index -1, which leaves the list without a selection;
    // StoreOptions then keeps the stored name.
    cmbFont->setCurrentIndex(cmbFont->findText(PrintOption.FontName, Qt::MatchExactly));
    txtFontSize->SetAsInteger(PrintOption.FontSize);
}

void TfrmPrint::ApplyPrinterSettings()
{
    LoadPrinter();
    TdvPrinter &printer = GlobalPrinter();
    printer.SetOrientation(Orientation());
    // Every path that leaves after this lock calls ApplyDeviceMode, including the exception path
    // below.
    printer.LockDeviceMode();
    try {
        if (printer.CollateSupported)
            printer.DevMode.Collate = chkCollate->isChecked() ? DMCOLLATE_TRUE : DMCOLLATE_FALSE;
        if (printer.CopiesSupported)
            printer.DevMode.Copies = chkCollate->isChecked() && !printer.CollateSupported
                                         ? 1
                                         : udCopies->Position();
    } catch (...) {
        printer.ApplyDeviceMode();
        throw;
    }
    printer.ApplyDeviceMode();
}

void TfrmPrint::StoreOptions()
{
    PrintOption.Orientation = uint8_t(Orientation());
    PrintOption.TopMargin = udTop->Position();
    PrintOption.BottomMargin = udBottom->Position();
    PrintOption.LeftMargin = udLeft->Position();
    PrintOption.RightMargin = udRight->Position();
    // Without a selection (a stored font that is not installed) the stored name stays.
    if (cmbFont->currentIndex() >= 0)
        PrintOption.FontName = cmbFont->currentText();
    PrintOption.FontSize = txtFontSize->GetAsInteger();
}

QString TfrmPrint::AskOutputFile() const
{
    QString base = m_title;
    // Reserved path characters and control characters become '_', so "A/B:2" gives "A_B_2"; a
    // title left empty after trimming becomes "印刷".
    for (QChar &c : base)
        if (QStringLiteral("\\/:*?\"<>|").contains(c) || c.unicode() < 0x20)
            c = u'_';
    base = base.trimmed();
    if (base.isEmpty())
        base = QStringLiteral("印刷");
    // The remembered folder is used only while it still exists as a directory.
    const QString folder = QFileInfo(AppOption.FileDir).isDir() ? AppOption.FileDir : DocDir;

    QFileDialog dialog(const_cast<TfrmPrint *>(this), QStringLiteral("PDF ファイルへ出力"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setNameFilter(QStringLiteral("PDF ファイル (*.pdf)"));
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.setDirectory(folder);
    dialog.selectFile(base + QStringLiteral(".pdf"));
    if (ExecModalDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString file = dialog.selectedFiles().constFirst();
    // The folder is remembered with a trailing '/' for the next save.
    AppOption.FileDir = QFileInfo(file).absolutePath() + u'/';
    return file;
}

void TfrmPrint::PrintPages()
{
    TdvPrinter &printer = GlobalPrinter();
    TdvPrintdata &data = MainPrintData();

    // Margins are measured from the paper edge and the offsets from the printable area, so their
    // difference is clamped at 0. Example: a 236-pixel margin with an offset of 50 draws at 186.
    const int x = qMax(0, printer.MMToPixelX(PrintOption.LeftMargin) - printer.OffsetX);
    const int y = qMax(0, printer.MMToPixelY(PrintOption.TopMargin) - printer.OffsetY);

    // Passes over the document (S) and copies of each page per pass (C). A driver that collates
    // makes the copies itself, which it can only do when it also has the copies field.
    const int copies = udCopies->Position();
    int sets = 1;
    int copiesPerPage = 1;
    // When the driver can both collate and copy, it makes every copy and the document is sent
    // once; this matches the Copies value set in ApplyPrinterSettings.
    if (printer.CollateSupported && printer.CopiesSupported) {
        sets = 1;
        copiesPerPage = 1;
    } else if (chkCollate->isChecked()) {
        sets = copies;
        copiesPerPage = 1;
    } else {
        sets = 1;
        copiesPerPage = printer.CopiesSupported ? 1 : copies;
    }

    const bool all = rdoAll->isChecked();
    const int from = RangeValue(txtFrom);
    const int to = RangeValue(txtTo);
    QList<int> pages;
    // From and To are 1-based, while i is 0-based. Example: From 2, To 3 over 5 pages keeps
    // indices 1 and 2; From greater than To keeps nothing.
    for (int i = 0; i < data.PageCount(); ++i)
        if (all || ((from == 0 || i >= from - 1) && (to == 0 || i <= to - 1)))
            pages << i;
    if (pages.isEmpty())
        return; // nothing in the range: no job

    QString output;
    if (printer.CurrentDriver().PrintsToFile()) {
        output = AskOutputFile();
        if (output.isEmpty())
            throw EAbort();
    }

    TWaitCursor wait;
    std::unique_ptr<TPrintJob> job = printer.CurrentDriver().StartDoc(
        printer.DevMode, QStringLiteral("DVSR - ") + m_title, output);
    try {
        bool first = true;
        // Passes are outermost, then pages, then copies. Example: 2 passes over pages {0,1} give
        // 0,1,0,1; 2 copies per page give 0,0,1,1.
        for (int s = 0; s < sets; ++s)
            for (int i : pages)
                for (int c = 0; c < copiesPerPage; ++c) {
                    // A new page starts before every page except the first, because StartDoc
                    // already opened one.
                    if (!first)
                        job->NewPage();
                    first = false;
                    data.Pages(i).Draw(job->Painter(), QPointF(x, y));
                }
        job->EndDoc();
    } catch (...) {
        // The job is aborted before the error goes on, so no half-written document is left open.
        job->Abort();
        throw;
    }
}

// --- Dialog events ----------------------------------------------------------------------------

void TfrmPrint::cmbPrinterChange()
{
    LoadPrinter();
}

void TfrmPrint::rgpOrientationClick()
{
    // The printer follows the radio buttons at once, before the dialog closes.
    GlobalPrinter().SetOrientation(Orientation());
    GlobalPrinter().Refresh();
}

void TfrmPrint::btnPropertyClick()
{
    LoadPrinter();
    TdvPrinter &printer = GlobalPrinter();
    printer.SetOrientation(Orientation());
    // A copy is edited so the device mode changes only when Setup reports acceptance.
    TDeviceMode mode = printer.DevMode;
    if (!printer.CurrentDriver().Setup(mode, this, [](QDialog &d) { return ExecModalDialog(d); }))
        return;
    printer.DevMode = mode;
    // The setup dialog's orientation shows in the group.
    if (QAbstractButton *button = grpOrientationButtons->button(mode.Orientation == DMORIENT_LANDSCAPE ? 1 : 0))
        button->setChecked(true);
    cmbPrinter->setCurrentIndex(printer.PrinterIndex());
    // Reselects and refreshes from the printer the setup left current, which also resets the
    // copies limit.
    LoadPrinter();
}

void TfrmPrint::EditChange()
{
    // Collation only matters with more than one copy.
    chkCollate->setEnabled(udCopies->Position() > 1);
}

void TfrmPrint::RangeClick()
{
    const bool pages = rdoPages->isChecked();
    txtFrom->setEnabled(pages);
    txtTo->setEnabled(pages);
    lblTo->setEnabled(pages);
}

void TfrmPrint::btnPrintClick()
{
    // The typed text is checked, with non-integers counting as 1, and the dialog stays open when
    // it is too large.
    if (CopiesOf(txtCopies) > GlobalPrinter().MaxCopies) {
        txtCopies->setFocus();
        ShowMessageBox(QStringLiteral("印刷部数の値を小さくして下さい。"), MB_OK | MB_ICONWARNING);
        return;
    }
    // ExecutePrint reads this after the modal run returns and prints.
    PrintState = 1;
    accept();
}

void TfrmPrint::btnPreviewClick()
{
    PrintState = 2;
    accept();
}

void TfrmPrint::btnHelpClick()
{
    ShowHelpContext(kHelpContext);
}
