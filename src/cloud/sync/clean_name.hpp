#pragma once
// What a name from a service may be before it becomes a file or folder name here: one segment,
// no "." or "..", no control character (NUL included, which the system would cut the name at),
// and no longer than a Linux file system takes (255 bytes).

#include <cstddef>
#include <string_view>

namespace cloud {

inline constexpr std::size_t kMaxNameBytes = 255;

constexpr bool is_clean_name(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.size() > kMaxNameBytes) return false;
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || byte < 0x20 || byte == 0x7F) return false;
    }
    return true;
}

}  // namespace cloud
