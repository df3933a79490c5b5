/*
 * Tests loading and saving of every option group against a registry fixture. The groups are the
 * application, print, script, attach, loader, trace, format, editor, reserved-word and shortcut
 * options. LoadOptions fills the globals from the product key and falls back to built-in defaults.
 * It also applies a version rule that drops window layouts from older trees, and it writes nothing
 * to disk. SaveOptions writes the globals back; the loader password is stored protected, and a
 * failed write is reported through a handler. Each test resets every global in SetUp, so no state
 * leaks between them.
 */
#include "core/dvglobals.h"
#include "core/dvoptions.h"
#include "core/dvregistry.h"
#include "core/dvreserved.h"
#include "core/dvshortcuts.h"
#include "platform/exceptions.h"
#include "registryfixture.h"

#include <QTemporaryFile>

#include <gtest/gtest.h>

namespace {

// The product's root key under the current-user hive; each option group is a subkey of it.
const QString Product = QStringLiteral("\\Software\\Korvane\\DVSR");

class Options : public RegistryTest
{
protected:
    // The base SetUp is called first, then every option global is cleared, so defaults seen by a
    // test come from LoadOptions and not from an earlier test.
    void SetUp() override
    {
        RegistryTest::SetUp();
        AppOption = {};
        PrintOption = {};
        ScriptOption = {};
        AttachOption = {};
        LoadOption = {};
        TrcOption = {};
        EditorOption = {};
        ReservedWords.clear();
        ShortcutOptions.clear();
    }

    // Opens the key, creating it if missing, lets the caller write values into it, and closes it
    // again, so that the next LoadOptions reads them.
    static void write(const QString &key, const std::function<void(TdvRegistry &)> &fill)
    {
        ASSERT_TRUE(AppRegistry->OpenKey(key, true));
        fill(*AppRegistry);
        AppRegistry->CloseKey();
    }
};

// Only the fields that have non-zero defaults are set here; every other field keeps the value a
// new TdvOption has. Folder defaults are derived from DataDir and DocDir, for example TempDir
// becomes DataDir plus "temp/".
TdvOption expectedAppDefaults()
{
    TdvOption o;
    o.ShowLevel0 = o.ShowLevel1 = true;
    o.TypeTable = o.TypeIndex = o.TypeView = o.TypeProc = o.TypeFunc = o.TypeTrigger = true;
    o.TypeSynonym = o.TypeConst = true;
    o.Progress = o.Find = o.FindAuto = o.CloseDDL = o.BackupData = true;
    o.ShowStorageSource = o.ShowColumnSource = true;
    o.SaveBeforeSrcDir = o.SaveAfterSrcDir = DataDir;
    o.DataFontSize = 10;
    o.DataFontName = o.DiagramFontName = o.GridFontName = "ＭＳ ゴシック";
    o.DataColWidthV = 30;
    o.DataColWidthH = 20;
    o.ShowWhereGrid = o.WhereAutoQuote = o.ShowNull = true;
    o.DefTopRecord = 1000;
    o.DateFormat = "yyyy/MM/dd";
    o.TimeFormat = "HH:mm:ss";
    o.SQLBuf = 32;
    o.UsePartial = true;
    o.DiagramFontSize = o.GridFontSize = 9;
    o.FileDir = o.ExcelDir = DocDir;
    o.ExcelFormMatrix = DataDir + "xlsdef/dvmatrix.xls";
    o.ExcelMatrixRow = 60;
    o.ExcelMatrixCol = 30;
    o.CrossLevel = 3;
    o.DataGenCommit = 50;
    o.UpdateMode = o.UserLowerName = o.CodeAssist = true;
    o.TempDir = DataDir + "temp/";
    return o;
}

} // namespace

