#include "cloud/sso/credential_sign_in.hpp"
#include "cloud/sso/silent_authorization.hpp"
#include "cloud/sso/sso_requests.hpp"

#include "cloud_standin.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace {

using namespace cloud;
using testing_support::ScratchDir;
using testing_support::Standin;

// Compared literally inside form bodies and queries, so it may hold only characters that
// percent-encoding leaves alone.
constexpr const char* kClientId = "zt_ssoClient";
constexpr const char* kPasswordPath = "/api/sso/v1/login/password";

// Gives each byte the value 7, so separate new_pkce calls return the same state, nonce and
// verifier. Returning true reports that the bytes were filled.
bool fixed_fill(unsigned char* out, std::size_t count) {
    std::memset(out, 7, count);
    return true;
}

// A file that cannot be opened reads as an empty string, so comparing two readings proves
// something only if a session was stored first.
std::string file_text(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct SignIn : ::testing::Test {
    // Members are initialised in declaration order: settings reads standin.origin() and folder
    // reads dir, so those two have to come first.
    Standin standin;
    ScratchDir dir;
    std::string folder = dir.path.string();
    // The login and code endpoints live under /api, while /authorize and /token sit directly on
    // the origin; the logged paths show the difference.
    CloudSettings settings = CloudSettings::with_origins(standin.origin() + "/api", standin.origin(), kClientId);
    SilentAuthorizationOptions fixed{fixed_fill};
    // The state a sign-in using `fixed` will send, worked out beforehand so that tests can write a
    // matching redirect.
    std::string state = new_pkce(fixed_fill)->state;

    // Runs before the constructor of a derived fixture, so the client id is already set when
    // Silent signs in.
    SignIn() { standin.options({{"client_id", kClientId}}); }

    Result<json> password(const std::string& account, const std::string& secret) {
        return sign_in_with_credentials(folder, CredentialKind::Password, account, secret, settings, fixed);
    }
    // Success becomes a marker text, so an unexpected sign-in shows up as a failed comparison and
    // error() is not called on a success.
    std::string error_of(const Result<json>& answer) { return answer ? "<signed in>" : answer.error().display(); }
    std::string session_text() { return file_text(session_file_path(folder)); }
    /// A session stored before the attempt, which a failed attempt must leave as it was.
    void signed_in_before() {
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE(save_session(folder, Session{"at-old", "rt-old", std::nullopt, 1, "s", "sid-old"},
                                 CachedProfile{"old", std::nullopt, std::nullopt, std::nullopt})
                        .ok());
    }
};

TEST_F(SignIn, PasswordSignsInThroughTheServiceSessionAndStoresIt) {
    // The clock is read on both sides of the call, so the expiry check holds even when a second
    // passes in between.
    const auto before = unix_now_secs();
    auto answer = password("tester@example.com", "correct horse");
    const auto after = unix_now_secs();
    ASSERT_TRUE(answer.ok()) << answer.error().display();
    // Comparing the dumped text also fixes the member order and requires a missing picture to be
    // written as null.
    EXPECT_EQ(answer->dump(), R"({"sub":"u-1001","name":"测试用户","email":"tester@example.com","picture":null})");

    auto form = standin.requests_to(kPasswordPath);
    ASSERT_EQ(form.size(), 1u);
    // Form encoding turns "@" into %40 and a space into "+", whereas the /authorize query below
    // writes spaces as %20.
    EXPECT_EQ(form[0]["body"], std::string("client_id=") + kClientId +
                                   "&account=tester%40example.com&password=correct+horse&remember=true");

    auto authorize = standin.requests_to("/authorize");
    ASSERT_EQ(authorize.size(), 1u);
    // A second call with the same bytes repeats the values the sign-in used, so the whole query
    // can be predicted.
    const auto pkce = *new_pkce(fixed_fill);
    EXPECT_EQ(authorize[0]["query"], std::string("response_type=code&client_id=") + kClientId +
                                         "&redirect_uri=http%3A%2F%2F127.0.0.1%3A17580%2Fcallback"
                                         "&scope=openid%20profile%20email%20offline_access&state=" + pkce.state +
                                         "&nonce=" + pkce.nonce + "&prompt=none&code_challenge=" +
                                         pkce.code_challenge + "&code_challenge_method=S256");
    // The service session travels as a cookie; the part after "zuvra_sid=" must be the id that
    // ends up in the stored session.
    const std::string cookie = authorize[0]["headers"]["cookie"];
    EXPECT_TRUE(cookie.starts_with("zuvra_sid=sid-")) << cookie;
    EXPECT_FALSE(authorize[0]["headers"].contains("user-agent")) << "its own client names no agent";

    auto token = standin.requests_to("/token");
    ASSERT_EQ(token.size(), 1u);
    const std::string body = token[0]["body"];
    EXPECT_TRUE(body.starts_with("grant_type=authorization_code&code=code-")) << body;
    EXPECT_TRUE(body.ends_with("&redirect_uri=http%3A%2F%2F127.0.0.1%3A17580%2Fcallback&client_id=" +
                               std::string(kClientId) + "&code_verifier=" + pkce.code_verifier))
        << body;
    // The empty default lets a request without an accept header pass as well.
    EXPECT_NE(token[0]["headers"].value("accept", ""), "application/json");

    auto stored = load_session(folder);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->center_session_id, cookie.substr(std::strlen("zuvra_sid=")));
    EXPECT_TRUE(stored->access_token.starts_with("at-"));
    EXPECT_TRUE(stored->refresh_token && stored->id_token);
    // The stored expiry lies 60 seconds before the real one: a lifetime of 3600 seconds gives now
    // + 3540. Using before and after as bounds allows for the time the call took.
    EXPECT_GE(stored->expires_at, before + 3540);
    EXPECT_LE(stored->expires_at, after + 3540);
    EXPECT_EQ(stored->scope, "openid profile email offline_access");
    EXPECT_EQ(load_profile(folder)->sub, "u-1001");
}

