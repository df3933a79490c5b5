/*
 * Drives a server-side trace through one object list window's connection and builds the queries
 * that read its files back. Start sends three batches in order: create, set events, then set
 * status 1. Each batch is run by RunBatch, which returns the first row's id and return code. Stop
 * and StopSilently first confirm through the server's trace info that the id still writes this
 * window's file, then send status 0 and 2. The trace folder comes from TrcOption: Path as the
 * server names it, LocalPath as this program lists it, and ListTraceFiles pairs each local file
 * with its server path.
 */
#include "dvtrace.h"

#include "core/dsqlserver.h"
#include "core/dvmsgbox.h"
#include "core/dvoptions.h"
#include "core/dvtext.h"
#include "mainwin/fobject.h"
#include "platform/exceptions.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QScopeGuard>

#include <memory>

namespace {

// The events in the order they are set: login, batch start and end, RPC start and end,
// prepare, execute prepared, object permission check.
const QList<int> kEvents = {14, 13, 12, 11, 10, 71, 72, 114};
// EventClass, TextData, ApplicationName, NTUserName, LoginName, CPU, Reads, Writes, Duration,
// ClientProcessID, SPID, Error, DatabaseName, StartTime, EndTime, BinaryData, then ObjectName,
// OwnerName and DBUserName (recorded, not read).
const QList<int> kColumns = {27, 1, 10, 6, 11, 18, 16, 17, 13, 9, 12, 31, 35, 14, 15, 2, 34, 37, 40};

// Wraps the text as QuoteLiteral quotes it and prefixes N, so the server takes it as a Unicode
// literal; used for file paths, database names and event names.
QString Literal(const QString &text)
{
    return QStringLiteral("N") + QuoteLiteral(text);
}

// One batch on the browser's connection that answers one row; its first two columns.
struct BatchRow
{
    // First column of the first row, or 0 when the batch returns no row.
    qint64 value = 0;
    // Second column of the first row. It stays 0 when the result has one column (the count of
    // TraceInfoSQL) or no row, so an empty answer reads as a return code of 0.
    int code = 0;
};

// Opens the batch as a query and reads only the first row; the scope guard closes the query on
// every exit, including an exception while reading a field. A missing browser or data module
// raises before anything is sent.
BatchRow RunBatch(TfrmObject *browser, const QString &sql)
{
    if (!browser || !browser->DataModule)
        throw Exception(QStringLiteral("接続がありません。"));
    TdvSQLQuery query;
    query.setConnection(browser->DataModule->Connection);
    query.setParamCheck(false);
    query.setSQL(sql);
    query.open();
    const auto close = qScopeGuard([&query] { query.close(); });
    BatchRow row;
    if (!query.eof()) {
        row.value = query.field(0).asInt64();
        if (query.fields().size() > 1)
            row.code = query.field(1).asInteger();
    }
    return row;
}

void Inform(const QString &text)
{
    ShowMessageBox(text, MB_OK | MB_ICONINFORMATION);
}

// Builds the start failure text with the procedure name and its nonzero return code, so the
// message shows which of the three start batches refused.
QString RefusedText(const QString &procedure, int code)
{
    return TdvTrace::StartFailedText + QStringLiteral("(") + procedure
           + QStringLiteral(" の戻り値: ") + QString::number(code) + QStringLiteral(")");
}

// Roots are kept as chosen by StoredTraceFolder, since appending a separator would double the one
// they already end with.
bool IsRootFolder(const QString &folder)
{
    if (folder == QStringLiteral("/") || folder == QStringLiteral("\\"))
        return true;
    // A drive root such as "C:\" or "C:/".
    return folder.size() == 3 && folder[0].isLetter() && folder[1] == u':'
           && (folder[2] == u'\\' || folder[2] == u'/');
}

// Backslash only for a folder written purely with backslashes; a mixed folder such as C:/a\b, or
// one without any separator, gets '/'.
QChar SeparatorOf(const QString &folder)
{
    return folder.contains(u'\\') && !folder.contains(u'/') ? u'\\' : u'/';
}

} // namespace

// --- Folder --------------------------------------------------------------------------------------

QString TraceFolder()
{
    // Joins the lines of Path with CRLF; with the single line SelectTraceFolder stores, this is
    // that line unchanged.
    return TrcOption.Path.join(QStringLiteral("\r\n"));
}

