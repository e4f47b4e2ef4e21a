#pragma once
// Which local file an asset address may serve: the address decoded, the path checked against
// the file-system family's scope and opened without ever waiting on it.

#include "families/scope.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace app {

/// The largest file an asset address serves. Only images load through these addresses (the
/// security policy admits them for nothing else), and the engine decodes an image whole in the
/// page's process: a bigger one would grow that process past what the machine has.
inline constexpr std::uint64_t kLargestAsset = 256ull << 20;

/// A regular file open for reading; the caller owns `fd`.
struct AssetFile {
    int fd = -1;
    std::uint64_t size = 0;
    std::string path;  // the checked path, for the content type
};

/// Why nothing is served: the status to answer and its text.
struct AssetRefusal {
    int status;
    std::string text;
};

/// Opens what "asset://localhost/<percent-encoded absolute path>" names. Refused: an address
/// that is not one (400), a path the scope does not permit, also through links, or no scope
/// at all (403, "forbidden path: <path>"), a missing file (404), and anything that is not a
/// regular file (403): a named pipe is refused, never waited on; a file larger than
/// `kLargestAsset` (413), which the page then shows as a broken image.
std::variant<AssetFile, AssetRefusal> open_asset(std::string_view uri, const families::FsScope* scope);

}  // namespace app
