#include "cloud/commands/session_store.hpp"
#include "cloud/commands/token_service.hpp"

#include "cloud_standin.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <future>
#include <fstream>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;
using cloud::CloudError;
using testing_support::ScratchDir;
using testing_support::Standin;

constexpr const char* kClientId = "zt_standinClient00000000000";

// The members depend on their order: folder reads dir, and settings reads the origin of standin,
// so both must stay below what they read. GoogleTest builds a new fixture for each test, which is
// why a test may count requests from zero and need not undo its switches.
struct TokenFixture : ::testing::Test {
    Standin standin;
    ScratchDir dir;
    std::string folder = dir.path.string();
    cloud::CloudSettings settings =
        cloud::CloudSettings::with_origins(standin.origin() + "/api", standin.origin(), kClientId);

    TokenFixture() { standin.options({{"client_id", kClientId}}); }

    /// A session whose tokens the stand-in issued, expiring at `expires_at`.
    cloud::Session signed_in(std::int64_t expires_at, bool with_profile = true) {
        auto issued = standin.issue();
        cloud::Session session{issued["access_token"], issued["refresh_token"].get<std::string>(), "idt-old",
                               expires_at, "openid profile", "sid-7"};
        // The name is not ASCII, so reading it back also shows that UTF-8 survives the trip
        // through the file.
        cloud::CachedProfile profile{"u-1", "名字", std::nullopt, std::nullopt};
        EXPECT_TRUE(cloud::save_session(folder, session, profile).ok());
        // save_session takes a profile, so the null one is written by hand over the file just
        // saved. The stream is a temporary that closes at the end of its statement, so the text is
        // on disk before the session is returned.
        if (!with_profile) {
            // The same session with a null profile, as another writer may leave it.
            auto text = *cloud::persisted_text({session, std::nullopt});
            std::ofstream(cloud::session_file_path(folder), std::ios::trunc) << text;
        }
        return session;
    }

    std::size_t token_requests() { return standin.requests_to("/token").size(); }
    std::size_t discoveries() { return standin.requests_to("/.well-known/openid-configuration").size(); }
};

TEST_F(TokenFixture, AFreshTokenIsAnsweredWithoutAnyRequest) {
    // Thirty seconds left is enough. The margin of 60 seconds is taken off when a token is stored
    // (3600 becomes 3540), not when it is read, so a stored time is compared with the clock as it
    // stands.
    auto session = signed_in(cloud::unix_now_secs() + 30);
    auto token = cloud::valid_access_token(folder, settings);
    ASSERT_TRUE(token.ok()) << token.error().display();
    EXPECT_EQ(*token, session.access_token);
    // The whole log is checked, so a needless discovery would fail here as well as a needless
    // renewal.
    EXPECT_TRUE(standin.log().empty());
}

TEST_F(TokenFixture, AnExpiredTokenIsRenewedAndSaved) {
    auto session = signed_in(cloud::unix_now_secs());  // equal to now counts as expired
    // The renewal reads the clock somewhere between these two readings, so the stored expiry must
    // lie from before + 3540 to after + 3540. Comparing with one reading would fail whenever the
    // second turns over during the call.
    const auto before = cloud::unix_now_secs();
    auto token = cloud::valid_access_token(folder, settings);
    const auto after = cloud::unix_now_secs();
    ASSERT_TRUE(token.ok()) << token.error().display();
    EXPECT_NE(*token, session.access_token);

    auto stored = cloud::load_session(folder);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->access_token, *token);
    // The refresh token, the id token and the center session id are carried over from the old
    // session. Building the new session from the answer alone would lose them.
    EXPECT_EQ(stored->refresh_token, session.refresh_token);
    EXPECT_EQ(stored->id_token, "idt-old");
    EXPECT_EQ(stored->center_session_id, "sid-7");
    EXPECT_EQ(stored->scope, "openid profile email offline_access") << "the answer's scope replaces it";
    EXPECT_GE(stored->expires_at, before + 3540);
    EXPECT_LE(stored->expires_at, after + 3540);
    EXPECT_EQ(cloud::load_profile(folder)->name, "名字");

    EXPECT_EQ(discoveries(), 1u);
    auto requests = standin.requests_to("/token");
    ASSERT_EQ(requests.size(), 1u);
    // The body is compared as text, which fixes the order of the fields as well as their values.
    // The client names itself by client_id in the form, hence the check below that no
    // authorization header is sent.
    EXPECT_EQ(requests[0]["body"], "grant_type=refresh_token&refresh_token=" + *session.refresh_token +
                                       "&client_id=" + kClientId);
    EXPECT_EQ(requests[0]["headers"]["content-type"], "application/x-www-form-urlencoded");
    EXPECT_FALSE(requests[0]["headers"].contains("authorization"));

    auto again = cloud::valid_access_token(folder, settings);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, *token);
    EXPECT_EQ(discoveries(), 1u) << "a fresh token needs no discovery";
}

