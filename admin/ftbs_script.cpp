// The filegroup and file window: the compile with its input checks, the CREATE script (ADD
// FILEGROUP, ADD FILE, ADD LOG FILE), the ALTER script (ADD FILE, MODIFY FILE), the REMOVE
// script of script mode and the delete command.
#include "ftbs.h"

#include "dvservertask.h"
#include "dvstorage.h"

#include "mainwin/dvwaitcursor.h"
#include "mainwin/fddlexec.h"
#include "mainwin/fobject.h"

#include "controls/dvcontrols.h"
#include "controls/dvgrid.h"
#include "controls/dvmemo.h"
#include "core/dsqlserver.h"
#include "core/dvmsgbox.h"
#include "core/dvoptions.h"
#include "core/dvscripttext.h"
#include "core/dvtext.h"
#include "platform/exceptions.h"

#include <QTabWidget>

namespace {

const QString DataKind = QStringLiteral("データ");
const QString LogKind = QStringLiteral("ログ");
const QString Unlimited = QStringLiteral("UNLIMITED");

// The largest log maximum that MAXSIZE may carry, in megabytes (2 TB).
constexpr double LogMaximumLimit = 2097152.0;

// Prefixes N to the quoted text to make a Unicode string literal; file names, paths, NAME and
// NEWNAME values all go through it.
QString Unicode(const QString &text)
{
    return u'N' + QuoteLiteral(text);
}

QString AlterDatabase(const QString &database)
{
    return QStringLiteral("ALTER DATABASE ") + BracketName(database);
}

} // namespace

// --- Compile -------------------------------------------------------------------------------------

void TfrmTBS::CheckRows()
{
    // refuse warns, moves the grid focus to the offending cell and throws EAbort, so the first bad
    // row ends the check and Compile builds no script.
    const auto refuse = [this](const QString &message, TFileColumn column, int row) {
        ShowMessageBox(message, MB_ICONWARNING);
        grdFile->setFocus();
        grdFile->FocusCell(Column(column), row);
        throw EAbort();
    };
    // anyRow is set only by rows that get past the blank-row skip; in file mode nothing is
    // skipped, so any data row sets it.
    bool anyRow = false;
    // Row 0 is the grid's header, so data rows start at 1.
    for (int row = 1; row < grdFile->RowCount(); ++row) {
        // In filegroup mode a row with all eight value columns blank is skipped. A row with any
        // value in it must then have a logical name.
        if (FileGroupMode()) {
            bool empty = true;
            for (TFileColumn column :
                 {fcName, fcPath, fcSize, fcGrowth, fcUnit, fcMax, fcUsed, fcUsage})
                empty = empty && Cell(column, row).trimmed().isEmpty();
            if (empty)
                continue;
            if (Cell(fcName, row).trimmed().isEmpty())
                refuse(QStringLiteral("データファイル名を指定して下さい。"), fcName, row);
        }
        anyRow = true;
        if (Cell(fcPath, row).trimmed().isEmpty())
            refuse(QStringLiteral("ファイルパスを指定して下さい。"), fcPath, row);
        // In single-file mode the kind is required. A row whose kind is exactly the data text also
        // needs a filegroup; a log row needs none.
        if (!FileGroupMode()) {
            if (Cell(fcKind, row).trimmed().isEmpty())
                refuse(QStringLiteral("種別を指定して下さい。"), fcKind, row);
            if (Cell(fcKind, row) == DataKind && Cell(fcGroup, row).trimmed().isEmpty())
                refuse(QStringLiteral("ファイルグループを指定して下さい。"), fcGroup, row);
        }
    }
    // With no filled row the user may still go on. In filegroup mode this yields a script that
    // only adds the filegroup. Any answer but Yes aborts.
    if (!anyRow
        && ShowMessageBox(QStringLiteral("データファイルの入力がありません。\r\n"
                                         "ファイルグループを新規作成しますか？"),
                          MB_ICONQUESTION | MB_YESNO)
               != IDYES)
        throw EAbort();
}

