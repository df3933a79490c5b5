// The editor options dialog, its colour entries and marks, the 16-colour grid and the colour
// manager that binds them.
#include "feditoroption.h"

#include "fmain.h"
#include "foption_controls.h"

#include "controls/dvcontrols.h"
#include "controls/dvdisplay.h"
#include "controls/dvhelp.h"
#include "controls/dvmemo.h"
#include "controls/dvwincolor.h"
#include "core/dvmsgbox.h"
#include "core/dvreserved.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The dialog and its help button (through CreateDialogButtons) are both given this one value.
constexpr int kHelpContext = 50200;
// Side of one grid cell in pixels; the grid is four cells wide and high plus a one-pixel border,
// so 4 * 30 + 2 = 122 pixels square.
constexpr int kCellSize = 30;
// Written by NoneMouseUp when the background is set to "none", in place of clNone.
constexpr int clWhite = 0xFFFFFF;

// The class library's named colours in their order (Windows colour values): the sixteen of the
// grid, then the four further ones, which the palette no longer takes.
const int NamedColors[] = {
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000,
    0x808080, 0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF,
    0xFFFF00, 0xFFFFFF, 0xC0DCC0, 0xF0CAA6, 0xF0FBFF, 0xA4A0A0,
};

} // namespace

// --- Colour entries and marks ---------------------------------------------------------------

TFountainColor::TFountainColor(TdvMemo *sample, int TdvEditorOption::*color,
                               int TdvEditorOption::*bkColor)
    : m_sample(sample)
    , m_color(color)
    , m_bkColor(bkColor)
{}

// The value is read through the member pointer from the sample memo's current settings each time,
// so the memo is the one store and the entry holds no copy of the colour.
int TFountainColor::Color() const
{
    return m_sample->Settings().*m_color;
}

// Goes through Write, so the new colour takes effect in the sample memo at once.
void TFountainColor::SetColor(int value)
{
    Write(m_color, value);
}

int TFountainColor::BkColor() const
{
    return m_sample->Settings().*m_bkColor;
}

// Same as SetColor, for the background field the entry was built with.
void TFountainColor::SetBkColor(int value)
{
    Write(m_bkColor, value);
}

// Settings are changed by copying the whole set, setting the one field and handing it back
// together with the memo's own reserved word list, so that list stays as it is.
void TFountainColor::Write(int TdvEditorOption::*field, int value)
{
    TdvEditorOption settings = m_sample->Settings();
    settings.*field = value;
    m_sample->SetSettings(settings, m_sample->ReserveWordList());
}

// A mark has one colour field only: no background and no style, which is why the manager puts it
// in mode 1.
TEditorMark::TEditorMark(TdvMemo *sample, int TdvEditorOption::*color)
    : m_sample(sample)
    , m_color(color)
{}

int TEditorMark::Color() const
{
    return m_sample->Settings().*m_color;
}

// The same copy, change and write-back as TFountainColor::Write, for the mark's single field.
void TEditorMark::SetColor(int value)
{
    TdvEditorOption settings = m_sample->Settings();
    settings.*m_color = value;
    m_sample->SetSettings(settings, m_sample->ReserveWordList());
}

// --- Colour grid ----------------------------------------------------------------------------

TdvColorGrid::TdvColorGrid(QWidget *parent)
    : QWidget(parent)
{
    // Fixed at the size hint, 122 by 122 pixels with 30-pixel cells, so the layout never stretches
    // the grid.
    setFixedSize(sizeHint());
}

QSize TdvColorGrid::sizeHint() const
{
    // Four cells of kCellSize plus a one-pixel frame on each side.
    return QSize(4 * kCellSize + 2, 4 * kCellSize + 2);
}

void TdvColorGrid::SetColors(const QList<int> &colors)
{
    // At most the first 16 entries are kept; the manager's palette has 17 with clNone last, so
    // clNone never gets a cell. A shorter list leaves the remaining cells painted from value(i),
    // which gives 0.
    m_colors = colors.mid(0, 16);
    update();
}

void TdvColorGrid::SetForegroundIndex(int index)
{
    // Any index is taken; values outside 0..15 such as -1 or 16 mark no cell, since paintEvent
    // only compares against the indices 0 to 15.
    m_foreground = index;
    update();
}

void TdvColorGrid::SetBackgroundIndex(int index)
{
    m_background = index;
    update();
}

// Cells run row by row, four to a row: index 5 is column 1, row 1, giving the rectangle at (31,
// 31) of 30 by 30.
QRect TdvColorGrid::CellRect(int index) const
{
    return QRect(1 + (index % 4) * kCellSize, 1 + (index / 4) * kCellSize, kCellSize, kCellSize);
}

// Scans all 16 cells; a point on the one-pixel border or outside the grid gives -1. The cells tile
// without overlap, so at most one matches.
int TdvColorGrid::CellAt(const QPoint &point) const
{
    for (int i = 0; i < 16; ++i)
        if (CellRect(i).contains(point))
            return i;
    return -1;
}

