// The server-side trace that the statement capture window and the table access matrix share.
//
// The server records what it executes in a trace file and reads that file back when asked;
// this program never parses a trace file itself. It only lists the trace folder to learn the
// file names and their last-write times, and passes a file's path to ::fn_trace_gettable.
//
// Settings (key "TRACE"):
//   "Path"      the trace folder as the server names it (TrcOption.Path, one line ending with a
//               path separator). The server writes its files there.
//   "LocalPath" where this program finds that same folder (a share mounted elsewhere); empty:
//               the same path as "Path".
//
// API:
//   TraceFolder(), TraceLocalFolder()   the two folders as used (line break dropped).
//   SelectTraceFolder(parent)           the folder command: picker, then stored in "Path".
//   TraceFolderPicker                   the picker itself (tests replace it).
//   TdvTrace                            one window's trace: TraceID, TraceStatus, the file it
//                                       gave the server; Start(), Stop(), StopSilently().
//   ListTraceFiles(parent, from)        the "*.trc" files of the folder written at or after a
//                                       start point, each with its path for the server.
//   TraceEventListSQL(path, version)    the capture window's query of one file (16 columns
//                                       after the event id, with the event name).
//   TraceStatementSQL(path, database)   the matrix's query: the statement texts of one
//                                       database's error-free events.
// Every batch runs on the connection of the object list window given; errors of a batch raise
// the connection's exception unless a function says otherwise.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

class QWidget;
class TfrmObject;

// --- Folder ------------------------------------------------------------------------------------

// The trace folder of the settings as the server names it: the text of TrcOption.Path less its
// final line break.
QString TraceFolder();
// Where this program lists the trace folder: "LocalPath" when set, else TraceFolder().
QString TraceLocalFolder();
// The text stored for a chosen folder: a file-system root ("/", "C:\") as it stands, any other
// folder with a path separator appended (none doubled).
QString StoredTraceFolder(const QString &chosen);
// The folder picker "トレースファイル格納フォルダの選択", opened at `start`; the chosen folder
// or an empty text when cancelled. Tests replace it.
extern std::function<QString(QWidget *parent, const QString &start)> TraceFolderPicker;
// The folder command: the picker opens at the trace folder; on OK the chosen folder becomes the
// only line of TrcOption.Path (saved with the options at exit); true then. Cancel leaves the
// setting and returns false. "LocalPath" is not changed by it.
bool SelectTraceFolder(QWidget *parent);

// --- Trace -------------------------------------------------------------------------------------

// The events recorded, in the order they are set, and the columns set for each of them.
const QList<int> &TracedEvents();
const QList<int> &TracedColumns();

// The file name given to the server: folder + "trace" + the local time stamp (year to second,
// digits only). The server adds ".trc".
QString TraceFileName(const QString &folder, const QDateTime &now);

// The batches of a trace. Each returns one row: the trace id (or the flag) and the return code
// of the trace procedure (of the first call that failed, for the event batch).
QString TraceCreateSQL(const QString &fileName);
QString TraceSetEventSQL(int traceId);
QString TraceSetStatusSQL(int traceId, int status);
// Whether the trace id names a trace that writes the file (its property 2): a count, 0 when the
// id names no trace or another one.
QString TraceInfoSQL(int traceId, const QString &fileName);

// One window's trace. Nothing is shared between windows.
class TdvTrace
{
public:
    static const QString StartedText;     // "トレースを開始しました。"
    static const QString StartFailedText; // "トレース開始に失敗しました。"
    static const QString StoppedText;     // "トレースを停止しました。"
    static const QString NotStartedText;  // "トレースが開始されていません。"

    int TraceID = 0;     // the id the server returned at the last start; kept after a stop
    int TraceStatus = 0; // 1 while this window's trace runs
    QString FileName;    // the name given to the server at the last start (without ".trc")

    // Starts a trace on the browser's connection with the events and columns above and no
    // filter, and reports the outcome in a message box. While the trace runs nothing happens.
    // A procedure that returns a code other than 0 or a failing batch is reported with the
    // code or the error ("トレース開始に失敗しました。" ...); a trace created before such a
    // failure is closed again. True when the trace runs.
    bool Start(TfrmObject *browser, const QDateTime &now = QDateTime::currentDateTime());
    // Stops and closes this window's trace (status 0, then 2) and reports it. Only a running
    // trace whose id still names this window's file is stopped; otherwise, and when a batch
    // fails, "トレースが開始されていません。" is shown and nothing of another trace is touched.
    // TraceStatus is 0 afterwards in every case.
    void Stop(TfrmObject *browser);
    // The stop of a closing window: the same check and batches while the trace runs, failures
    // ignored, nothing shown.
    void StopSilently(TfrmObject *browser);

private:
    // False when the trace does not run or its id names another file now.
    bool StillOurs(TfrmObject *browser) const;
    void SendStop(TfrmObject *browser);
};

// --- Reading -----------------------------------------------------------------------------------

struct TdvTraceFile
{
    QString Name;       // file name
    QString ServerPath; // the server's folder + one separator + the name
    QDateTime LastWrite;
};

struct TdvTraceListing
{
    bool Found = false;        // the folder holds at least one "*.trc" file
    QList<TdvTraceFile> Files; // those written at or after the start point, by name
};

// The start point of a listing: the date of the date picker with the time of the time picker.
QDateTime TraceStartPoint(const QDate &date, const QTime &time);
// The files of the trace folder. A folder that does not exist here asks the folder picker for
// one that serves this listing only (it is not stored); cancel raises the silent abort.
TdvTraceListing ListTraceFiles(QWidget *parent, const QDateTime &from);
// The server's folder and a file name joined by one separator of the folder's kind.
QString JoinTracePath(const QString &folder, const QString &name);

// The function call that reads one trace file alone (no rollover files).
QString TraceTableSQL(const QString &serverPath);
// The event names: sys.trace_events from major version 9, else the built-in list; both with
// 65534 "Trace Start" and 65533 "Trace End". Columns trace_event_id and name.
QString TraceEventNamesSQL(int serverVersion);
// The built-in event list (id, name) for servers before version 9.
const QList<QPair<int, QString>> &BuiltInTraceEvents();
// The event list of one file: EventClass, the event name, then TextData, ApplicationName,
// NTUserName, LoginName, CPU, Reads, Writes, Duration, ClientProcessID, SPID, Error,
// DatabaseName, StartTime, EndTime, BinaryData.
QString TraceEventListSQL(const QString &serverPath, int serverVersion);
// The statement texts of one file whose database is `database` and whose Error is 0 or NULL.
QString TraceStatementSQL(const QString &serverPath, const QString &database);
