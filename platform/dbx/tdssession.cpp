/*
 * Runs one SQL Server connection through db-lib: login, session settings, plain batches and remote
 * procedure calls, result sets read row by row, output values and cancelling. A statement follows
 * a fixed path: startBatch or startRpc sends it and waits in waitForAnswer, nextResultSet steps
 * from one result to the next, fetch copies rows into a RowBatch through storeCell, and finish or
 * dropLeftovers reads off whatever is left, moving m_state through Idle, Sent, InResult and
 * BetweenResults. The library's error and message handlers find the session through the DBPROCESS
 * user data or the thread's current session and add to m_outcome, which each new statement resets
 * and which collectReturns fills with the return status and output values. Another thread can stop
 * the work with requestCancel (a flag plus an eventfd wake-up) or abortConnection (a socket
 * shutdown), both guarded by atomics or m_socketMutex.
 */
#include "platform/dbx/tdssession.h"

#include "platform/dbx/edatabaseerror.h"
#include "platform/dbx/sqlparams.h"

#include <QSysInfo>
#include <QTime>

#include <sybdb.h>
#include <syberror.h>
#include <sybfront.h> // must precede sybdb.h

#include <cerrno>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Per thread, so sessions used on different threads never receive each other's messages through
// this fallback.
thread_local TdsSession *t_current = nullptr;

// Sets the session that the handlers report to while a db-lib call runs on this thread
// (also covers the login, before a DBPROCESS exists).
class CurrentSession
{
public:
    // Keeps the previous pointer so that nested scopes restore it on exit, also when an exception
    // leaves the scope.
    explicit CurrentSession(TdsSession *session)
        : m_previous(t_current)
    {
        t_current = session;
    }
    ~CurrentSession() { t_current = m_previous; }

private:
    TdsSession *m_previous;
};

// The user data is set in connect and cleared in disconnect; with no DBPROCESS, or once it is
// cleared, the thread's current session is used.
TdsSession *sessionOf(DBPROCESS *proc)
{
    if (proc) {
        if (auto *s = reinterpret_cast<TdsSession *>(dbgetuserdata(proc)))
            return s;
    }
    return t_current;
}

// Records a client-library error as a fromClient message on the session, keeping db-lib's own
// severity level in the state field.
int onError(DBPROCESS *proc, int severity, int dberr, int oserr, char *dberrstr, char *oserrstr)
{
    // "Check messages from the server": the server's own messages say it better.
    if (dberr == SYBESMSG)
        return INT_CANCEL;
    if (TdsSession *s = sessionOf(proc)) {
        ServerMessage m;
        m.number = dberr;
        // Only EXINFO becomes severity 0; every other level is reported as 16.
        m.severity = severity == EXINFO ? 0 : 16;
        m.state = severity;
        m.text = QString::fromUtf8(dberrstr ? dberrstr : "");
        // The operating system's text is appended in parentheses unless it is empty or "Success".
        if (oserrstr && *oserrstr && std::strcmp(oserrstr, "Success") != 0)
            m.text += QStringLiteral(" (") + QString::fromUtf8(oserrstr) + QLatin1Char(')');
        m.fromClient = true;
        m.osError = oserr;
        s->addMessage(m);
    }
    // Never INT_EXIT: the default handler would end the process on a dead connection.
    return INT_CANCEL;
}

int onMessage(DBPROCESS *proc, DBINT msgno, int msgstate, int severity, char *msgtext,
              char * /*srvname*/, char *procname, int line)
{
    if (TdsSession *s = sessionOf(proc)) {
        ServerMessage m;
        m.number = msgno;
        m.severity = severity;
        m.state = msgstate;
        m.procedure = QString::fromUtf8(procname ? procname : "");
        m.line = line;
        m.text = QString::fromUtf8(msgtext ? msgtext : "");
        s->addMessage(m);
    }
    // Returning 0 lets the library carry on; the message is only recorded.
    return 0;
}

// Fallback for a cancel while db-lib waits inside a read: polled about once a second.
int checkInterrupt(void *proc)
{
    TdsSession *s = sessionOf(static_cast<DBPROCESS *>(proc));
    // When this answers TRUE, db-lib calls handleInterrupt, whose INT_CANCEL abandons the waiting
    // read.
    return s && s->cancelRequested() ? TRUE : FALSE;
}

int handleInterrupt(void *)
{
    return INT_CANCEL;
}

void initLibrary()
{
    static std::once_flag once;
    // If dbinit fails the exception leaves call_once without marking it done, so a later call
    // tries again.
    std::call_once(once, [] {
        if (dbinit() == FAIL)
            throw EDatabaseError(QStringLiteral("FreeTDS を初期化できませんでした。"));
        dberrhandle(onError);
        dbmsghandle(onMessage);
        // The login timeout is 15 seconds unless setLoginTimeout changes it.
        dbsetlogintime(15);
    });
}

