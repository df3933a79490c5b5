// The database definition window's scripts: CREATE DATABASE with its filegroups, options,
// default filegroup and owner; ALTER DATABASE for what differs from the snapshot of the last
// load; DROP DATABASE.
#include "fdb.h"

#include "mainwin/dvwaitcursor.h"
#include "mainwin/fobject.h"

#include "controls/dvcontrols.h"
#include "controls/dvgrid.h"
#include "core/dsqlserver.h"
#include "core/dvoptions.h"
#include "core/dvtext.h"
#include "platform/exceptions.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <climits>

namespace {

// Ends each batch. FullTextLines carries its own, so callers add none after it.
const QString Go = QStringLiteral("go");
// Must equal the kind text ReadFiles writes, since log rows are told apart only by comparing
// column 1 with it.
const QString LogKind = QStringLiteral("ログ");
const QString Primary = QStringLiteral("PRIMARY");

bool SameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool IsPrimary(const QString &group)
{
    return SameName(group.trimmed(), Primary);
}

// N'text' with inner quotes doubled.
QString Literal(const QString &text)
{
    return u'N' + QuoteLiteral(text);
}

[[noreturn]] void NotANumber(const QString &text)
{
    throw Exception(QStringLiteral("'%1' は正しい数値ではありません。").arg(text));
}

// Decimals are accepted here for sizes in MB such as "1.75". WholeNumberOf serves pages and
// percentages. Both throw on empty or non-numeric text.
double NumberOf(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok)
        NotANumber(text);
    return value;
}

qint64 WholeNumberOf(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok)
        NotANumber(text);
    return value;
}

// A collation is written as it stands, so only a name of letters, digits and underscores is
// taken.
QString CollationName(const QString &collation)
{
    // \w matches letters, digits and underscores, so spaces, quotes and brackets are refused. An
    // empty name fails the match too.
    static const QRegularExpression word(QStringLiteral("^\\w+$"));
    if (!word.match(collation).hasMatch())
        throw Exception(QStringLiteral("照合順序 '%1' は使用できません。").arg(collation));
    return collation;
}

// The filegroup as a statement names it: the primary one always bracketed.
QString GroupName(const QString &group)
{
    // Any case of primary is written as [PRIMARY]; other names go through BracketName.
    return IsPrimary(group) ? QStringLiteral("[PRIMARY]") : BracketName(group);
}

} // namespace

// --- Parts of the statements --------------------------------------------------------------------

namespace {

// ", SIZE = <MB × 1024>KB".
QString SizeText(const TdvStringGrid *grid, int row)
{
    // The size column is in MB. Worked: "1.75" gives 1792KB and "10" gives 10240KB.
    return QStringLiteral(", SIZE = ")
           + QString::number(NumberOf(grid->Cells(3, row)) * 1024, 'g', 15) + QStringLiteral("KB");
}

// ", MAXSIZE = <pages × 8>KB" or UNLIMITED; outside the primary filegroup and for log files
// the value is a 32-bit integer.
QString MaxSizeText(const TdvStringGrid *grid, int row)
{
    const QString maximum = grid->Cells(8, row).trimmed();
    if (maximum == QLatin1String("-1"))
        return QStringLiteral(", MAXSIZE = UNLIMITED");
    // Worked: 12800 pages give 102400KB. Only a data file in the primary filegroup keeps a larger
    // value; any other row is capped at INT_MAX.
    qint64 kb = WholeNumberOf(maximum) * 8;
    const bool primaryData = grid->Cells(1, row) != LogKind && IsPrimary(grid->Cells(2, row));
    if (!primaryData)
        kb = std::min<qint64>(kb, INT_MAX);
    return QStringLiteral(", MAXSIZE = ") + QString::number(kb) + QStringLiteral("KB");
}

// The growth: "0", a percentage or the pages as kilobytes.
QString GrowthText(const TdvStringGrid *grid, int row)
{
    // Worked: kind "2" with growth "10" gives "10%". Kind "1" with 1280 pages gives "10240KB".
    // Non-numeric growth throws.
    const QString growth = grid->Cells(6, row).trimmed();
    if (growth == QLatin1String("0"))
        return QStringLiteral("0");
    if (grid->Cells(7, row).trimmed() == QLatin1String("2"))
        return QString::number(WholeNumberOf(growth)) + u'%';
    return QString::number(WholeNumberOf(growth) * 8) + QStringLiteral("KB");
}

// The row's folder with its separator (written back into the grid).
QString FolderOf(TdvStringGrid *grid, int row)
{
    // Worked: "C:\data" becomes "C:\data\", and the grid cell is updated. Generating a script
    // therefore can change the file grid.
    QString folder = grid->Cells(4, row);
    if (!folder.endsWith(u'\\') && !folder.endsWith(u'/')) {
        folder += u'\\';
        grid->SetCells(4, row, folder);
    }
    return folder;
}

// Removes the comma that ends the last file clause.
void DropTrailingComma(QStringList &lines)
{
    // Only the last line is checked. FileSpec clauses end in ") ,", so the last clause of a
    // section loses its comma.
    if (!lines.isEmpty() && lines.last().endsWith(u','))
        lines.last().chop(1);
}

} // namespace

