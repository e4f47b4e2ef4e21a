#include "call_channel.hpp"

#include "../app/answer_slices.hpp"
#include "../app/requests.hpp"
#include "../cloud/pkce/pkce.hpp"
#include "../util/base64.hpp"

#include <cmath>
#include <memory>
#include <optional>
#include <string_view>

namespace platform {

namespace {

constexpr const char* kHandlerName = "zuvra";

// Defines, for the bridge, one fixed function that sends a message with the key added. The page
// may read the key (it is the app itself); frames of other origins cannot reach this window.
// Each load of the page also draws its own mark, so that the slices of answers a page that went
// away was reading are known for what they are.
std::string key_script(const std::string& key) {
    return "(() => {\n"
           "  const handler = window.webkit.messageHandlers." + std::string(kHandlerName) + ";\n"
           "  const key = '" + key + "';\n"
           "  const page = Array.from(crypto.getRandomValues(new Uint8Array(16)), (b) => b.toString(16).padStart(2, '0')).join('');\n"
           "  const send = (message) => handler.postMessage(Object.assign({}, message, { key, page }));\n"
           "  Object.defineProperty(window, '__zuvraChannel', { value: Object.freeze({ send }) });\n"
           "})();\n";
}

/// The string property `name` of `object`; none when it is absent or not a string.
std::optional<std::string> string_property(JSCValue* object, const char* name) {
    if (!jsc_value_object_has_property(object, name)) return std::nullopt;
    GObjectPtr<JSCValue> value(jsc_value_object_get_property(object, name));
    if (!jsc_value_is_string(value.get())) return std::nullopt;
    GBytes* bytes = jsc_value_to_string_as_bytes(value.get());
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string text(data ? data : "", size);
    g_bytes_unref(bytes);
    return text;
}

bool has_property(JSCValue* object, const char* name) {
    if (!jsc_value_object_has_property(object, name)) return false;
    GObjectPtr<JSCValue> value(jsc_value_object_get_property(object, name));
    return !jsc_value_is_undefined(value.get());
}

// Compares in time independent of where the texts differ.
bool same_key(const std::string& given, const std::string& key) {
    if (given.size() != key.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < key.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ key[i]);
    return diff == 0;
}

JSCValue* string_value(JSCContext* context, const std::string& text) {
    GBytes* bytes = g_bytes_new(text.data(), text.size());
    JSCValue* value = jsc_value_new_string_from_bytes(context, bytes);
    g_bytes_unref(bytes);
    return value;
}

/// The index property `name` of `object`: a whole number from 0 up; none for anything else.
std::optional<std::size_t> index_property(JSCValue* object, const char* name) {
    if (!jsc_value_object_has_property(object, name)) return std::nullopt;
    GObjectPtr<JSCValue> value(jsc_value_object_get_property(object, name));
    if (!jsc_value_is_number(value.get())) return std::nullopt;
    const double number = jsc_value_to_double(value.get());
    if (!(number >= 0 && number < 1e9) || std::trunc(number) != number) return std::nullopt;
    return static_cast<std::size_t>(number);
}

JSCValue* reply_object(JSCContext* context, bool ok) {
    JSCValue* object = jsc_value_new_object(context, nullptr, nullptr);
    GObjectPtr<JSCValue> ok_value(jsc_value_new_boolean(context, ok));
    jsc_value_object_set_property(object, "ok", ok_value.get());
    return object;
}

/// Replies {ok, json} with a JSON text.
void send_json(WebKitScriptMessageReply* reply, JSCContext* context, bool ok, const std::string& json_text) {
    GObjectPtr<JSCValue> object(reply_object(context, ok));
    GObjectPtr<JSCValue> text(string_value(context, json_text));
    jsc_value_object_set_property(object.get(), "json", text.get());
    webkit_script_message_reply_return_value(reply, object.get());
}

/// The reply the bridge reads: {ok, json} with the JSON text of the value or of the error text,
/// or {ok, bytes} with raw bytes in Base64.
void send_answer(WebKitScriptMessageReply* reply, JSCContext* context, const app::Answer& answer) {
    if (answer.kind != app::Answer::Kind::Bytes) {
        send_json(reply, context, answer.ok(), app::to_json_text(answer.value));
        return;
    }
    GObjectPtr<JSCValue> object(reply_object(context, true));
    GObjectPtr<JSCValue> bytes(string_value(context, util::encode_base64(answer.bytes, util::Base64Alphabet::Standard,
                                                                         util::Base64Padding::Padded)));
    jsc_value_object_set_property(object.get(), "bytes", bytes.get());
    webkit_script_message_reply_return_value(reply, object.get());
}

/// Replies {ok, parts, partsId}: the answer waits in `count` slices under `id`, which the page
/// then asks for one by one; with `partsOf: "bytes"` the slices are Base64 texts of raw bytes.
void send_parts(WebKitScriptMessageReply* reply, JSCContext* context, std::size_t count, const std::string& id,
                bool bytes) {
    GObjectPtr<JSCValue> object(reply_object(context, true));
    if (bytes) {
        GObjectPtr<JSCValue> kind(string_value(context, "bytes"));
        jsc_value_object_set_property(object.get(), "partsOf", kind.get());
    }
    GObjectPtr<JSCValue> parts(jsc_value_new_number(context, static_cast<double>(count)));
    jsc_value_object_set_property(object.get(), "parts", parts.get());
    GObjectPtr<JSCValue> parts_id(string_value(context, id));
    jsc_value_object_set_property(object.get(), "partsId", parts_id.get());
    webkit_script_message_reply_return_value(reply, object.get());
}

}  // namespace

// The slices of the large answers the page is reading, and the timer that drops the ones it left.
struct CallChannel::Held {
    app::HeldAnswers answers;
    guint expiry = 0;

