/*
 * These tests cover signing in through the system browser, from the authorisation address to the
 * saved session. The first part checks how that address is encoded and how a worker thread has the
 * main loop open it. The rest runs the whole login against a local Standin service: discovery, the
 * browser being sent to the authorisation endpoint, its redirect back to a loopback listener, the
 * token request and the user info request. TestBrowser plays the browser on its own threads, and
 * the fixture holds the service, folder, port and options that one attempt shares. Failure cases
 * also check what must stay untouched: the earlier session file, the unopened browser and the
 * released port.
 */
#include "cloud/browser_login.hpp"
#include "cloud/commands/http_client.hpp"
#include "cloud_standin.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace {

using namespace cloud;

// The values are fixed so that whole addresses can be compared. The first two belong together: the
// second is the S256 challenge of the first. They are followed by the state and the nonce.
PkceParams fixed_pkce() {
    return {"dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk", "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM",
            "st-ATE_abcdefghijklmnop", "nonce-0123456789abcdef"};
}

// The order of the parameters is part of the expectation. The verifier, the first value of
// fixed_pkce(), must not appear in the address: only its challenge goes out here, and the verifier
// follows later in the token request.
TEST(AuthorizationRequest, EncodesEachParameterInOrder) {
    CloudSettings settings = CloudSettings::with_origins("https://cloud.example/api", "https://sso.example", "zm_client");
    EXPECT_EQ(authorization_url("https://sso.example/authorize", settings, fixed_pkce()),
              "https://sso.example/authorize?response_type=code&client_id=zm_client"
              "&redirect_uri=http%3A%2F%2F127.0.0.1%3A17580%2Fcallback&scope=openid+profile+email+offline_access"
              "&state=st-ATE_abcdefghijklmnop&nonce=nonce-0123456789abcdef"
              "&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM&code_challenge_method=S256");
}

TEST(AuthorizationRequest, EncodesEveryByteOutsideTheUnreservedSet) {
    // Text that already looks encoded is encoded again, so "a%20b" becomes "a%2520b" and decodes
    // to what was put in. The last entry gives its length of 3 because it begins with a NUL byte,
    // which would otherwise end the string at once.
    const struct {
        std::string client_id;
        std::string encoded;
    } cases[] = {
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b", "a+b"},
        {"a+b", "a%2Bb"},
        {"a&b=c", "a%26b%3Dc"},
        {"a%20b", "a%2520b"},
        {"/?#[]@!$'()*,;:", "%2F%3F%23%5B%5D%40%21%24%27%28%29%2A%2C%3B%3A"},
        {"你", "%E4%BD%A0"},
        {std::string("\x00\x7f\xff", 3), "%00%7F%FF"},
    };
    for (const auto& c : cases) {
        CloudSettings settings = CloudSettings::with_origins("https://c.example/api", "https://s.example", c.client_id);
        const std::string query = authorization_query(settings, fixed_pkce());
        // Cutting at the next parameter leaves just the client id to compare. An "&" or "=" that
        // slipped through unencoded would show up here as an extra parameter.
        EXPECT_EQ(query.substr(0, query.find("&redirect_uri")), "response_type=code&client_id=" + c.encoded)
            << c.client_id;
    }
}

TEST(AuthorizationRequest, AddsItsOwnQueryAfterAnEndpointThatHasOne) {
    CloudSettings settings = CloudSettings::with_origins("https://c.example/api", "https://s.example", "id");
    const std::string url = authorization_url("https://s.example/authorize?tenant=a", settings, fixed_pkce());
    EXPECT_EQ(url.substr(0, url.find("&client_id")), "https://s.example/authorize?tenant=a?response_type=code");
}

// --- opening the browser from a worker ----------------------------------------------------------