void TdvColorGrid::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPalette pal = palette();
    // The Mid colour fills the whole widget first and shows as the lines between cells, because
    // each cell is painted shrunk by one pixel.
    p.fillRect(rect(), pal.color(QPalette::Mid));
    QFont small = font();
    small.setBold(true);
    // Two points smaller than the widget font but never below 6: 9 gives 7, 7 gives 6. A font
    // sized in pixels reports a point size of -1 and also ends at 6.
    small.setPointSize(qMax(6, small.pointSize() - 2));
    p.setFont(small);
    for (int i = 0; i < 16; ++i) {
        const QRect cell = CellRect(i).adjusted(1, 1, -1, -1);
        // Cells beyond the colour list get value(i)'s default of 0.
        const QColor color = WinColorToQColor(m_colors.value(i));
        p.fillRect(cell, color);
        // A disabled grid keeps its colours but covers each cell with the window colour at alpha
        // 150, so they show faded.
        if (!isEnabled()) {
            QColor veil = pal.color(QPalette::Window);
            veil.setAlpha(150);
            p.fillRect(cell, veil);
        }
        QString mark;
        // One cell that is both foreground and background shows FB rather than two marks.
        if (i == m_foreground && i == m_background)
            mark = QStringLiteral("FB");
        else if (i == m_foreground)
            mark = QStringLiteral("FG");
        else if (i == m_background)
            mark = QStringLiteral("BG");
        // Unmarked cells get neither text nor a frame.
        if (mark.isEmpty())
            continue;
        // The mark in the colour that stands out on the cell.
        p.setPen(qGray(color.rgb()) < 128 ? Qt::white : Qt::black);
        p.drawText(cell, Qt::AlignCenter, mark);
        // The frame uses the same pen as the text; it is shrunk by one pixel on the right and
        // bottom so the outline stays inside the cell.
        p.drawRect(cell.adjusted(0, 0, -1, -1));
    }
}

void TdvColorGrid::mousePressEvent(QMouseEvent *event)
{
    // A press outside every cell changes nothing.
    const int cell = CellAt(event->position().toPoint());
    if (cell < 0)
        return;
    // The press only moves the mark in the grid, and only for a side the manager enabled; the
    // colour entry is written on release through MouseUp, which reads the index set here.
    if (event->button() == Qt::LeftButton && ForegroundEnabled)
        SetForegroundIndex(cell);
    else if (event->button() == Qt::RightButton && BackgroundEnabled)
        SetBackgroundIndex(cell);
}

void TdvColorGrid::mouseReleaseEvent(QMouseEvent *event)
{
    // Emitted for a release over any cell, even when the press started elsewhere or its side was
    // disabled; the receiver then writes whichever index the grid holds, which is the one chosen
    // at the press.
    if (CellAt(event->position().toPoint()) >= 0)
        emit MouseUp(event->button());
}

// --- Colour manager -------------------------------------------------------------------------

TEditorColorManager::TEditorColorManager(TdvColorGrid *grid, QCheckBox *italic,
                                         QCheckBox *underline, QCheckBox *bold, QLabel *fgLabel,
                                         QLabel *bgLabel, QWidget *nonePanel)
    : m_grid(grid)
    , m_italic(italic)
    , m_underline(underline)
    , m_bold(bold)
    , m_fgLabel(fgLabel)
    , m_bgLabel(bgLabel)
    , m_nonePanel(nonePanel)
{
    // The palette must exist before the grid gets its colours.
    BuildPalette();
    m_grid->SetColors(Palette);
    connect(m_grid, &TdvColorGrid::MouseUp, this, [this](Qt::MouseButton b) { GridMouseUp(b); });
    // Releases on the "none" panel and on both of its labels all go to NoneMouseUp, so clicking
    // the FG or BG text counts as clicking "none".
    for (QWidget *w : {static_cast<QWidget *>(m_nonePanel), static_cast<QWidget *>(m_fgLabel),
                       static_cast<QWidget *>(m_bgLabel)})
        if (w)
            w->installEventFilter(this);
    // Each box is paired with its style flag; a missing box is skipped.
    const std::pair<QCheckBox *, int> boxes[]
        = {{m_italic, fsItalic}, {m_underline, fsUnderline}, {m_bold, fsBold}};
    for (const auto &[box, style] : boxes)
        if (box)
            connect(box, &QCheckBox::clicked, this,
                    [this, box = box, style = style] { StyleClick(box, style); });
}

void TEditorColorManager::BuildPalette()
{
    // Of the named colours only the first 16 fit, as AddPaletteColor stops at 16. Entries 7 and 8
    // are then swapped, and clNone goes at index 16, the index SetColor and SetMark use for
    // "nothing marked", so Palette.value(16) gives clNone back.
    Palette.clear();
    for (int color : NamedColors)
        AddPaletteColor(color);
    Palette.swapItemsAt(7, 8);
    Palette.append(clNone);
}

