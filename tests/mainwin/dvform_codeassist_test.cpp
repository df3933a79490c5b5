// Code completion in an object window: the window takes WM_CODEASSIST from its editor and
// completes on its object list window's connection, with that connection's server version,
// default schema and database.
#include "codeassistrules.h"
#include "objectwindow_fixture.h"

#include "controls/dvmemo.h"
#include "core/dsqlserver.h"
#include "mainwin/dvform.h"

#include <QApplication>
#include <QKeyEvent>

namespace {

// A minimal window holding one editor and one query. Both are created before Setup() so that
// Setup() finds them, and the test later checks that the editor already carries the global macro
// list and the main window's editor popup menu.
class TEditorForm : public TdvForm
{
public:
    explicit TEditorForm(QObject *owner)
        : TdvForm(owner)
    {
        txtSource = new TdvMemo(this);
        txtSource->setGeometry(0, 0, 600, 300);
        qrySQL = new TdvSQLQuery(this);
        resize(600, 300);
        Setup();
    }

    // Only completion requests from this window's own editor are answered. A request carrying any
    // other editor is ignored, so no popup appears for it.
    void WMCodeAssist(TCodeAssistEvent *event) override
    {
        if (event->Editor == txtSource)
            RunCodeAssistFor(event, txtSource, qrySQL);
    }

    TdvMemo *txtSource;
    TdvSQLQuery *qrySQL;
};

// Sends one KeyPress per character and no KeyRelease. The key code is the upper-cased code point
// and the event text is the character itself. For example, 's' goes as key 0x53 with text "s", and
// '.' goes as 0x2E with text ".".
void Type(QWidget *w, const QString &text)
{
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(w, &press);
    }
}

} // namespace

class FormCodeAssist : public ObjectWindowTest
{};

TEST_F(FormCodeAssist, TheWindowCompletesOnItsConnection)
{
    // The catalog rules are registered before Start() so that the server answers the catalog
    // queries that completion sends.
    for (const sample::Rule &rule : CodeAssistServerFixture::CatalogRules())
        Rule(rule);
    Start();
    // Completion is switched on before the window is built and before any key is typed.
    AppOption.CodeAssist = true;
    TfrmObject *browser = Open();
    ASSERT_NE(browser, nullptr);
    // The object window is the form's owner. That owner's connection, server version, default
    // schema and database are what completion uses.
    auto *form = new TEditorForm(browser);
    form->show();
    // The window is made active and the editor focused, and pending events are processed, before
    // any keys are sent.
    QApplication::setActiveWindow(form);
    form->txtSource->setFocus();
    QCoreApplication::processEvents();
    // The display settings reached the editor as the window was built.
    EXPECT_EQ(form->txtSource->MacroList, &GlobalMacroList);
    EXPECT_EQ(form->txtSource->PopupMenu(), frmMain->popEditor);

    // Recorded statements are cleared here, so the Sent() checks below count only what typing
    // caused.
    server->clearRecorded();
    Type(form->txtSource, "select * from dbo.");
    // The popup is expected to exist once the text ending in "dbo." has been typed.
    TdvCodeAssist *popup = form->txtSource->CodeAssistPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->parentWidget(), form);
    EXPECT_EQ(popup->topLevelItemCount(), 7);
    // The objects of the connection's database and the default schema, on the window's query.
    EXPECT_EQ(Sent("^use \\[SalesDB\\]\r\nselect name, xtype ,.*= N'DBO' collate").size(), 1);
    // The pattern is a regular expression over the recorded statements. Exactly one statement must
    // mention synonyms.
    EXPECT_EQ(Sent("synonyms").size(), 1); // a server of version 9
    // The popup is closed before the form is deleted.
    form->txtSource->CloseCodeAssist();
    delete form;
}

// The demo catalog answers completion in its databases.
TEST_F(FormCodeAssist, TheDemoCatalogAnswersCompletion)
{
    // This test replaces the fixture's server with a fresh one and loads the two demo rule files
    // in order before starting it.
    server = std::make_unique<sample::SampleServer>(config);
    for (const char *file : {"demo.json", "demo-catalog.json"}) {
        const QString path = fixture::DemoFile(QString::fromLatin1(file));
        ASSERT_FALSE(path.isEmpty());
        server->loadRulesFromJson(path);
    }
    // The port returned by start() is the one Open() connects to.
    port = server->start();
    AppOption.CodeAssist = true;
    TfrmObject *browser = Open("sa", "sa");
    auto *form = new TEditorForm(browser);
    form->show();
    QApplication::setActiveWindow(form);
    TdvMemo *memo = form->txtSource;
    memo->setFocus();
    // The current database is remembered, so the test can show at the end that completing across
    // databases never switched it.
    const QString before = browser->OpenQuery("select db_name()")->field(0).asString();

    // Each call closes any earlier popup and replaces the whole text. It moves the caret to the
    // document end, opens completion with F6, and sends End to the popup before reading its item
    // texts. When no popup opens, it returns an empty list.
    const auto complete = [&](const QString &text) {
        memo->CloseCodeAssist();
        memo->setText(text);
        memo->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
        QKeyEvent f6(QEvent::KeyPress, Qt::Key_F6, Qt::NoModifier);
        QCoreApplication::sendEvent(memo, &f6);
        QStringList names;
        if (TdvCodeAssist *popup = memo->CodeAssistPopup()) {
            QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
            QCoreApplication::sendEvent(popup, &end);
            for (int i = 0; i < popup->topLevelItemCount(); ++i)
                names << popup->topLevelItem(i)->text(0);
        }
        return names;
    };
    EXPECT_EQ(complete("select * from dbo.").size(), 20);
    EXPECT_EQ(complete("select * from sales."), (QStringList{"Regions", "vTopProducts"}));
    // Columns come back in table order, including a column with a non-ASCII name.
    EXPECT_EQ(complete("select * from Orders o where o."),
              (QStringList{"OrderID", "CustomerID", "Item", "OrderedAt", "Amount", "Rate",
                           QStringLiteral("備考")}));
    // A three-part name and a synonym for the same table both give its 4 columns.
    EXPECT_EQ(complete("select * from HRDB.dbo.Employees.").size(), 4);
    EXPECT_EQ(complete("select * from syn_Employees.").size(), 4);
    // After "use" and a database name, the schemas of that database are listed.
    EXPECT_EQ(complete("use HRDB."), (QStringList{"dbo", "guest", "hr", "sales"}));
    EXPECT_TRUE(complete("select * from ").contains("HRDB"));
    // Completing in HRDB left the connection's current database unchanged.
    EXPECT_EQ(browser->OpenQuery("select db_name()")->field(0).asString(), before);
    memo->CloseCodeAssist();
    delete form;
}
