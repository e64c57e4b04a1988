#pragma once

// A disk that is full after Bytes bytes of any file, for the life of the guard: the soft
// file-size limit (RLIMIT_FSIZE) of this process, which needs no root and no mount. A write
// past it fails with "File too large", as the program sees it once SIGXFSZ is ignored.

#include "core/savefile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

namespace kel::test {

class TFileSizeLimit
{
public:
    explicit TFileSizeLimit(rlim_t Bytes)
    {
        IgnoreFileSizeSignal();
        EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &FOld), 0);
        rlimit limit = FOld;
        limit.rlim_cur = Bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ~TFileSizeLimit() { setrlimit(RLIMIT_FSIZE, &FOld); }
    TFileSizeLimit(const TFileSizeLimit &) = delete;
    TFileSizeLimit &operator=(const TFileSizeLimit &) = delete;

private:
    rlimit FOld{};
};

} // namespace kel::test
