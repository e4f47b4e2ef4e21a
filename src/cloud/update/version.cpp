/*
 * Decides whether one version text is newer than another. The text is cut at its first "-" or "+",
 * and the part before it becomes three numbers that are compared in order. What the suffix says is
 * not compared; its mere presence settles a tie.
 */
#include "version.hpp"

#include <algorithm>
#include <charconv>

namespace cloud {

namespace {

std::string_view core_of(std::string_view version) { return version.substr(0, version.find_first_of("-+")); }

bool has_suffix(std::string_view version) { return version.find_first_of("-+") != std::string_view::npos; }

bool has_ascii_digit(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The Unicode White_Space characters as UTF-8, the ASCII ones first.
constexpr std::string_view kWhiteSpace[] = {
    "\t", "\n", "\v", "\f", "\r", " ",
    "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005",
    "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F",
    "\u3000",
};

std::string_view trim_white_space(std::string_view text) {
    // Passes repeat until one removes nothing, because taking off one character can expose another
    // that stands earlier in the table.
    for (bool trimmed = true; trimmed && !text.empty();) {
        trimmed = false;
        for (std::string_view space : kWhiteSpace) {
            if (text.starts_with(space)) {
                text.remove_prefix(space.size());
                trimmed = true;
            }
            if (text.ends_with(space)) {
                text.remove_suffix(space.size());
                trimmed = true;
            }
        }
    }
    return text;
}

std::uint32_t part_number(std::string_view part) {
    part = trim_white_space(part);
    if (part.empty() || !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) return 0;
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    // A number too large for 32 bits sets the error and gives 0: "4294967295" is kept,
    // "4294967296" becomes 0.
    return error == std::errc{} && end == part.data() + part.size() ? value : 0;
}

}  // namespace

VersionTriple parse_version_triple(std::string_view text) {
    std::string_view rest = core_of(text);
    std::uint32_t parts[3] = {0, 0, 0};
    for (std::uint32_t& part : parts) {
        std::size_t dot = rest.find('.');
        part = part_number(rest.substr(0, dot));
        if (dot == std::string_view::npos) break;
        rest.remove_prefix(dot + 1);
    }
    return {parts[0], parts[1], parts[2]};
}

bool is_newer_version(std::string_view remote, std::string_view current) {
    if (!has_ascii_digit(core_of(remote)) || !has_ascii_digit(core_of(current))) return false;
    VersionTriple theirs = parse_version_triple(remote);
    VersionTriple ours = parse_version_triple(current);
    if (!has_suffix(current)) return theirs > ours;
    if (theirs != ours) return theirs > ours;
    // With equal triples and a suffixed current version, "1.2.0" is newer than "1.2.0-rc1", but
    // "1.2.0-rc2" is not.
    return !has_suffix(remote);
}

}  // namespace cloud
