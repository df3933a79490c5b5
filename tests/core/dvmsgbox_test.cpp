/*
 * Tests the message-box helpers: printf-style text formatting, how Windows MB_ flags map to the
 * icon, buttons and default button of a Qt box, and how a closed box maps back to a Windows id.
 * Scoped answerers and modal-dialog hooks take the place of the user. An answerer replaces the box
 * entirely, while a hook gets the real dialog in place of its modal loop and can click its
 * buttons. The check-box dialog writes its boxes back into the caller's bools once it ends.
 */
#include "core/dvapplication.h"
#include "core/dvmsgbox.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Matches the whole caption, including the ampersand of a mnemonic, and returns the first match or
// nullptr.
QPushButton *ButtonWithText(QDialog &dialog, const QString &text)
{
    for (QPushButton *button : dialog.findChildren<QPushButton *>())
        if (button->text() == text)
            return button;
    return nullptr;
}

} // namespace

TEST(MessageBox, AnswererReceivesTextFlagsAndTitle)
{
    TMessageBoxCall seen;
    // The answerer stands in for the box, so its IDNO becomes the result unchanged, and the call
    // record shows what the box would have shown.
    TScopedMessageBoxAnswerer answer([&](const TMessageBoxCall &call) {
        seen = call;
        return IDNO;
    });
    EXPECT_EQ(ShowMessageFmt(QStringLiteral("%sを入力して下さい。"), {QStringLiteral("名前")},
                             MB_ICONWARNING | MB_YESNO),
              IDNO);
    EXPECT_EQ(seen.Text, QStringLiteral("名前を入力して下さい。"));
    EXPECT_EQ(seen.Flags, MB_ICONWARNING | MB_YESNO);
    EXPECT_EQ(seen.Caption, QStringLiteral("Dravon for SQL Server"));
    // No check entries were passed, so the call carries no list.
    EXPECT_EQ(seen.Checks, nullptr);
}

// Each button of a question box with Yes/No/Cancel gives its Windows id, through the real box.
TEST(MessageBox, YesNoCancelButtonsGiveTheirIds)
{
    const struct
    {
        const char *text;
        int id;
    } cases[] = {{"はい(&Y)", IDYES}, {"いいえ(&N)", IDNO}, {"キャンセル", IDCANCEL}};
    for (const auto &c : cases) {
        QString caption;
        // The button click decides the answer: the expected ids differ for each case even though
        // the hook always returns 0.
        TScopedModalDialogHook hook([&](QDialog &dialog) {
            caption = dialog.windowTitle();
            QPushButton *button = ButtonWithText(dialog, QString::fromUtf8(c.text));
            EXPECT_NE(button, nullptr) << c.text;
            if (button)
                button->click();
            return 0;
        });
        EXPECT_EQ(
            ShowMessageBox(QStringLiteral("保存しますか？"), MB_ICONQUESTION | MB_YESNOCANCEL),
            c.id)
            << c.text;
        EXPECT_EQ(caption, ApplicationTitle());
    }
}

TEST(MessageBox, BoxShapeFollowsTheFlags)
{
    // The box is only built and never shown; MB_DEFBUTTON2 picks the second of Abort, Retry and
    // Ignore.
    std::unique_ptr<QMessageBox> box(
        CreateMessageBox(QStringLiteral("x"), MB_ICONERROR | MB_ABORTRETRYIGNORE | MB_DEFBUTTON2));
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    ASSERT_EQ(box->buttons().size(), 3);
    ASSERT_NE(box->defaultButton(), nullptr);
    EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("再試行(&R)"));
    // Closed without a button counts as Cancel.
    EXPECT_EQ(MessageBoxResult(*box), IDCANCEL);

    std::unique_ptr<QMessageBox> plain(CreateMessageBox(QStringLiteral("x"), MB_OK));
    EXPECT_EQ(plain->icon(), QMessageBox::NoIcon);
    ASSERT_EQ(plain->buttons().size(), 1);
    EXPECT_EQ(plain->buttons().first()->text(), QStringLiteral("OK"));
}

