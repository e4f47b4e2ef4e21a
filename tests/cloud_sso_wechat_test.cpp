#include "cloud/sso/credential_sign_in.hpp"
#include "cloud/sso/wechat_sign_in.hpp"

#include "cloud_standin.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace cloud;
using testing_support::ScratchDir;
using testing_support::Standin;

constexpr const char* kClientId = "zt_ssoClient";
constexpr const char* kStatus = "/api/sso/v1/wechat/status";
constexpr const char* kExchange = "/api/sso/v1/token/exchange";

struct Wechat : ::testing::Test {
    Standin standin;
    ScratchDir dir;
    std::string folder = dir.path.string();
    CloudSettings settings = CloudSettings::with_origins(standin.origin() + "/api", standin.origin(), kClientId);

    Wechat() { standin.options({{"client_id", kClientId}}); }

    // Folds success and failure into one text, so a test compares either the relayed JSON or the
    // shown message. Each call stands for one poll by the page.
    std::string poll(const std::string& state, WechatStatusOptions options = {}) {
        auto answer = wechat_status(folder, state, settings, options);
        return answer ? answer->dump() : answer.error().display();
    }
    /// A service session the stand-in knows, for status answers the tests write themselves.
    std::string known_session() {
        // Signs in using a folder of its own, so `folder` stays without a session and tests can
        // still check that nothing was stored there.
        ScratchDir other;
        EXPECT_TRUE(sign_in_with_credentials(other.path.string(), CredentialKind::Password, "tester@example.com",
                                             "correct horse", settings)
                        .ok());
        return *load_session(other.path.string())->center_session_id;
    }
};

TEST_F(Wechat, AnAttemptGoesFromPendingThroughScannedToASignedInUser) {
    auto qr = wechat_qr(settings);
    ASSERT_TRUE(qr.ok()) << qr.error().display();
    std::vector<std::string> names;
    // Collected in iteration order, so the comparison requires exactly these four members, sorted
    // by name.
    for (const auto& [name, value] : qr->items()) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"login_url", "qr_content", "qrcode_url", "state"}));
    EXPECT_EQ(standin.requests_to("/api/sso/v1/wechat/qr")[0]["body"], std::string("client_id=") + kClientId);

    const std::string state = (*qr)["state"];
    EXPECT_EQ(poll(state), R"({"status":"pending"})");
    EXPECT_EQ(poll(state), R"({"status":"scanned"})");
    EXPECT_FALSE(load_session(folder)) << "nothing is stored before the scan is confirmed";
    const std::string done = poll(state);
    EXPECT_EQ(done, R"({"status":"success","user":{"email":"wx@example.com","name":"微信用户",)"
                    R"("picture":"https://img.example/a.png","sub":"u-3003"}})");
    EXPECT_EQ(done.find("session_id"), std::string::npos) << "the service session never reaches the page";
    EXPECT_EQ(done.find("wxc-"), std::string::npos) << "nor the one-time code";

    auto polls = standin.requests_to(kStatus);
    ASSERT_EQ(polls.size(), 3u);
    EXPECT_EQ(polls[0]["query"], "state=" + state + "&client_id=" + kClientId);
    EXPECT_EQ(polls[0]["headers"]["accept"], "application/json");
    auto exchange = standin.requests_to(kExchange);
    ASSERT_EQ(exchange.size(), 1u);
    EXPECT_TRUE(exchange[0]["body"].get<std::string>().starts_with(std::string("client_id=") + kClientId + "&code=wxc-"));

    auto stored = load_session(folder);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->center_session_id->starts_with("sid-"));
    // The stored profile must match the user shown to the page, including email and picture.
    EXPECT_EQ(*load_profile(folder), (CachedProfile{"u-3003", "微信用户", "wx@example.com", "https://img.example/a.png"}));
}

TEST_F(Wechat, TheStateTravelsPercentEncodedAndARefusalIsNotRetried) {
    // The space becomes %20, "/" becomes %2F and "&" becomes %26; a bare "&" would end the state
    // value early.
    EXPECT_EQ(poll("a b/c&d"), "网络请求失败：二维码已失效");
    auto polls = standin.requests_to(kStatus);
    ASSERT_EQ(polls.size(), 1u);
    EXPECT_EQ(polls[0]["query"], std::string("state=a%20b%2Fc%26d&client_id=") + kClientId);
    standin.set(kStatus, {{"status", 404}, {"body", ""}});
    EXPECT_EQ(poll("s"), "网络请求失败：服务端返回 404");
    standin.set(kStatus, {{"status", 200}, {"body", "nope"}});
    const std::string unreadable = poll("s");
    EXPECT_TRUE(unreadable.starts_with("网络请求失败：响应不是合法 JSON：")) << unreadable;
    // Three polls made three requests: an answer with an error status or an unreadable body still
    // counts as an answer and is not asked for again.
    EXPECT_EQ(standin.requests_to(kStatus).size(), 3u);
}

