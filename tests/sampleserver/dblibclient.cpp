/*
 * Wraps FreeTDS db-lib for the tests. A one-time setup installs process-wide error and message
 * handlers that append to shared lists under one mutex, and connect, send and rpc each clear those
 * lists first, so lastMessages holds only what came after the latest request. exec sends a batch
 * and results() drains every result, turning each cell and output parameter into text through
 * textOf. textOf shows binary and sql_variant data as hex, dates through dbanydatecrack, and
 * everything else through dbconvert to char. Because the lists are shared, messages from every
 * DbClient instance land in the same place.
 */
#include "dblibclient.h"

#include <mutex>
#include <vector>

namespace {

// Guards both lists below, which all clients share because db-lib handlers are registered once for
// the whole process.
std::mutex messageMutex;
QList<ClientMessage> messages;
QStringList clientErrors;

// Appends each server message in arrival order; a null procedure name is stored as the empty
// string.
int onMessage(DBPROCESS *, DBINT number, int state, int severity, char *text, char *, char *proc,
              int line)
{
    std::lock_guard lock(messageMutex);
    messages << ClientMessage{
        int(number), severity, state, QString::fromUtf8(text), QString::fromUtf8(proc ? proc : ""),
        line};
    return 0;
}

int onError(DBPROCESS *, int, int, int, char *text, char *)
{
    std::lock_guard lock(messageMutex);
    clientErrors << QString::fromUtf8(text ? text : "");
    return INT_CANCEL; // never let db-lib exit the process
}

void initOnce()
{
    // call_once makes dbinit and the handler registration run only once, however many clients
    // connect and from whichever thread.
    static std::once_flag once;
    std::call_once(once, [] {
        dbinit();
        dberrhandle(onError);
        dbmsghandle(onMessage);
    });
}

void clearMessages()
{
    std::lock_guard lock(messageMutex);
    messages.clear();
    clientErrors.clear();
}

constexpr int kVariantType = 98; // sql_variant; sybdb.h has no name for it

// Two bytes 0x0a and 0xff come out as "0x0AFF"; the digits are upper case so tests can compare
// them as exact strings.
QString hex(const BYTE *data, int len)
{
    return "0x"
           + QString::fromLatin1(
               QByteArray(reinterpret_cast<const char *>(data), len).toHex().toUpper());
}

bool isDateType(int type)
{
    switch (type) {
    case SYBDATETIME:
    case SYBDATETIME4:
    case SYBDATETIMN:
    case SYBMSDATE:
    case SYBMSTIME:
    case SYBMSDATETIME2:
    case SYBMSDATETIMEOFFSET:
        return true;
    default:
        return false;
    }
}

// Dates as "YYYY-MM-DD hh:mm:ss.nnnnnnnnn", every digit the client received.
QString dateText(DBPROCESS *proc, int type, const BYTE *data)
{
    DBDATEREC2 d{};
    if (dbanydatecrack(proc, &d, type, data) != SUCCEED)
        return "<bad date>";
    // The month in the cracked record is zero-based, hence the +1; nanoseconds always get nine
    // digits, so a whole second shows as ".000000000".
    QString s
        = QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d.%09d", d.dateyear, d.datemonth + 1,
                            d.datedmonth, d.datehour, d.dateminute, d.datesecond, d.datensecond);
    // Only datetimeoffset carries a zone, appended with an explicit sign, for example " +60" or "
    // -300".
    if (type == SYBMSDATETIMEOFFSET)
        s += QString::asprintf(" %+d", d.datetzone);
    return s;
}

QString textOf(DBPROCESS *proc, int type, const BYTE *data, int len)
{
    // A null data pointer is how db-lib reports SQL NULL, so it becomes kNull rather than an empty
    // string.
    if (!data)
        return kNull;
    if (type == SYBBINARY || type == SYBVARBINARY || type == SYBIMAGE)
        return hex(data, len);
    if (type == kVariantType)
        return "variant " + hex(data, len);
    if (len == 0)
        return QString(); // dbconvert would pad the empty text to the buffer's length
    if (isDateType(type))
        return dateText(proc, type, data);
    // The buffer allows four bytes of text per input byte plus 128; dbconvert is told one byte
    // less, so len 10 gives 168 bytes with at most 167 written, and n is the number of bytes
    // actually produced.
    std::vector<BYTE> buf(std::size_t(len) * 4 + 128);
    const DBINT n = dbconvert(proc, type, data, len, SYBCHAR, buf.data(), DBINT(buf.size() - 1));
    if (n < 0)
        return "<no conversion>";
    return QString::fromUtf8(reinterpret_cast<const char *>(buf.data()), n);
}

} // namespace

DbClient::~DbClient()
{
    close();
}

