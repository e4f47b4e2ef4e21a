#include "web_schemes.hpp"

#include "gobject_ptr.hpp"
#include "../app/requests.hpp"

#include <gio/gio.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace platform {

namespace {

using app::Answer;

GInputStream* stream_of(std::vector<std::uint8_t> bytes, gsize* length) {
    *length = bytes.size();
    auto* owned = new std::vector<std::uint8_t>(std::move(bytes));
    GBytes* gbytes = g_bytes_new_with_free_func(
        owned->data(), owned->size(),
        [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(gbytes);
    g_bytes_unref(gbytes);
    return stream;
}

void finish(WebKitURISchemeRequest* request, GInputStream* stream, gint64 length, int status,
            const char* content_type, SoupMessageHeaders* headers) {
    GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream, length));
    webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), content_type);
    // The page's fetch reads the type from the header list, not from the response's own field.
    if (!headers) headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", content_type);
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes it
    webkit_uri_scheme_request_finish_with_response(request, response.get());
    g_object_unref(stream);
}

void finish_bytes(WebKitURISchemeRequest* request, std::vector<std::uint8_t> bytes, int status,
                  const char* content_type, SoupMessageHeaders* headers) {
    gsize length = 0;
    GInputStream* stream = stream_of(std::move(bytes), &length);
    finish(request, stream, gint64(length), status, content_type, headers);
}

void finish_text(WebKitURISchemeRequest* request, int status, const std::string& text) {
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", kAppOrigin);
    finish_bytes(request, std::vector<std::uint8_t>(text.begin(), text.end()), status,
                 "text/plain; charset=utf-8", headers);
}

// --- zuvra: the interface out of the embedded table -------------------------------------------

void serve_interface(WebKitURISchemeRequest* request, gpointer data) {
    auto* handlers = static_cast<SchemeHandlers*>(data);
    const config::AppConfig& cfg = *handlers->config;
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto key = cfg.assets->resolve(path && *path ? path : "/");
    if (!key) {
        finish_text(request, 404, "not found");
        return;
    }
    std::vector<std::uint8_t> bytes;
    try {
        bytes = cfg.assets->unpack(*cfg.assets->find(*key));
    } catch (const config::AssetError& error) {
        GError* gerror = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_INVALID_DATA, error.message.c_str());
        webkit_uri_scheme_request_finish_error(request, gerror);
        g_error_free(gerror);
        return;
    }
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Cache-Control", "no-cache");
    if (key->ends_with(".html")) {
        std::string policy = config::policy_with_script_sources(
            cfg.policy, cfg.assets->script_hashes(*key), cfg.style_exemption);
        soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
    }
    std::string type(config::content_type_for(*key));
    finish_bytes(request, std::move(bytes), 200, type.c_str(), headers);
}

// --- asset: local files, with byte ranges -----------------------------------------------------