/// The main loop, played by a thread that runs what is posted to it.
class MainLoop {
public:
    // The thread starts running loop() at once and uses the mutex, the condition variable and the
    // queue. Members are built in the order they are declared, so thread_ must stay the last one.
    MainLoop() : thread_([this] { loop(); }) {}
    // An empty function is the signal to stop. The queue is first in, first out, so work posted
    // earlier still runs before the thread ends and is joined.
    ~MainLoop() {
        post({});
        thread_.join();
    }
    void post(std::function<void()> work) {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
        wake_.notify_one();
    }
    std::thread::id id() const { return thread_.get_id(); }

private:
    void loop() {
        for (;;) {
            std::unique_lock lock(mutex_);
            // The predicate covers work posted before the wait began, when the notification has
            // already gone by, as well as spurious wake-ups.
            wake_.wait(lock, [this] { return !queue_.empty(); });
            auto work = std::move(queue_.front());
            queue_.pop_front();
            // The lock is released before the work runs, so that the work can itself call post()
            // without deadlocking and other threads are not held up meanwhile.
            lock.unlock();
            if (!work) return;
            work();
        }
    }
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    std::thread thread_;
};

TEST(OpenFromWorker, RunsTheOpenerOnTheMainThreadAndWaitsForItsAnswer) {
    MainLoop main;
    std::vector<std::string> opened;
    // This is written on the loop's thread and read by the test without a lock. That works because
    // open() returns only after the opener has given its answer, which comes after the write.
    std::thread::id ran_on;
    auto open = open_from_worker([&main](std::function<void()> work) { main.post(std::move(work)); },
                                 [&](const std::string& url, std::function<void(std::optional<std::string>)> done) {
                                     ran_on = std::this_thread::get_id();
                                     opened.push_back(url);
                                     // The two answers arrive in different ways: this one from
                                     // inside the opener, the other later from a separate thread.
                                     // The waiting worker has to cope with both. An empty optional
                                     // means the address was opened, and a string is the reason it
                                     // was not.
                                     if (url == "https://refused.example/") return done("failed to open " + url);
                                     // The desktop answers later, from its own callback.
                                     std::thread([done] { done(std::nullopt); }).detach();
                                 });
    EXPECT_EQ(open("https://sso.example/authorize?x=1"), std::nullopt);
    EXPECT_EQ(ran_on, main.id());
    EXPECT_EQ(open("https://refused.example/"), "failed to open https://refused.example/");
    EXPECT_EQ(opened, (std::vector<std::string>{"https://sso.example/authorize?x=1", "https://refused.example/"}));
}

// The opener returns without calling its callback, and the last copy of it is then destroyed. The
// worker must take that as an answer; otherwise it would wait for ever.
TEST(OpenFromWorker, AnOpenerThatDropsItsAnswerIsAFailure) {
    MainLoop main;
    auto open = open_from_worker([&main](std::function<void()> work) { main.post(std::move(work)); },
                                 [](const std::string&, std::function<void(std::optional<std::string>)>) {});
    EXPECT_EQ(open("https://sso.example/"), "the desktop dropped the request");
}

// --- the whole sign-in, against the stand-in of the sign-in service -----------------------------

using loopback::kCallbackFailurePage;
using loopback::kCallbackSuccessPage;
using testing_support::ScratchDir;
using testing_support::Standin;
using namespace std::chrono_literals;

/// A port that was free a moment ago.
std::uint16_t free_port() {
    // The address keeps port 0, which asks the system to choose a free port. getsockname() then
    // reads back which one it chose, and closing the socket releases it for the listener under
    // test.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    // The socket address holds the port in network byte order, so it has to be converted before it
    // goes into a URL.
    return ntohs(address.sin_port);
}

/// Whether the port can be bound right now (nobody listens on it).
bool port_is_free(std::uint16_t port) {
    // bind() returns an error or nothing, so "no value" means the port was available. The probe
    // gives the port up when it goes out of scope, which the failure table relies on: the next row
    // binds the same port again.
    loopback::CallbackListener probe("");
    return !probe.bind(port).has_value();
}

/// The browser the desktop would start: it loads the address it is given and follows the sign-in
/// service's redirect back to the listener, on a thread of its own, as a real one does.
class TestBrowser {
public:
    // Follow loads the address, Ignore reports success but loads nothing, as when a user walks
    // away, and Refuse reports that no browser could be started.
    enum class Mode { Follow, Ignore, Refuse };
    Mode mode = Mode::Follow;

    // A std::thread that is still joinable when destroyed ends the program. The load threads also
    // use this object's members, so they must finish first.
    ~TestBrowser() {
        for (auto& load : loads_) load.join();
    }

