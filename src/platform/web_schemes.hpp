#pragma once
// The web view's custom schemes: zuvra: (the interface) and asset: (local files). Calls do not
// travel as requests: see call_channel.hpp.

#include "../families/scope.hpp"
#include "../../config/app_config.hpp"

#include <webkit2/webkit2.h>

namespace platform {

inline constexpr const char* kAppOrigin = "zuvra://localhost";

struct SchemeHandlers {
    const config::AppConfig* config = nullptr;
    /// What local files the asset scheme may serve: the file-system family's own scope. Until it
    /// is set, nothing is served.
    const families::FsScope* file_scope = nullptr;
};

/// Registers the two schemes on `context`; `handlers` must outlive it.
///
/// Every answer of the app's own scheme carries the page's policy, whose frame-ancestors 'none'
/// keeps any of them (an icon, a script, a style sheet) from being loaded into a frame, where a
/// document without a policy could reach what the page's policy keeps from it. Answers of the
/// asset scheme carry a policy that allows nothing and no framing.
void register_schemes(WebKitWebContext* context, SchemeHandlers* handlers);

}  // namespace platform
