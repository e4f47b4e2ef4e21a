/*
 * Turns bytes into Base64 text, three bytes to four digits at a time, and then handles the one or
 * two bytes left over. Empty input gives an empty string.
 */
#include "base64.hpp"

#include <string_view>

namespace util {

namespace {

constexpr std::string_view kStandardAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrlAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

}  // namespace

std::string encode_base64(std::span<const std::uint8_t> bytes, Base64Alphabet alphabet, Base64Padding padding) {
    const std::string_view digits = alphabet == Base64Alphabet::Url ? kUrlAlphabet : kStandardAlphabet;
    std::string out;
    // Rounds up to whole groups: 4 bytes reserve (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t n = (std::uint32_t(bytes[i]) << 16) | (std::uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        for (int shift : {18, 12, 6, 0}) out.push_back(digits[(n >> shift) & 63]);
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // The missing low bytes count as zero. One byte 0x4D gives digits 19 and 16, "TQ", and
        // then 3 - 1 = 2 padding signs.
        std::uint32_t n = std::uint32_t(bytes[i]) << 16;
        if (rest == 2) n |= std::uint32_t(bytes[i + 1]) << 8;
        out.push_back(digits[(n >> 18) & 63]);
        out.push_back(digits[(n >> 12) & 63]);
        if (rest == 2) out.push_back(digits[(n >> 6) & 63]);
        if (padding == Base64Padding::Padded) out.append(3 - rest, '=');
    }
    return out;
}

}  // namespace util