// SQL Server writes "server,port"; db-lib wants "server:port".
QByteArray serverName(const QString &host)
{
    QString h = host.trimmed();
    // The last comma splits host and port, so "db1 , 1433" becomes "db1:1433"; a name without a
    // comma, or with one only at the start, is sent unchanged.
    const int comma = h.lastIndexOf(QLatin1Char(','));
    if (comma > 0)
        h = h.left(comma).trimmed() + QLatin1Char(':') + h.mid(comma + 1).trimmed();
    return h.toUtf8();
}

// The text of a statement or a procedure name as the client library takes it: a NUL would end
// it where it stands and an unpaired surrogate has no UTF-8 form, so both are refused before
// anything is sent.
QByteArray statementBytes(const QString &text, const QString &what)
{
    // Positions in the messages are 1-based: a NUL at index 4 is reported as character 5.
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
        throw EDatabaseError(
            QStringLiteral("%1の %2 文字目に NUL 文字 (U+0000) があるため、送信できません。")
                .arg(what)
                .arg(nul + 1));
    const qsizetype lone = sqlparams::unpairedSurrogate(text);
    if (lone >= 0)
        throw EDatabaseError(
            QStringLiteral(
                "%1の %2 文字目に対になっていないサロゲート文字があるため、送信できません。")
                .arg(what)
                .arg(lone + 1));
    return text.toUtf8();
}

void wipe(QByteArray &bytes)
{
    // Zeroes the buffer in place so the UTF-8 password copy does not stay in memory after the
    // login.
    std::fill(bytes.begin(), bytes.end(), '\0');
}

FieldType fieldTypeOf(int clientType, int size, bool isMax)
{
    // A (max) character or binary type arrives as its base type, so isMax decides between string
    // and memo, bytes and blob.
    switch (clientType) {
    case SYBINT1:
    case SYBINT2:
        return FieldType::SmallInt;
    case SYBINT4:
        return FieldType::Integer;
    case SYBINT8:
        return FieldType::LargeInt;
    case SYBINTN:
        // SYBINTN is told apart by size: 8 gives LargeInt, 4 gives Integer, any other size
        // SmallInt.
        return size >= 8 ? FieldType::LargeInt
                         : (size == 4 ? FieldType::Integer : FieldType::SmallInt);
    case SYBBIT:
    case SYBBITN:
        return FieldType::Boolean;
    case SYBREAL:
    case SYBFLT8:
    case SYBFLTN:
        return FieldType::Float;
    case SYBDECIMAL:
    case SYBNUMERIC:
        return FieldType::Decimal;
    case SYBMONEY:
    case SYBMONEY4:
    case SYBMONEYN:
        return FieldType::Currency;
    case SYBDATETIME:
    case SYBDATETIME4:
    case SYBDATETIMN:
        return FieldType::DateTime;
    case SYBMSDATE:
        return FieldType::Date;
    case SYBMSTIME:
        return FieldType::Time;
    case SYBMSDATETIME2:
        return FieldType::DateTime2;
    case SYBMSDATETIMEOFFSET:
        return FieldType::DateTimeOffset;
    case SYBCHAR:
    case SYBVARCHAR:
    case SYBNVARCHAR:
    case wiretype::BigChar:
    case wiretype::BigVarChar:
    case wiretype::NChar:
    case wiretype::NVarChar:
        return isMax ? FieldType::WideMemo : FieldType::WideString;
    case SYBTEXT:
    case SYBNTEXT:
        return FieldType::WideMemo;
    case wiretype::Xml:
        return FieldType::Xml;
    case SYBBINARY:
    case SYBVARBINARY:
    case wiretype::BigBinary:
    case wiretype::BigVarBinary:
        return isMax ? FieldType::Blob : FieldType::Bytes;
    case SYBIMAGE:
        return FieldType::Blob;
    case wiretype::Udt:
        return FieldType::Bytes;
    case wiretype::Guid:
        return FieldType::Guid;
    case wiretype::Variant:
        return FieldType::Variant;
    default:
        return FieldType::Unknown;
    }
}

// The SQL Server type name as far as db-lib tells it.
QString nameOf(FieldType type, int size)
{
    // The size tells variants apart: SmallInt of size 1 is tinyint, Float of size 4 is real,
    // Currency of size 4 smallmoney, DateTime of size 4 smalldatetime.
    switch (type) {
    case FieldType::SmallInt:
        return size == 1 ? QStringLiteral("tinyint") : QStringLiteral("smallint");
    case FieldType::Integer:
        return QStringLiteral("int");
    case FieldType::LargeInt:
        return QStringLiteral("bigint");
    case FieldType::Boolean:
        return QStringLiteral("bit");
    case FieldType::Float:
        return size == 4 ? QStringLiteral("real") : QStringLiteral("float");
    case FieldType::Decimal:
        return QStringLiteral("decimal");
    case FieldType::Currency:
        return size == 4 ? QStringLiteral("smallmoney") : QStringLiteral("money");
    case FieldType::DateTime:
        return size == 4 ? QStringLiteral("smalldatetime") : QStringLiteral("datetime");
    case FieldType::Date:
        return QStringLiteral("date");
    case FieldType::Time:
        return QStringLiteral("time");
    case FieldType::DateTime2:
        return QStringLiteral("datetime2");
    case FieldType::DateTimeOffset:
        return QStringLiteral("datetimeoffset");
    case FieldType::WideString:
        return QStringLiteral("nvarchar");
    case FieldType::WideMemo:
        return QStringLiteral("nvarchar(max)");
    case FieldType::Xml:
        return QStringLiteral("xml");
    case FieldType::Bytes:
        return QStringLiteral("varbinary");
    case FieldType::Blob:
        return QStringLiteral("varbinary(max)");
    case FieldType::Guid:
        return QStringLiteral("uniqueidentifier");
    case FieldType::Variant:
        return QStringLiteral("sql_variant");
    default:
        return QString();
    }
}

} // namespace

