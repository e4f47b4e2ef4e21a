/*
 * Runs a WeChat QR sign-in: one call opens an attempt at the service, and the page then polls the
 * other with that attempt's state. When a poll finds the status "success", the same call trades
 * the code for profile details, lays them over the status answer and completes the sign-in before
 * it replies. For an object answer the reply is built from scratch, so only the status and the
 * finished profile are passed on.
 */
#include "wechat_sign_in.hpp"

#include "sso_requests.hpp"

#include "cloud/commands/token_text.hpp"
#include "cloud/commands/url_encoding.hpp"

#include <thread>

namespace cloud {

namespace {

// Builds a fresh client each time. A client that cannot be built fails the same way as an
// unanswered request, so wechat_status retries both.
Result<HttpResponse> send_once(const HttpRequest& request, const CloudSettings& settings) {
    auto client = build_http_client(settings);
    if (!client) return client.error();
    return client->send(request);
}

/// The confirmed attempt's code exchanged for the user's details, then the silent sign-in.
Result<CachedProfile> exchange_wechat_code(const std::string& app_data, const json& status,
                                           const CloudSettings& settings, const SilentAuthorizationOptions& options) {
    auto code = status.find("code");
    const std::string one_time = code != status.end() && code->is_string() ? code->get<std::string>() : "";
    // Starting from the status answer means a failed exchange still leaves complete_sso_login with
    // what the poll itself delivered.
    json reply = status;
    // A failed exchange only costs the details it would have added; a code outside the token
    // alphabet is not sent at all (an absent one is asked about as the empty text).
    if (auto exchanged = one_time.empty() || is_token_text(one_time) ? sso_post_form("/token/exchange", {{"code", one_time}}, settings)
                                                 : Result<json>(CloudError::network(kUndecodableBody));
        exchanged && exchanged->is_object()) {
        // Only these members are taken over; one present in the exchange answer replaces the
        // status answer's value, even with null.
        for (const char* member : {"user_id", "email", "phone", "display_name", "avatar_url"}) {
            if (auto it = exchanged->find(member); it != exchanged->end()) reply[member] = *it;
        }
    }
    return complete_sso_login(app_data, reply, settings, options);
}

}  // namespace

Result<json> wechat_qr(const CloudSettings& settings) {
    auto answer = sso_post_form("/wechat/qr", {}, settings);
    if (!answer) return sso_failure(answer.error());
    return sorted_members(*answer);
}

Result<json> wechat_status(const std::string& app_data, const std::string& state, const CloudSettings& settings,
                           const WechatStatusOptions& options) {
    auto request = HttpRequest::get(settings.sso_api_base + "/wechat/status?state=" + percent_encode(state) +
                                    "&client_id=" + settings.oauth_client_id);
    request.header("accept", "application/json");
    auto response = send_once(request, settings);
    // Only a missing answer is retried. An error status such as 500 is an answer and goes straight
    // to check_sso_response.
    if (!response) {
        std::this_thread::sleep_for(options.retry_pause);
        response = send_once(request, settings);
        if (!response) return sso_failure(response.error());
    }
    auto answer = check_sso_response(*response);
    if (!answer) return sso_failure(answer.error());
    if (!answer->is_object()) return sorted_members(*answer);

    json relayed = json::object();
    auto status = answer->find("status");
    if (status != answer->end()) relayed["status"] = *status;
    // The type is tested first because get<std::string> throws on a JSON value that is not a
    // string.
    if (status != answer->end() && status->is_string() && status->get<std::string>() == "success") {
        auto profile = exchange_wechat_code(app_data, *answer, settings, options.sign_in);
        if (!profile) return sso_failure(profile.error());
        relayed["user"] = sorted_members(profile_to_json(*profile));
    }
    return sorted_members(relayed);
}

}  // namespace cloud
