#pragma once
// The page's calls: a script message handler with reply on the web view's content manager.
//
// The engine tells the handler nothing about the frame a message comes from, only the web view it
// belongs to. Every frame of the page sees the handler, the sign-in service's frame included, so
// the channel carries a key that only the top frame of the app's own page is given (by a script
// the engine injects there alone, before any of the page's own); a message without it is refused.
// Call bodies never travel as HTTP request bodies, whose reading crashes the engine for some
// body types: a message is a plain object of strings, and file bytes travel as Base64 text (the
// engine's message conversion keeps no ArrayBuffer or typed array). A long array answer goes in
// slices that the page asks for one by one ({name, part, index}), checked like any call.

#include "gobject_ptr.hpp"
#include "../app/router.hpp"

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

namespace platform {

struct CallChannelHooks {
    /// Whether the web view shows the app's own entry page right now.
    std::function<bool()> on_app_page;
    /// Answers one call; the reply runs on the main thread.
    std::function<void(app::Call, app::Reply)> route;
};

class CallChannel {
public:
    /// Registers the handler and injects the key into the app page's top frame. Without a secure
    /// key nothing is registered and `failure` says why.
    CallChannel(WebKitUserContentManager* manager, CallChannelHooks hooks);
    ~CallChannel();
    CallChannel(const CallChannel&) = delete;
    CallChannel& operator=(const CallChannel&) = delete;

    /// Why the channel cannot answer, or empty when it can.
    const std::string& failure() const { return failure_; }

private:
    struct Held;

    static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                               gpointer self);
    void receive(JSCValue* message, WebKitScriptMessageReply* reply);

    GObjectPtr<WebKitUserContentManager> manager_;  // outlives the web view that shares it
    CallChannelHooks hooks_;
    std::string key_;
    std::string failure_;
    gulong handler_ = 0;
    std::shared_ptr<Held> held_;  // replies that come after the channel went away hold nothing
};

}  // namespace platform
