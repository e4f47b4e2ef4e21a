#pragma once
// The sign-in service's form API: HTML-form fields posted, JSON answered.

#include "cloud/commands/cloud_error.hpp"
#include "cloud/commands/http_client.hpp"
#include "cloud/commands/settings.hpp"
#include "cloud/commands/strict_json.hpp"

#include <string>
#include <string_view>

namespace cloud {

/// application/x-www-form-urlencoded as browsers write it: A-Z a-z 0-9 * - . _ stay, a space
/// becomes "+", every other byte "%XX" (upper-case); name=value pairs joined by "&", in order,
/// nothing merged or sorted.
std::string urlencoded_form(const FormFields& pairs);

/// A POST of the form (client_id first, then `pairs`) to sso_api_base + `path`, asking for JSON;
/// the answer goes through `check_sso_response`. `Network` with the client's text when no answer
/// came.
Result<json> sso_post_form(const std::string& path, const FormFields& pairs,
                           const CloudSettings& settings = cloud_settings());

/// A 2xx answer's body as JSON of any kind; `Http` with the status and the body for any other
/// status; `Network` "响应不是合法 JSON：" and the parser's message for a 2xx body that is not JSON.
Result<json> check_sso_response(const HttpResponse& response);

/// What a sign-in failure shows: the service's "error_description", else its "error" (non-empty
/// strings of a JSON object body), else the failure's display text; a `Network` failure's own
/// text without the prefix.
std::string sso_error_text(const CloudError& error);

/// The failure as a sign-in command reports it: `Network` carrying `sso_error_text`.
CloudError sso_failure(const CloudError& error);

/// The value with the members of every object, at any depth, in name order: how answers are
/// relayed to the page.
json sorted_members(const json& value);

/// JSON text parsed with duplicate member names refused, or the parser's message.
Result<json> parse_json_text(std::string_view text);

}  // namespace cloud
