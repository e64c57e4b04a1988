#include "decoding/pluginproc.h"

#include "platform/clock.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace kel {

namespace {

void CloseFd(int &fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

} // namespace

TPluginProcess::~TPluginProcess()
{
    if (m_pid > 0 && !m_reaped) {
        Terminate();
    }
    ClosePipes();
}

bool TPluginProcess::Start(const QString &program, const QString &folder)
{
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    if (::pipe2(in, O_CLOEXEC) != 0) {
        return false;
    }
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return false;
    }
    // The pipes' usual 64 KiB stays: a smaller buffer only makes both sides wait more often.
    const QByteArray path = program.toLocal8Bit();
    const QByteArray dir = folder.toLocal8Bit();

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // The child starts with default signal handling even if the host ignores SIGPIPE.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    // Group id 0: the plug-in leads a new group, which Terminate ends as a whole.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK |
                                        POSIX_SPAWN_SETPGROUP);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, dir.constData());

    char *argv[] = {const_cast<char *>(path.constData()), nullptr};
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, path.constData(), &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(in[0]);
    ::close(out[1]);
    if (rc != 0) {
        ::close(in[1]);
        ::close(out[0]);
        return false;
    }
    ::fcntl(out[0], F_SETFL, ::fcntl(out[0], F_GETFL) | O_NONBLOCK);
    // The writer thread waits for room itself, so that it can be stopped while it waits.
    ::fcntl(in[1], F_SETFL, ::fcntl(in[1], F_GETFL) | O_NONBLOCK);
    m_pid = pid;
    m_reaped = false;
    m_in = in[1];
    m_out = out[0];
    return true;
}

size_t TPluginProcess::ReadAvailable(char *buffer, size_t size)
{
    if (m_out < 0 || size == 0) {
        return 0;
    }
    for (;;) {
        const ssize_t n = ::read(m_out, buffer, size);
        if (n > 0) {
            return size_t(n);
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return 0;
    }
}

void TPluginProcess::WaitReadable(int ms)
{
    if (m_out < 0) {
        SleepMs(ms);
        return;
    }
    pollfd p{m_out, POLLIN, 0};
    if (::poll(&p, 1, ms) > 0 && (p.revents & POLLHUP) != 0 && (p.revents & POLLIN) == 0) {
        // Nothing will come any more: pace the caller's loop anyway.
        SleepMs(ms);
    }
}

bool TPluginProcess::Ended()
{
    if (m_pid <= 0 || m_reaped) {
        return true;
    }
    siginfo_t info{};
    for (;;) {
        // WNOWAIT: the ended plug-in stays a zombie, so its id cannot name another group yet.
        if (::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
            return info.si_pid == m_pid;
        }
        if (errno != EINTR) {
            // Not our child any more (reaped elsewhere): nothing is left to wait for.
            m_reaped = true;
            return true;
        }
    }
}

bool TPluginProcess::WaitExit(int ms)
{
    const int64_t end = NowMs() + ms;
    while (!Ended()) {
        if (NowMs() >= end) {
            return false;
        }
        SleepMs(1);
    }
    return true;
}

void TPluginProcess::Terminate()
{
    if (m_pid <= 0 || m_reaped) {
        return;
    }
    ::kill(-m_pid, SIGKILL);
    ::kill(m_pid, SIGKILL);
    while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    m_reaped = true;
}

void TPluginProcess::ClosePipes()
{
    CloseFd(m_in);
    CloseFd(m_out);
}

} // namespace kel
