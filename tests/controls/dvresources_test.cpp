/*
 * Checks the shared resources the windows rely on: the main image list's icons, the installed
 * Japanese translations, the display-font fallback and the name-input dialog. Each dialog test
 * installs a TScopedModalDialogHook whose callback gets the dialog instead of a modal run. The
 * callback inspects and edits the controls, and its return value becomes the result
 * InputNameDialog sees. The font test changes the global EditorOption and AppOption, so it saves
 * them first and puts them back at the end.
 */
#include "controls/dvdisplay.h"
#include "controls/dvimages.h"
#include "controls/dvinputname.h"
#include "controls/dvtranslations.h"

#include "core/dveditoroption.h"
#include "core/dvoptions.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

// Every image index the windows use has an icon drawn from a shipped file.
TEST(ImageList, EveryUsedIndexHasAnIcon)
{
    // Only these indexes are checked; numbers missing from the list, such as 48 to 50, are not
    // checked.
    const int used[]
        = {0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,
           16,  17,  18,  19,  20,  21,  22,  23,  24,  25,  26,  27,  28,  29,  30,  31,
           32,  33,  34,  35,  36,  37,  38,  39,  40,  41,  42,  43,  44,  45,  46,  47,
           51,  52,  57,  60,  66,  68,  69,  71,  72,  73,  74,  79,  80,  81,  86,  87,
           88,  89,  91,  92,  93,  94,  96,  97,  98,  99,  100, 101, 103, 105, 106, 108,
           109, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128, 129, 130};
    for (int index : used) {
        EXPECT_TRUE(imgMain().hasImage(index)) << index;
        const QIcon icon = imgMain().icon(index);
        EXPECT_FALSE(icon.isNull()) << index;
        // The pixmap check is separate from isNull, so an icon that exists but draws nothing at
        // list size still fails.
        EXPECT_FALSE(icon.pixmap(16, 16).isNull()) << index;
    }
    // Indexes outside the list on either side give a null icon instead of failing.
    EXPECT_TRUE(imgMain().icon(-1).isNull());
    EXPECT_TRUE(imgMain().icon(255).isNull());
}

// The object kinds look different from each other (shape or colour).
TEST(ImageList, ObjectKindsAreDistinct)
{
    // Eighteen kinds give 18 × 17 / 2 = 153 pairs of rendered 16 by 16 images to compare.
    const int kinds[] = {1, 2, 4, 45, 46, 47, 51, 52, 57, 60, 66, 68, 69, 71, 97, 116, 117, 120};
    QList<QImage> images;
    for (int kind : kinds)
        images << imgMain().icon(kind).pixmap(16, 16).toImage();
    // j starts at i + 1, so each pair is compared once and no image is compared with itself.
    for (qsizetype i = 0; i < images.size(); ++i)
        for (qsizetype j = i + 1; j < images.size(); ++j)
            EXPECT_NE(images.at(i), images.at(j)) << kinds[i] << " vs " << kinds[j];
}

TEST(Translations, StandardButtonsAreJapanese)
{
    // ASSERT stops the test here if installing fails, because every later check depends on the
    // translations being active.
    ASSERT_TRUE(InstallJapaneseTranslations(*qApp));
    EXPECT_EQ(QLocale().language(), QLocale::Japanese);
    // These button texts come from Qt's own translations, not from the program's strings.
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes
                         | QDialogButtonBox::No);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("キャンセル"));
    // Every button is scanned, not only Cancel, so any button text left in English fails.
    for (QAbstractButton *button : box.buttons())
        for (const char *english : {"Cancel", "Yes", "No"})
            EXPECT_FALSE(button->text().contains(QLatin1String(english)))
                << button->text().toStdString();
}

