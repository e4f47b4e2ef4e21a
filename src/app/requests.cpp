/*
 * Turns the raw text that comes from the page into checked values: command calls, asset addresses
 * and Range headers. Calls pass through parse_call, which decodes the Base64 bytes first and then
 * feeds the JSON through a builder that stops at the depth limit. Asset addresses are cut down to
 * their path and percent-decoded, and ranges are clamped to the file's size. The functions share
 * no state. Input that cannot be read comes back as an error text, an empty optional or, for a
 * Range header, a request for the whole file.
 */
#include "requests.hpp"

#include "args.hpp"

#include <charconv>

namespace app {

namespace {

/// Builds the parsed value like the library's own reader, but stops at the first array or object
/// that would open below the depth limit, remembering the top-level key it sits under.
class DepthLimitedBuilder {
public:
    // With false the library's builder reports bad JSON through its return value instead of
    // throwing. `out` is held by reference and must outlive this object.
    explicit DepthLimitedBuilder(json& out) : dom_(out, false) {}

    bool too_deep() const { return too_deep_; }
    const std::string& top_key() const { return top_key_; }

    bool start_object(std::size_t n) { return open() && dom_.start_object(n); }
    // open() runs first, so the value that would cross the limit is never added to the tree.
    bool start_array(std::size_t n) { return open() && dom_.start_array(n); }
    bool end_object() { return close() && dom_.end_object(); }
    bool end_array() { return close() && dom_.end_array(); }
    bool key(json::string_t& k) {
        // Depth 1 is inside the outermost object, so for {"a":{"b":[...]}} the key kept is "a". It
        // stays empty when the outermost value is an array.
        if (depth_ == 1) top_key_ = k;
        return dom_.key(k);
    }
    bool null() { return dom_.null(); }
    bool boolean(bool v) { return dom_.boolean(v); }
    bool number_integer(json::number_integer_t v) { return dom_.number_integer(v); }
    bool number_unsigned(json::number_unsigned_t v) { return dom_.number_unsigned(v); }
    bool number_float(json::number_float_t v, const json::string_t& s) { return dom_.number_float(v, s); }
    bool string(json::string_t& v) { return dom_.string(v); }
    bool binary(json::binary_t& v) { return dom_.binary(v); }
    template <typename Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& error) {
        return dom_.parse_error(position, token, error);
    }

private:
    bool open() {
        // Depth 256 still passes and 257 sets the flag. Returning false makes the parser stop at
        // once.
        if (++depth_ > kMaxArgumentDepth) too_deep_ = true;
        return !too_deep_;
    }
    bool close() {
        --depth_;
        return true;
    }

    nlohmann::detail::json_sax_dom_parser<json> dom_;
    std::size_t depth_ = 0;
    bool too_deep_ = false;
    std::string top_key_;
};

}  // namespace

// Works on bytes: "%41" gives 4 * 16 + 1 = 65, "A". A "+" stays a plus sign.
std::optional<std::string> percent_decode(std::string_view text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Both digits must lie inside the text: "%4" has size 2, and 0 + 2 >= 2 refuses it.
            if (i + 2 >= text.size()) return std::nullopt;
            int hi = hex(text[i + 1]), lo = hex(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            c = char(hi * 16 + lo);
            i += 2;
        }
        // Tested after decoding, so a raw NUL is refused as well as "%00".
        if (c == '\0') return std::nullopt;
        out.push_back(c);
    }
    return out;
}

std::string parse_call_name_error() { return "命令名无效"; }

std::string parse_call_args_error() { return "命令参数不是有效的 JSON"; }

std::string parse_call_bytes_error() { return "命令的字节部分不是有效的 Base64"; }

namespace {

int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
    // Whole groups of four keep text[i + k] in bounds below. Empty text passes and gives an empty
    // vector, not none.
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    // Only the last two characters count as padding; an "=" anywhere else fails in base64_value.
    if (!text.empty() && text.back() == '=') padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        const std::size_t digits = last ? 4 - padding : 4;
        std::uint32_t n = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            int v = 0;
            if (k < digits) {
                v = base64_value(text[i + k]);
                if (v < 0) return std::nullopt;
            }
            // Padded places shift in zeros, so the bytes sit at the same bit positions in short
            // groups too.
            n = (n << 6) | std::uint32_t(v);
        }
        // The bits below the last whole byte must be zero, so each byte string has one spelling.
        if (digits == 2 && (n & 0xFFFF) != 0) return std::nullopt;
        // "TWE=" packs to 0x4D6100 and gives the bytes 4D 61; "TWF=" packs to 0x4D6140 and is
        // refused for its leftover 0x40.
        if (digits == 3 && (n & 0xFF) != 0) return std::nullopt;
        out.push_back(std::uint8_t(n >> 16));
        if (digits >= 3) out.push_back(std::uint8_t(n >> 8));
        if (digits == 4) out.push_back(std::uint8_t(n));
    }
    return out;
}

