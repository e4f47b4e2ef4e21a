#pragma once
// One answer of a backend command or family operation: a JSON value, raw bytes, or an error text.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace app {

// Objects keep their keys in insertion order: records on the wire have a fixed key order.
using json = nlohmann::ordered_json;

struct Answer {
    enum class Kind { Value, Bytes, Error };
    Kind kind = Kind::Value;
    json value;                      // the value, or the error text as a JSON string
    std::vector<std::uint8_t> bytes;  // only for Kind::Bytes

    static Answer success(json v) { return {Kind::Value, std::move(v), {}}; }
    static Answer raw(std::vector<std::uint8_t> b) { return {Kind::Bytes, nullptr, std::move(b)}; }
    static Answer failure(std::string text) { return {Kind::Error, json(std::move(text)), {}}; }

    bool ok() const { return kind != Kind::Error; }
    std::string error_text() const { return kind == Kind::Error ? value.get<std::string>() : ""; }
};

/// Receives the one answer of a call. Always invoked on the main thread.
using Reply = std::function<void(Answer)>;

/// A failure of a command body; its text reaches the interface unchanged.
struct CommandError {
    std::string text;
};

/// JSON text of a value; invalid UTF-8 (possible in file names) becomes U+FFFD instead of throwing.
inline std::string to_json_text(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace app