    Held() = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() {
        if (expiry) g_source_remove(expiry);
    }

    std::string hold(std::string name, std::string page, std::vector<std::string> slices) {
        auto id = answers.hold(std::move(name), std::move(page), std::move(slices), app::HeldAnswers::Clock::now());
        // Looked at four times a lifetime, so an answer the page left goes at most a quarter late.
        if (!expiry) expiry = g_timeout_add_seconds(guint(app::kHeldAnswerLifetime.count() / 4), on_expiry, this);
        return id;
    }

    static gboolean on_expiry(gpointer self) {
        auto* held = static_cast<Held*>(self);
        held->answers.forget_expired(app::HeldAnswers::Clock::now());
        if (!held->answers.empty()) return G_SOURCE_CONTINUE;
        held->expiry = 0;
        return G_SOURCE_REMOVE;
    }
};

CallChannel::CallChannel(WebKitUserContentManager* manager, CallChannelHooks hooks)
    : manager_(GObjectPtr<WebKitUserContentManager>::ref(manager)),
      hooks_(std::move(hooks)),
      held_(std::make_shared<Held>()) {
    auto key = cloud::random_urlsafe(32);
    if (!key) {
        failure_ = cloud::kRandomUnavailable;
        return;
    }
    key_ = *key;
    std::string signal = std::string("script-message-with-reply-received::") + kHandlerName;
    handler_ = g_signal_connect(manager_.get(), signal.c_str(), G_CALLBACK(on_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager_.get(), kHandlerName, nullptr);
    // Only the top frame, and only on the app's own origin: the key goes nowhere else.
    const char* allowed[] = {"zuvra://localhost/*", nullptr};
    std::string source = key_script(key_);
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr);
    webkit_user_content_manager_add_script(manager_.get(), script);
    webkit_user_script_unref(script);
}

CallChannel::~CallChannel() {
    if (!handler_) return;
    g_signal_handler_disconnect(manager_.get(), handler_);
    webkit_user_content_manager_unregister_script_message_handler(manager_.get(), kHandlerName);
}

gboolean CallChannel::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                 gpointer self) {
    static_cast<CallChannel*>(self)->receive(message, reply);
    return TRUE;
}

