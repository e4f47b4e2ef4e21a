/*
 * Turns one HTTP request line into the answer to send and, where the run is to end, its outcome.
 * The line is split into words, the target is cut at its first question mark, and the query is
 * split into pairs before any of it is decoded. A single UTF-8 decoder serves validation, word
 * splitting and the repair of decoded values, so all three agree on where a character ends. The
 * functions share only constant texts and do no input or output of their own.
 */
#include "callback_request.hpp"

#include <cstdint>

namespace cloud::loopback {

namespace {

// The length is at least 1 even on failure, which is what keeps every loop that steps by it moving
// forward.
struct Decoded {
    char32_t code_point;  // meaningful only when valid
    std::size_t length;   // bytes taken; for an invalid sequence its longest well-formed start (at least 1)
    bool valid;
};

/// Decodes the character at `at` by the well-formed byte ranges of UTF-8 (no overlong forms, no
/// surrogates, nothing above U+10FFFF).
Decoded decode_at(std::string_view s, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return {lead, 1, true};
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // range of the first continuation byte
    char32_t value;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        // A smaller second byte after E0 would be an overlong form, and a larger one after ED a
        // surrogate; F0 and F4 below are narrowed likewise, against overlong forms and values past
        // U+10FFFF.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {0, 1, false};
    }
    for (std::size_t i = 1; i < length; ++i) {
        // The text ends inside the sequence: the i bytes that did fit are taken together, so a
        // final E2 82 becomes one replacement character, not two.
        if (at + i >= s.size()) return {0, i, false};
        const unsigned char next = byte(at + i);
        const bool fits = i == 1 ? (next >= low && next <= high) : (next >= 0x80 && next <= 0xBF);
        // The byte that does not fit is left for the next call, so E2 followed by "A" gives U+FFFD
        // and then "A".
        if (!fits) return {0, i, false};
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (next & 0x3F);
    }
    return {value, length, true};
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const Decoded d = decode_at(bytes, at);
        if (d.valid) {
            out.append(bytes.substr(at, d.length));
        } else {
            out += "\xEF\xBF\xBD";  // U+FFFD
        }
        at += d.length;
    }
    return out;
}

/// Unicode's White_Space property.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Collects all bytes before reading them as UTF-8, because one character may arrive as several
// escapes, as in "%E4%B8%AD".
std::string decode_query_value(std::string_view raw) {
    std::string bytes;
    bytes.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '%' && i + 2 < raw.size()) {
            const int high = hex_value(raw[i + 1]);
            const int low = hex_value(raw[i + 2]);
            if (high >= 0 && low >= 0) {
                bytes += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        // Only a literal plus becomes a space; an escaped "%2B" was appended above and stays a
        // plus.
        bytes += c == '+' ? ' ' : c;
    }
    return utf8_lossy(bytes);
}

// Splits first and decodes afterwards, so an escaped "%26" or "%3D" stays inside its value.
// "a=1&&b" gives a with "1" and b with an empty value.
QueryParams parse_query(std::string_view query) {
    QueryParams params;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        // The npos case needs its own branch: npos + 1 wraps to 0, which would leave the query
        // unchanged and the loop endless.
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        if (pair.empty()) continue;
        const std::size_t eq = pair.find('=');
        if (eq == std::string_view::npos) {
            params.emplace_back(decode_query_value(pair), std::string{});
        } else {
            params.emplace_back(decode_query_value(pair.substr(0, eq)), decode_query_value(pair.substr(eq + 1)));
        }
    }
    return params;
}

// A parameter that is present but empty is returned as an empty string, distinct from none.
std::optional<std::string> query_param(const QueryParams& params, std::string_view name) {
    for (const auto& [key, value] : params) {
        if (key == name) return value;
    }
    return std::nullopt;
}

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const Decoded d = decode_at(bytes, at);
        if (!d.valid) return false;
        at += d.length;
    }
    return true;
}