QString Tfrmdb::FileSpec(int row, bool primaryFile)
{
    const QString name = grdFile->Cells(0, row);
    const QString folder = FolderOf(grdFile, row);
    QString file = grdFile->Cells(5, row).trimmed();
    if (file.isEmpty())
        file = name
               + (grdFile->Cells(1, row) == LogKind ? QStringLiteral(".ldf")
                  : primaryFile                     ? QStringLiteral(".mdf")
                                                    : QStringLiteral(".ndf"));
    return QStringLiteral("( NAME = ") + Literal(name) + QStringLiteral(", FILENAME = ")
           + Literal(folder + file) + SizeText(grdFile, row) + MaxSizeText(grdFile, row)
           + QStringLiteral(", FILEGROWTH = ") + GrowthText(grdFile, row) + QStringLiteral(") ,");
}

// Covers only the seven boxes listed. Any other box gives empty text, which would leave a bare
// ALTER DATABASE line, so page verify, read-only and full-text have their own methods.
QString Tfrmdb::OptionClause(const TdvCheckBox *box) const
{
    const struct
    {
        const TdvCheckBox *box;
        const char *keyword;
    } options[] = {{chkAnsiNull, "ANSI_NULL_DEFAULT"},        {chkAutoClose, "AUTO_CLOSE"},
                   {chkAutoCreate, "AUTO_CREATE_STATISTICS"}, {chkAutoShrink, "AUTO_SHRINK"},
                   {chkAutoUpdate, "AUTO_UPDATE_STATISTICS"}, {chkQuote, "QUOTED_IDENTIFIER"},
                   {chkTrigger, "RECURSIVE_TRIGGERS"}};
    for (const auto &option : options)
        if (option.box == box)
            return QStringLiteral(" SET ") + QString::fromLatin1(option.keyword)
                   + (box->isChecked() ? QStringLiteral(" ON") : QStringLiteral(" OFF"));
    return QString();
}

QString Tfrmdb::ReadOnlyClause() const
{
    return chkReadOnly->isChecked() ? QStringLiteral(" SET  READ_ONLY ")
                                    : QStringLiteral(" SET  READ_WRITE");
}

QString Tfrmdb::RecoveryClause() const
{
    // The index order matches ReadOptions: 0 full, 1 bulk-logged, 2 simple. Any other index writes
    // FULL.
    switch (cmbBkMode->currentIndex()) {
    case 1:
        return QStringLiteral(" SET RECOVERY BULK_LOGGED");
    case 2:
        return QStringLiteral(" SET RECOVERY SIMPLE");
    default:
        return QStringLiteral(" SET RECOVERY FULL");
    }
}

QString Tfrmdb::AccessClause() const
{
    // An unchecked box always means MULTI_USER, whatever the radio buttons hold. When checked,
    // anything but radbtnsingle gives RESTRICTED_USER.
    if (!ChkAccess->isChecked())
        return QStringLiteral(" SET  MULTI_USER");
    return radbtnsingle->isChecked() ? QStringLiteral(" SET  SINGLE_USER")
                                     : QStringLiteral(" SET  RESTRICTED_USER");
}

