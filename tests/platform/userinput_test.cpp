// The user's input while a statement runs: typing arrives afterwards, in order; a click never
// reaches a control that the wait disabled.
#include "sampleserverfixture.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

class HeldInput : public SampleServerFixture
{
protected:
    void SetUp() override
    {
        SampleServerFixture::SetUp();
        sample::Answer answer;
        answer.delayMs = 400;
        answer.rowCount = 1;
        server().addRule({"waitfor delay", {}, false, {answer}});
        auto *layout = new QVBoxLayout(&form);
        edit = new QLineEdit;
        button = new QPushButton(QStringLiteral("実行"));
        layout->addWidget(edit);
        layout->addWidget(button);
        form.show();
        QApplication::setActiveWindow(&form);
        edit->setFocus();
        QApplication::processEvents();
        if (QApplication::focusWidget() != edit)
            GTEST_SKIP() << "no keyboard focus on this platform";
    }

    // What the platform delivers to the window for one typed key.
    void type(Qt::Key key, const QString &text)
    {
        QWindow *window = form.windowHandle();
        QCoreApplication::postEvent(window,
                                    new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
        QCoreApplication::postEvent(window,
                                    new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
    }

    // What the platform delivers to the window for a mouse button at a point of a widget.
    void mouse(QEvent::Type type, QWidget *widget)
    {
        const QPointF at = widget->mapTo(&form, QPointF(4, 4));
        QCoreApplication::postEvent(
            form.windowHandle(),
            new QMouseEvent(type, at, form.mapToGlobal(at), Qt::LeftButton,
                            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                            Qt::NoModifier));
    }

    QWidget form;
    QLineEdit *edit = nullptr;
    QPushButton *button = nullptr;
};

TEST_F(HeldInput, TypingDuringAStatementArrivesAfterwardsInOrder)
{
    QTimer::singleShot(100, [&] {
        type(Qt::Key_A, QStringLiteral("a"));
        auto *composed = new QInputMethodEvent;
        composed->setCommitString(QStringLiteral("日本"));
        QCoreApplication::postEvent(edit, composed); // the input method's text goes to the edit
        type(Qt::Key_B, QStringLiteral("b"));
    });
    connection().execute("waitfor delay '00:00:01'");
    EXPECT_TRUE(edit->text().isEmpty()) << "nothing acts while the statement runs";
    QApplication::processEvents();
    EXPECT_EQ(edit->text(), QStringLiteral("a日本b"));
}

TEST_F(HeldInput, AClickNeverReachesAControlThatTheWaitDisabled)
{
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    button->setEnabled(false);
    QTimer::singleShot(100, [&] {
        const QPointF at = button->mapTo(&form, QPointF(4, 4));
        const QPointF global = form.mapToGlobal(at);
        QWindow *window = form.windowHandle();
        QCoreApplication::postEvent(window, new QMouseEvent(QEvent::MouseButtonPress, at, global,
                                                            Qt::LeftButton, Qt::LeftButton,
                                                            Qt::NoModifier));
        QCoreApplication::postEvent(window,
                                    new QMouseEvent(QEvent::MouseButtonRelease, at, global,
                                                    Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        type(Qt::Key_X, QStringLiteral("x"));
    });
    connection().execute("waitfor delay '00:00:01'");
    button->setEnabled(true);
    QApplication::processEvents();
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(edit->text(), QStringLiteral("x"));
}

// A button pressed before the statement and released during it: the release comes afterwards,
// so the button is clicked then, and the next click goes where the pointer is.
TEST_F(HeldInput, AReleaseDuringTheWaitEndsAPressMadeBeforeIt)
{
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    mouse(QEvent::MouseButtonPress, button);
    QApplication::processEvents();
    ASSERT_TRUE(button->isDown());
    QTimer::singleShot(100, [&] {
        mouse(QEvent::MouseButtonRelease, button);
        QTimer::singleShot(50, [&] { EXPECT_EQ(clicks, 0) << "not in the middle of the wait"; });
    });
    connection().execute("waitfor delay '00:00:01'");
    QApplication::processEvents();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(button->isDown());
    mouse(QEvent::MouseButtonPress, edit);
    mouse(QEvent::MouseButtonRelease, edit);
    QApplication::processEvents();
    EXPECT_EQ(clicks, 1) << "the button holds the mouse no more";
}
