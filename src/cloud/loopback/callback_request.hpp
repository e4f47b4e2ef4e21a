#pragma once
// What the sign-in callback listener makes of one request line, and the answers it sends. Plain
// functions over bytes, so every rule can be tested without a socket.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace cloud::loopback {

/// The path the sign-in service sends the browser back to (exact, letter case included).
inline constexpr std::string_view kCallbackPath = "/callback";

/// The callback carried an authorisation code and a state.
struct CallbackCode {
    std::string code;
    std::string state;
    bool operator==(const CallbackCode&) const = default;
};

/// The callback carried the service's "error" parameter.
struct ProviderError {
    std::string error;
    bool operator==(const ProviderError&) const = default;
};

/// No callback arrived: the deadline passed, or a request was answered "204 No Content".
struct NoCallback {
    bool operator==(const NoCallback&) const = default;
};

using CallbackOutcome = std::variant<CallbackCode, ProviderError, NoCallback>;

/// Decoded query parameters in the order of the query; duplicates stay.
using QueryParams = std::vector<std::pair<std::string, std::string>>;

/// One query name or value: "%" and two hex digits become that byte ("%" otherwise stays as it is),
/// "+" a space; the bytes are then read as UTF-8, each invalid sequence becoming U+FFFD.
std::string decode_query_value(std::string_view raw);

/// Splits a query at "&" (empty parts skipped) and each part at its first "=".
QueryParams parse_query(std::string_view query);

/// The value of the first parameter named exactly `name`, or none.
std::optional<std::string> query_param(const QueryParams& params, std::string_view name);

/// Whether the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

/// The words of a UTF-8 text, split at runs of Unicode white space.
std::vector<std::string_view> split_words(std::string_view text);

inline constexpr std::string_view kStatusOk = "200 OK";
inline constexpr std::string_view kStatusNoContent = "204 No Content";
inline constexpr std::string_view kStatusBadRequest = "400 Bad Request";

extern const std::string_view kCallbackSuccessPage;
extern const std::string_view kCallbackFailurePage;

/// The head and the page of one answer.
struct HttpResponse {
    std::string head;
    std::string_view page;
};

/// "HTTP/1.1 <status>", the content type, the page's length (not for 204, which has no page) and
/// "Connection: close", each line ending in CR LF, and the empty line.
HttpResponse make_response(std::string_view status, std::string_view page);

/// How the listener answers one request line, and whether that ends its run.
struct RequestVerdict {
    HttpResponse response;
    /// Set when the run ends with this request.
    std::optional<CallbackOutcome> outcome;
};

/// Routes one request line (valid UTF-8, its line feed included or not). A callback with a code
/// and a state different from `expected_state` still ends the run with that code and state, so the
/// caller can report the mismatch, but its browser is shown the failure page.
RequestVerdict route_request_line(std::string_view line, std::string_view expected_state);

}  // namespace cloud::loopback