TEST_F(SignIn, RefusalsShowTheServiceWordsAndLeaveTheStoredSession) {
    // Must come before the first reading of the file; otherwise there would be no stored session
    // for the refusals to leave alone.
    signed_in_before();
    const std::string kept = session_text();
    EXPECT_EQ(error_of(password("tester@example.com", "wrong")), "网络请求失败：账号或密码错误");
    EXPECT_EQ(error_of(password("", "")), "网络请求失败：账号或密码错误") << "empty values are still sent";
    EXPECT_EQ(error_of(password("guarded", "pw")), "网络请求失败：该账号开启了两步验证，请改用「验证码登录」");
    // Covers the three attempts above: wrong password, empty values and second factor each end at
    // the login answer.
    EXPECT_TRUE(standin.requests_to("/authorize").empty()) << "a second factor stops before any authorisation";
    EXPECT_EQ(session_text(), kept);
    // Index 1 is the second attempt, the one with empty values; both names are still present in
    // the form.
    EXPECT_EQ(standin.requests_to(kPasswordPath)[1]["body"], std::string("client_id=") + kClientId +
                                                                 "&account=&password=&remember=true");
}

TEST_F(SignIn, OnlyTheValueTrueAsksForTheSecondFactor) {
    // Raw JSON spellings that resemble true without being the boolean: false, a quoted "true", the
    // number 1 and null.
    for (const char* totp : {"false", "\"true\"", "1", "null"}) {
        // The body is given as text so that the spliced value reaches the parser exactly as
        // spelled.
        standin.set(kPasswordPath, {{"body", std::string(R"({"session_id": "sid-x", "user_id": 42, "display_name": "",
                                                           "totp_required": )") + totp + "}"},
                                    {"status", 200}});
        // The stand-in does not know sid-x, so let the silent request through as for a known one.
        standin.set("/authorize", {{"clear", true}});
        // A failure here has to come from the silent step, where an unknown session id gets
        // login_required. The two-step message would mean the value had been taken for true.
        auto answer = password("a", "b");
        if (!answer) {
            EXPECT_EQ(answer.error().display(), "网络请求失败：账号中心拒绝静默授权：login_required") << totp;
        }
    }
    // A known service session: the answer's user fields decide the profile.
    standin.set(kPasswordPath, {{"clear", true}});
    auto known = password("tester@example.com", "correct horse");
    ASSERT_TRUE(known.ok());
    const std::string sid = *load_session(folder)->center_session_id;
    standin.set(kPasswordPath, {{"body", R"({"session_id": ")" + sid + R"(", "user_id": 42, "display_name": "",
                                            "email": "e@x", "totp_required": "true"})"},
                                {"status", 200}});
    auto answer = password("a", "b");
    ASSERT_TRUE(answer.ok()) << answer.error().display();
    // The number 42 is not a string, so sub becomes empty; an empty display name becomes null; the
    // quoted "true" asks for nothing.
    EXPECT_EQ(answer->dump(), R"({"sub":"","name":null,"email":"e@x","picture":null})");
}

