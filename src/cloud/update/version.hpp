#pragma once
// Release versions as the release service writes them: "major.minor.patch", optionally followed
// by a pre-release or build suffix after "-" or "+".

#include <compare>
#include <cstdint>
#include <string_view>

namespace cloud {

struct VersionTriple {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t patch = 0;
    auto operator<=>(const VersionTriple&) const = default;
};

/// The first three "."-separated parts before any "-" or "+", each trimmed of Unicode white space;
/// a part that is missing, empty, not all digits or beyond 32 bits counts as 0.
VersionTriple parse_version_triple(std::string_view text);

/// Whether `remote` is newer than `current`. A version without any digit before its suffix is
/// never newer and nothing is newer than it; a pre-release of the current triple is older than
/// the release itself.
bool is_newer_version(std::string_view remote, std::string_view current);

}  // namespace cloud