void TEditorColorManager::AddPaletteColor(int color)
{
    // Caps the grid part of the palette at 16 entries.
    if (Palette.size() < 16)
        Palette.append(color);
}

int TEditorColorManager::PaletteIndex(int color) const
{
    // indexOf gives -1 for a colour not in the palette and 16 for clNone; both lie outside 0..15,
    // so no cell is marked and the caller shows the FG or BG label instead.
    return int(Palette.indexOf(color));
}

// A disabled box is always left unchecked; an enabled one is checked when its flag bit is set in
// style.
void TEditorColorManager::SetStyleBoxes(bool enabled, int style)
{
    const std::pair<QCheckBox *, int> boxes[]
        = {{m_italic, fsItalic}, {m_underline, fsUnderline}, {m_bold, fsBold}};
    for (const auto &[box, flag] : boxes) {
        if (!box)
            continue;
        box->setEnabled(enabled);
        box->setChecked(enabled && (style & flag));
    }
}

// Mode 0 is a colour entry with foreground, background and styles; mode 1 is a mark with
// foreground only. Mode 0 only enables the boxes and leaves their checks for SetColor to set.
void TEditorColorManager::SetMode(int mode)
{
    Mode = mode;
    m_grid->ForegroundEnabled = true;
    m_grid->BackgroundEnabled = mode == 0;
    if (mode == 0) {
        for (QCheckBox *box : {m_italic, m_underline, m_bold})
            if (box)
                box->setEnabled(true);
    } else {
        // The labels and the none panel are used without a null check here and in SetColor and
        // SetMark, so the manager needs them all.
        m_bgLabel->setVisible(false);
        SetStyleBoxes(false, 0);
    }
    m_grid->update();
}

void TEditorColorManager::SetColor(TFountainColor *color)
{
    // Entering mode 0 first lets the grid take right clicks again. Clearing Mark keeps a single
    // target, which GridMouseUp and NoneMouseUp rely on.
    SetMode(0);
    Color = color;
    Mark = nullptr;
    if (color) {
        m_grid->SetBackgroundIndex(PaletteIndex(color->BkColor()));
        m_grid->SetForegroundIndex(PaletteIndex(color->Color()));
        m_grid->setEnabled(true);
        m_nonePanel->setEnabled(true);
        // Index -1 (colour not on the grid) or 16 (clNone) counts as outside. A background of
        // clWhite matches the sixteenth named colour, so cell 15 gets the BG mark and the BG label
        // stays hidden.
        const auto outside = [](int index) {
            return index < 0 || index > 15;
        };
        m_bgLabel->setVisible(outside(m_grid->BackgroundIndex()));
        m_fgLabel->setVisible(outside(m_grid->ForegroundIndex()));
        SetStyleBoxes(true, color->Style);
    } else {
        // With no entry, both indices go to 16 so no cell is marked, and the grid, panel and style
        // boxes are disabled.
        m_grid->SetBackgroundIndex(16);
        m_grid->SetForegroundIndex(16);
        m_grid->setEnabled(false);
        m_fgLabel->setVisible(false);
        m_bgLabel->setVisible(false);
        m_nonePanel->setEnabled(false);
        SetStyleBoxes(false, 0);
    }
}

// Mode 1 is set first, which hides the BG label and clears the style boxes.
void TEditorColorManager::SetMark(TEditorMark *mark)
{
    SetMode(1);
    Mark = mark;
    Color = nullptr;
    if (mark) {
        m_grid->SetForegroundIndex(PaletteIndex(mark->Color()));
        // A mark has no background, so no cell may show a BG mark.
        m_grid->SetBackgroundIndex(16);
        m_grid->setEnabled(true);
        m_nonePanel->setEnabled(true);
        const int index = m_grid->ForegroundIndex();
        m_fgLabel->setVisible(index < 0 || index > 15);
    } else {
        m_grid->SetForegroundIndex(16);
        m_grid->SetBackgroundIndex(16);
        m_grid->setEnabled(false);
        m_fgLabel->setVisible(false);
        m_nonePanel->setEnabled(false);
    }
}

// Writes the colour under the index the press left in the grid; an index of 16 left from earlier
// writes clNone through value's default. The label for that side is hidden because the colour now
// sits on the grid.
void TEditorColorManager::GridMouseUp(Qt::MouseButton button)
{
    if (Mode == 1 && Mark) {
        if (button != Qt::LeftButton)
            return;
        m_fgLabel->setVisible(false);
        Mark->SetColor(Palette.value(m_grid->ForegroundIndex(), clNone));
        Changed();
    } else if (Mode == 0 && Color) {
        if (button == Qt::LeftButton) {
            m_fgLabel->setVisible(false);
            Color->SetColor(Palette.value(m_grid->ForegroundIndex(), clNone));
        } else if (button == Qt::RightButton) {
            m_bgLabel->setVisible(false);
            Color->SetBkColor(Palette.value(m_grid->BackgroundIndex(), clNone));
        } else {
            return;
        }
        Changed();
    }
}

