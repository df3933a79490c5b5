// Shared set-up of the main window and logon tests: a clean settings tree, boxes answered
// without showing, and the logon's connection replaced by a recorder.
#pragma once

#include "core/dvglobals.h"
#include "core/dvmsgbox.h"
#include "core/dvregistry.h"
#include "mainwin/flogon.h"
#include "platform/exceptions.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

inline const QString ProductKey = QStringLiteral("\\Software\\Korvane\\DVSR");

struct TOpenedConnection
{
    QString server, password, user, database;
};

class MainWinTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppRegistry->DeleteKey(ProductKey);
        AppRegistry->Flush();
        SetMessageBoxAnswerer([this](const TMessageBoxCall &call) {
            boxes.append(call.Text);
            return IDOK;
        });
        ConnectionOpener = [this](const QString &server, const QString &password,
                                  const QString &user, const QString &database) {
            opened.append({server, password, user, database});
            if (failNext > 0) {
                --failNext;
                throw Exception(QStringLiteral("ログインに失敗しました。"));
            }
        };
    }
    void TearDown() override
    {
        SetMessageBoxAnswerer({});
        SetModalDialogHook({});
        ConnectionOpener = {};
    }

    // Every modal dialog goes to `answer`, which gets the logon dialog.
    void OnLogonDialog(std::function<int(TfrmLogon &)> answer)
    {
        SetModalDialogHook([this, answer](QDialog &dialog) {
            ++dialogs;
            auto *logon = dynamic_cast<TfrmLogon *>(&dialog);
            EXPECT_NE(logon, nullptr);
            return logon ? answer(*logon) : int(QDialog::Rejected);
        });
    }

    QStringList boxes;
    QList<TOpenedConnection> opened;
    int failNext = 0;
    int dialogs = 0;
};
