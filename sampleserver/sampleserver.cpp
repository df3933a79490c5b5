#include "sampleserver.h"

#include "serverstate.h"
#include "session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace sample {

// ---------------------------------------------------------------- shared state

namespace {

// Writes nothing when the path is empty, something already exists there or its folder is missing;
// NewOnly also makes open fail if another session created the file in between.
void writeStandInFile(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || info.exists() || !info.absoluteDir().exists())
        return;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        file.write("sample server stand-in file\n");
}

} // namespace

std::optional<Answer> SampleServer::Impl::match(bool rpc, const QString &text,
                                                const QString &database, bool showplan)
{
    std::lock_guard lock(mutex);
    for (RuleState &r : rules) {
        if (r.rule.rpc != rpc || r.rule.answers.isEmpty() || r.rule.showplan != showplan)
            continue;
        if (!r.rule.database.isEmpty()
            && r.rule.database.compare(database, Qt::CaseInsensitive) != 0)
            continue;
        const QRegularExpressionMatch m = r.re.match(text);
        if (!m.hasMatch())
            continue;
        // Picks the answer by how often this rule has matched. With three answers, calls 0, 1 and
        // 2 get answers 0, 1 and 2, and every later call keeps getting answer 2.
        const int k = std::min<int>(r.calls, int(r.rule.answers.size()) - 1);
        ++r.calls;
        Answer answer = r.rule.answers[k];
        for (Message &message : answer.messages) {
            if (!message.lineOfMatch)
                continue;
            const int group = m.lastCapturedIndex() >= 1 ? 1 : 0;
            message.line = int(QStringView(text).left(m.capturedStart(group)).count(u'\n')) + 1;
            message.text.replace(QStringLiteral("%1"), m.captured(group));
        }
        if (!answer.writeFile.isEmpty())
            writeStandInFile(QString(answer.writeFile).replace(QStringLiteral("%1"), m.captured(1)));
        return answer;
    }
    return std::nullopt;
}

void SampleServer::Impl::addRecord(Recorded r)
{
    // The listener is copied under the lock and called after the lock is released. A listener that
    // calls back into the server, such as recorded(), would otherwise block on this non-recursive
    // mutex.
    std::function<void(const Recorded &)> notify;
    {
        std::lock_guard lock(mutex);
        record << r;
        notify = listener;
    }
    if (notify)
        notify(r);
}

void SampleServer::Impl::addLogin(Login l)
{
    std::lock_guard lock(mutex);
    loginRecord << std::move(l);
}

Config SampleServer::Impl::configCopy() const
{
    std::lock_guard lock(mutex);
    return config;
}

void SampleServer::Impl::reapFinished()
{
    // Joins only threads that have already set finished, so each join here returns promptly; the
    // caller must hold sessionMutex.
    for (auto it = sessions.begin(); it != sessions.end();) {
        if ((*it)->finished) {
            if ((*it)->thread.joinable())
                (*it)->thread.join();
            it = sessions.erase(it);
        } else {
            ++it;
        }
    }
}

void SampleServer::Impl::acceptLoop()
{
    while (!stopping) {
        const int fd = ::accept(listenFd, nullptr, nullptr);
        if (fd < 0) {
            // An interrupted call, or a connection the client dropped before it was accepted, is
            // retried; any other error ends the loop.
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return; // the listening socket was shut down
        }
        // stop sets stopping before it shuts the listener down, so a connection accepted in that
        // window is closed instead of getting a session.
        if (stopping) {
            ::close(fd);
            return;
        }
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::lock_guard lock(sessionMutex);
        reapFinished();
        auto slot = std::make_shared<SessionSlot>();
        slot->fd = fd;
        // spids start at 51 and rise with each connection; this code never reuses one.
        const int spid = nextSpid++;
        ++accepted;
        // The thread holds its own shared_ptr to the slot, so the slot outlives its removal from
        // sessions. The Session is destroyed before the lock is taken. The fd is closed and set to
        // -1 under sessionMutex, so killAllConnections only shuts down descriptors that are still
        // open.
        slot->thread = std::thread([this, slot, fd, spid] {
            {
                Session session(*this, fd, spid);
                session.run();
            }
            std::lock_guard lock(sessionMutex);
            ::close(slot->fd);
            slot->fd = -1;
            slot->finished = true;
        });
        sessions.push_back(slot);
    }
}

// ---------------------------------------------------------------- SampleServer

SampleServer::SampleServer(Config config)
    : d(std::make_shared<Impl>())
{
    d->config = std::move(config);
}

SampleServer::~SampleServer()
{
    stop();
}