TEST_F(SignIn, CodesAreRequestedAndUsedForEMailAndSms) {
    auto sent = request_code(CodeChannel::Email, "new@example.com", "login", settings);
    ASSERT_TRUE(sent.ok()) << sent.error().display();
    EXPECT_EQ(sent->dump(), R"({"channel":"email","cooldown":60,"sent":true})") << "members in name order";
    EXPECT_EQ(standin.requests_to("/api/sso/v1/email/code")[0]["body"],
              std::string("client_id=") + kClientId + "&email=new%40example.com&purpose=login");

    // The wrong code is tried first, which makes the accepted attempt index 1 in the log below.
    // The refusal does not use up the code.
    auto wrong = sign_in_with_credentials(folder, CredentialKind::EmailCode, "new@example.com", "000000", settings, fixed);
    EXPECT_EQ(error_of(wrong), "网络请求失败：验证码错误");
    auto mail = sign_in_with_credentials(folder, CredentialKind::EmailCode, "new@example.com", "246810", settings, fixed);
    ASSERT_TRUE(mail.ok()) << mail.error().display();
    EXPECT_EQ((*mail)["email"], "new@example.com");
    EXPECT_EQ(standin.requests_to("/api/sso/v1/login/code")[1]["body"],
              std::string("client_id=") + kClientId + "&email=new%40example.com&code=246810&remember=true");

    // The leading space is deliberate input: it is form-encoded as "+", so "phone=+138..." in the
    // body stands for a space, not a plus sign.
    ASSERT_TRUE(request_code(CodeChannel::Sms, " 13800138000", "login", settings).ok());
    EXPECT_EQ(standin.requests_to("/api/sso/v1/sms/code")[0]["body"],
              std::string("client_id=") + kClientId + "&phone=+13800138000&purpose=login")
        << "sent as typed";
    auto sms = sign_in_with_credentials(folder, CredentialKind::SmsCode, " 13800138000", "246810", settings, fixed);
    ASSERT_TRUE(sms.ok()) << sms.error().display();
    EXPECT_EQ((*sms)["sub"], "u- 13800138000");
    EXPECT_EQ(standin.requests_to("/api/sso/v1/login/sms")[0]["body"],
              std::string("client_id=") + kClientId + "&phone=+13800138000&code=246810&remember=true");
}

TEST_F(SignIn, ExpiredCodesAndTooManyRequests) {
    // With a lifetime of -1 second a code has already expired when it is issued, so no waiting is
    // needed.
    standin.options({{"sso_code_ttl_s", -1}});
    ASSERT_TRUE(request_code(CodeChannel::Sms, "13900000000", "login", settings).ok());
    EXPECT_EQ(error_of(sign_in_with_credentials(folder, CredentialKind::SmsCode, "13900000000", "246810", settings, fixed)),
              "网络请求失败：验证码已过期，请重新获取");
    // Asking again for the same number is answered with 429. That answer brings no description, so
    // the standard text with the status is shown; the next case adds one and expects it instead.
    auto again = request_code(CodeChannel::Sms, "13900000000", "login", settings);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().display(), "网络请求失败：服务端返回 429");
    standin.set("/api/sso/v1/email/code", {{"status", 429}, {"body", {{"error_description", "发送过于频繁"}}}});
    EXPECT_EQ(request_code(CodeChannel::Email, "a@b.c", "login", settings).error().display(),
              "网络请求失败：发送过于频繁");
    standin.set("/api/sso/v1/email/code", {{"status", 200}, {"body", "ok"}});
    // Only the start is compared, because parser details follow the colon.
    EXPECT_TRUE(request_code(CodeChannel::Email, "a@b.c", "login", settings).error().display().starts_with(
        "网络请求失败：响应不是合法 JSON："));
    // An answer that is valid JSON but not an object is passed on too, with object members sorted
    // by name: {"b":1,"a":2} becomes {"a":2,"b":1}.
    standin.set("/api/sso/v1/email/code", {{"status", 200}, {"body", "[3, {\"b\": 1, \"a\": 2}]"}});
    EXPECT_EQ(request_code(CodeChannel::Email, "a@b.c", "other", settings)->dump(), R"([3,{"a":2,"b":1}])");
}

