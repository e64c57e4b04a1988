#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

namespace kel {

// Performs the blocking writes to a plug-in's input pipe, so that the GUI thread can drain
// the plug-in's output while a batch is being written. The event is manual-reset: it is set
// by Start and reset only when the whole write has finished (or failed).
class TWtThread
{
public:
    TWtThread();
    // Stops the thread: byte count 0, terminate, set the event, wait for the thread.
    ~TWtThread();
    TWtThread(const TWtThread &) = delete;
    TWtThread &operator=(const TWtThread &) = delete;

    // Hands over one batch; the caller must not touch the buffer while Busy().
    void Start(int fd, const void *buffer, size_t bytes);
    bool Busy() const { return m_event.load(std::memory_order_acquire); }
    size_t Written() const { return m_written.load(std::memory_order_acquire); }

private:
    void Execute();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::atomic<bool> m_event{false};
    std::atomic<size_t> m_written{0};
    bool m_terminated = false;
    int m_fd = -1;
    const void *m_buffer = nullptr;
    size_t m_bytes = 0;
    std::thread m_thread;
};

} // namespace kel
