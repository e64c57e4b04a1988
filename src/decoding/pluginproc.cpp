#include "decoding/pluginproc.h"

#include "platform/clock.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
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
    int err[2] = {-1, -1};
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        for (int fd : {in[0], in[1], out[0], out[1]}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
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
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, dir.constData());

    char *argv[] = {const_cast<char *>(path.constData()), nullptr};
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, path.constData(), &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (rc != 0) {
        ::close(in[1]);
        ::close(out[0]);
        ::close(err[0]);
        return false;
    }
    ::fcntl(out[0], F_SETFL, ::fcntl(out[0], F_GETFL) | O_NONBLOCK);
    ::fcntl(err[0], F_SETFL, ::fcntl(err[0], F_GETFL) | O_NONBLOCK);
    // The writer thread waits for room itself, so that it can be stopped while it waits.
    ::fcntl(in[1], F_SETFL, ::fcntl(in[1], F_GETFL) | O_NONBLOCK);
    m_pid = pid;
    m_reaped = false;
    m_in = in[1];
    m_out = out[0];
    m_err = err[0];
    m_outEnded = false;
    m_errTail.clear();
    return true;
}

size_t TPluginProcess::ReadAvailable(char *buffer, size_t size)
{
    // A plug-in that fills its error pipe would stop: it is emptied with every read.
    ReadErrors();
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
        if (n == 0) {
            m_outEnded = true;
        }
        return 0;
    }
}

void TPluginProcess::ReadErrors()
{
    constexpr qsizetype Keep = 4096;
    char chunk[4096];
    while (m_err >= 0) {
        const ssize_t n = ::read(m_err, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        m_errTail.append(chunk, qsizetype(n));
        if (m_errTail.size() > Keep) {
            m_errTail.remove(0, m_errTail.size() - Keep);
        }
    }
}

QStringList TPluginProcess::LastErrorLines(int count) const
{
    QStringList lines;
    for (const QByteArray &line : m_errTail.split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (!text.isEmpty()) {
            lines.append(text);
        }
    }
    return lines.mid(std::max<qsizetype>(0, lines.size() - count));
}

QString TPluginProcess::EndDescription()
{
    // Its output closes a moment before it counts as ended: a plug-in on its way out is
    // given a second to get there.
    if (m_pid > 0 && !m_reaped && !Ended()) {
        const int fd = int(::syscall(SYS_pidfd_open, m_pid, 0));
        if (fd >= 0) {
            pollfd p{fd, POLLIN, 0};
            while (::poll(&p, 1, 1000) < 0 && errno == EINTR) {
            }
            ::close(fd);
        }
    }
    siginfo_t info{};
    if (m_pid > 0 && !m_reaped &&
        ::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == m_pid) {
        if (info.si_code == CLD_EXITED) {
            return QStringLiteral("exit code %1").arg(info.si_status);
        }
        return QStringLiteral("signal %1").arg(info.si_status);
    }
    return QStringLiteral("closed its output");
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
    CloseFd(m_err);
}

} // namespace kel
