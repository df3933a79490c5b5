/*
 * Runs posted closures one at a time, in posting order, on a single background thread. post()
 * queues a WorkerTask under the worker's mutex and wakes run(). run() executes the task, stores
 * any exception and sets done under the task's own mutex, then quits the waiter's event loop if
 * one is set. wait() blocks the caller until done and rethrows the stored error. On the GUI
 * thread, a long wait turns into a nested event loop that holds back user input. The destructor
 * sets m_stop, and run() still drains the queue before returning.
 */
#include "platform/dbx/connectionworker.h"
#include "platform/userinput.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>

#include <chrono>

bool WorkerTask::done() const
{
    std::lock_guard lock(m_mutex);
    return m_done;
}

// m_thread is the last member declared, so the mutex, condition variable and queue are already
// constructed when run() starts on the new thread.
ConnectionWorker::ConnectionWorker()
    : m_thread([this] { run(); })
{}

ConnectionWorker::~ConnectionWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    // join returns only after run() has emptied the queue, so every task posted before destruction
    // still runs.
    m_thread.join();
}

std::shared_ptr<WorkerTask> ConnectionWorker::post(std::function<void()> work)
{
    auto task = std::make_shared<WorkerTask>(std::move(work));
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(task);
    }
    m_wake.notify_one();
    return task;
}

bool ConnectionWorker::idle() const
{
    std::lock_guard lock(m_mutex);
    return !m_running && m_queue.empty();
}

void ConnectionWorker::run()
{
    for (;;) {
        std::shared_ptr<WorkerTask> task;
        {
            std::unique_lock lock(m_mutex);
            // The thread also wakes on m_stop, but it returns only once the queue is empty, so a
            // stop request never drops queued work.
            m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            task = m_queue.front();
            m_queue.pop_front();
            // m_running is set under the same lock as the pop, so idle() can never see an empty
            // queue while a task is between dequeue and execution.
            m_running = true;
        }
        std::exception_ptr error;
        // Catching everything keeps the worker thread alive and hands the failure to whoever waits
        // on the task.
        try {
            task->m_work();
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard lock(m_mutex);
            // m_running is cleared before done is set, so idle() no longer counts this task by the
            // time a waiter is released.
            m_running = false;
        }
        std::lock_guard lock(task->m_mutex);
        // Clearing the function here releases its captures on the worker thread, before the waiter
        // wakes.
        task->m_work = nullptr;
        task->m_error = error;
        task->m_done = true;
        task->m_finished.notify_all();
        // m_loop is read under the task mutex, the same lock wait() holds while checking m_done
        // and setting the loop. Either the waiter sees done and never starts the loop, or the
        // queued quit reaches a loop that is set.
        if (task->m_loop)
            QMetaObject::invokeMethod(task->m_loop, "quit", Qt::QueuedConnection);
    }
}

void ConnectionWorker::wait(const std::shared_ptr<WorkerTask> &task,
                            const std::function<void()> &onEscape)
{
    using namespace std::chrono_literals;
    std::unique_lock lock(task->m_mutex);
    // Short statements end before anything needs painting.
    task->m_finished.wait_for(lock, 30ms, [&] { return task->m_done; });
    QCoreApplication *app = QCoreApplication::instance();
    // Without an application, or off its thread, there are no windows to keep painted, so a plain
    // blocking wait is enough.
    if (!task->m_done && (!app || QThread::currentThread() != app->thread())) {
        task->m_finished.wait(lock, [&] { return task->m_done; });
    } else if (!task->m_done) {
        QEventLoop loop;
        task->m_loop = &loop;
        lock.unlock();
        {
            // For the lifetime of this filter, user input is held back; its callback runs onEscape
            // only when one was given.
            UserInputFilter hold([&onEscape](QObject *) {
                if (onEscape)
                    onEscape();
            });
            loop.exec();
        }
        lock.lock();
        task->m_loop = nullptr;
        // The loop can end for a reason other than this task's quit, so the predicate wait makes
        // sure the task has finished before its error is read.
        task->m_finished.wait(lock, [&] { return task->m_done; });
    }
    if (task->m_error) {
        std::exception_ptr error = task->m_error;
        // Clearing the error before rethrowing means a second wait on the same task returns
        // normally.
        task->m_error = nullptr;
        std::rethrow_exception(error);
    }
}