TEST_F(Options, ACleanStoreGivesTheDefaultsAndCreatesTheTree)
{
    LoadOptions();
    EXPECT_TRUE(AppOption == expectedAppDefaults());

    TdvPrintOption print;
    print.LeftMargin = print.TopMargin = print.RightMargin = print.BottomMargin = 20;
    print.FontName = "ＭＳ ゴシック";
    print.FontSize = 10;
    EXPECT_TRUE(PrintOption == print);

    TScriptOption script;
    script.Path = DocDir;
    script.Database = 3;
    script.Schema = 2;
    script.FileGroup = script.ViewCol = true;
    EXPECT_TRUE(ScriptOption == script);

    TLoadOption loader;
    loader.SaveDir = DocDir;
    loader.WriteCtlFile = loader.WriteDataFile = true;
    loader.Errors = 50;
    loader.BindSize = 4096;
    EXPECT_TRUE(LoadOption == loader);
    EXPECT_TRUE(AttachOption == TAttachOption{});
    EXPECT_TRUE(TrcOption == TTrcOption{});
    // The four format flags start true, and of the seven layout numbers only the indent starts
    // non-zero, at 4.
    EXPECT_TRUE(Equrl && NotEqurl && Only1 && Only2);
    EXPECT_EQ((std::vector<int>{Indent, ItemReturn, ReservePos, CommaPos, AndPos, ReserveTrans,
                                ItemTrans}),
              (std::vector<int>{4, 0, 0, 0, 0, 0, 0}));

    TdvEditorOption editor;
    editor.FontName = "FixedSys";
    editor.FontSize = 10;
    editor.FontColor = clWindowText;
    editor.Color = clWindow;
    editor.NextLine = editor.SelMove = editor.ShowRecNo = editor.ShowRuler = true;
    editor.TabSize = 8;
    editor.RulerSize = 10;
    editor.EOFColor = editor.ULColor = editor.CommentBkColor = editor.ConstBkColor = clNone;
    editor.ReserveBkColor = editor.SearchColor = clNone;
    editor.CRColor = 0x808000;
    editor.CommentColor = 0x008000;
    editor.ConstColor = 0x0000FF;
    editor.ReserveColor = 0xFF0000;
    editor.SearchBkColor = 0xC0C0C0;
    EXPECT_TRUE(EditorOption == editor);

    // The expected list is the built-in word list, sorted without regard to case in the same way
    // LoadOptions sorts it.
    QStringList builtIn;
    FillReservedWords(builtIn);
    builtIn.sort(Qt::CaseInsensitive);
    EXPECT_EQ(ReservedWords, builtIn);

    EXPECT_EQ(ShortcutOptions.value("EditUndo"), "Ctrl+Z");
    EXPECT_EQ(ShortcutOptions.value("ObjectDelete"), "Del");
    EXPECT_EQ(ShortcutOptions.value("EditFindPrev"), "Shift+F3");
    // A command with no built-in shortcut maps to an empty text.
    EXPECT_EQ(ShortcutOptions.value("DBCommit"), "");

    // A first load stamps version 80004 and creates the ten group subkeys, though a later test
    // shows these stay in memory only.
    ASSERT_TRUE(AppRegistry->OpenKey(Product, false));
    EXPECT_EQ(AppRegistry->ReadIntegerDef("Version", 0), 80004);
    EXPECT_EQ(AppRegistry->GetKeyNames(),
              (QStringList{"ATTACH", "COMP", "EDITOR", "FORMAT", "LOADER", "PRINTOPTION", "RESERVE",
                           "SHORTCUT", "TEXTOUT", "TRACE"}));
    AppRegistry->CloseKey();
}

TEST_F(Options, AnEmptyStoredStringCountsAsMissing)
{
    // Empty strings fall back to their defaults, as if the values were missing, while integers are
    // read as Booleans.
    write(Product, [](TdvRegistry &r) {
        r.WriteString("SaveBeforeSrcDir", "");
        r.WriteString("DateFormat", "");
        r.WriteInteger("showlevel0", 2); // any non-zero number is true; names ignore case
        r.WriteInteger("ShowLevel1", 0);
    });
    LoadOptions();
    EXPECT_EQ(AppOption.SaveBeforeSrcDir, DataDir);
    EXPECT_EQ(AppOption.DateFormat, "yyyy/MM/dd");
    EXPECT_TRUE(AppOption.ShowLevel0);
    EXPECT_FALSE(AppOption.ShowLevel1);
}