// Builds the script either from the source page's text or from the checked form, runs it on the
// form's database and, on success, saves the source and reloads.
void TfrmTBS::Compile(QObject *sender)
{
    Q_UNUSED(sender);
    TfrmObject *browser = Browser();
    if (!browser || !browser->DataModule)
        return;
    ExitActiveControl();
    // On the source page the typed text is split and run as it stands, and none of the form checks
    // apply.
    const bool sourcePage = pagObject->currentWidget() == tabSource;
    QStringList lines;
    if (sourcePage) {
        lines = SplitScriptLines({txtSource->text()});
    } else {
        if (txtName->IsEmpty())
            Refuse(QStringLiteral("名前を入力して下さい。"), txtName);
        // The name is checked before the rows, so an empty name is reported first.
        CheckRows();
        // A new object gets the CREATE script; a loaded one gets the ALTER script built from the
        // grid's changes.
        if (IsCreateMode())
            MakeCreateScript(lines);
        else
            MakeAlterScript(lines);
    }
    const auto reload = [this] { pagObjectChange(); };
    TdvSQLConnection *connection = browser->DataModule->Connection;
    // An exception restarts the auto transaction before it propagates. A false result returns at
    // once, so nothing is saved and the form stays new.
    try {
        if (!RunScript(lines, DatabaseName(), reload, true))
            return;
    } catch (...) {
        StartAutoTransaction(connection);
        throw;
    }
    StartAutoTransaction(connection);
    // After a run that succeeds, the form leaves new mode, so a later Compile goes through
    // MakeAlterScript.
    SaveSourceAfter(DatabaseName(), QString(), txtName->text());
    SetIsNew(false);
    reload();
}

// --- Scripts -------------------------------------------------------------------------------------

QString TfrmTBS::AddItems(int row) const
{
    // NAME comes from the row in filegroup mode and from the name box otherwise. Every clause ends
    // in ", " so that the chop at the end removes exactly the last separator.
    const QString name = FileGroupMode() ? Cell(fcName, row) : txtName->text();
    QString items = QStringLiteral("NAME = ") + Unicode(name) + QStringLiteral(", ")
                    + QStringLiteral("FILENAME = ") + Unicode(Cell(fcPath, row))
                    + QStringLiteral(", ");
    // The grid holds megabytes and the script gets kilobytes through MBToKB. An empty cell leaves
    // the clause out.
    if (!Cell(fcSize, row).trimmed().isEmpty())
        items += QStringLiteral("SIZE = ") + MBToKB(Cell(fcSize, row)) + QStringLiteral("KB, ");
    const QString maximum = Cell(fcMax, row).trimmed();
    // MAXSIZE is left out both when the cell is empty and for UNLIMITED in any letter case.
    if (!maximum.isEmpty() && maximum.compare(Unlimited, Qt::CaseInsensitive) != 0)
        items += QStringLiteral("MAXSIZE = ") + MBToKB(maximum) + QStringLiteral("KB, ");
    if (!Cell(fcGrowth, row).trimmed().isEmpty()) {
        // With the "%" unit the trimmed growth goes out unchanged, so 10 with % gives FILEGROWTH =
        // 10%. Any other unit is taken as MB and converted to KB.
        if (Cell(fcUnit, row) == QLatin1String("%"))
            items += QStringLiteral("FILEGROWTH = ") + Cell(fcGrowth, row).trimmed()
                     + QStringLiteral("%, ");
        else
            items += QStringLiteral("FILEGROWTH = ") + MBToKB(Cell(fcGrowth, row))
                     + QStringLiteral("KB, ");
    }
    items.chop(2);
    return items;
}

// In filegroup mode the group is added first. Then each named row gets its own ALTER DATABASE
// statement ending in go, so each file runs as its own batch.
void TfrmTBS::MakeCreateScript(QStringList &lines) const
{
    const QString database = DatabaseName();
    if (FileGroupMode())
        lines << AlterDatabase(database)
              << QStringLiteral("  ADD FILEGROUP ") + BracketName(txtName->text())
              << QStringLiteral("go");
    for (int row = 1; row < grdFile->RowCount(); ++row) {
        // Rows are skipped by the column the checks require: the name in filegroup mode, the path
        // otherwise.
        if (FileGroupMode() && Cell(fcName, row).trimmed().isEmpty())
            continue;
        if (!FileGroupMode() && Cell(fcPath, row).trimmed().isEmpty())
            continue;
        lines << AlterDatabase(database);
        const QString items = u' ' + AddItems(row);
        // A log row gets ADD LOG FILE with no filegroup. A data row goes to the form's group in
        // filegroup mode, or to the row's group column otherwise.
        if (!FileGroupMode() && Cell(fcKind, row) == LogKind) {
            lines << QStringLiteral("  ADD LOG FILE (") + items + u')';
        } else {
            const QString group = FileGroupMode() ? txtName->text() : Cell(fcGroup, row);
            lines << QStringLiteral("  ADD FILE (") + items + u')'
                  << QStringLiteral("   TO FILEGROUP ") + BracketName(group, true);
        }
        lines << QStringLiteral("go");
    }
}

