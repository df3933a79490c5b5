// The report items, the definition files and their editor: lookups of the item table, the
// files' envelope and template lookup, and the editor's tabs, type choice, name proposal,
// validation, saving, renaming, row commands and layout.
#include "mainwin/dvreportdef.h"
#include "mainwin/dvreportitems.h"
#include "mainwin/dvworkbook.h"
#include "mainwin/fxlssetup.h"

#include "controls/dvcontrols.h"
#include "controls/dvgrid.h"
#include "core/dvglobals.h"
#include "core/dvmsgbox.h"
#include "core/dvregistry.h"
#include "tests/support/registryfixture.h"

#include <QAction>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QTabBar>

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

QString Folder()
{
    return DataDir + QStringLiteral("xlsdef/");
}

// Creates the parent folders first, so a name with a folder part also works. A file that cannot be
// opened stops this helper through ASSERT_TRUE, and nothing is written.
void WriteFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// Gives an empty array when the file is missing, so checks with contains on a deleted definition
// fail instead of throwing.
QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A definition file in the data folder.
void WriteDefinition(const QString &name, const QByteArray &xlsdef,
                     const QByteArray &version = "2")
{
    // Wraps the XLSDEF fragment in the DVDOC envelope with the given version attribute. The
    // default "2" is the version the reader accepts; the tests pass "3" and "2.0" to probe the
    // refusal.
    WriteFile(Folder() + name + ".def",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DVDOC DVDOC-VERSION=\"" + version + "\">"
                  + xlsdef + "</DVDOC>\n");
}

// One TABLE-type section with one HEADER item, two BODY items and one BODY2 item. Loaded into the
// editor, grdBodyCol1 shows its two rows plus the trailing empty row, which is why later tests
// expect three rows.
const QByteArray TableDefinition
    = "<XLSDEF XLSFILE=\"form.xls\" BODYTOP=\"5\" BODYCOUNT=\"10\" OUTPUTTYPE=\"1\" TYPE=\"TABLE\">"
      "<HEADER NAME=\"SCHEMA\" ROW=\"2\" COL=\"3\"/>"
      "<BODY NAME=\"COLUMNNAME\" ROW=\"1\" COL=\"2\"/>"
      "<BODY NAME=\"DTYPE\" ROW=\"1\" COL=\"3\"/>"
      "<BODY2 NAME=\"CONSTNAME\" ROW=\"1\" COL=\"2\"/>"
      "</XLSDEF>";

} // namespace

TEST(ReportItems, LookupsAreExactByCaptionOrKeyword)
{
    // The column picks the text to match: 0 matches captions and 1 matches keywords, so "TABLE" is
    // found only in column 1. Row 0 is both the first item (OBJECT) and the answer for no match,
    // so "OBJECT", "NOSUCH", "", and the lower-case "schema" all give 0.
    const struct
    {
        const char *text;
        int column;
        int row;
    } cases[] = {
        {"SCHEMA", 1, 7},    {"スキーマ", 0, 7},  {"schema", 1, 0},      {"TABLE", 0, 0},
        {"", 0, 0},          {"", 1, 0},          {"OBJECT", 1, 0},      {"NOSUCH", 1, 0},
        {"TABLE", 1, 1},     {"ビュー定義", 0, 2}, {"CONSTVALUE", 1, 44}, {"主キー", 0, 42},
    };
    // The match is exact, so letter case counts: "schema" finds nothing, although "SCHEMA" is row
    // 7.
    for (const auto &c : cases)
        EXPECT_EQ(FindReportItem(QString::fromUtf8(c.text), c.column), c.row) << c.text;
    // The reserved rows hold texts of their own that no lookup of a used text meets.
    std::set<QString> texts;
    // Every caption and keyword must be non-empty and distinct across both columns together, so no
    // text can select two rows.
    for (const ReportItem &item : ReportItems) {
        EXPECT_FALSE(item.Caption.isEmpty());
        EXPECT_FALSE(item.Keyword.isEmpty());
        EXPECT_TRUE(texts.insert(item.Caption).second) << item.Caption.toStdString();
        EXPECT_TRUE(texts.insert(item.Keyword).second) << item.Keyword.toStdString();
    }
}

// Starts each test with an empty data folder. It swaps in a message-box answerer that records each
// text and its flags and answers IDOK; TearDown restores the previous answerer and removes the
// folder again.
class ReportDefinitionFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir(Folder()).removeRecursively();
        previous = SetMessageBoxAnswerer([this](const TMessageBoxCall &call) {
            boxes << call.Text;
            flags << call.Flags;
            return IDOK;
        });
    }
    void TearDown() override
    {
        SetMessageBoxAnswerer(previous);
        QDir(Folder()).removeRecursively();
    }
    QStringList boxes;
    // Kept in step with boxes: entry i holds the flags of box i, so icon and default-button bits
    // can be checked.
    QList<unsigned> flags;
    TMessageBoxAnswerer previous;
};

