#pragma once
// Parsing of what the web view's custom schemes receive: command calls on ipc:, file addresses and
// byte ranges on asset:.

#include "router.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace app {

/// Argument values nested deeper than this are refused before anything walks them: copying,
/// dumping or comparing a parsed value recurses once per level.
inline constexpr std::size_t kMaxArgumentDepth = 256;

/// A call from its percent-encoded name and its body: the JSON argument object, optionally
/// followed by one 0x00 byte and raw bytes. An empty body means no arguments.
/// Answers the call, or the error text for a body that cannot be read (an argument error for
/// arguments nested deeper than kMaxArgumentDepth).
std::variant<Call, std::string> parse_call(std::string_view encoded_name,
                                           std::string_view body);

/// The answer to a call whose name is empty or cannot be decoded.
std::string parse_call_name_error();

/// The absolute file path of an asset address "asset://localhost/<percent-encoded path>", or none
/// when the address is not one or the decoded path is not absolute.
std::optional<std::string> asset_path_from_uri(std::string_view uri);

/// Decodes %XX escapes; none when an escape is malformed or decodes to a NUL byte.
std::optional<std::string> percent_decode(std::string_view text);

struct ByteRange {
    std::uint64_t first;
    std::uint64_t last;  // inclusive
};

/// The outcome of a Range header against a file of `total` bytes: no header (or one we do not
/// understand, which is ignored as HTTP allows), a satisfiable range, or unsatisfiable (416).
struct RangeRequest {
    enum class Kind { Whole, Partial, Unsatisfiable } kind = Kind::Whole;
    ByteRange range{0, 0};
};

RangeRequest parse_range(std::optional<std::string_view> header, std::uint64_t total);

}  // namespace app