TEST_F(TokenFixture, WhatTheRenewedSessionTakesFromTheAnswer) {
    struct Case {
        const char* name;
        nlohmann::json token_switch;  // a fixed answer of the token endpoint
        std::int64_t lifetime;        // expires_at − now
        // Also selects the expected scope: the row that replaces the refresh token is the one
        // whose answer carries a scope, and the other rows keep the stored "openid profile".
        bool keeps_refresh;
    };
    // The stored lifetime is expires_in less 60, and a missing expires_in counts as 600. So no
    // value gives 600 - 60 = 540, 3600 gives 3540, 0 gives -60 and -100 gives -160. A null
    // refresh_token is treated like a missing one, so the old token stays.
    const Case cases[] = {
        {"only an access token", {{"body", {{"access_token", "only"}}}}, 540, true},
        {"an hour", {{"body", {{"access_token", "hour"}, {"expires_in", 3600}, {"refresh_token", nullptr}}}}, 3540, true},
        {"zero", {{"body", {{"access_token", "zero"}, {"expires_in", 0}}}}, -60, true},
        {"negative", {{"body", {{"access_token", "neg"}, {"expires_in", -100}}}}, -160, true},
        {"rotated", {{"body", {{"access_token", "rot"}, {"refresh_token", "rt-new"}, {"scope", "x"}}}}, 540, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Expiry 0 is the epoch and so long past. Saving a new session in each round also removes
        // whatever the row before left in the file.
        auto session = signed_in(0);
        standin.set("/token", c.token_switch);
        const auto before = cloud::unix_now_secs();
        auto token = cloud::valid_access_token(folder, settings);
        const auto after = cloud::unix_now_secs();
        // A renewal succeeds even when the new token's stored expiry is already past, as in the
        // rows "zero" and "negative": the caller still gets the token, and the next call renews
        // again.
        ASSERT_TRUE(token.ok()) << token.error().display();
        auto stored = cloud::load_session(folder);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->access_token, c.token_switch["body"]["access_token"]);
        EXPECT_GE(stored->expires_at, before + c.lifetime);
        EXPECT_LE(stored->expires_at, after + c.lifetime);
        EXPECT_EQ(stored->refresh_token, c.keeps_refresh ? session.refresh_token : "rt-new");
        EXPECT_EQ(stored->id_token, "idt-old");
        EXPECT_EQ(stored->center_session_id, "sid-7");
        EXPECT_EQ(stored->scope, c.keeps_refresh ? "openid profile" : "x");
    }
    // A token stored with expires_at now − 60 is renewed again at the next call.
    const auto before = token_requests();
    // The loop leaves the "rotated" answer switched on, so the zero lifetime has to be set once
    // more. The first call stores now - 60, the second finds that expired, and the count therefore
    // rises by two.
    standin.set("/token", {{"body", {{"access_token", "zero"}, {"expires_in", 0}}}});
    signed_in(0);
    ASSERT_TRUE(cloud::valid_access_token(folder, settings).ok());
    ASSERT_TRUE(cloud::valid_access_token(folder, settings).ok());
    EXPECT_EQ(token_requests(), before + 2);
}