QString TfrmTBS::ModifyItems(int row, bool log) const
{
    QString items;
    // A file is never shrunk here: SIZE only for a larger size.
    if (NumberOfText(grdFile->GetOriginalCell(Column(fcSize), row))
        < NumberOfText(Cell(fcSize, row)))
        items += QStringLiteral("SIZE = ") + MBToKB(Cell(fcSize, row)) + QStringLiteral("KB, ");
    const QString maximum = Cell(fcMax, row).trimmed();
    const bool unlimited = maximum.compare(Unlimited, Qt::CaseInsensitive) == 0;
    // For a log file, MAXSIZE is sent on every alter unless the cell is empty, UNLIMITED, or at or
    // above the 2 TB limit. For a data file it is sent only when the cell changed, and UNLIMITED
    // then goes through as the keyword.
    if (log) {
        if (!maximum.isEmpty() && !unlimited && NumberOfText(maximum) < LogMaximumLimit)
            items += QStringLiteral("MAXSIZE = ") + MBToKB(maximum) + QStringLiteral("KB, ");
    } else if (grdFile->IsCellChanged(Column(fcMax), row) && !maximum.isEmpty()) {
        // A data file's changed maximum is sent.
        items += QStringLiteral("MAXSIZE = ")
                 + (unlimited ? Unlimited : MBToKB(maximum) + QStringLiteral("KB"))
                 + QStringLiteral(", ");
    }
    // FILEGROWTH is always the last clause, so the result needs no chop and is never empty.
    if (Cell(fcUnit, row) == QLatin1String("%"))
        items += QStringLiteral("FILEGROWTH = ") + Cell(fcGrowth, row).trimmed() + u'%';
    else
        items += QStringLiteral("FILEGROWTH = ") + MBToKB(Cell(fcGrowth, row))
                 + QStringLiteral("KB");
    return items;
}

void TfrmTBS::MakeAlterScript(QStringList &lines) const
{
    // An unmodified grid gives an empty script.
    if (!grdFile->IsModified())
        return;
    const QString database = DatabaseName();
    if (FileGroupMode()) {
        // Added rows.
        for (int row = m_loadedRows - 1; row < grdFile->RowCount(); ++row) {
            // Added rows are skipped by an empty path here, not by an empty name as in
            // MakeCreateScript.
            if (Cell(fcPath, row).trimmed().isEmpty())
                continue;
            lines << AlterDatabase(database) << QStringLiteral("  ADD FILE (") + AddItems(row) + u')'
                  << QStringLiteral("   TO FILEGROUP ") + BracketName(txtName->text(), true)
                  << QStringLiteral("go");
        }
        // Loaded rows.
        for (int row = 1; row <= m_loadedRows - 2; ++row) {
            // A loaded row counts as changed only through its name, size, growth, unit or maximum;
            // the path column is not checked here.
            bool changed = false;
            for (TFileColumn column : {fcName, fcSize, fcGrowth, fcUnit, fcMax})
                changed = changed || grdFile->IsCellChanged(Column(column), row);
            if (!changed)
                continue;
            // The file is addressed by its loaded name, so a rename sends the old name as NAME and
            // the new one as NEWNAME in the same MODIFY FILE.
            const QString loadedName = grdFile->GetOriginalCell(Column(fcName), row);
            QString items = QStringLiteral("NAME = ") + Unicode(loadedName) + QStringLiteral(", ");
            if (grdFile->IsCellChanged(Column(fcName), row))
                items += QStringLiteral("NEWNAME = ") + Unicode(Cell(fcName, row))
                         + QStringLiteral(", ");
            items += ModifyItems(row, false);
            lines << AlterDatabase(database) << QStringLiteral("MODIFY FILE (") + items + u')'
                  << QStringLiteral("go");
        }
        return;
    }
    // In single-file mode only row 1 is looked at, the file is named by the name box, and the kind
    // picks the log or data rules in ModifyItems.
    bool changed = false;
    for (TFileColumn column : {fcPath, fcSize, fcGrowth, fcUnit, fcMax})
        changed = changed || grdFile->IsCellChanged(Column(column), 1);
    if (!changed)
        return;
    lines << AlterDatabase(database)
          << QStringLiteral("MODIFY FILE (NAME = ") + Unicode(txtName->text()) + QStringLiteral(", ")
                 + ModifyItems(1, Cell(fcKind, 1) == LogKind) + u')'
          << QStringLiteral("go");
}

