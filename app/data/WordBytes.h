#pragma once
// Eight text bytes as one machine word, the first byte lowest on any host: the
// value-line reader and writer handle eight characters per step this way.
#include <bit>
#include <cstdint>
#include <cstring>

namespace tarvex {

// The bytes at `p` as a word, the first byte lowest.
inline uint64_t LoadWord(const char* p) {
    uint64_t w = 0;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    return w;
}

// Stores the bytes of `w` lowest first.
inline void StoreWord(char* out, uint64_t w) {
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    std::memcpy(out, &w, 8);
}

}  // namespace tarvex
