/*
 * Runs one background thread that pushes a single batch at a time into a non-blocking pipe. Start
 * fills in the batch and raises m_event under m_mutex; Execute copies it out, writes without
 * holding the lock, then lowers m_event and wakes a waiting Cancel. The event is thus both wake-up
 * condition and busy flag. With one slot and no queue, Start must not be called again before Busy
 * is false.
 */
#include "decoding/pluginwriter.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace kel {

namespace {

void Signal(int fd)
{
    const uint64_t one = 1;
    while (::write(fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void Drain(int fd)
{
    uint64_t count = 0;
    while (::read(fd, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

} // namespace

TWtThread::TWtThread()
{
    // Made before the thread starts, because WriteAll polls it.
    m_stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_thread = std::thread([this] { Execute(); });
}

TWtThread::~TWtThread()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bytes = 0;
        m_terminated = true;
        // Execute leaves the event set once m_terminated is true, so a thread still inside a write
        // finds it set on its next pass and returns.
        m_event.store(true, std::memory_order_release);
    }
    Signal(m_stop);
    m_wake.notify_all();
    m_thread.join();
    ::close(m_stop);
}

void TWtThread::Start(int fd, const void *buffer, size_t bytes)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_fd = fd;
        m_buffer = buffer;
        m_bytes = bytes;
        m_written.store(0, std::memory_order_release);
        m_event.store(true, std::memory_order_release);
    }
    m_wake.notify_all();
}

void TWtThread::Cancel(int fd)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!Busy() || m_fd != fd || fd < 0) {
        return;
    }
    // WriteAll looks at m_stop only after EAGAIN, so a pipe with room keeps taking data until it
    // is full or the batch is done.
    Signal(m_stop);
    m_idle.wait(lock, [this] { return !Busy(); });
    // The write may have ended before it saw the signal: none is left for the next one.
    Drain(m_stop);
}

// A plug-in that has ended turns the write into EPIPE instead of ending the program.
void TWtThread::WriteAll(int fd, const char *data, size_t bytes)
{
    size_t done = 0;
    while (done < bytes) {
        const ssize_t n = ::write(fd, data + done, bytes - done);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n == 0 || errno != EAGAIN) {
            break;
        }
        pollfd p[2] = {{fd, POLLOUT, 0}, {m_stop, POLLIN, 0}};
        if (::poll(p, 2, -1) < 0 && errno != EINTR) {
            break;
        }
        if ((p[1].revents & POLLIN) != 0) {
            break;
        }
    }
    // Stored before Execute lowers the event, so a caller that sees Busy turn false reads the
    // final count; during the write Written stays 0.
    m_written.store(done, std::memory_order_release);
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigset_t pending;
    // SIGPIPE is blocked in this thread, so a failed write leaves it pending; the zero timeout
    // takes it without waiting.
    if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
        const timespec zero{0, 0};
        sigtimedwait(&pipe, nullptr, &zero);
    }
}

void TWtThread::Execute()
{
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    for (;;) {
        int fd;
        const void *buffer;
        size_t bytes;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_event.load(std::memory_order_acquire); });
            if (m_terminated) {
                return;
            }
            fd = m_fd;
            buffer = m_buffer;
            bytes = m_bytes;
        }
        if (bytes > 0 && fd >= 0) {
            WriteAll(fd, static_cast<const char *>(buffer), bytes);
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_terminated) {
                m_event.store(false, std::memory_order_release);
            }
        }
        m_idle.notify_all();
    }
}

} // namespace kel
