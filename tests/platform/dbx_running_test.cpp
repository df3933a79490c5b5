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

#include <chrono>
#include <thread>

class DbxRunning : public SampleServerFixture
{
protected:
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
    addDelayed("waitfor delay", 10000);
    TdvSQLConnection &c = connection();
    QElapsedTimer sinceCancel;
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
    EXPECT_EQ(clicks, 0);
    button.click();
    EXPECT_EQ(clicks, 1);
}

TEST_F(DbxRunning, ABusyConnectionRefusesASecondStatement)
{
    addDelayed("waitfor delay", 600);
    TdvSQLConnection &c = connection();
    bool refused = false;
    QTimer::singleShot(100, [&] {
        EXPECT_TRUE(c.busy());
        try {
            query("select db_name()");
        } catch (const EDatabaseError &e) {
            refused = e.kind() == EDatabaseError::Kind::Busy;
        }
    });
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
    std::thread killer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        server().killAllConnections();
    });
    bool failed = false;
    try {
        for (int i = 0; i < 50000000 && !q.eof(); ++i)
            q.next();
    } catch (const EDatabaseError &e) {
        failed = true;
        EXPECT_EQ(e.kind(), EDatabaseError::Kind::Disconnected);
    }
    killer.join();
    EXPECT_TRUE(failed);
    EXPECT_FALSE(connection().connected());
    EXPECT_THROW(query("select db_name()"), EDatabaseError);
    // The process goes on: a new connection works.
    auto again = newConnection();
    again->Logon();
    EXPECT_TRUE(again->connected());
}
