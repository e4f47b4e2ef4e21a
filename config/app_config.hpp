#pragma once
// The program's one built-in configuration: identity, the main window, the security policy and
// the icons. Built once at start-up and never changed.

#include "asset_table.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace config {

inline constexpr std::string_view kIdentifier = "com.zuvra.markdown";
inline constexpr std::string_view kProductName = "ZuvraMarkdown";
inline constexpr std::string_view kVersion = "0.1.7";
inline constexpr std::string_view kMainWindowLabel = "main";

/// The policy every served page runs under, without its frame directive: the page's own files,
/// inline styles, local files through the asset scheme, and no way out. (connect-src still names
/// ipc:, which no scheme answers any more: calls go through the web view's message handler.)
inline constexpr std::string_view kReleasePolicyBase =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' asset: "
    "http://asset.localhost data: blob:; font-src 'self' data:; connect-src 'self' ipc: "
    "http://ipc.localhost; object-src 'none'; base-uri 'self'; frame-ancestors 'none'";

/// The release policy: the base with one frame directive. The interface frames one thing only,
/// the sign-in service's QR page, so frame-src admits that service's origin and nothing else.
/// Never 'self': a frame of one of the app's own files (an icon, a script) would be a document
/// of the app's origin that the engine serves without the page's checks. An origin that is not
/// one the page may frame (see `frameable_origin`) gives frame-src 'none'.
std::string release_policy(std::string_view sign_in_origin);

/// `origin` as a policy source and for comparing addresses: "scheme://host[:port]" in lower
/// case, for https, or plain http on a loopback host (tests); none for anything else (a path,
/// credentials, white space or any character a policy would read as syntax).
std::optional<std::string> frameable_origin(std::string_view origin);

/// Whether the absolute address lies on `origin` (as `frameable_origin` answers it): the same
/// scheme, host and port (a default port written out or left away alike), and no credentials.
bool address_on_origin(std::string_view address, std::string_view origin);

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
    /// The sign-in service's origin as `frameable_origin` gives it, or empty: the one origin a
    /// sub-frame of the page may show.
    std::string sign_in_origin;
    std::vector<std::string> style_exemption;
    bool asset_protocol_enabled;
    std::vector<std::string> asset_protocol_scope;
    IconImage default_window_icon;
    const AssetTable* assets;
};

/// Builds the record with the given asset table attached, for the configured sign-in service.
AppConfig build_app_config(const AssetTable& assets);
/// The same for the sign-in service at `sign_in_origin`.
AppConfig build_app_config(const AssetTable& assets, std::string_view sign_in_origin);

/// The icon linked into the program.
IconImage embedded_window_icon();

/// `policy` with the hash sources appended to its script-src directive. Directives named in
/// `exempt` are never touched.
std::string policy_with_script_sources(std::string_view policy,
                                       const std::vector<std::string>& sources,
                                       std::span<const std::string> exempt);

}  // namespace config