// The check boxes are named Check0, Check1 and so on in list order, start from the bools they
// point to, and are written back when the dialog ends.
TEST(MessageDlgWithChecks, WarningDialogWritesTheBoxesBack)
{
    bool first = false;
    bool second = true;
    const TCheckEntries checks
        = {{QStringLiteral("エラーを無視する"), &first}, {QStringLiteral("ログを残す"), &second}};
    QString dialogType;
    TScopedModalDialogHook hook([&](QDialog &dialog) {
        EXPECT_EQ(dialog.windowTitle(), ApplicationTitle());
        // MB_ICONEXCLAMATION gives a dialog of type "warning", stored as a property on the label
        // named Image.
        dialogType = dialog.findChild<QLabel *>(QStringLiteral("Image"))
                         ->property("DialogType")
                         .toString();
        auto *check0 = dialog.findChild<QCheckBox *>(QStringLiteral("Check0"));
        auto *check1 = dialog.findChild<QCheckBox *>(QStringLiteral("Check1"));
        EXPECT_FALSE(check0->isChecked());
        EXPECT_TRUE(check1->isChecked());
        check0->setChecked(true);
        check1->setChecked(false);
        ButtonWithText(dialog, QStringLiteral("はい(&Y)"))->click();
        // The click sets the dialog's result, and the hook passes it on to MessageDlgWithChecks.
        return dialog.result();
    });
    EXPECT_EQ(
        MessageDlgWithChecks(QStringLiteral("続けますか？"), MB_ICONEXCLAMATION | MB_YESNO, checks),
        IDYES);
    EXPECT_EQ(dialogType, QStringLiteral("warning"));
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
}

TEST(MessageDlgWithChecks, EmptyListIsPlainDialogAndCloseButtonCountsAsCancel)
{
    TScopedModalDialogHook hook([&](QDialog &dialog) {
        EXPECT_EQ(dialog.windowTitle(), ApplicationTitle());
        EXPECT_TRUE(dialog.findChildren<QCheckBox *>().isEmpty());
        // Without an icon flag the dialog is an information dialog.
        EXPECT_EQ(dialog.findChild<QLabel *>(QStringLiteral("Image"))->property("DialogType"),
                  QStringLiteral("information"));
        dialog.show();
        dialog.close(); // the window's close button
        return dialog.result();
    });
    // Even without a Cancel button among Yes and No.
    EXPECT_EQ(MessageDlgWithChecks(QStringLiteral("x"), MB_YESNO, {}), IDCANCEL);
}

// Rejected is returned with no button pressed and no close, so it maps to IDCLOSE, which is 8.
TEST(MessageDlgWithChecks, AnyOtherEndGivesEight)
{
    TScopedModalDialogHook hook([](QDialog &) { return int(QDialog::Rejected); });
    EXPECT_EQ(MessageDlgWithChecks(QStringLiteral("x"), MB_OKCANCEL, {}), IDCLOSE);
}

TEST(MessageDlgWithChecks, DefaultButtonFlagChoosesTheDefault)
{
    // MB_DEFBUTTON3 picks the third button of Yes, No and Cancel.
    std::unique_ptr<QDialog> dialog(
        CreateCheckMessageDialog(QStringLiteral("x"), MB_YESNOCANCEL | MB_DEFBUTTON3, {}));
    QPushButton *cancel = ButtonWithText(*dialog, QStringLiteral("キャンセル"));
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(cancel->isDefault());
    EXPECT_FALSE(ButtonWithText(*dialog, QStringLiteral("はい(&Y)"))->isDefault());
}

// The cases cover substitution of %s and %d, a literal %%, right and left padding, and precision
// rounding such as 2.26 to 2.3. A conversion with no argument left gives empty text.
TEST(MessageFormat, Conversions)
{
    const struct
    {
        const char *format;
        QVariantList args;
        const char *expected;
    } cases[] = {
        {"%sを入力して下さい。", {QStringLiteral("列名")}, "列名を入力して下さい。"},
        {"%d / %d", {3, 10}, "3 / 10"},
        {"100%% %s", {QStringLiteral("ok")}, "100% ok"},
        {"[%5s][%-3d]", {QStringLiteral("ab"), 7}, "[   ab][7  ]"},
        {"%.1f", {2.26}, "2.3"},
        {"%s and %s", {QStringLiteral("one")}, "one and "},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatMessageText(QString::fromUtf8(c.format), c.args),
                  QString::fromUtf8(c.expected))
            << c.format;
}