TEST_F(ReportDefinitionFiles, WrittenDefinitionsReadBackWithTheirItemsInOrder)
{
    TReportDefinition definition;
    definition.XlsFile = "テンプレート.xlsx";
    definition.BodyTop = 5;
    definition.BodyCount = 10;
    definition.OutputType = 1;
    // Type 1 is written as TYPE="TABLE", matching row 1 of the item table, which holds the keyword
    // TABLE.
    definition.Type = 1;
    // Each triple is {item, row, col}, where the item is a row of ReportItems; 7 is SCHEMA
    // according to the lookup test, and 12 is written as TABLENAME.
    definition.Header = {{7, 2, 3}, {12, 3, 3}};
    definition.Body = {{36, 1, 2}, {37, 1, 3}};
    definition.Body2 = {{43, 1, 2}};
    const QString path = ReportDefinitionPath("表");
    WriteReportDefinition(path, definition);
    const QString text = QString::fromUtf8(ReadFile(path));
    EXPECT_TRUE(text.contains("<DVDOC DVDOC-VERSION=\"2\">"));
    EXPECT_TRUE(text.contains("<XLSDEF XLSFILE=\"テンプレート.xlsx\" BODYTOP=\"5\" BODYCOUNT=\"10\" "
                              "OUTPUTTYPE=\"1\" TYPE=\"TABLE\">"))
        << text.toStdString();
    // Items are written in section order, HEADER before BODY before BODY2, and in list order
    // within each section.
    EXPECT_LT(text.indexOf("HEADER NAME=\"TABLENAME\""), text.indexOf("BODY NAME=\"COLUMNNAME\""));
    EXPECT_LT(text.indexOf("BODY NAME=\"DTYPE\""), text.indexOf("BODY2 NAME=\"CONSTNAME\""));

    // The reader returns one section for each XLSDEF element; this file has one.
    const QList<TReportDefSection> sections = ParseReportDefinition(path);
    ASSERT_EQ(sections.size(), 1);
    EXPECT_EQ(sections[0].XlsFile, "テンプレート.xlsx");
    EXPECT_EQ(sections[0].TypeRow(), 1);
    EXPECT_EQ(sections[0].Header.size(), 2);
    EXPECT_EQ(sections[0].Header[1].Item, 12);
    EXPECT_EQ(sections[0].Body[1].Col, 3);
    EXPECT_EQ(sections[0].Body2[0].Item, 43);
    // The names are the file base names, without folder or .def extension.
    EXPECT_EQ(ReportDefinitionNames(), QStringList{"表"});
}

TEST_F(ReportDefinitionFiles, RefusedEnvelopesAndBrokenFiles)
{
    const QString refused = "このバージョンのファイルには対応していません。";
    WriteDefinition("v3", TableDefinition, "3");
    // "2.0" is read like version 2, as the check below shows, while "3" is refused.
    WriteDefinition("v2", TableDefinition, "2.0");
    WriteFile(Folder() + "noversion.def", "<DVDOC><XLSDEF TYPE=\"TABLE\"/></DVDOC>");
    WriteFile(Folder() + "other.def", "<OTHER DVDOC-VERSION=\"1\"><XLSDEF/></OTHER>");
    WriteFile(Folder() + "broken.def", "<DVDOC DVDOC-VERSION=\"2\"><XLSDEF>");
    // A newer version, a missing version attribute and a root element other than DVDOC all throw a
    // plain Exception carrying the same refusal text.
    for (const char *name : {"v3", "noversion", "other"}) {
        try {
            ParseReportDefinition(ReportDefinitionPath(name));
            ADD_FAILURE() << name << " was read";
        } catch (const Exception &e) {
            EXPECT_EQ(e.message(), refused) << name;
        }
    }
    EXPECT_EQ(ParseReportDefinition(ReportDefinitionPath("v2")).size(), 1);
    // Malformed XML throws a different exception type, EReportFormatError, and shows no box.
    EXPECT_THROW(ParseReportDefinition(ReportDefinitionPath("broken")), EReportFormatError);
    // The readers that show the box end silently after it.
    EXPECT_THROW(ReadReportDefinition(ReportDefinitionPath("broken")), EAbort);
    ASSERT_EQ(boxes, QStringList{"指定されたファイルの形式を認識できません。"});
    EXPECT_EQ(flags[0] & MB_ICONMASK, MB_ICONERROR);
    EXPECT_THROW(ReadReportDefinition(ReportDefinitionPath("missing")), EAbort);

    // ReportDefInteger trims spaces and throws on empty or non-numeric text; LenientInteger turns
    // the same bad inputs into 0.
    EXPECT_EQ(ReportDefInteger(" 12 ", "BODYTOP"), 12);
    EXPECT_THROW(ReportDefInteger("", "BODYTOP"), Exception);
    EXPECT_THROW(ReportDefInteger("x", "BODYCOUNT"), Exception);
    EXPECT_EQ(LenientInteger("x"), 0);
    EXPECT_EQ(LenientInteger(""), 0);
}