// A disabled panel means no entry is selected, so nothing is written.
void TEditorColorManager::NoneMouseUp(Qt::MouseButton button)
{
    if (!m_nonePanel->isEnabled())
        return;
    // For a mark only the left button counts, as marks have no background.
    if (Mode == 1 && Mark) {
        if (button != Qt::LeftButton)
            return;
        m_fgLabel->setVisible(true);
        m_grid->SetForegroundIndex(16);
        Mark->SetColor(clNone);
        Changed();
    } else if (Mode == 0 && Color) {
        if (button == Qt::LeftButton) {
            m_fgLabel->setVisible(true);
            m_grid->SetForegroundIndex(16);
            Color->SetColor(clNone);
        } else if (button == Qt::RightButton) {
            // A background of "none" is the window's white.
            m_bgLabel->setVisible(true);
            m_grid->SetBackgroundIndex(16);
            // The grid index still goes to 16 and the BG label is shown, even though the value
            // written is the one at cell 15.
            Color->SetBkColor(clWhite);
        } else {
            return;
        }
        Changed();
    }
}

// Only colour entries carry a style; in mark mode or with no entry the click is ignored. Style is
// a field on the entry itself, not in the memo's settings.
void TEditorColorManager::StyleClick(QCheckBox *box, int style)
{
    if (Mode != 0 || !Color)
        return;
    if (box->isChecked())
        Color->Style |= style;
    else
        Color->Style &= ~style;
    Changed();
}

// Does nothing until an owner sets OnChange; FormShow sets it to repaint the sample.
void TEditorColorManager::Changed()
{
    if (OnChange)
        OnChange();
}

// The event is passed on unchanged, so the panel and labels still get their normal handling.
bool TEditorColorManager::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease
        && (watched == m_nonePanel || watched == m_fgLabel || watched == m_bgLabel))
        NoneMouseUp(static_cast<QMouseEvent *>(event)->button());
    return QObject::eventFilter(watched, event);
}

// --- The dialog -----------------------------------------------------------------------------

TfrmEditorOption::TfrmEditorOption(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmEditorOption"));
    setWindowTitle(QStringLiteral("エディタオプション"));
    SetHelpContext(this, kHelpContext);
    CreateControls();
}

TfrmEditorOption::~TfrmEditorOption() = default;

// Null settings give false without showing the dialog. LoadFrom must run before FormShow, which
// builds the colour entries on the sample LoadFrom filled. All edits go to the sample memo and
// reach Settings only in btnOKClick, so a cancel leaves them untouched.
bool TfrmEditorOption::Execute(TdvMemoProp *Settings)
{
    if (!Settings)
        return false;
    TfrmEditorOption dialog(frmMain);
    dialog.LoadFrom(Settings);
    dialog.FormShow();
    return ExecModalDialog(dialog) == QDialog::Accepted;
}

void TfrmEditorOption::CreateControls()
{
    pgcEditor = new QTabWidget(this);
    pgcEditor->setObjectName(QStringLiteral("pgcEditor"));
    pgcEditor->addTab(tabGeneral = CreateGeneralPage(), QStringLiteral("全般"));
    pgcEditor->addTab(tabColor = CreateColorPage(), QStringLiteral("色・フォント"));
    pgcEditor->addTab(tabReserve = CreateReservePage(), QStringLiteral("予約語"));

    // CreateDialogButtons fills the three button pointers. Only OK is connected here, because
    // accept happens in btnOKClick after its checks.
    QHBoxLayout *buttons = CreateDialogButtons(this, btnOK, btnCancel, btnHelp, kHelpContext);
    connect(btnOK, &QPushButton::clicked, this, &TfrmEditorOption::btnOKClick);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pgcEditor, 1);
    layout->addLayout(buttons);
}

