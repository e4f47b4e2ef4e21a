#include "browser_login.hpp"

#include "commands/http_client.hpp"
#include "commands/strict_json.hpp"
#include "commands/token_service.hpp"
#include "commands/token_text.hpp"

#include <curl/curl.h>

#include <chrono>
#include <future>
#include <memory>
#include <system_error>
#include <thread>

namespace cloud {

namespace {

using loopback::CallbackCode;
using loopback::CallbackListener;
using loopback::ProviderError;
using loopback::RunResult;

// The opener answers as soon as the desktop has started the browser; a main loop that has
// stopped turning (the program is quitting) must not hold a worker for ever.
constexpr auto kOpenerAnswer = std::chrono::seconds(30);

/// Whether the browser may be sent to `address`: https, or http on a loopback host. The address
/// comes from the service's discovery document; anything else (file:, a custom scheme, clear
/// text to another machine) would be handed to whatever program the desktop has for it.
bool browser_may_open(const std::string& address) {
    CURLU* url = curl_url();
    if (!url) return false;
    bool allowed = false;
    if (curl_url_set(url, CURLUPART_URL, address.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        if (curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
            const std::string s = scheme;
            allowed = s == "https" || (s == "http" && is_loopback_host(host));
        }
        curl_free(scheme);
        curl_free(host);
    }
    curl_url_cleanup(url);
    return allowed;
}

/// The listener's run on a thread of its own; its result is handed over when the thread ends.
class ListenerThread {
public:
    explicit ListenerThread(CallbackListener& listener) : listener_(listener) {
        std::packaged_task<RunResult()> task([&listener] { return listener.run(); });
        result_ = task.get_future();
        thread_ = std::thread(std::move(task));  // throws std::system_error when no thread can start
    }
    ~ListenerThread() {
        if (thread_.joinable()) {
            listener_.stop();
            thread_.join();
        }
    }
    /// Waits for the run's end; an exception that ended it is the thread's abnormal end.
    std::optional<RunResult> wait() {
        thread_.join();
        try {
            return result_.get();
        } catch (...) {
            return std::nullopt;
        }
    }

private:
    CallbackListener& listener_;
    std::future<RunResult> result_;
    std::thread thread_;
};

struct Callback {
    std::string code;
    std::string state;
};

/// The listener's result as the sign-in sees it.
Result<Callback> callback_of(const std::optional<RunResult>& result) {
    if (!result) return CloudError::network("登录监听线程异常退出");
    if (const auto* code = std::get_if<CallbackCode>(&*result)) return Callback{code->code, code->state};
    if (const auto* refused = std::get_if<ProviderError>(&*result)) {
        if (refused->error == "access_denied") return CloudError::cancelled();
        return CloudError::network("账号中心返回错误：" + refused->error);
    }
    return CloudError::timeout();  // NoCallback, or the listener's sockets failed while waiting
}

/// Why a token answer without an access token failed, in the service's words when it gave any.
std::string token_failure_text(const TokenResponse& answer) {
    if (answer.error_description && !answer.error_description->empty()) return *answer.error_description;
    if (answer.error && !answer.error->empty()) return *answer.error;
    return "换取令牌失败";
}

}  // namespace

OpenInBrowser open_from_worker(MainPoster post, MainThreadOpener open) {
    return [post = std::move(post), open = std::move(open)](const std::string& url) -> std::optional<std::string> {
        auto answer = std::make_shared<std::promise<std::optional<std::string>>>();
        auto future = answer->get_future();
        // Only the opener's callback keeps the promise: an opener that drops it breaks the promise
        // and the wait ends at once.
        post([open, url, answer = std::move(answer)]() mutable {
            open(url, [answer = std::move(answer)](std::optional<std::string> error) {
                answer->set_value(std::move(error));
            });
        });
        if (future.wait_for(kOpenerAnswer) != std::future_status::ready) return "the desktop did not answer";
        try {
            return future.get();
        } catch (const std::future_error&) {
            return "the desktop dropped the request";
        }
    };
}

std::string authorization_query(const CloudSettings& settings, const PkceParams& pkce) {
    return form_encode({
        {"response_type", "code"},
        {"client_id", settings.oauth_client_id},
        {"redirect_uri", settings.loopback_redirect_uri},
        {"scope", settings.login_scope},
        {"state", pkce.state},
        {"nonce", pkce.nonce},
        {"code_challenge", pkce.code_challenge},
        {"code_challenge_method", kPkceMethod},
    });
}

std::string authorization_url(const std::string& endpoint, const CloudSettings& settings, const PkceParams& pkce) {
    return endpoint + "?" + authorization_query(settings, pkce);
}

Result<UserInfo> fetch_userinfo(const std::string& endpoint, const std::string& access_token,
                                const CloudSettings& settings) {
    auto client = build_http_client(settings);
    if (!client) return client.error();
    auto answer = send_checked(*client, HttpRequest::get(endpoint).bearer(access_token));
    if (!answer) return answer.error();
    return decode_body(*answer, [](const json& value) {
        const json& object = object_of(value);
        return UserInfo{required_string(object, "sub"), optional_string(object, "name"),
                        optional_string(object, "email"), optional_string(object, "picture")};
    });
}

Result<CachedProfile> login_with_browser(const std::string& app_data, const OpenInBrowser& open,
                                         const CloudSettings& settings, const BrowserLoginOptions& options) {
    auto discovery = discover_oidc(settings);
    if (!discovery) return discovery.error();
    if (!browser_may_open(discovery->authorization_endpoint)) {
        return CloudError::network("授权地址不可用：" + discovery->authorization_endpoint);
    }
    const auto pkce = new_pkce(options.random);
    if (!pkce) return CloudError::network(kRandomUnavailable);  // never weak values in their place

    // Bound before the browser is shown anything, so that a port in use fails now, not after the
    // user has signed in at the service for nothing.
    CallbackListener listener(pkce->state, options.limits);
    if (auto failure = listener.bind(options.port)) {
        return CloudError::network("无法监听登录回调端口 " + std::to_string(options.port) + "：" + failure->text);
    }
    std::optional<ListenerThread> waiting;
    try {
        waiting.emplace(listener);
    } catch (const std::system_error& error) {
        return CloudError::network(std::string("无法启动登录监听线程：") + error.what());
    }

    if (auto failure = open(authorization_url(discovery->authorization_endpoint, settings, *pkce))) {
        return CloudError::network("无法打开浏览器：" + *failure);  // the listener stops with `waiting`
    }

    auto callback = callback_of(waiting->wait());
    if (!callback) return callback.error();
    if (callback->state != pkce->state) return CloudError::network("登录状态校验失败，已中止");
    if (!is_token_text(callback->code)) return CloudError::network("授权响应缺少 code");

    auto client = build_http_client(settings);
    if (!client) return client.error();
    auto answer = request_token(*client, HttpRequest::post_form(discovery->token_endpoint, {
                                                                    {"grant_type", "authorization_code"},
                                                                    {"code", callback->code},
                                                                    {"redirect_uri", settings.loopback_redirect_uri},
                                                                    {"client_id", settings.oauth_client_id},
                                                                    {"code_verifier", pkce->code_verifier},
                                                                }));
    if (!answer) return answer.error();
    if (answer->access_token.empty()) return CloudError::network(token_failure_text(*answer));

    Session session;
    session.access_token = answer->access_token;
    session.refresh_token = answer->refresh_token;
    session.id_token = answer->id_token;
    session.expires_at = expiry_from(unix_now_secs(), answer->expires_in);
    session.scope = answer->scope.value_or("");
    session.center_session_id = std::nullopt;

    CachedProfile profile;
    if (auto user = fetch_userinfo(discovery->userinfo_endpoint, session.access_token, settings)) {
        profile = CachedProfile{user->sub, user->name, user->email, user->picture};
    }
    if (auto saved = save_session(app_data, session, profile); !saved) return saved.error();
    return profile;
}

Result<json> cloud_login(const OpenInBrowser& open) {
    auto app_data = resolve_app_data_dir();
    if (!app_data) return app_data.error();
    if (!open) return CloudError::network("无法打开浏览器：no desktop to open it on");
    auto profile = login_with_browser(*app_data, open);
    if (!profile) return profile.error();
    return profile_to_json(*profile);
}

}  // namespace cloud
