#pragma once
// The program's one built-in configuration: identity, the main window, the security policy and
// the icons. Built once at start-up and never changed.

#include "asset_table.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace config {

inline constexpr std::string_view kIdentifier = "com.zuvra.markdown";
inline constexpr std::string_view kProductName = "ZuvraMarkdown";
inline constexpr std::string_view kVersion = "0.1.7";
inline constexpr std::string_view kMainWindowLabel = "main";

/// The policy every served page runs under. The interface needs no frames, and a frame of one of
/// the app's own files (an icon, a script) would be a document of the app's origin that the
/// engine serves without the page's checks: frame-src 'none' keeps every frame out.
inline constexpr std::string_view kReleasePolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' asset: "
    "http://asset.localhost data: blob:; font-src 'self' data:; connect-src 'self' ipc: "
    "http://ipc.localhost; object-src 'none'; base-uri 'self'; frame-ancestors 'none'; frame-src 'none'";

/// The policy for an interface served by the development server instead of the embedded files.
inline constexpr std::string_view kDevelopmentPolicy =
    "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' asset: http://asset.localhost data: blob:; font-src 'self' data:; connect-src "
    "'self' ipc: http://ipc.localhost ws://127.0.0.1:1420 http://127.0.0.1:1420 ws://localhost:1420 "
    "http://localhost:1420";

/// Directives the host never extends with nonces or hashes: a hash in style-src would switch
/// off 'unsafe-inline', and the interface depends on inline styles.
inline constexpr std::string_view kStyleExemption[] = {"style-src"};

struct WindowConfig {
    std::string label;
    std::string entry_page;  // key in the asset table
    std::string title;
    int width;
    int height;
    int min_width;
    int min_height;
    bool centered;
    bool decorations;  // system frame and title bar
    bool shadow;
    bool resizable;
    bool visible;
    bool focused;
    bool drag_drop_to_page;
    bool keyboard_zoom;
};

/// Raw 256 x 256 RGBA pixels, non-premultiplied, row-major.
struct IconImage {
    int width;
    int height;
    std::span<const std::uint8_t> rgba;
};

struct AppConfig {
    std::string identifier;
    std::string product_name;
    std::string version;
    WindowConfig main_window;
    std::string policy;
    std::vector<std::string> style_exemption;
    bool asset_protocol_enabled;
    std::vector<std::string> asset_protocol_scope;
    IconImage default_window_icon;
    const AssetTable* assets;
};

/// Builds the record with the given asset table attached.
AppConfig build_app_config(const AssetTable& assets);

/// The icon linked into the program.
IconImage embedded_window_icon();

/// `policy` with the hash sources appended to its script-src directive. Directives named in
/// `exempt` are never touched.
std::string policy_with_script_sources(std::string_view policy,
                                       const std::vector<std::string>& sources,
                                       std::span<const std::string> exempt);

}  // namespace config