TEST_F(Options, AnOlderTreeLosesOnlyItsWindowLayouts)
{
    // A tree stamped 80003 is older than the current 80004, so the load deletes its GUI subtree.
    // Other subtrees and root values, such as SQLBuf, are kept.
    write(Product, [](TdvRegistry &r) {
        r.WriteInteger("Version", 80003);
        r.WriteInteger("SQLBuf", 5);
    });
    write(Product + "\\GUI\\MAIN", [](TdvRegistry &r) { r.WriteInteger("Width", 800); });
    write(Product + "\\DATABASE\\DB000", [](TdvRegistry &r) { r.WriteString("Server", "s"); });
    registry::reloadHives();

    LoadOptions();
    EXPECT_FALSE(AppRegistry->KeyExists(Product + "\\GUI"));
    EXPECT_TRUE(AppRegistry->KeyExists(Product + "\\DATABASE\\DB000"));
    EXPECT_EQ(AppOption.SQLBuf, 5);

    // From the current version on, the layouts stay.
    write(Product + "\\GUI\\MAIN", [](TdvRegistry &r) { r.WriteInteger("Width", 800); });
    registry::reloadHives();
    LoadOptions();
    EXPECT_TRUE(AppRegistry->KeyExists(Product + "\\GUI\\MAIN"));
    ASSERT_TRUE(AppRegistry->OpenKey(Product, false));
    EXPECT_EQ(AppRegistry->ReadIntegerDef("Version", 0), 80004);
    AppRegistry->CloseKey();
}

TEST_F(Options, OnlyAMissingShortcutGivesTheBuiltInOne)
{
    write(Product + "\\SHORTCUT", [](TdvRegistry &r) {
        r.WriteString("EditUndo", "");             // cleared by the user: stays without
        r.WriteString("DBCommit", "Ctrl+Shift+C"); // set by the user
        r.WriteString("EditCopy", "no such key");  // names no shortcut: none
        r.WriteInteger("EditCut", 5);              // another type: the built-in
        // EditPaste missing: the built-in
        r.WriteString("AdminRestore", "Ctrl+Shift+R"); // the options dialog offers it too
    });
    LoadOptions();
    const std::pair<const char *, const char *> expected[] = {
        {"EditUndo", ""},
        {"DBCommit", "Ctrl+Shift+C"},
        {"EditCopy", ""},
        {"EditCut", "Ctrl+X"},
        {"EditPaste", "Ctrl+V"},
        {"DBRollback", ""},
        {"AdminRestore", "Ctrl+Shift+R"},
    };
    for (const auto &[name, text] : expected)
        EXPECT_EQ(ShortcutOptions.value(name), QString(text)) << name;

    // Saving and reloading must keep the empty and unknown shortcuts empty instead of letting them
    // fall back to the built-in ones.
    SaveOptions();
    registry::reloadHives();
    ShortcutOptions.clear();
    LoadOptions();
    for (const auto &[name, text] : expected)
        EXPECT_EQ(ShortcutOptions.value(name), QString(text)) << name << " after a save";
}

TEST_F(Options, TheReservedWordsAreRewrittenWhole)
{
    write(Product + "\\RESERVE", [](TdvRegistry &r) {
        r.WriteString("SELECT", "");
        r.WriteString("from", "");
        r.WriteString("ABS", "");
    });
    LoadOptions();
    // Value names become the list, sorted without regard to case, so "from" lands between ABS and
    // SELECT.
    EXPECT_EQ(ReservedWords, (QStringList{"ABS", "from", "SELECT"}));

    ReservedWords = QStringList{"WHERE"};
    SaveOptions();
    ASSERT_TRUE(AppRegistry->OpenKey(Product + "\\RESERVE", false));
    // The save replaced the key's values entirely: the three earlier words are gone.
    EXPECT_EQ(AppRegistry->GetValueNames(), QStringList{"WHERE"});
    AppRegistry->CloseKey();

    // An emptied key brings the built-in list back, and the next save stores it.
    AppRegistry->DeleteKey(Product + "\\RESERVE");
    LoadOptions();
    QStringList builtIn;
    FillReservedWords(builtIn);
    EXPECT_EQ(ReservedWords.size(), builtIn.size());
    SaveOptions();
    ASSERT_TRUE(AppRegistry->OpenKey(Product + "\\RESERVE", false));
    EXPECT_EQ(AppRegistry->GetValueNames(), ReservedWords);
    AppRegistry->CloseKey();
}

