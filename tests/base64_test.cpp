/*
 * Checks Base64 encoding in both alphabets, with and without padding. One test compares exact text
 * for known bytes. The other checks only the output length, over a run of byte counts that covers
 * every remainder modulo three.
 */
#include "util/base64.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using util::Base64Alphabet;
using util::Base64Padding;

// Text literals end at their first NUL here, so cases with zero bytes are written as byte lists
// instead.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Base64, KnownBytesInEitherAlphabetWithAndWithoutPadding) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char* standard_padded;
        const char* standard_unpadded;
        const char* url_padded;
        const char* url_unpadded;
    };
    // Bytes fb ef be split into four six-bit groups of 111110, digit 62 each, hence "++++" or
    // "----".
    const Case cases[] = {
        // RFC 4648 section 10.
        {bytes_of(""), "", "", "", ""},
        {bytes_of("f"), "Zg==", "Zg", "Zg==", "Zg"},
        {bytes_of("fo"), "Zm8=", "Zm8", "Zm8=", "Zm8"},
        {bytes_of("foo"), "Zm9v", "Zm9v", "Zm9v", "Zm9v"},
        {bytes_of("foob"), "Zm9vYg==", "Zm9vYg", "Zm9vYg==", "Zm9vYg"},
        {bytes_of("fooba"), "Zm9vYmE=", "Zm9vYmE", "Zm9vYmE=", "Zm9vYmE"},
        {bytes_of("foobar"), "Zm9vYmFy", "Zm9vYmFy", "Zm9vYmFy", "Zm9vYmFy"},
        // The two digits where the alphabets differ (62 and 63), in the last and in a whole group.
        {{0xfb, 0xff}, "+/8=", "+/8", "-_8=", "-_8"},
        {{0xff, 0xff, 0xfe}, "///+", "///+", "___-", "___-"},
        {{0, 0, 0, 0xfb, 0xef, 0xbe, 0}, "AAAA++++AA==", "AAAA++++AA", "AAAA----AA==", "AAAA----AA"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(util::encode_base64(c.bytes, Base64Alphabet::Standard, Base64Padding::Padded), c.standard_padded);
        EXPECT_EQ(util::encode_base64(c.bytes, Base64Alphabet::Standard, Base64Padding::Unpadded), c.standard_unpadded);
        EXPECT_EQ(util::encode_base64(c.bytes, Base64Alphabet::Url, Base64Padding::Padded), c.url_padded);
        EXPECT_EQ(util::encode_base64(c.bytes, Base64Alphabet::Url, Base64Padding::Unpadded), c.url_unpadded);
    }
}

TEST(Base64, LengthOfEveryByteCount) {
    for (std::size_t n = 0; n <= 40; ++n) {
        const std::vector<std::uint8_t> bytes(n, 0xff);
        // Padded text fills whole groups of four, while unpadded text rounds the bits up to whole
        // digits. For n = 4 that gives 6 / 3 * 4 = 8 and 18 / 3 = 6.
        EXPECT_EQ(util::encode_base64(bytes, Base64Alphabet::Url, Base64Padding::Padded).size(), (n + 2) / 3 * 4) << n;
        EXPECT_EQ(util::encode_base64(bytes, Base64Alphabet::Url, Base64Padding::Unpadded).size(), (4 * n + 2) / 3) << n;
    }
}

}  // namespace
