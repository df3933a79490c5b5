// Running and cancelling: the wait keeps the program alive, Escape and cancel() stop a
// statement, a busy connection refuses a second one, a dead server fails only its connection.
#include "sampleserverfixture.h"

#include "platform/dbx/edatabaseerror.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

// A loopback socket bound to a free port; listening, it accepts connections and never
// answers (a silent server); closed, its port refuses connections.
class LoopbackSocket
{
public:
    // Port zero in the value-initialised addr lets bind pick a free ephemeral port, and
    // getsockname then writes the chosen port back into addr.
    explicit LoopbackSocket(bool listening)
    {
        // SOCK_CLOEXEC keeps the descriptor from passing to any program started with exec.
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        // htonl puts the loopback address into network byte order, and ntohs below turns the port
        // back into host order.
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        // With listen and a backlog of 4, the kernel completes handshakes although nothing calls
        // accept, so a client connects and hears nothing. Closing frees the port instead, so a
        // later connect to it is refused.
        if (listening) {
            ::listen(m_fd, 4);
        } else {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    // Only a listening socket still holds a descriptor; the constructor set m_fd to -1 for the
    // closed one.
    ~LoopbackSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    quint16 port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

} // namespace

class DbxRunning : public SampleServerFixture
{
protected:
    // Registers a rule for batches matching pattern whose single answer is one row, sent after
    // delayMs milliseconds.
    void addDelayed(const QString &pattern, int delayMs)
    {
        sample::Answer answer;
        answer.delayMs = delayMs;
        answer.rowCount = 1;
        server().addRule({pattern, {}, false, {answer}});
    }
};

TEST_F(DbxRunning, CancelStopsADelayedStatementAndTheNextOneWorks)
{
    // The answer is held for 10 s, so only the cancel can end execute within the 1000 ms checked
    // below.
    addDelayed("waitfor delay", 10000);
    TdvSQLConnection &c = connection();
    QElapsedTimer sinceCancel;
    // The timer fires only because execute keeps handling events while it waits. The clock starts
    // just before cancel, so the bound measures the cancel alone.
    QTimer::singleShot(200, [&] {
        sinceCancel.start();
        c.cancel();
    });
    try {
        c.execute("waitfor delay '00:00:10'");
        FAIL() << "not cancelled";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.cancelled());
    }
    EXPECT_LT(sinceCancel.elapsed(), 1000);
    EXPECT_FALSE(c.busy());
    // The same connection answers a new query, so the cancel left it usable.
    EXPECT_EQ(query("select db_name()").field(0).asString(), "master");
}

TEST_F(DbxRunning, EscapeCancelsAndOtherInputIsHeldBack)
{
    addDelayed("waitfor delay", 10000);
    QPushButton button("x");
    button.show();
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
    bool painted = false;
    // During the wait, a click and then Escape are sent to the shown button.
    QTimer::singleShot(100, [&] {
        painted = true; // timers run during the wait
        const QPointF at(2, 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(&button, &press);
        QCoreApplication::sendEvent(&button, &release);
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&button, &escape);
    });
    EXPECT_THROW(connection().execute("waitfor delay '00:00:10'"), EDatabaseError);
    EXPECT_TRUE(painted);
    // The click sent during the wait never reached the button.
    EXPECT_EQ(clicks, 0);
    // After the wait, clicks arrive again, so input was held back only while the statement ran.
    button.click();
    EXPECT_EQ(clicks, 1);
}

TEST_F(DbxRunning, ABusyConnectionRefusesASecondStatement)
{
    // 600 ms is long enough for the 100 ms timer to run while the first statement is still
    // pending.
    addDelayed("waitfor delay", 600);
    TdvSQLConnection &c = connection();
    bool refused = false;
    QTimer::singleShot(100, [&] {
        EXPECT_TRUE(c.busy());
        try {
            // This uses the same connection from inside the wait, so it must fail with kind Busy
            // instead of sending.
            query("select db_name()");
        } catch (const EDatabaseError &e) {
            refused = e.kind() == EDatabaseError::Kind::Busy;
        }
    });
    // The 1 matches the rowCount that addDelayed gives the answer.
    EXPECT_EQ(c.execute("waitfor delay '00:00:01'"), 1);
    EXPECT_TRUE(refused);
    // Only the first statement and nothing of the refused one reached the server.
    EXPECT_EQ(sentBatches(), QStringList({"waitfor delay '00:00:01'"}));
}

TEST_F(DbxRunning, ServerKilledMidResultFailsThatConnectionOnly)
{
    server().addRule(
        answerGenerated("select endless", {{"n", "int"}, {"s", "nvarchar(50)"}}, 50000000));
    TdvSQLQuery &q = query("select endless");
    // The kill runs on its own thread, so it does not depend on the read loop handling events.
    std::thread killer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        server().killAllConnections();
    });
    bool failed = false;
    QString failure;
    try {
        // The bound equals the row count, so the loop ends even if eof never turns true.
        for (int i = 0; i < 50000000 && !q.eof(); ++i)
            q.next();
    } catch (const EDatabaseError &e) {
        failed = true;
        failure = e.message();
        EXPECT_EQ(e.kind(), EDatabaseError::Kind::Disconnected);
    }
    // The thread is joined before the test ends, so it never outlives the references it captured.
    killer.join();
    EXPECT_TRUE(failed);
    EXPECT_FALSE(connection().connected());
    EXPECT_FALSE(failure.isEmpty());
    // The first line names the host as hostName() gives it and ends with a line break.
    EXPECT_TRUE(failure.startsWith(
        QStringLiteral("サーバー「%1」との接続が切れました。\n").arg(hostName())))
        << failure.toStdString();
    // The dead connection keeps failing and does not reconnect on its own.
    EXPECT_THROW(query("select db_name()"), EDatabaseError);
    // The process goes on: a new connection works.
    auto again = newConnection();
    again->Logon();
    EXPECT_TRUE(again->connected());
}

