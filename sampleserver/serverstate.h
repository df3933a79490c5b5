#pragma once
// The state the sessions share: configuration, rules with their call counts, the record of
// requests, and the open sessions.

#include "datastore.h"
#include "sampleserver.h"

#include <QRegularExpression>

#include <atomic>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace sample {

struct SampleServer::Impl
{
    struct RuleState
    {
        Rule rule;
        QRegularExpression re;
        int calls = 0;
    };
    struct SessionSlot
    {
        int fd = -1;
        std::thread thread;
        std::atomic<bool> finished{false};
    };

    mutable std::mutex mutex; // config, rules, record, logins
    Config config;
    std::vector<RuleState> rules;
    QList<Recorded> record;
    QList<Login> loginRecord;
    std::function<void(const Recorded &)> listener;

    int listenFd = -1;
    quint16 port = 0;
    std::thread acceptThread;
    std::atomic<bool> stopping{false};

    // The embedded store, made when the first table or view is added.
    mutable std::mutex storeMutex;
    std::unique_ptr<DataStore> store;
    DataStore *storeIfAny() const
    {
        std::lock_guard lock(storeMutex);
        return store.get();
    }
    DataStore &storeMade()
    {
        std::lock_guard lock(storeMutex);
        if (!store)
            store = std::make_unique<DataStore>();
        return *store;
    }

    mutable std::mutex sessionMutex; // sessions, slot fds
    std::list<std::shared_ptr<SessionSlot>> sessions;
    int nextSpid = 51;
    int accepted = 0; // connections accepted since the start

    // The answer of the first rule that matches, counting the call; nothing when none does.
    // Under SHOWPLAN_ALL only the plan rules match.
    std::optional<Answer> match(bool rpc, const QString &text, const QString &database,
                                bool showplan = false);
    void addRecord(Recorded r);
    void addLogin(Login l);
    Config configCopy() const;

    void acceptLoop();
    void reapFinished(); // with sessionMutex held
};

} // namespace sample
