/*
 * Percent-encodes a value byte by byte to form one segment of a request path; an empty value stays
 * empty.
 */
#include "url_path.hpp"

namespace cloud {

std::string encode_path_segment(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // Handled before the loop, which keeps dots as unreserved bytes; longer runs such as "..." go
    // through it unchanged.
    if (value == "." || value == "..") return value == "." ? "%2E" : "%2E%2E";
    std::string out;
    out.reserve(value.size());
    for (unsigned char c : value) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xf]);
        }
    }
    return out;
}

}  // namespace cloud