    // The returned function keeps a pointer to this object, so the browser has to outlive the
    // sign-in. The address is recorded before the mode is looked at, which is why opened() also
    // lists an address that was refused.
    OpenInBrowser opener() {
        return [this](const std::string& url) -> std::optional<std::string> {
            std::lock_guard lock(mutex_);
            opened_.push_back(url);
            if (mode == Mode::Refuse) return "failed to open " + url + ": no program to open it with";
            // Loading happens on another thread so that the opener returns at once. The sign-in
            // can then go on to receive the callback that this very load leads to.
            if (mode == Mode::Follow) loads_.emplace_back([this, url] { load(url); });
            return std::nullopt;
        };
    }
    std::vector<std::string> opened() {
        std::lock_guard lock(mutex_);
        return opened_;
    }
    /// The page the browser ended on (call after the sign-in has ended).
    std::optional<HttpResponse> page() {
        // The join must happen without holding the mutex, because load() takes it to store its
        // page and would otherwise never finish. Clearing the list afterwards keeps the destructor
        // from joining the same threads a second time.
        for (auto& load : loads_) load.join();
        loads_.clear();
        return page_;
    }

private:
    // The request runs outside the lock, since it follows the whole redirect chain back to the
    // listener. If it fails, page_ stays empty and the tests see that no page was reached.
    void load(const std::string& url) {
        auto client = HttpClient::build({});
        if (!client) return;
        auto answer = client->send(HttpRequest::get(url));
        std::lock_guard lock(mutex_);
        if (answer) page_ = *answer;
    }
    std::mutex mutex_;
    std::vector<std::string> opened_;
    std::vector<std::thread> loads_;
    std::optional<HttpResponse> page_;
};

// The file is read as raw bytes so that two readings can be compared exactly. A file that cannot
// be opened gives an empty string.
std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The order of the members matters. The settings take their origin from standin, so it must exist
// first. The browser comes last and is destroyed first, which joins its loads while the service is
// still running.
struct BrowserSignIn : ::testing::Test {
    Standin standin;
    ScratchDir dir;
    std::uint16_t port = free_port();
    CloudSettings settings = CloudSettings::with_origins("http://127.0.0.1:9/api", standin.origin(), "zm_test");
    BrowserLoginOptions options;
    TestBrowser browser;

    void SetUp() override {
        // The listener's port and the redirect address must agree, or the browser would be sent
        // back to a port where nobody listens. with_origins() fills in a fixed default port, so it
        // is replaced here with the free one.
        settings.loopback_redirect_uri = "http://127.0.0.1:" + std::to_string(port) + "/callback";
        options.port = port;
        options.limits.deadline = 20s;
        options.limits.read_timeout = 300ms;
    }
    std::string folder() const { return dir.path.string(); }
    Result<CachedProfile> sign_in() { return login_with_browser(folder(), browser.opener(), settings, options); }
    /// A sign-in from before, which a failed attempt must leave as it was.
    std::string seed_session() {
        Session old;
        old.access_token = "old-access";
        old.refresh_token = "old-refresh";
        old.expires_at = 1234;
        old.scope = "openid";
        EXPECT_TRUE(save_session(folder(), old, CachedProfile{"u-old", std::nullopt, std::nullopt, std::nullopt}).ok());
        return file_text(session_file_path(folder()));
    }
    /// The discovery document with this authorisation endpoint in place of the stand-in's.
    void discover_authorization_at(const std::string& endpoint) {
        // Only the authorisation endpoint changes. The issuer and the other endpoints still point
        // at the local service, so an attempt that fails does so because of this one address.
        standin.set("/.well-known/openid-configuration",
                    {{"body",
                      {{"issuer", standin.origin()},
                       {"authorization_endpoint", endpoint},
                       {"token_endpoint", standin.origin() + "/token"},
                       {"userinfo_endpoint", standin.origin() + "/userinfo"}}}});
    }
};