TEST_F(TokenFixture, FailuresAndWhatTheyLeaveInTheFile) {
    struct Case {
        const char* name;
        const char* path;
        nlohmann::json switches;
        // Empty when the exact text depends on the connection; the loop then checks just the
        // opening of the message.
        std::string display;
        bool signed_out_after;
    };
    // A 400, a 401 or an empty access token ends the sign-in and removes the file. A server error,
    // an unreadable answer, a broken connection or a failed discovery leaves it, so a later call
    // can try again. The NUL row gives the length 7 (2 + 1 + 4) because a plain literal would stop
    // at the NUL. The huge answer of 8 MiB is twice the limit of 4194304 bytes.
    const Case cases[] = {
        {"refused 400", "/token", {{"status", 400}, {"body", {{"error", "invalid_grant"}}}}, "登录已失效，请重新登录", true},
        {"refused 401", "/token", {{"status", 401}, {"body", ""}}, "登录已失效，请重新登录", true},
        {"empty access token", "/token", {{"body", {{"access_token", ""}}}}, "登录已失效，请重新登录", true},
        {"server error", "/token", {{"status", 500}, {"body", "trace"}}, "服务端返回 500", false},
        {"no access token", "/token", {{"body", {{"token_type", "Bearer"}}}},
         "网络请求失败：error decoding response body", false},
        {"lifetime as text", "/token", {{"body", {{"access_token", "a"}, {"expires_in", "3600"}}}},
         "网络请求失败：error decoding response body", false},
        {"lifetime as fraction", "/token", {{"body", R"({"access_token":"a","expires_in":3600.5})"}},
         "网络请求失败：error decoding response body", false},
        {"duplicate member", "/token", {{"body", {{"access_token", "a"}}}, {"duplicate_keys", true}},
         "网络请求失败：error decoding response body", false},
        {"token endpoint gone", "/token", {{"drop", true}}, "", false},
        // Tokens that could not travel in a header are a malformed answer, and nothing is stored.
        {"access token with CR LF", "/token", {{"body", {{"access_token", "at\r\nX-Injected: 1"}}}},
         "网络请求失败：error decoding response body", false},
        {"access token cut by NUL", "/token", {{"body", {{"access_token", std::string("at\0tail", 7)}}}},
         "网络请求失败：error decoding response body", false},
        {"refresh token with LF", "/token", {{"body", {{"access_token", "a"}, {"refresh_token", "rt\nX: 1"}}}},
         "网络请求失败：error decoding response body", false},
        {"access token with a space", "/token", {{"body", {{"access_token", "two words"}}}},
         "网络请求失败：error decoding response body", false},
        // An answer past the record limit ends the transfer; nothing is stored.
        {"huge answer", "/token", {{"huge_body", {{"mib", 8}, {"prefix", R"({"access_token": ")"}, {"suffix", R"("})"}}}},
         "网络请求失败：response body larger than 4194304 bytes for url (" + standin.origin() + "/token)", false},
        {"discovery down", "/.well-known/openid-configuration", {{"status", 503}}, "服务端返回 503", false},
        {"discovery incomplete", "/.well-known/openid-configuration", {{"body", {{"token_endpoint", "x"}}}},
         "网络请求失败：error decoding response body", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        signed_in(0);
        // Taken before the failing call as the text of what was read back, so the later comparison
        // covers session and profile together.
        const std::string before = *cloud::persisted_text(cloud::read_persisted(folder));
        standin.set(c.path, c.switches);
        auto token = cloud::valid_access_token(folder, settings);
        // Puts the path back to its ordinary answer before the checks, so that one row's fault
        // does not reach the next row.
        standin.set(c.path, {{"clear", true}});
        ASSERT_FALSE(token.ok());
        if (!c.display.empty()) EXPECT_EQ(token.error().display(), c.display);
        else EXPECT_TRUE(token.error().display().starts_with("网络请求失败：error sending request for url ("));
        if (c.signed_out_after) {
            EXPECT_FALSE(fs::exists(cloud::session_file_path(folder)));
        } else {
            EXPECT_EQ(*cloud::persisted_text(cloud::read_persisted(folder)), before) << "the file is left as it was";
        }
    }
}

TEST_F(TokenFixture, NothingToRenew) {
    // No file has been written yet. "Not signed in" is a different answer from "sign-in expired",
    // which needs a stored session that can no longer be renewed.
    auto none = cloud::valid_access_token(folder, settings);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().display(), "尚未登录");

    cloud::Session no_refresh{"a", std::nullopt, std::nullopt, 0, "s", std::nullopt};
    ASSERT_TRUE(cloud::save_session(folder, no_refresh, {"u", {}, {}, {}}).ok());
    // Two rounds show that the first failure did not clear the file: had it done so, the second
    // would answer "not signed in" instead.
    for (int i = 0; i < 2; ++i) {
        auto expired = cloud::valid_access_token(folder, settings);
        ASSERT_FALSE(expired.ok());
        EXPECT_EQ(expired.error().display(), "登录已失效，请重新登录");
    }
    EXPECT_EQ(cloud::load_session(folder), no_refresh) << "the file stays until a sign-in or sign-out";
    // Without a refresh token there is nothing to send, so even discovery is skipped.
    EXPECT_TRUE(standin.log().empty());
}

