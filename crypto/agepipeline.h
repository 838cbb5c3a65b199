#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace agefmt {

// One helper thread that runs one job at a time: start() hands a job over,
// wait() returns when it is done and raises what it raised. The destructor
// lets a running job end first, so what the job uses must outlive the
// worker (declare the worker after it).
class BatchWorker {
public:
    BatchWorker()
        : m_thread([this] { run(); })
    {
    }

    ~BatchWorker()
    {
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_job; });
            m_quit = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    BatchWorker(const BatchWorker&) = delete;
    BatchWorker& operator=(const BatchWorker&) = delete;

    void start(std::function<void()> job)
    {
        {
            std::lock_guard lock(m_mutex);
            m_job = std::move(job);
        }
        m_changed.notify_all();
    }

    void wait()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_job; });
        if (m_failure) {
            std::rethrow_exception(std::exchange(m_failure, nullptr));
        }
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_job || m_quit; });
            if (!m_job) {
                return;
            }
            lock.unlock();
            std::exception_ptr failure;
            try {
                m_job();
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            m_failure = failure;
            m_job = nullptr;
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::function<void()> m_job;
    std::exception_ptr m_failure;
    bool m_quit = false;
    std::thread m_thread;
};

} // namespace agefmt