// The views point into the given text, which must outlive them. An invalid sequence counts as part
// of a word, and CR and LF count as white space, so a line ending adds no word.
std::vector<std::string_view> split_words(std::string_view text) {
    std::vector<std::string_view> words;
    // Start of the word being read; npos while between words.
    std::size_t start = std::string_view::npos;
    for (std::size_t at = 0; at < text.size();) {
        const Decoded d = decode_at(text, at);
        const bool space = d.valid && is_white_space(d.code_point);
        if (space && start != std::string_view::npos) {
            words.push_back(text.substr(start, at - start));
            start = std::string_view::npos;
        } else if (!space && start == std::string_view::npos) {
            start = at;
        }
        at += d.length;
    }
    // A word that runs to the end of the text has no white space after it to close it in the loop.
    if (start != std::string_view::npos) words.push_back(text.substr(start));
    return words;
}

// The pages are fixed texts in UTF-8: lines joined by LF, no LF after the last one.
const std::string_view kCallbackFailurePage =
    "<!doctype html><meta charset=\"utf-8\"><title>登录未完成</title>\n"
    "<div style=\"font:14px/1.7 system-ui,'Microsoft YaHei',sans-serif;padding:48px;text-align:center;color:#a32d2d\">\n"
    "  <div style=\"font-size:44px\">✕</div>\n"
    "  <p>登录已取消或失败，请在客户端重试。</p>\n"
    "</div>";

// The extern declaration in the header gives this constant external linkage, which a
// namespace-scope const would otherwise lack.
const std::string_view kCallbackSuccessPage =
    "<!doctype html><meta charset=\"utf-8\"><title>登录成功</title>\n"
    "<div style=\"font:14px/1.7 system-ui,'Microsoft YaHei',sans-serif;padding:48px;text-align:center;color:#0f6e56\">\n"
    "  <div style=\"font-size:44px\">✓</div>\n"
    "  <p>登录成功，请返回Zuvra Markdown 全能编辑器。</p>\n"
    "  <p style=\"color:#888780;font-size:12px\">这个标签页可以关掉了。</p>\n"
    "</div>";

// The page is kept as a view, not copied, so it must outlive the answer; the fixed pages do. Its
// length is counted in bytes, as the header field requires, not in characters.
HttpResponse make_response(std::string_view status, std::string_view page) {
    std::string head = "HTTP/1.1 ";
    head.append(status);
    head += "\r\nContent-Type: text/html; charset=utf-8\r\n";
    const bool no_content = status == kStatusNoContent;
    if (!no_content) head += "Content-Length: " + std::to_string(page.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    return {std::move(head), no_content ? std::string_view{} : page};
}

// The checks run from method to path to parameters, and the first that fails decides the answer.
RequestVerdict route_request_line(std::string_view line, std::string_view expected_state) {
    const std::vector<std::string_view> words = split_words(line);
    // The protocol version is not looked at, so two words are enough. Leaving the outcome unset
    // keeps the listener running after this answer.
    if (words.size() < 2 || words[0] != "GET") {
        return {make_response(kStatusBadRequest, kCallbackFailurePage), std::nullopt};
    }
    const std::string_view target = words[1];
    const std::size_t question = target.find('?');
    const std::string_view path = target.substr(0, question);
    // Without a question mark the query must be empty; npos + 1 would wrap to 0 and take the whole
    // target as the query.
    const std::string_view query = question == std::string_view::npos ? std::string_view{} : target.substr(question + 1);
    // Unlike the bad request above, this sets an outcome, so a request for another path ends the
    // run.
    if (path != kCallbackPath) return {make_response(kStatusNoContent, {}), NoCallback{}};

    const QueryParams params = parse_query(query);
    // Looked up first, so an error wins even when a code comes with it.
    if (auto error = query_param(params, "error")) {
        return {make_response(kStatusOk, kCallbackFailurePage), ProviderError{std::move(*error)}};
    }
    auto code = query_param(params, "code");
    auto state = query_param(params, "state");
    if (!code || !state) return {make_response(kStatusNoContent, {}), NoCallback{}};
    // Compared before the state is moved into the outcome on the next line.
    const std::string_view page = *state == expected_state ? kCallbackSuccessPage : kCallbackFailurePage;
    return {make_response(kStatusOk, page), CallbackCode{std::move(*code), std::move(*state)}};
}

}  // namespace cloud::loopback