TEST_F(TokenFixture, ASessionWithoutProfileGetsAnEmptyOne) {
    // The null profile is what this case turns on. The renewal writes session and profile
    // together, so it must supply a profile when none was stored, and it uses one with an empty id
    // and no other values.
    signed_in(0, false);
    ASSERT_FALSE(cloud::load_profile(folder));
    ASSERT_TRUE(cloud::valid_access_token(folder, settings).ok());
    EXPECT_EQ(cloud::load_profile(folder), (cloud::CachedProfile{"", std::nullopt, std::nullopt, std::nullopt}));
}

// With a service that rotates refresh tokens, callers that find the same expired token at once
// must not each spend it: the second would be refused and the session cleared.
TEST_F(TokenFixture, ConcurrentRenewalsSpendTheRefreshTokenOnce) {
    standin.options({{"rotate_refresh", true}});
    standin.set("/token", {{"delay_ms", 300}});  // keeps the first renewal in flight while the rest arrive
    signed_in(0);
    std::vector<std::future<cloud::Result<std::string>>> callers;
    for (int i = 0; i < 6; ++i) {
        // The async policy gives each caller its own thread. With the default policy a call could
        // be deferred until get() and the six would run one after another, so nothing would
        // compete.
        callers.push_back(std::async(std::launch::async, [&] { return cloud::valid_access_token(folder, settings); }));
    }
    std::set<std::string> tokens;
    for (auto& caller : callers) {
        auto token = caller.get();
        ASSERT_TRUE(token.ok()) << token.error().display();
        tokens.insert(*token);
    }
    // One distinct token and one request: the callers that did not send the renewal receive its
    // result and do not renew again with the spent token.
    EXPECT_EQ(tokens.size(), 1u);
    EXPECT_EQ(token_requests(), 1u);
    EXPECT_EQ(cloud::load_session(folder)->access_token, *tokens.begin());
}

