/*
 * Answers the web view's requests for two custom schemes, one from the embedded asset table and
 * one from local files. Registration ties each scheme to its callback with a shared
 * `SchemeHandlers`, which the callbacks read afresh on every request. A callback picks the body,
 * status and headers, and the finish helpers turn them into a WebKit response. Headers and streams
 * change hands on the way, so a path that ends without those helpers must release what it holds
 * itself.
 */
#include "web_schemes.hpp"

#include "file_range_stream.hpp"
#include "gobject_ptr.hpp"
#include "../app/asset_file.hpp"
#include "../app/requests.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace platform {

namespace {

// For answers that are never documents (local files): should one of them end up
// in a frame anyway, it may run nothing, load nothing and be framed by nobody.
constexpr const char* kInertPolicy = "default-src 'none'; frame-ancestors 'none'; sandbox";

// Wraps the bytes in a stream that owns them, so the answer can be read after the callback has
// returned. The size is taken first because the move empties `bytes`.
GInputStream* stream_of(std::vector<std::uint8_t> bytes, gsize* length) {
    *length = bytes.size();
    auto* owned = new std::vector<std::uint8_t>(std::move(bytes));
    // The free function gets `owned`, the vector itself, rather than the data pointer, so the
    // deletion matches the `new` above.
    GBytes* gbytes = g_bytes_new_with_free_func(
        owned->data(), owned->size(),
        [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(gbytes);
    // The stream holds its own reference, so the bytes now live exactly as long as it does.
    g_bytes_unref(gbytes);
    return stream;
}

// Builds a new list on each call, because finishing a request gives the list away. The allowed
// origin is needed for the page's fetch to read these answers, since asset: is a different origin
// from the interface.
SoupMessageHeaders* inert_headers() {
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", kAppOrigin);
    soup_message_headers_append(headers, "Content-Security-Policy", kInertPolicy);
    return headers;
}

/// Finishes with `stream` (taking it over) and `headers` (taking them over).
void finish(WebKitURISchemeRequest* request, GInputStream* stream, gint64 length, int status,
            const char* content_type, SoupMessageHeaders* headers) {
    GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream, length));
    webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), content_type);
    // The page's fetch reads the type from the header list, not from the response's own field.
    soup_message_headers_replace(headers, "Content-Type", content_type);
    // The list belongs to the response from here on, so every header has to be in place before
    // this call.
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes it
    webkit_uri_scheme_request_finish_with_response(request, response.get());
    // The response took its own reference to the stream; this drops the one the caller passed in.
    g_object_unref(stream);
}

void finish_bytes(WebKitURISchemeRequest* request, std::vector<std::uint8_t> bytes, int status,
                  const char* content_type, SoupMessageHeaders* headers) {
    gsize length = 0;
    GInputStream* stream = stream_of(std::move(bytes), &length);
    finish(request, stream, gint64(length), status, content_type, headers);
}

void finish_text(WebKitURISchemeRequest* request, int status, const std::string& text,
                 SoupMessageHeaders* headers) {
    finish_bytes(request, std::vector<std::uint8_t>(text.begin(), text.end()), status,
                 "text/plain; charset=utf-8", headers);
}

// --- zuvra: the interface out of the embedded table -------------------------------------------

void serve_interface(WebKitURISchemeRequest* request, gpointer data) {
    auto* handlers = static_cast<SchemeHandlers*>(data);
    const config::AppConfig& cfg = *handlers->config;
    const char* path = webkit_uri_scheme_request_get_path(request);
    // A null or empty path is looked up as "/".
    auto key = cfg.assets->resolve(path && *path ? path : "/");

    // The headers are built before the key is checked so that the 404 carries the policy too; with
    // no key, the script hashes of "/index.html" are used.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Cache-Control", "no-cache");
    // Every answer, not only the pages: see the header.
    std::string policy = config::policy_with_script_sources(
        cfg.policy, cfg.assets->script_hashes(key.value_or("/index.html")), cfg.style_exemption);
    soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
    if (!key) {
        finish_text(request, 404, "not found", headers);
        return;
    }
    std::vector<std::uint8_t> bytes;
    try {
        bytes = cfg.assets->unpack(*cfg.assets->find(*key));
    } catch (const config::AssetError& error) {
        // No response has taken the headers on this path, so they are released here.
        soup_message_headers_unref(headers);
        // An asset that cannot be unpacked fails the load itself instead of answering with an HTTP
        // status. WebKit does not take over the error, which is why it is freed below.
        GError* gerror = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_INVALID_DATA, error.message.c_str());
        webkit_uri_scheme_request_finish_error(request, gerror);
        g_error_free(gerror);
        return;
    }
    std::string type(config::content_type_for(*key));
    finish_bytes(request, std::move(bytes), 200, type.c_str(), headers);
}

