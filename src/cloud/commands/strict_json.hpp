#pragma once
// Reading service answers and the session file: unknown members are ignored, but a member that
// occurs twice, a value of the wrong type (a fraction where an integer belongs) or a missing
// required member makes the whole text unreadable.

#include "cloud_error.hpp"
#include "http_client.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cloud {

using json = nlohmann::ordered_json;

/// Thrown by the member readers below; caught where a whole record is decoded.
struct DecodeError {};

/// The JSON value of the whole text, or none when it is not JSON, holds a duplicate member name
/// in any object, or has anything but white space after the value.
std::optional<json> parse_strict_json(std::string_view text);
/// The same, with `Network` carrying the parser's message (or the duplicate member's name).
Result<json> parse_json_text(std::string_view text);

/// A value read as its kind: a string, or an integer that fits 64 bits (a fraction or an exponent
/// form fails); anything else throws `DecodeError`.
std::string string_value(const json& value);
std::int64_t int64_value(const json& value);

/// Member readers of an object. "Optional" members may be absent or null.
const json& object_of(const json& value);
std::string required_string(const json& object, const char* name);
std::optional<std::string> optional_string(const json& object, const char* name);
std::int64_t required_int64(const json& object, const char* name);
std::optional<std::int64_t> optional_int64(const json& object, const char* name);

/// Parses the text and hands it to `read`; none when the text or the record is unreadable.
template <class Read>
auto decode_strict(std::string_view text, Read read) -> std::optional<decltype(read(std::declval<const json&>()))> {
    auto value = parse_strict_json(text);
    if (!value) return std::nullopt;
    try {
        return read(*value);
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

inline constexpr const char* kUndecodableBody = "error decoding response body";

/// The answer's body decoded by `read`: `Network` with the client's text when the body could not
/// be read to its end, `Network` "error decoding response body" when it is not the record.
template <class Read>
auto decode_body(const HttpResponse& response, Read read) -> Result<decltype(read(std::declval<const json&>()))> {
    auto text = response.text();
    if (!text) return text.error();
    auto record = decode_strict(*text, read);
    if (!record) return CloudError::network(kUndecodableBody);
    return std::move(*record);
}

}  // namespace cloud
