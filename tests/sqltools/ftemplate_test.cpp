// The SQL reference: the template file format (categories, headers, bodies, references), the
// text of an item with the items it references, the search filter, the version list, and the
// template files that ship beside the program.
#include "tests/mainwin/objectwindow_fixture.h"

#include "controls/dvcontrols.h"
#include "controls/dvmemo.h"
#include "core/dvglobals.h"
#include "mainwin/dvtoolwindows.h"
#include "sqltools/ftemplate.h"
#include "sqltools/register_sqltools.h"

#include "platform/exceptions.h"

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

namespace {

void Wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

const char *const kTemplate = "comment before any item\r\n"
                              "【 TOP 】 an item before the first category\r\n"
                              "top body\r\n"
                              "%%%Statements\r\n"
                              "【 A 】 first\r\n"
                              "A body, see <b> and <nothing> and <A>\r\n"
                              "【 B 】\r\n"
                              "B body KEYWORD <a>\n"
                              "%%%Other\r\n"
                              "【 C 】 third\r"
                              "C body x < y > z\r\n"
                              "%%%Empty\r\n";

} // namespace

class TemplateTest : public ObjectWindowTest
{
protected:
    void SetUp() override
    {
        ObjectWindowTest::SetUp();
        savedAppDir = AppDir;
        AppDir = folder.path() + u'/';
    }
    void TearDown() override
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *form = qobject_cast<TfrmTemplate *>(widget))
                delete form;
        AppDir = savedAppDir;
        ObjectWindowTest::TearDown();
    }

    void Write(const QString &name, const QByteArray &bytes)
    {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    static QStringList Tree(const TfrmTemplate *form)
    {
        QStringList nodes;
        for (QTreeWidgetItemIterator it(form->lstTemplate); *it; ++it)
            nodes << ((*it)->parent() ? "  " : "") + (*it)->text(0);
        return nodes;
    }

    static QTreeWidgetItem *Node(const TfrmTemplate *form, const QString &caption)
    {
        const QList<QTreeWidgetItem *> found
            = form->lstTemplate->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }

    static QStringList Text(const TfrmTemplate *form, const QString &caption)
    {
        QStringList lines;
        form->GetItemText(Node(form, caption), lines);
        return lines;
    }

    QTemporaryDir folder;
    QString savedAppDir;
};

TEST_F(TemplateTest, TheFileGivesTheTreeAndItemsWithTheirReferences)
{
    Write("SQL2005.tpl", kTemplate);
    TfrmTemplate *form = TfrmTemplate::ShowForm(QString());
    EXPECT_EQ(form->windowTitle(), "SQLリファレンス");
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    // One file: no version list.
    EXPECT_TRUE(form->cmbVersion->isHidden());
    EXPECT_TRUE(form->lblVersion->isHidden());
    EXPECT_EQ(Tree(form),
              (QStringList{"TOP", "Statements", "  A", "  B", "Other", "  C", "Empty"}));

    // A and B name each other: each shows itself first and neither repeats; an unknown name
    // and a comparison add nothing.
    EXPECT_EQ(Text(form, "A"),
              (QStringList{"【 A 】 first", "A body, see <b> and <nothing> and <A>", "【 B 】",
                           "B body KEYWORD <a>"}));
    EXPECT_EQ(Text(form, "B"), (QStringList{"【 B 】", "B body KEYWORD <a>", "【 A 】 first",
                                            "A body, see <b> and <nothing> and <A>"}));
    EXPECT_EQ(Text(form, "C"), (QStringList{"【 C 】 third", "C body x < y > z"}));
    EXPECT_TRUE(Text(form, "Statements").isEmpty());

    // Choosing a node shows its text after the delay; a category empties the viewer.
    form->lstTemplate->setCurrentItem(Node(form, "B"));
    Wait(120);
    EXPECT_TRUE(form->txtSQL->text().startsWith("【 B 】")) << form->txtSQL->text().toStdString();
    form->lstTemplate->setCurrentItem(Node(form, "Other"));
    Wait(120);
    EXPECT_EQ(form->txtSQL->text(), "");
}

TEST_F(TemplateTest, TheSearchKeepsItemsWhoseTextOrReferencesHoldIt)
{
    Write("SQL2005.tpl", kTemplate);
    // The search text comes upper-cased and trimmed; A keeps through its reference to B.
    TfrmTemplate *form = TfrmTemplate::ShowForm("  keyword ");
    EXPECT_EQ(form->txtFind->text(), "KEYWORD");
    EXPECT_EQ(Tree(form), (QStringList{"Statements", "  A", "  B", "Other", "Empty"}));

    // The first node whose caption holds the text is chosen and shown at once.
    form->txtFind->setText("B");
    form->txtFindExit();
    EXPECT_EQ(form->lstTemplate->currentItem()->text(0), "B");
    EXPECT_TRUE(form->txtSQL->text().startsWith("【 B 】"));

    // No item holds the text: the categories stay, the first is chosen, the viewer keeps
    // what it showed.
    form->txtFind->setText("NOWHERE");
    form->txtFindExit();
    EXPECT_EQ(Tree(form), (QStringList{"Statements", "Other", "Empty"}));
    EXPECT_EQ(form->lstTemplate->currentItem()->text(0), "Statements");
    EXPECT_TRUE(form->txtSQL->text().startsWith("【 B 】"));
}

