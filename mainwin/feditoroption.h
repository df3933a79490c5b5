// The editor options dialog "エディタオプション": caret behaviour, tab width, font, the colours
// of the text classes and marks, line numbers, ruler and the reserved words of every SQL
// editor. It works on a sample editor that shows each change at once; OK hands the sample's
// settings to the settings holder of all editors (TdvMemoProp), which every open editor follows.
#pragma once

#include "core/dveditoroption.h"

#include <QDialog>
#include <QFrame>
#include <QList>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TdvCheckBox;
class TdvMemo;
class TdvMemoProp;
class TdvNumEdit;
class TdvRadioGroup;

// Font style flags of a colour entry.
enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4 };

// One colour entry of the sample editor: foreground, background (two fields of its settings)
// and a font style; every change is written to the sample at once.
class TFountainColor
{
public:
    TFountainColor(TdvMemo *sample, int TdvEditorOption::*color, int TdvEditorOption::*bkColor);

    int Color() const;
    void SetColor(int value);
    int BkColor() const;
    void SetBkColor(int value);
    int Style = 0; // TFontStyle flags

private:
    void Write(int TdvEditorOption::*field, int value);

    TdvMemo *m_sample;
    int TdvEditorOption::*m_color;
    int TdvEditorOption::*m_bkColor;
};

// A mark of the sample editor (end of file, line end, caret-line underline): one colour; the
// mark is shown exactly while its colour is not clNone.
class TEditorMark
{
public:
    TEditorMark(TdvMemo *sample, int TdvEditorOption::*color);

    int Color() const;
    void SetColor(int value);
    bool Visible() const { return Color() != clNone; }

private:
    TdvMemo *m_sample;
    int TdvEditorOption::*m_color;
};

// The 16-colour grid, four by four: a left click chooses the foreground cell, a right click the
// background cell; the chosen cells are marked "FG", "BG" (both: "FB").
class TdvColorGrid : public QWidget
{
    Q_OBJECT

public:
    explicit TdvColorGrid(QWidget *parent = nullptr);

    // The colours of the 16 cells (Windows colour values).
    void SetColors(const QList<int> &colors);
    int ForegroundIndex() const { return m_foreground; }
    int BackgroundIndex() const { return m_background; }
    void SetForegroundIndex(int index);
    void SetBackgroundIndex(int index);
    bool ForegroundEnabled = true;
    bool BackgroundEnabled = true;
    // The cell at a point; -1 outside the cells.
    int CellAt(const QPoint &point) const;
    QRect CellRect(int index) const;

    QSize sizeHint() const override;

signals:
    void MouseUp(Qt::MouseButton button);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QList<int> m_colors;
    int m_foreground = 0;
    int m_background = 15;
};

// Binds the colour grid, the "指定なし" panel with its "FG" and "BG" labels and the three style
// boxes to one colour entry (mode 0) or one mark (mode 1) at a time.
class TEditorColorManager : public QObject
{
public:
    // Any of the boxes may be none.
    TEditorColorManager(TdvColorGrid *grid, QCheckBox *italic, QCheckBox *underline,
                        QCheckBox *bold, QLabel *fgLabel, QLabel *bgLabel, QWidget *nonePanel);

    int Mode = 0; // 0 colour entry, 1 mark
    TFountainColor *Color = nullptr;
    TEditorMark *Mark = nullptr;
    // The black ... white of the 16-colour grid (silver before gray), then clNone.
    QList<int> Palette;
    // After every change made through the controls.
    std::function<void()> OnChange;

    virtual void BuildPalette();
    virtual void AddPaletteColor(int color);
    virtual void SetMark(TEditorMark *mark);
    virtual void SetColor(TFountainColor *color);
    virtual void SetMode(int mode);
    virtual void GridMouseUp(Qt::MouseButton button);
    // The mouse released on the "指定なし" panel or one of its labels.
    void NoneMouseUp(Qt::MouseButton button);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void StyleClick(QCheckBox *box, int style);
    void Changed();
    int PaletteIndex(int color) const;
    void SetStyleBoxes(bool enabled, int style);

    TdvColorGrid *m_grid;
    QCheckBox *m_italic;
    QCheckBox *m_underline;
    QCheckBox *m_bold;
    QLabel *m_fgLabel;
    QLabel *m_bgLabel;
    QWidget *m_nonePanel;
};

class TfrmEditorOption : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmEditorOption(QWidget *owner = nullptr);
    ~TfrmEditorOption() override;

    // False at once without a settings holder; otherwise shows the dialog modally and returns
    // whether it closed with OK (the settings are handed over then).
    static bool Execute(TdvMemoProp *Settings);

    // The steps of Execute and of the first show, public for tests.
    void LoadFrom(TdvMemoProp *Settings);
    void FormShow();
    void lstColorClick();
    void btnDefaultClick();
    void btnOKClick();

    TdvMemoProp *Settings = nullptr;
    std::unique_ptr<TEditorColorManager> ColorManager;
    // The sample's own colours: foreground = its font colour, background = its window colour.
    std::unique_ptr<TFountainColor> BaseColor;
    // Comment, string, reserved-word and search-hit colours; end-of-file, line-end and
    // underline marks.
    std::unique_ptr<TFountainColor> CommentColor, StringColor, ReserveColor, SearchColor;
    std::unique_ptr<TEditorMark> EOFMark, RetMark, UnderlineMark;

    QTabWidget *pgcEditor = nullptr;
    QWidget *tabGeneral = nullptr;
    QWidget *tabColor = nullptr;
    QWidget *tabReserve = nullptr;
    // "全般"
    TdvCheckBox *chkFreeCaret = nullptr;
    TdvCheckBox *chkAutoIndent = nullptr;
    TdvCheckBox *chkBackSpaceUnIndent = nullptr;
    TdvCheckBox *chkInTab = nullptr;
    TdvCheckBox *chkNextLine = nullptr;
    TdvCheckBox *chkTabIndent = nullptr;
    TdvCheckBox *chkSoftTab = nullptr;
    QSpinBox *spnTabSpaceCount = nullptr;
    TdvCheckBox *chkSelMove = nullptr;
    // "色・フォント"
    QListWidget *lstColor = nullptr;
    TdvColorGrid *grdColor = nullptr;
    QFrame *pnlNone = nullptr;
    QLabel *lblFG = nullptr;
    QLabel *lblBG = nullptr;
    QGroupBox *grpStyle = nullptr;
    TdvCheckBox *chkBold = nullptr;
    TdvCheckBox *chkUnderline = nullptr;
    TdvCheckBox *chkItalic = nullptr;
    TdvMemo *txtSample = nullptr;
    TdvCheckBox *chkShowRecNo = nullptr;
    TdvCheckBox *chkShowRuler = nullptr;
    TdvRadioGroup *rdgRulerUnit = nullptr;
    QListWidget *lstFont = nullptr;
    QListWidget *lstSize = nullptr;
    TdvNumEdit *txtSize = nullptr;
    // "予約語"
    QPlainTextEdit *txtReserve = nullptr;
    QPushButton *btnDefault = nullptr;

    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnHelp = nullptr;

private:
    void CreateControls();
    QWidget *CreateGeneralPage();
    QWidget *CreateColorPage();
    QWidget *CreateReservePage();
    // Changes one setting of the sample.
    void SetSample(const std::function<void(TdvEditorOption &)> &change);

    bool m_shown = false;
};
