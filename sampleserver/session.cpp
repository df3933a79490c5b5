/*
 * Serves one client connection over TDS: an optional prelogin, a LOGIN7, then a loop of batches,
 * RPCs, attentions and bulk loads, each answered with one reply message. Packets are read into in_
 * and joined into messages. Each request is recorded with the server and matched against its
 * rules, and unanswered requests go to the built-in handlers. An answer becomes a list of events
 * (messages, result sets, counts), which emitEvents writes as tokens through out_. After each
 * reply packet that is not the last, the session looks for an attention; cancelled_ then cuts the
 * reply short, and the reply ends with an attention acknowledgement.
 */
#include "session.h"

#include <poll.h>
#include <sys/socket.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStringList>

#include <cerrno>

namespace sample {

namespace {

// Packet types.
enum : std::uint8_t {
    kSqlBatch = 1,
    kRpc = 3,
    kReply = 4,
    kAttention = 6,
    kBulkLoad = 7,
    kLogin7 = 16,
    kPrelogin = 18,
};

// Tokens.
enum : std::uint8_t {
    kColMetadata = 0x81,
    kRow = 0xD1,
    kNbcRow = 0xD2,
    kReturnStatus = 0x79,
    kReturnValue = 0xAC,
    kError = 0xAA,
    kInfo = 0xAB,
    kLoginAck = 0xAD,
    kEnvChange = 0xE3,
    kDone = 0xFD,
    kDoneProc = 0xFE,
    kDoneInProc = 0xFF,
};

// DONE status bits.
enum : std::uint16_t {
    kDoneFinal = 0x00,
    kDoneMore = 0x01,
    kDoneError = 0x02,
    kDoneCount = 0x10,
    kDoneAttn = 0x20,
};

constexpr std::uint16_t kCmdSelect = 0xC1;
constexpr std::uint16_t kCmdExecute = 0xE0;
constexpr qsizetype kMaxMessage = 256 * 1024 * 1024;

// Maps the procedure id that an RPC sends in place of a name. Id 10 gives sp_executesql; id 0 and
// ids past the table give "proc#<id>", so 99 becomes proc#99.
QString procName(int id)
{
    static const char *names[] = {"",
                                  "sp_cursor",
                                  "sp_cursoropen",
                                  "sp_cursorprepare",
                                  "sp_cursorexecute",
                                  "sp_cursorprepexec",
                                  "sp_cursorunprepare",
                                  "sp_cursorfetch",
                                  "sp_cursoroption",
                                  "sp_cursorclose",
                                  "sp_executesql",
                                  "sp_prepare",
                                  "sp_execute",
                                  "sp_prepexec",
                                  "sp_prepexecrpc",
                                  "sp_unprepare"};
    if (id > 0 && id < int(std::size(names)))
        return QString::fromLatin1(names[id]);
    return QStringLiteral("proc#%1").arg(id);
}

// Lets output parameters match by name with or without the leading @.
QString bareName(const QString &name)
{
    return name.startsWith('@') ? name.mid(1) : name;
}

// Text, ntext, image and (max) values are cut to the session's TEXTSIZE, as SQL Server does.
QVariant cutToTextSize(const TypeInfo &t, const QVariant &v, qint64 textSize)
{
    // Only text-pointer types and PLP types other than xml are cut. A TEXTSIZE of zero or less, or
    // an invalid (NULL) value, leaves the value as it is.
    if (!(t.isTextPtr() || (t.isPlp() && t.kind != Kind::Xml)) || textSize <= 0 || !v.isValid())
        return v;
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString();
        // Wide types count two bytes per character: with TEXTSIZE 10, an 8-character nvarchar(max)
        // string (16 bytes) is cut to 5 characters.
        const qint64 unit = (t.kind == Kind::NText || t.kind == Kind::NVarChar) ? 2 : 1;
        if (s.size() * unit > textSize)
            return s.left(qsizetype(textSize / unit));
    } else if (v.typeId() == QMetaType::QByteArray) {
        if (v.toByteArray().size() > textSize)
            return v.toByteArray().left(qsizetype(textSize));
    }
    return v;
}

} // namespace

Session::Session(SampleServer::Impl &server, int fd, int spid)
    : server_(server)
    , fd_(fd)
    , spid_(spid)
    , out_(fd)
{
    // The spid goes into the header of every packet that out_ sends.
    out_.setSpid(quint16(spid));
    // While the reply is not yet cancelled, an attention waiting after a packet is consumed. It
    // marks the reply cancelled unless cancels are ignored. takeAttention can also throw
    // ConnectionClosed out of any write, which ends run.
    out_.onPacketSent = [this] {
        if (!cancelled_ && takeAttention() && !ignoreCancel_)
            cancelled_ = true;
    };
}