QWidget *TfrmEditorOption::CreateGeneralPage()
{
    auto *page = new QWidget;
    auto *group = new QGroupBox(QStringLiteral("　編集時の動作 "), page);
    // Each box writes its checked state into one boolean field of the sample through the member
    // pointer. The clicked signal is not emitted by setChecked, so LoadFrom can set the boxes
    // without writing back.
    const auto box = [&](TdvCheckBox *&target, const char *name, const QString &caption,
                         bool TdvEditorOption::*field) {
        target = new TdvCheckBox(caption, group);
        target->setObjectName(QString::fromLatin1(name));
        connect(target, &QCheckBox::clicked, this, [this, target, field] {
            SetSample([&](TdvEditorOption &s) { s.*field = target->isChecked(); });
        });
    };
    box(chkFreeCaret, "chkFreeCaret",
        QStringLiteral("フリーカーソル ( 改行コードを超えてカーソルを移動できる )"),
        &TdvEditorOption::FreeCaret);
    box(chkAutoIndent, "chkAutoIndent", QStringLiteral("オートインデント"),
        &TdvEditorOption::AutoIndent);
    box(chkBackSpaceUnIndent, "chkBackSpaceUnIndent",
        QStringLiteral("バックスペース アンインデント"), &TdvEditorOption::BackSpaceUnIndent);
    box(chkInTab, "chkInTab", QStringLiteral("タブ文字上を移動可能にする"),
        &TdvEditorOption::InTab);
    box(chkNextLine, "chkNextLine", QStringLiteral("行末から次行の先頭にカーソルを移動する"),
        &TdvEditorOption::NextLine);
    box(chkTabIndent, "chkTabIndent", QStringLiteral("タブ文字を使ってインデントする"),
        &TdvEditorOption::TabIndent);
    box(chkSoftTab, "chkSoftTab", QStringLiteral("タブ文字を空白に置き換える"),
        &TdvEditorOption::SoftTab);
    // Range 2 to 8 in steps of 2: from 2 the arrows give 4, 6 and 8.
    spnTabSpaceCount = new QSpinBox(group);
    spnTabSpaceCount->setObjectName(QStringLiteral("spnTabSpaceCount"));
    spnTabSpaceCount->setRange(2, 8);
    spnTabSpaceCount->setSingleStep(2);
    if (auto *edit = spnTabSpaceCount->findChild<QLineEdit *>())
        edit->setReadOnly(true); // stepped by its arrows only
    // valueChanged also fires on setValue, which is why LoadFrom blocks its signals.
    connect(spnTabSpaceCount, &QSpinBox::valueChanged, this,
            [this](int value) { SetSample([value](TdvEditorOption &s) { s.TabSize = value; }); });
    box(chkSelMove, "chkSelMove", QStringLiteral("選択領域のマウス・ドラッグを許可"),
        &TdvEditorOption::SelMove);

    auto *tabRow = new QHBoxLayout;
    tabRow->addSpacing(20);
    tabRow->addWidget(new QLabel(QStringLiteral("タブ文字数"), group));
    tabRow->addWidget(spnTabSpaceCount);
    tabRow->addStretch();
    auto *inner = new QVBoxLayout(group);
    // chkSelMove is added after the tab-size row, so it is left out of this list.
    for (QWidget *w :
         std::initializer_list<QWidget *>{chkFreeCaret, chkAutoIndent, chkBackSpaceUnIndent,
                                          chkInTab, chkNextLine, chkTabIndent, chkSoftTab})
        inner->addWidget(w);
    inner->addLayout(tabRow);
    inner->addWidget(chkSelMove);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(group);
    layout->addStretch();
    return page;
}

