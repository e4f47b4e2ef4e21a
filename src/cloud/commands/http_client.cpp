/*
 * Runs HTTP exchanges on a libcurl handle that each client owns and reuses, and follows redirects
 * under its own rules instead of curl's. `HttpClient::send` loops once per hop: it sets the handle
 * up afresh, lets `on_header` and `on_body` fill an `Exchange`, then returns the response or
 * rewrites the request for the next address. One deadline covers the whole chain. A transfer that
 * yields no complete head becomes a `CloudError`, while a body that fails after the head is
 * recorded in the response, so status and headers stay readable. Since `send` reconfigures the
 * shared handle, one client must not send from two threads at once.
 */
#include "http_client.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <mutex>

namespace cloud {

namespace {

// Ten redirects are followed, so a chain makes at most eleven exchanges; a redirect in the
// eleventh answer fails the request.
constexpr int kMaxRedirects = 10;

// The size test comes first because `std::equal` reads as many characters of `b` as `a` has. The
// casts matter as well: `std::tolower` is undefined for a negative `char`.
bool same_text_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string sending_failed(const std::string& url) { return "error sending request for url (" + url + ")"; }
std::string redirect_failed(const std::string& url) { return "error following redirect for url (" + url + ")"; }
std::string body_failed(const std::string& url) { return "error reading response body for url (" + url + ")"; }
std::string body_too_large(const std::string& url, std::size_t limit) {
    return "response body larger than " + std::to_string(limit) + " bytes for url (" + url + ")";
}

/// A header line curl would send as it is: CR or LF would start a header of the value's
/// choosing, and NUL would cut the value short.
bool fits_one_header_line(const HttpHeader& header) {
    // The explicit length 3 keeps the NUL in the search set; built from the bare literal, the
    // string would end before it and hold only CR and LF.
    auto clean = [](const std::string& text) { return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos; };
    return !header.name.empty() && clean(header.name) && clean(header.value);
}

// Owns one curl URL handle. `curl_url` can answer null, so users test `url` before setting
// anything on it.
struct UrlHandle {
    CURLU* url = curl_url();
    ~UrlHandle() { curl_url_cleanup(url); }
    // Copies the part out and frees curl's own buffer, so the result outlives the handle. A part
    // the address lacks gives none.
    std::optional<std::string> part(CURLUPart which, unsigned flags = 0) const {
        char* text = nullptr;
        if (curl_url_get(url, which, &text, flags) != CURLUE_OK) return std::nullopt;
        std::string out(text);
        curl_free(text);
        return out;
    }
};

// Equality is meaningful because `allowed_origin` normalises first: under https, host "API"
// without a port and host "api" with port 443 compare equal.
struct Origin {
    std::string scheme, host, port;
    bool operator==(const Origin&) const = default;
};

/// The origin of an absolute http or https address that the client may talk to, or none.
std::optional<Origin> allowed_origin(const std::string& address) {
    UrlHandle handle;
    if (!handle.url || curl_url_set(handle.url, CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    auto scheme = handle.part(CURLUPART_SCHEME);
    auto host = handle.part(CURLUPART_HOST);
    // The flag makes curl fill in the scheme's default port, 443 or 80, when the address names
    // none.
    auto port = handle.part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || !port) return std::nullopt;
    std::string lower_host = *host;
    // Host names ignore case, but both `Origin` equality and the "localhost" test in
    // `is_loopback_host` compare exact bytes.
    for (char& c : lower_host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (*scheme != "https" && !(*scheme == "http" && is_loopback_host(lower_host))) return std::nullopt;
    return Origin{*scheme, lower_host, *port};
}

/// `location` read against `base`, as an absolute address.
std::optional<std::string> resolve_location(const std::string& base, const std::string& location) {
    UrlHandle handle;
    // Setting a second URL on a handle that already holds one makes curl resolve it as a relative
    // reference: path "/a/b" with location "c" gives "/a/c", while an absolute location replaces
    // the base.
    if (!handle.url || curl_url_set(handle.url, CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
        curl_url_set(handle.url, CURLUPART_URL, location.c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    return handle.part(CURLUPART_URL);
}

/// What one exchange delivered: the head of its final answer (interim 1xx heads are dropped)
/// and as much of the body as arrived.
struct Exchange {
    bool read_body = true;
    std::size_t max_body = 0;
    bool too_large = false;
    long status = 0;
    // Set at the blank line that ends a head with status 200 or above. `send` uses it to tell a
    // request that failed from one whose body failed.
    bool head_complete = false;
    std::vector<HttpHeader> headers;
    std::string body;
};

// curl calls this once per header line. Returning any other count than the one received would
// abort the transfer.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* exchange = static_cast<Exchange*>(user);
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (exchange->head_complete) return size * count;  // trailers
    if (line.starts_with("HTTP/")) {
        // A status line opens a new head, so whatever an interim head left behind is discarded.
        exchange->headers.clear();
        exchange->status = 0;
        auto space = line.find(' ');
        if (space != std::string_view::npos) {
            // Reads the digits after the first space: "HTTP/1.1 404 Not Found" goes 4, 40, 404.
            // The reason text is optional and ignored.
            for (std::size_t i = space + 1; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i) {
                exchange->status = exchange->status * 10 + (line[i] - '0');
            }
        }
    } else if (line.empty()) {
        // A 1xx head leaves the flag unset, so the next status line starts over.
        if (exchange->status >= 200) exchange->head_complete = true;
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        // Only the first colon separates, so a value with colons of its own, such as an absolute
        // Location, stays whole.
        auto value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
        exchange->headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
    }
    return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* exchange = static_cast<Exchange*>(user);
    if (!exchange->read_body) return 0;  // ends the transfer; the head is already in
    // `body` never grows past `max_body`, so the subtraction cannot wrap, whereas adding the sizes
    // could overflow. With a limit of 10 and 8 bytes held, a chunk of 2 fits and a chunk of 3 ends
    // the transfer.
    if (size * count > exchange->max_body - exchange->body.size()) {
        exchange->too_large = true;
        return 0;  // ends the transfer before another byte is kept
    }
    exchange->body.append(data, size * count);
    return size * count;
}

// Owns the list handed to curl, which keeps only the pointer; it must therefore outlive the
// transfer.
struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
    bool add(const std::string& line) {
        curl_slist* grown = curl_slist_append(list, line.c_str());
        // A failed append leaves the old list intact, and the destructor still frees it.
        if (!grown) return false;
        list = grown;
        return true;
    }
};

// Other 3xx answers, such as 304, go back to the caller as ordinary responses.
bool is_followed_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

void drop_header(std::vector<HttpHeader>& headers, std::string_view name) {
    std::erase_if(headers, [&](const HttpHeader& h) { return same_text_ignoring_case(h.name, name); });
}

}  // namespace

// Judges the text alone and resolves no names: any name but "localhost" is refused, even one that
// would resolve to this machine.
bool is_loopback_host(std::string_view host) {
    if (host == "localhost") return true;
    // A URL writes an IPv6 host in brackets, which `inet_pton` does not accept.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    std::string text(host);
    unsigned char v4[4];
    // The whole 127/8 block is loopback, not just its first address; for IPv6 below it is the
    // single address ::1.
    if (inet_pton(AF_INET, text.c_str(), v4) == 1) return v4[0] == 127;
    unsigned char v6[16];
    if (inet_pton(AF_INET6, text.c_str(), v6) == 1) {
        static constexpr std::array<unsigned char, 16> kLoopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        return std::equal(kLoopback.begin(), kLoopback.end(), v6);
    }
    return false;
}

// `kept` is asked before the space rule, so a predicate that keeps spaces would prevent the "+".
// Encoding works byte by byte: with `form_encode`'s predicate "a b&c" becomes "a+b%26c", and a
// two-byte UTF-8 character becomes two %XX groups.
std::string encode_form_pairs(const FormFields& fields, bool (*kept)(unsigned char)) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    auto encode = [kept](std::string& out, const std::string& text) {
        for (unsigned char c : text) {
            if (kept(c)) {
                out.push_back(static_cast<char>(c));
            } else if (c == ' ') {
                out.push_back('+');
            } else {
                out.push_back('%');
                // High half first, then low: "/" is 0x2F and gives "2F". The loop's `unsigned
                // char` keeps both indexes within 0 to 15.
                out.push_back(kHex[c >> 4]);
                out.push_back(kHex[c & 0xf]);
            }
        }
    };
    std::string out;
    for (const auto& [name, value] : fields) {
        // After the first pair `out` holds at least its "=", so even an empty name and value are
        // followed by a separator.
        if (!out.empty()) out.push_back('&');
        encode(out, name);
        out.push_back('=');
        encode(out, value);
    }
    return out;
}

std::string form_encode(const FormFields& fields) {
    return encode_form_pairs(fields, [](unsigned char c) {
        return std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~';
    });
}

HttpRequest HttpRequest::get(std::string url) {
    HttpRequest request;
    request.url = std::move(url);
    return request;
}

HttpRequest HttpRequest::post_form(std::string url, const FormFields& fields) {
    HttpRequest request;
    request.method = "POST";
    request.url = std::move(url);
    request.headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
    request.body = form_encode(fields);
    return request;
}

// Appends without replacing: two calls with the same name send two header lines. The returned
// reference allows chaining.
HttpRequest& HttpRequest::header(std::string name, std::string value) {
    headers.push_back({std::move(name), std::move(value)});
    return *this;
}

HttpRequest& HttpRequest::bearer(const std::string& token) { return header("Authorization", "Bearer " + token); }

// The first match wins when the service repeats a header.
std::optional<std::string> HttpResponse::header(std::string_view name) const {
    for (const auto& h : headers) {
        if (same_text_ignoring_case(h.name, name)) return h.value;
    }
    return std::nullopt;
}

// A recorded failure takes precedence over the bytes that did arrive, so a truncated body is not
// mistaken for a whole one.
Result<std::string> HttpResponse::text() const {
    if (body_failure) return CloudError::network(*body_failure);
    return body;
}

Result<HttpClient> HttpClient::build(ClientOptions options) {
    static std::once_flag global;
    static bool global_ok = false;
    // curl's global set-up runs once per process, however many threads build clients. Its outcome
    // is remembered: if it fails, each later build fails too.
    std::call_once(global, [] { global_ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    CURL* handle = global_ok ? curl_easy_init() : nullptr;
    if (!handle) return CloudError::network("builder error");
    return HttpClient(std::move(options), handle);
}

// The source is left with a null handle, so its destructor releases nothing; it must not send
// again.
HttpClient::HttpClient(HttpClient&& other) noexcept
    : options_(std::move(other.options_)), handle_(std::exchange(other.handle_, nullptr)) {}

HttpClient& HttpClient::operator=(HttpClient&& other) noexcept {
    // Without this test a self-move would clean up the very handle the client goes on to use.
    if (this != &other) {
        if (handle_) curl_easy_cleanup(handle_);
        options_ = std::move(other.options_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

HttpClient::~HttpClient() {
    if (handle_) curl_easy_cleanup(handle_);
}

Result<HttpResponse> HttpClient::send(const HttpRequest& original) const {
    using Clock = std::chrono::steady_clock;
    // Fixed once for the whole chain, so redirects share the time allowed and do not renew it. The
    // steady clock ignores changes to the system time.
    const auto deadline = Clock::now() + options_.timeout;

    // A copy, because redirects may change the address, method, headers and body.
    HttpRequest request = original;
    auto start_origin = allowed_origin(request.url);
    if (!start_origin) return CloudError::network(sending_failed(request.url));
    bool left_origin = false;

    for (int redirects = 0;; ++redirects) {
        const auto remaining =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // Also needed for a remainder under one millisecond, which truncates to 0: curl takes a
        // timeout of 0 as no limit at all.
        if (remaining <= 0) return CloudError::network(sending_failed(request.url));

        // Never empty here: the first address was checked before the loop, and each later one
        // before it was stored in the request.
        const Origin origin = *allowed_origin(request.url);
        Exchange exchange;
        exchange.read_body = options_.read_body;
        exchange.max_body = options_.max_body_bytes;
        HeaderList headers;
        bool lists_ok = headers.add("Expect:");  // no 100-continue round trip for large bodies
        for (const auto& h : request.headers) {
            // The first unfit header stops the list, and the request then fails as a whole instead
            // of going out without it.
            lists_ok = lists_ok && fits_one_header_line(h) && headers.add(h.name + ": " + h.value);
        }
        if (!lists_ok) return CloudError::network(sending_failed(request.url));

        CURL* curl = handle_;
        // Clears options left by the previous hop or request, including pointers to its ended
        // locals, yet keeps open connections for reuse.
        curl_easy_reset(curl);
        curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        // Keeps curl from using signals for its timeouts, which would not suit a program with
        // several threads.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);  // followed below, under our own rules
        curl_easy_setopt(curl, CURLOPT_UNRESTRICTED_AUTH, 0L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining));
        if (options_.connect_timeout) {
            // Connecting may not outlast the total: a connect limit of 10000 ms with 4000 ms
            // remaining becomes 4000.
            curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                             static_cast<long>(std::min<long long>(options_.connect_timeout->count(), remaining)));
        }
        // Ends a stalled transfer before the overall deadline, once its speed stays below the
        // limit for the given number of seconds.
        if (options_.low_speed) {
            curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, options_.low_speed->bytes_per_second);
            curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, options_.low_speed->seconds);
        }
        // The empty string also overrides a proxy named in the environment.
        if (is_loopback_host(origin.host)) curl_easy_setopt(curl, CURLOPT_PROXY, "");  // never through a proxy
        if (options_.user_agent) curl_easy_setopt(curl, CURLOPT_USERAGENT, options_.user_agent->c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
        // This option makes curl send HEAD and expect no body, whatever length the answer
        // announces.
        if (request.method == "HEAD") {
            curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        } else if (request.method != "GET" || request.body) {
            // Setting the post fields already implies POST. Any other method replaces the word on
            // the request line, so a PUT with a body uses the same body path.
            if (request.method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
            if (request.body || request.method == "POST") {
                // curl reads the bytes during the transfer: they must be the request's own.
                const std::size_t size = request.body ? request.body->size() : 0;
                // The explicit size lets the body contain NUL bytes; otherwise curl would measure
                // it as a C string.
                curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
                // A POST without a body still needs a non-null pointer, or curl would ask its read
                // callback for the data.
                curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body ? request.body->data() : "");
            }
        }

        const CURLcode code = curl_easy_perform(curl);
        // The handle outlives `headers`, so it must not keep a pointer to a list about to be
        // freed.
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
        // Tests the head and not `code`, because `on_body` may have ended the transfer on purpose
        // after a complete head.
        if (!exchange.head_complete) return CloudError::network(sending_failed(request.url));

        std::optional<std::string> location;
        for (const auto& h : exchange.headers) {
            if (same_text_ignoring_case(h.name, "Location")) {
                location = h.value;
                break;
            }
        }
        std::optional<std::string> target;
        if (options_.follow_redirects && is_followed_redirect(exchange.status) && location) {
            // A Location that cannot be resolved leaves `target` empty, and the redirect answer
            // itself is returned.
            target = resolve_location(request.url, *location);
        }
        if (!target) {
            HttpResponse response;
            response.status = static_cast<std::uint16_t>(exchange.status);
            response.url = request.url;
            response.headers = std::move(exchange.headers);
            response.body = std::move(exchange.body);
            // Must precede the test of `code`: refusing the chunk makes curl report an error too,
            // and the size is the more exact reason.
            if (exchange.too_large) {
                response.body.clear();
                response.body_failure = body_too_large(request.url, options_.max_body_bytes);
            } else if (code != CURLE_OK && options_.read_body) {
                response.body_failure = body_failed(request.url);
            }
            return response;
        }

        if (redirects + 1 > kMaxRedirects) return CloudError::network(redirect_failed(*target));
        auto next_origin = allowed_origin(*target);
        if (!next_origin) return CloudError::network(redirect_failed(*target));
        // Stays set once the chain has left the first origin, even if a later hop returns there;
        // dropped headers are not restored.
        if (!(*next_origin == *start_origin)) left_origin = true;
        const bool keeps_method = exchange.status == 307 || exchange.status == 308;
        // 307 and 308 require the same body to be sent again, and this client does not repeat it
        // once the chain has left the first origin.
        if (left_origin && keeps_method && request.body) return CloudError::network(redirect_failed(*target));
        if (left_origin) {
            for (auto name : {"Authorization", "Cookie", "Proxy-Authorization"}) drop_header(request.headers, name);
        }
        // 303 turns every method but HEAD into GET; 301 and 302 do so only for POST. A PUT thus
        // stays PUT after 302 but becomes GET after 303.
        if (!keeps_method && request.method != "HEAD" && (exchange.status == 303 || request.method == "POST")) {
            request.method = "GET";
            request.body.reset();
            // These headers described the body that was just dropped.
            drop_header(request.headers, "Content-Type");
            drop_header(request.headers, "Content-Length");
        }
        request.url = std::move(*target);
    }
}

Result<HttpClient> build_http_client(const CloudSettings& settings, std::size_t max_body_bytes) {
    ClientOptions options;
    options.user_agent = settings.user_agent;
    options.max_body_bytes = max_body_bytes;
    return HttpClient::build(std::move(options));
}

// A redirect that was not followed counts as a failure here, like any status outside 200 to 299. A
// 2xx answer passes even when its body failed, so callers learn of that through `text()`.
Result<HttpResponse> send_checked(const HttpClient& client, const HttpRequest& request) {
    auto response = client.send(request);
    if (!response) return response;
    if (response->status >= 200 && response->status <= 299) return response;
    // A partly received error body is left out, so callers that read it never parse a fragment.
    return CloudError::http(response->status, response->body_failure ? std::string() : std::move(response->body));
}

}  // namespace cloud
