// The settings file of the test-data generator (elements and attributes, the version rules,
// a round trip) and the word files.
#include "datatools/dvdatagenfile.h"

#include "core/dvglobals.h"

#include <gtest/gtest.h>

#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Points DataDir at a fresh temporary directory for each test and restores the previous value
// afterwards, so paths built from DataDir land inside it.
class DataGenFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        savedDataDir = DataDir;
        DataDir = dir.path() + u'/';
    }
    void TearDown() override { DataDir = savedDataDir; }

    // An ASSERT failure here returns only from this helper; the calling test carries on.
    void Write(const QString &path, const QByteArray &text)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    // Only names are set, because loading matches the file's columns to these by name.
    static TColParamsList ThreeColumns()
    {
        TColParamsList columns(3);
        columns[0].ColumnName = "ID";
        columns[1].ColumnName = "NAME";
        columns[2].ColumnName = "MADE";
        return columns;
    }

    QTemporaryDir dir;
    QString savedDataDir;
};

} // namespace

TEST_F(DataGenFileTest, SavesEveryColumnWithItsAttributesAndReadsItBack)
{
    TColParamsList columns = ThreeColumns();
    columns[0].SetType = stSequence;
    columns[0].NumFrom = 1000;
    // Marume 0.5, StrFull, FlgPrefix and a prefix holding a quote, < and & check how numbers,
    // flags and escaped text survive in the attributes.
    columns[0].Marume = 0.5;
    columns[0].StrFull = true;
    columns[0].FlgPrefix = true;
    columns[0].StrPrefix = "A\"<&";
    columns[1].SetType = stPickList;
    // Empty and space-padded entries must come back exactly as written.
    columns[1].Variable = QStringList{"東京", "", "  大阪 "};
    columns[1].NullPar = 25;
    columns[1].StrDigit = "12";
    columns[2].SetType = stRandomDate;
    columns[2].DateFrom = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5));
    columns[2].DateTo = QDateTime(QDate(2024, 12, 31), QTime(0, 0));
    columns[2].Temp1 = "姓";
    columns[2].TempSep = " ";
    columns[2].LinkOwner = "dbo";
    columns[2].LinkTable = "T";
    columns[2].LinkColumn = "C";
    // The fields are Mode, Count, MasterOwner, MasterTable, CountFrom and CountTo; CountTo is
    // stored as COUNTT.
    TDataGenSettings settings{1, 120, "sales", "Orders", 2, 5};
    const QString path = DataGenSettingsPath("Items");
    ASSERT_TRUE(SaveDataGenSettings(path, settings, columns));

    QDomDocument doc;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    ASSERT_TRUE(doc.setContent(&f));
    const QDomElement root = doc.documentElement();
    EXPECT_EQ(root.tagName(), "DVDOC");
    EXPECT_EQ(root.attribute("DVDOC-VERSION"), "2");
    const QDomElement gen = root.firstChildElement("DATAGEN");
    EXPECT_EQ(gen.attribute("MODE"), "1");
    EXPECT_EQ(gen.attribute("COUNTT"), "5");
    QStringList tags;
    for (QDomElement e = gen.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        tags << e.tagName();
        // Every column element carries all 21 attributes, whether or not its rule uses them.
        EXPECT_EQ(e.attributes().count(), 21);
    }
    EXPECT_EQ(tags, (QStringList{"COL0", "COL1", "COL2"}));
    const QDomElement col0 = gen.firstChildElement("COL0");
    // StrFull is written as "1" but FlgPrefix as "true".
    EXPECT_EQ(col0.attribute("STRFULL"), "1");
    EXPECT_EQ(col0.attribute("FLGPREFIX"), "true");
    EXPECT_EQ(col0.attribute("MARUME"), "0.5");

    TColParamsList back = ThreeColumns();
    TDataGenSettings read;
    // The file is read into fresh columns that have names only, so every value compared below came
    // from the file.
    ASSERT_EQ(LoadDataGenSettings(path, read, back), TDataGenLoad::Loaded);
    EXPECT_EQ(read.Mode, 1);
    EXPECT_EQ(read.Count, 120);
    EXPECT_EQ(read.MasterOwner, "sales");
    EXPECT_EQ(read.MasterTable, "Orders");
    EXPECT_EQ(read.CountFrom, 2);
    for (size_t i = 0; i < 3; ++i) {
        const TColParams &a = columns[i];
        const TColParams &b = back[i];
        EXPECT_EQ(a.SetType, b.SetType);
        EXPECT_EQ(a.NullPar, b.NullPar);
        EXPECT_EQ(double(a.NumFrom), double(b.NumFrom));
        EXPECT_EQ(double(a.Marume), double(b.Marume));
        EXPECT_EQ(a.StrFull, b.StrFull);
        EXPECT_EQ(a.FlgPrefix, b.FlgPrefix);
        EXPECT_EQ(a.StrPrefix, b.StrPrefix);
        EXPECT_EQ(a.StrDigit, b.StrDigit);
        EXPECT_EQ(a.DateFrom, b.DateFrom);
        EXPECT_EQ(a.DateTo, b.DateTo);
        EXPECT_EQ(a.Variable, b.Variable) << i;
        EXPECT_EQ(a.Temp1, b.Temp1);
        EXPECT_EQ(a.TempSep, b.TempSep);
        EXPECT_EQ(a.LinkOwner + a.LinkTable + a.LinkColumn, b.LinkOwner + b.LinkTable + b.LinkColumn);
    }
}

