#pragma once
// Decoding of a command's argument object, with the error texts the interface relies on.

#include "answer.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

/// Reads arguments of one command by key. Each getter throws CommandError with the text
/// "invalid args `key` for command `name`: detail" when the key is missing or mistyped.
/// Keys nobody asks for are ignored; an argument value that is not an object has no keys.
class ArgReader {
public:
    ArgReader(std::string_view command, const json& args) : command_(command), args_(args) {}

    std::string string(std::string_view key) const;
    bool boolean(std::string_view key) const;
    std::uint64_t unsigned_integer(std::string_view key) const;
    std::vector<std::string> strings(std::string_view key) const;
    /// Missing and null both mean none.
    std::optional<std::string> optional_string(std::string_view key) const;
    /// Any JSON value, in place (argument values are never copied); missing and null both give
    /// nullptr. Valid while the argument object lives.
    const json* optional_value(std::string_view key) const;

private:
    const json& required(std::string_view key) const;
    const json* lookup(std::string_view key) const;
    [[noreturn]] void fail(std::string_view key, const std::string& detail) const;

    std::string_view command_;
    const json& args_;
};

/// Throws the argument error "invalid args `key` for command `command`: detail".
[[noreturn]] void throw_invalid_args(std::string_view command, std::string_view key, const std::string& detail);

/// How the JSON reader describes a value of the wrong type, e.g. "invalid type: integer `5`,
/// expected a string".
std::string type_mismatch(const json& value, std::string_view expected);

}  // namespace app
