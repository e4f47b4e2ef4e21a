/*
 * Answers questions about the signed-in account from the session stored under app_data, going to
 * the network only where a token or a hand-off address needs it. session_profile just reads the
 * store, while current_profile first asks for a valid access token. account_center_address trades
 * the stored service session for a one-step address, and a null answer there means that no address
 * could be had, as distinct from an error.
 */
#include "account_commands.hpp"

#include "silent_authorization.hpp"
#include "sso_requests.hpp"

#include "cloud/commands/http_client.hpp"
#include "cloud/commands/token_service.hpp"

namespace cloud {

json session_profile(const std::string& app_data) {
    auto profile = load_profile(app_data);
    return profile ? profile_to_json(*profile) : json(nullptr);
}

Result<json> current_profile(const std::string& app_data, const CloudSettings& settings) {
    // The token itself is not used: being able to get one is the condition for showing the
    // profile, and its failure is passed on unchanged.
    auto token = valid_access_token(app_data, settings);
    if (!token) return token.error();
    auto profile = load_profile(app_data);
    if (!profile) return CloudError::not_logged_in();
    return profile_to_json(*profile);
}

Result<json> sign_out(const std::string& app_data) {
    if (auto cleared = clear_session(app_data); !cleared) return cleared.error();
    return json(nullptr);
}

Result<json> account_center_address(const std::string& app_data, const CloudSettings& settings) {
    auto session = load_session(app_data);
    // Without a stored service session there is nothing to hand over, so the plain page is
    // answered and no request is sent.
    if (!session || !session->center_session_id) return json(settings.sso_origin + "/account/security");

    auto client = build_http_client(settings);
    if (!client) return client.error();
    auto request = HttpRequest::get(settings.sso_api_base + "/web/handoff?client_id=" + settings.oauth_client_id);
    request.header("Cookie", std::string(kServiceSessionCookie) + "=" + *session->center_session_id);
    auto response = client->send(request);
    if (!response) return response.error();
    // Tested before check_sso_response, which would turn these two statuses into an error instead
    // of null.
    if (response->status == 401 || response->status == 403) return json(nullptr);
    auto answer = check_sso_response(*response);
    if (!answer) return answer.error();
    // A successful answer that is no object, or whose handoff_url is missing or not a string,
    // falls through to null.
    if (answer->is_object()) {
        if (auto it = answer->find("handoff_url"); it != answer->end() && it->is_string()) return *it;
    }
    return json(nullptr);
}

}  // namespace cloud
