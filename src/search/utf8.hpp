#pragma once
// UTF-8 text as the search sees it: validity, scalar counts and single scalars at byte offsets.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace search::utf8 {

/// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool valid(const char* data, std::size_t size);
inline bool valid(std::string_view text) { return valid(text.data(), text.size()); }

/// Number of scalar values in valid UTF-8.
std::size_t count(const char* data, std::size_t size);

/// Byte length of the first `limit` scalars of valid UTF-8 (the whole text when it has fewer).
std::size_t prefix_bytes(const char* data, std::size_t size, std::size_t limit);

/// Whether a byte starts a scalar (is not a continuation byte).
inline bool starts_scalar(unsigned char byte) { return (byte & 0xC0) != 0x80; }

/// Byte length of the scalar that starts with `lead` (valid UTF-8).
inline std::size_t scalar_length(unsigned char lead) {
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

/// The scalar that starts at `p` (valid UTF-8).
inline char32_t decode(const char* p) {
    const auto* s = reinterpret_cast<const unsigned char*>(p);
    if (s[0] < 0x80) return s[0];
    if (s[0] < 0xE0) return char32_t(s[0] & 0x1F) << 6 | (s[1] & 0x3F);
    if (s[0] < 0xF0) return char32_t(s[0] & 0x0F) << 12 | char32_t(s[1] & 0x3F) << 6 | (s[2] & 0x3F);
    return char32_t(s[0] & 0x07) << 18 | char32_t(s[1] & 0x3F) << 12 | char32_t(s[2] & 0x3F) << 6 | (s[3] & 0x3F);
}

/// Byte offset of the scalar that ends just before `end` (valid UTF-8, end > begin).
inline const char* previous(const char* begin, const char* end) {
    const char* p = end - 1;
    while (p > begin && !starts_scalar(static_cast<unsigned char>(*p))) --p;
    return p;
}

}  // namespace search::utf8
