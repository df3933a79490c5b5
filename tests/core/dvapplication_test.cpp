#include "core/dvapplication.h"
#include "core/dvmsgbox.h"
#include "platform/exceptions.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <stdexcept>

TEST(ApplicationExceptions, ASilentAbortShowsNothingAndAnyOtherIsShownAsAnError)
{
    QList<TMessageBoxCall> shown;
    TScopedMessageBoxAnswerer answer([&](const TMessageBoxCall &call) {
        shown.append(call);
        return IDOK;
    });

    ShowExceptionMessage(EAbort());
    EXPECT_TRUE(shown.isEmpty());

    ShowExceptionMessage(Exception(QStringLiteral("テーブルが見つかりません。")));
    ShowExceptionMessage(std::runtime_error("disk full"));
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].Text, QStringLiteral("テーブルが見つかりません。"));
    EXPECT_EQ(shown[0].Flags, MB_OK | MB_ICONERROR);
    EXPECT_EQ(shown[0].Caption, QStringLiteral("Dravon for SQL Server"));
    EXPECT_EQ(shown[1].Text, QStringLiteral("disk full"));
}

TEST(ApplicationTitles, WindowTitlesAreTheWindowsOwnCaptions)
{
    QGuiApplication::setApplicationDisplayName(ApplicationTitle()); // as a platform default would
    ConfigureApplication();
    // The platform appends a display name to every title that does not already end with it:
    // an empty one is appended to none.
    EXPECT_TRUE(QGuiApplication::applicationDisplayName().isEmpty());
    EXPECT_EQ(ApplicationTitle(), QStringLiteral("Dravon for SQL Server"));
}