TEST_F(DataGenFileTest, VersionRulesAndOlderFiles)
{
    const QString path = DataGenSettingsPath("T");
    QDir().mkpath(DataGenFolder());
    TDataGenSettings settings;
    // Each case gives the file text, the expected result, and for column NAME the expected rule
    // and NULL ratio. A rule of -1 means NAME must stay untouched.
    struct Case
    {
        const char *xml;
        TDataGenLoad result;
        int rule; // of column NAME
        int nullPar;
    } cases[] = {
        {R"x(<DVDOC DVDOC-VERSION="3"><DATAGEN MODE="1"><COL0 NAME="NAME" SETTYPE="4"/></DATAGEN></DVDOC>)x",
         TDataGenLoad::Refused, -1, 0},
        {R"x(<DVDOC><DATAGEN><COL0 NAME="NAME" SETTYPE="4"/></DATAGEN></DVDOC>)x", TDataGenLoad::Refused, -1, 0},
        {R"x(<OTHER DVDOC-VERSION="2"/>)x", TDataGenLoad::Refused, -1, 0},
        {"not xml <", TDataGenLoad::Unreadable, -1, 0},
        // Version 1 names the elements after their columns.
        {R"x(<DVDOC DVDOC-VERSION="1"><DATAGEN><NAME SETTYPE="6" VARIABLE="a&#13;&#10;b&#13;&#10;"/></DATAGEN></DVDOC>)x",
         TDataGenLoad::Loaded, stPickList, 0},
        // A fixed value never keeps a NULL ratio; unknown columns are skipped.
        {R"x(<DVDOC DVDOC-VERSION="2"><DATAGEN><COL0 NAME="GONE" SETTYPE="3"/><COL1 NAME="NAME" SETTYPE="7" NULLPAR="30" VARIABLE="getdate()"/></DATAGEN></DVDOC>)x",
         TDataGenLoad::Loaded, stFixed, 0},
        {R"x(<DVDOC DVDOC-VERSION="2"><DATAGEN><COL0 NAME="NAME" SETTYPE="x" NULLPAR="30" STRFULL="true" FLGPREFIX="1"/></DATAGEN></DVDOC>)x",
         TDataGenLoad::Loaded, stNone, 30},
    };
    for (const Case &k : cases) {
        Write(path, k.xml);
        TColParamsList columns = ThreeColumns();
        // 99 is a sentinel that survives only when the load wrote nothing to NAME. That holds for
        // version 3, no version, a root other than DVDOC, and text that is not XML.
        columns[1].SetType = 99; // untouched unless read
        EXPECT_EQ(LoadDataGenSettings(path, settings, columns), k.result) << k.xml;
        // A version-1 element named NAME maps to that column. SETTYPE 7 drops NULLPAR 30 to 0,
        // SETTYPE "x" gives stNone but keeps 30, and GONE matches no column.
        if (k.rule >= 0) {
            EXPECT_EQ(columns[1].SetType, k.rule) << k.xml;
            EXPECT_EQ(columns[1].NullPar, k.nullPar) << k.xml;
        } else {
            EXPECT_EQ(columns[1].SetType, 99) << k.xml;
        }
        // ID appears in no file, so it keeps stNone in every case.
        EXPECT_EQ(columns[0].SetType, stNone);
    }
    TColParamsList columns = ThreeColumns();
    // A version-1 VARIABLE broken by CR LF splits into lines, and the trailing break adds no empty
    // entry.
    Write(path, R"x(<DVDOC DVDOC-VERSION="1"><DATAGEN><NAME SETTYPE="6" VARIABLE="a&#13;&#10;b&#13;&#10;"/></DATAGEN></DVDOC>)x");
    LoadDataGenSettings(path, settings, columns);
    EXPECT_EQ(columns[1].Variable, (QStringList{"a", "b"}));
    // A file that does not exist gives Missing, not Unreadable.
    EXPECT_EQ(LoadDataGenSettings(DataGenSettingsPath("none"), settings, columns), TDataGenLoad::Missing);
}

TEST_F(DataGenFileTest, WordFilesAreListedAndRead)
{
    QDir().mkpath(DataGenFolder());
    Write(DataGenFolder() + "姓.txt", "佐藤\n\n鈴木\n");
    Write(DataGenFolder() + "b.TXT", "x\r\ny");
    Write(DataGenFolder() + "c.prm", "<DVDOC/>");
    // Only .txt files are listed: the extension matches regardless of case and is dropped from the
    // name, and c.prm is left out.
    EXPECT_EQ(DataGenWordFiles(), (QStringList{"b", "姓"}));
    QStringList words;
    ASSERT_TRUE(ReadWordFile("姓", words));
    // A blank line inside the file is kept as an empty word; the final line break adds none.
    EXPECT_EQ(words, (QStringList{"佐藤", "", "鈴木"}));
    ASSERT_TRUE(ReadWordFile("b", words)); // "b.TXT", as the listing names it
    // CR LF breaks are split the same way as bare LF.
    EXPECT_EQ(words, (QStringList{"x", "y"}));
    words = {"kept"};
    // A missing file returns false and leaves the list as it was.
    EXPECT_FALSE(ReadWordFile("missing", words));
    EXPECT_EQ(words, QStringList{"kept"});
}

TEST_F(DataGenFileTest, ShippedWordFilesAreInstalledOnce)
{
    // The installed files include 都道府県 with one line for each of its 47 words.
    InstallDataGenWordFiles();
    const QStringList names = DataGenWordFiles();
    for (const char *name : {"姓", "名", "都道府県", "市区町村", "社名", "業種"})
        EXPECT_TRUE(names.contains(QString::fromUtf8(name))) << name;
    QStringList words;
    ASSERT_TRUE(ReadWordFile("都道府県", words));
    EXPECT_EQ(words.size(), 47);
    QFile::remove(DataGenFolder() + "姓.txt");
    // The second call finds the folder already there and copies nothing, so the removed file stays
    // gone.
    InstallDataGenWordFiles(); // the folder exists: the user's choice stays
    EXPECT_FALSE(DataGenWordFiles().contains("姓"));
}
