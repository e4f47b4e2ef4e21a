/*
 * Trims Unicode white space and lower-cases UTF-8 text through ICU. Both functions take byte
 * lengths as 32-bit integers, as ICU does, so a text must be shorter than 2 GiB.
 */
#include "unicode_text.hpp"

#include <unicode/uchar.h>
#include <unicode/ucasemap.h>
#include <unicode/utf8.h>

#include <memory>

namespace cloud {

std::string trim_unicode_space(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    int32_t begin = 0;
    while (begin < length) {
        int32_t next = begin;
        UChar32 c;
        // The macro advances next and gives a negative value for an invalid sequence; begin moves
        // only once the character proves to be white space.
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        begin = next;
    }
    int32_t end = length;
    while (end > begin) {
        int32_t previous = end;
        UChar32 c;
        // Stepping back stops at begin, so text of white space alone ends up empty without
        // crossing the trimmed front.
        U8_PREV(bytes, begin, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = previous;
    }
    return std::string(text.substr(begin, end - begin));
}

std::string unicode_lower(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    // "" names the root locale: no Turkish or Lithuanian special cases.
    std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open("", 0, &status), ucasemap_close);
    if (U_FAILURE(status)) return std::string(text);
    // Lower-casing can lengthen text: "İ" takes two bytes and its mapping three. The slack usually
    // saves a second pass.
    std::string out(text.size() + 16, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        status = U_ZERO_ERROR;
        const int32_t written = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()),
                                                     text.data(), static_cast<int32_t>(text.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            // On overflow ICU returns the length it needs, so the second attempt has exactly
            // enough room.
            out.assign(static_cast<std::size_t>(written), '\0');
            continue;
        }
        if (U_FAILURE(status)) return std::string(text);
        out.resize(static_cast<std::size_t>(written));
        return out;
    }
    return std::string(text);
}

}  // namespace cloud