TEST(DisplaySettings, MissingFontsFallBackToNotoMono)
{
    // A family that is not installed falls back to the named monospaced font.
    EXPECT_EQ(DisplayFont(QStringLiteral("FixedSys"), 10).family(),
              QStringLiteral("Noto Sans Mono CJK JP"));
    // The requested point size is kept even when the family falls back.
    EXPECT_EQ(DisplayFont(QStringLiteral("ＭＳ ゴシック"), 9).pointSize(), 9);
    // An empty name and size 0 give the default of 10 points.
    EXPECT_EQ(DisplayFont(QString(), 0).pointSize(), 10);

    // Copies of the global options so they can be restored; EXPECT failures do not return early,
    // so the restore below always runs.
    const TdvEditorOption savedEditor = EditorOption;
    const TdvOption savedApp = AppOption;
    EditorOption.FontName = QStringLiteral("FixedSys");
    EditorOption.FontSize = 14;
    AppOption.DataFontName = QStringLiteral("ＭＳ ゴシック");
    AppOption.DataFontSize = 11;
    // ApplyDisplaySettings chooses by widget type: the text edit takes the editor font (14 pt,
    // fixed pitch) and the grid takes the data font (11 pt).
    QPlainTextEdit memo;
    ApplyDisplaySettings(&memo);
    EXPECT_EQ(memo.font().pointSize(), 14);
    EXPECT_TRUE(memo.font().fixedPitch());
    QTableWidget grid;
    ApplyDisplaySettings(&grid);
    EXPECT_EQ(grid.font().pointSize(), 11);
    EditorOption = savedEditor;
    AppOption = savedApp;
}

TEST(InputName, OwnerSelectedAndReturnedOnOk)
{
    QString value = QStringLiteral("T_COPY");
    QString owner = QStringLiteral("dbo");
    bool withData = false;
    // The hook's return value stands in for the dialog's modal result.
    TScopedModalDialogHook hook([&](QDialog &dialog) {
        auto &form = static_cast<TfrmInputName &>(dialog);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("貼り付け"));
        // The owner combo starts on the owner passed in, "dbo", chosen from the given list.
        EXPECT_EQ(form.cmbOwner->currentText(), QStringLiteral("dbo"));
        EXPECT_EQ(form.txtValue->maxLength(), 255);
        form.txtValue->setText(QStringLiteral("T_NEW"));
        // chkOptions follows the order of the option list, so entry 0 is bound to withData.
        static_cast<QAbstractButton *>(form.chkOptions.at(0))->setChecked(true);
        return int(QDialog::Accepted);
    });
    // On accept, value, owner and each bound bool are written back to the caller.
    EXPECT_TRUE(InputNameDialog(QStringLiteral("貼り付け"), QStringLiteral("新規オブジェクト名"),
                                value, false, owner, {"dbo", "sales"},
                                {{QStringLiteral("データもコピーする"), &withData}}));
    EXPECT_EQ(value, QStringLiteral("T_NEW"));
    EXPECT_EQ(owner, QStringLiteral("dbo"));
    EXPECT_TRUE(withData);
}

TEST(InputName, NumericTakesNineCharactersAndCancelKeepsValues)
{
    QString value = QStringLiteral("100");
    QString owner;
    TScopedModalDialogHook hook([&](QDialog &dialog) {
        auto &form = static_cast<TfrmInputName &>(dialog);
        // Numeric mode limits input to 9 characters, and an empty owner list means no owner combo
        // is created.
        EXPECT_EQ(form.txtValue->maxLength(), 9);
        EXPECT_EQ(form.cmbOwner, nullptr);
        // Eleven digits are cut to the 9 allowed by maxLength.
        form.txtValue->setText(QStringLiteral("12345678901"));
        EXPECT_EQ(form.txtValue->text(), QStringLiteral("123456789"));
        return int(QDialog::Rejected);
    });
    // Rejecting returns false and leaves value at "100".
    EXPECT_FALSE(InputNameDialog(QStringLiteral("行ジャンプ"), QStringLiteral("指定行"), value,
                                 true, owner, {}, {}));
    EXPECT_EQ(value, QStringLiteral("100"));
}

// The name is a plain edit: Enter in it presses OK at once.
TEST(InputName, EnterInTheNameEditPressesOk)
{
    QString value = QStringLiteral("T1");
    QString owner;
    TScopedModalDialogHook hook([&](QDialog &dialog) {
        auto &form = static_cast<TfrmInputName &>(dialog);
        // Showing, activating and focusing the form makes the key go through the same handling a
        // user's key press would.
        form.show();
        QApplication::setActiveWindow(&form);
        form.txtValue->setFocus();
        QCoreApplication::processEvents();
        form.txtValue->setText(QStringLiteral("T2"));
        // Return is sent straight to the line edit; the dialog's default-button handling accepts,
        // so result() is already Accepted when the hook returns.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(form.txtValue, &press);
        return form.result();
    });
    EXPECT_TRUE(InputNameDialog(QStringLiteral("名前の変更"), QStringLiteral("新規オブジェクト名"),
                                value, false, owner, {}, {}));
    EXPECT_EQ(value, QStringLiteral("T2"));
}
