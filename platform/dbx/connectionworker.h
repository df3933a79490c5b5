// The thread that owns one connection's db-lib session. Tasks run on it one after another;
// the calling thread waits for a task in an event loop that keeps windows painted, holds
// back user input and turns Escape into a cancel.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QEventLoop;

class WorkerTask
{
public:
    explicit WorkerTask(std::function<void()> work)
        : m_work(std::move(work))
    {}

    bool done() const;

private:
    friend class ConnectionWorker;
    std::function<void()> m_work;
    mutable std::mutex m_mutex;
    std::condition_variable m_finished;
    bool m_done = false;
    std::exception_ptr m_error;
    QEventLoop *m_loop = nullptr;
};

class ConnectionWorker
{
public:
    ConnectionWorker();
    ~ConnectionWorker(); // runs the queued tasks, then ends the thread

    std::shared_ptr<WorkerTask> post(std::function<void()> work);
    // No task runs or waits.
    bool idle() const;
    // Waits for the task and rethrows its exception. onEscape runs (on this thread) when
    // the user presses Escape during the wait.
    void wait(const std::shared_ptr<WorkerTask> &task, const std::function<void()> &onEscape);

private:
    void run();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_running = false;
    std::deque<std::shared_ptr<WorkerTask>> m_queue;
    bool m_stop = false;
    std::thread m_thread;
};
