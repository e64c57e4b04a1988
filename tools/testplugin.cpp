// A decoder plug-in for the host's tests. It speaks the pipe protocol on standard input and
// output; what it does is chosen by its file name up to the first dot:
//   good      answers every command (the description names the working folder) and decodes: one
//   field record per configuration word,
//             then one per data record (same value and time)
//   split     like good, but writes every reply byte by byte
//   held      like good, but after the echo of a command holds the rest of its reply until a
//             file "held.go" is in its working folder
//   empty     answers every command with no lines
//   wrong     option version "abc", pre-parser "NOSUCH"
//   hang      reads everything and never answers
//   echoonly  echoes a command, writes one line and never ends the reply
//   garbage   answers commands with bytes that hold no echo
//   longline  echoes a command, then 5,000 bytes without a line end
//   exit      ends at once
//   noread    never reads its input and writes nothing
//   short     in a data exchange, echoes and then writes one and a half records
//   stubborn  like good, but ignores the quit word
//   fork      starts a child that keeps both pipes open (its pid in "fork.child" of the working
//             folder; after 20 s it ends by itself, leaving "fork.ended"), answers the first
//             command like good and then never reads its input again
//   escape    like fork, but the child leaves the plug-in's process group (files "escape.*")
// Decoder modes describe themselves as a decoder (a channel option "Lines", a combo "Level",
// one 32-bit field format) and answer a data exchange with fields from the run's first time
// on: one per configuration word (value: bytes 6, 5 and 0-3 of the word), then two per data
// record (value: its type in bits 40-47 above its low 40 value bits; then its time):
//   raw       pre-parser RAW
//   async     pre-parser ASYNC
//   dechang   like async, but goes silent after the configuration echo
//   decbad    like async, but answers data with records of an unknown type
//   decexit   like async, but ends after the configuration echo
//   decsegv   like async, but writes "decsegv: giving up" to standard error and dies of
//             SIGSEGV after the configuration echo
//   decwarn   like async, but writes a warning line to standard error when the end of data
//             comes
//   decdrip   like async, but answers the end of data with 3,000 more fields before its own
//             end of data
//   decflood  like async, but after the configuration echo writes fields without end and reads
//             nothing more
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string g_mode;

// Output waits in a buffer until the plug-in would block on its input (or the buffer fills), so a
// stream of records costs few system calls on either side of the pipe. Split mode writes byte by
// byte, unbuffered.
std::vector<char> g_out;
constexpr size_t OutLimit = 1 << 16;

void FlushOut()
{
    size_t done = 0;
    while (done < g_out.size()) {
        const ssize_t r = ::write(STDOUT_FILENO, g_out.data() + done, g_out.size() - done);
        if (r <= 0) {
            _exit(1);
        }
        done += size_t(r);
    }
    g_out.clear();
}

char g_in[1 << 16];
size_t g_inPos = 0;
size_t g_inEnd = 0;

bool ReadWord(uint64_t &w)
{
    auto *p = reinterpret_cast<char *>(&w);
    for (size_t got = 0; got < 8;) {
        if (g_inPos == g_inEnd) {
            FlushOut();
            const ssize_t n = ::read(STDIN_FILENO, g_in, sizeof g_in);
            if (n <= 0) {
                return false;
            }
            g_inPos = 0;
            g_inEnd = size_t(n);
        }
        const size_t take = std::min(8 - got, g_inEnd - g_inPos);
        std::memcpy(p + got, g_in + g_inPos, take);
        g_inPos += take;
        got += take;
    }
    return true;
}

