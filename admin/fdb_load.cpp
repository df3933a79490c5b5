// The database definition window: its catalog queries, the load of a database's files,
// filegroups and options with the snapshot the ALTER script compares against, and the growth
// of a file row shown in and taken from the auto-extend controls.
#include "fdb.h"

#include "tables/rgrant.h"

#include "mainwin/dvwaitcursor.h"
#include "mainwin/fobject.h"

#include "controls/dvcontrols.h"
#include "controls/dvgrid.h"
#include "core/dsqlserver.h"
#include "core/dvmsgbox.h"
#include "platform/exceptions.h"

#include <QGroupBox>
#include <QTabWidget>

namespace {

const QString OptionSelect = QStringLiteral(
    "SELECT CAST(dtb.status & 1 AS bit) AS [AutoClose], "
    "CAST(dtb.status & 4194304 AS bit) AS [AutoShrink], "
    "CAST(DATABASEPROPERTYEX(dtb.name, 'IsFulltextEnabled') AS bit) AS [FulltextIndex], "
    "CAST(DATABASEPROPERTYEX(dtb.name, 'IsAnsiNullDefault') AS bit) AS [AnsiNullDefault], "
    "CAST(DATABASEPROPERTYEX(dtb.name, 'IsAnsiNullsEnabled') AS bit) AS [AnsiNullsEnabled], "
    "CAST(DATABASEPROPERTYEX(dtb.name, 'IsAnsiPaddingEnabled') AS bit) AS [AnsiPaddingEnabled], "
    "CAST(DATABASEPROPERTYEX(dtb.name, 'IsAnsiWarningsEnabled') AS bit) AS [AnsiWarningsEnabled], "
    "CAST(DATABASEPROPERTYEX(dtb.name, 'IsArithmeticAbortEnabled') AS bit) AS "
    "[ArithmeticAbortEnabled], "
    "CAST(DATABASEPROPERTYEX(dtb.name, 'IsAutoCreateStatistics') AS bit) AS "
    "[AutoCreateStatistics], "
    "CAST(DATABASEPROPERTYEX(dtb.name, 'IsAutoUpdateStatistics') AS bit) AS "
    "[AutoUpdateStatistics], "
    "CAST(DATABASEPROPERTYEX(dtb.name, 'IsCloseCursorsOnCommitEnabled') AS bit) AS "
    "[CloseCursorsOnCommitEnabled], "
    "CAST(DATABASEPROPERTYEX(dtb.name, 'IsNullConcat') AS bit) AS [ConcatenateNullYieldsNull], "
    "CAST(DATABASEPROPERTYEX(dtb.name, 'IsNumericRoundAbortEnabled') AS bit) AS "
    "[NumericRoundAbortEnabled], "
    "CAST(DATABASEPROPERTYEX(dtb.name, 'IsQuotedIdentifiersEnabled') AS bit) AS "
    "[QuotedIdentifiersEnabled], "
    "CAST(DATABASEPROPERTY(dtb.name, 'IsReadOnly') AS bit) AS [ReadOnly], "
    "CAST(DATABASEPROPERTYEX(dtb.name, 'IsRecursiveTriggersEnabled') AS bit) AS "
    "[RecursiveTriggersEnabled], "
    "CAST(DATABASEPROPERTYEX(dtb.name, 'IsLocalCursorsDefault') AS bit) AS [LocalCursorsDefault], "
    "CASE WHEN 1=DATABASEPROPERTYEX(dtb.name, 'IsTornPageDetectionEnabled') THEN 1 ELSE 0 END "
    "AS [PageVerify], "
    "CASE DATABASEPROPERTYEX(dtb.name, 'Recovery') WHEN 'SIMPLE' THEN 3 WHEN 'BULK_LOGGED' THEN 2 "
    "ELSE /*FULL*/ 1 END AS [RecoveryModel], "
    "CASE CONVERT(sysname,DATABASEPROPERTYEX(dtb.name, 'UserAccess')) WHEN 'SINGLE_USER' THEN 1 "
    "WHEN 'RESTRICTED_USER' THEN 2 ELSE /*MULTI_USER*/ 0 END AS [UserAccess], "
    "[cmptlevel] FROM master.dbo.sysdatabases AS dtb WHERE (dtb.name = :dbname)");

// Pages of 8 KB as megabytes: "1", "1.75".
QString PagesToMB(qint64 pages)
{
    // Worked: 128 pages give 128 × 8 / 1024 = 1 and 224 pages give 1.75. The 'g' format with 15
    // digits drops trailing zeros, so whole megabytes show without a decimal point.
    return QString::number(double(pages) * 8.0 / 1024.0, 'g', 15);
}

// A bit or number column as the check state it stands for.
bool IsTrue(const QString &text)
{
    // " TRUE " and any whole number other than zero give true. "false", "0", empty text and text
    // such as "yes" that is no integer give false.
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    bool ok = false;
    const long long value = t.toLongLong(&ok);
    return ok && value != 0;
}

// The folder part of a file path with its last separator, and the file name.
void SplitPath(const QString &path, QString &folder, QString &file)
{
    // Both separators are searched and the later one wins. Worked: "C:\data\a.mdf" gives cut 7,
    // folder "C:\data\" and file "a.mdf". With no separator, cut is -1, the folder is empty and
    // the whole path is the file.
    const int cut = int(qMax(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/')));
    folder = path.left(cut + 1);
    file = path.mid(cut + 1).trimmed();
}

// Megabytes as 8-KB pages; a text that is no whole number stands for 1 MB.
QString MBToPages(const QString &text)
{
    bool ok = false;
    // Worked: "10" gives 10 × 1024 / 8 = 1280 pages. "1.5" or empty text fails toLongLong and
    // counts as 1 MB, which gives 128 pages.
    qint64 mb = text.trimmed().toLongLong(&ok);
    if (!ok)
        mb = 1;
    return QString::number(mb * 1024 / 8);
}

} // namespace

// The file and filegroup queries read sysfiles and sysfilegroups without a database name, so they
// are prefixed with the browser's USE text for this database. Without a browser the prefix is
// empty. The collation and option queries name master explicitly and take the database as a
// parameter. Each query is closed before its SQL is replaced.
void Tfrmdb::PrepareQueries()
{
    TfrmObject *browser = Browser();
    const QString use = browser ? browser->UseDatabaseSQL(DatabaseName()) : QString();
    qrySyogo->close();
    qrySyogo->setSQL(QStringLiteral("select DATABASEPROPERTYEX(name, N'collation')   from "
                                    "master.dbo.sysdatabases where name = :NAME"));
    qryDataFile->close();
    qryDataFile->setParamCheck(false);
    qryDataFile->setSQL(
        use
        + QStringLiteral("select fileid, filegroup_name(groupid) group_name, size, maxsize, "
                         "growth, case when (status & 0x100000) <> 0 then 2 else 1 end "
                         "persentgrowth, name, filename, fileproperty(name, 'IsLogFile') "
                         "filekind from sysfiles"));
    qryfilegroup->close();
    qryfilegroup->setParamCheck(false);
    qryfilegroup->setSQL(
        use
        + QStringLiteral(
            "select gp.groupid, gp.groupname, filegroupproperty(filegroup_name(gp.groupid), "
            "'IsDefault') def, filegroupproperty(filegroup_name(gp.groupid), 'IsReadOnly') "
            "readonly, fl.cnt from sysfilegroups gp left outer join (select groupid, count(*) "
            "cnt from sysfiles group by groupid) fl on gp.groupid = fl.groupid order by "
            "gp.groupid"));
    qryOption->close();
    qryOption->setSQL(OptionSelect);
}

// Reads an existing database into the controls and grids, then saves the snapshot that
// MakeAlterScript compares against. For a new database nothing is read, and the snapshot holds the
// blank form.
void Tfrmdb::LoadDefinition(bool drop)
{
    TWaitCursor wait;
    // The previous flag is kept, so a nested load restores it instead of clearing it.
    const bool loading = m_loading;
    m_loading = true;
    // Also after a failure: the window is left unchanged and its filegroup count holds.
    struct Finish
    {
        Tfrmdb *form;
        bool loading;
        ~Finish()
        {
            form->SetChanged(false);
            form->m_loading = loading;
            // The grid has a header row and one trailing empty row, so the loaded count is
            // RowCount minus 2. Worked: three groups fill rows 1 to 3, row 4 is empty, RowCount is
            // 5 and the count is 3.
            form->LoadedGroups = form->grdFileGroup->RowCount() - 2;
            form->actCompileUpdate();
        }
    } finish{this, loading};

    PrepareQueries();
    if (!IsNew()) {
        // The owner of an existing database is shown, not edited.
        pnlUser->setEnabled(false);
        cmbUser->SetText(OwnerName);
        qrySyogo->close();
        qrySyogo->paramByName(QStringLiteral("NAME")).setAsString(DatabaseName());
        qrySyogo->open();
        // A database that is not found by name ends the load with EAbort. In script mode no
        // message box is shown, and the Finish guard still resets the state.
        if (qrySyogo->eof()) {
            qrySyogo->close();
            if (!ScriptMode)
                ShowMessageBox(QStringLiteral("定義情報を読み込めませんでした。"), MB_ICONERROR);
            throw EAbort();
        }
        const QString collation = qrySyogo->field(0).asString().trimmed();
        qrySyogo->close();
        // The collation is matched case-insensitively. If nothing matches, index stays -1 and qMax
        // selects the first entry.
        int index = -1;
        for (int i = 0; i < cmbSyogo->count() && index < 0; ++i)
            if (cmbSyogo->itemText(i).compare(collation, Qt::CaseInsensitive) == 0)
                index = i;
        cmbSyogo->setCurrentIndex(qMax(0, index));
        // All three reads finish before TakeSnapshot, so the snapshot holds the server's values
        // rather than the form's previous ones.
        ReadFiles();
        ReadFileGroups();
        ReadOptions();
    }
    TakeSnapshot();
    // The source is built only when its tab is showing or in script mode. Grants load only on
    // their tab and never in script mode.
    if (pagObject->currentWidget() == tabSource || ScriptMode)
        FillSource(drop);
    if (pagObject->currentWidget() == tabGrant && !ScriptMode)
        LoadGrantsLocked();
}

// Fills one grid row per sysfiles row, starting at row 1. The columns are: logical name, kind,
// filegroup, size in MB, folder, file name, and then growth, growth kind and maximum size as raw
// server text. ShowGrowth and the script helpers interpret those raw values later.
void Tfrmdb::ReadFiles()
{
    grdFile->Clear();
    qryDataFile->close();
    qryDataFile->open();
    int row = 1;
    while (!qryDataFile->eof()) {
        grdFile->SetRowCount(row + 1);
        QString folder;
        QString file;
        SplitPath(qryDataFile->fieldByName(QStringLiteral("filename")).asString().trimmed(), folder,
                  file);
        const QString group = qryDataFile->fieldByName(QStringLiteral("group_name")).asString();
        // Any non-zero IsLogFile marks a log row. Log files have no filegroup, so their group cell
        // gets the not-applicable text.
        const bool log = qryDataFile->fieldByName(QStringLiteral("filekind")).asInteger() != 0;
        grdFile->SetRows(
            row, {qryDataFile->fieldByName(QStringLiteral("name")).asString().trimmed(),
                  log ? QStringLiteral("ログ") : QStringLiteral("データ"),
                  group.trimmed().isEmpty() ? QStringLiteral("適用なし") : group.trimmed(),
                  PagesToMB(qryDataFile->fieldByName(QStringLiteral("size")).asInt64()), folder,
                  file, qryDataFile->fieldByName(QStringLiteral("growth")).asString().trimmed(),
                  qryDataFile->fieldByName(QStringLiteral("persentgrowth")).asString().trimmed(),
                  qryDataFile->fieldByName(QStringLiteral("maxsize")).asString().trimmed()});
        ++row;
        qryDataFile->next();
    }
    qryDataFile->close();
    // A trailing empty row always follows the last file. The script code stops at, or skips, rows
    // with an empty name.
    grdFile->SetRowCount(row + 1);
    grdFile->SetRows(row, {});
    // The select handler is called directly, so the growth controls show the first file row.
    grdFile->FocusCell(0, 1);
    grdFileSelectCell(grdFile->Col(), grdFile->Row());
}

void Tfrmdb::ReadFileGroups()
{
    grdFileGroup->Clear();
    qryfilegroup->close();
    qryfilegroup->open();
    int row = 1;
    while (!qryfilegroup->eof()) {
        grdFileGroup->SetRowCount(row + 1);
        // cnt comes from a left outer join, so a group without files reads null and is shown as
        // "0".
        const Field &count = qryfilegroup->fieldByName(QStringLiteral("cnt"));
        // The read-only and default columns hold "1" or empty text. MakeAlterScript compares the
        // original cells against "1".
        grdFileGroup->SetRows(
            row, {qryfilegroup->fieldByName(QStringLiteral("groupname")).asString().trimmed(),
                  count.isNull() ? QStringLiteral("0") : count.asString().trimmed(),
                  IsTrue(qryfilegroup->fieldByName(QStringLiteral("readonly")).asString())
                      ? QStringLiteral("1")
                      : QString(),
                  IsTrue(qryfilegroup->fieldByName(QStringLiteral("def")).asString())
                      ? QStringLiteral("1")
                      : QString()});
        ++row;
        qryfilegroup->next();
    }
    qryfilegroup->close();
    grdFileGroup->SetRowCount(row + 1);
    grdFileGroup->SetRows(row, {});
    grdFileGroup->FocusCell(0, 1);
    grdFileGroupSelectCell(grdFileGroup->Col(), grdFileGroup->Row());
}

void Tfrmdb::ReadOptions()
{
    qryOption->close();
    qryOption->paramByName(QStringLiteral("dbname")).setAsString(DatabaseName());
    qryOption->open();
    // When no option row is found, every option control keeps its previous state.
    if (qryOption->eof()) {
        qryOption->close();
        return;
    }
    const auto flag = [this](const char *name) {
        return IsTrue(qryOption->fieldByName(QString::fromLatin1(name)).asString());
    };
    // 0 leaves the access box unchecked and both radio buttons disabled. 1 checks radbtnsingle. 2
    // checks radbtndbowner, which AccessClause writes as RESTRICTED_USER.
    const int access = qryOption->fieldByName(QStringLiteral("UserAccess")).asInteger();
    ChkAccess->setChecked(access != 0);
    radbtndbowner->setEnabled(access != 0);
    radbtnsingle->setEnabled(access != 0);
    if (access == 1)
        radbtnsingle->setChecked(true);
    else if (access == 2)
        radbtndbowner->setChecked(true);
    chkReadOnly->setChecked(flag("ReadOnly"));
    const int recovery = qryOption->fieldByName(QStringLiteral("RecoveryModel")).asInteger();
    // Maps RecoveryModel 1, 2 and 3 to indexes 0, 1 and 2, the same order RecoveryClause reads
    // back.
    cmbBkMode->setCurrentIndex(recovery == 2 ? 1 : recovery == 3 ? 2 : 0);
    chkAnsiNull->setChecked(flag("AnsiNullDefault"));
    chkTrigger->setChecked(flag("RecursiveTriggersEnabled"));
    chkAutoUpdate->setChecked(flag("AutoUpdateStatistics"));
    chkPageVerify->setChecked(flag("PageVerify"));
    chkAutoClose->setChecked(flag("AutoClose"));
    chkAutoShrink->setChecked(flag("AutoShrink"));
    chkAutoCreate->setChecked(flag("AutoCreateStatistics"));
    chkQuote->setChecked(flag("QuotedIdentifiersEnabled"));
    chkFullTextIndex->setChecked(flag("FulltextIndex"));
    // A null level leaves the compatibility choice as it was.
    const Field &level = qryOption->fieldByName(QStringLiteral("cmptlevel"));
    if (!level.isNull())
        SelectCompatibilityLevel(level.asInteger());
    qryOption->close();
}

// Saves the value of each control whose IsChanged the ALTER script tests, and the original cells
// of both grids, which it reads through GetOriginalCell and IsModified.
void Tfrmdb::TakeSnapshot()
{
    cmbUser->SaveValue();
    cmbSyogo->SaveValue();
    chkFullTextIndex->SaveValue();
    chkAutoExt->SaveValue();
    ChkAccess->SaveValue();
    radbtndbowner->SaveValue();
    radbtnsingle->SaveValue();
    chkReadOnly->SaveValue();
    cmbBkMode->SaveValue();
    for (TdvCheckBox *box : {chkAnsiNull, chkTrigger, chkAutoUpdate, chkPageVerify, chkAutoShrink,
                             chkAutoCreate, chkAutoClose, chkQuote})
        box->SaveValue();
    cmbGokan->SaveValue();
    grdFile->SaveOriginal();
    grdFileGroup->SaveOriginal();
}

// --- Growth -------------------------------------------------------------------------------------

void Tfrmdb::ShowGrowth(int row)
{
    // Shows the growth columns of one file row in the auto-extend controls and keeps that row as
    // the one they show.
    m_growthRow = row;
    const QString growth = grdFile->Cells(6, row).trimmed();
    // Empty growth or "0" means no auto-extend: the box is cleared, the panel is disabled and all
    // three texts are emptied.
    const bool on = !growth.isEmpty() && growth != QLatin1String("0");
    chkAutoExt->setChecked(on);
    pnlAutoExt->setEnabled(on);
    if (!on) {
        txtPersentSize->clear();
        txtMbSize->clear();
        txtMaxsize->clear();
        return;
    }
    // Kind "1" means growth in pages, shown as MB (128 pages show "1"). Any other kind shows the
    // growth as a percentage, as it stands.
    if (grdFile->Cells(7, row).trimmed() == QLatin1String("1")) {
        rdoExtMB->setChecked(true);
        txtMbSize->setText(PagesToMB(growth.toLongLong()));
        txtPersentSize->clear();
    } else {
        rdoExtPercent->setChecked(true);
        txtPersentSize->setText(growth);
        txtMbSize->clear();
    }
    const QString maximum = grdFile->Cells(8, row).trimmed();
    // "-1" means unlimited. Any other value is pages shown as MB, so 12800 shows "100".
    if (maximum == QLatin1String("-1")) {
        rdoMaxUnlimited->setChecked(true);
        txtMaxsize->clear();
    } else {
        rdoMaxLimited->setChecked(true);
        txtMaxsize->setText(PagesToMB(maximum.toLongLong()));
    }
    SetGrowthEdits();
}

void Tfrmdb::SetGrowthEdits()
{
    txtPersentSize->setEnabled(rdoExtPercent->isChecked());
    txtMbSize->setEnabled(rdoExtMB->isChecked());
    txtMaxsize->setEnabled(rdoMaxLimited->isChecked());
}

// Writes the controls back into columns 6 to 8 in the raw form ReadFiles produces. Worked: a
// loaded growth of 1280 pages shows as 10 MB and is stored as "1280" again, so it still matches
// the original cell. Returns false for the header or for a row outside the grid. Otherwise it
// returns whether any of the three cells changed.
bool Tfrmdb::StoreGrowth(int row)
{
    if (row < 1 || row >= grdFile->RowCount())
        return false;
    QString growth;
    QString kind;
    QString maximum;
    if (chkAutoExt->isChecked()) {
        if (rdoExtPercent->isChecked()) {
            // A percentage is stored as typed, with no check that it is a number.
            growth = txtPersentSize->text();
            kind = QStringLiteral("2");
        } else {
            growth = MBToPages(txtMbSize->text());
            kind = QStringLiteral("1");
        }
        maximum = rdoMaxLimited->isChecked() ? MBToPages(txtMaxsize->text()) : QStringLiteral("-1");
    } else {
        // Auto-extend off stores growth "0", kind "1" and maximum "-1", which ShowGrowth reads
        // back as off.
        growth = QStringLiteral("0");
        kind = QStringLiteral("1");
        maximum = QStringLiteral("-1");
    }
    bool changed = false;
    for (const auto &[col, text] :
         {std::pair{6, growth}, std::pair{7, kind}, std::pair{8, maximum}}) {
        // Only cells that differ are written, so the result tells whether this row really changed.
        if (grdFile->Cells(col, row) != text) {
            grdFile->SetCells(col, row, text);
            changed = true;
        }
    }
    return changed;
}
