#include "decoding/pluginwriter.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <unistd.h>

namespace kel {

namespace {

// A plug-in that has ended turns the write into EPIPE instead of ending the program.
void WriteAll(int fd, const char *data, size_t bytes, std::atomic<size_t> &written)
{
    size_t done = 0;
    while (done < bytes) {
        const ssize_t n = ::write(fd, data + done, bytes - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += size_t(n);
    }
    written.store(done, std::memory_order_release);
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigset_t pending;
    if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
        const timespec zero{0, 0};
        sigtimedwait(&pipe, nullptr, &zero);
    }
}

} // namespace

TWtThread::TWtThread()
{
    m_thread = std::thread([this] { Execute(); });
}

TWtThread::~TWtThread()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bytes = 0;
        m_terminated = true;
        m_event.store(true, std::memory_order_release);
    }
    m_wake.notify_all();
    m_thread.join();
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
            WriteAll(fd, static_cast<const char *>(buffer), bytes, m_written);
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_terminated) {
            m_event.store(false, std::memory_order_release);
        }
    }
}

} // namespace kel