void TfrmTBS::MakeDropScript(QStringList &lines) const
{
    TfrmObject *browser = Browser();
    if (!browser)
        return;
    const QString database = DatabaseName();
    // Script option 0 always starts with a use of master. Option 1 does so only when the trimmed
    // target differs from the connection's current database.
    const bool use = ScriptOption.Database == 0
                     || (ScriptOption.Database == 1 && browser->DataModule
                         && database.trimmed() != browser->DataModule->GetDataBase());
    if (use)
        lines << browser->UseDatabaseSQL(QStringLiteral("master")).trimmed()
              << QStringLiteral("go");
    const QString name = txtName->text().trimmed();
    if (FileGroupMode()) {
        // The group's files are read from sysfiles on the server, not from the grid. Each one is
        // removed before the filegroup, which comes last.
        TdvSQLQuery *query = browser->OpenQuery(
            browser->UseDatabaseSQL(database)
            + QStringLiteral("select name from sysfiles where groupid = filegroup_id(")
            + Unicode(name) + u')');
        QStringList files;
        while (!query->eof()) {
            files << query->field(0).asString().trimmed();
            query->next();
        }
        query->close();
        for (const QString &file : files)
            lines << AlterDatabase(database) + QStringLiteral(" REMOVE FILE ") + BracketName(file)
                  << QStringLiteral("go");
        lines << AlterDatabase(database) + QStringLiteral(" REMOVE FILEGROUP ") + BracketName(name)
              << QStringLiteral("go");
    } else {
        lines << AlterDatabase(database) + QStringLiteral(" REMOVE FILE ") + BracketName(name)
              << QStringLiteral("go");
    }
}

// --- Delete --------------------------------------------------------------------------------------

void TfrmTBS::actDeleteExecute()
{
    TfrmObject *browser = Browser();
    // A new form has nothing on the server, so delete does nothing for it.
    if (IsNew() || !browser || !browser->DataModule)
        return;
    // removeGroup is changed only by the check box, which is shown only in filegroup mode.
    bool removeGroup = false;
    TCheckEntries checks;
    if (FileGroupMode())
        checks << TCheckEntry{QStringLiteral("ファイルグループも削除する"), &removeGroup};
    if (MessageDlgWithChecks(QStringLiteral("オブジェクトを削除しますか？"),
                             MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2, checks)
        != IDYES)
        return;
    const QString database = DatabaseName();
    const QString remove = QStringLiteral("alter database ") + BracketName(database)
                           + QStringLiteral(" remove file ");
    QStringList lines{QStringLiteral("use ") + BracketName(QStringLiteral("master"))};
    if (FileGroupMode()) {
        // Files are removed by their loaded names, so renames typed into the grid but not compiled
        // do not matter.
        for (int row = 1; row <= m_loadedRows - 2; ++row)
            lines << remove + BracketName(grdFile->GetOriginalCell(Column(fcName), row))
                  << QStringLiteral("go");
        if (removeGroup)
            lines << QStringLiteral("alter database ") + BracketName(database)
                         + QStringLiteral(" remove filegroup ") + BracketName(txtName->text())
                  << QStringLiteral("go");
    } else {
        lines << remove + BracketName(txtName->text()) << QStringLiteral("go");
    }
    TdvSQLConnection *connection = browser->DataModule->Connection;
    {
        TWaitCursor wait;
        // Any open transaction is committed before the DDL runs. On both paths the DDL window is
        // waited for, and then the auto transaction is restarted.
        CommitOpenTransaction(connection);
        try {
            browser->ExecScript(lines, false);
        } catch (...) {
            TfrmDDLExec::WaitClosed();
            StartAutoTransaction(connection);
            throw;
        }
        TfrmDDLExec::WaitClosed();
        StartAutoTransaction(connection);
    }
    ShowMessageBox(QStringLiteral("オブジェクトが削除されました。"), MB_ICONINFORMATION);
    // The form is marked unchanged before its frame closes.
    SetChanged(false);
    Frame()->close();
}
