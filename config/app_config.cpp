#include "app_config.hpp"

#include <algorithm>

extern "C" const std::uint8_t zuvra_window_icon_rgba[];
extern "C" const std::uint8_t zuvra_window_icon_rgba_end[];

namespace config {

IconImage embedded_window_icon() {
    return {256, 256,
            std::span<const std::uint8_t>(
                zuvra_window_icon_rgba,
                std::size_t(zuvra_window_icon_rgba_end - zuvra_window_icon_rgba))};
}

AppConfig build_app_config(const AssetTable& assets) {
    AppConfig cfg;
    cfg.identifier = kIdentifier;
    cfg.product_name = kProductName;
    cfg.version = kVersion;
    cfg.main_window = WindowConfig{
        .label = std::string(kMainWindowLabel),
        .entry_page = "/index.html",
        .title = "Zuvra Markdown 全能编辑器",
        .width = 1200,
        .height = 800,
        .min_width = 720,
        .min_height = 480,
        .centered = true,
        .decorations = false,
        .shadow = true,
        .resizable = true,
        .visible = true,
        .focused = true,
        .drag_drop_to_page = true,
        .keyboard_zoom = false,
    };
    cfg.policy = kReleasePolicy;
    cfg.style_exemption.assign(std::begin(kStyleExemption), std::end(kStyleExemption));
    cfg.asset_protocol_enabled = true;
    cfg.asset_protocol_scope = {"**"};
    cfg.default_window_icon = embedded_window_icon();
    cfg.assets = &assets;
    return cfg;
}

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

}  // namespace

std::string policy_with_script_sources(std::string_view policy,
                                       const std::vector<std::string>& sources,
                                       std::span<const std::string> exempt) {
    const std::string_view target = "script-src";
    const bool target_exempt = std::find(exempt.begin(), exempt.end(), target) != exempt.end();
    if (sources.empty() || target_exempt) return std::string(policy);

    std::string out;
    bool found = false;
    std::size_t start = 0;
    while (start <= policy.size()) {
        std::size_t end = policy.find(';', start);
        if (end == std::string_view::npos) end = policy.size();
        std::string_view directive = policy.substr(start, end - start);
        out += directive;
        std::string_view body = trim(directive);
        std::string_view name = body.substr(0, body.find(' '));
        if (name == target) {
            found = true;
            for (const auto& source : sources) out += " " + source;
        }
        if (end == policy.size()) break;
        out += ';';
        start = end + 1;
    }
    // Without a script-src the sources would narrow default-src for scripts; leave such a policy be.
    return found ? out : std::string(policy);
}

}  // namespace config