QString TraceLocalFolder()
{
    // Trimmed, so a LocalPath of only spaces counts as unset and the server folder is used.
    const QString local = TrcOption.LocalPath.trimmed();
    return local.isEmpty() ? TraceFolder() : local;
}

QString StoredTraceFolder(const QString &chosen)
{
    if (chosen.isEmpty() || IsRootFolder(chosen) || chosen.endsWith(u'/')
        || chosen.endsWith(u'\\'))
        return chosen;
    return chosen + SeparatorOf(chosen);
}

std::function<QString(QWidget *, const QString &)> TraceFolderPicker =
    [](QWidget *parent, const QString &start) {
        // A non-native, directory-only dialog; the result is converted to the platform's native
        // separators, and cancel or an empty selection yields an empty text.
        QFileDialog dialog(parent, QStringLiteral("トレースファイル格納フォルダの選択"), start);
        dialog.setObjectName(QStringLiteral("dlgTraceFolder"));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        if (ExecModalDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
    };

bool SelectTraceFolder(QWidget *parent)
{
    // The picker opens at the current server folder; on OK the whole Path list is replaced by the
    // one chosen folder, so any extra lines are dropped.
    const QString chosen = TraceFolderPicker(parent, TraceFolder());
    if (chosen.isEmpty())
        return false;
    TrcOption.Path = QStringList{StoredTraceFolder(chosen)};
    return true;
}

// --- Trace ---------------------------------------------------------------------------------------

const QList<int> &TracedEvents()
{
    return kEvents;
}

const QList<int> &TracedColumns()
{
    return kColumns;
}

QString TraceFileName(const QString &folder, const QDateTime &now)
{
    // The folder must already end with a separator; the stamp is 14 digits, so two starts within
    // the same second give the same name.
    return folder + QStringLiteral("trace") + now.toString(QStringLiteral("yyyyMMddHHmmss"));
}

// The batches keep the trailing "go" of their select: the server reads it as the name of the
// last column (no batch separator is involved, the batch is sent as it stands).
QString TraceCreateSQL(const QString &fileName)
{
    return QStringLiteral("declare @trace_id int declare @rc int exec @rc = sp_trace_create "
                          "@trace_id output, 0, ")
           + Literal(fileName) + QStringLiteral(" select @trace_id, @rc go ");
}

QString TraceSetEventSQL(int traceId)
{
    // Declares the variables once, then appends one sp_trace_setevent call per event and column
    // pair: 8 events times 19 columns gives 152 calls in one batch. @rc takes the first nonzero @r
    // and keeps it, so the row reports the first refusal while the later calls still run.
    QString sql = QStringLiteral("declare @trace_id int declare @on bit       declare @r int "
                                 "declare @rc int set @trace_id = ")
                  + QString::number(traceId) + QStringLiteral(" set @on = 1 set @rc = 0 ");
    for (int event : kEvents)
        for (int column : kColumns)
            sql += QStringLiteral("exec @r = sp_trace_setevent @trace_id, ") + QString::number(event)
                   + QStringLiteral(", ") + QString::number(column)
                   + QStringLiteral(", @on if @rc = 0 set @rc = @r ");
    return sql + QStringLiteral("select @on, @rc\r\ngo");
}

QString TraceSetStatusSQL(int traceId, int status)
{
    // Status 1 starts the trace, 0 stops it and 2 closes it and removes its definition; the
    // selected trace id fills the first column that RunBatch reads.
    return QStringLiteral("declare @trace_id int declare @rc int set @trace_id = ")
           + QString::number(traceId)
           + QStringLiteral(" exec @rc = sp_trace_setstatus @trace_id, ") + QString::number(status)
           + QStringLiteral(" select @trace_id, @rc\r\ngo");
}

QString TraceInfoSQL(int traceId, const QString &fileName)
{
    // Property 2 is the trace's file name, which the server stores with ".trc" appended, so the
    // name given at start is compared with that suffix added.
    return QStringLiteral("select count(*) from ::fn_trace_getinfo(") + QString::number(traceId)
           + QStringLiteral(") where property = 2 and cast(value as nvarchar(4000)) = ")
           + Literal(fileName + QStringLiteral(".trc"));
}

const QString TdvTrace::StartedText = QStringLiteral("トレースを開始しました。");
const QString TdvTrace::StartFailedText = QStringLiteral("トレース開始に失敗しました。");
const QString TdvTrace::StoppedText = QStringLiteral("トレースを停止しました。");
const QString TdvTrace::NotStartedText = QStringLiteral("トレースが開始されていません。");

bool TdvTrace::Start(TfrmObject *browser, const QDateTime &now)
{
    // A trace that already runs is left alone, with no message and no new file.
    if (TraceStatus == 1)
        return true;
    const QString fileName = TraceFileName(TraceFolder(), now);
    int created = 0; // the id of a trace this start defined, closed again on failure
    // Closes with status 2 only a trace this call created; errors of that batch are swallowed so
    // the original failure is the one reported.
    const auto closeCreated = [&] {
        if (created == 0)
            return;
        try {
            RunBatch(browser, TraceSetStatusSQL(created, 2));
        } catch (const Exception &) {
        }
    };
    try {
        const BatchRow create = RunBatch(browser, TraceCreateSQL(fileName));
        if (create.code != 0) {
            Inform(RefusedText(QStringLiteral("sp_trace_create"), create.code));
            return false;
        }
        // TraceID and FileName are set before the later batches, so after a failed start they
        // still name the closed trace while TraceStatus stays 0.
        created = int(create.value);
        TraceID = created;
        FileName = fileName;
        const BatchRow events = RunBatch(browser, TraceSetEventSQL(TraceID));
        if (events.code != 0) {
            closeCreated();
            Inform(RefusedText(QStringLiteral("sp_trace_setevent"), events.code));
            return false;
        }
        const BatchRow status = RunBatch(browser, TraceSetStatusSQL(TraceID, 1));
        if (status.code != 0) {
            closeCreated();
            Inform(RefusedText(QStringLiteral("sp_trace_setstatus"), status.code));
            return false;
        }
    } catch (const EAbort &) {
        closeCreated();
        throw;
    } catch (const Exception &e) {
        closeCreated();
        Inform(StartFailedText + QStringLiteral("\n") + e.message());
        return false;
    }
    // TraceStatus becomes 1 only after all three batches returned 0.
    TraceStatus = 1;
    Inform(StartedText);
    return true;
}

bool TdvTrace::StillOurs(TfrmObject *browser) const
{
    // Skips the server round trip when nothing runs; otherwise a count above 0 means the id still
    // writes this window's file, so an id now naming another trace is not stopped.
    if (TraceStatus != 1 || TraceID == 0 || FileName.isEmpty())
        return false;
    return RunBatch(browser, TraceInfoSQL(TraceID, FileName)).value > 0;
}

void TdvTrace::SendStop(TfrmObject *browser)
{
    // Both batches run before any code is checked, so the close is attempted even when the stop
    // was refused; when both fail, the stop's code is the one reported.
    const BatchRow stop = RunBatch(browser, TraceSetStatusSQL(TraceID, 0));
    const BatchRow close = RunBatch(browser, TraceSetStatusSQL(TraceID, 2));
    if (stop.code != 0 || close.code != 0)
        throw Exception(QStringLiteral("sp_trace_setstatus の戻り値: ")
                        + QString::number(stop.code != 0 ? stop.code : close.code));
}

void TdvTrace::Stop(TfrmObject *browser)
{
    // The guard resets TraceStatus on every exit, including the early return and a rethrown abort.
    const auto reset = qScopeGuard([this] { TraceStatus = 0; });
    try {
        if (!StillOurs(browser)) {
            Inform(NotStartedText);
            return;
        }
        SendStop(browser);
    } catch (const EAbort &) {
        throw;
    } catch (const Exception &) {
        Inform(NotStartedText);
        return;
    }
    Inform(StoppedText);
}

void TdvTrace::StopSilently(TfrmObject *browser)
{
    if (TraceStatus != 1)
        return;
    // Any Exception from the check or the stop batches is swallowed, because the window is closing
    // and nothing is shown.
    try {
        if (StillOurs(browser))
            SendStop(browser);
    } catch (const Exception &) {
    }
    TraceStatus = 0;
}

// --- Reading -------------------------------------------------------------------------------------

QDateTime TraceStartPoint(const QDate &date, const QTime &time)
{
    return QDateTime(date, time);
}

QString JoinTracePath(const QString &folder, const QString &name)
{
    // Example: D:\trc and a.trc give D:\trc\a.trc; /srv/trc/ already ends in a separator and gives
    // /srv/trc/a.trc.
    if (folder.endsWith(u'/') || folder.endsWith(u'\\'))
        return folder + name;
    return folder + SeparatorOf(folder) + name;
}

TdvTraceListing ListTraceFiles(QWidget *parent, const QDateTime &from)
{
    QString local = TraceLocalFolder();
    QString server = TraceFolder();
    // The local folder must exist here; otherwise the picker supplies one for this call only, and
    // cancelling raises EAbort so the caller stops without a message.
    if (local.isEmpty() || !QFileInfo(QDir::fromNativeSeparators(local)).isDir()) {
        const QString chosen = TraceFolderPicker(parent, local);
        if (chosen.isEmpty())
            throw EAbort();
        // Without a separate local folder the chosen one names the place for both sides.
        if (TrcOption.LocalPath.trimmed().isEmpty())
            server = chosen;
        local = chosen;
    }
    TdvTraceListing listing;
    const QDir dir(QDir::fromNativeSeparators(local));
    // Files are sorted by name ignoring case, and the listing keeps that order.
    const QFileInfoList entries = dir.entryInfoList({QStringLiteral("*.trc")}, QDir::Files,
                                                    QDir::Name | QDir::IgnoreCase);
    // Found counts every .trc file regardless of the start point, so a folder whose files are all
    // older gives Found true with an empty Files list.
    listing.Found = !entries.isEmpty();
    for (const QFileInfo &entry : entries) {
        const QDateTime written = entry.lastModified();
        if (written < from)
            continue;
        // The server path joins the server's folder, not the local one, with the local file name.
        listing.Files.append({entry.fileName(), JoinTracePath(server, entry.fileName()), written});
    }
    return listing;
}

QString TraceTableSQL(const QString &serverPath)
{
    return QStringLiteral("::fn_trace_gettable(") + Literal(serverPath) + QStringLiteral(", 1)");
}

const QList<QPair<int, QString>> &BuiltInTraceEvents()
{
    // Built once on first use by the initializing lambda; later calls return the same list.
    static const QList<QPair<int, QString>> events = [] {
        QList<QPair<int, QString>> list = {
            {10, "RPC:Completed"},
            {11, "RPC:Starting"},
            {12, "SQL:BatchCompleted"},
            {13, "SQL:BatchStarting"},
            {14, "Login"},
            {15, "Logout"},
            {16, "Attention"},
            {17, "ExistingConnection"},
            {18, "ServiceControl"},
            {19, "DTCTransaction"},
            {20, "Login Failed"},
            {21, "EventLog"},
            {22, "ErrorLog"},
            {23, "Lock:Released"},
            {24, "Lock:Acquired"},
            {25, "Lock:Deadlock"},
            {26, "Lock:Cancel"},
            {27, "Lock:Timeout"},
            {28, "DOP Event"},
            {33, "Exception"},
            {34, "SP:CacheMiss"},
            {35, "SP:CacheInsert"},
            {36, "SP:CacheRemove"},
            {37, "SP:Recompile"},
            {38, "SP:CacheHit"},
            {39, "SP:ExecContextHit"},
            {40, "SQL:StmtStarting"},
            {41, "SQL:StmtCompleted"},
            {42, "SP:Starting"},
            {43, "SP:Completed"},
            {44, "Reserved "},
            {45, "Reserved "},
            {46, "Object:Created"},
            {47, "Object:Deleted"},
            {48, "Reserved"},
            {49, "Reserved"},
            {50, "SQL Transaction"},
            {51, "Scan:Started"},
            {52, "Scan:Stopped"},
            {53, "CursorOpen"},
            {54, "Transaction Log"},
            {55, "Hash Warning"},
            {58, "Auto Update Stats"},
            {59, "Lock:Deadlock Chain"},
            {60, "Lock:Escalation"},
            {61, "OLE DB Errors"},
            {67, "Execution Warnings"},
            {68, "Execution Plan"},
            {69, "Sort Warnings"},
            {70, "CursorPrepare"},
            {71, "Prepare SQL"},
            {72, "Exec Prepared SQL"},
            {73, "Unprepare SQL"},
            {74, "CursorExecute"},
            {75, "CursorRecompile"},
            {76, "CursorImplicitConversion"},
            {77, "CursorUnprepare"},
            {78, "CursorClose"},
            {79, "Missing Column Statistics"},
            {80, "Missing Join Predicate"},
            {81, "Server Memory Change"},
        };
        // Ids 82 to 91 share one name, so they are added by a loop instead of ten entries.
        for (int id = 82; id <= 91; ++id)
            list.append({id, QStringLiteral("User Configurable")});
        list += QList<QPair<int, QString>>{
            {92, "Data File Auto Grow"},
            {93, "Log File Auto Grow"},
            {94, "Data File Auto Shrink"},
            {95, "Log File Auto Shrink"},
            {96, "Show Plan Text"},
            {97, "Show Plan ALL"},
            {98, "Show Plan Statistics"},
            {99, "Reserved"},
            {100, "RPC Output Parameter"},
            {101, "Reserved"},
            {102, "Audit Statement GDR"},
            {103, "Audit Object GDR"},
            {104, "Audit Add/Drop Login"},
            {105, "Audit Login GDR"},
            {106, "Audit Login Change Property"},
            {107, "Audit Login Change Password"},
            {108, "Audit Add Login to Server Role"},
            {109, "Audit Add DB User"},
            {110, "Audit Add Member to DB"},
            {111, "Audit Add/Drop Role"},
            {112, "App Role Pass Change"},
            {113, "Audit Statement Permission"},
            {114, "Audit Object Permission"},
            {115, "Audit Backup/Restore"},
            {116, "Audit DBCC"},
            {117, "Audit Change Audit"},
            {118, "Audit Object Derived Permission"},
        };
        return list;
    }();
    return events;
}

QString TraceEventNamesSQL(int serverVersion)
{
    const QString ends = QStringLiteral(" union all select 65534, N'Trace Start'"
                                        " union all select 65533, N'Trace End'");
    // Major version 9 and later read names from sys.trace_events; older servers get a union of
    // literal rows.
    if (serverVersion >= 9)
        return QStringLiteral("select trace_event_id, name from sys.trace_events") + ends;
    QString sql;
    for (const auto &[id, name] : BuiltInTraceEvents()) {
        // The first row starts with select and each later one with union all select, every row
        // carrying the column aliases. Example: select 10 as trace_event_id, <quoted name> as name
        // union all select 11 ...
        sql += sql.isEmpty() ? QStringLiteral("select ") : QStringLiteral(" union all select ");
        sql += QString::number(id) + QStringLiteral(" as trace_event_id, ") + Literal(name)
               + QStringLiteral(" as name");
    }
    // Rows 65534 and 65533 are appended in both branches, so those event classes in a trace file
    // also get names.
    return sql + ends;
}

QString TraceEventListSQL(const QString &serverPath, int serverVersion)
{
    // The left outer join keeps events whose class is missing from the name list, with a null name
    // column.
    return QStringLiteral(
               "select trc.EventClass, trcev.name, trc.TextData, trc.ApplicationName, "
               "trc.NTUserName, trc.LoginName, trc.CPU, trc.Reads, trc.Writes, trc.Duration, "
               "trc.ClientProcessID, trc.SPID, trc.Error, trc.DatabaseName, trc.StartTime, "
               "trc.EndTime, trc.BinaryData from ")
           + TraceTableSQL(serverPath) + QStringLiteral(" trc left outer join (")
           + TraceEventNamesSQL(serverVersion)
           + QStringLiteral(") trcev on trc.EventClass = trcev.trace_event_id "
                            "where trc.EventClass <> 65528");
}

QString TraceStatementSQL(const QString &serverPath, const QString &database)
{
    // isnull treats a NULL Error as 0, so events without an error value are kept along with those
    // whose Error is 0.
    return QStringLiteral("select TextData from ") + TraceTableSQL(serverPath)
           + QStringLiteral(" where DatabaseName = ") + Literal(database)
           + QStringLiteral(" and isnull(Error,0) = 0");
}
