/*
 * Reads typed values out of the JSON arguments of one command and turns each mismatch into a
 * CommandError. The typed readers fetch their value through required or lookup, check its JSON
 * type and only then convert it. Failures go through fail to throw_invalid_args, which puts the
 * key and the command in front of the detail. A null counts as absent for the optional readers but
 * as a value of the wrong type for the required ones.
 */
#include "args.hpp"

namespace app {

namespace {

std::string describe(const json& value) {
    switch (value.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
        case json::value_t::number_integer:
            return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
        case json::value_t::number_unsigned:
            return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
        case json::value_t::number_float: return "floating point `" + to_json_text(value) + "`";
        // to_json_text adds the quotes and escapes, and replaces invalid UTF-8, so building an
        // error message does not itself throw on such a string.
        case json::value_t::string: return "string " + to_json_text(value);
        case json::value_t::array: return "sequence";
        case json::value_t::object: return "map";
        default: return "value";
    }
}

}  // namespace

// For the value 3 where text is wanted, this gives "invalid type: integer `3`, expected a string".
std::string type_mismatch(const json& value, std::string_view expected) {
    return "invalid type: " + describe(value) + ", expected " + std::string(expected);
}

const json* ArgReader::lookup(std::string_view key) const {
    // Arguments that are not an object are treated as having no keys, so a required key is then
    // reported as missing.
    if (!args_.is_object()) return nullptr;
    auto it = args_.find(key);
    return it == args_.end() ? nullptr : &*it;
}

void throw_invalid_args(std::string_view command, std::string_view key, const std::string& detail) {
    throw CommandError{"invalid args `" + std::string(key) + "` for command `" + std::string(command) +
                       "`: " + detail};
}

// Does not return. The readers rely on that: the conversion after each check runs only when the
// type is right.
void ArgReader::fail(std::string_view key, const std::string& detail) const {
    throw_invalid_args(command_, key, detail);
}

const json& ArgReader::required(std::string_view key) const {
    const json* value = lookup(key);
    if (!value) {
        fail(key, "command " + std::string(command_) + " missing required key " + std::string(key));
    }
    return *value;
}

std::string ArgReader::string(std::string_view key) const {
    const json& value = required(key);
    if (!value.is_string()) fail(key, type_mismatch(value, "a string"));
    return value.get<std::string>();
}

bool ArgReader::boolean(std::string_view key) const {
    const json& value = required(key);
    if (!value.is_boolean()) fail(key, type_mismatch(value, "a boolean"));
    return value.get<bool>();
}

std::uint64_t ArgReader::unsigned_integer(std::string_view key) const {
    const json& value = required(key);
    // The JSON library keeps signed and unsigned whole numbers apart, and is_number_integer is
    // true for both. So -1 is reported here as an invalid value, a signed number of zero or more
    // passes, and 5.0 fails the next check because it is a floating point number.
    if (value.is_number_integer() && !value.is_number_unsigned() && value.get<std::int64_t>() < 0) {
        // A negative whole number is the right kind of value, just out of range.
        fail(key, "invalid value: " + describe(value) + ", expected u64");
    }
    if (!value.is_number_integer()) fail(key, type_mismatch(value, "u64"));
    return value.get<std::uint64_t>();
}

std::vector<std::string> ArgReader::strings(std::string_view key) const {
    const json& value = required(key);
    if (!value.is_array()) fail(key, type_mismatch(value, "a sequence"));
    std::vector<std::string> out;
    out.reserve(value.size());
    for (const json& item : value) {
        // One wrong item fails the whole list; the message describes that item but names the
        // list's key, not the position.
        if (!item.is_string()) fail(key, type_mismatch(item, "a string"));
        out.push_back(item.get<std::string>());
    }
    return out;
}

std::optional<std::string> ArgReader::optional_string(std::string_view key) const {
    const json* value = lookup(key);
    if (!value || value->is_null()) return std::nullopt;
    if (!value->is_string()) fail(key, type_mismatch(*value, "a string"));
    return value->get<std::string>();
}

// Leaves the type unchecked, so the caller must test it. Null pointer means the key is absent or
// holds null.
const json* ArgReader::optional_value(std::string_view key) const {
    const json* value = lookup(key);
    return value && !value->is_null() ? value : nullptr;
}

}  // namespace app
