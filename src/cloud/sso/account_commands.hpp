#pragma once
// The page's view of the stored account: who is signed in, sign-out, and the address of the
// account centre.

#include "cloud/commands/session_store.hpp"
#include "cloud/commands/settings.hpp"

#include <string>

namespace cloud {

/// The stored profile as `profile_to_json`, or null; nothing is checked or sent.
json session_profile(const std::string& app_data);

/// The stored profile once the session holds a usable access token (renewed when it had expired).
Result<json> current_profile(const std::string& app_data, const CloudSettings& settings = cloud_settings());

/// Clears the session file; fails while a readable session is still there.
Result<json> sign_out(const std::string& app_data);

/// The account-centre address to open: a signed-in hand-off for a stored service session, the
/// plain account page without one, null when the service no longer accepts that session or gave
/// no address.
Result<json> account_center_address(const std::string& app_data, const CloudSettings& settings = cloud_settings());

}  // namespace cloud
