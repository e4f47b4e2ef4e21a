/*
 * Exchanges a service session for application tokens without showing a page. complete_sso_login
 * makes fresh PKCE values, sends the authorisation request with the session cookie, reads code and
 * state from the redirect's Location, and posts the code with the verifier to the token endpoint.
 * Each step returns early on failure, and the single write to the session store comes last. The
 * helpers above it read untrusted answers member by member, treating a wrong type like a missing
 * value.
 */
#include "silent_authorization.hpp"

#include "sso_requests.hpp"

#include "cloud/commands/http_client.hpp"
#include "cloud/commands/token_service.hpp"
#include "cloud/commands/token_text.hpp"
#include "cloud/commands/url_encoding.hpp"

#include <optional>

namespace cloud {

namespace {

/// A string member, or none when it is missing or of another type.
std::optional<std::string> string_member(const json& object, const char* name) {
    auto it = object.find(name);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Folds an empty string into none, so callers test for one kind of absence.
std::optional<std::string> non_empty(std::optional<std::string> value) {
    if (value && value->empty()) return std::nullopt;
    return value;
}

/// 302, 303 and 307 with a Location of visible ASCII and tabs: the only answers whose target is read.
std::optional<std::string> usable_redirect(const HttpResponse& response) {
    if (response.status != 302 && response.status != 303 && response.status != 307) return std::nullopt;
    auto location = response.header("Location");
    if (!location) return std::nullopt;
    // Read as unsigned so that bytes from 128 up compare as greater than 126 and are refused,
    // whatever the sign of plain char.
    for (unsigned char c : *location) {
        if (c != '\t' && (c < 32 || c > 126)) return std::nullopt;
    }
    return location;
}

struct RedirectQuery {
    std::optional<std::string> code, state, error;
};

/// The members of the query between the Location's first "?" and the next one; the last
/// occurrence of a name counts, an empty value is present.
RedirectQuery redirect_query(const std::string& location) {
    RedirectQuery found;
    const auto mark = location.find('?');
    if (mark == std::string::npos) return found;
    // A second "?" ends the query: "/cb?code=a?x" has its marks at 3 and 10, which leaves the 6
    // characters "code=a".
    const auto end = location.find('?', mark + 1);
    const std::string query = location.substr(mark + 1, end == std::string::npos ? std::string::npos : end - mark - 1);
    std::size_t start = 0;
    for (;;) {
        const auto amp = query.find('&', start);
        const std::string piece = query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        const auto equals = piece.find('=');
        // With no "=" in the piece, equals is npos and the whole piece is the name, so a bare
        // "error" is present with an empty value.
        const std::string name = piece.substr(0, equals);
        std::string value = equals == std::string::npos ? std::string() : piece.substr(equals + 1);
        if (name == "code") found.code = value;
        else if (name == "state") found.state = value;
        else if (name == "error") found.error = value;
        // Checked after the piece is handled, so the last one, which has no "&" behind it, still
        // counts.
        if (amp == std::string::npos) break;
        start = amp + 1;
    }
    return found;
}

// Covers a status that is no accepted redirect as well as a Location that is missing or unusable.
// The status number is the fallback detail; a non-empty error_description in a JSON object body
// replaces it.
CloudError refused_redirect(const HttpResponse& response) {
    std::string detail = "账号中心返回 " + std::to_string(response.status);
    if (auto body = response.text()) {
        if (auto parsed = parse_json_text(*body); parsed && parsed->is_object()) {
            if (auto description = non_empty(string_member(*parsed, "error_description"))) detail = *description;
        }
    }
    return CloudError::network("换取登录凭证失败：" + detail);
}

// Prefers error_description to error, and falls back to a fixed text when neither is a non-empty
// string.
std::string token_failure(const json& answer) {
    if (answer.is_object()) {
        if (auto description = non_empty(string_member(answer, "error_description"))) return *description;
        if (auto error = non_empty(string_member(answer, "error"))) return *error;
    }
    return "换取令牌失败";
}

}  // namespace

// The redirect address and the scope are percent-encoded because they can hold reserved
// characters. State, nonce and challenge go in as they are: base64url yields only letters, digits,
// "-" and "_".
std::string silent_authorization_query(const CloudSettings& settings, const PkceParams& pkce) {
    return "response_type=code&client_id=" + settings.oauth_client_id +
           "&redirect_uri=" + percent_encode(settings.loopback_redirect_uri) +
           "&scope=" + percent_encode(settings.login_scope) + "&state=" + pkce.state + "&nonce=" + pkce.nonce +
           "&prompt=none&code_challenge=" + pkce.code_challenge + "&code_challenge_method=" + kPkceMethod;
}

std::int64_t token_lifetime(const json& answer) {
    auto it = answer.find("expires_in");
    if (it == answer.end()) return kAssumedLifetimeSecs;
    // int64_value reports an unsuitable value by throwing; catching it here keeps an odd
    // expires_in from failing a sign-in that has its tokens.
    try {
        return int64_value(*it);
    } catch (const DecodeError&) {
        return kAssumedLifetimeSecs;  // not a whole number that fits: the service's lifetime is not known
    }
}

Result<CachedProfile> complete_sso_login(const std::string& app_data, const json& reply, const CloudSettings& settings,
                                         const SilentAuthorizationOptions& options) {
    const auto session_id = reply.is_object() ? non_empty(string_member(reply, "session_id")) : std::nullopt;
    // A value that could not travel in the Cookie header is no usable session either.
    if (!session_id || !is_token_text(*session_id)) return CloudError::network("登录响应缺少 session_id");
    // A missing user_id becomes an empty string, while the other three stay none when missing or
    // empty.
    CachedProfile profile{string_member(reply, "user_id").value_or(""), non_empty(string_member(reply, "display_name")),
                          non_empty(string_member(reply, "email")), non_empty(string_member(reply, "avatar_url"))};

    // Drawn before anything is sent, so a failed random source costs no request.
    const auto pkce = new_pkce(options.random);
    if (!pkce) return CloudError::network(kRandomUnavailable);

    ClientOptions own;
    // The code is read from the redirect answer itself. Following it would request the loopback
    // address instead and lose that Location.
    own.follow_redirects = false;
    own.user_agent = std::nullopt;
    own.connect_timeout = std::nullopt;
    auto authorizer = HttpClient::build(own);
    if (!authorizer) return CloudError::network(authorizer.error().text);
    auto request = HttpRequest::get(settings.sso_origin + "/authorize?" + silent_authorization_query(settings, *pkce));
    request.header("Cookie", std::string(kServiceSessionCookie) + "=" + *session_id);
    auto redirect = authorizer->send(request);
    if (!redirect) return CloudError::network(redirect.error().text);
    auto location = usable_redirect(*redirect);
    if (!location) return refused_redirect(*redirect);

    // The values stood percent-encoded in the Location; the exchange and the state check use them
    // as the service meant them.
    const RedirectQuery query = redirect_query(*location);
    // Looked at before code and state, so a refusal is reported as such and not as a missing code.
    // An empty "error=" is a refusal too.
    if (query.error) return CloudError::network("账号中心拒绝静默授权：" + utf8_lossy(percent_decode(*query.error)));
    if (!query.code || !is_token_text(percent_decode(*query.code))) return CloudError::network("授权响应缺少 code");
    // The state must equal the one made for this very request; otherwise the code belongs to
    // another attempt and is not exchanged.
    if (!query.state || percent_decode(*query.state) != pkce->state) {
        return CloudError::network("登录状态校验失败，已中止");
    }

    // The exchange uses the client built from the settings, not the one above that was set up to
    // leave redirects alone.
    auto client = build_http_client(settings);
    if (!client) return client.error();
    HttpRequest exchange;
    exchange.method = "POST";
    exchange.url = settings.sso_origin + "/token";
    exchange.header("Content-Type", "application/x-www-form-urlencoded");
    // The code is decoded first because urlencoded_form encodes it again: "%2F" becomes "/" and
    // goes out as "%2F", where the raw text would go out as "%252F". The redirect address has to
    // match the one in the authorisation request, and the service checks the verifier against the
    // challenge sent there.
    exchange.body = urlencoded_form({{"grant_type", "authorization_code"},
                                     {"code", percent_decode(*query.code)},
                                     {"redirect_uri", settings.loopback_redirect_uri},
                                     {"client_id", settings.oauth_client_id},
                                     {"code_verifier", pkce->code_verifier}});
    auto sent = client->send(exchange);
    if (!sent) return sent.error();
    auto answer = check_sso_response(*sent);
    if (!answer) return answer.error();
    // An answer with a success status but no non-empty access_token is still a failure, and
    // token_failure looks in it for the reason.
    const auto now_token = answer->is_object() ? non_empty(string_member(*answer, "access_token")) : std::nullopt;
    if (!now_token) return CloudError::network(token_failure(*answer));
    const auto refresh_token = non_empty(string_member(*answer, "refresh_token"));
    // The refresh token may be absent, and an empty one counts as absent; one that is present has
    // to pass the same text test as the access token.
    if (!is_token_text(*now_token) || (refresh_token && !is_token_text(*refresh_token))) {
        return CloudError::network(kUndecodableBody);
    }

    const std::int64_t now = unix_now_secs();
    Session session;
    session.access_token = *now_token;
    session.refresh_token = refresh_token;
    session.id_token = string_member(*answer, "id_token");
    // The lifetime is counted from the time read after the exchange, and an unknown one counts as
    // kAssumedLifetimeSecs.
    session.expires_at = expiry_from(now, token_lifetime(*answer));
    session.scope = string_member(*answer, "scope").value_or("");
    // Kept beside the tokens so that the account-centre hand-off can present the same service
    // session later.
    session.center_session_id = *session_id;
    if (auto saved = save_session(app_data, session, profile); !saved) {
        // save_session's failure already reads "保存登录态失败：" and the detail.
        return saved.error();
    }
    return profile;
}

}  // namespace cloud