std::variant<Call, std::string> parse_call(std::string name, std::string_view args_text,
                                           std::optional<std::string_view> bytes_base64) {
    if (name.empty()) return parse_call_name_error();
    Call call{std::move(name), json::object(), std::nullopt};
    if (bytes_base64) {
        call.bytes = decode_base64(*bytes_base64);
        if (!call.bytes) return parse_call_bytes_error();
    }
    if (!args_text.empty()) {
        json parsed;
        DepthLimitedBuilder builder(parsed);
        const bool ok = json::sax_parse(args_text, &builder);
        // Checked before `ok`, because stopping at the limit also makes the parse fail and would
        // otherwise be answered as invalid JSON.
        if (builder.too_deep()) {
            // The half-built value is as deep as the limit at most, so letting it go is safe.
            try {
                // Thrown only to be caught just below, so that the error's own text becomes the
                // answer.
                throw_invalid_args(call.name, builder.top_key(),
                                   "nested deeper than " + std::to_string(kMaxArgumentDepth) + " levels");
            } catch (const CommandError& error) {
                return error.text;
            }
        }
        if (!ok || parsed.is_discarded()) return parse_call_args_error();
        call.args = std::move(parsed);
    }
    return call;
}

std::optional<std::string> asset_path_from_uri(std::string_view uri) {
    constexpr std::string_view prefix = "asset://localhost/";
    if (uri.substr(0, prefix.size()) != prefix) return std::nullopt;
    std::string_view rest = uri.substr(prefix.size());
    // Cut before decoding, so an escaped "%3F" or "%23" stays part of the file name.
    rest = rest.substr(0, rest.find_first_of("?#"));
    auto path = percent_decode(rest);
    // The prefix has already taken one slash, so the path must bring its own: "%2Fa.png" gives
    // "/a.png", while plain "a.png" is refused.
    if (!path || path->empty() || path->front() != '/') return std::nullopt;
    return path;
}

namespace {

std::optional<std::uint64_t> parse_number(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must fill the whole text; a sign, trailing characters or a value beyond 64 bits
    // gives none.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

RangeRequest parse_range(std::optional<std::string_view> header, std::uint64_t total) {
    using Kind = RangeRequest::Kind;
    if (!header) return {};
    std::string_view spec = trim(*header);
    constexpr std::string_view unit = "bytes=";
    // Several ranges in one request are answered with the whole file; browsers do not ask for them.
    if (spec.substr(0, unit.size()) != unit || spec.find(',') != std::string_view::npos) return {};
    spec = trim(spec.substr(unit.size()));
    std::size_t dash = spec.find('-');
    if (dash == std::string_view::npos) return {};
    std::string_view first_text = trim(spec.substr(0, dash));
    std::string_view last_text = trim(spec.substr(dash + 1));

    if (first_text.empty()) {  // suffix range: the last N bytes
        auto suffix = parse_number(last_text);
        if (!suffix) return {};
        if (*suffix == 0 || total == 0) return {Kind::Unsatisfiable, {}};
        // Asking for more than the file holds gives all of it: "bytes=-500" of 200 bytes becomes 0
        // to 199.
        std::uint64_t n = std::min(*suffix, total);
        return {Kind::Partial, {total - n, total - 1}};
    }
    auto first = parse_number(first_text);
    if (!first) return {};
    std::optional<std::uint64_t> last;
    if (!last_text.empty()) {
        last = parse_number(last_text);
        // A reversed range such as "5-2" counts as malformed and gets the whole file, not a
        // refusal.
        if (!last || *last < *first) return {};
    }
    // This also catches an empty file, so total - 1 below cannot wrap around.
    if (*first >= total) return {Kind::Unsatisfiable, {}};
    // With 1000 bytes, "900-2000" ends at 999, and so does the open "900-".
    std::uint64_t end = last ? std::min(*last, total - 1) : total - 1;
    return {Kind::Partial, {*first, end}};
}

}  // namespace app