TEST_F(DbxRunning, DriverErrorsAreJapaneseAndNameTheServerAsTyped)
{
    // The closed port refuses at once. The silent port accepts and then runs into the login
    // timeout.
    LoopbackSocket closed(false);
    LoopbackSocket silent(true);
    struct Case
    {
        QString host;
        QString user;
        QString firstLine;
    };
    const QList<Case> cases = {
        {QStringLiteral("127.0.0.1,%1").arg(closed.port()), "sa",
         QStringLiteral("サーバー「127.0.0.1,%1」に接続できません。接続が拒否されました")
             .arg(closed.port())},
        {"no-such-host.invalid", "sa", "サーバー「no-such-host.invalid」が見つかりません。"},
        {QStringLiteral("127.0.0.1,%1").arg(silent.port()), "sa",
         QStringLiteral("サーバー「127.0.0.1,%1」から応答がないまま、接続が時間切れになりました。")
             .arg(silent.port())},
        // Integrated login without Kerberos credentials: only the library knows why.
        {hostName(), "",
         QStringLiteral("サーバー「%1」に Windows 認証でログインできませんでした").arg(hostName())},
    };
    // A 1 s login timeout keeps the silent-server case short. It is set back to 15 after the loop.
    SQLConnection::setLoginTimeout(1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.host.toStdString());
        auto connection = newConnection();
        connection->UserName = c.user;
        // An empty user, which selects integrated login, also gets an empty password.
        connection->Password = c.user.isEmpty() ? QString() : "sa";
        connection->HostName = c.host;
        try {
            connection->Logon();
            ADD_FAILURE() << "connected";
        } catch (const EDatabaseError &e) {
            // The first line is the program's Japanese text and the second is the library's own
            // message.
            const QStringList lines = e.message().split('\n');
            EXPECT_TRUE(lines[0].startsWith(c.firstLine)) << e.message().toStdString();
            // The library's own words follow for support.
            ASSERT_EQ(lines.size(), 2) << e.message().toStdString();
            EXPECT_FALSE(lines[1].isEmpty());
        }
    }
    SQLConnection::setLoginTimeout(15);
    // A refused login is the server's to explain.
    auto wrong = newConnection();
    // Only the password differs from the default connection, whose user the expected message shows
    // as sa.
    wrong->Password = "wrong";
    try {
        wrong->Logon();
        ADD_FAILURE() << "connected";
    } catch (const EDatabaseError &e) {
        // The server's own text is passed through unchanged, with no Japanese first line.
        EXPECT_EQ(e.message(), "Login failed for user 'sa'.");
    }
}

