#pragma once
// Parsing of what reaches the native side from the page: command calls through the call channel,
// file addresses and byte ranges on asset:.

#include "router.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace app {

/// Argument values nested deeper than this are refused before anything walks them: copying,
/// dumping or comparing a parsed value recurses once per level.
inline constexpr std::size_t kMaxArgumentDepth = 256;

/// A call from its name, the JSON text of its argument object (empty: no arguments) and, when it
/// has one, its byte part in standard Base64. Answers the call, or the error text for parts that
/// cannot be read (an argument error for arguments nested deeper than kMaxArgumentDepth).
std::variant<Call, std::string> parse_call(std::string name, std::string_view args_text,
                                           std::optional<std::string_view> bytes_base64);

/// The answer to a call whose name is missing or empty.
std::string parse_call_name_error();

/// The answer to a call whose arguments are not JSON text.
std::string parse_call_args_error();

/// The answer to a call whose byte part is not Base64 text.
std::string parse_call_bytes_error();

/// The bytes of standard Base64 text with its padding; none for anything else (white space, the
/// URL alphabet, a missing or misplaced "=", bits left over in the last character).
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text);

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
