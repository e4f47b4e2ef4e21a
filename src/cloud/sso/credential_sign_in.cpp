/*
 * Posts typed credentials, or a request for a one-time code, to the sign-in service's form API.
 * The kind of credential picks the path and the two field names; the answer then goes to
 * complete_sso_login, which gets the tokens and stores the session. Failures of these steps pass
 * through sso_failure, so callers meet a single error kind with a readable text.
 */
#include "credential_sign_in.hpp"

#include "sso_requests.hpp"

namespace cloud {

namespace {

struct Endpoint {
    const char* path;
    const char* who;     // the form name of the account, e-mail address or phone number
    const char* secret;  // the form name of the password or code
};

Endpoint endpoint_of(CredentialKind kind) {
    switch (kind) {
        case CredentialKind::Password: return {"/login/password", "account", "password"};
        case CredentialKind::EmailCode: return {"/login/code", "email", "code"};
        case CredentialKind::SmsCode: return {"/login/sms", "phone", "code"};
    }
    // Reached only by a value outside the enumerators, which an enum class can hold after a cast;
    // it is treated as a password sign-in.
    return {"/login/password", "account", "password"};
}

// Only a JSON true counts. A missing member, null, or the string "true" reads as no second factor,
// and the type test keeps get<bool> from throwing.
bool asks_second_factor(const json& answer) {
    if (!answer.is_object()) return false;
    auto it = answer.find("totp_required");
    return it != answer.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

Result<json> sign_in_with_credentials(const std::string& app_data, CredentialKind kind, const std::string& who,
                                      const std::string& secret, const CloudSettings& settings,
                                      const SilentAuthorizationOptions& options) {
    const Endpoint endpoint = endpoint_of(kind);
    // The field names follow the kind: an SMS sign-in sends phone, code and remember, and
    // sso_post_form puts client_id in front of them.
    auto answer = sso_post_form(endpoint.path, {{endpoint.who, who}, {endpoint.secret, secret}, {"remember", "true"}},
                                settings);
    if (!answer) return sso_failure(answer.error());
    // The service session such an answer carries is dropped: it stands for half a sign-in.
    if (kind == CredentialKind::Password && asks_second_factor(*answer)) {
        return CloudError::network("该账号开启了两步验证，请改用「验证码登录」");
    }
    // This call stores the session, so the second-factor test has to stay ahead of it.
    auto profile = complete_sso_login(app_data, *answer, settings, options);
    if (!profile) return sso_failure(profile.error());
    return profile_to_json(*profile);
}

Result<json> request_code(CodeChannel channel, const std::string& address, const std::string& purpose,
                          const CloudSettings& settings) {
    const bool sms = channel == CodeChannel::Sms;
    // The channel decides both the path and the name of the address field; purpose is passed on as
    // the caller gave it.
    auto answer = sso_post_form(sms ? "/sms/code" : "/email/code", {{sms ? "phone" : "email", address}, {"purpose", purpose}},
                                settings);
    if (!answer) return sso_failure(answer.error());
    return sorted_members(*answer);
}

}  // namespace cloud