TEST_F(SignIn, CodeSignInsIgnoreTheSecondFactorMember) {
    ASSERT_TRUE(password("tester@example.com", "correct horse").ok());
    const std::string sid = *load_session(folder)->center_session_id;
    standin.set("/api/sso/v1/login/sms", {{"body", {{"session_id", sid}, {"user_id", "u-9"}, {"totp_required", true}}}});
    auto answer = sign_in_with_credentials(folder, CredentialKind::SmsCode, "13800138000", "1", settings, fixed);
    ASSERT_TRUE(answer.ok()) << answer.error().display();
    EXPECT_EQ((*answer)["sub"], "u-9");
}

// --- the silent authorisation on its own ----------------------------------------------------------

struct Silent : SignIn {
    std::string sid;
    Silent() {
        // EXPECT rather than ASSERT, because ASSERT returns from the function and cannot be used
        // in a constructor.
        EXPECT_TRUE(password("tester@example.com", "correct horse").ok());
        sid = *load_session(folder)->center_session_id;
    }
    // The login answer handed to the silent step; it has no email, so the profile's email stays
    // unset.
    json reply() { return {{"session_id", sid}, {"user_id", "u-5"}, {"display_name", "五"}}; }
    Result<CachedProfile> complete(const json& r) { return complete_sso_login(folder, r, settings, fixed); }
    std::string failure(const json& r) {
        auto profile = complete(r);
        return profile ? "<signed in>" : profile.error().display();
    }
    // Replaces the answer of /authorize. The client reads code, state and error from the Location
    // text, so nothing has to listen at that address.
    void redirect(int status, const std::string& location) {
        standin.set("/authorize", {{"status", status}, {"body", ""}, {"headers", {{"Location", location}}}});
    }
};

TEST_F(Silent, RepliesWithoutAUsableServiceSessionFailBeforeAnyRequest) {
    // The constructor's sign-in is already logged, so the count is compared with this start value
    // instead of zero.
    const auto requests = standin.log().size();
    // Covers a wrong type for the reply, a missing id, a number, an empty id and one with a line
    // break. The id is sent in a Cookie header, where a line break would start another header.
    for (const json& r : {json(nullptr), json::array(), json::object(), json{{"session_id", 12345}},
                          json{{"session_id", ""}}, json{{"session_id", "sid\r\nX-Injected: 1"}}}) {
        EXPECT_EQ(failure(r), "网络请求失败：登录响应缺少 session_id") << r.dump();
    }
    EXPECT_EQ(standin.log().size(), requests);
}

