/*
 * Parses JSON text while refusing repeated member names, and offers typed readers for the parsed
 * values. Parsing reports failure through its return value, whereas the readers throw DecodeError,
 * so record decoders can chain them without checking each step. The readers convert nothing
 * between types: a number in quotes is not an integer.
 */
#include "strict_json.hpp"

#include <set>
#include <vector>

namespace cloud {

namespace {

// Thrown from inside the parser callback to stop the parse; it is not a json::exception, hence its
// own catch.
struct DuplicateMember {
    std::string name;
};

}  // namespace

Result<json> parse_json_text(std::string_view text) {
    // One set per nesting level, so {"a":1,"b":{"a":2}} passes while {"a":1,"a":2} is refused at
    // the second "a".
    std::vector<std::set<std::string>> names;  // member names seen in each open object
    auto refuse_duplicates = [&names](int, json::parse_event_t event, json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start: names.emplace_back(); break;
            case json::parse_event_t::object_end:
                if (!names.empty()) names.pop_back();
                break;
            case json::parse_event_t::key: {
                auto name = parsed.get<std::string>();
                if (names.empty() || !names.back().insert(name).second) throw DuplicateMember{name};
                break;
            }
            default: break;
        }
        // True tells the parser to keep the value.
        return true;
    };
    try {
        return json::parse(text.begin(), text.end(), refuse_duplicates);
    } catch (const json::exception& error) {
        return CloudError::network(error.what());
    } catch (const DuplicateMember& duplicate) {
        return CloudError::network("duplicate member `" + duplicate.name + "`");
    }
}

std::optional<json> parse_strict_json(std::string_view text) {
    auto parsed = parse_json_text(text);
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
}

const json& object_of(const json& value) {
    if (!value.is_object()) throw DecodeError{};
    return value;
}

namespace {

// The pointer leads into `object` and is valid only while that lives unchanged.
const json* member(const json& object, const char* name) {
    auto it = object_of(object).find(name);
    return it == object.end() ? nullptr : &*it;
}

}  // namespace

std::string string_value(const json& value) {
    if (!value.is_string()) throw DecodeError{};
    return value.get<std::string>();
}

std::int64_t int64_value(const json& value) {
    // Tested first because is_number_integer is true for unsigned values too. 9223372036854775808,
    // one above the largest int64, would otherwise turn negative; here it throws. A float such as
    // 1.0 reaches the last throw.
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) throw DecodeError{};
        return static_cast<std::int64_t>(value.get<std::uint64_t>());
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    throw DecodeError{};
}

std::string required_string(const json& object, const char* name) {
    const json* value = member(object, name);
    if (!value) throw DecodeError{};
    return string_value(*value);
}

// Absent and null both give none, but a value of another type still throws.
std::optional<std::string> optional_string(const json& object, const char* name) {
    const json* value = member(object, name);
    if (!value || value->is_null()) return std::nullopt;
    return string_value(*value);
}

std::int64_t required_int64(const json& object, const char* name) {
    const json* value = member(object, name);
    if (!value) throw DecodeError{};
    return int64_value(*value);
}

std::optional<std::int64_t> optional_int64(const json& object, const char* name) {
    const json* value = member(object, name);
    if (!value || value->is_null()) return std::nullopt;
    return int64_value(*value);
}

}  // namespace cloud