QString Tfrmdb::PageVerifyClause() const
{
    if (chkPageVerify->isChecked())
        return QStringLiteral(" SET  TORN_PAGE_DETECTION ON");
    // The checked box always writes TORN_PAGE_DETECTION ON. Unchecked, servers with ServerVersion
    // below 9 get TORN_PAGE_DETECTION OFF and others get PAGE_VERIFY NONE.
    return ServerVersion < 9 ? QStringLiteral(" SET TORN_PAGE_DETECTION OFF")
                             : QStringLiteral(" SET PAGE_VERIFY NONE");
}

QStringList Tfrmdb::FullTextLines() const
{
    // The IF makes the enable or disable run only where FULLTEXTSERVICEPROPERTY reports full-text
    // installed.
    return {QStringLiteral("IF (1 = FULLTEXTSERVICEPROPERTY('IsFullTextInstalled'))"),
            QStringLiteral("begin"),
            QStringLiteral("EXEC ") + BracketName(DatabaseName())
                + QStringLiteral(".[dbo].[sp_fulltext_database] @action = ")
                + (chkFullTextIndex->isChecked() ? QStringLiteral("'enable'")
                                                 : QStringLiteral("'disable'")),
            QStringLiteral("end"), Go};
}

QString Tfrmdb::CompatibilityLine() const
{
    return QStringLiteral("EXEC dbo.sp_dbcmptlevel @dbname=") + Literal(DatabaseName())
           + QStringLiteral(", @new_cmptlevel=") + QString::number(CompatibilityLevel());
}

