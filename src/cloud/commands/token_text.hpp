#pragma once
// The one alphabet of the secrets the services hand out: access and refresh tokens, service
// session ids and authorisation codes. They travel in Authorization and Cookie headers and in
// forms, so each must be one run of visible ASCII without the characters that end a header
// element or a cookie (RFC 6265's cookie-octet, a superset of RFC 6750's bearer-token alphabet).
// CR LF would add a header of the service's choosing to every later request, and NUL would cut
// the value short; an answer holding such a value is malformed and nothing of it is kept.

#include <cstddef>
#include <string_view>

namespace cloud {

/// Longer than any token a service issues; a bound on what is stored and sent in headers.
inline constexpr std::size_t kMaxTokenBytes = 16u << 10;

/// Non-empty, at most `kMaxTokenBytes`, and every byte in 0x21-0x7E except '"', ',', ';' and '\'.
constexpr bool is_token_text(std::string_view value) {
    if (value.empty() || value.size() > kMaxTokenBytes) return false;
    for (char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x21 || byte > 0x7E || c == '"' || c == ',' || c == ';' || c == '\\') return false;
    }
    return true;
}

}  // namespace cloud