QWidget *TfrmEditorOption::CreateColorPage()
{
    auto *page = new QWidget;
    lstColor = new QListWidget(page);
    lstColor->setObjectName(QStringLiteral("lstColor"));
    lstColor->addItems({QStringLiteral("基本色"), QStringLiteral("コメント"),
                        QStringLiteral("リテラル値"), QStringLiteral("予約語"),
                        QStringLiteral("EOF記号"), QStringLiteral("改行記号"),
                        QStringLiteral("下線"), QStringLiteral("検索結果")});
    // Wide enough for the longest caption plus 40 pixels.
    lstColor->setFixedWidth(lstColor->sizeHintForColumn(0) + 40);
    // Before FormShow has built the manager, lstColorClick returns at once.
    connect(lstColor, &QListWidget::currentRowChanged, this, [this] { lstColorClick(); });

    grdColor = new TdvColorGrid(page);
    grdColor->setObjectName(QStringLiteral("grdColor"));
    pnlNone = new QFrame(page);
    pnlNone->setObjectName(QStringLiteral("pnlNone"));
    pnlNone->setFrameShape(QFrame::Panel);
    pnlNone->setFrameShadow(QFrame::Raised);
    // The none panel is as wide as the grid above it.
    pnlNone->setFixedWidth(grdColor->width());
    auto *noneText = new QLabel(QStringLiteral("指定なし"), pnlNone);
    noneText->setAlignment(Qt::AlignCenter);
    // Clicks on the caption pass through to pnlNone, whose event filter sees them.
    noneText->setAttribute(Qt::WA_TransparentForMouseEvents);
    lblFG = new QLabel(QStringLiteral("FG"), pnlNone);
    lblFG->setObjectName(QStringLiteral("lblFG"));
    lblBG = new QLabel(QStringLiteral("BG"), pnlNone);
    lblBG->setObjectName(QStringLiteral("lblBG"));
    auto *noneLayout = new QHBoxLayout(pnlNone);
    noneLayout->setContentsMargins(3, 2, 3, 2);
    noneLayout->addWidget(lblFG);
    noneLayout->addWidget(noneText, 1);
    noneLayout->addWidget(lblBG);

    grpStyle = new QGroupBox(QStringLiteral(" スタイル "), page);
    grpStyle->setObjectName(QStringLiteral("grpStyle"));
    chkBold = new TdvCheckBox(QStringLiteral("太字"), grpStyle);
    chkUnderline = new TdvCheckBox(QStringLiteral("下線"), grpStyle);
    chkItalic = new TdvCheckBox(QStringLiteral("斜体"), grpStyle);
    auto *styleLayout = new QVBoxLayout(grpStyle);
    styleLayout->addWidget(chkBold);
    styleLayout->addWidget(chkUnderline);
    styleLayout->addWidget(chkItalic);
    grpStyle->hide();

    txtSample = new TdvMemo(page);
    txtSample->setObjectName(QStringLiteral("txtSample"));
    txtSample->setReadOnly(true);
    // The sample only shows the settings and cannot be typed into.
    txtSample->setEnabled(false);
    txtSample->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtSample->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Scroll bars are turned off through both the Qt policy and QScintilla's own messages.
    txtSample->SendScintilla(QsciScintillaBase::SCI_SETHSCROLLBAR, 0UL);
    txtSample->SendScintilla(QsciScintillaBase::SCI_SETVSCROLLBAR, 0UL);
    txtSample->setMinimumSize(380, 110);

    chkShowRecNo = new TdvCheckBox(QStringLiteral("行番号を表示する"), page);
    chkShowRecNo->setObjectName(QStringLiteral("chkShowRecNo"));
    connect(chkShowRecNo, &QCheckBox::clicked, this,
            [this](bool on) { SetSample([on](TdvEditorOption &s) { s.ShowRecNo = on; }); });
    chkShowRuler = new TdvCheckBox(QStringLiteral("ルーラーを表示する"), page);
    chkShowRuler->setObjectName(QStringLiteral("chkShowRuler"));
    connect(chkShowRuler, &QCheckBox::clicked, this,
            [this](bool on) { SetSample([on](TdvEditorOption &s) { s.ShowRuler = on; }); });
    rdgRulerUnit = new TdvRadioGroup(QStringLiteral(" ルーラー単位 "),
                                     {QStringLiteral("10"), QStringLiteral("8")}, page, 2);
    rdgRulerUnit->setObjectName(QStringLiteral("rdgRulerUnit"));
    connect(rdgRulerUnit, &TdvRadioGroup::Click, this, [this] {
        // Item 1 is "8"; any other index gives 10.
        const int range = rdgRulerUnit->ItemIndex() == 1 ? 8 : 10;
        SetSample([range](TdvEditorOption &s) { s.RulerSize = range; });
    });

    auto *fontGroup = new QWidget(page);
    lstFont = new QListWidget(fontGroup);
    lstFont->setObjectName(QStringLiteral("lstFont"));
    lstFont->setMinimumWidth(200);
    connect(lstFont, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        const QString name = item->text();
        SetSample([name](TdvEditorOption &s) { s.FontName = name; });
    });
    lstSize = new QListWidget(fontGroup);
    lstSize->setObjectName(QStringLiteral("lstSize"));
    // Sizes 8 to 50, 43 entries.
    for (int size = 8; size <= 50; ++size)
        lstSize->addItem(QString::number(size));
    // Wide enough for three digits plus 40 pixels.
    lstSize->setFixedWidth(lstSize->fontMetrics().horizontalAdvance(QStringLiteral("000")) + 40);
    connect(lstSize, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { txtSize->setText(item->text()); });
    txtSize = new TdvNumEdit(fontGroup);
    txtSize->setObjectName(QStringLiteral("txtSize"));
    // Two digits at most, so up to 99.
    txtSize->setMaxLength(2);
    txtSize->setFixedWidth(lstSize->width());
    connect(txtSize, &TdvNumEdit::Change, this, [this] {
        bool ok = false;
        const int number = txtSize->text().toInt(&ok);
        // Text that is not a number, for example an empty field, gives the sample 10; btnOKClick
        // still refuses a size of 0.
        const int size = ok ? number : 10;
        SetSample([size](TdvEditorOption &s) { s.FontSize = size; });
    });
    auto *fontLayout = new QGridLayout(fontGroup);
    fontLayout->setContentsMargins(0, 0, 0, 0);
    fontLayout->addWidget(new QLabel(QStringLiteral("フォント"), fontGroup), 0, 0);
    fontLayout->addWidget(new QLabel(QStringLiteral("サイズ"), fontGroup), 0, 1);
    fontLayout->addWidget(lstFont, 1, 0, 2, 1);
    fontLayout->addWidget(txtSize, 1, 1);
    fontLayout->addWidget(lstSize, 2, 1);

    auto *palette = new QVBoxLayout;
    palette->addWidget(grdColor);
    palette->addWidget(pnlNone);
    palette->addWidget(grpStyle);
    palette->addStretch();
    auto *colors = new QHBoxLayout;
    colors->addWidget(lstColor);
    colors->addLayout(palette);
    colors->addWidget(txtSample, 1);
    auto *display = new QHBoxLayout;
    display->addWidget(chkShowRecNo);
    display->addWidget(chkShowRuler);
    display->addWidget(rdgRulerUnit);
    display->addStretch();
    auto *layout = new QVBoxLayout(page);
    layout->addLayout(colors);
    layout->addLayout(display);
    layout->addWidget(fontGroup, 1);
    return page;
}