void Session::run()
{
    try {
        std::uint8_t type = 0;
        QByteArray payload;
        // A client that closes before sending anything simply ends the session.
        if (!readMessage(type, payload))
            return;
        // The prelogin may be skipped; a client can open directly with LOGIN7.
        if (type == kPrelogin) {
            answerPrelogin();
            if (!readMessage(type, payload))
                return;
        }
        // Anything other than LOGIN7 here ends the session, and so does a failed login once its
        // failure reply has been sent.
        if (type != kLogin7 || !answerLogin(payload))
            return;
        while (readMessage(type, payload)) {
            // Per-request state: the cancel flag is cleared and ignoreCancel is read again, so a
            // setConfig made between requests applies to the next one.
            cancelled_ = false;
            ignoreCancel_ = server_.configCopy().ignoreCancel;
            switch (type) {
            case kSqlBatch:
                answerBatch(payload);
                break;
            case kRpc:
                answerRpc(payload);
                break;
            // An attention between requests is acknowledged on its own because no reply is being
            // written; with ignoreCancel it is dropped without a reply.
            case kAttention:
                if (!ignoreCancel_)
                    answerAttention();
                break;
            case kBulkLoad:
                answerBulkLoad(payload);
                break;
            default:
                return; // not something this server speaks
            }
        }
    } catch (const std::exception &) {
        // A lost connection or a malformed request ends the session.
    }
}

// ---------------------------------------------------------------- transport

bool Session::fill(bool block)
{
    char buf[65536];
    for (;;) {
        // Non-blocking reads are used to look for an attention while a reply is being written;
        // with no data waiting they return false instead of waiting.
        const ssize_t n = ::recv(fd_, buf, sizeof buf, block ? 0 : MSG_DONTWAIT);
        if (n > 0) {
            in_.append(buf, n);
            return true;
        }
        // A return of 0 is an orderly close; any error other than EINTR or EAGAIN also marks the
        // peer as gone.
        if (n == 0) {
            peerClosed_ = true;
            return false;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return false;
        peerClosed_ = true;
        return false;
    }
}

void Session::readPacket(std::uint8_t &type, std::uint8_t &status, QByteArray &body)
{
    while (in_.size() < 8)
        if (!fill(true))
            throw ConnectionClosed("client left");
    // The big-endian length includes the 8 header bytes, so a value below 8 cannot be valid; a
    // 512-byte packet carries 504 body bytes.
    const int len = (std::uint8_t(in_[2]) << 8) | std::uint8_t(in_[3]);
    if (len < 8)
        throw ProtocolError("bad packet length");
    while (in_.size() < len)
        if (!fill(true))
            throw ConnectionClosed("client left");
    type = std::uint8_t(in_[0]);
    status = std::uint8_t(in_[1]);
    body = in_.mid(8, len - 8);
    // Bytes past this packet stay in in_ for the next read, since one recv may deliver several
    // packets.
    in_.remove(0, len);
}

bool Session::readMessage(std::uint8_t &type, QByteArray &payload)
{
    payload.clear();
    std::uint8_t status = 0;
    QByteArray body;
    try {
        // A close before the first packet of a message is the normal end of a session and returns
        // false; a close in the middle of a message throws instead.
        readPacket(type, status, body);
    } catch (const ConnectionClosed &) {
        return false;
    }
    payload = body;
    // Status bit 0x01 marks the last packet of a message; bodies are appended until a packet
    // carries it.
    while (!(status & 0x01)) {
        std::uint8_t next = 0;
        readPacket(next, status, body);
        // The partly received request is dropped and the attention is returned in its place; run
        // then acknowledges it.
        if (next == kAttention) {
            type = kAttention; // the client gave up on the request it was sending
            return true;
        }
        payload += body;
        // Caps the joined payload at 256 MiB so a client cannot grow it without bound.
        if (payload.size() > kMaxMessage)
            throw ProtocolError("request too large");
    }
    return true;
}

bool Session::takeAttention()
{
    // Drains everything the socket already holds, without blocking.
    while (fill(false)) {
    }
    // A closed peer only counts as gone once its buffered bytes are used up.
    if (peerClosed_ && in_.isEmpty())
        throw ConnectionClosed("client left");
    // Only an attention at the very front of in_ is found, and only once its whole packet has
    // arrived; it is removed so that readMessage never sees it.
    if (in_.size() >= 8 && std::uint8_t(in_[0]) == kAttention) {
        const int len = (std::uint8_t(in_[2]) << 8) | std::uint8_t(in_[3]);
        if (len >= 8 && in_.size() >= len) {
            in_.remove(0, len);
            return true;
        }
    }
    return false;
}

bool Session::waitOrCancel(int ms)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        // Looks for an attention before every wait, so a cancel that is already buffered is seen
        // at once.
        if (takeAttention() && !ignoreCancel_)
            return true;
        const qint64 left = ms - timer.elapsed();
        if (left <= 0)
            return false;
        // Waits in steps of at most 100 ms or until data arrives, so a 250 ms delay with a quiet
        // client polls for about 100, 100 and 50 ms.
        pollfd p{fd_, POLLIN, 0};
        ::poll(&p, 1, int(std::min<qint64>(left, 100)));
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL))
            throw ConnectionClosed("client left");
    }
}

