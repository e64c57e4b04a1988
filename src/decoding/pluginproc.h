#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace kel {

// A plug-in child process whose standard input and output are anonymous pipes; standard
// error has a pipe of its own, whose last lines are kept for error messages. The program is started
// directly (no shell, no file association) with the given working folder, as the leader of a
// process group of its own: ending it ends the group, so children of a plug-in that keep its pipes
// open go with it. The child's pipe ends are closed in the host once it runs, so a plug-in that
// ends shows up as a closed pipe rather than a stalled write. The host's ends do not block.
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
    // is there or the plug-in has ended. Also takes what standard error holds.
    size_t ReadAvailable(char *buffer, size_t size);
    // True once a read found the output pipe closed (end of file).
    bool OutputEnded() const { return m_outEnded; }
    // True once the plug-in has exited (left unreaped).
    bool HasExited() { return Ended(); }
    // How the plug-in ended: "exit code N", "signal N", or "closed its output" while it runs.
    QString EndDescription();
    // Takes what standard error holds now; the last lines written there (at most count).
    void ReadErrors();
    QStringList LastErrorLines(int count) const;
    // Waits at most ms milliseconds for readable output (used to pace polling loops).
    void WaitReadable(int ms);
    // Waits up to ms milliseconds of the clock for the plug-in to end; True when it has. The
    // ended plug-in is left unreaped, so its group can still be ended safely.
    bool WaitExit(int ms);
    // Ends the plug-in's process group and reaps the plug-in.
    void Terminate();
    // Closes both pipe ends; the process must have ended (or be abandoned) before.
    void ClosePipes();

    int WriteFd() const { return m_in; }
    pid_t Pid() const { return m_pid; }

private:
    bool Ended();

    pid_t m_pid = -1;
    bool m_reaped = false;
    int m_in = -1;  // host's write end of the child's standard input
    int m_out = -1; // host's read end of the child's standard output
    int m_err = -1; // host's read end of the child's standard error
    bool m_outEnded = false;
    QByteArray m_errTail; // the end of what standard error carried
};

} // namespace kel
