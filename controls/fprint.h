// The print dialog and the one entry through which the windows print. ExecutePrint shows the
// dialog, has the calling window record its document (Render: BeginPrint, one or more PrintText,
// EndPrint in every case) into the program's print data, and prints the pages or shows them in
// the preview, from which the user may go on to print. A printer that prints to a file (the
// "PDF" printer) asks for the file name when printing starts.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TdvCheckBox;
class TdvComboBox;
class TdvNumEdit;
class TdvRadioButton;
class TdvUpDown;

class TfrmPrint : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmPrint(QWidget *parent = nullptr);
    ~TfrmPrint() override;

    // --- The print flow (no instance needed) ----------------------------------------------
    using TRender = std::function<void()>;
    static void ExecutePrint(const QString &Title, const TRender &Render);
    static void BeginPrint();
    // Lays Lines out on pages of their own, Title above the body of each page and the page
    // number below it; NewNumbering numbers the pages of this call from 1.
    static void PrintText(const QString &Title, const QStringList &Lines, bool NewNumbering);
    static void EndPrint();

    // 0 done, 1 print dialog (and printing), 2 preview.
    static int PrintState;
    // Between BeginPrint and the first flushed page: the page opened by the begin is blank.
    static bool FirstPagePending;

    // --- Controls -------------------------------------------------------------------------
    QGroupBox *grpPrinter = nullptr;
    TdvComboBox *cmbPrinter = nullptr;
    QPushButton *btnProperty = nullptr;
    QGroupBox *grpRange = nullptr;
    TdvRadioButton *rdoAll = nullptr;
    TdvRadioButton *rdoPages = nullptr;
    TdvNumEdit *txtFrom = nullptr;
    QLabel *lblTo = nullptr; // "～"
    TdvNumEdit *txtTo = nullptr;
    QGroupBox *grpCopies = nullptr;
    TdvNumEdit *txtCopies = nullptr;
    TdvUpDown *udCopies = nullptr;
    TdvCheckBox *chkCollate = nullptr;
    QGroupBox *rgpOrientation = nullptr;
    QButtonGroup *grpOrientationButtons = nullptr; // id 0 "縦", 1 "横"
    QGroupBox *grpMargin = nullptr;
    TdvNumEdit *txtTop = nullptr;
    TdvNumEdit *txtBottom = nullptr;
    TdvNumEdit *txtLeft = nullptr;
    TdvNumEdit *txtRight = nullptr;
    TdvUpDown *udTop = nullptr;
    TdvUpDown *udBottom = nullptr;
    TdvUpDown *udLeft = nullptr;
    TdvUpDown *udRight = nullptr;
    QGroupBox *grpFont = nullptr;
    TdvComboBox *cmbFont = nullptr;
    TdvNumEdit *txtFontSize = nullptr;
    QPushButton *btnPrint = nullptr;
    QPushButton *btnPreview = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnHelp = nullptr;

    QString Title() const { return m_title; }
    void SetTitle(const QString &title) { m_title = title; }
    // The orientation group's choice: 0 portrait, 1 landscape.
    int Orientation() const;

    // Fills the font list (the printer's fonts, else the screen's) and the printer list.
    void FillLists();
    void LoadPrinter();
    void ShowOptions();
    void ApplyPrinterSettings();
    void StoreOptions();
    void PrintPages();

    // The file a printer that prints to a file writes: asked in a save dialog; empty when the
    // user cancelled.
    QString AskOutputFile() const;

private:
    void cmbPrinterChange();
    void rgpOrientationClick();
    void btnPropertyClick();
    void EditChange();
    void RangeClick();
    void btnPrintClick();
    void btnPreviewClick();
    void btnHelpClick();

    QString m_title;
};
