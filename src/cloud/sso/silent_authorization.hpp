#pragma once
// Turns a sign-in at the sign-in service's form API (a service session) into an application
// session: an authorisation request with prompt=none that presents the service session as a
// cookie, the code taken from the redirect it answers, and the PKCE code exchange.

#include "cloud/commands/session_store.hpp"
#include "cloud/commands/settings.hpp"
#include "cloud/pkce/pkce.hpp"

#include <string>

namespace cloud {

/// The cookie that carries the sign-in service session.
inline constexpr const char* kServiceSessionCookie = "zuvra_sid";

struct SilentAuthorizationOptions {
    RandomFill random = system_random_fill;
};

/// `reply` is what a sign-in endpoint answered (an object with `session_id`, `user_id`,
/// `display_name`, `email`, `avatar_url`). Stores the tokens, the service session and the
/// profile in the session file of `app_data` and answers the profile; on any failure the stored
/// session is left as it was.
Result<CachedProfile> complete_sso_login(const std::string& app_data, const json& reply,
                                         const CloudSettings& settings = cloud_settings(),
                                         const SilentAuthorizationOptions& options = {});

/// The authorisation query of a silent sign-in, parameters in their fixed order.
std::string silent_authorization_query(const CloudSettings& settings, const PkceParams& pkce);

/// `expires_in` of a token answer: a JSON integer that fits 64 signed bits, else 600.
std::int64_t token_lifetime(const json& answer);

}  // namespace cloud
