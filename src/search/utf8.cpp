/*
 * Checks UTF-8 and measures it in scalars. valid() skips runs of ASCII a block at a time and
 * judges each longer sequence by its lead byte and the bytes after it. count() and prefix_bytes()
 * only tell continuation bytes from others, so their answers hold for text that valid() accepts.
 */
#include "utf8.hpp"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace search::utf8 {

namespace {

// Length of the run of ASCII bytes at the start of [p, end).
std::size_t ascii_run(const unsigned char* p, const unsigned char* end) {
    const unsigned char* start = p;
#if defined(__SSE2__)
    while (end - p >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Bit n of the mask is the top bit of byte n, so the lowest set bit is the first non-ASCII
        // byte: a mask of 8 means three ASCII bytes come before it.
        const int high = _mm_movemask_epi8(block);
        if (high != 0) return std::size_t(p - start) + unsigned(__builtin_ctz(unsigned(high)));
        p += 16;
    }
#else
    while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        // The byte loop below finds the exact place, whatever the byte order.
        if (word & 0x8080808080808080ull) break;
        p += 8;
    }
#endif
    while (p < end && *p < 0x80) ++p;
    return std::size_t(p - start);
}

bool continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

bool valid(const char* data, std::size_t size) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const auto* end = p + size;
    while (p < end) {
        p += ascii_run(p, end);
        if (p == end) return true;
        const unsigned char lead = *p;
        if (lead < 0xC2) return false;  // a stray continuation byte, or an overlong two-byte form
        if (lead < 0xE0) {
            // The length test comes first, so a sequence cut off by the end is refused before p[1]
            // is read.
            if (end - p < 2 || !continuation(p[1])) return false;
            p += 2;
        } else if (lead < 0xF0) {
            if (end - p < 3 || !continuation(p[1]) || !continuation(p[2])) return false;
            if (lead == 0xE0 && p[1] < 0xA0) return false;   // overlong
            if (lead == 0xED && p[1] >= 0xA0) return false;  // surrogates
            p += 3;
        } else if (lead < 0xF5) {
            if (end - p < 4 || !continuation(p[1]) || !continuation(p[2]) || !continuation(p[3])) return false;
            if (lead == 0xF0 && p[1] < 0x90) return false;   // overlong
            if (lead == 0xF4 && p[1] >= 0x90) return false;  // past U+10FFFF
            p += 4;
        } else {
            return false;
        }
    }
    return true;
}

std::size_t count(const char* data, std::size_t size) {
    std::size_t scalars = 0;
    for (std::size_t i = 0; i < size; ++i) scalars += starts_scalar(static_cast<unsigned char>(data[i]));
    return scalars;
}

std::size_t prefix_bytes(const char* data, std::size_t size, std::size_t limit) {
    // Fewer bytes than the limit cannot hold more scalars than it.
    if (size <= limit) return size;
    std::size_t scalars = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (starts_scalar(static_cast<unsigned char>(data[i]))) {
            // Stopping at the next start keeps the last scalar whole: for two 2-byte scalars and
            // limit 1, i reaches 2.
            if (scalars == limit) return i;
            ++scalars;
        }
    }
    return size;
}

}  // namespace search::utf8
