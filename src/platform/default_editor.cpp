/*
 * Looks up the program's installed desktop entry and registers it through GIO as the default for
 * one file type, handing failures back as text.
 */
#include "default_editor.hpp"

#include "gobject_ptr.hpp"

#include "../../config/app_config.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <string>

namespace platform {

namespace {

constexpr const char* kMarkdownType = "text/markdown";

}  // namespace

app::DefaultEditorOutcome make_default_markdown_editor() {
    const std::string desktop_id = std::string(config::kIdentifier) + ".desktop";
    GObjectPtr<GDesktopAppInfo> entry(g_desktop_app_info_new(desktop_id.c_str()));
    // The empty outcome differs from the {true, ...} ones below, so callers can tell a missing
    // entry from a failed registration.
    if (!entry) return {};

    GError* error = nullptr;
    if (!g_app_info_set_as_default_for_type(G_APP_INFO(entry.get()), kMarkdownType, &error)) {
        std::string text = error ? error->message : "unknown error";
        g_clear_error(&error);
        return {true, text};
    }
    return {true, std::nullopt};
}

}  // namespace platform
