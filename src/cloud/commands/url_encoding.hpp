#pragma once
// Percent-encoding of values placed in an address by hand: query values and path segments.
//
// Form bodies have their own serialiser (sso/sso_requests.hpp) and the browser sign-in's
// authorisation query its own (http_client.hpp `form_encode`); the three differ in which bytes
// they keep and in how they write a space, and each address part uses exactly one of them.

#include <optional>
#include <string>
#include <string_view>

namespace cloud {

/// Keeps the unreserved bytes of RFC 3986 (A-Z a-z 0-9 - . _ ~) and writes every other byte,
/// the space and each byte of a non-ASCII character included, as "%" and two upper-case
/// hexadecimal digits.
std::string percent_encode(std::string_view text);

/// `percent_encode` of a value that becomes one path segment, or none for a value that would
/// still move the address once encoded: the empty text, "." and "..".
std::optional<std::string> path_segment(std::string_view value);

/// Decodes every "%" followed by two hexadecimal digits (either case) into that byte; every other
/// character, "+" included, is kept. The bytes come back as they are, valid UTF-8 or not.
std::string percent_decode(std::string_view text);

/// Bytes read as UTF-8, each invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace cloud
