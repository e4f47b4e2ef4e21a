#pragma once
// Access tokens for requests made on the user's behalf, renewed with the refresh-token grant
// when the stored one has expired; and the two sign-in service requests the sign-in flows share.

#include "cloud_error.hpp"
#include "http_client.hpp"
#include "settings.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace cloud {

/// The endpoints of the sign-in service's discovery document that the program uses.
struct Discovery {
    std::string authorization_endpoint;
    std::string token_endpoint;
    std::string userinfo_endpoint;
};

/// The token endpoint's answer. Optional members may be absent or null; a present member of the
/// wrong type makes the whole answer undecodable.
struct TokenResponse {
    std::string access_token;
    std::optional<std::string> refresh_token;
    std::optional<std::string> id_token;
    std::optional<std::int64_t> expires_in;
    std::optional<std::string> scope;
    std::optional<std::string> error;
    std::optional<std::string> error_description;
};

/// The stored expiry lies this long before the service's.
inline constexpr std::int64_t kExpiryMarginSecs = 60;
/// The lifetime assumed when a token answer has no expires_in.
inline constexpr std::int64_t kAssumedLifetimeSecs = 600;

/// `now` − 60 + the lifetime (600 s when the answer gave none), without overflowing.
std::int64_t expiry_from(std::int64_t now, std::optional<std::int64_t> expires_in);

/// GET sso_origin/.well-known/openid-configuration, fetched anew at every call.
Result<Discovery> discover_oidc(const CloudSettings& settings = cloud_settings());

/// Sends a prepared token-endpoint POST through `send_checked` and decodes the answer; a
/// refused request is `Http` with the status and the body. An access or refresh token outside
/// the token alphabet (`is_token_text`; an empty access token excepted) makes the answer
/// undecodable.
Result<TokenResponse> request_token(const HttpClient& client, const HttpRequest& request);

/// The stored access token, renewed first when it has expired. Renewals are serialised across
/// threads and processes, so two callers never spend the same refresh token; a renewal whose
/// session was signed out or replaced meanwhile is not saved.
Result<std::string> valid_access_token(const std::string& folder, const CloudSettings& settings = cloud_settings());

}  // namespace cloud
