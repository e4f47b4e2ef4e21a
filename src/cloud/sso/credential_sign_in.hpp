#pragma once
// Sign-in with typed credentials (account and password, e-mail code, SMS code) and the requests
// for the one-time codes.

#include "silent_authorization.hpp"

#include "cloud/commands/strict_json.hpp"

#include <string>

namespace cloud {

enum class CredentialKind { Password, EmailCode, SmsCode };

/// Posts the credentials to the form API and completes the sign-in silently; answers the
/// profile as `profile_to_json`. A password account with two-step verification is refused before
/// anything is stored. Every failure is `Network` carrying `sso_error_text`.
Result<json> sign_in_with_credentials(const std::string& app_data, CredentialKind kind, const std::string& who,
                                      const std::string& secret, const CloudSettings& settings = cloud_settings(),
                                      const SilentAuthorizationOptions& options = {});

enum class CodeChannel { Sms, Email };

/// Asks the service to send a code to the phone number or e-mail address; answers the service's
/// JSON with its object members in name order.
Result<json> request_code(CodeChannel channel, const std::string& address, const std::string& purpose,
                          const CloudSettings& settings = cloud_settings());

}  // namespace cloud