TdsSession::TdsSession()
{
    // Non-blocking, so clearCancel's read returns at once when nothing is pending; if eventfd
    // fails the descriptor is -1 and cancels depend on the flag and checkInterrupt alone.
    m_cancelFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

TdsSession::~TdsSession()
{
    // The connection closes before the eventfd it may still poll.
    disconnect();
    if (m_cancelFd >= 0)
        ::close(m_cancelFd);
}

// Keeps every server message and adds one message that names the host and explains the failure
// from the most telling client-library error; a failed logon with a server error instead returns
// all messages as they came.
ServerMessages describeDriverFailure(const ServerMessages &messages, const QString &host,
                                     DriverFailure failure, bool integrated)
{
    ServerMessages result;
    bool serverError = false;
    for (const ServerMessage &m : messages) {
        if (!m.fromClient) {
            result.append(m);
            serverError = serverError || m.isError();
        }
    }
    // The server said why (a refused login, a missing database): its words stand.
    if (serverError && failure == DriverFailure::Logon)
        return messages;

    // The client library's own error that tells most, in this order.
    static const int order[]
        = {SYBETIME, SYBECONN, SYBEUHST, SYBEINTF, SYBESOCK, SYBEPORT, SYBEICONVAVAIL, SYBEUTDS,
           SYBECAP,  SYBEPWD,  SYBEREAD, SYBEWRIT, SYBESEOF, SYBEDDNE, SYBEMEM,        SYBEFCON};
    // The first code of the list found wins, whatever the message order: with both SYBEREAD and
    // SYBECONN present, SYBECONN is chosen.
    const ServerMessage *primary = nullptr;
    for (int code : order) {
        for (const ServerMessage &m : messages)
            if (m.fromClient && m.number == code) {
                primary = &m;
                break;
            }
        if (primary)
            break;
    }
    // Failing that, the first client message that is an error is taken.
    if (!primary)
        for (const ServerMessage &m : messages)
            if (m.fromClient && m.isError()) {
                primary = &m;
                break;
            }

    const QString name = host.trimmed();
    // With no client message the code is 0, so a logon falls to the default text.
    const int code = primary ? primary->number : 0;
    QString text;
    switch (failure) {
    case DriverFailure::CancelIgnored:
        text = QStringLiteral("サーバー「%1」がキャンセルに応答しないため、接続を閉じました。");
        break;
    case DriverFailure::Lost:
        text = code == SYBETIME ? QStringLiteral(
                   "サーバー「%1」からの応答が時間切れになったため、接続を閉じました。")
                                : QStringLiteral("サーバー「%1」との接続が切れました。");
        break;
    case DriverFailure::Logon:
        switch (code) {
        case SYBETIME:
            text = QStringLiteral("サーバー「%1」から応答がないまま、接続が時間切れになりました。"
                                  "サーバー名とポート番号、ネットワークを確かめてください。");
            break;
        case SYBECONN:
            // ECONNREFUSED means nothing listened on the port; a backslash marks a named instance,
            // which is looked up through SQL Server Browser.
            if (primary->osError == ECONNREFUSED)
                text = QStringLiteral("サーバー「%1」に接続できません。接続が拒否されました"
                                      "（サーバーが起動していないか、ポート番号が違います）。");
            else if (name.contains(QLatin1Char('\\')))
                text = QStringLiteral(
                    "サーバー「%1」に接続できません。インスタンスが見つからないか、"
                    "SQL Server Browser が応答しません。");
            else
                text = QStringLiteral("サーバー「%1」に接続できません。サーバーが存在しないか、"
                                      "ネットワークで到達できません。");
            break;
        case SYBEUHST:
        case SYBEINTF:
            text = QStringLiteral("サーバー「%1」が見つかりません。サーバー名を確かめてください。");
            break;
        case SYBESOCK:
            text = QStringLiteral("サーバー「%1」に接続するためのソケットを開けませんでした。");
            break;
        case SYBEPORT:
            text = QStringLiteral(
                "サーバー「%1」にはポート番号とインスタンス名を同時に指定できません。");
            break;
        case SYBEICONVAVAIL:
            text = QStringLiteral(
                "サーバー「%1」との間で文字コードを変換できないため、ログインできません"
                "でした。");
            break;
        case SYBEUTDS:
        case SYBECAP:
            text = QStringLiteral("サーバー「%1」にログインできませんでした。サーバーがこの通信方式"
                                  "（TDS 7.4）に対応していません。");
            break;
        case SYBEPWD:
            text = QStringLiteral("サーバー「%1」にログインできませんでした。ユーザー名または"
                                  "パスワードが正しくありません。");
            break;
        case SYBEREAD:
        case SYBEWRIT:
        case SYBESEOF:
        case SYBEDDNE:
            text = QStringLiteral("サーバー「%1」へのログイン中に接続が切れました。");
            break;
        case SYBEMEM:
            text = QStringLiteral("メモリが足りないため、サーバー「%1」に接続できませんでした。");
            break;
        default:
            // integrated is true when no user name was given, so the login used network
            // authentication.
            text = integrated ? QStringLiteral(
                       "サーバー「%1」に Windows 認証でログインできませんでした"
                       "（Kerberos の資格情報がないか、サーバーが受け付けません）。")
                              : QStringLiteral("サーバー「%1」に接続できませんでした。");
            break;
        }
        break;
    }
    ServerMessage m;
    m.number = code;
    m.severity = 16;
    m.fromClient = true;
    m.osError = primary ? primary->osError : 0;
    m.text = text.arg(name);
    // The client library's own words follow for support.
    if (primary)
        m.text += QLatin1Char('\n') + primary->text;
    // The summary comes last, after the server's own messages.
    result.append(m);
    return result;
}

void TdsSession::setLoginTimeout(int seconds)
{
    initLibrary();
    dbsetlogintime(seconds);
}

void TdsSession::addMessage(ServerMessage message)
{
    // Any error marks the outcome failed; connect checks this flag after the session settings.
    if (message.isError())
        m_outcome.failed = true;
    m_outcome.messages.append(std::move(message));
}

void TdsSession::connect(const ConnectParams &params)
{
    initLibrary();
    // Reconnecting on the same object first closes the previous connection.
    disconnect();
    // Set before the login so messages raised while no DBPROCESS exists still reach this session
    // through t_current.
    CurrentSession current(this);
    m_outcome = {};
    m_lost = false;
    m_aborted.store(false);
    m_host = params.host;

    LOGINREC *login = dblogin();
    if (!login)
        throw EDatabaseError(QStringLiteral("ログイン情報を作成できませんでした。"));
    // These byte arrays must live until tdsdbopen returns; the password copy is wiped right after.
    QByteArray user = params.user.toUtf8();
    QByteArray password = params.password.toUtf8();
    DBSETLAPP(login, params.appName.toUtf8().constData());
    DBSETLCHARSET(login, "UTF-8");
    DBSETLUTF16(login, TRUE);
    DBSETLHOST(login, QSysInfo::machineHostName().toUtf8().constData());
    dbsetlversion(login, DBVERSION_74);
    // An empty user name selects network (integrated) authentication instead of user and password.
    if (user.isEmpty()) {
        DBSETLNETWORKAUTH(login, TRUE);
    } else {
        DBSETLUSER(login, user.constData());
        DBSETLPWD(login, password.constData());
    }
    if (!params.database.isEmpty())
        DBSETLDBNAME(login, params.database.toUtf8().constData());
    m_proc = tdsdbopen(login, serverName(params.host).constData(), 1);
    dbloginfree(login);
    wipe(password);

    if (!m_proc)
        throw EDatabaseError(describeDriverFailure(m_outcome.messages, params.host,
                                                   DriverFailure::Logon, user.isEmpty()));
    {
        // Under the mutex because abortConnection reads m_socket while holding the same lock.
        std::lock_guard lock(m_socketMutex);
        m_socket = dbiordesc(m_proc);
    }
    // Lets the handlers find this session from the DBPROCESS whichever thread makes the call.
    dbsetuserdata(m_proc, reinterpret_cast<BYTE *>(this));
    dbsetinterrupt(m_proc, checkInterrupt, handleInterrupt);
    m_spid = dbspid(m_proc);

    // The session settings a SQL Server client is expected to have. Without TEXTSIZE the
    // library cuts (max) and text values short.
    try {
        startBatch(
            QStringLiteral("SET TEXTSIZE 2147483647\r\n"
                           "SET ANSI_NULLS ON\r\nSET ANSI_PADDING ON\r\nSET ANSI_WARNINGS ON\r\n"
                           "SET CONCAT_NULL_YIELDS_NULL ON\r\nSET QUOTED_IDENTIFIER ON\r\n"
                           "SET ANSI_NULL_DFLT_ON ON"));
        // finish reads every result so the session is Idle again; an error in any SET statement
        // marks the outcome failed.
        finish();
        if (m_outcome.failed)
            throw EDatabaseError(m_outcome.messages);
    } catch (...) {
        // A half-set-up connection is closed before the exception goes on.
        disconnect();
        throw;
    }
    // The settings' messages are dropped so they do not show up with the caller's first statement.
    m_outcome = {};
}

void TdsSession::disconnect()
{
    {
        // Cleared first, under the lock, so abortConnection cannot shut down a descriptor the
        // library is about to close.
        std::lock_guard lock(m_socketMutex);
        m_socket = -1;
    }
    if (m_proc) {
        CurrentSession current(this);
        // With the user data cleared, handlers called during dbclose reach this session through
        // t_current, set just above.
        dbsetuserdata(m_proc, nullptr);
        dbclose(m_proc);
        m_proc = nullptr;
    }
    m_state = State::Idle;
    m_spid = 0;
}

bool TdsSession::isDead() const
{
    // m_lost stays true until the next connect, so a lost session is refused even if db-lib does
    // not report it dead.
    return m_lost || !m_proc || dbdead(m_proc);
}

QString TdsSession::currentDatabase() const
{
    if (!m_proc)
        return {};
    const char *name = dbname(m_proc);
    return QString::fromUtf8(name ? name : "");
}

void TdsSession::checkUsable() const
{
    if (!m_proc)
        throw EDatabaseError(QStringLiteral("データベースに接続されていません。"),
                             EDatabaseError::Kind::Disconnected);
    if (isDead())
        throw EDatabaseError(QStringLiteral("サーバー「%1」との接続は切れています。").arg(m_host),
                             EDatabaseError::Kind::Disconnected);
}

void TdsSession::throwConnectionLost()
{
    // Marks the session so checkUsable refuses further work; m_aborted picks the message for a
    // cancel the server ignored.
    m_lost = true;
    m_state = State::Idle;
    throw EDatabaseError(describeDriverFailure(m_outcome.messages, m_host,
                                               m_aborted.load() ? DriverFailure::CancelIgnored
                                                                : DriverFailure::Lost),
                         EDatabaseError::Kind::Disconnected);
}

void TdsSession::abortConnection()
{
    std::lock_guard lock(m_socketMutex);
    if (m_socket < 0)
        return;
    m_aborted.store(true);
    // Ends every read and write of the library on this socket; the descriptor stays the
    // library's until it closes the connection.
    ::shutdown(m_socket, SHUT_RDWR);
}

void TdsSession::requestCancel()
{
    // The flag is checked between results and rows; the eventfd write wakes a poll in
    // waitForAnswer at once.
    m_cancel.store(true);
    if (m_cancelFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(m_cancelFd, &one, sizeof one);
    }
}

void TdsSession::clearCancel()
{
    m_cancel.store(false);
    if (m_cancelFd >= 0) {
        uint64_t value = 0;
        // Reading resets the eventfd counter to zero, so an old request cannot wake the next wait.
        [[maybe_unused]] ssize_t n = ::read(m_cancelFd, &value, sizeof value);
    }
}

// Always throws: Disconnected if the connection died while cancelling, otherwise Cancelled.
void TdsSession::cancelNow()
{
    sendCancel();
    m_state = State::Idle;
    m_outcome.cancelled = true;
    clearCancel();
    if (dbdead(m_proc))
        throwConnectionLost();
    throw EDatabaseError(QStringLiteral("クエリの実行はキャンセルされました。"),
                         EDatabaseError::Kind::Cancelled);
}

void TdsSession::sendCancel()
{
    // The hook runs before dbcancel.
    if (m_onCancel)
        m_onCancel();
    dbcancel(m_proc);
}

void TdsSession::afterFailure()
{
    // Only a dead connection throws here; the caller decides what other failures mean.
    if (dbdead(m_proc))
        throwConnectionLost();
}

// Waits until the server starts answering, or the cancel arrives first.
void TdsSession::waitForAnswer()
{
    const int fd = dbiordesc(m_proc);
    if (fd < 0)
        return;
    pollfd fds[2] = {{fd, POLLIN, 0}, {m_cancelFd, POLLIN, 0}};
    for (;;) {
        if (m_cancel.load())
            cancelNow();
        // No timeout: only the socket, the cancel eventfd or an error ends the wait, and without
        // an eventfd only the socket is watched.
        const int n = ::poll(fds, m_cancelFd >= 0 ? 2 : 1, -1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return; // let db-lib's own read report the failure
        // The cancel is checked before the socket, so it wins when both are ready.
        if (fds[1].revents)
            cancelNow();
        if (fds[0].revents)
            return;
    }
}

void TdsSession::startBatch(const QString &sql)
{
    // Text is checked before the connection, so bad text is refused even when disconnected.
    const QByteArray text = statementBytes(sql, QStringLiteral("SQL 文"));
    checkUsable();
    CurrentSession current(this);
    // Earlier results are settled first, then the outcome is reset so it holds only this
    // statement's messages.
    dropLeftovers();
    m_outcome = {};
    // dbcmd appends to the command buffer, so any text left there is cleared first.
    dbfreebuf(m_proc);
    if (dbcmd(m_proc, text.constData()) == FAIL || dbsqlsend(m_proc) == FAIL) {
        afterFailure();
        throw EDatabaseError(m_outcome.messages);
    }
    waitForAnswer();
    m_state = State::Sent;
    // With a live connection a failure here does not throw; its messages stay in m_outcome for the
    // caller reading results.
    if (dbsqlok(m_proc) == FAIL)
        afterFailure();
}

void TdsSession::startRpc(const QString &procedure, const QList<RpcParam> &params)
{
    const QByteArray procName = statementBytes(procedure, QStringLiteral("ストアドプロシージャ名"));
    checkUsable();
    CurrentSession current(this);
    dropLeftovers();
    m_outcome = {};
    if (dbrpcinit(m_proc, procName.constData(), 0) == FAIL)
        throw EDatabaseError(m_outcome.messages);

    // dbrpcparam keeps pointers until dbrpcsend: the values live here until then.
    std::vector<QByteArray> keep;
    // Room for each parameter's name and value, so the vector never grows inside the loop.
    keep.reserve(params.size() * 2);
    for (const RpcParam &p : params) {
        keep.push_back(p.name.toUtf8());
        const char *name = keep.back().constData();
        const BYTE status = p.output ? DBRPCRETURN : 0;
        // An invalid or null QVariant is sent as SQL NULL.
        const bool null = !p.value.isValid() || p.value.isNull();
        int type = SYBVARCHAR;
        QByteArray data;
        int maxlen = -1;
        switch (p.type) {
        case FieldType::SmallInt:
        case FieldType::Integer: {
            type = SYBINT4;
            // SmallInt is sent as a 32-bit int as well.
            const qint32 v = p.value.toInt();
            data = QByteArray(reinterpret_cast<const char *>(&v), sizeof v);
            break;
        }
        case FieldType::LargeInt: {
            type = SYBINT8;
            const qint64 v = p.value.toLongLong();
            data = QByteArray(reinterpret_cast<const char *>(&v), sizeof v);
            break;
        }
        case FieldType::Boolean: {
            type = SYBBIT;
            const char v = p.value.toBool() ? 1 : 0;
            data = QByteArray(&v, 1);
            break;
        }
        case FieldType::Float: {
            type = SYBFLT8;
            const double v = p.value.toDouble();
            data = QByteArray(reinterpret_cast<const char *>(&v), sizeof v);
            break;
        }
        case FieldType::Bytes:
        case FieldType::Blob:
            // Above 8,000 bytes as varbinary(max), which carries the value whole.
            data = p.value.toByteArray();
            // A value of 8,001 bytes goes as SYBIMAGE, one of 8,000 as SYBVARBINARY.
            type = data.size() > 8000 ? SYBIMAGE : SYBVARBINARY;
            // Output parameters declare 8,000 as the room the server may fill; inputs pass -1.
            maxlen = p.output ? 8000 : -1;
            break;
        default: {
            // Text, exact numbers and date-times go as Unicode text; the server converts.
            // Above 4,000 characters as nvarchar(max), which carries the text whole.
            const QString text = p.value.toString();
            // Counts UTF-16 code units: 4,001 of them go as SYBNTEXT, 4,000 as NVarChar.
            type = text.size() > 4000 ? SYBNTEXT : wiretype::NVarChar;
            data = text.toUtf8();
            maxlen = p.output ? 8000 : -1;
            break;
        }
        }
        keep.push_back(data);
        BYTE *value = null ? nullptr : reinterpret_cast<BYTE *>(keep.back().data());
        // Fixed types get their length from the type, hence datalen -1 when not null.
        const bool fixed = type == SYBINT4 || type == SYBINT8 || type == SYBBIT || type == SYBFLT8;
        int datalen = null ? 0 : (fixed ? -1 : int(data.size()));
        // A null fixed input is sent with length 0 and no value.
        if (fixed && null && !p.output) {
            maxlen = -1;
            datalen = 0;
        } else if (fixed && p.output) {
            // A nullable fixed type travels as its N form, which needs the length.
            type = type == SYBINT4 || type == SYBINT8 ? SYBINTN
                   : type == SYBBIT                   ? SYBBITN
                                                      : SYBFLTN;
            // For an output Integer this gives SYBINTN with maxlen 4 and datalen 4, or 0 when
            // null; SYBBITN has 1 and SYBFLTN 8.
            maxlen = int(data.size());
            datalen = null ? 0 : int(data.size());
        }
        if (dbrpcparam(m_proc, name, status, type, maxlen, datalen, value) == FAIL) {
            // The library's messages are kept and one naming the failed parameter is added.
            ServerMessages messages = m_outcome.messages;
            ServerMessage m;
            m.severity = 16;
            m.fromClient = true;
            m.text = QStringLiteral("パラメータ %1 を渡せませんでした。").arg(p.name);
            messages.append(m);
            throw EDatabaseError(messages);
        }
    }
    if (dbrpcsend(m_proc) == FAIL) {
        afterFailure();
        throw EDatabaseError(m_outcome.messages);
    }
    waitForAnswer();
    m_state = State::Sent;
    if (dbsqlok(m_proc) == FAIL)
        afterFailure();
}

// Returns true positioned on a result set with columns, false once the statement has no more
// results.
bool TdsSession::nextResultSet(QList<ColumnInfo> *columns)
{
    if (m_state == State::Idle)
        return false;
    CurrentSession current(this);
    if (m_state == State::InResult) {
        // Rows left unread in the current set are thrown away first.
        dbcanquery(m_proc);
        afterFailure();
        m_state = State::BetweenResults;
    }
    for (;;) {
        if (m_cancel.load())
            cancelNow();
        // The message count tells apart a failed statement that reported why, after which the loop
        // goes on to the batch's next statement, from a failure with no new message or a cancel,
        // which ends the reading.
        const int before = int(m_outcome.messages.size());
        const RETCODE rc = dbresults(m_proc);
        if (rc == NO_MORE_RESULTS) {
            collectReturns();
            m_state = State::Idle;
            return false;
        }
        if (rc == FAIL) {
            afterFailure();
            if (m_outcome.cancelled || int(m_outcome.messages.size()) == before) {
                m_state = State::Idle;
                return false;
            }
            continue;
        }
        // Called for every result, so return status and outputs are caught as they arrive.
        collectReturns();
        if (dbnumcols(m_proc) > 0) {
            describeColumns(columns);
            m_state = State::InResult;
            return true;
        }
        if (dbiscount(m_proc))
            m_outcome.rowsAffected = dbcount(m_proc);
        m_state = State::BetweenResults;
    }
}

// db-lib tells a column's type as the client sees it: every character type arrives as
// UTF-8 text (SYBCHAR, or SYBTEXT for text, ntext and xml), so narrow and wide strings share
// one kind, and a (max) type shows as its base type with the largest length.
void TdsSession::describeColumns(QList<ColumnInfo> *columns)
{
    const int n = dbnumcols(m_proc);
    m_clientTypes.clear();
    m_libraryBytes.clear();
    if (columns)
        columns->clear();
    for (int c = 1; c <= n; ++c) {
        const int clientType = dbcoltype(m_proc, c);
        m_clientTypes.append(clientType);
        // storeCell reads this per column to choose between copying the library's bytes and
        // storing its text of the value.
        m_libraryBytes.push_back(keepsLibraryBytes(clientType));
        if (!columns)
            continue;
        ColumnInfo info;
        info.clientType = clientType;
        info.name = QString::fromUtf8(dbcolname(m_proc, c));
        const int byteLen = dbcollen(m_proc, c);
        // A length of 0x3FFFFFFF or more is taken as a (max) type.
        const bool isMax = byteLen >= 0x3FFFFFFF;
        info.type = fieldTypeOf(clientType, byteLen, isMax);
        info.typeName = nameOf(info.type, byteLen);
        if (DBTYPEINFO *ti = dbcoltypeinfo(m_proc, c)) {
            info.precision = ti->precision;
            info.scale = ti->scale;
        }
        switch (info.type) {
        case FieldType::WideString:
            // An nvarchar(50) column reports 200 bytes and so gets size 50.
            info.size = byteLen / 4; // UTF-8 reserves four bytes a character
            break;
        case FieldType::WideMemo:
        case FieldType::Blob:
            info.size = -1;
            break;
        default:
            info.size = byteLen;
            break;
        }
        columns->append(info);
    }
}

void TdsSession::storeCell(RowBatch &batch, int column)
{
    // db-lib numbers columns from 1, the batch from 0.
    const int c = column + 1;
    const BYTE *data = dbdata(m_proc, c);
    // A null value becomes a default cell.
    if (!data) {
        batch.cells.push_back({});
        return;
    }
    int len = dbdatlen(m_proc, c);
    // Each cell records where its bytes start in batch.data and how many there are.
    const auto offset = quint32(batch.data.size());
    if (m_libraryBytes[size_t(column)]) {
        batch.data.append(reinterpret_cast<const char *>(data), len);
    } else {
        // uniqueidentifier aside, the rare kinds keep db-lib's text of the value.
        QByteArray text(qMax(64, len * 3 + 64), '\0');
        if (dbconvert(m_proc, m_clientTypes[column], data, len, SYBCHAR,
                      reinterpret_cast<BYTE *>(text.data()), -1)
            < 0) {
            batch.cells.push_back({});
            return;
        }
        // Stops at the terminating NUL, then trims the padding.
        text = QByteArray(text.constData()).trimmed();
        batch.data.append(text);
        len = int(text.size());
    }
    batch.cells.push_back({offset, len});
}

bool TdsSession::fetch(RowBatch &batch, int maxRows, qint64 maxBytes)
{
    if (m_state != State::InResult)
        return false;
    CurrentSession current(this);
    const int n = int(m_clientTypes.size());
    batch.columnCount = n;
    // Reserves only for a fresh batch, for at most 4,096 rows.
    if (batch.cells.empty())
        batch.cells.reserve(size_t(qMin(maxRows, 4096)) * size_t(n));
    for (int r = 0; r < maxRows; ++r) {
        // The budget counts text and cells and is checked before each row, so one row can take the
        // batch over maxBytes.
        if (qint64(batch.data.size()) + qint64(batch.cells.size() * sizeof(RowBatch::Cell))
            >= maxBytes)
            break;
        if (m_cancel.load())
            cancelNow();
        const STATUS st = dbnextrow(m_proc);
        if (st == NO_MORE_ROWS) {
            // The library may have stopped the rows itself for the cancel: not a whole set.
            if (m_cancel.load())
                cancelNow();
            m_state = State::BetweenResults;
            return false;
        }
        if (st == FAIL) {
            afterFailure();
            if (m_cancel.load() || m_outcome.cancelled)
                cancelNow();
            m_state = State::BetweenResults;
            return false;
        }
        if (st != REG_ROW)
            continue; // compute rows are not read
        for (int c = 0; c < n; ++c)
            storeCell(batch, c);
    }
    // True means the set may have more rows; the caller calls again with the same or a new batch.
    return true;
}

void TdsSession::finish()
{
    // Reads off every remaining result, collecting counts, return values and messages on the way.
    while (m_state != State::Idle)
        nextResultSet(nullptr);
}

// Results that no query reads any more: an abandoned result set is cancelled, later
// statements of the batch are read through so that they run.
void TdsSession::dropLeftovers()
{
    if (m_state == State::InResult)
        cancelPending();
    else if (m_state != State::Idle)
        finish();
}

// Abandons what the server is still sending; afterFailure throws only if the connection died
// meanwhile.
void TdsSession::cancelPending()
{
    if (m_state == State::Idle || !m_proc)
        return;
    CurrentSession current(this);
    sendCancel();
    m_state = State::Idle;
    afterFailure();
}

void TdsSession::collectReturns()
{
    // A status is stored only when reported, so m_outcome keeps the last one seen since the
    // statement began.
    if (dbhasretstat(m_proc))
        m_outcome.returnStatus = dbretstatus(m_proc);
    const int n = dbnumrets(m_proc);
    if (n <= 0)
        return;
    QList<QPair<QString, QVariant>> outputs;
    for (int i = 1; i <= n; ++i) {
        const QString name = QString::fromUtf8(dbretname(m_proc, i));
        const int type = dbrettype(m_proc, i);
        const int len = dbretlen(m_proc, i);
        BYTE *data = dbretdata(m_proc, i);
        QVariant value;
        // An output without data stays an invalid QVariant, which applyOutcome then writes into
        // the parameter.
        if (data && len >= 0) {
            // Reuse the column conversion through a one-column view of the value.
            const char *p = reinterpret_cast<const char *>(data);
            switch (type) {
            case SYBINT1:
                // tinyint runs 0 to 255, so the byte is read unsigned.
                value = int(*reinterpret_cast<const quint8 *>(p));
                break;
            case SYBINT2: {
                qint16 v;
                std::memcpy(&v, p, sizeof v);
                value = int(v);
                break;
            }
            case SYBINT4: {
                qint32 v;
                std::memcpy(&v, p, sizeof v);
                value = int(v);
                break;
            }
            case SYBINT8: {
                qint64 v;
                std::memcpy(&v, p, sizeof v);
                value = qlonglong(v);
                break;
            }
            case SYBBIT:
            case SYBBITN:
                value = bool(*p);
                break;
            case SYBFLT8: {
                double v;
                std::memcpy(&v, p, sizeof v);
                value = v;
                break;
            }
            case SYBREAL: {
                float v;
                std::memcpy(&v, p, sizeof v);
                value = double(v);
                break;
            }
            case SYBBINARY:
            case SYBVARBINARY:
            case SYBIMAGE:
                value = QByteArray(p, len);
                break;
            case SYBCHAR:
            case SYBVARCHAR:
            case SYBTEXT:
            case SYBNTEXT:
            case SYBNVARCHAR:
                value = QString::fromUtf8(p, len);
                break;
            default: {
                // Decimal, money, date-time and other kinds become db-lib's text; if conversion
                // fails the value stays invalid.
                QByteArray text(qMax(64, len * 3 + 64), '\0');
                if (dbconvert(m_proc, type, data, len, SYBCHAR,
                              reinterpret_cast<BYTE *>(text.data()), -1)
                    >= 0)
                    value = QString::fromUtf8(text.constData()).trimmed();
                break;
            }
            }
        }
        outputs.append({name, value});
    }
    // Replaces the whole list, so the last result that carried output values decides them.
    m_outcome.outputs = outputs;
}
