// The source search of the object list window against the sample server: the dialog's checks,
// letter case, the scopes, the data option held off for the run, Escape and script errors.
#include "objectwindow_fixture.h"

#include "controls/dvcontrols.h"
#include "controls/dvlistview.h"
#include "core/dvmsgbox.h"
#include "core/dvobjtype.h"
#include "core/dvoptions.h"
#include "mainwin/dvwindowtable.h"
#include "mainwin/fgrep.h"
#include "mainwin/foption_controls.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

using namespace fixture;

// Fixture for the search tests. Every message box text is recorded and answered with IDOK. A
// scripted generator for codes 45 and 47 writes each object's text from `sources`. `scripts`
// counts the calls, and `escapeAfter` can queue an Escape after a chosen call.
class GrepTest : public ObjectWindowTest
{
protected:
    void SetUp() override
    {
        ObjectWindowTest::SetUp();
        // The window table is cleared here and again in TearDown, so registrations never carry
        // from one test into the next.
        ClearObjectWindowTable();
        AppOption.Progress = false;
        // Each box closes at once, so a test reads the order and count of messages from `boxes`,
        // e.g. exactly one closing message after a search that ran to its end.
        SetMessageBoxAnswerer([this](const TMessageBoxCall &call) {
            boxes << call.Text;
            return IDOK;
        });
        // A script is its object's source in `sources`; "broken" cannot be scripted.
        RegisterObjectScript({45, 47}, [this](TfrmObject *, const TObjectScriptArgs &a) {
            // This records the Insert option as each script call sees it. The scope test sets it
            // to true beforehand, and the calls record false.
            insertSeen << ScriptOption.Insert;
            if (a.Name == "broken")
                throw Exception("構文エラー");
            // A name missing from `sources` writes an empty text, because QHash::value returns a
            // default QString.
            a.Stream->write(sources.value(a.Name).toUtf8());
            // `scripts` starts at 0 and is incremented before the compare, so -1 never matches.
            // With 1, the Escape is queued right after vOrders' text is written, and the key
            // reaches `active` when events are next processed.
            if (++scripts == escapeAfter)
                QCoreApplication::postEvent(&active, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape,
                                                                   Qt::NoModifier));
            // Every call ends with EAbort after writing. The case test still finds CUSTOMER in
            // vOrders' text, so the search goes on reading the written text after this exception.
            throw EAbort();
        });
    }
    void TearDown() override
    {
        // The answerer captures `this`, so it is reset before the fixture is destroyed.
        SetMessageBoxAnswerer({});
        ClearObjectWindowTable();
        ObjectWindowTest::TearDown();
    }

    // Names starting with 'v' get code 47 and a VIEW column; the others get 45 and TABLE. Both
    // codes match the registered script. `select` decides which scope the dialog presets.
    void Fill(TfrmObject *window, const QStringList &names, bool select)
    {
        window->lstObject->clear();
        for (const QString &name : names)
            window->lstObject->AddItem(name, name.startsWith('v') ? 47 : 45,
                                       {"SalesDB", "dbo", name.startsWith('v') ? "VIEW" : "TABLE"})
                ->setSelected(select);
    }

    // Runs the search with the word typed, the case box and the scope chosen.
    void Search(TfrmObject *window, const QString &word, bool caseSensitive, int scope = -1)
    {
        // The scope is read before anything is changed, so `presetScope` holds the dialog's own
        // choice. The scope is set only when one is passed (scope >= 0). The returned result
        // becomes the modal call's result.
        TScopedModalDialogHook hook([&](QDialog &dialog) {
            auto &grep = dynamic_cast<TfrmGrep &>(dialog);
            presetScope = grep.rdoObject->ItemIndex();
            grep.txtGrepWord->setText(word);
            grep.chkCharCase->setChecked(caseSensitive);
            if (scope >= 0)
                grep.rdoObject->SetItemIndex(scope);
            grep.btnOk->click();
            return grep.result();
        });
        // The dialog and the whole search run inside this call, so results can be checked as soon
        // as it returns.
        window->findAction("actGrep")->trigger();
    }

    // Captions are read in list order, so the tests also check the order that survives the search.
    static QStringList Listed(TfrmObject *window)
    {
        QStringList names;
        for (int i = 0; i < window->lstObject->Count(); ++i)
            names << window->lstObject->Item(i)->Caption();
        return names;
    }

    // Only vOrders holds upper-case CUSTOMER and only Orders holds lower-case customer, while
    // vStaff holds neither. This gives two matches without case and one with case.
    QHash<QString, QString> sources{{"vOrders", "CREATE VIEW vOrders AS SELECT CUSTOMER FROM Orders"},
                                    {"vStaff", "CREATE VIEW vStaff AS SELECT name FROM Staff"},
                                    {"Orders", "CREATE TABLE Orders (customer int)"},
                                    {"Items", "CREATE TABLE Items (id int)"}};
    // This widget is the target of the queued Escape. The escape test shows and activates it
    // first.
    QLineEdit active;
    QStringList boxes;
    QList<bool> insertSeen;
    int scripts = 0;
    int escapeAfter = -1;
    int presetScope = -1;
};