// Every stored value, changed in the store, is read and written back unchanged: a field that
// LoadOptions or SaveOptions forgot would come back as its default.
TEST_F(Options, EveryStoredValueSurvivesALoadAndASave)
{
    LoadOptions();
    SaveOptions();

    // The empty entry stands for the root key.
    const QStringList keys = {"",      "PRINTOPTION", "TEXTOUT", "ATTACH", "LOADER",
                              "TRACE", "COMP",        "FORMAT",  "EDITOR", "SHORTCUT"};
    QMap<QString, QMap<QString, QVariant>> changed;
    for (const QString &key : keys) {
        const QString path = key.isEmpty() ? Product : Product + '\\' + key;
        ASSERT_TRUE(AppRegistry->OpenKey(path, false)) << key.toStdString();
        for (const QString &name : AppRegistry->GetValueNames()) {
            // Pass is stored in protected form and Version is restamped by every load, so neither
            // can round-trip a plain change.
            if (name == "Pass" || name == "Version")
                continue;
            QVariant v;
            try {
                // ReadInteger throws an Exception on a string value, which sends strings to the
                // catch branch. XOR with 1 turns 0 into 1 and 1 into 0, and moves numbers, for
                // example 32 to 33 or 10 to 11.
                v = AppRegistry->ReadInteger(name) ^ 1; // flips Booleans, moves numbers
                AppRegistry->WriteInteger(name, v.toInt());
            } catch (const Exception &) {
                // These two values hold lists of name=value lines separated by CR LF, so they get
                // a valid two-entry list.
                const bool isList = name == "NameTable" || (key == "TRACE" && name == "Path");
                v = key == "SHORTCUT" ? QString("Ctrl+Shift+F9")
                    : isList          ? QString("srv=tbl\r\nsrv2=tbl2\r\n")
                                      : AppRegistry->ReadString(name) + "ü x";
                AppRegistry->WriteString(name, v.toString());
            }
            changed[path][name] = v;
        }
        AppRegistry->CloseKey();
    }
    EXPECT_EQ(changed[Product].size(), 79) << "every root option is stored (ExcelExt is not)";

    LoadOptions();
    SaveOptions();
    for (auto key = changed.cbegin(); key != changed.cend(); ++key) {
        ASSERT_TRUE(AppRegistry->OpenKey(key.key(), false));
        for (auto v = key->cbegin(); v != key->cend(); ++v) {
            // Each value is compared in the type it was written with; -1 and "?" make a missing
            // value show up as a mismatch.
            const QVariant now = v->typeId() == QMetaType::Int
                                     ? QVariant(AppRegistry->ReadIntegerDef(v.key(), -1))
                                     : QVariant(AppRegistry->ReadStringDef(v.key(), "?"));
            EXPECT_EQ(now, *v) << key.key().toStdString() << " " << v.key().toStdString();
        }
        AppRegistry->CloseKey();
    }
}

TEST_F(Options, ExcelExtIsReadButNeverWritten)
{
    // The value is written to the store directly, then deleted before the save, so its absence
    // afterwards shows that SaveOptions never writes it.
    write(Product, [](TdvRegistry &r) { r.WriteString("ExcelExt", ".XLSX"); });
    LoadOptions();
    EXPECT_EQ(AppOption.ExcelExt, ".XLSX");
    write(Product, [](TdvRegistry &r) { r.DeleteValue("ExcelExt"); });
    SaveOptions();
    ASSERT_TRUE(AppRegistry->OpenKey(Product, false));
    EXPECT_FALSE(AppRegistry->ValueExists("ExcelExt"));
    AppRegistry->CloseKey();
}

