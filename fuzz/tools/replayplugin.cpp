// A decoder plug-in for the plug-in fuzz harness: it answers every command word, the end of a
// configuration and the end of the data with the next chunk of the file "reply.bin" in its
// working folder (chunks end at the bytes F5 F5 F5 F5) and ignores every other word.

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

bool ReadWord(uint64_t &w)
{
    size_t got = 0;
    auto *p = reinterpret_cast<char *>(&w);
    while (got < 8) {
        const ssize_t n = read(0, p + got, 8 - got);
        if (n <= 0)
            return false;
        got += size_t(n);
    }
    return true;
}

void Write(const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(1, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return;
        done += size_t(n);
    }
}

} // namespace

int main()
{
    std::string reply;
    if (FILE *f = std::fopen("reply.bin", "rb")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            reply.append(buffer, n);
        std::fclose(f);
    }
    std::vector<std::string> chunks;
    const std::string end("\xF5\xF5\xF5\xF5", 4);
    for (size_t at = 0;;) {
        const size_t next = reply.find(end, at);
        chunks.push_back(reply.substr(at, next == std::string::npos ? next : next - at));
        if (next == std::string::npos)
            break;
        at = next + end.size();
    }
    size_t chunk = 0;
    uint64_t w = 0;
    while (ReadWord(w)) {
        const uint8_t type = uint8_t(w >> 56);
        if (w == 0x43FFFFFF'FFFFFFFFull) // quit
            return 0;
        if ((type & 0x80) != 0) { // a record: its time follows
            if (!ReadWord(w))
                return 0;
            continue;
        }
        if (type == 0x40 || w == 0x42FFFFFF'FFFFFFFFull || w == 0x44FFFFFF'FFFFFFFFull) {
            if (w == 0x44FFFFFF'FFFFFFFFull && !ReadWord(w))
                return 0;
            if (chunk < chunks.size())
                Write(chunks[chunk++]);
        }
    }
    return 0;
}