// Callers that wait on one renewal which the service refuses all hear that the sign-in is over, not
// only the one that asked.
TEST_F(TokenFixture, EveryCallerWaitingOnARefusedRenewalHearsTheSessionExpired) {
    // The delay gives all four callers time to join the renewal. One that started after the
    // refusal had removed the file would hear "not signed in" and fail the test.
    standin.set("/token", {{"status", 400}, {"body", {{"error", "invalid_grant"}}}, {"delay_ms", 500}});
    signed_in(0);
    std::vector<std::future<cloud::Result<std::string>>> callers;
    for (int i = 0; i < 4; ++i) {
        callers.push_back(std::async(std::launch::async, [&] { return cloud::valid_access_token(folder, settings); }));
    }
    for (auto& caller : callers) {
        auto token = caller.get();
        ASSERT_FALSE(token.ok());
        EXPECT_EQ(token.error().display(), "登录已失效，请重新登录");
    }
    // The refusal is shared too: no waiting caller repeats the request after the first one fails.
    EXPECT_EQ(token_requests(), 1u);
    EXPECT_FALSE(fs::exists(cloud::session_file_path(folder)));
}

// A refresh token goes in the body of the renewal: a 307 or 308 that would carry it to another
// origin is not followed, and the session is left for the next try.
TEST_F(TokenFixture, ARenewalIsNeverRedirectedToAnotherOrigin) {
    // Has an origin and a log of its own, so a renewal that did follow the redirect would leave a
    // trace here.
    Standin away;
    // These two statuses tell a client to repeat the POST with its body, which is where the
    // refresh token travels. A client usually turns a 302 or 303 into a GET without a body.
    for (int status : {307, 308}) {
        SCOPED_TRACE(status);
        const auto session = signed_in(0);
        const std::string before = *cloud::persisted_text(cloud::read_persisted(folder));
        standin.set("/token", {{"redirects", 1}, {"redirect_status", status}, {"redirect_to", away.origin() + "/token"}});
        auto token = cloud::valid_access_token(folder, settings);
        ASSERT_FALSE(token.ok());
        // The message names the target of the redirect, not the token endpoint that answered with
        // it.
        EXPECT_EQ(token.error().display(), "网络请求失败：error following redirect for url (" + away.origin() + "/token)");
        EXPECT_EQ(*cloud::persisted_text(cloud::read_persisted(folder)), before);
    }
    EXPECT_TRUE(away.log().empty()) << away.log().dump();
}

