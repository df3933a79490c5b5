#include "core/dvapplication.h"
#include "core/dvmsgbox.h"
#include "platform/exceptions.h"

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