qsizetype Session::skipAllHeaders(Reader &in) const
{
    // Before TDS 7.2 there is no ALL_HEADERS block; with fewer than four bytes left, the position
    // is returned unchanged.
    if (tdsVersion_ < 0x72000000 || in.remaining() < 4)
        return in.pos();
    const qsizetype start = in.pos();
    // The total includes its own four bytes, so a total of 22 skips the length field and 18 header
    // bytes.
    const quint32 total = in.u32();
    // A total that would run past the payload is rejected rather than seeked to.
    if (total < 4 || qsizetype(total) > in.remaining() + 4)
        throw ProtocolError("bad ALL_HEADERS length");
    in.seek(start + qsizetype(total));
    return in.pos();
}

// ---------------------------------------------------------------- login

void Session::answerPrelogin()
{
    // The version text is split into major, minor and build: "9.00.3042.00" gives 9, 0 and 3042,
    // and the build goes out high byte first as 0x0B, 0xE2.
    const Config cfg = server_.configCopy();
    const QStringList v = cfg.version.split('.');
    const int major = v.value(0).toInt();
    const int minor = v.value(1).toInt();
    const int build = v.value(2).toInt();

    const char versionBytes[6]
        = {char(major), char(minor), char(build >> 8), char(build & 0xFF), 0, 0};
    struct Option
    {
        std::uint8_t token;
        QByteArray data;
    };
    const QList<Option> options = {
        {0, QByteArray::fromRawData(versionBytes, 6)},
        {1, QByteArray(1, char(2))}, // encryption not available
        {2, QByteArray(1, '\0')},    // instance: the default one
        {3, QByteArray()},           // thread id
        {4, QByteArray(1, '\0')},    // MARS off
    };
    ByteSink b;
    // Option data starts after the headers. Five bytes for each of the five options plus the 0xFF
    // terminator give offset 26, and each later offset moves on by the size of the data before it.
    int offset = int(options.size()) * 5 + 1;
    for (const Option &o : options) {
        b.u8(o.token);
        b.u8(std::uint8_t(offset >> 8));
        b.u8(std::uint8_t(offset));
        b.u8(std::uint8_t(o.data.size() >> 8));
        b.u8(std::uint8_t(o.data.size()));
        offset += int(o.data.size());
    }
    b.u8(0xFF);
    for (const Option &o : options)
        b.bytes(o.data);
    // The prelogin reply is built completely in b first, because every header offset depends on
    // the sizes of all option data.
    out_.begin(kReply);
    out_.bytes(b.data());
    out_.finish();
}

