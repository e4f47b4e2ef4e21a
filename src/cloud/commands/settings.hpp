#pragma once
// The cloud client's fixed settings: one value each for the whole program.
//
// The service addresses and the client identifier are built in. Tests and private deployments
// replace them through the environment, read once at the first use:
//   ZUVRA_CLOUD_API_BASE   the document service's base, origin followed by "/api"
//   ZUVRA_SSO_ORIGIN       the sign-in service's origin (also its OpenID Connect issuer)
//   ZUVRA_OAUTH_CLIENT_ID  the OAuth client identifier registered there
// A trailing "/" is dropped. Plain http is accepted only for loopback hosts (the HTTP client
// refuses anything else), so an override cannot downgrade a real service to clear text.

#include <string>

namespace cloud {

struct CloudSettings {
    std::string api_base;       // https origin + "/api", no trailing slash
    std::string sso_origin;     // https origin, no trailing slash
    std::string sso_api_base;   // sso_origin + "/api/sso/v1"
    std::string oauth_client_id;
    std::string loopback_redirect_uri = "http://127.0.0.1:17580/callback";
    std::string login_scope = "openid profile email offline_access";
    std::string user_agent;     // "zuvra-markdown/" + the program's version

    /// The built-in values, with the given origins in place of the services' (tests).
    static CloudSettings with_origins(std::string api_base, std::string sso_origin,
                                      std::string oauth_client_id);
};

/// The built-in settings with the environment's replacements.
CloudSettings settings_from_environment();

/// The program's settings: `settings_from_environment` at the first call, the same value after.
const CloudSettings& cloud_settings();

/// A fresh copy of the `api_base` setting.
std::string api_base();

}  // namespace cloud
