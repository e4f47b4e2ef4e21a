/*
 * Builds the settings value from the environment or the built-in defaults and keeps one copy for
 * the program. Each variable is looked up, the addresses lose their trailing slashes, and the
 * dependent values are then derived from the trimmed ones.
 */
#include "settings.hpp"

#include "config/app_config.hpp"

#include <cstdlib>

namespace cloud {

namespace {

constexpr const char* kApiBase = "https://cloud.zuvra.com/api";
constexpr const char* kSsoOrigin = "https://account.zuvra.com";
constexpr const char* kOauthClientId = "zm_4Kq9TzX2mWc7Rb1Nd8Lp3V";

std::string without_trailing_slash(std::string value) {
    while (!value.empty() && value.back() == '/') value.pop_back();
    return value;
}

// A variable set to an empty string counts as unset.
std::string from_environment(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : std::string(fallback);
}

}  // namespace

CloudSettings CloudSettings::with_origins(std::string api_base, std::string sso_origin,
                                          std::string oauth_client_id) {
    CloudSettings settings;
    settings.api_base = without_trailing_slash(std::move(api_base));
    settings.sso_origin = without_trailing_slash(std::move(sso_origin));
    // Joined after the trimming, so an origin given with "/" yields no "//" here.
    settings.sso_api_base = settings.sso_origin + "/api/sso/v1";
    settings.oauth_client_id = std::move(oauth_client_id);
    settings.user_agent = "zuvra-markdown/" + std::string(config::kVersion);
    return settings;
}

CloudSettings settings_from_environment() {
    return CloudSettings::with_origins(from_environment("ZUVRA_CLOUD_API_BASE", kApiBase),
                                       from_environment("ZUVRA_SSO_ORIGIN", kSsoOrigin),
                                       from_environment("ZUVRA_OAUTH_CLIENT_ID", kOauthClientId));
}

const CloudSettings& cloud_settings() {
    // Initialised once even when several threads call first; later changes to the environment have
    // no effect.
    static const CloudSettings settings = settings_from_environment();
    return settings;
}

std::string api_base() { return cloud_settings().api_base; }

}  // namespace cloud
