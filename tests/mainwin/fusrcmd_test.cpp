// The user command editor: listing by number, saving and adding (with the file's attributes),
// the checks of names and texts, the questions of a changed command, deleting.
#include "objectwindow_fixture.h"

#include "controls/dvcontrols.h"
#include "controls/dvmemo.h"
#include "core/dvmsgbox.h"
#include "core/dvshortcuts.h"
#include "mainwin/dvdoc.h"
#include "mainwin/dvusercmdfile.h"
#include "mainwin/fusrcmd.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QKeySequenceEdit>
#include <QListWidget>

using namespace fixture;

// Gives each test an empty user command folder and sends every message box through a scripted
// answerer, so a test can read the texts that were shown and choose the replies.
class UserCommandEditorTest : public ObjectWindowTest
{
protected:
    void SetUp() override
    {
        ObjectWindowTest::SetUp();
        // Clearing the folder before and after each test stops command files from another test
        // leaking in, so listing checks see only the files this test wrote.
        QDir(UserCommandFolder()).removeRecursively();
        // Each shown text is appended to boxes, and the reply comes from the front of answers, or
        // IDOK once answers is empty. A test therefore queues one answer per expected question, in
        // the order the questions come.
        SetMessageBoxAnswerer([this](const TMessageBoxCall &call) {
            boxes << call.Text;
            return answers.isEmpty() ? IDOK : answers.takeFirst();
        });
    }
    void TearDown() override
    {
        // The answerer captures this, so it is removed before the fixture goes away and can never
        // be called with a dead fixture.
        SetMessageBoxAnswerer({});
        QDir(UserCommandFolder()).removeRecursively();
        ObjectWindowTest::TearDown();
    }

    // Writes a command file directly at UserCommandPath(name) without the editor, to set up
    // existing entries. Only Seq, Name and SQL are set; every other field keeps the default of
    // TUserCommandFile.
    static void Write(const QString &name, int seq, const QString &sql)
    {
        TUserCommandFile command;
        command.Seq = seq;
        command.Name = name;
        command.SQL = sql;
        WriteUserCommandFile(UserCommandPath(name), command);
    }
    // Returns the list's item texts in display order, which is what the ordering checks compare.
    static QStringList Entries(const TfrmUserCommand &editor)
    {
        QStringList names;
        for (int i = 0; i < editor.lstCommand->count(); ++i)
            names << editor.lstCommand->item(i)->text();
        return names;
    }
    // Types a command into the shown controls.
    static void Type(TfrmUserCommand &editor, const QString &name, int seq, const QString &sql)
    {
        editor.txtName->setText(name);
        editor.txtSeq->SetAsInteger(seq);
        editor.txtSQL->setText(sql);
    }

    // Texts of every message box shown, in the order they appeared.
    QStringList boxes;
    // Replies still to give, taken from the front one per box.
    QList<int> answers;
};

// A is written with number 2 and B with 1, so the list follows the number, not the name or the
// write order. Loading shows row 0 (B) without marking the editor changed, so Save is off while
// Delete is on.
TEST_F(UserCommandEditorTest, ListsByNumberAndShowsTheFirst)
{
    Write("A", 2, "select 'a'");
    Write("B", 1, "select 'b'");
    TfrmUserCommand editor;
    editor.LoadCommandList();
    EXPECT_EQ(Entries(editor), QStringList({"B", "A"}));
    EXPECT_EQ(editor.ShownIndex, 0);
    EXPECT_EQ(editor.txtName->text(), "B");
    EXPECT_EQ(editor.txtSQL->text(), "select 'b'");
    EXPECT_FALSE(editor.Changed);
    EXPECT_FALSE(editor.actSave->isEnabled());
    EXPECT_TRUE(editor.actDelete->isEnabled());
}