TEST_F(Options, TheLoaderPasswordIsStoredProtected)
{
    // The spaces check that the password comes back exactly, without trimming.
    LoadOption.Pass = " s3cret ";
    SaveOptions();
    ASSERT_TRUE(AppRegistry->OpenKey(Product + "\\LOADER", false));
    const QString stored = AppRegistry->ReadString("Pass");
    AppRegistry->CloseKey();
    EXPECT_FALSE(stored.isEmpty());
    EXPECT_FALSE(stored.contains("s3cret"));
    // Neither the stored value nor the hive file on disk contains the plain text.
    EXPECT_FALSE(ReadHiveFile(HKEY_CURRENT_USER).contains("s3cret"));

    LoadOption.Pass.clear();
    LoadOptions();
    EXPECT_EQ(LoadOption.Pass, " s3cret ");
}

// Reading the settings writes nothing: what a first start creates and what the version rule
// changes stays in memory until a save. A save into a folder that cannot be written is reported
// once, raises nothing, and the settings in memory stay; a later save writes them.
TEST_F(Options, ReadingWritesNothingAndAnUnwritableFolderStopsNothing)
{
    // A first load creates the keys in memory, while the hive file stays empty.
    LoadOptions();
    EXPECT_TRUE(AppRegistry->KeyExists(Product + "\\FORMAT"));
    EXPECT_TRUE(ReadHiveFile(registry::Hive::CurrentUser).isEmpty()) << "no file at a first start";

    write(Product, [](TdvRegistry &r) {
        r.WriteInteger("Version", 80003);
        r.WriteInteger("SQLBuf", 5);
    });
    write(Product + "\\GUI\\MAIN", [](TdvRegistry &r) { r.WriteInteger("Width", 800); });
    registry::reloadHives();
    // This check runs before DVS_HOME is redirected, so the old tree is read while the store can
    // still be read.
    ASSERT_TRUE(AppRegistry->KeyExists(Product + "\\GUI")); // read while it can be

    QList<registry::WriteFailure> failures;
    registry::setWriteFailureHandler([&](const registry::WriteFailure &f) { failures << f; });
    const QByteArray home = qgetenv("DVS_HOME");
    QTemporaryFile blocker;
    ASSERT_TRUE(blocker.open());
    // A path below a regular file cannot be created as a folder, so every write to it fails.
    qputenv("DVS_HOME", (blocker.fileName() + "/home").toUtf8()); // below a file: unwritable
    // The destructor puts DVS_HOME and the failure handler back even when an ASSERT below ends the
    // test early.
    struct Restore
    {
        QByteArray home;
        ~Restore()
        {
            qputenv("DVS_HOME", home);
            registry::setWriteFailureHandler(nullptr);
        }
    } restore{home};

    // The version rule still applies in memory: SQLBuf is kept and the GUI subtree is gone, with
    // no write attempted.
    EXPECT_NO_THROW(LoadOptions());
    EXPECT_EQ(AppOption.SQLBuf, 5);
    EXPECT_FALSE(AppRegistry->KeyExists(Product + "\\GUI"));
    EXPECT_TRUE(failures.isEmpty()) << "reading writes nothing";
    AppOption.SQLBuf = 7;
    EXPECT_NO_THROW(SaveOptions());
    EXPECT_NO_THROW(SaveOptions());
    // Two saves into the blocked folder give a single report, and the value in memory is
    // unchanged.
    ASSERT_EQ(failures.size(), 1) << "reported once";
    EXPECT_TRUE(failures[0].path.startsWith(blocker.fileName()));
    EXPECT_EQ(AppOption.SQLBuf, 7);

    // Once the folder is writable again, one save writes everything held in memory, including
    // SQLBuf 7, the new version and the removed GUI subtree.
    qputenv("DVS_HOME", home);
    SaveOptions();
    registry::reloadHives();
    LoadOptions();
    EXPECT_EQ(AppOption.SQLBuf, 7);
    EXPECT_FALSE(AppRegistry->KeyExists(Product + "\\GUI"));
    ASSERT_TRUE(AppRegistry->OpenKey(Product, false));
    EXPECT_EQ(AppRegistry->ReadIntegerDef("Version", 0), 80004);
    AppRegistry->CloseKey();
}