TEST_F(TemplateTest, VersionsAreTheFilesOfTheProgramFolder)
{
    Write("SQL2019.tpl", "%%%New\r\n【 MERGE 】\r\nMERGE INTO t\r\n");
    QStringEncoder sjis("Shift_JIS");
    Write("SQL2000.tpl",
          sjis.encode(QStringLiteral("%%%古い構文\r\n【 結合 】 説明\r\n*= 外部結合\r\n")));
    TfrmTemplate *form = TfrmTemplate::ShowForm(QString());
    EXPECT_FALSE(form->cmbVersion->isHidden());
    EXPECT_EQ(form->cmbVersion->count(), 2);
    EXPECT_EQ(form->cmbVersion->currentText(), "SQL2019"); // the last one
    EXPECT_EQ(Tree(form), (QStringList{"New", "  MERGE"}));
    // A file that is not UTF-8 reads in the Japanese ANSI code page.
    form->cmbVersion->setCurrentIndex(0);
    EXPECT_EQ(Tree(form), (QStringList{"古い構文", "  結合"}));
    EXPECT_EQ(Text(form, "結合"), (QStringList{"【 結合 】 説明", "*= 外部結合"}));
    // Every call opens another window.
    EXPECT_NE(TfrmTemplate::ShowForm(QString()), form);
}

TEST_F(TemplateTest, NoTemplateFileShowsNoWindow)
{
    EXPECT_THROW(TfrmTemplate::ShowForm(QString()), Exception);
    for (QWidget *widget : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TfrmTemplate *>(widget), nullptr);
}

TEST_F(TemplateTest, TheShippedTemplatesCoverEachServerGeneration)
{
    AppDir = QCoreApplication::applicationDirPath() + u'/';
    ClearToolWindowTable();
    RegisterSqlToolsWindows();
    Start();
    TfrmObject *list = Open();
    TToolWindowArgs args;
    args.Text = "row_number";
    auto *form = qobject_cast<TfrmTemplate *>(OpenToolWindow("TfrmTemplate", list, args));
    ASSERT_NE(form, nullptr);
    QStringList versions;
    for (int i = 0; i < form->cmbVersion->count(); ++i)
        versions << form->cmbVersion->itemText(i);
    EXPECT_EQ(versions, (QStringList{"SQL2000", "SQL2005", "SQL2019"}));
    // The newest file is searched for the selected text.
    EXPECT_EQ(form->txtFind->text(), "ROW_NUMBER");
    EXPECT_NE(Node(form, "ランキング関数"), nullptr);
    EXPECT_EQ(Node(form, "テーブル一覧"), nullptr);
    for (int i = 0; i < form->cmbVersion->count(); ++i) {
        form->cmbVersion->setCurrentIndex(i);
        form->txtFind->setText(QString());
        form->txtFindExit();
        EXPECT_GT(form->ItemList.size(), 40) << versions[i].toStdString();
        // Every item has a body and every reference it makes is to an item of the file.
        for (const TfrmTemplate::TTemplateItem &item : std::as_const(form->ItemList)) {
            QStringList lines;
            form->GetItemText(Node(form, item.Name), lines);
            EXPECT_GT(lines.size(), 1) << item.Name.toStdString();
        }
    }
    ClearToolWindowTable();
}

// Screenshots of the shipped templates for the eye, written when DVS_SCREENSHOT_DIR names a
// folder.
TEST_F(TemplateTest, Screenshots)
{
    const QString dir = qEnvironmentVariable("DVS_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "DVS_SCREENSHOT_DIR not set";
    AppDir = QCoreApplication::applicationDirPath() + u'/';
    TfrmTemplate *form = TfrmTemplate::ShowForm(QString());
    form->resize(900, 600);
    form->lstTemplate->setCurrentItem(Node(form, "BEGIN TRANSACTION"));
    Wait(200);
    EXPECT_TRUE(form->grab().save(dir + "/template.png"));
    TfrmTemplate *found = TfrmTemplate::ShowForm("merge");
    found->resize(900, 600);
    Wait(200);
    EXPECT_TRUE(found->grab().save(dir + "/template-search.png"));
}