TEST_F(UserCommandEditorTest, AddWritesTheFileAndSaveUpdatesIt)
{
    TfrmUserCommand editor;
    editor.LoadCommandList();
    // With an empty form there is nothing to add, so Add starts disabled and needs a name, number
    // and text.
    EXPECT_FALSE(editor.actAdd->isEnabled());
    // The name is non-ASCII and the text has a bare line break. This checks that the name is kept
    // as typed and that the stored SQL gets CRLF breaks (the SQL attribute check below).
    Type(editor, "件数", 3, "select count(*)\nfrom [&OWNER].[&NAME]");
    editor.chkDialog->setChecked(true);
    editor.chkSQLWindow->setChecked(true);
    editor.hotCommand->setKeySequence(QKeySequence(Qt::CTRL | Qt::Key_F9));
    ASSERT_TRUE(editor.actAdd->isEnabled());
    editor.actAdd->trigger();
    // A valid add must show no box; if one appears, its joined texts are printed with the failure.
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
    EXPECT_EQ(Entries(editor), QStringList({"件数"}));
    EXPECT_FALSE(editor.Changed);

    // The written file is read as XML to check each stored attribute. The root carries document
    // version 2. USERCMD carries the number, the name, the key as a shortcut code (0x4000 | 0x78
    // is Ctrl+F9), 1 for each checked box and 0 for the unchecked error option.
    QDomDocument document;
    ASSERT_TRUE(LoadXmlDocument(UserCommandPath("件数"), document));
    const QDomElement root = document.documentElement();
    EXPECT_EQ(root.attribute("DVDOC-VERSION"), "2");
    const QDomElement command = root.firstChildElement("USERCMD");
    EXPECT_EQ(command.attribute("SEQ"), "3");
    EXPECT_EQ(command.attribute("NAME"), "件数");
    EXPECT_EQ(command.attribute("SHORTCUT").toInt(), 0x4000 | 0x78);
    EXPECT_EQ(command.attribute("DIALOG"), "1");
    EXPECT_EQ(command.attribute("SQLWINDOW"), "1");
    EXPECT_EQ(command.attribute("ERROR"), "0");
    EXPECT_EQ(command.attribute("SQL"), "select count(*)\r\nfrom [&OWNER].[&NAME]");
    // The runner reads what the editor wrote.
    TfrmObject::TUserCommand read;
    // ReadUserCommand is the reader on the object window's side; reading the flags back through it
    // shows the editor and the runner agree on the format.
    ASSERT_TRUE(TfrmObject::ReadUserCommand("件数", read));
    EXPECT_TRUE(read.Dialog && read.SQLWindow && !read.IgnoreErrors);

    // Save: enabled once changed, while the name stays; the number moves the entry.
    Write("A", 5, "select 1");
    editor.LoadCommandList();
    EXPECT_EQ(Entries(editor), QStringList({"件数", "A"}));
    // Changing only the number enables Save. Typing a different name turns Save off, and restoring
    // the shown entry's name turns it back on.
    editor.txtSeq->SetAsInteger(9);
    ASSERT_TRUE(editor.actSave->isEnabled());
    editor.txtName->setText("別名");
    EXPECT_FALSE(editor.actSave->isEnabled());
    editor.txtName->setText("件数");
    // Saved with number 9, the entry moves after A (5), and the saved entry stays selected.
    editor.actSave->trigger();
    EXPECT_EQ(Entries(editor), QStringList({"A", "件数"}));
    EXPECT_EQ(editor.lstCommand->currentItem()->text(), "件数");
}