TEST_F(ReportDefinitionFiles, TemplatesFollowTheOutputsExtensionThenTheStoredName)
{
    QDir().mkpath(Folder());
    const QString other = DataDir + "forms/";
    // An empty stored name finds nothing, and so does a name whose file does not exist yet.
    EXPECT_EQ(FindTemplateWorkbook("", "/out/r.xlsx"), QString());
    EXPECT_EQ(FindTemplateWorkbook("form.xls", "/out/r.xlsx"), QString());
    WriteFile(Folder() + "form.xls", "binary");
    // With only form.xls present, the stored name is used as written.
    EXPECT_EQ(FindTemplateWorkbook("form.xls", "/out/r.xlsx"), Folder() + "form.xls");
    WriteFile(Folder() + "form.xlsx", "zip");
    // Once form.xlsx also exists, it wins, because the output path ends in .xlsx.
    EXPECT_EQ(FindTemplateWorkbook("form.xls", "/out/r.xlsx"), Folder() + "form.xlsx");
    // A folder part is kept, in either separator.
    WriteFile(other + "b.xlsx", "zip");
    // The stored .xls extension is replaced by the output's .xlsx, while the folder part of the
    // stored name is kept.
    EXPECT_EQ(FindTemplateWorkbook(other + "b.xls", "r.xlsx"), other + "b.xlsx");
    // A stored path with backslashes resolves to the same forward-slash path.
    EXPECT_EQ(FindTemplateWorkbook(QString(other + "b.xlsx").replace('/', '\\'), "r.xlsx"),
              other + "b.xlsx");
    EXPECT_EQ(ExcelFileExt(), ".xlsx");
    // The fixture removes only the xlsdef folder, so this test cleans up the extra forms folder
    // itself.
    QDir(other).removeRecursively();
}

TEST_F(ReportDefinitionFiles, TheShippedDefinitionsComeOnceIntoAnEmptyDataFolder)
{
    // The shipped definitions are read from AppDir, while installation targets the data folder
    // that the fixture emptied.
    const QString shipped = AppDir + "xlsdef/";
    ASSERT_TRUE(QFileInfo::exists(shipped + "オブジェクト一覧.def")) << shipped.toStdString();
    InstallDefaultReportDefinitions();
    EXPECT_EQ(ReportDefinitionNames(),
              (QStringList{"オブジェクト一覧", "テーブル定義書", "ビュー定義書"}));
    for (const QString &name : ReportDefinitionNames()) {
        const QList<TReportDefSection> sections = ParseReportDefinition(ReportDefinitionPath(name));
        ASSERT_EQ(sections.size(), 1) << name.toStdString();
        // Each shipped definition names a template that the lookup can resolve.
        EXPECT_FALSE(FindTemplateWorkbook(sections[0].XlsFile, "x.xlsx").isEmpty()) << name.toStdString();
    }
    // A folder the user emptied stays empty.
    for (const QString &name : ReportDefinitionNames())
        QFile::remove(ReportDefinitionPath(name));
    // A second install does not refill the folder after the user deleted every file.
    InstallDefaultReportDefinitions();
    EXPECT_TRUE(ReportDefinitionNames().isEmpty());
}

// ---- The editor ------------------------------------------------------------------------------

class XlsSetupTest : public ReportDefinitionFiles
{
protected:
    // Layout is stored in the registry, so ResetRegistry runs before each editor test. The
    // answerer is replaced with one that defers to answer when a test sets it; the base class
    // still restores the original answerer at TearDown.
    void SetUp() override
    {
        ReportDefinitionFiles::SetUp();
        ResetRegistry();
        SetMessageBoxAnswerer([this](const TMessageBoxCall &call) {
            boxes << call.Text;
            flags << call.Flags;
            return answer ? answer(call) : IDOK;
        });
    }
    void TearDown() override
    {
        dialog.reset();
        ResetRegistry();
        ReportDefinitionFiles::TearDown();
    }

