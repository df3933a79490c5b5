// The sample window: one per editor, loaded again on each press, gone with its editor, and the
// missing sample file.
#include "module_fixture.h"

#include "programmables/fsample.h"
#include "programmables/fsource.h"

#include "controls/dvmemo.h"
#include "core/dvglobals.h"

#include <QFile>
#include <QPointer>

class SampleTest : public ModuleTest
{
protected:
    TfrmSource *NewModule(uint8_t code)
    {
        return qobject_cast<TfrmSource *>(
            window->OpenObjectWindow(code, "SalesDB", 0, false, 0, QString(), "dbo"));
    }
    static int SampleWindows()
    {
        int count = 0;
        for (QWidget *widget : QApplication::topLevelWidgets())
            count += qobject_cast<TfrmSample *>(widget) ? 1 : 0;
        return count;
    }
};

TEST_F(SampleTest, TwoPressesGiveOneWindowThatGoesWithItsEditor)
{
    OpenAt();
    // The program's samples are installed in the data folder.
    ASSERT_TRUE(QFile::exists(DataDir + "sample/procedure.sql"));
    ASSERT_TRUE(QFile::exists(DataDir + "sample/function.sql"));
    TfrmSource *form = NewModule(51);
    ASSERT_TRUE(form);
    form->actSample->trigger();
    TfrmSample *first = form->SampleWindow;
    ASSERT_TRUE(first);
    first->txtSample->setText("scrolled away");
    form->actSample->trigger();
    EXPECT_EQ(form->SampleWindow, first);
    EXPECT_EQ(SampleWindows(), 1);
    EXPECT_EQ(first->windowTitle(), "PROCEDURE - サンプル");
    EXPECT_TRUE(first->txtSample->text().contains("CREATE PROCEDURE"));
    EXPECT_TRUE(first->txtSample->isReadOnly());

    // The editor goes (here with its object list window), and its sample window with it.
    QPointer<TfrmSample> sample = first;
    closing = true;
    CloseAll();
    EXPECT_FALSE(sample);
    EXPECT_EQ(SampleWindows(), 0);
}

TEST_F(SampleTest, AMissingFileIsReportedForItsKindOnly)
{
    OpenAt();
    const QString function = DataDir + "sample/function.sql";
    QFile::rename(function, function + ".away");
    TfrmSource *functionEditor = NewModule(52);
    ASSERT_TRUE(functionEditor);
    functionEditor->actSample->trigger();
    EXPECT_EQ(boxes, QStringList{"ファイルが見つかりません。"});
    EXPECT_FALSE(functionEditor->SampleWindow);
    EXPECT_EQ(SampleWindows(), 0);
    TfrmSource *procedureEditor = NewModule(51);
    ASSERT_TRUE(procedureEditor);
    procedureEditor->actSample->trigger();
    EXPECT_TRUE(procedureEditor->SampleWindow);
    QFile::rename(function + ".away", function);
}
