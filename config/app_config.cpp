/*
 * Assembles the configuration record and works out which origin the page may frame. The
 * one-argument build_app_config takes the sign-in origin from the cloud settings and hands it to
 * the other overload, which fills in the fixed values and derives both the policy and
 * sign_in_origin from that one text. Both go through frameable_origin, so the frame-src directive
 * and the stored origin agree. Address parsing sits in authority_of, and origin_text turns its
 * parts into one normal form, which lets address_on_origin compare plain strings.
 * policy_with_script_sources is a separate text step on a finished policy.
 */
#include "app_config.hpp"

#include "cloud/commands/http_client.hpp"
#include "cloud/commands/settings.hpp"

#include <algorithm>
#include <cctype>

// The two symbols mark the first byte of the linked pixels and the byte just past the last; only
// their distance gives the length.
extern "C" const std::uint8_t zuvra_window_icon_rgba[];
extern "C" const std::uint8_t zuvra_window_icon_rgba_end[];

namespace config {

// The span points straight at the linked bytes and copies nothing. Width and height are written
// here while the length comes from the symbols, so an icon of another size needs both changed
// together; 256 x 256 at four bytes a pixel is 262144 bytes.
IconImage embedded_window_icon() {
    return {256, 256,
            std::span<const std::uint8_t>(
                zuvra_window_icon_rgba,
                std::size_t(zuvra_window_icon_rgba_end - zuvra_window_icon_rgba))};
}

AppConfig build_app_config(const AssetTable& assets) {
    return build_app_config(assets, cloud::cloud_settings().sso_origin);
}

AppConfig build_app_config(const AssetTable& assets, std::string_view sign_in_origin) {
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
    cfg.policy = release_policy(sign_in_origin);
    // An origin that may not be framed is stored as empty text, for which address_on_origin
    // answers false, matching the 'none' the policy then carries.
    cfg.sign_in_origin = frameable_origin(sign_in_origin).value_or("");
    cfg.style_exemption.assign(std::begin(kStyleExemption), std::end(kStyleExemption));
    cfg.asset_protocol_enabled = true;
    cfg.asset_protocol_scope = {"**"};
    cfg.default_window_icon = embedded_window_icon();
    // Only the address is kept, so the table must outlive the record and every copy of it.
    cfg.assets = &assets;
    return cfg;
}

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// For a bracketed IPv6 address, host keeps its brackets, so origin_text can join the parts as they
// are.
struct Authority {
    std::string scheme, host, port;  // lower case; port empty for the scheme's default
};

std::string lower(std::string_view text) {
    std::string out(text);
    // The cast matters because std::tolower is undefined for negative values, which a plain char
    // can hold for bytes above 127.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The origin is pasted into the policy text, so this narrow set keeps out spaces, semicolons and
// quotes, which would be read there as syntax, as well as the "@" of credentials.
bool host_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
}

bool v6_char(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
}

/// Scheme, host and port of "scheme://authority" followed by nothing (`whole`) or by "/", "?" or
/// "#"; none for anything else, credentials included.
std::optional<Authority> authority_of(std::string_view address, bool whole) {
    std::size_t sep = address.find("://");
    if (sep == std::string_view::npos) return std::nullopt;
    Authority out{lower(address.substr(0, sep)), "", ""};
    if (out.scheme != "https" && out.scheme != "http") return std::nullopt;
    std::string_view rest = address.substr(sep + 3);
    // With `whole` unset, everything from the first "/", "?" or "#" is cut off; without one, the
    // npos end makes substr take the full rest.
    std::size_t end = rest.find_first_of("/?#");
    if (whole && end != std::string_view::npos) return std::nullopt;
    std::string_view authority = rest.substr(0, end);
    std::string_view port;
    std::string_view host = authority;
    if (!authority.empty() && authority.front() == '[') {
        // The closing bracket must stand at index 3 or later, which leaves room for at least "::".
        // For "[::1]:8080" it stands at 4, so host becomes "[::1]" and port "8080".
        std::size_t close = authority.find(']');
        if (close == std::string_view::npos || close < 3) return std::nullopt;
        host = authority.substr(0, close + 1);
        if (!std::all_of(host.begin() + 1, host.end() - 1, v6_char)) return std::nullopt;
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            port = after.substr(1);
        }
    } else {
        // Splitting at the first colon leaves a second colon, or the "@" after a password, in the
        // port, where the digit check refuses it.
        std::size_t colon = authority.find(':');
        if (colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
        }
        if (host.empty() || !std::all_of(host.begin(), host.end(), host_char)) return std::nullopt;
    }
    if (authority.find(':') != std::string_view::npos && port.empty()) return std::nullopt;
    if (!port.empty()) {
        // The length check comes before std::stoi, so the number is at most 99999 and the
        // conversion can neither overflow nor throw.
        if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        int number = std::stoi(std::string(port));
        if (number < 1 || number > 65535) return std::nullopt;
        const int fallback = out.scheme == "https" ? 443 : 80;
        // Going through the number also drops leading zeros: "0443" under https becomes 443 and is
        // left out, while 443 under http is kept.
        if (number != fallback) out.port = std::to_string(number);
    }
    out.host = lower(host);
    if (out.scheme == "http" && !cloud::is_loopback_host(out.host)) return std::nullopt;
    return out;
}

std::string origin_text(const Authority& a) {
    return a.scheme + "://" + a.host + (a.port.empty() ? "" : ":" + a.port);
}

}  // namespace

std::optional<std::string> frameable_origin(std::string_view origin) {
    auto authority = authority_of(origin, true);
    if (!authority) return std::nullopt;
    return origin_text(*authority);
}

// `origin` is compared as text and not normalised here, so it must already be a result of
// frameable_origin; one with capitals or a written default port would match nothing.
bool address_on_origin(std::string_view address, std::string_view origin) {
    if (origin.empty()) return false;
    auto authority = authority_of(address, false);
    return authority && origin_text(*authority) == origin;
}

std::string release_policy(std::string_view sign_in_origin) {
    auto origin = frameable_origin(sign_in_origin);
    return std::string(kReleasePolicyBase) + "; frame-src " + origin.value_or("'none'");
}

std::string policy_with_script_sources(std::string_view policy,
                                       const std::vector<std::string>& sources,
                                       std::span<const std::string> exempt) {
    const std::string_view target = "script-src";
    // Naming script-src in `exempt` returns the policy unchanged, whatever sources are given.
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
        // Directives after a semicolon usually begin with a space, so the name is read from a
        // trimmed view while the original text is what gets copied. The whole name is compared, so
        // script-src-elem does not count as script-src.
        std::string_view body = trim(directive);
        std::string_view name = body.substr(0, body.find(' '));
        if (name == target) {
            found = true;
            for (const auto& source : sources) out += " " + source;
        }
        // Leaving before the semicolon is added makes the result end just as the input did.
        if (end == policy.size()) break;
        out += ';';
        start = end + 1;
    }
    // Without a script-src the sources would narrow default-src for scripts; leave such a policy be.
    return found ? out : std::string(policy);
}

}  // namespace config
