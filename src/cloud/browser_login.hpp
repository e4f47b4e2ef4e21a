#pragma once
// Sign-in through the system browser: the OpenID Connect authorisation-code flow with PKCE and a
// state value, returning to the program through the loopback listener.

#include "commands/cloud_error.hpp"
#include "commands/settings.hpp"
#include "loopback/callback_server.hpp"
#include "pkce/pkce.hpp"
#include "commands/session_store.hpp"

#include <functional>
#include <optional>
#include <string>

namespace cloud {

/// Opens an address in the user's browser; answers the opener's error text, or none once the
/// browser has been started.
using OpenInBrowser = std::function<std::optional<std::string>(const std::string& url)>;

/// Hands a closure to the main thread.
using MainPoster = std::function<void(std::function<void()>)>;
/// An opener that must be called on the main thread and answers there, through `done`.
using MainThreadOpener =
    std::function<void(const std::string& url, std::function<void(std::optional<std::string>)> done)>;

/// An `OpenInBrowser` for worker threads: it runs `open` on the main thread and waits for its answer.
OpenInBrowser open_from_worker(MainPoster post, MainThreadOpener open);

/// The query of the authorisation request: response_type, client_id, redirect_uri, scope, state,
/// nonce, code_challenge and code_challenge_method, in this order, form-encoded byte by byte
/// (A-Z a-z 0-9 - . _ ~ stay, a space becomes "+", everything else %XX).
std::string authorization_query(const CloudSettings& settings, const PkceParams& pkce);

/// The authorisation endpoint, "?" and the query; a second "?" when the endpoint has a query of
/// its own.
std::string authorization_url(const std::string& endpoint, const CloudSettings& settings, const PkceParams& pkce);

/// What the userinfo endpoint says about the signed-in user.
struct UserInfo {
    std::string sub;
    std::optional<std::string> name;
    std::optional<std::string> email;
    std::optional<std::string> picture;
};

/// GET of the userinfo endpoint with the access token as its bearer.
Result<UserInfo> fetch_userinfo(const std::string& endpoint, const std::string& access_token,
                                const CloudSettings& settings = cloud_settings());

struct BrowserLoginOptions {
    /// The port of the settings' `loopback_redirect_uri`.
    std::uint16_t port = loopback::kCallbackPort;
    loopback::ListenerLimits limits;
    /// The source of the attempt's PKCE values, state and nonce.
    RandomFill random = system_random_fill;
};

/// Signs in through the browser and stores the new session and profile in the session file of
/// `app_data`. Blocks until the browser returns, the listener's deadline passes (Timeout) or a
/// step fails. The listener is bound before the browser opens: when it cannot be, nothing opens.
Result<CachedProfile> login_with_browser(const std::string& app_data, const OpenInBrowser& open,
                                         const CloudSettings& settings = cloud_settings(),
                                         const BrowserLoginOptions& options = {});

/// The `cloud_login` command: finds the application-data folder and signs in; answers the
/// profile as the command's JSON.
Result<json> cloud_login(const OpenInBrowser& open);

}  // namespace cloud
