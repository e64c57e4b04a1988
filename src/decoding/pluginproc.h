#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace kel {

// A plug-in child process whose standard input and output are anonymous pipes; standard
// error shares the output pipe. The program is started directly (no shell, no file
// association) with the given working folder. The child's pipe ends are closed in the host
// once it runs, so a plug-in that ends shows up as a closed pipe rather than a stalled write.
class TPluginProcess
{
public:
    TPluginProcess() = default;
    ~TPluginProcess();
    TPluginProcess(const TPluginProcess &) = delete;
    TPluginProcess &operator=(const TPluginProcess &) = delete;

    // False (and nothing left open) when a pipe cannot be made or the program not started.
    bool Start(const QString &program, const QString &folder);

    // Reads what the output pipe holds now, at most size bytes; never waits. 0 when nothing
    // is there or the plug-in has ended.
    size_t ReadAvailable(char *buffer, size_t size);
    // Waits at most ms milliseconds for readable output (used to pace polling loops).
    void WaitReadable(int ms);
    // Waits up to ms milliseconds for the process to end; True when it has ended.
    bool WaitExit(int ms);
    void Terminate();
    // Closes both pipe ends; the process must have ended (or be abandoned) before.
    void ClosePipes();

    int WriteFd() const { return m_in; }
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    bool m_reaped = false;
    int m_in = -1;  // host's write end of the child's standard input
    int m_out = -1; // host's read end of the child's standard output
};

} // namespace kel