// --- asset: local files, with byte ranges -----------------------------------------------------

std::string content_type_of(const std::string& path) {
    // Only the name is given, with no data, so the type comes from the path and the file's
    // contents are not read for it.
    gchar* guessed = g_content_type_guess(path.c_str(), nullptr, 0, nullptr);
    gchar* mime = g_content_type_get_mime_type(guessed);
    // A type without a MIME equivalent is served as plain bytes; `g_free` accepts the null.
    std::string type = mime ? mime : "application/octet-stream";
    g_free(mime);
    g_free(guessed);
    return type;
}

void serve_local_file(WebKitURISchemeRequest* request, gpointer data) {
    auto* handlers = static_cast<SchemeHandlers*>(data);
    // The scope is passed as it stands at this request, so one set after registration still takes
    // effect.
    auto opened = app::open_asset(webkit_uri_scheme_request_get_uri(request), handlers->file_scope);
    if (auto* refusal = std::get_if<app::AssetRefusal>(&opened)) {
        finish_text(request, refusal->status, refusal->text, inert_headers());
        return;
    }
    // The descriptor is open from here on: each way out below either closes it or passes it to a
    // range stream.
    const auto [fd, total, checked] = std::get<app::AssetFile>(std::move(opened));

    SoupMessageHeaders* request_headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* range_header =
        request_headers ? soup_message_headers_get_one(request_headers, "Range") : nullptr;
    // A missing header is passed as no value, which keeps it distinct from a header that is
    // present but empty.
    auto range = app::parse_range(range_header ? std::optional<std::string_view>(range_header)
                                               : std::nullopt,
                                  total);

    SoupMessageHeaders* headers = inert_headers();
    soup_message_headers_append(headers, "Accept-Ranges", "bytes");

    using Kind = app::RangeRequest::Kind;
    if (range.kind == Kind::Unsatisfiable) {
        ::close(fd);
        std::string content_range = "bytes */" + std::to_string(total);
        soup_message_headers_append(headers, "Content-Range", content_range.c_str());
        finish_bytes(request, {}, 416, "text/plain", headers);
        return;
    }
    const std::string type = content_type_of(checked);
    if (range.kind == Kind::Whole) {
        finish(request, file_range_stream_new(fd, 0, total), gint64(total), 200, type.c_str(), headers);
        return;
    }
    // Streamed like the whole file: a range may be all of a file of many gigabytes ("bytes=0-"
    // is what a media element asks first).
    const auto [first, last] = range.range;
    // Both ends are inclusive, hence the one added: first 0 and last 499 of 1000 bytes give a
    // length of 500 and "bytes 0-499/1000".
    const std::uint64_t length = last - first + 1;
    std::string content_range =
        "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(total);
    soup_message_headers_append(headers, "Content-Range", content_range.c_str());
    finish(request, file_range_stream_new(fd, first, length), gint64(length), 206, type.c_str(), headers);
}

}  // namespace

void register_schemes(WebKitWebContext* context, SchemeHandlers* handlers) {
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    for (const char* scheme : {"zuvra", "asset"}) {
        // Marked secure so that their loads do not count as insecure content, and CORS-enabled so
        // that cross-origin requests to them are possible at all.
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    }
    // No destroy callback is given, so the context never frees `handlers`; it stays the caller's.
    webkit_web_context_register_uri_scheme(context, "zuvra", serve_interface, handlers, nullptr);
    webkit_web_context_register_uri_scheme(context, "asset", serve_local_file, handlers, nullptr);
}

}  // namespace platform