bool Session::answerLogin(const QByteArray &payload)
{
    Reader in(payload);
    // Skips the record's total length; the TDS version and the requested packet size follow.
    in.skip(4);
    tdsVersion_ = in.u32();
    const quint32 packetSize = in.u32();
    // The offset/length pairs of the variable fields start at byte 36 of the LOGIN7 record.
    in.seek(36);
    // Each field is an offset and a character count into the record. The text is read as 16-bit
    // characters at that offset, then the cursor goes back to the next pair.
    auto field = [&](bool password = false) {
        const int offset = in.u16();
        const int chars = in.u16();
        const qsizetype back = in.pos();
        in.seek(offset);
        QByteArray bytes = in.bytes(chars * 2);
        in.seek(back);
        if (password) {
            // Each byte of the password has its nibbles swapped and is XORed with 0xA5.
            for (char &c : bytes) {
                const auto x = std::uint8_t(std::uint8_t(c) ^ 0xA5);
                c = char(std::uint8_t((x << 4) | (x >> 4)));
            }
        }
        return QString(reinterpret_cast<const QChar *>(bytes.constData()), chars);
    };
    // These calls must stay in this order, since each one reads the next offset/length pair.
    hostName_ = field();
    user_ = field();
    const QString password = field(true);
    appName_ = field();
    field(); // server name
    field(); // extension
    field(); // client library
    field(); // language
    QString database = field();

    const Config cfg = server_.configCopy();
    // The login is recorded with the database exactly as requested, before the default database
    // fills an empty one.
    Login login{spid_, user_, hostName_, appName_, database, int(packetSize), tdsVersion_, false};

    QList<Message> failures;
    auto fail = [&](int number, int severity, const QString &text) {
        Message m;
        m.number = number;
        m.severity = severity;
        m.state = 1;
        m.text = text;
        m.line = 1;
        failures << m;
    };
    // Clients below this TDS version are refused with the same message as a wrong user or
    // password.
    if (tdsVersion_ < 0x72090002) {
        fail(18456, 14, QStringLiteral("Login failed for user '%1'.").arg(user_));
    } else if (user_.compare(cfg.user, Qt::CaseInsensitive) != 0 || password != cfg.password) {
        fail(18456, 14, QStringLiteral("Login failed for user '%1'.").arg(user_));
    } else {
        if (database.isEmpty())
            database = cfg.defaultDatabase;
        const auto it
            = std::find_if(cfg.databases.begin(), cfg.databases.end(), [&](const QString &d) {
                  return d.compare(database, Qt::CaseInsensitive) == 0;
              });
        // An unknown database gives two errors, 4060 then 18456. A known one takes the configured
        // spelling, so "MASTER" becomes "master".
        if (it == cfg.databases.end()) {
            fail(4060, 11,
                 QStringLiteral("Cannot open database \"%1\" requested by the login. The login "
                                "failed.")
                     .arg(database));
            fail(18456, 14, QStringLiteral("Login failed for user '%1'.").arg(user_));
        } else {
            database = *it;
        }
    }
    // The version echoed in LOGINACK is capped at 0x74000004.
    if (tdsVersion_ > 0x74000004)
        tdsVersion_ = 0x74000004;

    out_.begin(kReply);
    if (!failures.isEmpty()) {
        server_.addLogin(login); // before the answer, so that the client finds it recorded
        for (const Message &m : failures)
            writeMessage(m);
        // A failed login ends with a DONE flagged as an error, and returning false makes run end
        // the session.
        writeDone(kDone, kDoneError, 0, 0);
        out_.finish();
        return false;
    }
    // The configured spelling becomes the session's database, used in every later record and rule
    // match.
    database_ = database;
    login.accepted = true;
    server_.addLogin(login);

    // A requested size of 0 means 4096; any other size is clamped to 512..32767, so 100 becomes
    // 512 and 65536 becomes 32767.
    const int size = packetSize == 0 ? 4096 : int(std::clamp<quint32>(packetSize, 512, 32767));
    // The reply goes in this order: database change with its info message, collation, language
    // with its info message, LOGINACK, packet size, then DONE.
    out_.bytes(envChange(1, database_, "master"));
    Message m;
    m.number = 5701;
    m.state = 2;
    m.text = QStringLiteral("Changed database context to '%1'.").arg(database_);
    out_.bytes(infoToken(m));
    out_.bytes(envChangeBytes(7, QByteArray(reinterpret_cast<const char *>(kCollation), 5), {}));
    out_.bytes(envChange(2, "us_english", ""));
    m.number = 5703;
    m.state = 1;
    m.text = QStringLiteral("Changed language setting to us_english.");
    out_.bytes(infoToken(m));

    const QStringList v = cfg.version.split('.');
    const int build = v.value(2).toInt();
    ByteSink ack;
    ack.u8(1); // T-SQL
    ack.u8(std::uint8_t(tdsVersion_ >> 24));
    ack.u8(std::uint8_t(tdsVersion_ >> 16));
    ack.u8(std::uint8_t(tdsVersion_ >> 8));
    ack.u8(std::uint8_t(tdsVersion_));
    // Besides the program name, LOGINACK carries the configured version as four bytes, with the
    // build high byte first.
    ack.bVarchar("Microsoft SQL Server");
    ack.u8(std::uint8_t(v.value(0).toInt()));
    ack.u8(std::uint8_t(v.value(1).toInt()));
    ack.u8(std::uint8_t(build >> 8));
    ack.u8(std::uint8_t(build));
    out_.u8(kLoginAck);
    out_.u16(std::uint16_t(ack.size()));
    out_.bytes(ack.data());
    // The old packet size is given as 4096, the size out_ has used until now.
    out_.bytes(envChange(4, QString::number(size), "4096"));
    writeDone(kDone, kDoneFinal, 0, 0);
    out_.finish();
    // The new size takes effect only after finish, so the login reply itself still goes out in
    // 4096-byte packets.
    out_.setPacketSize(size);
    return true;
}

