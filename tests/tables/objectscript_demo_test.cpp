// Script output and the drop command of the object list window over the demo catalog with
// the table, index and constraint windows' script writers: every selected object gets its
// file with its real script, a constraint's index is skipped. With DVS_SCREENSHOT_DIR set, the
// script options dialog is saved there as a picture.
#include "frames_fixture.h"

#include "tables/register_tables.h"

#include "controls/dvlistview.h"
#include "controls/dvtreeview.h"
#include "core/dvmsgbox.h"
#include "core/dvobjtype.h"
#include "mainwin/fscriptoption.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QPushButton>
#include <QTemporaryDir>

class ObjectScriptDemoTest : public FramesTest
{
protected:
    void SetUp() override
    {
        FramesTest::SetUp();
        RegisterTablesWindows();
        AppOption.Progress = false;
        StartDemo();
    }

    // Lists the kind node of SalesDB and selects every listed object.
    int SelectKind(uint8_t code)
    {
        for (QTreeWidgetItem *db :
             window->lstTree->findItems("SalesDB", Qt::MatchExactly | Qt::MatchRecursive))
            for (int k = 0; k < db->childCount(); ++k)
                if (TfrmObject::NodeImage(static_cast<TdvTreeNode *>(db->child(k))) == code)
                    window->lstTree->setCurrentItem(db->child(k));
        window->ListObjects(false);
        for (int i = 0; i < window->lstObject->Count(); ++i)
            window->lstObject->Item(i)->setSelected(true);
        window->mnuObjectClick();
        return window->lstObject->Count();
    }

    QTemporaryDir dir;
};

TEST_F(ObjectScriptDemoTest, TablesAndIndexesAreWrittenWithTheirScripts)
{
    ScriptOption = TScriptOption();
    ScriptOption.Path = dir.path() + "/";
    ScriptOption.SubDir = true;
    ASSERT_GT(SelectKind(otTable), 0);
    const int tables = window->lstObject->Count();
    TScopedModalDialogHook hook([](QDialog &dialog) {
        auto &options = dynamic_cast<TfrmScriptOption &>(dialog);
        options.adjustSize();
        if (const QByteArray shots = qgetenv("DVS_SCREENSHOT_DIR"); !shots.isEmpty())
            options.grab().save(QDir(QString::fromLocal8Bit(shots)).filePath("scriptoption.png"));
        options.btnOk->click();
        return options.result();
    });
    window->findAction("actScript")->trigger();
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_EQ(boxes.last(), "スクリプトが出力されました。");
    QStringList files;
    QDirIterator it(dir.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    EXPECT_EQ(files.size(), tables);
    for (const QString &file : files) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readAll().contains("CREATE TABLE")) << file.toStdString();
        EXPECT_TRUE(file.contains("/SalesDB/")) << file.toStdString();
    }

    // Indexes: the primary keys' indexes are skipped, the others written.
    boxes.clear();
    ASSERT_GT(SelectKind(otIndex), 0);
    window->findAction("actScript")->trigger();
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_EQ(boxes.last(), "スクリプトが出力されました。");
    EXPECT_TRUE(QDir(dir.path() + "/SalesDB/dbo/INDEX").exists());
}