TEST_F(DbxRunning, ACancelTheServerIgnoresClosesTheConnection)
{
    sample::Config config = server().config();
    // With ignoreCancel set, the server never acknowledges a cancel.
    config.ignoreCancel = true;
    server().setConfig(config);
    addDelayed("waitfor delay", 30000);
    TdvSQLConnection &c = connection();
    // Cancel at 100 ms plus a 300 ms cancel timeout closes the connection at about 400 ms, well
    // under the 3000 ms bound.
    c.setCancelTimeout(300);
    QTimer::singleShot(100, [&] { c.cancel(); });
    QElapsedTimer timer;
    timer.start();
    try {
        c.execute("waitfor delay '00:00:30'");
        FAIL() << "not stopped";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.kind(), EDatabaseError::Kind::Disconnected);
        EXPECT_TRUE(e.message().startsWith(
            QStringLiteral("サーバー「%1」がキャンセルに応答しないため、接続を閉じました。")
                .arg(hostName())))
            << e.message().toStdString();
    }
    EXPECT_LT(timer.elapsed(), 3000);
    // After closing, the connection is neither connected nor busy, and any further statement
    // fails.
    EXPECT_FALSE(c.connected());
    EXPECT_FALSE(c.busy());
    EXPECT_THROW(c.execute("select 1"), EDatabaseError);
}

TEST_F(DbxRunning, ASecondEscapeClosesAtOnce)
{
    sample::Config config = server().config();
    config.ignoreCancel = true;
    server().setConfig(config);
    addDelayed("waitfor delay", 30000);
    QPushButton button("x");
    button.show();
    const auto escape = [&] {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&button, &key);
    };
    QTimer::singleShot(100, escape);
    // The second Escape, 300 ms after the first, closes the connection at once instead of waiting
    // out the cancel timeout.
    QTimer::singleShot(400, escape);
    QElapsedTimer timer;
    timer.start();
    try {
        connection().execute("waitfor delay '00:00:30'");
        FAIL() << "not stopped";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.kind(), EDatabaseError::Kind::Disconnected);
        EXPECT_TRUE(e.message().contains(QStringLiteral("キャンセルに応答しない")));
    }
    // Well before the cancel time-out.
    EXPECT_LT(timer.elapsed(), connection().cancelTimeout() - 2000);
    EXPECT_FALSE(connection().connected());
}

TEST_F(DbxRunning, ACancelWhileAnotherQueryIsReadIntoMemoryIsReportedByThatQuery)
{
    // 5,000,000 rows leave most of the result unread when second opens.
    server().addRule(
        answerGenerated("select many", {{"n", "int"}, {"s", "nvarchar(50)"}}, 5000000));
    TdvSQLQuery &first = query("select many");
    SQLQuery second;
    second.setConnection(&connection());
    second.setSQL("select db_name()");
    // Escape while the first query's rest is read so that the second may run.
    QTimer::singleShot(150, [&] { connection().cancel(); });
    // second.open must first read the rest of first's rows into memory. The cancel at 150 ms
    // interrupts that read, so this open fails.
    EXPECT_THROW(second.open(), EDatabaseError);
    int rows = 0;
    bool cancelled = false;
    try {
        // The interrupted read shows up here as a cancel error once first's buffered rows are used
        // up.
        for (; !first.eof(); first.next())
            ++rows;
    } catch (const EDatabaseError &e) {
        cancelled = e.cancelled();
    }
    EXPECT_TRUE(cancelled) << rows << " rows read as if they were all";
    EXPECT_GT(rows, 0);
    // Between 0 and 5,000,000 rows: some arrived, but first did not pass a cut-off result as
    // complete.
    EXPECT_LT(rows, 5000000);
    // After the cancel the connection is free, and second opens normally.
    second.open();
    EXPECT_EQ(second.field(0).asString(), "master");
}

TEST_F(DbxRunning, ClosingAQueryOnAServerThatIgnoresTheCancelEnds)
{
    sample::Config config = server().config();
    config.ignoreCancel = true;
    server().setConfig(config);
    server().addRule(answerGenerated("select endless", {{"n", "int"}}, 50000000));
    connection().setCancelTimeout(300);
    TdvSQLQuery &q = query("select endless");
    // Reading one row leaves the rest of the result pending on the connection.
    q.next();
    QElapsedTimer timer;
    timer.start();
    q.close(); // abandons the rest with a cancel that is never acknowledged
    EXPECT_LT(timer.elapsed(), 3000);
    // The unanswered cancel during close leads to the connection being closed.
    EXPECT_FALSE(connection().connected());
}
