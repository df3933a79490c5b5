// The support information dialog: the group by the user's groups, PATH lines, the system's
// name, copy and print.
#include "mainwin_fixture.h"

#include "mainwin/fsupport.h"
#include "tests/controls/printfixture.h"

#include "controls/fpreview.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>

#include <stdexcept>

namespace {

// Adds nothing to MainWinTest; boxes below comes from that fixture.
class SupportTest : public MainWinTest
{};

TEST_F(SupportTest, GroupIsTheStrongestOfTheUsersGroups)
{
    struct Case
    {
        TUserIdentity who;
        const char *group;
    };
    // The root flag gives Administrator even alongside other groups. Any of sudo, wheel or adm
    // gives Power Users, and only plain groups or none give Users.
    const Case cases[] = {
        {{true, {"root", "sudo"}}, "Administrator"}, {{false, {"users", "sudo"}}, "Power Users"},
        {{false, {"wheel"}}, "Power Users"},         {{false, {"adm", "users"}}, "Power Users"},
        {{false, {"users", "staff"}}, "Users"},      {{false, {}}, "Users"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(
            TfrmSupport::GroupName([&](int rid) { return TfrmSupport::IsMemberOf(rid, c.who); }),
            c.group)
            << c.who.Groups.join(',').toStdString();
    // Only the guests' test holds; a failing test gives "Unknown".
    EXPECT_EQ(TfrmSupport::GroupName([](int rid) { return rid == 546; }), "Guests");
    // A throwing membership test and one that never holds both give "Unknown", so "Users" is not a
    // fallback.
    EXPECT_EQ(TfrmSupport::GroupName([](int) -> bool { throw std::runtime_error("no token"); }),
              "Unknown");
    EXPECT_EQ(TfrmSupport::GroupName([](int) { return false; }), "Unknown");
}

TEST_F(SupportTest, PathIsSplitAtColonsOneIndentedLineEach)
{
    // 23 is the label's width when each of its four wide characters takes two columns: 2+4+8+7+2.
    const QString indent(23, u' ');
    const auto pathLines = [](const std::optional<QString> &path) {
        // mid(6) drops the six head lines checked at the end, leaving only the PATH lines.
        return TfrmSupport::SupportLines("1.0", "/opt/dvs/dvs", "Debian", "Users", path).mid(6);
    };
    EXPECT_EQ(pathLines(QString("/usr/bin")), QStringList{"  PATH環境変数       : /usr/bin"});
    // A trailing colon yields a last line of only the indent, and letter case in the paths is
    // kept.
    EXPECT_EQ(pathLines(QString("/usr/bin:/Opt/Bin:")),
              (QStringList{"  PATH環境変数       : /usr/bin", indent + "/Opt/Bin", indent}));
    EXPECT_EQ(pathLines(std::nullopt), QStringList{"  PATH環境変数       : "});
    const QStringList head
        = TfrmSupport::SupportLines("1.0", "/opt/dvs/dvs", "Debian", "Users", std::nullopt);
    // The OS section's header starts with "\r\n", so a blank line separates it from the program
    // section.
    EXPECT_EQ(head.mid(0, 6),
              (QStringList{"【Dravon情報】", "  バージョン         : 1.0",
                           "  プログラムのパス   : /opt/dvs/dvs", "\r\n【OS情報】",
                           "  OS                 : Debian", "  ユーザ権限         : Users"}));
}

TEST_F(SupportTest, SystemNameComesFromTheReleaseInformation)
{
    // PRETTY_NAME wins when present. Otherwise NAME and VERSION_ID are joined with a space, quotes
    // of either kind are stripped, and text with neither gives "Unknown".
    EXPECT_EQ(TfrmSupport::OSNameOf("NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n"
                                    "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
              "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(TfrmSupport::OSNameOf("NAME=Fedora\nVERSION_ID=40\n"), "Fedora 40");
    EXPECT_EQ(TfrmSupport::OSNameOf("PRETTY_NAME='Arch Linux'\n"), "Arch Linux");
    EXPECT_EQ(TfrmSupport::OSNameOf("# nothing here\n"), "Unknown");
    EXPECT_EQ(TfrmSupport::OSNameOf(QString()), "Unknown");
}

TEST_F(SupportTest, TheDialogShowsTheRunningProgramAndCopiesItsText)
{
    TfrmSupport dialog(nullptr);
    // Fills the text from the running program and system, not from fixed inputs.
    dialog.FillText();
    const QStringList lines = dialog.txtSupport->toPlainText().split('\n');
    ASSERT_GE(lines.size(), 8);
    const QString version = "  バージョン         : ";
    EXPECT_TRUE(lines.at(1).startsWith(version));
    EXPECT_GT(lines.at(1).size(), version.size());
    EXPECT_EQ(lines.at(2), "  プログラムのパス   : " + QCoreApplication::applicationFilePath());
    EXPECT_EQ(lines.at(3), "");
    EXPECT_EQ(lines.at(4), "【OS情報】");
    EXPECT_NE(lines.at(5), "  OS                 : ");
    EXPECT_TRUE(lines.at(6).startsWith("  ユーザ権限         : "));
    // The group must be resolved for the current user, not end up as "Unknown".
    EXPECT_NE(lines.at(6), "  ユーザ権限         : Unknown");
    dialog.actCopy->trigger();
    // Copy puts the whole text on the clipboard and reports it in one box.
    EXPECT_EQ(QApplication::clipboard()->text(), dialog.txtSupport->toPlainText());
    EXPECT_EQ(boxes, QStringList{"クリップボードに出力しました。"});
}

TEST_F(SupportTest, PrintsTheLinesUnderItsTitle)
{
    auto printer = std::make_shared<TFakePrinter>();
    // The fake printer is the only one installed, at index 0. Resetting GlobalPrinter makes it
    // pick up the fake.
    SetInstalledPrinters({printer}, 0);
    GlobalPrinter().Reset();
    TfrmSupport dialog(nullptr);
    dialog.txtSupport->setPlainText("【Dravon情報】\n  バージョン         : 1.0");
    QString title;
    // Clicks Print in the print dialog, so exactly one page set is printed.
    SetModalDialogHook([&](QDialog &d) {
        auto &print = dynamic_cast<TfrmPrint &>(d);
        title = print.Title();
        print.btnPrint->click();
        return print.result();
    });
    dialog.actPrint->trigger();
    EXPECT_EQ(title, "サポート情報");
    ASSERT_EQ(printer->Printed.size(), 1);
    // The first printed page has the title row first, then one row per text line.
    const QList<TDrawnRow> rows = RowsOf(printer->Printed.at(0));
    ASSERT_GE(rows.size(), 3);
    EXPECT_EQ(rows.at(0).Text, "サポート情報");
    EXPECT_EQ(rows.at(1).Text, "【Dravon情報】");
    // simplified() collapses the padding spaces used for alignment.
    EXPECT_EQ(rows.at(2).Text.simplified(), "バージョン : 1.0");
    // Restores the real printers and resets the global printer so later tests do not see the fake.
    RestorePrinters();
    GlobalPrinter().Reset();
}

} // namespace
