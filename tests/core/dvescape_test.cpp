/*
 * Checks EscapePressed, the poll for Escape during long operations, and TdvEscapeWatch, the scope
 * that marks such an operation. Key events are posted to a shown, focused line edit. While a watch
 * is alive, polling takes keys from the queue, reports Escape and holds the other keys back; those
 * keys reach the edit in order once the watch ends. Nested watches share one pending Escape until
 * the outer one ends.
 */
#include "core/dvescape.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

class EscapePoll : public ::testing::Test
{
protected:
    void SetUp() override
    {
        edit.show();
        QApplication::setActiveWindow(&edit);
        edit.setFocus();
        QApplication::processEvents();
        // Without an active window the polls cannot see the posted keys, so the test is skipped
        // instead of failing.
        if (QApplication::activeWindow() != &edit)
            GTEST_SKIP() << "no active window on this platform";
    }

    void press(Qt::Key key, const QString &text = QString())
    {
        // Posting queues the key, so only a poll or processEvents delivers it.
        QCoreApplication::postEvent(&edit,
                                    new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
    }

    QLineEdit edit;
};

} // namespace

TEST_F(EscapePoll, SeesEscapeAndHoldsBackOtherInput)
{
    {
        TdvEscapeWatch operation;
        EXPECT_FALSE(EscapePressed());
        press(Qt::Key_A, QStringLiteral("a"));
        EXPECT_FALSE(EscapePressed());
        press(Qt::Key_B, QStringLiteral("b"));
        EXPECT_FALSE(EscapePressed());
        EXPECT_TRUE(edit.text().isEmpty()); // typing waits while the operation runs
        press(Qt::Key_Escape);
        EXPECT_TRUE(EscapePressed());
        QApplication::processEvents();
        // Even processing events inside the watch leaves the held keys undelivered.
        EXPECT_TRUE(edit.text().isEmpty());
    }
    // ... and arrives, in order, when it has ended; Escape was the operation's own.
    QApplication::processEvents();
    EXPECT_EQ(edit.text(), QStringLiteral("ab"));
    press(Qt::Key_Escape);
    // Outside any watch, a poll still sees an Escape that is waiting in the queue.
    EXPECT_TRUE(EscapePressed());
    EXPECT_FALSE(EscapePressed()); // without an operation each poll stands alone
}

TEST_F(EscapePoll, StaysPendingUntilTheOperationEnds)
{
    {
        TdvEscapeWatch outer;
        EXPECT_FALSE(EscapePressed());
        {
            TdvEscapeWatch inner;
            press(Qt::Key_Escape);
            EXPECT_TRUE(EscapePressed());
        }
        EXPECT_TRUE(EscapePressed()); // the outer loop stops too
    }
    TdvEscapeWatch next;
    // A new watch starts with no pending Escape, so the earlier one does not carry over into it.
    EXPECT_FALSE(EscapePressed());
}

TEST_F(EscapePoll, InputOutsideAPollReachesTheWindow)
{
    press(Qt::Key_A, QStringLiteral("a"));
    QApplication::processEvents();
    EXPECT_EQ(edit.text(), QStringLiteral("a"));
}