// A sign-out while a renewal is in flight wins: the renewal's answer is not saved over it.
TEST_F(TokenFixture, SignOutDuringARenewalEndsSignedOut) {
    standin.set("/token", {{"delay_ms", 3000}});  // room for the other side on a loaded machine
    signed_in(0);
    auto renewal = std::async(std::launch::async, [&] { return cloud::valid_access_token(folder, settings); });
    while (standin.requests_to("/token").empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The loop above has seen the token request arrive, so the sign-out falls inside the renewal.
    // Started earlier, it could remove the file before the renewal had read it, and the race would
    // not be tested.
    auto cleared = std::async(std::launch::async, [&] { return cloud::clear_session(folder); });
    ASSERT_TRUE(cleared.get().ok()) << "sign-out does not wait for the renewal";
    auto token = renewal.get();
    ASSERT_FALSE(token.ok());
    // The renewal itself succeeded, but its session is gone by the time the answer comes. The new
    // token is dropped and the caller hears "not signed in", not "expired".
    EXPECT_EQ(token.error().display(), "尚未登录");
    EXPECT_FALSE(cloud::load_session(folder));
    EXPECT_FALSE(fs::exists(cloud::session_file_path(folder)));

    // A new sign-in during a renewal is kept too, and the caller gets its token.
    standin.set("/token", {{"delay_ms", 3000}});  // room for the other side on a loaded machine
    signed_in(0);
    // The log still holds the request of the first renewal, so the wait below looks for a second
    // one.
    renewal = std::async(std::launch::async, [&] { return cloud::valid_access_token(folder, settings); });
    while (standin.requests_to("/token").size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Valid for another 600 seconds, so the waiting caller can be given this token as it is, with
    // no further renewal.
    cloud::Session newer{"newer", "rt-newer", std::nullopt, cloud::unix_now_secs() + 600, "s", std::nullopt};
    ASSERT_TRUE(cloud::save_session(folder, newer, {"u-2", {}, {}, {}}).ok());
    token = renewal.get();
    ASSERT_TRUE(token.ok()) << token.error().display();
    EXPECT_EQ(*token, "newer");
    EXPECT_EQ(cloud::load_session(folder), newer);
}

// The result is now + lifetime - 60, with 600 for a missing lifetime: 1000 + 600 - 60 = 1540 and
// 1000 - 5 - 60 = 935. Sums outside the 64-bit range stop at its ends. 1000 + INT64_MAX - 60 is
// still past the maximum, so the answer is the maximum itself and not 60 below it.
TEST(TokenExpiry, FromTheAnswersLifetime) {
    EXPECT_EQ(cloud::expiry_from(1000, std::nullopt), 1540);
    EXPECT_EQ(cloud::expiry_from(1000, 3600), 4540);
    EXPECT_EQ(cloud::expiry_from(1000, 0), 940);
    EXPECT_EQ(cloud::expiry_from(1000, -5), 935);
    EXPECT_EQ(cloud::expiry_from(1000, INT64_MAX), INT64_MAX) << "no overflow";
    EXPECT_EQ(cloud::expiry_from(-10, INT64_MIN), INT64_MIN);
}

TEST(Discovery, ReadsTheThreeEndpointsAndIgnoresTheRest) {
    Standin standin;
    // The second origin ends in a slash here, unlike in the fixture, and must still lead to the
    // same well-known path.
    auto settings = cloud::CloudSettings::with_origins(standin.origin() + "/api", standin.origin() + "/", kClientId);
    auto found = cloud::discover_oidc(settings);
    ASSERT_TRUE(found.ok()) << found.error().display();
    EXPECT_EQ(found->authorization_endpoint, standin.origin() + "/authorize");
    EXPECT_EQ(found->token_endpoint, standin.origin() + "/token");
    EXPECT_EQ(found->userinfo_endpoint, standin.origin() + "/userinfo");
    auto requests = standin.requests_to("/.well-known/openid-configuration");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["method"], "GET");
}

}  // namespace

#include "cloud/pkce/pkce.hpp"

