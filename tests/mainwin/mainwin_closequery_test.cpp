// Closing the main window asks every MDI child first; one refusal keeps everything open and
// stores nothing.
#include "mainwin_fixture.h"

#include "mainwin/dvform.h"
#include "mainwin/fmain.h"

#include <QMdiSubWindow>

#include <memory>

namespace {

// Not a TdvForm. Q_INVOKABLE makes FormCloseQuery callable through Qt's meta-object system, which
// is how a main window that doesn't know this type can ask it. asked counts the calls, and refuse
// sets the reply.
class RefusingWindow : public QWidget
{
    Q_OBJECT

public:
    bool refuse = true;
    int asked = 0;
    Q_INVOKABLE bool FormCloseQuery()
    {
        ++asked;
        return !refuse;
    }
};

// A definition window with unsaved changes.
class ChangedForm : public TdvForm
{
public:
    // After Setup, SetChanged(true) leaves the form holding unsaved changes, so its close query
    // asks the compile question checked below.
    ChangedForm()
        : TdvForm(nullptr)
    {
        Setup();
        SetChanged(true);
    }
};

} // namespace

// The child is asked exactly once and refuses. The main window stays open with its child, and the
// GUI\MAIN registry key is not written; it appears only once closing goes ahead.
TEST_F(MainWinTest, RefusingChildKeepsTheProgramOpenAndStoresNothing)
{
    auto main = std::make_unique<TfrmMain>();
    auto *child = new RefusingWindow;
    main->AddMdiChild(child)->show();

    EXPECT_FALSE(main->close());
    EXPECT_EQ(child->asked, 1);
    EXPECT_FALSE(AppRegistry->KeyExists(ProductKey + "\\GUI\\MAIN"));
    EXPECT_EQ(main->MdiChildren().size(), 1);

    child->refuse = false;
    EXPECT_TRUE(main->close());
    EXPECT_TRUE(AppRegistry->KeyExists(ProductKey + "\\GUI\\MAIN"));
}

TEST_F(MainWinTest, ChangedDefinitionWindowIsAskedDirectlyAndCanKeepTheProgramOpen)
{
    auto main = std::make_unique<TfrmMain>();
    main->AddMdiChild(new ChangedForm)->show();
    int answer = IDCANCEL;
    // answer is captured by reference, so setting it later changes what the next question returns.
    SetMessageBoxAnswerer([&](const TMessageBoxCall &call) {
        boxes.append(call.Text);
        return answer;
    });

    // Cancel on the compile question stops the close before anything is stored.
    EXPECT_FALSE(main->close());
    EXPECT_EQ(boxes, QStringList{"情報が変更されています。コンパイルしますか？"});
    EXPECT_FALSE(AppRegistry->KeyExists(ProductKey + "\\GUI\\MAIN"));

    answer = IDNO; // closes without compiling
    EXPECT_TRUE(main->close());
    // The second close asks the question again, so two boxes in all.
    EXPECT_EQ(boxes.size(), 2);
    EXPECT_TRUE(AppRegistry->KeyExists(ProductKey + "\\GUI\\MAIN"));
}

#include "mainwin_closequery_test.moc"
