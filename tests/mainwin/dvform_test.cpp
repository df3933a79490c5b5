// The base window: task-bar caption cut, schema and database prefixes, the IsNew notification,
// the close query and the page keys.
#include "mainwin/dvform.h"

#include "core/dvmsgbox.h"
#include "core/dvoptions.h"

#include <QKeyEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// A form whose overrides count their calls and whose flags steer Compile and OnCloseQuery. With
// withPages, a tab widget with three pages exists before Setup(). The tests expect PageControl to
// be set only in that case.
class TestForm : public TdvForm
{
public:
    explicit TestForm(QObject *owner, bool withPages = false)
        : TdvForm(owner)
    {
        if (withPages) {
            auto *layout = new QVBoxLayout(this);
            auto *pages = new QTabWidget(this);
            for (const char *title : {"定義", "ソース", "データ"})
                pages->addTab(new QWidget(pages), QString::fromUtf8(title));
            layout->addWidget(pages);
        }
        Setup();
    }
    void ChangedIsNew() override { ++changedIsNewCalls; }
    // The throw comes before SetChanged, so a failing compile leaves the window changed. With
    // compileSucceeds false, the window also stays changed and CloseQuery answers false.
    void Compile(QObject *) override
    {
        ++compileCalls;
        if (compileThrows)
            throw std::runtime_error("compile failed");
        if (compileSucceeds)
            SetChanged(false);
    }
    void SaveLayout() override { ++saveLayoutCalls; }
    bool OnCloseQuery() override { return ownAnswer; }

    int changedIsNewCalls = 0;
    int compileCalls = 0;
    int saveLayoutCalls = 0;
    bool compileSucceeds = true;
    bool compileThrows = false;
    bool ownAnswer = true;
};

} // namespace

