#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

namespace kel {

// Performs the writes to a plug-in's input pipe, so that the GUI thread can drain the
// plug-in's output while a batch is being written. The event is manual-reset: it is set by
// Start and reset only when the whole write has finished, failed or been cancelled. The pipe
// must not block: the thread waits for room with poll, beside a stop descriptor that Cancel
// and the destructor signal, so a pipe that nobody reads never holds the host.
class TWtThread
{
public:
    TWtThread();
    // Stops the thread: byte count 0, terminate, set the event, interrupt a write, wait for
    // the thread.
    ~TWtThread();
    TWtThread(const TWtThread &) = delete;
    TWtThread &operator=(const TWtThread &) = delete;

    // Hands over one batch; the caller must not touch the buffer while Busy().
    void Start(int fd, const void *buffer, size_t bytes);
    bool Busy() const { return m_event.load(std::memory_order_acquire); }
    size_t Written() const { return m_written.load(std::memory_order_acquire); }
    // Abandons a pending or running write to fd; returns once the thread has let go of the
    // pipe and the buffer (at once when it is not writing to fd).
    void Cancel(int fd);

private:
    void Execute();
    void WriteAll(int fd, const char *data, size_t bytes);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::atomic<bool> m_event{false};
    std::atomic<size_t> m_written{0};
    bool m_terminated = false;
    int m_fd = -1;
    const void *m_buffer = nullptr;
    size_t m_bytes = 0;
    int m_stop = -1; // eventfd: readable while a write is to be abandoned
    std::thread m_thread;
};

} // namespace kel