    // LoadTabs can throw EAbort after showing the unknown-format box for a broken file. The catch
    // lets the test go on with whatever tabs were made. UpdateActions then brings the enabled
    // state of the actions up to date, which the checks read.
    TfrmXLSSetup &Open()
    {
        dialog = std::make_unique<TfrmXLSSetup>();
        try {
            dialog->LoadTabs();
        } catch (const EAbort &) {
            // as the editor's start drops it, after the box
        }
        dialog->UpdateActions();
        return *dialog;
    }

    static QStringList Tabs(const TfrmXLSSetup &d)
    {
        QStringList tabs;
        for (int i = 0; i < d.tabReport->count(); ++i)
            tabs << d.tabReport->tabText(i);
        return tabs;
    }

    static QList<QStringList> Rows(const TdvStringGrid *grid)
    {
        QList<QStringList> rows;
        // Row 0 is the header row of the grid and is skipped, so the first entry is the first data
        // row.
        for (int row = 1; row < grid->RowCount(); ++row)
            rows << grid->Rows(row);
        return rows;
    }

    static void ChooseType(TfrmXLSSetup &d, const QString &caption)
    {
        // Setting the index alone does not run the type handler, so cmbDataTypeSelect is called
        // directly, as the user's selection would.
        d.cmbDataType->setCurrentIndex(d.cmbDataType->findText(caption));
        d.cmbDataTypeSelect();
    }

    // Types an item row into a grid as the user does.
    static void TypeRow(TdvStringGrid *grid, int row, const QString &r, const QString &c,
                        const QString &item)
    {
        // The item cell is filled first, so the row already has an item when its row and column
        // numbers are typed.
        grid->SetEditText(2, row, item);
        grid->SetEditText(0, row, r);
        grid->SetEditText(1, row, c);
    }

    // When empty, every box is answered IDOK.
    std::function<int(const TMessageBoxCall &)> answer;
    std::unique_ptr<TfrmXLSSetup> dialog;
};

TEST_F(XlsSetupTest, WithoutFilesNothingIsShownAndAddStaysAvailable)
{
    TfrmXLSSetup &d = Open();
    EXPECT_EQ(d.windowTitle(), "レポート定義");
    EXPECT_EQ(d.tabReport->count(), 0);
    EXPECT_FALSE(d.actDelete->isEnabled());
    EXPECT_FALSE(d.actOk->isEnabled());
    EXPECT_FALSE(d.actRefresh->isEnabled());
    // The first definition can be made.
    EXPECT_TRUE(d.actAdd->isEnabled());
    // Add makes a tab with zeroed numbers and no type, and marks the editor changed.
    d.actAdd->trigger();
    EXPECT_EQ(d.tabReport->count(), 1);
    EXPECT_TRUE(d.Changed);
    EXPECT_EQ(d.txtBodyTop->text(), "0");
    EXPECT_EQ(d.txtBodyCount->text(), "0");
    EXPECT_EQ(d.cmbDataType->currentIndex(), -1);
    EXPECT_FALSE(d.rdoOutputType->isEnabled());
    // While the new definition is unsaved, OK is enabled and Add and Delete are disabled.
    d.UpdateActions();
    EXPECT_TRUE(d.actOk->isEnabled());
    EXPECT_FALSE(d.actAdd->isEnabled());
    EXPECT_FALSE(d.actDelete->isEnabled());

    // Validation in its order.
    d.actOk->trigger();
    ChooseType(d, "オブジェクト一覧");
    EXPECT_EQ(d.txtName->text(), "オブジェクト一覧");
    // A name of blanks counts as empty and gives the name message.
    d.txtName->setText("  ");
    d.actOk->trigger();
    d.txtName->setText("一覧");
    d.actOk->trigger();
    // BodyTop 3 still gives the row message, because BodyCount stays 0.
    d.txtBodyTop->setText("3");
    d.actOk->trigger();
    EXPECT_EQ(boxes, (QStringList{"定義タイプを入力して下さい。", "Excel定義名を入力して下さい。",
                                  "行の指定が無効です。", "行の指定が無効です。"}));
    // No failed validation creates a file.
    EXPECT_FALSE(QFileInfo::exists(ReportDefinitionPath("一覧")));
}