void CallChannel::receive(JSCValue* message, WebKitScriptMessageReply* reply) {
    JSCContext* context = jsc_value_get_context(message);
    // A Blob, a File, a function and the like arrive as null or as an object without these parts.
    const bool is_object = jsc_value_is_object(message);
    const auto name = is_object ? string_property(message, "name") : std::nullopt;
    if (!name || name->empty()) {
        send_answer(reply, context, app::Answer::failure(app::parse_call_name_error()));
        return;
    }
    // Who is calling is settled before anything else of the message is looked at.
    const auto key = string_property(message, "key");
    if (key_.empty() || !key || !same_key(*key, key_) || !hooks_.on_app_page()) {
        send_answer(reply, context, app::Answer::failure(app::not_allowed_text(*name)));
        return;
    }
    const std::string page = string_property(message, "page").value_or("");
    held_->answers.forget_other_pages(page);
    if (has_property(message, "part")) {
        const auto id = string_property(message, "part");
        const auto index = index_property(message, "index");
        const auto slice = id && index ? held_->answers.take(*name, page, *id, *index) : std::nullopt;
        if (slice) send_json(reply, context, true, *slice);
        else send_answer(reply, context, app::Answer::failure(app::answer_part_error()));
        return;
    }
    const auto args = string_property(message, "args");
    if (!args && has_property(message, "args")) {
        send_answer(reply, context, app::Answer::failure(app::parse_call_args_error()));
        return;
    }
    const auto bytes = string_property(message, "bytes");
    if (!bytes && has_property(message, "bytes")) {
        send_answer(reply, context, app::Answer::failure(app::parse_call_bytes_error()));
        return;
    }
    auto parsed = app::parse_call(*name, args.value_or(""),
                                  bytes ? std::optional<std::string_view>(*bytes) : std::nullopt);
    if (auto* error = std::get_if<std::string>(&parsed)) {
        send_answer(reply, context, app::Answer::failure(*error));
        return;
    }
    // The call may answer much later (a task); both stay alive until it does.
    auto held_reply = std::shared_ptr<WebKitScriptMessageReply>(webkit_script_message_reply_ref(reply),
                                                                webkit_script_message_reply_unref);
    auto held_context = std::shared_ptr<JSCContext>(JSC_CONTEXT(g_object_ref(context)), g_object_unref);
    std::weak_ptr<Held> held = held_;
    hooks_.route(std::move(std::get<app::Call>(parsed)),
                 [held_reply, held_context, held, name = *name, page](app::Answer answer) {
                     auto* reply = held_reply.get();
                     auto* context = held_context.get();
                     auto parts = held.lock();
                     // The engine keeps a reply's text until its own collector runs, which in this
                     // process may be long after: the bytes of a large file go in slices, each its own
                     // reply, and so does a long listing, so that no task of the page takes all of it.
                     const bool sliced_bytes = answer.kind == app::Answer::Kind::Bytes &&
                                               answer.bytes.size() > app::kAnswerSliceBytes / 4 * 3;
                     const bool listing = answer.kind == app::Answer::Kind::Value && answer.value.is_array();
                     if (!parts || (!sliced_bytes && !listing)) {
                         send_answer(reply, context, answer);
                         return;
                     }
                     auto slices = sliced_bytes ? app::slice_bytes_text(answer.bytes, app::kAnswerSliceBytes)
                                                : app::slice_array_text(answer.value, app::kAnswerSliceBytes);
                     if (listing && slices.size() == 1) {
                         send_json(reply, context, true, slices.front());
                         return;
                     }
                     const std::size_t count = slices.size();
                     send_parts(reply, context, count, parts->hold(name, page, std::move(slices)), sliced_bytes);
                 });
}

}  // namespace platform