TEST_F(UserCommandEditorTest, NamesAndTextsAreChecked)
{
    Write("Count", 1, "select 1");
    TfrmUserCommand editor;
    editor.LoadCommandList();
    // A name differing from another entry's only in letter case.
    editor.lstCommand->setCurrentRow(-1);
    Type(editor, "COUNT", 1, "select 2");
    editor.actAdd->trigger();
    EXPECT_EQ(boxes.value(0), "同名のコマンドが既に存在しています。");
    EXPECT_FALSE(QFile::exists(UserCommandPath("COUNT")));

    // Each case is one refused add: an empty name, a text of only blanks and line breaks, and
    // names containing a path separator or a colon. Each must show exactly its own message.
    const struct
    {
        QString name, sql, message;
    } cases[] = {
        {"", "select 1", "名前を入力して下さい。"},
        {"x", "  \r\n ", "ＳＱＬ文を入力して下さい。"},
        {"../outside", "select 1", "名前に \\ / : * ? \" < > | は使用できません。"},
        {"a:b", "select 1", "名前に \\ / : * ? \" < > | は使用できません。"},
    };
    for (const auto &c : cases) {
        boxes.clear();
        Type(editor, c.name, 1, c.sql);
        editor.actAdd->trigger();
        EXPECT_EQ(boxes, QStringList({c.message})) << c.name.toStdString();
    }
    // After every refusal the folder still holds only the first file, and the relative name
    // created nothing outside it.
    EXPECT_EQ(QDir(UserCommandFolder()).entryList(QDir::Files), QStringList({"Count.cmd"}));
    EXPECT_FALSE(QFile::exists(UserCommandFolder() + "../outside.cmd"));
}

TEST_F(UserCommandEditorTest, ChangedCommandsAskBeforeLeavingAndDeleteAsks)
{
    Write("A", 1, "select 'a'");
    Write("B", 2, "select 'b'");
    TfrmUserCommand editor;
    editor.LoadCommandList();
    // Editing the shown entry A marks it changed, so leaving it for another row asks whether to
    // save.
    editor.txtSQL->setText("select 'a2'");
    // Cancel goes back to the shown entry, keeping the edit.
    answers = {IDCANCEL};
    editor.lstCommand->setCurrentRow(1);
    EXPECT_EQ(boxes, QStringList({"情報が変更されています。登録しますか？"}));
    EXPECT_EQ(editor.lstCommand->currentRow(), 0);
    EXPECT_EQ(editor.txtSQL->text(), "select 'a2'");
    // Yes saves, then shows the chosen entry.
    answers = {IDYES};
    // Yes writes A's edited text to its file before B is shown; the file read below confirms this.
    editor.lstCommand->setCurrentRow(1);
    EXPECT_EQ(editor.txtName->text(), "B");
    TUserCommandFile saved;
    ASSERT_TRUE(ReadUserCommandFile(UserCommandPath("A"), saved));
    EXPECT_EQ(saved.SQL, "select 'a2'");

    // Closing a changed editor: Cancel keeps it open.
    editor.txtSQL->setText("select 'b2'");
    // With the changed text in B, Cancel makes FormCloseQuery return false, which keeps the editor
    // open.
    answers = {IDCANCEL};
    EXPECT_FALSE(editor.FormCloseQuery());
    // No lets the close go ahead without saving.
    answers = {IDNO};
    EXPECT_TRUE(editor.FormCloseQuery());

    // Delete asks with No as the default; No keeps the file.
    boxes.clear();
    // ShowCommand puts B back into the controls as stored. As a result the boxes check below finds
    // only the delete question, with no changed-command question before it.
    editor.ShowCommand();
    answers = {IDNO};
    editor.actDelete->trigger();
    EXPECT_EQ(boxes, QStringList({"選択中のコマンドを削除しますか？"}));
    EXPECT_TRUE(QFile::exists(UserCommandPath("B")));
    // Yes removes both the file and its list entry, leaving only A.
    answers = {IDYES};
    editor.actDelete->trigger();
    EXPECT_FALSE(QFile::exists(UserCommandPath("B")));
    EXPECT_EQ(Entries(editor), QStringList({"A"}));
}

// A file with the command name but no XML inside: loading reports the format message and aborts
// with EAbort. Even so, the entry is already listed under its file name.
TEST_F(UserCommandEditorTest, AFileThatIsNoXmlIsReported)
{
    QDir().mkpath(UserCommandFolder());
    QFile file(UserCommandPath("Broken"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("no xml");
    file.close();
    TfrmUserCommand editor;
    EXPECT_THROW(editor.LoadCommandList(), EAbort);
    EXPECT_EQ(boxes, QStringList({"指定されたファイルの形式を認識できません。"}));
    EXPECT_EQ(Entries(editor), QStringList({"Broken"}));
}