TEST_F(Silent, AnswersThatAreNotAUsableRedirect) {
    // Overwrites the session saved by the constructor, so `kept` holds the old values that each
    // failing row must leave in place.
    signed_in_before();
    const std::string kept = session_text();
    const std::string cb = "http://127.0.0.1:17580/callback";
    // The rows fix which answers are read and in what order. Only 302, 303 and 307 count as
    // redirects here; 301 and 308 fail even with a good code and state. An error is reported
    // first, as the 307 row has no state and still shows it. A missing code comes next, since a
    // bare callback lacks both and reports the code. The state is compared last, and when it
    // appears twice the last value decides.
    const struct {
        const char* name;
        nlohmann::json switches;
        // The text after the common prefix, which the loop adds.
        std::string failure;
    } cases[] = {
        {"html page", {{"status", 200}, {"body", "<html></html>"}}, "换取登录凭证失败：账号中心返回 200"},
        {"301", {{"status", 301}, {"body", ""}, {"headers", {{"Location", cb + "?code=c&state=" + state}}}},
         "换取登录凭证失败：账号中心返回 301"},
        {"308", {{"status", 308}, {"body", ""}, {"headers", {{"Location", cb + "?code=c&state=" + state}}}},
         "换取登录凭证失败：账号中心返回 308"},
        {"302 without Location", {{"status", 302}, {"body", ""}}, "换取登录凭证失败：账号中心返回 302"},
        {"its own words", {{"status", 400}, {"body", {{"error_description", "会话无效"}}}}, "换取登录凭证失败：会话无效"},
        // An empty description says nothing: the standard text stands, as without one.
        {"empty words", {{"status", 400}, {"body", {{"error_description", ""}}}}, "换取登录凭证失败：账号中心返回 400"},
        {"no query", {{"status", 302}, {"body", ""}, {"headers", {{"Location", cb}}}}, "授权响应缺少 code"},
        {"error wins over code",
         {{"status", 303}, {"body", ""}, {"headers", {{"Location", cb + "?code=c&error=login_required&state=" + state}}}},
         "账号中心拒绝静默授权：login_required"},
        {"error decoded once",
         {{"status", 307}, {"body", ""}, {"headers", {{"Location", "/cb?error=access%20denied+now"}}}},
         "账号中心拒绝静默授权：access denied+now"},
        {"state differs", {{"status", 302}, {"body", ""}, {"headers", {{"Location", cb + "?code=c&state=x"}}}},
         "登录状态校验失败，已中止"},
        {"state missing", {{"status", 302}, {"body", ""}, {"headers", {{"Location", cb + "?code=c"}}}},
         "登录状态校验失败，已中止"},
        {"last state counts",
         {{"status", 302}, {"body", ""}, {"headers", {{"Location", cb + "?state=" + state + "&code=c&state=y"}}}},
         "登录状态校验失败，已中止"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The row without Location depends on set replacing the switches of the row before it,
        // whose redirect was complete.
        standin.set("/authorize", c.switches);
        EXPECT_EQ(failure(reply()), "网络请求失败：" + c.failure);
    }
    EXPECT_EQ(session_text(), kept) << "a failed attempt leaves the stored session";
    standin.set("/authorize", {{"clear", true}});
    EXPECT_EQ(failure({{"session_id", "sid-unknown"}}), "网络请求失败：账号中心拒绝静默授权：login_required");
}

TEST_F(Silent, CodeAndStateAreReadPercentDecodedOnce) {
    // "-" of the state written as %2D, and a code holding an encoded "+" and "/".
    std::string encoded = state;
    // Picks one character of the state to percent-encode, so a client that compares the raw text
    // would see a mismatch.
    const auto dash = encoded.find_first_of("-_");
    // "-" becomes %2D and "_" becomes %5F. Without either, the first character is written as its
    // two hex digits: "A" is 0x41, high half 4 and low half 1, giving %41.
    if (dash != std::string::npos) encoded.replace(dash, 1, encoded[dash] == '-' ? "%2D" : "%5F");
    else encoded.replace(0, 1, "%" + std::string(1, "0123456789ABCDEF"[encoded[0] >> 4]) +
                                       std::string(1, "0123456789ABCDEF"[encoded[0] & 0xf]));
    // The code decodes to a+b/c and is encoded again for /token, giving a%2Bb%2Fc. Left undecoded
    // it would arrive there as a%252Bb%252Fc.
    redirect(302, "/cb?state=" + encoded + "&code=a%2Bb%2Fc&state=" + encoded);
    standin.set("/token", {{"body", {{"access_token", "at-new"}, {"expires_in", -30}}}});
    const auto before = unix_now_secs();
    auto profile = complete(reply());
    ASSERT_TRUE(profile.ok()) << profile.error().display();
    EXPECT_EQ(*profile, (CachedProfile{"u-5", "五", std::nullopt, std::nullopt}));
    // The last entry is this attempt; the first belongs to the constructor's sign-in.
    const std::string body = standin.requests_to("/token").back()["body"];
    EXPECT_TRUE(body.starts_with("grant_type=authorization_code&code=a%2Bb%2Fc&")) << body;
    auto stored = load_session(folder);
    // A negative lifetime is kept as given: -30 less the 60 second margin puts the expiry 90
    // seconds in the past.
    EXPECT_LE(stored->expires_at, unix_now_secs() - 90);
    EXPECT_GE(stored->expires_at, before - 90);
    // This token answer has no refresh token or scope, and nothing is carried over from the
    // session stored earlier in the same folder.
    EXPECT_EQ(stored->refresh_token, std::nullopt);
    EXPECT_EQ(stored->scope, "");
    EXPECT_EQ(stored->center_session_id, sid);
}

TEST_F(Silent, WhatTheTokenAnswerGives) {
    // An expires_in that is not a whole number fitting 64 signed bits falls back to 600 seconds,
    // stored as 540 after the margin of 60. This applies to the text "3600", to 3600.0 and to
    // 9223372036854775808, one above the largest such number. The plain 3600 gives 3540.
    const struct {
        const char* name;
        nlohmann::json switches;
        std::string failure;      // empty: signed in
        std::int64_t lifetime;    // expires_at − now when signed in
    } cases[] = {
        {"refused", {{"status", 400}, {"body", {{"error", "invalid_grant"}, {"error_description", "授权码无效"}}}},
         "网络请求失败：授权码无效", 0},
        {"refused bare", {{"status", 400}, {"body", ""}}, "网络请求失败：服务端返回 400", 0},
        {"not json", {{"status", 200}, {"body", "<"}}, "网络请求失败：响应不是合法 JSON：", 0},
        // An empty description counts as none: the error, else the standard text, is shown.
        {"empty description", {{"body", {{"error_description", ""}, {"error", "x"}}}}, "网络请求失败：x", 0},
        {"empty words", {{"body", {{"error_description", ""}, {"error", ""}}}}, "网络请求失败：换取令牌失败", 0},
        {"error only", {{"body", {{"error", "invalid_grant"}}}}, "网络请求失败：invalid_grant", 0},
        {"no token", {{"body", {{"access_token", ""}}}}, "网络请求失败：换取令牌失败", 0},
        {"string lifetime", {{"body", {{"access_token", "a"}, {"expires_in", "3600"}}}}, "", 540},
        {"fraction", {{"body", R"({"access_token": "a", "expires_in": 3600.0})"}, {"status", 200}}, "", 540},
        {"too large", {{"body", R"({"access_token": "a", "expires_in": 9223372036854775808})"}, {"status", 200}}, "", 540},
        {"an hour", {{"body", {{"access_token", "a"}, {"expires_in", 3600}, {"refresh_token", ""}, {"scope", 5}}}}, "", 3540},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standin.set("/token", c.switches);
        const auto before = unix_now_secs();
        auto profile = complete(reply());
        const auto after = unix_now_secs();
        if (!c.failure.empty()) {
            ASSERT_FALSE(profile.ok());
            // As the sign-in commands report it: a refusal in the service's words.
            const std::string shown = sso_failure(profile.error()).display();
            // A prefix is enough in general because the row with unreadable JSON ends in parser
            // details. The rows named "empty..." are compared in full below, so renaming them
            // would drop that check.
            EXPECT_TRUE(shown.starts_with(c.failure)) << shown;
            if (std::string(c.name).starts_with("empty")) {
                EXPECT_EQ(shown, c.failure);
            }
            // A refused row has no new session to look at.
            continue;
        }
        ASSERT_TRUE(profile.ok()) << profile.error().display();
        auto stored = load_session(folder);
        EXPECT_GE(stored->expires_at, before + c.lifetime);
        EXPECT_LE(stored->expires_at, after + c.lifetime);
        // Only this row sends an empty refresh token and a number as scope; the number is stored
        // as an empty scope.
        if (std::string(c.name) == "an hour") {
            EXPECT_EQ(stored->refresh_token, std::nullopt) << "an empty refresh token is none";
            EXPECT_EQ(stored->scope, "");
        }
    }
}

TEST_F(Silent, AFailedSaveReturnsNoProfile) {
    ScratchDir other;
    const std::string blocked = other.file("not-a-folder");  // a file where the folder would be
    // No switch is set, so the silent step and the token exchange succeed and saving is the step
    // that fails.
    auto profile = complete_sso_login(blocked, reply(), settings, fixed);
    ASSERT_FALSE(profile.ok());
    EXPECT_TRUE(profile.error().display().starts_with("网络请求失败：保存登录态失败：")) << profile.error().display();
}

}  // namespace