TEST_F(BrowserSignIn, StoresTheSessionAndProfileAndShowsTheSuccessPage) {
    // The clock is read on both sides of the sign-in, because the exact second at which the expiry
    // was worked out is not known.
    const std::int64_t before = unix_now_secs();
    auto profile = sign_in();
    const std::int64_t after = unix_now_secs();
    ASSERT_TRUE(profile.ok()) << profile.error().display();
    EXPECT_EQ(*profile, (CachedProfile{"u-1001", "测试用户", "tester@example.com", std::nullopt}));
    EXPECT_EQ(load_profile(folder()), *profile);

    const auto session = load_session(folder());
    ASSERT_TRUE(session.has_value());
    EXPECT_FALSE(session->access_token.empty());
    EXPECT_TRUE(session->refresh_token.has_value());
    EXPECT_TRUE(session->id_token.has_value());
    // The token lasts 3600 seconds and is counted as expired 60 seconds early. With a clock at
    // 1000 before and 1002 after, the stored expiry must lie between 4540 and 4542.
    EXPECT_GE(session->expires_at, before + 3600 - 60);
    EXPECT_LE(session->expires_at, after + 3600 - 60);
    EXPECT_EQ(session->scope, "openid profile email offline_access");
    EXPECT_EQ(session->center_session_id, std::nullopt);

    const auto page = browser.page();
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->body, kCallbackSuccessPage);

    // The token request: its fields in order, the code from the callback, and the verifier whose
    // challenge went out with the authorisation request.
    const auto authorize = standin.requests_to("/authorize");
    const auto token = standin.requests_to("/token");
    ASSERT_EQ(authorize.size(), 1u);
    ASSERT_EQ(token.size(), 1u);
    const std::string body = token[0]["body"];
    const std::string redirect = "http%3A%2F%2F127.0.0.1%3A" + std::to_string(port) + "%2Fcallback";
    // The browser's final address is the callback, so the code is the text between "code=" and
    // "&state"; the 5 is the length of "code=". Taking it from there proves that the token request
    // used the code that the callback delivered.
    const std::string code = page->url.substr(page->url.find("code=") + 5, page->url.find("&state") - page->url.find("code=") - 5);
    const std::string prefix = "grant_type=authorization_code&code=" + code + "&redirect_uri=" + redirect +
                               "&client_id=zm_test&code_verifier=";
    ASSERT_EQ(body.substr(0, prefix.size()), prefix);
    // The verifier is random for each attempt and cannot be written into the test. It is the last
    // field of the body, so whatever follows the checked prefix is the verifier.
    const std::string verifier = body.substr(prefix.size());
    const std::string query = authorize[0]["query"];
    // Hashing the received verifier again must give the challenge that was sent earlier. This ties
    // the two requests to the same attempt, as the service itself would check.
    EXPECT_NE(query.find("&code_challenge=" + pkce_challenge(verifier) + "&code_challenge_method=S256"), std::string::npos)
        << query;
    EXPECT_EQ(standin.requests_to("/userinfo")[0]["headers"]["authorization"], "Bearer " + session->access_token);
    EXPECT_TRUE(port_is_free(port));
}

TEST_F(BrowserSignIn, WithoutALifetimeTheTokenCountsForTenMinutesLessTheMargin) {
    // With no usable lifetime in the token answer, 600 seconds are assumed. Less the margin of 60,
    // that leaves the 540 checked below.
    standin.options({{"expires_in", nullptr}});
    const std::int64_t before = unix_now_secs();
    ASSERT_TRUE(sign_in().ok());
    const std::int64_t after = unix_now_secs();
    const auto session = load_session(folder());
    ASSERT_TRUE(session.has_value());
    EXPECT_GE(session->expires_at, before + 540);
    EXPECT_LE(session->expires_at, after + 540);
}