bool DbClient::connect(quint16 port, const QString &user, const QString &password,
                       const QString &database, int packetSize)
{
    initOnce();
    // Clears before the login so that, on failure, lastMessages holds only this attempt's
    // messages.
    clearMessages();
    LOGINREC *login = dblogin();
    DBSETLUSER(login, user.toUtf8().constData());
    DBSETLPWD(login, password.toUtf8().constData());
    DBSETLAPP(login, "sampleserver test");
    DBSETLCHARSET(login, "UTF-8");
    dbsetlversion(login, DBVERSION_74);
    if (!database.isEmpty())
        DBSETLDBNAME(login, database.toUtf8().constData());
    if (packetSize > 0)
        DBSETLPACKET(login, packetSize);
    // The client only ever dials the loopback address, on the port the fixture's server listens
    // on.
    const QByteArray server = "127.0.0.1:" + QByteArray::number(port);
    proc_ = dbopen(login, server.constData());
    // The login record is freed whether or not dbopen succeeded.
    dbloginfree(login);
    return proc_ != nullptr;
}

void DbClient::close()
{
    // Safe to call repeatedly, since proc_ is reset; the destructor relies on this.
    if (proc_)
        dbclose(proc_);
    proc_ = nullptr;
}

bool DbClient::send(const QString &sql)
{
    clearMessages();
    // dbcmd appends to the command buffer, so any earlier text is dropped first; without this a
    // second exec would resend the previous batch.
    dbfreebuf(proc_);
    return dbcmd(proc_, sql.toUtf8().constData()) == SUCCEED && dbsqlsend(proc_) == SUCCEED;
}

bool DbClient::cancel()
{
    return dbcancel(proc_) == SUCCEED;
}

Outcome DbClient::exec(const QString &sql)
{
    // If the send fails, nothing is read back, and the messages carry the reason.
    if (!send(sql)) {
        Outcome o;
        o.ok = false;
        o.messages = lastMessages();
        return o;
    }
    return results();
}

Outcome DbClient::rpc()
{
    clearMessages();
    if (dbrpcsend(proc_) != SUCCEED) {
        Outcome o;
        o.ok = false;
        return o;
    }
    return results();
}

Outcome DbClient::results()
{
    Outcome o;
    // dbsqlok waits for the first part of the answer; a failed statement makes ok false, but the
    // loop below still reads whatever results follow.
    o.ok = dbsqlok(proc_) == SUCCEED;
    RETCODE rc;
    while ((rc = dbresults(proc_)) != NO_MORE_RESULTS) {
        // A failing statement marks the outcome but does not stop it, because later statements of
        // the batch may still return results, unless the connection is gone.
        if (rc == FAIL) {
            o.ok = false;
            if (DBDEAD(proc_))
                break;
            continue;
        }
        const int cols = dbnumcols(proc_);
        // A statement with no columns adds no set but still adds an entry to counts, so counts can
        // be longer than sets.
        if (cols > 0) {
            ClientResult r;
            for (int c = 1; c <= cols; ++c) {
                r.columns << QString::fromUtf8(dbcolname(proc_, c));
                r.types << dbcoltype(proc_, c);
            }
            STATUS st;
            while ((st = dbnextrow(proc_)) != NO_MORE_ROWS) {
                if (st == FAIL) {
                    o.ok = false;
                    break;
                }
                QStringList row;
                for (int c = 1; c <= cols; ++c)
                    row << cell(proc_, c);
                r.rows << row;
            }
            o.sets << r;
        }
        o.counts << qint64(dbcount(proc_));
        if (DBDEAD(proc_)) {
            o.ok = false;
            break;
        }
    }
    // Return status and output parameters are only read while the connection is alive; otherwise
    // the outcome has none.
    if (!DBDEAD(proc_)) {
        if (dbhasretstat(proc_)) {
            o.hasReturnStatus = true;
            o.returnStatus = dbretstatus(proc_);
        }
        // Output parameters are numbered from 1 and converted just like cells, so a NULL output
        // reads as kNull.
        for (int i = 1; i <= dbnumrets(proc_); ++i)
            o.outputs << qMakePair(
                QString::fromUtf8(dbretname(proc_, i)),
                textOf(proc_, dbrettype(proc_, i), dbretdata(proc_, i), dbretlen(proc_, i)));
    }
    o.messages = lastMessages();
    return o;
}

QString DbClient::cell(DBPROCESS *proc, int column)
{
    // Static so callers holding only a DBPROCESS, for example ones reading rows themselves after
    // send, can convert cells the same way.
    return textOf(proc, dbcoltype(proc, column), dbdata(proc, column), dbdatlen(proc, column));
}

QList<ClientMessage> DbClient::lastMessages() const
{
    std::lock_guard lock(messageMutex);
    // Returns a copy taken under the lock, so later handler calls cannot change what the caller
    // holds.
    return messages;
}

QStringList DbClient::lastErrors() const
{
    std::lock_guard lock(messageMutex);
    return clientErrors;
}