quint16 SampleServer::start(quint16 port)
{
    // A second start while already listening returns the current port without binding again.
    if (d->listenFd >= 0)
        return d->port;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) < 0 || ::listen(fd, 64) < 0) {
        const std::string why = std::strerror(errno);
        ::close(fd);
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + why);
    }
    // Reads the bound address back, so that port 0 reports the port the system chose.
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    d->listenFd = fd;
    d->port = ntohs(addr.sin_port);
    d->stopping = false;
    // The thread captures the raw Impl pointer; d keeps Impl alive until stop, called by the
    // destructor, has joined that thread.
    d->acceptThread = std::thread([impl = d.get()] { impl->acceptLoop(); });
    return d->port;
}

quint16 SampleServer::port() const
{
    return d->port;
}

void SampleServer::stop()
{
    if (d->listenFd < 0)
        return;
    // Shutting the listening socket down wakes the blocked accept so the accept thread can be
    // joined; the fd is closed only after the join.
    d->stopping = true;
    ::shutdown(d->listenFd, SHUT_RDWR);
    if (d->acceptThread.joinable())
        d->acceptThread.join();
    ::close(d->listenFd);
    d->listenFd = -1;
    // Shutting down the client sockets makes session threads blocked in recv return, so the joins
    // below can end.
    killAllConnections();
    // The list is swapped out under the lock and joined outside it. Each finishing thread takes
    // sessionMutex itself and could not finish while the lock was held here.
    std::list<std::shared_ptr<Impl::SessionSlot>> sessions;
    {
        std::lock_guard lock(d->sessionMutex);
        sessions.swap(d->sessions);
    }
    for (auto &s : sessions)
        if (s->thread.joinable())
            s->thread.join();
}

Config SampleServer::config() const
{
    return d->configCopy();
}

void SampleServer::setConfig(const Config &config)
{
    std::lock_guard lock(d->mutex);
    d->config = config;
}

void SampleServer::addRule(Rule rule)
{
    QRegularExpression re(rule.pattern, QRegularExpression::CaseInsensitiveOption
                                            | QRegularExpression::DotMatchesEverythingOption);
    if (!re.isValid())
        throw std::invalid_argument(
            ("bad rule pattern \"" + rule.pattern + "\": " + re.errorString()).toStdString());
    // Every column type is parsed now, so a bad type fails in addRule and not later while a
    // session answers.
    for (const Answer &a : rule.answers)
        for (const ResultSet &rs : a.resultSets)
            for (const Column &c : rs.columns)
                parseTypeText(c.type); // throws on an unknown type
    std::lock_guard lock(d->mutex);
    // Stored with a call count of 0 at the end of the list, since match tries rules in order.
    d->rules.push_back({std::move(rule), std::move(re), 0});
}

void SampleServer::clearRules()
{
    std::lock_guard lock(d->mutex);
    d->rules.clear();
}

void SampleServer::addTable(const Table &table)
{
    d->storeMade().addTable(table);
}

void SampleServer::addView(const View &view)
{
    d->storeMade().addView(view);
}

QList<Recorded> SampleServer::recorded() const
{
    std::lock_guard lock(d->mutex);
    return d->record;
}

QList<Recorded> SampleServer::recorded(int spid) const
{
    QList<Recorded> result;
    // Filters a copy taken under the lock, so the mutex is not held while filtering.
    for (const Recorded &r : recorded())
        if (r.spid == spid)
            result << r;
    return result;
}

void SampleServer::clearRecorded()
{
    std::lock_guard lock(d->mutex);
    d->record.clear();
}

QList<Login> SampleServer::logins() const
{
    std::lock_guard lock(d->mutex);
    return d->loginRecord;
}

void SampleServer::setRequestListener(std::function<void(const Recorded &)> listener)
{
    std::lock_guard lock(d->mutex);
    d->listener = std::move(listener);
}

void SampleServer::killAllConnections()
{
    std::lock_guard lock(d->sessionMutex);
    for (auto &s : d->sessions)
        if (s->fd >= 0)
            ::shutdown(s->fd, SHUT_RDWR);
}

int SampleServer::connectionCount() const
{
    std::lock_guard lock(d->sessionMutex);
    // Counts every accepted connection, finished ones included; sessionCount counts only slots not
    // yet finished.
    return d->accepted;
}

int SampleServer::sessionCount() const
{
    std::lock_guard lock(d->sessionMutex);
    int n = 0;
    for (const auto &s : d->sessions)
        n += s->finished ? 0 : 1;
    return n;
}

} // namespace sample
