#pragma once
// Values placed into a request path.

#include <string>
#include <string_view>

namespace cloud {

/// One path segment: A-Z a-z 0-9 - . _ ~ stay, every other byte becomes "%XX" (upper-case
/// hexadecimal), so "/", "?", "#" and "%" in a value can never change the address's shape.
/// "." and ".." are encoded too, since a segment of that text would step through the path.
std::string encode_path_segment(std::string_view value);

}  // namespace cloud