// Captions are measured in bytes of the Japanese ANSI code page: ASCII and half-width katakana
// take one byte, full-width kana take two. For "Aあいうえおか", the byte count is 1 + 12 = 13, which
// exceeds 12. "Aあいうえお" is 11 bytes, and adding か would make 13, so the cut falls there and "…"
// follows. No character is split.
TEST(DvFormTest, TaskCaptionIsCutAfterTwelveAnsiBytesWithoutSplittingACharacter)
{
    const struct
    {
        const char *text;
        const char *shown;
    } cases[] = {
        {"ABCDEFGHIJKL", "ABCDEFGHIJKL"},
        {"ABCDEFGHIJKLM", "ABCDEFGHIJKL…"},
        {"あいうえおか", "あいうえおか"},
        {"あいうえおかき", "あいうえおか…"},
        {"Aあいうえおか", "Aあいうえお…"},
        {"ｱｲｳｴｵｶｷｸｹｺｻｼ", "ｱｲｳｴｵｶｷｸｹｺｻｼ"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TdvForm::TaskCaptionText(QString::fromUtf8(c.text)), QString::fromUtf8(c.shown))
            << c.text;
}

// The form has no owner, so Browser() is null.
TEST(DvFormTest, SchemaAndDatabasePrefixesFollowTheScriptOptions)
{
    AppOption.UserLowerName = true;
    const TScriptOption saved = ScriptOption;
    TestForm form(nullptr);
    EXPECT_EQ(form.Browser(), nullptr);

    // Outside script mode the options do not matter.
    ScriptOption.Schema = 3;
    // Outside script mode, a name is bracketed even with Schema set to 3, and a blank name gives
    // an empty prefix.
    EXPECT_EQ(form.QualifySchema("sales"), "[sales].");
    EXPECT_EQ(form.QualifySchema("  "), "");
    EXPECT_EQ(form.QualifyDatabase("Sales DB"), "[Sales DB].");

    form.ScriptMode = true;
    // In these cases, mode 0 qualifies, modes 3 and 7 do not, and mode 2 drops the prefix only
    // when the trimmed name equals the reference exactly. So " sales " against "sales" gives "",
    // while "sales" against "Sales" qualifies.
    const struct
    {
        int mode;
        const char *name;
        const char *reference;
        const char *prefix;
    } cases[] = {
        {0, "sales", "dbo", "[sales]."},   {2, "sales", "sales", ""}, {2, " sales ", "sales", ""},
        {2, "sales", "Sales", "[sales]."}, // exact comparison
        {2, "sales", "dbo", "[sales]."},   {3, "sales", "dbo", ""},   {7, "sales", "dbo", ""},
    };
    for (const auto &c : cases) {
        ScriptOption.Schema = c.mode;
        // Both options get the same mode, so one table checks schema and database prefixes alike.
        ScriptOption.Database = c.mode;
        EXPECT_EQ(form.QualifySchemaFor(c.name, c.reference), c.prefix) << c.mode << c.name;
        EXPECT_EQ(form.QualifyDatabaseFor(c.name, c.reference), c.prefix) << c.mode << c.name;
    }
    // The one-argument forms are their own reference: mode 2 never qualifies through them.
    ScriptOption.Schema = 2;
    EXPECT_EQ(form.QualifySchema("sales"), "");
    // ScriptOption is a global, so it is restored for later tests.
    ScriptOption = saved;
}

// Every call notifies, even when the value does not change: three calls give three notices.
TEST(DvFormTest, SetIsNewAlwaysNotifies)
{
    TestForm form(nullptr);
    form.SetIsNew(false);
    form.SetIsNew(false);
    form.SetIsNew(true);
    EXPECT_EQ(form.changedIsNewCalls, 3);
    EXPECT_TRUE(form.IsNew());
}

// The compile question is asked whatever OnCloseQuery answers. Take {false, IDYES, true, false,
// 1}: compile runs once, yet the window stays open because its own answer is false. With IDNO and
// an own answer of true, the window closes without compiling. IDCANCEL keeps it open. SaveLayout
// runs only when closing is allowed.
TEST(DvFormTest, CloseQueryAsksToCompileAChangedWindowWhateverItsOwnAnswer)
{
    const struct
    {
        bool own;
        int answer;
        bool compileSucceeds;
        bool result;
        int compiles;
    } cases[] = {
        {true, IDYES, true, true, 1},  {true, IDYES, false, false, 1},
        {true, IDNO, true, true, 0},   {true, IDCANCEL, true, false, 0},
        {false, IDNO, true, false, 0}, {false, IDYES, true, false, 1},
    };
    for (const auto &c : cases) {
        QStringList asked;
        TScopedMessageBoxAnswerer answerer([&](const TMessageBoxCall &call) {
            asked << call.Text;
            // The low four bits of the flags hold the button set, which must be Yes/No/Cancel.
            EXPECT_EQ(call.Flags & 0xF, MB_YESNOCANCEL);
            return c.answer;
        });
        TestForm form(nullptr);
        form.ownAnswer = c.own;
        form.compileSucceeds = c.compileSucceeds;
        form.SetChanged(true);
        EXPECT_EQ(form.CloseQuery(), c.result) << c.own << c.answer;
        EXPECT_EQ(asked, QStringList{"情報が変更されています。コンパイルしますか？"});
        EXPECT_EQ(form.compileCalls, c.compiles);
        EXPECT_EQ(form.saveLayoutCalls, c.result ? 1 : 0);
    }

    // A compile that fails with an error shows it and keeps the window (and its edits) open.
    {
        // Two boxes are expected here: the compile question and the text of the thrown error.
        QStringList shown;
        TScopedMessageBoxAnswerer answerer([&](const TMessageBoxCall &call) {
            shown << call.Text;
            return IDYES;
        });
        TestForm form(nullptr);
        form.compileThrows = true;
        form.SetChanged(true);
        EXPECT_FALSE(form.CloseQuery());
        EXPECT_TRUE(form.Changed());
        EXPECT_EQ(shown.size(), 2);
        EXPECT_TRUE(shown.contains(QStringLiteral("compile failed")));
    }

    // An unchanged window asks nothing.
    TScopedMessageBoxAnswerer never([](const TMessageBoxCall &) {
        ADD_FAILURE() << "no question expected";
        return IDCANCEL;
    });
    TestForm form(nullptr);
    EXPECT_TRUE(form.CloseQuery());
}

// Starting on page 0, three Ctrl+PageDown presses end on page 2. The third press stays on the last
// page and is still consumed. A plain PageDown is not consumed. A form without pages consumes
// Ctrl+PageDown anyway.
TEST(DvFormTest, CtrlPageKeysSwitchPagesAndAreAlwaysConsumed)
{
    TestForm form(nullptr, true);
    ASSERT_NE(form.PageControl, nullptr);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_PageDown, Qt::ControlModifier);
    QKeyEvent up(QEvent::KeyPress, Qt::Key_PageUp, Qt::ControlModifier);
    QKeyEvent plain(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    EXPECT_TRUE(form.FormKeyDown(&down));
    EXPECT_TRUE(form.FormKeyDown(&down));
    EXPECT_TRUE(form.FormKeyDown(&down));
    EXPECT_EQ(form.PageControl->currentIndex(), 2);
    EXPECT_TRUE(form.FormKeyDown(&up));
    EXPECT_EQ(form.PageControl->currentIndex(), 1);
    EXPECT_FALSE(form.FormKeyDown(&plain));

    TestForm bare(nullptr);
    EXPECT_EQ(bare.PageControl, nullptr);
    EXPECT_TRUE(bare.FormKeyDown(&down));
}
