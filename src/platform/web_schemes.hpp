#pragma once
// The web view's custom schemes: zuvra: (the interface), asset: (local files), ipc: (calls).

#include "../app/router.hpp"
#include "../../config/app_config.hpp"

#include <webkit2/webkit2.h>

#include <functional>

namespace platform {

inline constexpr const char* kAppOrigin = "zuvra://localhost";

struct SchemeHandlers {
    const config::AppConfig* config = nullptr;
    /// Whether the request comes from the app's own page in the main window.
    std::function<bool(WebKitURISchemeRequest*)> from_app_page;
    /// Answers one call; the reply runs on the main thread.
    std::function<void(app::Call, app::Reply)> route;
};

/// Registers the three schemes on `context`; `handlers` must outlive it.
void register_schemes(WebKitWebContext* context, SchemeHandlers* handlers);

}  // namespace platform