// The profile is not needed for signing in. When its request fails, the tokens are still saved,
// along with a profile whose id is an empty string and whose other fields are unset, and the same
// profile is returned.
TEST_F(BrowserSignIn, AFailingUserinfoStillSignsInWithAnEmptyProfile) {
    standin.set("/userinfo", {{"status", 500}, {"body", "down"}});
    auto profile = sign_in();
    ASSERT_TRUE(profile.ok()) << profile.error().display();
    const CachedProfile empty{"", std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(*profile, empty);
    EXPECT_EQ(load_profile(folder()), empty);
    EXPECT_TRUE(load_session(folder()).has_value());
}

// Besides the error text, each case states how far the attempt got: whether the browser was opened
// and whether a token was requested.
struct FailureCase {
    const char* what;
    const char* path;           // the stand-in path whose answer changes, or null
    nlohmann::json switches;    // its switches, or service options when `path` is null
    std::string display;        // the sign-in's error text
    bool browser_opened;
    bool token_requested;
    std::string_view page;      // what the browser ends on, when it reaches the listener
};

TEST_F(BrowserSignIn, FailuresLeaveThePreviousSessionAsItWas) {
    const std::string callback = settings.loopback_redirect_uri;
    // The page depends on the callback alone. A denial, a wrong state or a provider error gives
    // the failure page and no token request. Once the callback is accepted the success page is
    // shown, even if the token request fails afterwards. For an empty access token the text is the
    // description if there is one, then the error code, then a fixed message.
    const FailureCase cases[] = {
        {"access denied", nullptr, {{"authorize", "deny"}}, "用户取消了操作", true, false, kCallbackFailurePage},
        {"a tampered state", nullptr, {{"authorize", "tamper_state"}}, "网络请求失败：登录状态校验失败，已中止", true,
         false, kCallbackFailurePage},
        {"another provider error", "/authorize",
         {{"status", 302}, {"headers", {{"Location", callback + "?error=server_error&state=x"}}}},
         "网络请求失败：账号中心返回错误：server_error", true, false, kCallbackFailurePage},
        {"an empty access token with a description", nullptr,
         {{"token_extra", {{"access_token", ""}, {"error", "x"}, {"error_description", "账号已停用"}}}},
         "网络请求失败：账号已停用", true, true, kCallbackSuccessPage},
        {"an empty access token with an error", nullptr,
         {{"token_extra", {{"access_token", ""}, {"error", "temporarily_unavailable"}}}},
         "网络请求失败：temporarily_unavailable", true, true, kCallbackSuccessPage},
        {"an empty access token alone", nullptr, {{"token_extra", {{"access_token", ""}}}}, "网络请求失败：换取令牌失败",
         true, true, kCallbackSuccessPage},
        {"a refused token request", "/token", {{"status", 500}, {"body", "secret stack"}}, "服务端返回 500", true, true,
         kCallbackSuccessPage},
        {"an unreadable token answer", "/token", {{"malformed", true}}, "网络请求失败：error decoding response body",
         true, true, kCallbackSuccessPage},
        {"a failing discovery", "/.well-known/openid-configuration", {{"status", 503}}, "服务端返回 503", false, false,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets its own service, so switches and logged requests from earlier rows cannot
        // affect its counts.
        Standin service;
        settings = CloudSettings::with_origins("http://127.0.0.1:9/api", service.origin(), "zm_test");
        // with_origins() has just put the default redirect address back, so the fixture's own has
        // to be set again.
        settings.loopback_redirect_uri = callback;
        if (c.path) service.set(c.path, c.switches);
        else service.options(c.switches);
        // An earlier session is saved anew for each row, so the comparison at the end judges this
        // row's attempt alone.
        const std::string kept = seed_session();
        TestBrowser each;
        auto result = login_with_browser(folder(), each.opener(), settings, options);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().display(), c.display);
        EXPECT_EQ(each.opened().size(), c.browser_opened ? 1u : 0u);
        EXPECT_EQ(service.requests_to("/token").size(), c.token_requested ? 1u : 0u);
        if (c.browser_opened) {
            const auto page = each.page();
            ASSERT_TRUE(page.has_value());
            EXPECT_EQ(page->body, c.page);
        }
        // The whole file is compared, not single fields, so a rewrite that changed anything in it
        // would be noticed too.
        EXPECT_EQ(file_text(session_file_path(folder())), kept);
        EXPECT_TRUE(port_is_free(port));
    }
}

TEST_F(BrowserSignIn, APortInUseFailsAtOnceWithoutOpeningTheBrowser) {
    loopback::CallbackListener squatter("");
    // No value means that this bind succeeded and the port is now taken for as long as squatter
    // lives.
    ASSERT_FALSE(squatter.bind(port).has_value());
    auto result = sign_in();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().display(),
              "网络请求失败：无法监听登录回调端口 " + std::to_string(port) + "：Address already in use");
    EXPECT_TRUE(browser.opened().empty());
    // The port is claimed before the user is involved. With it taken, no browser opens and the
    // authorisation endpoint is never asked.
    EXPECT_TRUE(standin.requests_to("/authorize").empty());
}