namespace {

/// The code of the stand-in's authorisation redirect, or the whole Location when it carries none.
std::string code_of(const std::string& location) {
    // Works on the plain text of the URL. For "?code=abc&state=s" the match starts at 1 and the
    // ampersand is at 9, so the length is 9 - 1 - 5 = 3 and the result is "abc"; the 5 skips
    // "code=". Without a following ampersand the code runs to the end.
    auto start = location.find("code=");
    if (start == std::string::npos) return location;
    auto end = location.find('&', start);
    return location.substr(start + 5, end == std::string::npos ? std::string::npos : end - start - 5);
}

// The pieces of a browser sign-in against the stand-in: authorisation with PKCE, the code
// exchange through request_token, and the user information with the new access token.
TEST_F(TokenFixture, AuthorisationCodeWithPkce) {
    auto endpoints = cloud::discover_oidc(settings);
    ASSERT_TRUE(endpoints.ok());
    auto authorize = [&](const cloud::PkceParams& pkce) {
        cloud::ClientOptions no_follow;
        // The answer wanted is the redirect itself, whose Location holds the code or the error.
        // Following it would send the client to the loopback address, where this test runs no
        // listener.
        no_follow.follow_redirects = false;
        auto client = cloud::HttpClient::build(no_follow);
        // Just the challenge and its method go out here. The verifier stays with the caller until
        // the exchange, which is what ties the two requests together.
        auto answer = client->send(cloud::HttpRequest::get(
            endpoints->authorization_endpoint + "?" +
            cloud::form_encode({{"response_type", "code"}, {"client_id", kClientId},
                                {"redirect_uri", settings.loopback_redirect_uri}, {"scope", settings.login_scope},
                                {"state", pkce.state}, {"nonce", pkce.nonce}, {"code_challenge", pkce.code_challenge},
                                {"code_challenge_method", cloud::kPkceMethod}})));
        // EXPECT is used because an ASSERT returns without a value, which a lambda that returns a
        // string cannot do.
        EXPECT_TRUE(answer.ok());
        EXPECT_EQ(answer->status, 302);
        return answer->header("Location").value_or("");
    };
    // Repeats the redirect_uri of the authorisation request, as OAuth requires when that request
    // carried one. The tokens come back to the caller and are not saved.
    auto exchange = [&](const std::string& code, const std::string& verifier) {
        auto client = cloud::build_http_client(settings);
        return cloud::request_token(*client, cloud::HttpRequest::post_form(
                                                 endpoints->token_endpoint,
                                                 {{"grant_type", "authorization_code"}, {"code", code},
                                                  {"redirect_uri", settings.loopback_redirect_uri},
                                                  {"client_id", kClientId}, {"code_verifier", verifier}}));
    };

    auto pkce = *cloud::new_pkce();
    const std::string location = authorize(pkce);
    EXPECT_TRUE(location.starts_with(settings.loopback_redirect_uri + "?code=")) << location;
    EXPECT_NE(location.find("state=" + pkce.state), std::string::npos) << location;
    auto tokens = exchange(code_of(location), pkce.code_verifier);
    ASSERT_TRUE(tokens.ok()) << tokens.error().display();
    EXPECT_FALSE(tokens->access_token.empty());
    EXPECT_TRUE(tokens->refresh_token && tokens->id_token && tokens->expires_in == 3600);

    // The verifier is the right one and the code is the same as before, so the refusal can come
    // just from the code having been spent.
    auto replay = exchange(code_of(location), pkce.code_verifier);
    ASSERT_FALSE(replay.ok()) << "a code is good once";
    EXPECT_EQ(replay.error().status, 400);
    EXPECT_NE(replay.error().body.find("invalid_grant"), std::string::npos);

    auto other = *cloud::new_pkce();
    // The code is new and unused and belongs to the second PKCE pair, while the verifier is from
    // the first. The verifier is thus the one thing wrong with the request.
    auto wrong_verifier = exchange(code_of(authorize(other)), pkce.code_verifier);
    ASSERT_FALSE(wrong_verifier.ok());
    EXPECT_NE(wrong_verifier.error().body.find("PKCE"), std::string::npos);

    auto client = cloud::build_http_client(settings);
    // The access token from the first exchange still works after the refused replay.
    auto me = cloud::send_checked(*client, cloud::HttpRequest::get(endpoints->userinfo_endpoint).bearer(tokens->access_token));
    ASSERT_TRUE(me.ok()) << me.error().display();
    EXPECT_NE(me->body.find("\"sub\": \"u-1001\""), std::string::npos) << me->body;
    // send_checked turns the 401 into a failed result, so the status is read from the error and
    // not from an answer.
    auto stranger = cloud::send_checked(*client, cloud::HttpRequest::get(endpoints->userinfo_endpoint).bearer("made-up"));
    ASSERT_FALSE(stranger.ok());
    EXPECT_EQ(stranger.error().status, 401);

    // The option stays on until another authorize value replaces it, so these two cases come after
    // the successful sign-in.
    standin.options({{"authorize", "deny"}});
    EXPECT_NE(authorize(*cloud::new_pkce()).find("error=access_denied"), std::string::npos);
    // The returned state is the one sent plus an "x", which gives a client that compares the two a
    // mismatch to notice.
    standin.options({{"authorize", "tamper_state"}});
    auto tampered = *cloud::new_pkce();
    EXPECT_NE(authorize(tampered).find("state=" + tampered.state + "x"), std::string::npos);
}

}  // namespace