QWidget *TfrmEditorOption::CreateReservePage()
{
    auto *page = new QWidget;
    txtReserve = new QPlainTextEdit(page);
    txtReserve->setObjectName(QStringLiteral("txtReserve"));
    txtReserve->setLineWrapMode(QPlainTextEdit::NoWrap);
    btnDefault = new QPushButton(QStringLiteral("初期値"), page);
    btnDefault->setObjectName(QStringLiteral("btnDefault"));
    connect(btnDefault, &QPushButton::clicked, this, &TfrmEditorOption::btnDefaultClick);
    auto *side = new QVBoxLayout;
    side->addWidget(btnDefault);
    side->addStretch();
    auto *layout = new QHBoxLayout(page);
    layout->addWidget(txtReserve, 1);
    layout->addLayout(side);
    return page;
}

// The same copy, change and write-back as TFountainColor::Write, keeping the sample's reserved
// words.
void TfrmEditorOption::SetSample(const std::function<void(TdvEditorOption &)> &change)
{
    TdvEditorOption settings = txtSample->Settings();
    change(settings);
    txtSample->SetSettings(settings, txtSample->ReserveWordList());
}

void TfrmEditorOption::LoadFrom(TdvMemoProp *settings)
{
    // The pointer is kept for btnOKClick. The controls below read the sample after AssignTo, so
    // they show what the memo holds.
    Settings = settings;
    Settings->AssignTo(txtSample);
    const TdvEditorOption &s = txtSample->Settings();
    chkFreeCaret->setChecked(s.FreeCaret);
    chkAutoIndent->setChecked(s.AutoIndent);
    chkBackSpaceUnIndent->setChecked(s.BackSpaceUnIndent);
    chkInTab->setChecked(s.InTab);
    chkNextLine->setChecked(s.NextLine);
    chkTabIndent->setChecked(s.TabIndent);
    chkSoftTab->setChecked(s.SoftTab);
    {
        // Blocked so loading the value does not write it back into the sample.
        const QSignalBlocker block(spnTabSpaceCount);
        spnTabSpaceCount->setValue(s.TabSize);
    }
    chkSelMove->setChecked(s.SelMove);
    chkShowRecNo->setChecked(s.ShowRecNo);
    chkShowRuler->setChecked(s.ShowRuler);
    // A ruler size of 8 selects the second item; anything else the first.
    rdgRulerUnit->SetItemIndex(s.RulerSize == 8 ? 1 : 0);
    // One reserved word per line.
    txtReserve->setPlainText(txtSample->ReserveWordList().join(u'\n'));
    pgcEditor->setCurrentWidget(tabGeneral);
}