// Reads the group's current read-only bit from the server through the browser, so a browser is
// required. "1" or "true" gives true; no row gives empty text and false.
bool Tfrmdb::ProbeReadOnly(const QString &group)
{
    TfrmObject *browser = Browser();
    TdvSQLQuery *query = browser->OpenQuery(
        QStringLiteral("SELECT convert(bit, (status & 0x08)) FROM ") + BracketName(DatabaseName())
        + QStringLiteral(".dbo.sysfilegroups WHERE groupname=") + Literal(group));
    QString value = query->eof() ? QString() : query->field(0).asString().trimmed();
    query->close();
    return value == QLatin1String("1")
           || value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// --- CREATE -------------------------------------------------------------------------------------

void Tfrmdb::MakeCreateScript(QStringList &lines)
{
    // Builds the whole script in a local list and appends it only at the end, so a throw from
    // NumberOf, WholeNumberOf or CollationName leaves lines untouched.
    TWaitCursor wait;
    const QString db = BracketName(DatabaseName());
    const QString alter = QStringLiteral("ALTER DATABASE ") + db;
    QStringList script;
    // The file rows: every named row above the empty last one.
    QList<int> rows;
    for (int row = 1; row < grdFile->RowCount(); ++row)
        if (!grdFile->IsCellEmpty(0, row))
            rows << row;
    const auto isLog = [this](int row) {
        return grdFile->Cells(1, row) == LogKind;
    };

    // 1., 2. The primary filegroup.
    script << QStringLiteral("CREATE DATABASE ") + db + QStringLiteral(" ON  PRIMARY ");
    // Only the first primary data row takes .mdf when its file name is blank; later primary rows
    // take .ndf.
    bool firstPrimary = true;
    for (int row : rows)
        if (!isLog(row) && IsPrimary(grdFile->Cells(2, row))) {
            script << FileSpec(row, firstPrimary);
            firstPrimary = false;
        }
    // 3. The other filegroups of the data files, each once, in name order.
    QStringList groups;
    // Group names are collected case-insensitively, keeping the first spelling. Worked: rows in
    // "b", "A", "a" give "b", "A", sorted to "A", "b". Log rows, PRIMARY and blank groups are left
    // out.
    for (int row : rows) {
        const QString group = grdFile->Cells(2, row).trimmed();
        if (isLog(row) || IsPrimary(group) || group.isEmpty())
            continue;
        if (std::none_of(groups.cbegin(), groups.cend(),
                         [&](const QString &g) { return SameName(g, group); }))
            groups << group;
    }
    std::sort(groups.begin(), groups.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    for (const QString &group : groups) {
        // Each group's data files follow its FILEGROUP keyword. Rows whose group differs only in
        // case land under the same group.
        script << QStringLiteral(" FILEGROUP ") + BracketName(group);
        for (int row : rows)
            if (!isLog(row) && SameName(grdFile->Cells(2, row).trimmed(), group))
                script << FileSpec(row, false);
    }
    // 4., 5. The log files.
    DropTrailingComma(script);
    QList<int> logs;
    for (int row : rows)
        if (isLog(row))
            logs << row;
    // With no log rows, no LOG ON section is written.
    if (!logs.isEmpty()) {
        script << QStringLiteral(" LOG ON");
        for (int row : logs)
            script << FileSpec(row, false);
        DropTrailingComma(script);
    }
    // 6., 7. The collation whenever one is known.
    const QString collation = cmbSyogo->Text().trimmed();
    // The collation appears only when the combo has text. CollationName throws on anything but
    // word characters, because the name goes into the script unquoted.
    if (!collation.isEmpty())
        script << QStringLiteral(" COLLATE ") + CollationName(collation);
    script << Go;

    // 8. Filegroups without files; the default filegroup.
    QString defaultGroup;
    // The first checked default row wins. A group that no named file row uses, log rows included,
    // gets ADD FILEGROUP, since CREATE DATABASE declares only groups that hold files.
    for (int row = 1; row < grdFileGroup->RowCount(); ++row) {
        const QString group = grdFileGroup->Cells(0, row).trimmed();
        if (group.isEmpty())
            continue;
        if (grdFileGroup->GetChecked(3, row) && defaultGroup.isEmpty())
            defaultGroup = group;
        const bool used = std::any_of(rows.cbegin(), rows.cend(), [&](int r) {
            return SameName(grdFile->Cells(2, r).trimmed(), group);
        });
        if (!used)
            script << alter + QStringLiteral(" ADD FILEGROUP ") + BracketName(group) << Go;
    }
    // With no default checked, PRIMARY is the default.
    if (defaultGroup.isEmpty())
        defaultGroup = Primary;

    // 9. to 11. Level, full-text and every option.
    script << CompatibilityLine() << Go;
    script << FullTextLines();
    for (const TdvCheckBox *box : {chkAnsiNull, chkAutoClose, chkAutoCreate, chkAutoShrink,
                                   chkAutoUpdate, chkQuote, chkTrigger})
        script << alter + OptionClause(box) << Go;
    script << alter + ReadOnlyClause() << Go;
    script << alter + RecoveryClause() << Go;
    script << alter + AccessClause() << Go;
    script << alter + PageVerifyClause() << Go;

    // 12., 13. The default filegroup, set in the new database.
    script << QStringLiteral("USE ") + db << Go;
    // Runs after USE, so sysfilegroups is the new database's. The default is set only when that
    // group is not already flagged. A primary default is looked up as 'PRIMARY' whatever its case
    // in the grid.
    script << QStringLiteral("IF NOT EXISTS (SELECT groupname FROM dbo.sysfilegroups WHERE "
                             "(status & 0x10) != 0 AND groupname = ")
                  + Literal(IsPrimary(defaultGroup) ? Primary : defaultGroup) + QStringLiteral(") ")
                  + alter + QStringLiteral(" MODIFY FILEGROUP ") + GroupName(defaultGroup)
                  + QStringLiteral(" DEFAULT")
           << Go;
    // 14. Read-only filegroups that hold files.
    for (const QString &group : groups)
        for (int row = 1; row < grdFileGroup->RowCount(); ++row)
            if (SameName(grdFileGroup->Cells(0, row).trimmed(), group)
                && grdFileGroup->GetChecked(2, row)) {
                // Only groups in the sorted data-file list are marked, so PRIMARY and groups
                // without files are never made read-only here. The break stops at the first
                // matching grid row.
                script << alter + QStringLiteral(" MODIFY FILEGROUP ") + BracketName(group)
                              + QStringLiteral(" READONLY")
                       << Go;
                break;
            }
    // 15., 16. The owner, whenever it is not the login that creates the database.
    const QString owner = cmbUser->Text();
    // Without a browser the login is empty, so any non-empty owner gets sp_changedbowner.
    const QString login = Browser() ? Browser()->DataModule->GetUserName() : QString();
    if (!owner.trimmed().isEmpty() && !SameName(owner.trimmed(), login.trimmed()))
        script << QStringLiteral("EXEC dbo.sp_changedbowner @loginame = ") + Literal(owner)
                      + QStringLiteral(", @map = false ")
               << Go;
    // Kept as the owner that LoadDefinition shows once the database exists.
    OwnerName = owner;
    lines << script;
}

// --- ALTER --------------------------------------------------------------------------------------

void Tfrmdb::MakeAlterScript(QStringList &lines)
{
    // Writes statements only for what differs from the snapshot that TakeSnapshot saved, building
    // in a local list that is appended at the end.
    TWaitCursor wait;
    const QString name = DatabaseName();
    const QString db = BracketName(name);
    const QString alter = QStringLiteral("ALTER DATABASE ") + db;
    QStringList script;
    // The connection's database: master, or the database itself after a USE of it.
    bool inMaster = true;
    // master() and database() add a USE only when the context switches. The script is assumed to
    // start in master. Worked: ADD FILEGROUP adds no USE, REMOVE FILE then adds USE [db], and a
    // later option adds USE [master]. REMOVE statements run inside the database; all others run
    // from master.
    const auto master = [&] {
        if (!inMaster)
            script << QStringLiteral("USE [master]") << Go;
        inMaster = true;
    };
    const auto database = [&] {
        if (inMaster)
            script << QStringLiteral("USE ") + db << Go;
        inMaster = false;
    };

    // 1. Collation, full-text, level.
    if (cmbSyogo->IsChanged() || chkFullTextIndex->IsChanged() || cmbGokan->IsChanged()) {
        // This block writes its USE explicitly even though inMaster starts true.
        script << QStringLiteral("USE [master]") << Go;
        inMaster = true;
        if (cmbSyogo->IsChanged())
            script << alter + QStringLiteral(" COLLATE ")
                          + CollationName(cmbSyogo->Text().trimmed())
                   << Go;
        if (chkFullTextIndex->IsChanged())
            script << FullTextLines();
        if (cmbGokan->IsChanged())
            script << CompatibilityLine() << Go;
    }

    // The loaded rows (the snapshot), named rows only.
    const auto snapshotRows = [](const TdvStringGrid *grid) {
        QList<int> rows;
        // Stops at the first original row with an empty name, so only the contiguous loaded rows
        // from row 1 count.
        for (int row = 1; !grid->GetOriginalCell(0, row).trimmed().isEmpty(); ++row)
            rows << row;
        return rows;
    };
    const QList<int> loadedFiles = snapshotRows(grdFile);
    const auto fileKey = [](const QString &folder, const QString &file) {
        // Files are matched by folder and file name, lower-cased and joined by a control
        // character, so "a"+"bc" differs from "ab"+"c". A changed logical name on the same path
        // therefore reads as a rename, not as a new file.
        return folder.trimmed().toLower() + u'\x1f' + file.trimmed().toLower();
    };
    // Files removed together with their filegroup, so the deleted-files pass does not remove them
    // a second time.
    QSet<QString> removedFiles;

    // 2. Filegroups.
    if (grdFileGroup->IsModified()) {
        const QList<int> loadedGroups = snapshotRows(grdFileGroup);
        const auto loadedRow = [&](const QString &group) {
            for (int row : loadedGroups)
                if (SameName(grdFileGroup->GetOriginalCell(0, row).trimmed(), group))
                    return row;
            return -1;
        };
        for (int row = 1; row < grdFileGroup->RowCount(); ++row) {
            const QString group = grdFileGroup->Cells(0, row).trimmed();
            if (group.isEmpty())
                continue;
            const int loaded = loadedRow(group);
            // A non-empty count column marks a row loaded from the server; an empty one marks a
            // group added in the window. A counted row with no loaded match writes nothing.
            if (!grdFileGroup->IsCellEmpty(1, row) && loaded > 0) {
                const bool readOnly = grdFileGroup->GetChecked(2, row);
                const bool wasReadOnly
                    = grdFileGroup->GetOriginalCell(2, loaded) == QLatin1String("1");
                // Read-only changes to PRIMARY are not scripted. ProbeReadOnly suppresses a change
                // the server already has.
                if (readOnly != wasReadOnly && !IsPrimary(group)) {
                    const bool isReadOnly = ProbeReadOnly(group);
                    if (readOnly != isReadOnly) {
                        master();
                        script << alter + QStringLiteral(" MODIFY FILEGROUP ") + BracketName(group)
                                      + (readOnly ? QStringLiteral(" READONLY")
                                                  : QStringLiteral(" READWRITE"))
                               << Go;
                    }
                }
                const bool isDefault = grdFileGroup->GetChecked(3, row);
                const bool wasDefault
                    = grdFileGroup->GetOriginalCell(3, loaded) == QLatin1String("1");
                // Only becoming the default is scripted; a group loses the default when another
                // one gains it.
                if (isDefault && !wasDefault) {
                    master();
                    script << alter + QStringLiteral(" MODIFY FILEGROUP ") + GroupName(group)
                                  + QStringLiteral(" DEFAULT")
                           << Go;
                }
            } else if (grdFileGroup->IsCellEmpty(1, row)) {
                master();
                script << alter + QStringLiteral(" ADD FILEGROUP ") + BracketName(group) << Go;
            }
        }
        // Deleted filegroups go with the files the server has in them.
        for (int loaded : loadedGroups) {
            const QString group = grdFileGroup->GetOriginalCell(0, loaded).trimmed();
            bool kept = false;
            for (int row = 1; row < grdFileGroup->RowCount() && !kept; ++row)
                kept = SameName(grdFileGroup->Cells(0, row).trimmed(), group);
            if (kept)
                continue;
            database();
            for (int file : loadedFiles)
                if (SameName(grdFile->GetOriginalCell(2, file).trimmed(), group)) {
                    script << alter + QStringLiteral("  REMOVE FILE ")
                                  + BracketName(grdFile->GetOriginalCell(0, file).trimmed())
                           << Go;
                    removedFiles << fileKey(grdFile->GetOriginalCell(4, file),
                                            grdFile->GetOriginalCell(5, file));
                }
            script << alter + QStringLiteral("  REMOVE FILEGROUP ") + BracketName(group) << Go;
        }
    }

    // 3. Files.
    if (grdFile->IsModified()) {
        const auto loadedRow = [&](int row) {
            const QString key = fileKey(grdFile->Cells(4, row), grdFile->Cells(5, row));
            for (int loaded : loadedFiles)
                if (fileKey(grdFile->GetOriginalCell(4, loaded),
                            grdFile->GetOriginalCell(5, loaded))
                    == key)
                    return loaded;
            return -1;
        };
        for (int row = 1; row < grdFile->RowCount(); ++row) {
            const QString logical = grdFile->Cells(0, row);
            if (logical.trimmed().isEmpty())
                continue;
            const bool log = grdFile->Cells(1, row) == LogKind;
            // A filled file-name column marks an existing file; an empty one marks a new file to
            // add.
            if (!grdFile->IsCellEmpty(5, row)) {
                const int loaded = loadedRow(row);
                // A filled path that matches no loaded file writes nothing.
                if (loaded < 0)
                    continue;
                const QString former = grdFile->GetOriginalCell(0, loaded);
                // The logical name is compared exactly, so a change of case alone is also written
                // as a rename.
                if (logical != former) {
                    master();
                    script << alter + QStringLiteral(" MODIFY FILE (NAME=") + Literal(former)
                                  + QStringLiteral(", NEWNAME=") + Literal(logical) + u')'
                           << Go;
                }
                const auto differs = [&](int col) {
                    return grdFile->Cells(col, row).trimmed()
                           != grdFile->GetOriginalCell(col, loaded).trimmed();
                };
                // Only the parts that changed go into MODIFY FILE. Worked: the size alone going
                // from "1" to "2" gives "... NAME = N'x', SIZE = 2048KB)".
                if (differs(3) || differs(8) || differs(7) || differs(6)) {
                    QString statement = alter + QStringLiteral(" MODIFY ")
                                        + QStringLiteral("FILE  ( NAME = ") + Literal(logical);
                    if (differs(3))
                        statement += SizeText(grdFile, row);
                    if (differs(8))
                        statement += MaxSizeText(grdFile, row);
                    // A change of the growth kind alone is a new growth as well.
                    if (differs(6) || differs(7))
                        statement += QStringLiteral(", FILEGROWTH = ") + GrowthText(grdFile, row);
                    master();
                    script << statement + u')' << Go;
                }
            } else {
                // For a new file the physical name is always the folder plus the logical name plus
                // .ldf or .ndf. The grid folder gains its separator. Log files take no TO
                // FILEGROUP.
                const QString folder = FolderOf(grdFile, row);
                QString statement
                    = log ? alter + QStringLiteral(" ADD ") + QStringLiteral("LOG FILE ( NAME = ")
                                + Literal(logical) + QStringLiteral(", FILENAME = ")
                                + Literal(folder + logical + QStringLiteral(".ldf"))
                          : alter + QStringLiteral(" ADD ") + QStringLiteral("FILE  ( NAME = ")
                                + Literal(logical) + QStringLiteral(", FILENAME = ")
                                + Literal(folder + logical + QStringLiteral(".ndf"));
                statement += SizeText(grdFile, row) + MaxSizeText(grdFile, row)
                             + QStringLiteral(", FILEGROWTH = ") + GrowthText(grdFile, row);
                statement += log ? QStringLiteral(")")
                                 : QStringLiteral(") TO FILEGROUP ")
                                       + GroupName(grdFile->Cells(2, row).trimmed());
                master();
                script << statement << Go;
            }
        }
        // Deleted files.
        for (int loaded : loadedFiles) {
            const QString key
                = fileKey(grdFile->GetOriginalCell(4, loaded), grdFile->GetOriginalCell(5, loaded));
            // Skips files already removed along with their filegroup.
            if (removedFiles.contains(key))
                continue;
            bool kept = false;
            // A loaded file counts as kept only if some row with a filled file name has the same
            // path.
            for (int row = 1; row < grdFile->RowCount() && !kept; ++row)
                kept = !grdFile->IsCellEmpty(5, row)
                       && fileKey(grdFile->Cells(4, row), grdFile->Cells(5, row)) == key;
            if (kept)
                continue;
            database();
            script << alter + QStringLiteral("  REMOVE FILE ")
                          + BracketName(grdFile->GetOriginalCell(0, loaded).trimmed())
                   << Go;
        }
    }

    // 4. Options; a change of the access choice alone runs with the statement after it.
    if (chkAnsiNull->IsChanged() || chkAutoClose->IsChanged() || chkAutoCreate->IsChanged()
        || chkAutoShrink->IsChanged() || chkAutoUpdate->IsChanged() || chkQuote->IsChanged()
        || chkTrigger->IsChanged() || cmbBkMode->IsChanged() || ChkAccess->IsChanged()
        || radbtndbowner->IsChanged() || radbtnsingle->IsChanged() || chkPageVerify->IsChanged()) {
        for (const TdvCheckBox *box : {chkAnsiNull, chkAutoClose, chkAutoCreate, chkAutoShrink,
                                       chkAutoUpdate, chkQuote, chkTrigger})
            if (box->IsChanged()) {
                master();
                script << alter + OptionClause(box) << Go;
            }
        if (cmbBkMode->IsChanged()) {
            master();
            script << alter + RecoveryClause() << Go;
        }
        // A change of the box writes the full access clause, including the radio choice. A radio
        // change alone counts only while the box is checked.
        if (ChkAccess->IsChanged()) {
            master();
            script << alter + AccessClause() << Go;
        } else if (ChkAccess->isChecked()
                   && (radbtndbowner->IsChanged() || radbtnsingle->IsChanged())) {
            master();
            script << alter + AccessClause();
        }
        if (chkPageVerify->IsChanged()) {
            master();
            script << alter + PageVerifyClause() << Go;
        }
    }
    // 5. The read-only state comes last.
    if (chkReadOnly->IsChanged()) {
        // After every other option, so the earlier ALTER statements do not meet a database that is
        // already read-only.
        master();
        script << alter + ReadOnlyClause() << Go;
    }
    lines << script;
}

// --- DROP ---------------------------------------------------------------------------------------

void Tfrmdb::MakeDropScript(QStringList &lines)
{
    TWaitCursor wait;
    // USE master is skipped in script mode when ScriptOption.Database is 2 or 3, and whenever
    // there is no browser.
    if (!(ScriptMode && (ScriptOption.Database == 2 || ScriptOption.Database == 3)) && Browser())
        lines << Browser()->UseDatabaseSQL(QStringLiteral("master")).trimmed() << Go;
    lines << QStringLiteral("DROP DATABASE ") + BracketName(DatabaseName()) << Go;
}