TEST_F(Wechat, ADroppedConnectionIsRetriedOnceAfterAPause) {
    auto qr = wechat_qr(settings);
    const std::string state = (*qr)["state"];
    WechatStatusOptions options;
    options.retry_pause = std::chrono::milliseconds(300);

    // Drops one request and then answers normally. The dropped one is logged but does not advance
    // the attempt, so the retry still sees pending.
    standin.set(kStatus, {{"drop", true}, {"times", 1}});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(poll(state, options), R"({"status":"pending"})");
    EXPECT_GE(std::chrono::steady_clock::now() - start, options.retry_pause) << "the retry waits its pause";
    EXPECT_EQ(standin.requests_to(kStatus).size(), 2u);

    // Three drops are more than one poll can use up, so both of its attempts fail. Together with
    // the two requests before, that makes four.
    standin.set(kStatus, {{"drop", true}, {"times", 3}});
    const std::string failed = poll(state, options);
    EXPECT_TRUE(failed.starts_with("网络请求失败：error sending request for url (" + settings.sso_api_base))
        << failed;
    EXPECT_EQ(standin.requests_to(kStatus).size(), 4u) << "no third attempt";
}

TEST_F(Wechat, OnlyExactlySuccessSignsIn) {
    const std::string sid = known_session();
    const struct {
        const char* name;
        std::string body;
        std::string relayed;  // the answer's JSON text, or the failure's display text
        // Whether `folder` holds a session after the row. Nothing removes a stored session between
        // rows, so the row that signs in has to stay last.
        bool signed_in;
    } cases[] = {
        {"capitals", R"({"status": "SUCCESS", "session_id": "x", "code": "c"})", R"({"status":"SUCCESS"})", false},
        {"no status", R"({"b": 1, "a": 2})", "{}", false},
        {"not an object", R"([{"b": 1, "a": 2}])", R"([{"a":2,"b":1}])", false},
        {"status of another type", R"({"status": true})", R"({"status":true})", false},
        {"no service session", R"({"status": "success", "code": "c"})", "网络请求失败：登录响应缺少 session_id", false},
        {"no code", R"({"status": "success", "session_id": ")" + sid + R"(", "user_id": "u-7"})",
         R"({"status":"success","user":{"email":null,"name":null,"picture":null,"sub":"u-7"}})", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standin.set(kStatus, {{"status", 200}, {"body", c.body}});
        // Without an exact "success", an object is cut down to its status, which keeps session_id
        // and code from the page; other JSON is relayed whole.
        EXPECT_EQ(poll("s"), c.relayed);
        EXPECT_EQ(load_session(folder).has_value(), c.signed_in);
    }
    auto exchange = standin.requests_to(kExchange);
    // Two rows say "success", and each asks the exchange, even the one that then fails for lack of
    // a service session. Index 1 is the row without a code, sent as an empty value.
    ASSERT_EQ(exchange.size(), 2u) << "the exchange is asked even without a code";
    EXPECT_EQ(exchange[1]["body"], std::string("client_id=") + kClientId + "&code=");
}

TEST_F(Wechat, TheExchangeAddsDetailsOnlyWhenItAnswersAnObject) {
    const std::string sid = known_session();
    standin.set(kStatus, {{"body", {{"status", "success"}, {"session_id", sid}, {"code", "c"}, {"user_id", "u-s"},
                                    {"display_name", "状态"}}}});
    // An array is not an object, so the user fields of the status answer are used.
    standin.set(kExchange, {{"body", "[1]"}, {"status", 200}});
    EXPECT_EQ(poll("s"), R"({"status":"success","user":{"email":null,"name":"状态","picture":null,"sub":"u-s"}})");
    // Once the exchange answers with an object, its members win even when unusable: the number 5
    // gives a null name, not the one from the status answer.
    standin.set(kExchange, {{"body", {{"user_id", "u-x"}, {"email", "x@e"}, {"display_name", 5}}}});
    EXPECT_EQ(poll("s"), R"({"status":"success","user":{"email":"x@e","name":null,"picture":null,"sub":"u-x"}})");
    standin.set(kExchange, {{"drop", true}});
    EXPECT_EQ(poll("s"), R"({"status":"success","user":{"email":null,"name":"状态","picture":null,"sub":"u-s"}})")
        << "a failed exchange is dropped";
}

}  // namespace