// ---------------------------------------------------------------- requests

void Session::answerAttention()
{
    // A standalone attention gets a DONE with only the attention bit.
    sendAttentionAck();
}

void Session::sendAttentionAck()
{
    out_.begin(kReply);
    writeDone(kDone, kDoneAttn, 0, 0);
    out_.finish();
}

void Session::answerBatch(const QByteArray &payload)
{
    Reader in(payload);
    skipAllHeaders(in);
    // The rest of the payload is the batch text, two bytes per character.
    const QString text = in.ucs2(in.remaining() / 2);
    // Every batch is recorded before any matching, so batches that no rule answers are recorded
    // too.
    server_.addRecord({spid_, database_, "batch", text, {}, {}});

    // "SET FMTONLY ON <statement> SET FMTONLY OFF" (bulk copy asks so for a table's columns)
    // answers the statement with its result sets' columns alone.
    static const QRegularExpression fmtOnlyRe(
        R"(^\s*set\s+fmtonly\s+on\s+(.*?)\s*;?\s*set\s+fmtonly\s+off\s*;?\s*$)",
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // Only the inner statement is matched; the result sets' rows are removed further down.
    const auto fmtOnly = fmtOnlyRe.match(text);
    const QString statement = fmtOnly.hasMatch() ? fmtOnly.captured(1) : text;

    // "SET SHOWPLAN_ALL ON|OFF": while it is on, a statement is answered by a plan rule
    // ("showplan": true) and never run.
    static const QRegularExpression showplanRe(
        R"(^\s*set\s+showplan_all\s+(on|off)\s*;?\s*$)", QRegularExpression::CaseInsensitiveOption);
    const auto showplanSet = showplanRe.match(text);
    // The SET SHOWPLAN_ALL statement itself is never sent to plan rules, so SET SHOWPLAN_ALL OFF
    // is handled normally while the mode is on.
    const bool underShowplan = showplanAll_ && !showplanSet.hasMatch();
    if (showplanSet.hasMatch())
        showplanAll_ = showplanSet.captured(1).compare("on", Qt::CaseInsensitive) == 0;

    QList<Event> events;
    bool failed = false;
    // leadingUse adds its own events, may set failed, and returns the offset where the remainder
    // to be answered begins.
    const qsizetype restAt = leadingUse(statement, events, failed);
    const QString rest = statement.mid(restAt);
    std::optional<Answer> answer;
    bulkTarget_.clear();
    // Under showplan only plan rules are tried and nothing is run; when no plan rule matches, the
    // batch gets error 50000.
    if (!failed && underShowplan && !rest.trimmed().isEmpty()) {
        answer = server_.match(false, rest, database_, true);
        if (answer)
            events += answerEvents(*answer);
        else
            events << error(50000, 16, 1,
                            "The sample server has no plan rule that answers this batch: "
                                + text.left(3900));
    } else if (!failed && dropsCreatedTable(rest) && builtins(rest, events)) {
    } else if (!failed && !rest.trimmed().isEmpty()) {
        answer = server_.match(false, rest, database_);
        if (answer) {
            // A delayed answer that is cancelled while waiting gets only the attention
            // acknowledgement, with none of its events.
            if (answer->delayMs > 0 && waitOrCancel(answer->delayMs)) {
                sendAttentionAck();
                return;
            }
            events += answerEvents(*answer);
        }
        // insertBulk is tried even when a rule answered. The error is added only when neither
        // insertBulk, a rule nor builtins took the batch.
        if (!insertBulk(rest, events, answer.has_value()) && !answer && !builtins(rest, events)) {
            events << error(50000, 16, 1,
                            "The sample server has no rule that answers this batch: "
                                + text.left(3900));
        }
    }
    // With FMTONLY in this batch or on for the session, every result set keeps its columns but
    // loses its rows, generated ones included.
    if (fmtOnly.hasMatch() || fmtOnly_) {
        for (Event &e : events) {
            e.resultSet.rows.clear();
            e.resultSet.generateRows = 0;
        }
    }
    out_.begin(kReply);
    ProcTail tail;
    // An answer with a return status is written like a procedure, ending with RETURNSTATUS and
    // DONEPROC instead of a final DONE.
    const bool exec = answer && answer->returnStatus.has_value();
    if (exec)
        tail.returnStatus = *answer->returnStatus;
    // When the reply was cut short, a DONE with the attention bit closes it.
    if (!emitEvents(events, exec ? &tail : nullptr, true)) {
        writeDone(kDone, kDoneAttn, 0, 0);
    }
    out_.finish();
}

void Session::answerRpc(const QByteArray &payload)
{
    Reader in(payload);
    skipAllHeaders(in);
    struct Call
    {
        QString name;
        QList<Param> params;
    };
    // One request may hold several calls; all of them are parsed before any is answered.
    QList<Call> calls;
    while (!in.atEnd()) {
        Call call;
        const int nameLen = in.u16();
        // A name length of 0xFFFF means a numeric procedure id follows instead of a name.
        call.name = nameLen == 0xFFFF ? procName(in.u16()) : in.ucs2(nameLen);
        in.u16(); // option flags
        while (!in.atEnd()) {
            const qsizetype at = in.pos();
            const std::uint8_t next = in.u8();
            // A byte of 0xFF or 0xFE ends this call's parameters and is consumed; any other byte
            // begins a parameter, so the reader moves back to it.
            if (next == 0xFF || next == 0xFE) {
                break; // the next call of the batch
            }
            in.seek(at);
            Param p;
            p.name = in.bVarchar();
            p.status = in.u8();
            p.type = readTypeInfo(in);
            // The raw value bytes are kept so that an output parameter with no value in the answer
            // is sent back as the client sent it.
            p.value = readValue(in, p.type, &p.raw);
            call.params << p;
        }
        calls << call;
    }

    out_.begin(kReply);
    for (qsizetype c = 0; c < calls.size(); ++c) {
        const Call &call = calls[c];
        Recorded r{spid_, database_, "rpc", call.name, {}, {}};
        for (const Param &p : call.params) {
            r.rpcParams << p.value;
            r.rpcParamNames << p.name;
        }
        // Each call is recorded on its own, with its parameter values and names.
        server_.addRecord(r);

        QList<Event> events;
        ProcTail tail;
        tail.params = &call.params;
        std::optional<Answer> answer = server_.match(true, call.name, database_);
        // When no RPC rule matches sp_executesql, by plain or qualified name, its first parameter
        // is matched as a batch statement.
        const bool executeSql = call.name.compare("sp_executesql", Qt::CaseInsensitive) == 0
                                || call.name.endsWith(".sp_executesql", Qt::CaseInsensitive);
        if (!answer && executeSql && !call.params.isEmpty()) {
            const QString statement = call.params[0].value.toString();
            answer = server_.match(false, statement, database_);
            if (!answer && !builtins(statement, events))
                events << error(50000, 16, 1,
                                "The sample server has no rule that answers this batch: "
                                    + statement.left(3900));
        } else if (!answer) {
            // An unknown procedure gets error 2812 and still ends with a return status and
            // DONEPROC.
            Event e = error(2812, 16, 62,
                            QStringLiteral("Could not find stored procedure '%1'.").arg(call.name));
            events << e;
        }
        if (answer) {
            // A cancelled wait sets cancelled_, which skips the answer's events and ends the reply
            // just below.
            if (answer->delayMs > 0 && waitOrCancel(answer->delayMs))
                cancelled_ = true;
            if (!cancelled_) {
                events += answerEvents(*answer);
                tail.returnStatus = answer->returnStatus.value_or(0);
                tail.outputs = answer->outputs;
            }
        }
        // Only the last call may end the message; earlier calls carry the more bit. A cancel stops
        // all remaining calls.
        if (cancelled_ || !emitEvents(events, &tail, c == calls.size() - 1)) {
            writeDone(kDone, kDoneAttn, 0, 0);
            break;
        }
    }
    out_.finish();
}

// ---------------------------------------------------------------- responses

QList<Session::Event> Session::answerEvents(const Answer &answer) const
{
    QList<Event> events;
    const qsizetype sets = answer.resultSets.size();
    // Messages go before the result set at their position. A negative or too large position puts
    // them after every set and after the row count, so with two sets, position 1 falls between
    // them.
    auto messagesAt = [&](qsizetype position) {
        for (const Message &m : answer.messages) {
            const qsizetype at = m.position < 0 || m.position > sets ? sets : m.position;
            if (at == position) {
                Event e;
                e.kind = Event::Msg;
                e.message = m;
                events << e;
            }
        }
    };
    for (qsizetype i = 0; i < sets; ++i) {
        messagesAt(i);
        Event e;
        e.kind = Event::Results;
        e.resultSet = answer.resultSets[i];
        events << e;
    }
    // A row count of -1 produces no count event.
    if (answer.rowCount >= 0) {
        Event e;
        e.kind = Event::Count;
        e.count = answer.rowCount;
        events << e;
    }
    messagesAt(sets);
    return events;
}

Session::Event Session::error(int number, int severity, int state, const QString &text) const
{
    Event e;
    e.kind = Event::Msg;
    e.message.number = number;
    e.message.severity = severity;
    e.message.state = state;
    e.message.text = text;
    return e;
}

// Writes the events; false when an attention cut the response short (the caller then ends it
// with the attention acknowledgement).
bool Session::emitEvents(const QList<Event> &events, const ProcTail *tail, bool lastInMessage)
{
    const bool inProc = tail != nullptr;
    const std::uint8_t doneToken = inProc ? kDoneInProc : kDone;
    bool anyError = false;
    const qsizetype n = events.size();
    for (qsizetype j = 0; j < n; ++j) {
        const Event &e = events[j];
        // Only the last event of a batch that ends the message goes without the more bit; in a
        // procedure, the closing DONEPROC ends the message instead.
        const bool last = j == n - 1 && !inProc && lastInMessage;
        const std::uint16_t more = last ? 0 : kDoneMore;
        switch (e.kind) {
        case Event::Tokens:
            out_.bytes(e.tokens);
            if (last)
                writeDone(doneToken, kDoneFinal, 0, 0);
            break;
        case Event::Msg:
            writeMessage(e.message);
            // Each error gets its own DONE flagged as an error and marks the DONEPROC as errored;
            // an informational message gets a DONE only as the last event.
            if (e.message.severity > 10) {
                anyError = true;
                writeDone(doneToken, kDoneError | more, 0, 0);
            } else if (last) {
                writeDone(doneToken, kDoneFinal, 0, 0);
            }
            break;
        case Event::Results: {
            qint64 rows = 0;
            if (!writeResultSet(e.resultSet, rows))
                return false;
            // The DONE after a result set carries its row count, for example 3 for three rows.
            writeDone(doneToken, kDoneCount | more, kCmdSelect, quint64(rows));
            break;
        }
        case Event::Count:
            writeDone(doneToken, kDoneCount | more, 0xC3, quint64(e.count));
            break;
        }
        // Checked after every event, since an attention may be taken each time a packet goes out.
        if (cancelled_)
            return false;
    }
    if (!inProc) {
        // A batch (always the last thing in its message): an empty answer still needs its DONE.
        if (n == 0)
            writeDone(kDone, kDoneFinal, 0, 0);
        return !cancelled_;
    }
    // A procedure ends with its return status, then one RETURNVALUE for each parameter with status
    // bit 0x01, then DONEPROC.
    out_.u8(kReturnStatus);
    out_.u32(std::uint32_t(tail->returnStatus));
    if (tail->params) {
        for (qsizetype i = 0; i < tail->params->size(); ++i) {
            const Param &p = (*tail->params)[i];
            if (!(p.status & 0x01))
                continue;
            const auto given = std::find_if(
                tail->outputs.begin(), tail->outputs.end(), [&](const QPair<QString, QVariant> &o) {
                    // Names match ignoring case and a leading @, so "x" in the answer fills
                    // parameter "@X".
                    return bareName(o.first).compare(bareName(p.name), Qt::CaseInsensitive) == 0;
                });
            out_.u8(kReturnValue);
            // The ordinal is the parameter's position among all of the call's parameters, not
            // among the outputs alone.
            out_.u16(std::uint16_t(i));
            out_.bVarchar(p.name);
            out_.u8(0x01);
            out_.u32(0);      // user type
            out_.u16(0x0001); // nullable
            // Without a value in the answer, the parameter goes back in its own type with the raw
            // bytes the client sent; with one, the value is written in the nullable form of that
            // type.
            if (given == tail->outputs.end()) {
                writeTypeInfo(out_, p.type);
                out_.bytes(p.raw);
            } else {
                const TypeInfo t = nullableForm(p.type);
                writeTypeInfo(out_, t);
                writeValue(out_, t, given->second, ValueContext::Param);
            }
        }
    }
    writeDone(kDoneProc,
              std::uint16_t((anyError ? kDoneError : 0) | (lastInMessage ? 0 : kDoneMore)),
              kCmdExecute, 0);
    return !cancelled_;
}

bool Session::writeResultSet(const ResultSet &rs, qint64 &rows)
{
    QList<TypeInfo> types;
    for (const Column &c : rs.columns)
        types << parseTypeText(c.type);
    out_.u8(kColMetadata);
    out_.u16(std::uint16_t(types.size()));
    for (qsizetype i = 0; i < types.size(); ++i) {
        out_.u32(0);      // user type
        out_.u16(0x0009); // nullable, updatable unknown
        writeTypeInfo(out_, types[i]);
        // Text-pointer columns also carry a count of table name parts, written as 0.
        if (types[i].isTextPtr())
            out_.u8(0); // no table name parts
        out_.bVarchar(rs.columns[i].name);
    }
    rows = 0;
    const qsizetype cols = types.size();
    // Generated rows are numbered from 1, use the configured generatedText and, unlike given rows,
    // are not passed through cutToTextSize.
    if (rs.generateRows > 0) {
        const QString text = server_.configCopy().generatedText;
        for (qint64 i = 1; i <= rs.generateRows; ++i) {
            out_.u8(kRow);
            for (qsizetype c = 0; c < cols; ++c)
                writeGenerated(out_, types[c], i, text);
            ++rows;
            // Checked after every row, so a cancel stops a long result set midway and the caller
            // ends the reply.
            if (cancelled_)
                return false;
        }
        return true;
    }
    for (const QVariantList &row : rs.rows) {
        bool anyNull = false;
        for (qsizetype c = 0; c < cols; ++c) {
            // Cells missing from a short row read as invalid, that is NULL.
            const QVariant v = row.value(c);
            anyNull = anyNull || !v.isValid() || v.isNull();
        }
        // A row with any NULL goes out as NBCROW, with a one-bit-per-column bitmap (low bit first)
        // and values only for non-NULL columns. With 10 columns and NULLs in columns 0 and 9, the
        // bitmap is 0x01, 0x02.
        if (anyNull) {
            out_.u8(kNbcRow);
            QByteArray bitmap((cols + 7) / 8, '\0');
            for (qsizetype c = 0; c < cols; ++c) {
                const QVariant v = row.value(c);
                if (!v.isValid() || v.isNull())
                    bitmap[c / 8] = char(bitmap[c / 8] | (1 << (c % 8)));
            }
            out_.bytes(bitmap);
        } else {
            out_.u8(kRow);
        }
        for (qsizetype c = 0; c < cols; ++c) {
            const QVariant v = row.value(c);
            if (anyNull && (!v.isValid() || v.isNull()))
                continue;
            writeValue(out_, types[c], cutToTextSize(types[c], v, textSize_));
        }
        ++rows;
        if (cancelled_)
            return false;
    }
    return true;
}

void Session::writeDone(std::uint8_t token, std::uint16_t status, std::uint16_t curCmd,
                        quint64 count)
{
    // DONE is written as token, status, current command, then an eight-byte row count.
    out_.u8(token);
    out_.u16(status);
    out_.u16(curCmd);
    out_.u64(count);
}

QByteArray Session::infoToken(const Message &m) const
{
    ByteSink b;
    b.u32(std::uint32_t(m.number));
    b.u8(std::uint8_t(m.state));
    b.u8(std::uint8_t(m.severity));
    b.usVarchar(m.text);
    // The server name is read from the current config on every message.
    b.bVarchar(server_.configCopy().serverName);
    b.bVarchar(m.procedure);
    b.u32(std::uint32_t(m.line));
    ByteSink t;
    // Severity above 10 selects ERROR instead of INFO; the body is the same either way and is
    // preceded by its 16-bit length.
    t.u8(m.severity > 10 ? kError : kInfo);
    t.u16(std::uint16_t(b.size()));
    t.bytes(b.data());
    return t.data();
}

void Session::writeMessage(const Message &m)
{
    out_.bytes(infoToken(m));
}

QByteArray Session::envChange(std::uint8_t type, const QString &newValue,
                              const QString &oldValue) const
{
    // The token length covers the type byte and both values.
    ByteSink b;
    b.u8(type);
    b.bVarchar(newValue);
    b.bVarchar(oldValue);
    ByteSink t;
    t.u8(kEnvChange);
    t.u16(std::uint16_t(b.size()));
    t.bytes(b.data());
    return t.data();
}

QByteArray Session::envChangeBytes(std::uint8_t type, const QByteArray &newValue,
                                   const QByteArray &oldValue) const
{
    ByteSink b;
    b.u8(type);
    // Each value has a one-byte length here, so values are limited to 255 bytes.
    b.u8(std::uint8_t(newValue.size()));
    b.bytes(newValue);
    b.u8(std::uint8_t(oldValue.size()));
    b.bytes(oldValue);
    ByteSink t;
    t.u8(kEnvChange);
    t.u16(std::uint16_t(b.size()));
    t.bytes(b.data());
    return t.data();
}

} // namespace sample