// Items whose text lacks the word are removed from the list, and the matching ones stay in their
// order.
TEST_F(GrepTest, LetterCaseDecidesWhatMatches)
{
    TfrmObject *window = Connect();
    Fill(window, {"vOrders", "vStaff", "Orders"}, true);
    Search(window, "customer", false);
    // All three items were selected, so the dialog opened on SelectedObjects.
    EXPECT_EQ(presetScope, TfrmGrep::SelectedObjects);
    EXPECT_EQ(Listed(window), QStringList({"vOrders", "Orders"}));
    EXPECT_EQ(boxes, QStringList({"検索を完了しました。"}));

    // The first search removed vStaff, so the list is filled again before the second run.
    Fill(window, {"vOrders", "vStaff", "Orders"}, true);
    Search(window, "customer", true);
    EXPECT_EQ(Listed(window), QStringList({"Orders"}));
    // The items keep their kind and columns.
    EXPECT_EQ(window->lstObject->Item(0)->ImageIndex(), 45);
    EXPECT_EQ(window->lstObject->Item(0)->SubItems(), QStringList({"SalesDB", "dbo", "TABLE"}));
}

TEST_F(GrepTest, ScopesAndTheDataOptionHeldOff)
{
    TfrmObject *window = Connect();
    // Insert is true before the run, so the test can show that it is false inside the run and true
    // again after it.
    ScriptOption.Insert = true;
    // Nothing selected: the listed objects are preset and searched.
    Fill(window, {"vOrders", "Items"}, false);
    Search(window, "CREATE", false);
    EXPECT_EQ(presetScope, TfrmGrep::ListedObjects);
    EXPECT_EQ(Listed(window), QStringList({"vOrders", "Items"}));
    // Both listed objects were scripted, and each call saw Insert off.
    EXPECT_EQ(insertSeen, QList<bool>({false, false}));
    EXPECT_TRUE(ScriptOption.Insert);

    // An empty list ends at once, without the closing message.
    boxes.clear();
    // ListedObjects is passed explicitly, because an empty list offers no selection to preset
    // from.
    window->lstObject->clear();
    Search(window, "x", false, TfrmGrep::ListedObjects);
    // No box at all is shown, not even the closing message.
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_TRUE(ScriptOption.Insert);
}

TEST_F(GrepTest, EscapeAndScriptErrorsKeepTheMatchesSoFar)
{
    TfrmObject *window = Connect();
    active.show();
    active.activateWindow();
    // The Escape is queued after the first of the three scripts.
    escapeAfter = 1;
    Fill(window, {"vOrders", "Orders", "Items"}, true);
    Search(window, "CREATE", false);
    // vOrders was searched before the Escape and stays. Orders and Items are dropped. No closing
    // message follows an Escape.
    EXPECT_EQ(Listed(window), QStringList({"vOrders"}));
    EXPECT_TRUE(boxes.isEmpty());

    // A script that cannot be built ends the search with its error; the option comes back.
    escapeAfter = -1;
    ScriptOption.Insert = true;
    // "broken" throws from the script callback, which ends the search before Orders is reached.
    Fill(window, {"vOrders", "broken", "Orders"}, true);
    Search(window, "CREATE", false);
    EXPECT_EQ(Listed(window), QStringList({"vOrders"}));
    // The first box carries the exception's text unchanged.
    EXPECT_EQ(boxes.value(0), QStringLiteral("構文エラー"));
    EXPECT_TRUE(ScriptOption.Insert);
}

// Here TfrmGrep::Execute runs without a window. It takes the word, scope and case flag by
// reference and writes the chosen values back into them.
TEST(GrepDialogTest, AnEmptyWordIsRefusedAndTheWordComesBackUpperCased)
{
    QStringList boxes;
    SetMessageBoxAnswerer([&](const TMessageBoxCall &call) {
        boxes << call.Text;
        return IDOK;
    });
    TScopedModalDialogHook hook([](QDialog &dialog) {
        auto &grep = dynamic_cast<TfrmGrep &>(dialog);
        // The scope passed in (2) is the dialog's preset.
        EXPECT_EQ(grep.rdoObject->ItemIndex(), 2);
        grep.txtGrepWord->setText("  ");
        grep.btnOk->click();
        // A word of spaces only is refused. The dialog stays open with one message, and the second
        // click then accepts it.
        EXPECT_NE(grep.result(), int(QDialog::Accepted));
        grep.txtGrepWord->setText("select name");
        grep.btnOk->click();
        return grep.result();
    });
    QString word = "preset";
    int scope = 2;
    bool caseSensitive = true;
    ASSERT_TRUE(TfrmGrep::Execute(word, scope, caseSensitive));
    EXPECT_EQ(boxes, QStringList({"検索する文字列を指定して下さい。"}));
    // The accepted word comes back upper-cased, e.g. "select name" becomes "SELECT NAME".
    EXPECT_EQ(word, "SELECT NAME");
    EXPECT_EQ(scope, 2);
    // It was passed in as true and comes back false, although the hook never touched the case box.
    EXPECT_FALSE(caseSensitive);
    // The answerer captures the local `boxes` by reference, so it is reset before the test
    // returns.
    SetMessageBoxAnswerer({});
}