void serve_local_file(WebKitURISchemeRequest* request, gpointer) {
    auto path = app::asset_path_from_uri(webkit_uri_scheme_request_get_uri(request));
    if (!path) {
        finish_text(request, 400, "bad asset address");
        return;
    }
    struct stat st {};
    if (::stat(path->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        finish_text(request, 404, "not found");
        return;
    }
    GObjectPtr<GFile> file(g_file_new_for_path(path->c_str()));
    GError* error = nullptr;
    GFileInputStream* stream = g_file_read(file.get(), nullptr, &error);
    if (!stream) {
        finish_text(request, 403, error ? error->message : "cannot read");
        g_clear_error(&error);
        return;
    }

    const std::uint64_t total = std::uint64_t(st.st_size);
    SoupMessageHeaders* request_headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* range_header =
        request_headers ? soup_message_headers_get_one(request_headers, "Range") : nullptr;
    auto range = app::parse_range(range_header ? std::optional<std::string_view>(range_header)
                                               : std::nullopt,
                                  total);

    gchar* guessed = g_content_type_guess(path->c_str(), nullptr, 0, nullptr);
    gchar* mime = g_content_type_get_mime_type(guessed);
    std::string type = mime ? mime : "application/octet-stream";
    g_free(mime);
    g_free(guessed);

    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Accept-Ranges", "bytes");
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", kAppOrigin);

    using Kind = app::RangeRequest::Kind;
    if (range.kind == Kind::Unsatisfiable) {
        g_object_unref(stream);
        std::string content_range = "bytes */" + std::to_string(total);
        soup_message_headers_append(headers, "Content-Range", content_range.c_str());
        finish_bytes(request, {}, 416, "text/plain", headers);
        return;
    }
    if (range.kind == Kind::Whole) {
        finish(request, G_INPUT_STREAM(stream), gint64(total), 200, type.c_str(), headers);
        return;
    }

    const auto [first, last] = range.range;
    std::vector<std::uint8_t> bytes(last - first + 1);
    gsize got = 0;
    bool ok = g_seekable_seek(G_SEEKABLE(stream), goffset(first), G_SEEK_SET, nullptr, &error) &&
              g_input_stream_read_all(G_INPUT_STREAM(stream), bytes.data(), bytes.size(), &got,
                                      nullptr, &error);
    g_object_unref(stream);
    if (!ok) {
        soup_message_headers_unref(headers);
        finish_text(request, 500, error ? error->message : "read failed");
        g_clear_error(&error);
        return;
    }
    bytes.resize(got);
    std::string content_range = "bytes " + std::to_string(first) + "-" +
                                std::to_string(first + got - (got ? 1 : 0)) + "/" +
                                std::to_string(total);
    soup_message_headers_append(headers, "Content-Range", content_range.c_str());
    finish_bytes(request, std::move(bytes), 206, type.c_str(), headers);
}

// --- ipc: calls from the page ----------------------------------------------------------------

std::string read_body(WebKitURISchemeRequest* request) {
    std::string body;
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    if (!stream) return body;
    char buffer[65536];
    for (;;) {
        gssize n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
        if (n <= 0) break;
        body.append(buffer, std::size_t(n));
    }
    g_object_unref(stream);
    return body;
}

void answer_call(WebKitURISchemeRequest* request, const Answer& answer) {
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", kAppOrigin);
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    if (answer.kind == Answer::Kind::Bytes) {
        finish_bytes(request, answer.bytes, 200, "application/octet-stream", headers);
        return;
    }
    std::string text = app::to_json_text(answer.value);
    finish_bytes(request, std::vector<std::uint8_t>(text.begin(), text.end()),
                 answer.ok() ? 200 : 400, "application/json", headers);
}

void serve_call(WebKitURISchemeRequest* request, gpointer data) {
    auto* handlers = static_cast<SchemeHandlers*>(data);
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    if (method && g_str_equal(method, "OPTIONS")) {
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Access-Control-Allow-Origin", kAppOrigin);
        soup_message_headers_append(headers, "Access-Control-Allow-Methods", "POST");
        soup_message_headers_append(headers, "Access-Control-Allow-Headers", "Content-Type");
        finish_bytes(request, {}, 204, "text/plain", headers);
        return;
    }
    const char* path = webkit_uri_scheme_request_get_path(request);
    std::string_view encoded = path ? path : "";
    if (!encoded.empty() && encoded.front() == '/') encoded.remove_prefix(1);

    auto parsed = app::parse_call(encoded, read_body(request));
    if (auto* error = std::get_if<std::string>(&parsed)) {
        answer_call(request, Answer::failure(*error));
        return;
    }
    app::Call call = std::move(std::get<app::Call>(parsed));
    if (!handlers->from_app_page(request)) {
        answer_call(request, Answer::failure(app::not_allowed_text(call.name)));
        return;
    }
    auto held = std::make_shared<GObjectPtr<WebKitURISchemeRequest>>(
        GObjectPtr<WebKitURISchemeRequest>::ref(request));
    handlers->route(std::move(call),
                    [held](Answer answer) { answer_call(held->get(), answer); });
}

}  // namespace

void register_schemes(WebKitWebContext* context, SchemeHandlers* handlers) {
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    for (const char* scheme : {"zuvra", "asset", "ipc"}) {
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    }
    webkit_web_context_register_uri_scheme(context, "zuvra", serve_interface, handlers, nullptr);
    webkit_web_context_register_uri_scheme(context, "asset", serve_local_file, handlers, nullptr);
    webkit_web_context_register_uri_scheme(context, "ipc", serve_call, handlers, nullptr);
}

}  // namespace platform