TEST_F(XlsSetupTest, ANewDefinitionIsSavedWithItsGridsAndTheTabsFollowTheFolder)
{
    TfrmXLSSetup &d = Open();
    d.actAdd->trigger();
    ChooseType(d, "テーブル定義");
    EXPECT_TRUE(d.rdoOutputType->isEnabled());
    // The allowed items depend on the chosen type and the grid: 0 is the header grid and 2 is the
    // BODY2 grid.
    EXPECT_EQ(d.AllowedItems(0),
              (QStringList{"スキーマ", "データベース", "コメント", "テーブル名", "表領域名", "参照",
                           "被参照"}));
    EXPECT_EQ(d.AllowedItems(2), (QStringList{"連番", "制約・索引名", "制約・索引情報"}));
    d.txtBodyTop->setText("5");
    d.txtBodyCount->setText("10");
    // The sheet radio button is stored as OUTPUTTYPE 1, and it reads back as checked id 1.
    d.rdoOutputSheet->click();
    TypeRow(d.grdHeaderCol, 1, "2", "3", "スキーマ");
    // Entering an item in the last row gives a new empty row.
    EXPECT_EQ(d.grdHeaderCol->RowCount(), 3);
    TypeRow(d.grdBodyCol1, 1, "1", "2", "カラム名");
    // A row with numbers but no item is neither checked nor written.
    d.grdBodyCol1->SetEditText(0, 2, "x");
    // An item with an empty column gives the column message, and focus moves to that cell, column
    // 1 of row 1.
    TypeRow(d.grdBodyCol2, 1, "1", "", "制約・索引名");
    d.actOk->trigger();
    EXPECT_EQ(boxes, QStringList{"桁の指定が無効です。"});
    EXPECT_EQ(d.grdBodyCol2->Col(), 1);
    EXPECT_EQ(d.grdBodyCol2->Row(), 1);
    d.grdBodyCol2->SetEditText(1, 1, "2");
    // After the column is filled, the save succeeds without another box, and the tab takes the
    // name from txtName.
    d.actOk->trigger();
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_FALSE(d.Changed);
    EXPECT_EQ(Tabs(d), QStringList{"テーブル定義"});
    const QString text = QString::fromUtf8(ReadFile(ReportDefinitionPath("テーブル定義")));
    // No template was entered, so XLSFILE is written empty.
    EXPECT_TRUE(text.contains("<XLSDEF XLSFILE=\"\" BODYTOP=\"5\" BODYCOUNT=\"10\" OUTPUTTYPE=\"1\" "
                              "TYPE=\"TABLE\">"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("<HEADER NAME=\"SCHEMA\" ROW=\"2\" COL=\"3\"/>"));
    EXPECT_TRUE(text.contains("<BODY NAME=\"COLUMNNAME\" ROW=\"1\" COL=\"2\"/>"));
    EXPECT_TRUE(text.contains("<BODY2 NAME=\"CONSTNAME\" ROW=\"1\" COL=\"2\"/>"));
    // Only one BODY element: the row holding only "x" was left out.
    EXPECT_EQ(text.count("<BODY "), 1);

    // Loaded again: the fields and the rows as saved, the last row empty.
    EXPECT_EQ(d.cmbDataType->currentText(), "テーブル定義");
    EXPECT_EQ(d.txtName->text(), "テーブル定義");
    EXPECT_EQ(d.grpOutputType->checkedId(), 1);
    EXPECT_EQ(Rows(d.grdHeaderCol), (QList<QStringList>{{"2", "3", "スキーマ"}, {"", "", ""}}));
    EXPECT_EQ(Rows(d.grdBodyCol2), (QList<QStringList>{{"1", "2", "制約・索引名"}, {"", "", ""}}));

    // Delete asks, No keeps the file, Yes removes it and its tab.
    answer = [](const TMessageBoxCall &call) {
        EXPECT_EQ(call.Flags & MB_DEFMASK, MB_DEFBUTTON2);
        return IDNO;
    };
    d.UpdateActions();
    d.actDelete->trigger();
    EXPECT_TRUE(QFileInfo::exists(ReportDefinitionPath("テーブル定義")));
    answer = [](const TMessageBoxCall &) { return IDYES; };
    d.actDelete->trigger();
    // The column message is the first entry, so only the two delete prompts after it are compared.
    EXPECT_EQ(boxes.mid(1), (QStringList{"このExcel定義を削除しますか？", "このExcel定義を削除しますか？"}));
    EXPECT_FALSE(QFileInfo::exists(ReportDefinitionPath("テーブル定義")));
    EXPECT_EQ(d.tabReport->count(), 0);
}

TEST_F(XlsSetupTest, ATypeProposesAFreeNameAndEmptiesTheGrids)
{
    WriteDefinition("テーブル定義", TableDefinition);
    WriteDefinition("テーブル定義1", TableDefinition);
    TfrmXLSSetup &d = Open();
    EXPECT_EQ(Tabs(d), (QStringList{"テーブル定義", "テーブル定義1"}));
    // Two BODY items plus the trailing empty row.
    EXPECT_EQ(Rows(d.grdBodyCol1).size(), 3);
    // Another type for a loaded definition: its items go.
    ChooseType(d, "ビュー定義");
    // Changing the type of a loaded definition clears its grids and marks it changed, but leaves
    // its name.
    EXPECT_TRUE(d.Changed);
    EXPECT_EQ(Rows(d.grdBodyCol1), (QList<QStringList>{{"", "", ""}}));
    EXPECT_EQ(d.txtName->text(), "テーブル定義");
    // Reverted, then a new one: the name skips the taken ones (in any letter case).
    answer = [](const TMessageBoxCall &) { return IDYES; };
    d.UpdateActions();
    d.actRefresh->trigger();
    EXPECT_FALSE(d.Changed);
    EXPECT_EQ(Rows(d.grdBodyCol1).size(), 3);
    d.UpdateActions();
    d.actAdd->trigger();
    // テーブル定義 and テーブル定義1 are both taken, so the proposal is the next free number, 2.
    ChooseType(d, "テーブル定義");
    EXPECT_EQ(d.txtName->text(), "テーブル定義2");
    // Only the refresh prompt appeared; the proposal and the type change show no box.
    EXPECT_EQ(boxes, QStringList{"全ての変更を取り消しますか？"});
}

TEST_F(XlsSetupTest, ReadingIsLenientAndUnknownKeywordsReadAsTheFirstRow)
{
    // BODYTOP "x" reads as 0 and missing attributes read as empty or 0. The unknown item NOSUCH
    // reads as row 0 with ROW 1 and COL 0. SEQ has no ROW, so its row is 0. Elements the reader
    // does not know are skipped.
    WriteDefinition("a", "<XLSDEF BODYTOP=\"x\"><BODY NAME=\"NOSUCH\" ROW=\"1\"/>"
                         "<BODY NAME=\"SEQ\" COL=\"2\"/><OTHER/></XLSDEF><IGNORED/>");
    TfrmXLSSetup &d = Open();
    // With no TYPE attribute, the first type is shown.
    EXPECT_EQ(d.cmbDataType->currentText(), "オブジェクト一覧");
    EXPECT_EQ(d.txtXlsFile->text(), "");
    EXPECT_EQ(d.txtBodyTop->text(), "0");
    EXPECT_EQ(d.txtBodyCount->text(), "0");
    EXPECT_EQ(Rows(d.grdBodyCol1),
              (QList<QStringList>{{"1", "0", "オブジェクト一覧"}, {"0", "2", "連番"}, {"", "", ""}}));
    EXPECT_FALSE(d.rdoOutputType->isEnabled());
    EXPECT_FALSE(d.Changed);
    // Written back, the unknown item is the first row's keyword.
    d.txtBodyTop->setText("1");
    d.txtBodyCount->setText("1");
    d.grdBodyCol1->SetEditText(1, 1, "1");
    d.grdBodyCol1->SetEditText(0, 2, "1");
    d.actOk->trigger();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(",").toStdString();
    const QString text = QString::fromUtf8(ReadFile(ReportDefinitionPath("a")));
    // Row 0's keyword, OBJECT, replaces the unknown name, and the missing type is written as
    // OBJECT too.
    EXPECT_TRUE(text.contains("<BODY NAME=\"OBJECT\" ROW=\"1\" COL=\"1\"/>")) << text.toStdString();
    EXPECT_TRUE(text.contains("TYPE=\"OBJECT\""));
}

TEST_F(XlsSetupTest, RenamesLeaveOneFileAndAnotherDefinitionsNameAsksFirst)
{
    WriteDefinition("abc", TableDefinition);
    WriteDefinition("other", TableDefinition);
    TfrmXLSSetup &d = Open();
    ASSERT_EQ(d.txtName->text(), "abc");
    // Saving under a new name writes the new file and removes the old one; the tab list follows
    // the folder.
    d.txtName->setText("def");
    d.actOk->trigger();
    EXPECT_EQ(Tabs(d), (QStringList{"def", "other"}));
    EXPECT_FALSE(QFileInfo::exists(ReportDefinitionPath("abc")));
    // A name in another letter case is another file here: the old one goes.
    d.txtName->setText("DEF");
    d.actOk->trigger();
    EXPECT_EQ(Tabs(d), (QStringList{"DEF", "other"}));
    EXPECT_FALSE(QFileInfo::exists(ReportDefinitionPath("def")));
    EXPECT_TRUE(boxes.isEmpty());

    // The name of another definition: No keeps both and the edit, Yes replaces it.
    d.txtName->setText("other");
    d.txtXlsFile->setText("new.xlsx");
    answer = [](const TMessageBoxCall &call) {
        EXPECT_EQ(call.Flags & MB_DEFMASK, MB_DEFBUTTON2);
        return IDNO;
    };
    d.actOk->trigger();
    EXPECT_EQ(boxes, QStringList{"other はすでに存在します。\r\n上書きしますか？"});
    // No leaves the edit pending and both files as they were.
    EXPECT_TRUE(d.Changed);
    EXPECT_TRUE(QFileInfo::exists(ReportDefinitionPath("DEF")));
    answer = [](const TMessageBoxCall &) { return IDYES; };
    // Yes overwrites other with the edit, and the old DEF file is removed, leaving one tab.
    d.actOk->trigger();
    EXPECT_EQ(Tabs(d), QStringList{"other"});
    EXPECT_TRUE(ReadFile(ReportDefinitionPath("other")).contains("XLSFILE=\"new.xlsx\""));
}

TEST_F(XlsSetupTest, TabSwitchesAndClosingAskForUnsavedEdits)
{
    WriteDefinition("a", TableDefinition);
    WriteDefinition("b", "<XLSDEF XLSFILE=\"b.xlsx\" BODYTOP=\"1\" BODYCOUNT=\"1\" TYPE=\"VIEW\"/>");
    TfrmXLSSetup &d = Open();
    d.txtXlsFile->setText("changed.xlsx");
    // Cancel on the save prompt keeps the current tab and its unsaved text.
    answer = [](const TMessageBoxCall &) { return IDCANCEL; };
    d.tabReport->setCurrentIndex(1);
    EXPECT_EQ(d.tabReport->currentIndex(), 0);
    EXPECT_EQ(d.txtXlsFile->text(), "changed.xlsx");
    // No discards the edit and shows the requested tab as stored.
    answer = [](const TMessageBoxCall &) { return IDNO; };
    d.tabReport->setCurrentIndex(1);
    EXPECT_EQ(d.tabReport->currentIndex(), 1);
    EXPECT_EQ(d.txtXlsFile->text(), "b.xlsx");
    EXPECT_EQ(d.cmbDataType->currentText(), "ビュー定義");
    EXPECT_FALSE(d.Changed);
    // Yes saves and shows the first tab, whichever was asked for.
    d.txtXlsFile->setText("saved.xlsx");
    answer = [](const TMessageBoxCall &) { return IDYES; };
    d.tabReport->setCurrentIndex(0);
    EXPECT_EQ(d.tabReport->currentIndex(), 0);
    EXPECT_TRUE(ReadFile(ReportDefinitionPath("b")).contains("XLSFILE=\"saved.xlsx\""));
    // One prompt for each of the three tab switches made with unsaved edits.
    EXPECT_EQ(boxes, QStringList(3, "情報が変更されています。保存しますか？"));

    // With nothing unsaved, the close goes ahead without a box, and accepted is set to false.
    bool accepted = true;
    EXPECT_TRUE(d.FormCloseQuery(accepted));
    EXPECT_FALSE(accepted);
    d.txtXlsFile->setText("closing.xlsx");
    answer = [](const TMessageBoxCall &) { return IDCANCEL; };
    // Cancel on the save prompt stops the close.
    EXPECT_FALSE(d.FormCloseQuery(accepted));
    answer = [](const TMessageBoxCall &) { return IDYES; };
    // Yes saves the edit to a, lets the close go ahead and sets accepted.
    EXPECT_TRUE(d.FormCloseQuery(accepted));
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(ReadFile(ReportDefinitionPath("a")).contains("XLSFILE=\"closing.xlsx\""));
}

TEST_F(XlsSetupTest, RowCommandsAddDeleteAndMoveTheCurrentRow)
{
    WriteDefinition("a", TableDefinition);
    TfrmXLSSetup &d = Open();
    // The commands are kept per grid, and index 1 is this body grid's set.
    TdvStringGrid *grid = d.grdBodyCol1;
    ASSERT_EQ(Rows(grid).size(), 3);
    // On the empty last row only nothing works.
    grid->FocusCell(0, 3);
    d.UpdateActions();
    EXPECT_FALSE(d.actRowAdd[1]->isEnabled());
    EXPECT_FALSE(d.actRowDelete[1]->isEnabled());
    EXPECT_FALSE(d.actRowUp[1]->isEnabled());
    EXPECT_FALSE(d.actRowDown[1]->isEnabled());
    // On the first row Up is off, and Down is on because a filled row follows.
    grid->FocusCell(0, 1);
    d.UpdateActions();
    EXPECT_TRUE(d.actRowAdd[1]->isEnabled());
    EXPECT_FALSE(d.actRowUp[1]->isEnabled());
    EXPECT_TRUE(d.actRowDown[1]->isEnabled());
    // Down swaps rows 1 and 2, and the focus moves with the row.
    d.actRowDown[1]->trigger();
    EXPECT_EQ(grid->Row(), 2);
    EXPECT_EQ(grid->Cells(2, 2), "カラム名");
    d.UpdateActions();
    // Row 2 is the last filled row; Down stays off rather than moving it below the empty row.
    EXPECT_FALSE(d.actRowDown[1]->isEnabled());
    d.actRowUp[1]->trigger();
    EXPECT_EQ(grid->Cells(2, 1), "カラム名");
    // Add inserts an empty row at the current position and keeps the focus there, pushing the
    // filled rows down.
    d.actRowAdd[1]->trigger();
    EXPECT_EQ(Rows(grid).size(), 4);
    EXPECT_EQ(grid->Cells(2, 1), "");
    EXPECT_EQ(grid->Row(), 1);
    // Deleting the inserted row restores the two items, and the edit counts as a change.
    d.actRowDelete[1]->trigger();
    EXPECT_EQ(Rows(grid), (QList<QStringList>{{"1", "2", "カラム名"}, {"1", "3", "データ型"}, {"", "", ""}}));
    EXPECT_TRUE(d.Changed);
}

TEST_F(XlsSetupTest, BrokenAndNewerFilesAreReportedAndTheLayoutIsKept)
{
    // A truncated file shows the unknown-format box once while the tabs load; Open swallows the
    // EAbort that follows.
    WriteFile(Folder() + "a.def", "<DVDOC");
    WriteDefinition("b", TableDefinition, "3");
    TfrmXLSSetup &d = Open();
    EXPECT_EQ(boxes, QStringList{"指定されたファイルの形式を認識できません。"});
    EXPECT_EQ(d.txtName->text(), "");
    answer = [](const TMessageBoxCall &) { return IDOK; };
    // Switching to the version-3 file shows the refusal, and the fields stay empty.
    d.tabReport->setCurrentIndex(1);
    // The refusal is shown in the application's error box.
    EXPECT_EQ(boxes.last(), "このバージョンのファイルには対応していません。");
    EXPECT_EQ(d.txtName->text(), "");
    EXPECT_FALSE(d.Changed);

    // SaveLayout writes the window size and each grid's column widths under one registry key. A
    // width is named after its grid and column, so column 2 of the header grid is HEADER2 and
    // column 0 of the second body grid is BODY20.
    d.resize(700, 500);
    d.grdHeaderCol->SetColWidths(2, 123);
    d.SaveLayout();
    TdvRegistry &reg = *AppRegistry;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Korvane\\DVSR\\GUI\\XLSSETUP", false));
    EXPECT_EQ(reg.ReadInteger("Width"), 700);
    EXPECT_EQ(reg.ReadInteger("HEADER2"), 123);
    EXPECT_TRUE(reg.ValueExists("BODY20"));
    reg.CloseKey();
    // A fresh dialog gets the stored size and widths from LoadLayout.
    TfrmXLSSetup other;
    other.LoadLayout();
    EXPECT_EQ(other.width(), 700);
    EXPECT_EQ(other.grdHeaderCol->ColWidths(2), 123);
}

TEST_F(XlsSetupTest, Screenshot)
{
    WriteDefinition("テーブル定義書", TableDefinition);
    WriteDefinition("オブジェクト一覧", "<XLSDEF XLSFILE=\"dvobject.xlsx\" BODYTOP=\"5\" BODYCOUNT=\"30\" "
                                      "TYPE=\"OBJECT\"><HEADER NAME=\"DATABASE\" ROW=\"2\" COL=\"4\"/>"
                                      "<BODY NAME=\"SEQ\" ROW=\"1\" COL=\"1\"/>"
                                      "<BODY NAME=\"OBJECTNAME\" ROW=\"1\" COL=\"2\"/></XLSDEF>");
    TfrmXLSSetup &d = Open();
    const QString dir = qEnvironmentVariable("DVS_SCREENSHOT_DIR");
    // Without an output folder, the test ends as skipped after loading the two definitions.
    if (dir.isEmpty())
        GTEST_SKIP() << "DVS_SCREENSHOT_DIR not set";
    d.tabReport->setCurrentIndex(1);
    d.show();
    // Pending events run before the grab, so the shown window is laid out and painted.
    QCoreApplication::processEvents();
    EXPECT_TRUE(d.grab().save(dir + "/xlssetup.png"));
}