TEST_F(BrowserSignIn, ABrowserThatCannotOpenFreesThePortAtOnce) {
    browser.mode = TestBrowser::Mode::Refuse;
    auto result = sign_in();
    ASSERT_FALSE(result.ok());
    // The error quotes the address, which holds random values for each attempt. The expected text
    // is therefore built from the recorded address, and the size has to be checked before it is
    // read.
    ASSERT_EQ(browser.opened().size(), 1u);
    EXPECT_EQ(result.error().display(),
              "网络请求失败：无法打开浏览器：failed to open " + browser.opened()[0] + ": no program to open it with");
    EXPECT_TRUE(port_is_free(port));  // a second attempt can start right away
}

TEST_F(BrowserSignIn, AFailingRandomSourceEndsTheAttemptBeforeAnythingOpens) {
    // A source that reports failure must end the attempt. Going on would mean a state and a
    // verifier made from bytes that were never filled in.
    options.random = [](unsigned char*, std::size_t) { return false; };
    auto result = sign_in();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().display(), "网络请求失败：无法生成安全随机数");
    EXPECT_TRUE(browser.opened().empty());
    EXPECT_TRUE(port_is_free(port));
}

TEST_F(BrowserSignIn, NobodyCompletingItEndsAtTheDeadline) {
    browser.mode = TestBrowser::Mode::Ignore;
    // The deadline is cut from 20 seconds to one, because this test always waits it out in full.
    options.limits.deadline = 1s;
    auto result = sign_in();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().display(), "等待超时");
    EXPECT_EQ(browser.opened().size(), 1u);
    // No earlier session was saved in this test, so the file's absence shows that a timed-out
    // attempt writes nothing.
    EXPECT_FALSE(std::filesystem::exists(session_file_path(folder())));
}

TEST_F(BrowserSignIn, AnEndpointWithAQueryGetsASecondQuestionMark) {
    discover_authorization_at(standin.origin() + "/authorize?tenant=a");
    // Only the address handed to the browser is of interest here, so nothing loads it and the
    // attempt ends at its short deadline.
    browser.mode = TestBrowser::Mode::Ignore;
    options.limits.deadline = 1s;
    EXPECT_EQ(sign_in().error().display(), "等待超时");
    ASSERT_EQ(browser.opened().size(), 1u);
    EXPECT_EQ(browser.opened()[0].rfind(standin.origin() + "/authorize?tenant=a?response_type=code&client_id=zm_test&", 0), 0u)
        << browser.opened()[0];
}

TEST_F(BrowserSignIn, NeverSendsTheBrowserToAnAddressThatIsNotHttps) {
    // The endpoint comes from the discovery document, so it is checked before the desktop is asked
    // to open it. Other schemes could start a program or open a local file. Plain HTTP is refused
    // for this host, although the other tests sign in over HTTP at 127.0.0.1.
    for (const std::string endpoint : {"file:///etc/passwd", "http://sso.example/authorize", "javascript:alert(1)",
                                       "zuvra-markdown://authorize", "not an address"}) {
        SCOPED_TRACE(endpoint);
        discover_authorization_at(endpoint);
        auto result = sign_in();
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().display(), "网络请求失败：授权地址不可用：" + endpoint);
    }
    // One browser serves all the rows, so a single check after the loop covers every endpoint.
    EXPECT_TRUE(browser.opened().empty());
}

}  // namespace

namespace {

TEST(CloudLoginCommand, WithoutADesktopNothingIsOpened) {
    // A null desktop is a case the command has to handle: it returns the same kind of error as a
    // browser that will not open, with its own reason at the end.
    auto answer = cloud::cloud_login(nullptr);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().display(), "网络请求失败：无法打开浏览器：no desktop to open it on");
}

}  // namespace
