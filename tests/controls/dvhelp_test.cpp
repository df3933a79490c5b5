/*
 * Checks how THTMLHelp routes help requests: context numbers map to pages beside the index file,
 * unknown contexts and missing pages fall back to the index, popup contexts without a page of
 * their own show text from cshelp.txt, and help files that are not HTML are passed on. The
 * HelpRouting fixture writes the pages into a temporary folder and replaces the opener and popup
 * callbacks with recorders, restoring the previous ones in TearDown so later tests get the real
 * behaviour back.
 */
#include "controls/dvhelp.h"

#include "core/dvmsgbox.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class HelpRouting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        Write(QStringLiteral("index.html"), "<html>index</html>");
        Write(QStringLiteral("logon.html"), "<html>logon</html>");
        // Each ".topic" line with its number is followed by the text of that popup context.
        Write(QStringLiteral("cshelp.txt"), ".topic 4711\nポップアップの説明\n.topic 4712\n別\n");
        help.HelpFile = folder.filePath(QStringLiteral("index.html"));
        // SetOpener returns the previous opener, kept to restore it; the recorder keeps only the
        // file name and returns true to report the page as opened.
        previousOpener = THTMLHelp::SetOpener([this](const QUrl &url) {
            opened << QFileInfo(url.toLocalFile()).fileName();
            return true;
        });
        previousPopup = THTMLHelp::SetPopup([this](const QPoint &pos, const QString &text) {
            popupPos = pos;
            popupText = text;
        });
    }
    void TearDown() override
    {
        THTMLHelp::SetOpener(previousOpener);
        THTMLHelp::SetPopup(previousPopup);
    }
    void Write(const QString &name, const char *text)
    {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // callHelp starts true; the value returned shows whether the handler leaves the request to the
    // default engine: an HTML help file clears it, any other file keeps it.
    bool Request(int command, qint64 data)
    {
        bool callHelp = true;
        EXPECT_FALSE(help.HelpHandler(command, data, callHelp));
        return callHelp;
    }

    QTemporaryDir folder;
    THTMLHelp help;
    QStringList opened;
    QPoint popupPos;
    QString popupText;
    THTMLHelp::TOpener previousOpener;
    THTMLHelp::TPopup previousPopup;
};

} // namespace

TEST_F(HelpRouting, ContextsOpenTheirPageOrTheIndex)
{
    // Cookie stays -1 until the first context request.
    EXPECT_EQ(help.Cookie, -1);
    EXPECT_FALSE(Request(HELP_CONTEXT, 200));
    EXPECT_NE(help.Cookie, -1);
    // Both of these requests open index.html instead of failing.
    Request(HELP_CONTEXT, 99999); // unknown context
    Request(HELP_CONTEXT, 10100); // known context whose page is missing
    Request(HELP_CONTENTS, 0);
    Request(HELP_FINDER, 0);
    EXPECT_EQ(opened,
              (QStringList{"logon.html", "index.html", "index.html", "index.html", "index.html"}));
}

TEST_F(HelpRouting, PopupFallsBackToTextAtTheSetPosition)
{
    // The data packs y into the high 16 bits and x into the low ones: (200 << 16) | 300 gives
    // QPoint(300, 200).
    Request(HELP_SETPOPUP_POS, (200 << 16) | 300);
    EXPECT_EQ(help.PopupPos, QPoint(300, 200));
    Request(HELP_CONTEXTPOPUP, 4711);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(popupText, QStringLiteral("ポップアップの説明"));
    EXPECT_EQ(popupPos, QPoint(300, 200));

    // A context with a page of its own shows the page, not a popup.
    popupText.clear();
    Request(HELP_CONTEXTPOPUP, 200);
    EXPECT_EQ(opened, QStringList{"logon.html"});
    EXPECT_TRUE(popupText.isEmpty());
}

TEST_F(HelpRouting, OtherHelpFilesAreLeftToTheDefaultEngine)
{
    help.HelpFile = folder.filePath(QStringLiteral("manual.pdf"));
    EXPECT_TRUE(Request(HELP_CONTEXT, 200));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(HelpRouting, MissingIndexIsReportedAsError)
{
    help.HelpFile = folder.filePath(QStringLiteral("missing/index.html"));
    unsigned flags = 0;
    // The answerer takes the message box call instead of showing a dialog and keeps its flags to
    // check the icon.
    TScopedMessageBoxAnswerer answer([&](const TMessageBoxCall &call) {
        flags = call.Flags;
        return IDOK;
    });
    Request(HELP_CONTEXT, 200);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(flags & MB_ICONMASK, MB_ICONERROR);
}

TEST(HelpPages, ShippedPagesExistBesideTheProgram)
{
    THTMLHelp help;
    // Uses the help shipped beside the program; each listed context must map to a page of its own,
    // not to the index.
    const QString index = help.EffectiveHelpFile();
    EXPECT_TRUE(QFileInfo::exists(index)) << index.toStdString();
    for (int context : {100, 200, 10100, 20300, 30100, 30200, 50100, 50200, 50700, 50800})
        EXPECT_NE(help.PageOfContext(context), index) << context;
}