void WriteBytes(const void *data, size_t n)
{
    const char *p = static_cast<const char *>(data);
    if (g_mode != "split") {
        g_out.insert(g_out.end(), p, p + n);
        if (g_out.size() >= OutLimit) {
            FlushOut();
        }
        return;
    }
    for (size_t done = 0; done < n; ++done) {
        if (::write(STDOUT_FILENO, p + done, 1) <= 0) {
            _exit(1);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void WriteWord(uint64_t w)
{
    WriteBytes(&w, 8);
}

void WriteLines(const std::vector<std::string> &lines)
{
    for (const std::string &l : lines) {
        WriteBytes(l.c_str(), l.size() + 1);
    }
    WriteBytes("", 1);
}

void WriteRecord(uint64_t head, uint64_t time)
{
    WriteWord(head);
    WriteWord(time);
}

bool DecoderMode()
{
    return g_mode == "raw" || g_mode == "async" || g_mode.rfind("dec", 0) == 0;
}

std::vector<std::string> DecoderReply(int command)
{
    switch (command) {
    case 0:
        return {"Test decoder"};
    case 1:
        return {"Lines,CHANDATSELECT,1,1,1,true,false,false,0", "Level,combo,1,Low,High"};
    case 2:
        return {"WORD,,,{31:0}"};
    case 3:
        return {g_mode == "raw" ? "RAW" : "ASYNC"};
    case 4:
        return {"2"};
    default:
        return {};
    }
}

std::vector<std::string> Reply(int command)
{
    if (g_mode == "empty") {
        return {};
    }
    if (DecoderMode()) {
        return DecoderReply(command);
    }
    switch (command) {
    case 0: {
        char cwd[4096] = {};
        return {"Test plug-in",
                std::string("Working folder ") + (getcwd(cwd, sizeof cwd) ? cwd : "")};
    }
    case 1:
        return {"Option A", "Option B"};
    case 2:
        return {"Field one", "Field two", "Field three"};
    case 3:
        return {g_mode == "wrong" ? "NOSUCH" : "ASYNC"};
    case 4:
        return {g_mode == "wrong" ? "abc" : "2"};
    case 5:
        return {"Table"};
    default:
        return {};
    }
}

[[noreturn]] void SleepForever()
{
    FlushOut();
    for (;;) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}

bool Forks()
{
    return g_mode == "fork" || g_mode == "escape";
}

// The child holds the inherited pipe ends until it is killed or its time is up.
void StartChild()
{
    int ready[2];
    if (pipe(ready) != 0) {
        _exit(1);
    }
    const pid_t pid = fork();
    if (pid == 0) {
        if (g_mode == "escape") {
            setsid();
        }
        close(ready[0]);
        close(ready[1]); // the plug-in goes on once the child stands where it will stay
        std::this_thread::sleep_for(std::chrono::seconds(20));
        std::ofstream(g_mode + ".ended") << "ended by itself\n";
        _exit(0);
    }
    close(ready[1]);
    char byte;
    while (read(ready[0], &byte, 1) > 0) {
    }
    close(ready[0]);
    std::ofstream(g_mode + ".tmp") << pid << "\n";
    std::rename((g_mode + ".tmp").c_str(), (g_mode + ".child").c_str());
}

void AnswerCommand(uint64_t w)
{
    const int command = int((w >> 48) & 0xFF);
    if (g_mode == "hang") {
        return;
    }
    if (g_mode == "garbage") {
        WriteBytes("no echo, only garbage", 21);
        return;
    }
    WriteWord(w);
    if (g_mode == "held") {
        FlushOut();
        while (!std::ifstream("held.go")) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    if (g_mode == "echoonly") {
        WriteBytes("one line", 9);
        return;
    }
    if (g_mode == "longline") {
        WriteBytes(std::string(5000, 'x').c_str(), 5000);
        return;
    }
    WriteLines(Reply(command));
    if (Forks()) {
        SleepForever();
    }
}

constexpr uint64_t EndConfig = 0x42FFFFFF'FFFFFFFFull;
constexpr uint64_t Quit = 0x43FFFFFF'FFFFFFFFull;
constexpr uint64_t EndData = 0x44FFFFFF'FFFFFFFFull;
constexpr uint64_t FieldType = uint64_t(0x84) << 56;

int Run(char **argv)
{
    std::string name = argv[0];
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos) {
        name.erase(0, slash + 1);
    }
    g_mode = name.substr(0, name.find('.'));
    if (g_mode == "exit") {
        return 0;
    }
    if (g_mode == "noread") {
        SleepForever();
    }
    if (Forks()) {
        StartChild();
    }
    std::vector<uint64_t> config;
    bool inData = false;
    const bool decoder = DecoderMode();
    // Output time of the next field in decoder modes.
    uint64_t outTime = 0;
    auto emit = [&outTime](uint64_t value) {
        WriteRecord((value & 0x0000FFFF'FFFFFFFFull) | FieldType, outTime++);
    };
    uint64_t w = 0;
    while (ReadWord(w)) {
        const uint8_t type = uint8_t(w >> 56);
        if (w == Quit) {
            if (g_mode != "stubborn") {
                return 0;
            }
        } else if (w == EndConfig) {
            WriteWord(EndConfig);
            if (g_mode == "short") {
                WriteBytes("0123456789abcdef01234567", 24);
                continue;
            }
            if (g_mode == "decexit") {
                return 0;
            }
            if (g_mode == "decsegv") {
                FlushOut();
                std::fputs("decsegv: giving up\n", stderr);
                std::fflush(stderr);
                std::signal(SIGSEGV, SIG_DFL);
                std::raise(SIGSEGV);
            }
            if (g_mode == "decflood") {
                for (;;) {
                    emit(outTime);
                }
            }
            if (decoder) {
                outTime = 0;
                for (uint64_t c : config) {
                    if ((c >> 48) == 0x4501) {
                        outTime |=
                            ((c >> 40) & 0xFF) == 0 ? (c & 0xFFFFFFFF) : (c & 0xFFFFFFFF) << 32;
                    }
                }
                for (uint64_t c : config) {
                    emit((((c >> 48) & 0xFF) << 40) | (((c >> 40) & 0xFF) << 32) |
                         (c & 0xFFFFFFFF));
                }
                config.clear();
                inData = g_mode != "dechang";
                continue;
            }
            for (size_t i = 0; i < config.size(); ++i) {
                WriteRecord((config[i] & 0x00FFFFFF'FFFFFFFFull) | FieldType, i);
            }
            config.clear();
            inData = true;
        } else if (w == EndData) {
            uint64_t second = 0;
            ReadWord(second);
            if (g_mode == "decwarn") {
                FlushOut();
                std::fputs("decwarn: a warning\n", stderr);
                std::fflush(stderr);
            }
            if (inData && g_mode == "decdrip") {
                for (int i = 0; i < 3000; ++i) {
                    emit(uint64_t(i));
                }
            }
            if (inData) {
                WriteRecord(EndData, EndData);
            }
            inData = false;
        } else if ((type & 0x80) != 0) {
            uint64_t time = 0;
            if (!ReadWord(time)) {
                return 1;
            }
            if (inData && g_mode == "decbad") {
                WriteRecord(uint64_t(0x99) << 56, outTime++);
            } else if (inData && decoder) {
                emit(((w >> 56) << 40) | (w & 0xFF'FFFFFFFFull));
                emit(time);
            } else if (inData) {
                WriteRecord((w & 0x0000FFFF'FFFFFFFFull) | FieldType, time);
            }
        } else if (type == 0x40) {
            AnswerCommand(w);
        } else {
            config.push_back(w);
        }
    }
    return 0;
}

} // namespace

int main(int, char **argv)
{
    const int rc = Run(argv);
    FlushOut();
    return rc;
}
