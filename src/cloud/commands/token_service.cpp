#include "token_service.hpp"

#include "session_store.hpp"
#include "strict_json.hpp"
#include "token_text.hpp"

#include <limits>

namespace cloud {

namespace {

Discovery read_discovery(const json& value) {
    return {required_string(value, "authorization_endpoint"), required_string(value, "token_endpoint"),
            required_string(value, "userinfo_endpoint")};
}

/// A token the answer must carry in the token alphabet, when it carries one at all; the empty
/// text is no token and reads as absent.
std::optional<std::string> optional_token(const json& value, const char* name) {
    auto token = optional_string(value, name);
    if (token && token->empty()) return std::nullopt;
    if (token && !is_token_text(*token)) throw DecodeError{};
    return token;
}

TokenResponse read_token_response(const json& value) {
    TokenResponse answer;
    answer.access_token = required_string(value, "access_token");
    // Empty means refused (the callers' business); anything else must be able to travel.
    if (!answer.access_token.empty() && !is_token_text(answer.access_token)) throw DecodeError{};
    answer.refresh_token = optional_token(value, "refresh_token");
    answer.id_token = optional_string(value, "id_token");
    answer.expires_in = optional_int64(value, "expires_in");
    answer.scope = optional_string(value, "scope");
    answer.error = optional_string(value, "error");
    answer.error_description = optional_string(value, "error_description");
    return answer;
}

enum class Renewal { Renewed, SessionChanged };

/// One refresh of `stored` under the refresh lock: answers the new token, or that the session
/// changed under it (so the caller looks again), or the failure.
Result<std::pair<Renewal, std::string>> renew(const std::string& folder, const CloudSettings& settings,
                                              const Session& stored) {
    const std::string used = *stored.refresh_token;
    auto endpoints = discover_oidc(settings);
    if (!endpoints) return endpoints.error();
    auto client = build_http_client(settings);
    if (!client) return client.error();
    auto request = HttpRequest::post_form(endpoints->token_endpoint, {{"grant_type", "refresh_token"},
                                                                      {"refresh_token", used},
                                                                      {"client_id", settings.oauth_client_id}});
    auto answer = request_token(*client, request);

    const bool refused = !answer ? answer.error().kind == CloudError::Kind::Http &&
                                       (answer.error().status == 400 || answer.error().status == 401)
                                 : answer->access_token.empty();
    if (refused) {
        auto cleared = clear_session_if_unchanged(folder, used);
        if (cleared && *cleared == GuardedWrite::SessionChanged) return std::pair{Renewal::SessionChanged, std::string()};
        return CloudError::session_expired();
    }
    if (!answer) return answer.error();

    Session renewed = stored;
    renewed.access_token = answer->access_token;
    if (answer->refresh_token) renewed.refresh_token = answer->refresh_token;
    if (answer->id_token) renewed.id_token = answer->id_token;
    if (answer->scope) renewed.scope = *answer->scope;
    renewed.expires_at = expiry_from(unix_now_secs(), answer->expires_in);
    const CachedProfile profile = load_profile(folder).value_or(CachedProfile{});

    auto saved = save_session_if_unchanged(folder, used, renewed, profile);
    if (!saved) return saved.error();
    if (*saved == GuardedWrite::SessionChanged) return std::pair{Renewal::SessionChanged, std::string()};
    return std::pair{Renewal::Renewed, renewed.access_token};
}

}  // namespace

std::int64_t expiry_from(std::int64_t now, std::optional<std::int64_t> expires_in) {
    constexpr auto kLowest = std::numeric_limits<std::int64_t>::min();
    constexpr auto kHighest = std::numeric_limits<std::int64_t>::max();
    std::int64_t ahead = 0, result = 0;
    if (__builtin_sub_overflow(expires_in.value_or(kAssumedLifetimeSecs), kExpiryMarginSecs, &ahead)) return kLowest;
    if (__builtin_add_overflow(now, ahead, &result)) return ahead < 0 ? kLowest : kHighest;
    return result;
}

Result<Discovery> discover_oidc(const CloudSettings& settings) {
    auto client = build_http_client(settings);
    if (!client) return client.error();
    auto answer = send_checked(*client, HttpRequest::get(settings.sso_origin + "/.well-known/openid-configuration"));
    if (!answer) return answer.error();
    return decode_body(*answer, read_discovery);
}

Result<TokenResponse> request_token(const HttpClient& client, const HttpRequest& request) {
    auto answer = send_checked(client, request);
    if (!answer) return answer.error();
    return decode_body(*answer, read_token_response);
}

Result<std::string> valid_access_token(const std::string& folder, const CloudSettings& settings) {
    // A session that changes under a renewal (a sign-out, a new sign-in) is looked at again; a
    // few rounds are plenty, since only a person's actions change it.
    for (int round = 0; round < 3; ++round) {
        auto stored = load_session(folder);
        if (!stored) return CloudError::not_logged_in();
        if (unix_now_secs() < stored->expires_at) return stored->access_token;

        auto lock = RefreshLock::acquire(folder);
        if (!lock) return lock.error();
        stored = load_session(folder);
        // The expired session went while we waited for the renewal: the service refused it (or
        // the user signed out), and every caller that waited on it hears the same.
        if (!stored) return CloudError::session_expired();
        if (unix_now_secs() < stored->expires_at) return stored->access_token;  // renewed while we waited
        if (!stored->refresh_token) return CloudError::session_expired();

        auto renewal = renew(folder, settings, *stored);
        if (!renewal) return renewal.error();
        if (renewal->first == Renewal::Renewed) return renewal->second;
    }
    auto stored = load_session(folder);
    if (!stored) return CloudError::not_logged_in();
    if (unix_now_secs() < stored->expires_at) return stored->access_token;
    return CloudError::session_expired();
}

}  // namespace cloud