void TfrmEditorOption::FormShow()
{
    // Runs once per dialog, so the colour entries and manager are built only once.
    if (m_shown)
        return;
    m_shown = true;
    // The sample holds a block comment, a literal, keywords, a tab and a line comment, so each
    // colour entry has text to show.
    txtSample->setText(QStringLiteral("/* 表示サンプル */\r\nSELECT COL01, 'ABC' FROM SAMPLE01\r\n"
                                      "\tORDER BY 1; -- COL01 でソート"));
    TdvMemo *sample = txtSample;
    // Each entry binds a foreground and a background field of the same sample memo; lstColorClick
    // maps the list rows to them.
    BaseColor = std::make_unique<TFountainColor>(sample, &TdvEditorOption::FontColor,
                                                 &TdvEditorOption::Color);
    CommentColor = std::make_unique<TFountainColor>(sample, &TdvEditorOption::CommentColor,
                                                    &TdvEditorOption::CommentBkColor);
    StringColor = std::make_unique<TFountainColor>(sample, &TdvEditorOption::ConstColor,
                                                   &TdvEditorOption::ConstBkColor);
    ReserveColor = std::make_unique<TFountainColor>(sample, &TdvEditorOption::ReserveColor,
                                                    &TdvEditorOption::ReserveBkColor);
    SearchColor = std::make_unique<TFountainColor>(sample, &TdvEditorOption::SearchColor,
                                                   &TdvEditorOption::SearchBkColor);
    EOFMark = std::make_unique<TEditorMark>(sample, &TdvEditorOption::EOFColor);
    RetMark = std::make_unique<TEditorMark>(sample, &TdvEditorOption::CRColor);
    UnderlineMark = std::make_unique<TEditorMark>(sample, &TdvEditorOption::ULColor);
    // Created after the entries; its constructor builds the palette and connects the grid and
    // panel.
    ColorManager = std::make_unique<TEditorColorManager>(grdColor, chkItalic, chkUnderline, chkBold,
                                                         lblFG, lblBG, pnlNone);
    // The marks follow their colours (a mark of clNone is not drawn) and the bracketed comments
    // share the comment colours: the sample repaints with every change.
    ColorManager->OnChange = [this] {
        txtSample->viewport()->update();
    };

    // Fixed-pitch fonts only; a font not listed gives way to the first one.
    lstFont->clear();
    lstFont->addItems(ScreenFontFamilies(true));
    // A stored font name the list does not select falls back to the first listed font, and the
    // sample is switched to it.
    if (!SelectListEntry(lstFont, txtSample->Settings().FontName) && lstFont->count() > 0) {
        lstFont->setCurrentRow(0);
        const QString first = lstFont->item(0)->text();
        SetSample([first](TdvEditorOption &s) { s.FontName = first; });
    }
    const int size = txtSample->Settings().FontSize;
    // A stored size the list does not select, such as 60 (the list stops at 50), falls back to the
    // first row, 8.
    if (!SelectListEntry(lstSize, QString::number(size))) {
        lstSize->setCurrentRow(0);
        SetSample([](TdvEditorOption &s) { s.FontSize = 8; });
    }
    // Set after the fallback so the field shows the size in force.
    txtSize->setText(QString::number(txtSample->Settings().FontSize));

    // setCurrentRow fires currentRowChanged only when the row changes, so lstColorClick is also
    // called directly for the case where row 0 was already current.
    lstColor->setCurrentRow(0);
    lstColorClick();
}

void TfrmEditorOption::lstColorClick()
{
    if (!ColorManager)
        return;
    // Rows follow lstColor's captions. Any other row, such as -1 with nothing selected, clears the
    // manager.
    switch (lstColor->currentRow()) {
    case 0:
        ColorManager->SetColor(BaseColor.get());
        break;
    case 1:
        ColorManager->SetColor(CommentColor.get());
        break;
    case 2:
        ColorManager->SetColor(StringColor.get());
        break;
    case 3:
        ColorManager->SetColor(ReserveColor.get());
        break;
    case 4:
        ColorManager->SetMark(EOFMark.get());
        break;
    case 5:
        ColorManager->SetMark(RetMark.get());
        break;
    case 6:
        ColorManager->SetMark(UnderlineMark.get());
        break;
    case 7:
        ColorManager->SetColor(SearchColor.get());
        break;
    default:
        ColorManager->SetColor(nullptr);
        break;
    }
}

void TfrmEditorOption::btnDefaultClick()
{
    // Only a yes answer goes on. The reset only refills the text; the sample and Settings change
    // only on OK.
    if (ShowMessageBox(QStringLiteral("予約語を初期値に戻しますか？"), MB_YESNO | MB_ICONQUESTION)
        != IDYES)
        return;
    QStringList words;
    FillReservedWords(words);
    // Sorted without regard to case before being shown one per line.
    words.sort(Qt::CaseInsensitive);
    txtReserve->setPlainText(words.join(u'\n'));
}

void TfrmEditorOption::btnOKClick()
{
    // A size of 0 is refused; the colour page is brought to the front so the field can be seen.
    if (txtSize->GetAsInteger() == 0) {
        pgcEditor->setCurrentWidget(tabColor);
        ShowMessageBox(QStringLiteral("サイズは1以上の整数で入力して下さい。"),
                       MB_OK | MB_ICONWARNING);
        txtSize->setFocus();
        return;
    }
    // Each line is trimmed first, so leading and trailing blanks are allowed, but a blank inside
    // one, as in "ORDER BY", refuses the whole list and names that line.
    QStringList lines = txtReserve->toPlainText().split(u'\n');
    for (QString &line : lines) {
        line = line.trimmed();
        if (std::any_of(line.cbegin(), line.cend(), [](QChar c) { return c.isSpace(); })) {
            pgcEditor->setCurrentWidget(tabReserve);
            ShowMessageBox(QStringLiteral("予約語に空白が含まれているため登録できません。(") + line
                               + u')',
                           MB_OK);
            txtReserve->setFocus();
            return;
        }
    }
    // An empty line is no word.
    lines.removeAll(QString());
    // The cleaned list is written back so the editor matches what is stored.
    txtReserve->setPlainText(lines.join(u'\n'));
    // The sample gets the new words first, so that Assign copies them into the caller's settings
    // together with the rest.
    txtSample->SetSettings(txtSample->Settings(), lines);
    Settings->Assign(txtSample);
    accept();
}
