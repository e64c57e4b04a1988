#pragma once

// The logic file of the third and fifth generations: 32-bit little-endian words; word 128
// holds the version (upper 16 bits 1), word 129 the image count, and image i (from 1) has its
// byte offset in word 128 + 2i and its length in word 129 + 2i.

#include <QString>
#include <cstdint>

namespace kel {

// 0 with the image's offset and length; otherwise a warning box was shown and the result
// is 2 (the file cannot be opened), 3 (wrong version) or 4 (no such image). Any other file
// error shows its box and is raised again.
int32_t FindLogicFileImage(const QString &Path, uint32_t ImageIndex, uint32_t &Offset,
                           uint32_t &Length);

} // namespace kel
