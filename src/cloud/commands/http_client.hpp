#pragma once
// The one HTTP client of the cloud commands, over libcurl.
//
// A client is built for one operation, used on one thread and dropped when the operation ends;
// no connection outlives it. Plain http is refused unless the host is a loopback address, and
// redirects are followed (at most 10 in a row) only to https or loopback http. Authorization and
// Cookie headers are dropped as soon as a redirect leaves the request's origin, and a redirect
// that would carry the request's body (307, 308) to another origin is not followed: a body may
// hold a refresh token, a password or a document. Every answer's body is bounded by the client's
// limit, and a header that would split the request (CR, LF or NUL in it) is never sent.

#include "answer_limits.hpp"
#include "cloud_error.hpp"
#include "settings.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

typedef void CURL;

namespace cloud {

struct HttpHeader {
    std::string name;
    std::string value;
};

using FormFields = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<HttpHeader> headers;
    std::optional<std::string> body;

    static HttpRequest get(std::string url);
    /// A POST whose body is the fields as an application/x-www-form-urlencoded form, in order.
    static HttpRequest post_form(std::string url, const FormFields& fields);
    HttpRequest& header(std::string name, std::string value);
    /// Adds "Authorization: Bearer <token>".
    HttpRequest& bearer(const std::string& token);
};

struct HttpResponse {
    std::uint16_t status = 0;
    std::string url;  // the address that gave this answer, after any redirects
    std::vector<HttpHeader> headers;
    std::string body;
    /// Set when the body broke off or ran past the time limit: `body` then holds a part of it.
    std::optional<std::string> body_failure;

    /// The first header of that name, compared without regard to case.
    std::optional<std::string> header(std::string_view name) const;
    /// The whole body, or `Network` with the client's text when it could not be read to its end.
    Result<std::string> text() const;
};

/// A transfer slower than `bytes_per_second` for `seconds` in a row fails as a time limit would.
struct LowSpeedLimit {
    long bytes_per_second = 1024;
    long seconds = 30;
};

struct ClientOptions {
    bool follow_redirects = true;
    /// Off: the answer's head is read and its body dropped unread (the transfer stops there).
    bool read_body = true;
    std::optional<LowSpeedLimit> low_speed;
    std::optional<std::string> user_agent;
    std::chrono::milliseconds timeout{15000};  // one request, from sending to the body's end
    std::optional<std::chrono::milliseconds> connect_timeout{std::chrono::milliseconds(5000)};
    /// The largest body read of any answer; one byte more ends the transfer as a body failure.
    std::size_t max_body_bytes = kRecordAnswerBytes;
};

class HttpClient {
public:
    /// Fails with `Network` "builder error" when no client can be made.
    static Result<HttpClient> build(ClientOptions options);

    HttpClient(HttpClient&& other) noexcept;
    HttpClient& operator=(HttpClient&& other) noexcept;
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;
    ~HttpClient();

    /// Sends the request and answers whatever HTTP answer came back, of any status; `Network`
    /// when none came (name resolution, connection, TLS, time limits, a refused address, too
    /// many redirects).
    Result<HttpResponse> send(const HttpRequest& request) const;

private:
    HttpClient(ClientOptions options, CURL* handle) : options_(std::move(options)), handle_(handle) {}
    ClientOptions options_;
    CURL* handle_ = nullptr;
};

/// The client of every cloud operation: redirects followed, 15 s per request, 5 s to connect,
/// the program's user agent, answers of at most `max_body_bytes`.
Result<HttpClient> build_http_client(const CloudSettings& settings = cloud_settings(),
                                     std::size_t max_body_bytes = kRecordAnswerBytes);

/// `send`, with an answer outside 200 to 299 turned into `Http` carrying the status and the body
/// (empty when it could not be read).
Result<HttpResponse> send_checked(const HttpClient& client, const HttpRequest& request);

/// Pairs joined as name=value with "&", in order, each byte of a name or value kept when `kept`
/// says so, a space written "+", every other byte "%XX" with upper-case hexadecimal digits.
std::string encode_form_pairs(const FormFields& fields, bool (*kept)(unsigned char));

/// Form encoding, byte by byte: A-Z a-z 0-9 - . _ ~ stay, a space becomes "+", every other byte
/// "%XX" with upper-case hexadecimal digits; pairs joined as name=value with "&".
std::string form_encode(const FormFields& fields);

/// 127.0.0.0/8, ::1 (with or without brackets) and "localhost".
bool is_loopback_host(std::string_view host);

}  // namespace cloud
