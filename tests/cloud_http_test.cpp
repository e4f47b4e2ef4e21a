/*
 * These tests pin the outward behaviour of the cloud HTTP layer: error texts, settings, form
 * encoding, strict JSON, and what the client does on the wire. The first group calls pure
 * functions or makes requests that are refused before sending. The second group starts a local
 * Standin server, gives it per-path switches, sends real requests and then reads the server's log
 * to see what arrived. In that group a failure can surface at two points: from the send itself, or
 * later from text() or decode_body() on an answer whose head was fine. The last test covers how a
 * command's result or exception becomes the answer given to its caller.
 */
#include "cloud/commands/http_client.hpp"
#include "cloud/commands/strict_json.hpp"

#include <gtest/gtest.h>

namespace {

using cloud::CloudError;

// Only a network error puts its own message into the shown text, after a fixed prefix. An HTTP
// error shows the status alone, so the page passed with the 500 must not appear in display() even
// though the error still carries it.
TEST(CloudError, DisplayTexts) {
    const std::pair<CloudError, std::string> cases[] = {
        {CloudError::network("保存登录态失败：disk full"), "网络请求失败：保存登录态失败：disk full"},
        {CloudError::http(500, "<html>secret stack trace</html>"), "服务端返回 500"},
        {CloudError::http(404, ""), "服务端返回 404"},
        {CloudError::not_logged_in(), "尚未登录"},
        {CloudError::cancelled(), "用户取消了操作"},
        {CloudError::timeout(), "等待超时"},
        {CloudError::session_expired(), "登录已失效，请重新登录"},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(error.display(), text);
}

TEST(CloudSettings, OriginsLoseTheirTrailingSlash) {
    auto settings = cloud::CloudSettings::with_origins("http://127.0.0.1:9/api/", "https://id.example//", "ab_x");
    EXPECT_EQ(settings.api_base, "http://127.0.0.1:9/api");
    EXPECT_EQ(settings.sso_origin, "https://id.example");
    EXPECT_EQ(settings.sso_api_base, "https://id.example/api/sso/v1");
    EXPECT_EQ(settings.user_agent, "zuvra-markdown/0.1.7");
    EXPECT_EQ(settings.loopback_redirect_uri, "http://127.0.0.1:17580/callback");
    EXPECT_EQ(settings.login_scope, "openid profile email offline_access");
}

TEST(CloudSettings, BuiltInClientIdentifierHasItsRegisteredForm) {
    // If the function returns its settings by value, binding the reference to a member keeps the
    // whole temporary alive until the end of the test, so id does not dangle.
    const std::string& id = cloud::settings_from_environment().oauth_client_id;
    // A value from the environment may have any shape, so the checks below hold only for the
    // built-in one.
    if (std::getenv("ZUVRA_OAUTH_CLIENT_ID")) GTEST_SKIP() << "replaced by the environment";
    // This has to be an ASSERT, because the next lines index into the string. The length is two
    // letters, an underscore and 22 letters or digits: 2 + 1 + 22 = 25.
    ASSERT_EQ(id.size(), 25u);
    // The cast matters: passing a negative char to isalpha or isalnum is undefined behaviour.
    EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(id[0])) && std::isalpha(static_cast<unsigned char>(id[1])));
    EXPECT_EQ(id[2], '_');
    for (std::size_t i = 3; i < id.size(); ++i) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(id[i]))) << id;
}

// Encoding works on bytes, not characters, and keeps the pairs in the order given. A space becomes
// "+", so a literal "+" has to become %2B or the two could not be told apart. The characters - . _
// ~ stay as they are. 名 is three UTF-8 bytes and so gives three escapes, %E5%90%8D, in a key just
// as in a value.
TEST(FormEncode, ByteByByte) {
    EXPECT_EQ(cloud::form_encode({{"grant_type", "refresh_token"}, {"scope", "openid profile"}}),
              "grant_type=refresh_token&scope=openid+profile");
    EXPECT_EQ(cloud::form_encode({{"k", "a-b.c_d~e+f/g=h&i%j"}}), "k=a-b.c_d~e%2Bf%2Fg%3Dh%26i%25j");
    EXPECT_EQ(cloud::form_encode({{"名", "你"}}), "%E5%90%8D=%E4%BD%A0");
    EXPECT_EQ(cloud::form_encode({}), "");
}

// The whole 127.x.x.x range counts as loopback, and the IPv6 address is accepted with or without
// URL brackets. The host must match as a whole: "127.0.0.1.example.com" begins like a loopback
// address but is an ordinary DNS name. An empty host is not loopback.
TEST(LoopbackHost, Table) {
    const std::pair<const char*, bool> cases[] = {
        {"127.0.0.1", true},  {"127.8.9.10", true},   {"localhost", true},  {"[::1]", true},
        {"::1", true},        {"128.0.0.1", false},   {"10.0.0.1", false},  {"example.com", false},
        {"127.0.0.1.example.com", false}, {"localhost.example", false}, {"[::2]", false}, {"", false},
    };
    for (const auto& [host, loopback] : cases) EXPECT_EQ(cloud::is_loopback_host(host), loopback) << host;
}

// Clear-text HTTP is allowed to loopback hosts only, and a loopback host does not excuse another
// scheme such as ftp. Each refusal has the same text as a failed send and quotes the address
// exactly as it was given, even when it cannot be parsed as a URL.
TEST(HttpClient, RefusesPlainHttpToAnythingButLoopback) {
    auto client = cloud::build_http_client();
    ASSERT_TRUE(client.ok());
    for (const char* url : {"http://example.com/api", "http://10.1.2.3/x", "ftp://127.0.0.1/x", "not a url"}) {
        auto answer = client->send(cloud::HttpRequest::get(url));
        ASSERT_FALSE(answer.ok()) << url;
        EXPECT_EQ(answer.error().display(), std::string("网络请求失败：error sending request for url (") + url + ")");
    }
}

// A repeated name is refused only within one object, at any depth and also inside arrays. The same
// name in a nested or neighbouring object is fine. After the value only white space may follow.
// The text "null" parses to a present value, so callers can tell a JSON null from a failed parse.
TEST(StrictJson, DuplicatesAndNumberKinds) {
    const std::pair<const char*, bool> parses[] = {
        {R"({"a":1,"b":{"a":2}})", true},         // the same name in different objects is fine
        {R"({"a":1,"a":1})", false},
        {R"({"x":{"k":1,"k":2}})", false},
        {R"([{"k":1},{"k":2}])", true},
        {R"([{"k":1,"k":2}])", false},
        {R"({"a":1} x)", false},
        {R"({"a":1}  )", true},
        {"", false},
        {"null", true},
    };
    for (const auto& [text, ok] : parses) EXPECT_EQ(cloud::parse_strict_json(text).has_value(), ok) << text;

    // This runs the text through parsing and field reading in one go. An empty result can
    // therefore mean bad JSON, a missing field or a field of the wrong kind; the caller is not
    // told which.
    auto int_of = [](const char* text) {
        return cloud::decode_strict(text, [](const cloud::json& v) { return cloud::required_int64(v, "n"); });
    };
    EXPECT_EQ(int_of(R"({"n":-5})"), -5);
    EXPECT_EQ(int_of(R"({"n":9223372036854775807})"), INT64_MAX);
    // This is 2^63, one past INT64_MAX. It must be refused, since a plain conversion could wrap it
    // to a negative number.
    EXPECT_FALSE(int_of(R"({"n":9223372036854775808})"));
    // The way the number is written decides, not its value: 1.5e9 and 3600.0 are both whole, yet
    // they are floating-point numbers in JSON and are not accepted as integers.
    EXPECT_FALSE(int_of(R"({"n":1.5e9})"));
    EXPECT_FALSE(int_of(R"({"n":3600.0})"));
    EXPECT_FALSE(int_of(R"({"n":"3600"})"));
    EXPECT_FALSE(int_of(R"({"m":1})"));
    // The top level is an array here, so looking up "n" by name has to fail cleanly instead of
    // throwing out of the decoder.
    EXPECT_FALSE(int_of(R"([1])"));
}

}  // namespace

// --- against the stand-in on 127.0.0.1 ------------------------------------------------------

#include "cloud_standin.hpp"

#include <future>

namespace {

using testing_support::Standin;

// Each call builds a fresh client, so no connection or other client state carries over between
// requests. send_checked turns a final status outside 2xx into an error, after redirects have been
// followed. A client that cannot be built comes back through the same Result.
cloud::Result<cloud::HttpResponse> get_checked(const std::string& url) {
    auto client = cloud::build_http_client();
    if (!client) return client.error();
    return cloud::send_checked(*client, cloud::HttpRequest::get(url));
}

TEST(HttpAgainstStandin, StatusesAndBrokenAnswers) {
    Standin standin;
    const std::string base = standin.origin();
    struct Case {
        const char* path;
        nlohmann::json switches;
        bool ok;
        std::string display;  // of the failure, or of the body's failure for a success
        std::string body;     // the success's body, or the body an Http failure carries
    };
    // The rows 299 and 300 mark the upper edge of success; the 300 has no Location, so there is
    // nothing to follow. A body cut short is treated differently by status. Under a 500 the status
    // stays the error and the partial body is dropped. Under a 200 the send still succeeds and the
    // failure waits in text(). A connection dropped without an answer fails the send itself.
    const Case cases[] = {
        {"/ok", {{"body", "fine"}}, true, "", "fine"},
        {"/edge-success", {{"status", 299}, {"body", "still fine"}}, true, "", "still fine"},
        {"/multiple", {{"status", 300}, {"body", "choose"}}, false, "服务端返回 300", "choose"},
        {"/missing", {{"status", 404}, {"body", "<html>nope</html>"}, {"content_type", "text/html"}}, false,
         "服务端返回 404", "<html>nope</html>"},
        {"/boom", {{"status", 500}, {"body", "stack trace with secrets"}}, false, "服务端返回 500",
         "stack trace with secrets"},
        {"/boom-cut", {{"status", 500}, {"body", "half of a page"}, {"truncate", true}}, false, "服务端返回 500", ""},
        {"/cut", {{"body", R"({"a":1})"}, {"truncate", true}}, true,
         "网络请求失败：error reading response body for url (" + base + "/cut)", ""},
        {"/gone", {{"drop", true}}, false, "网络请求失败：error sending request for url (" + base + "/gone)", ""},
    };
    for (const auto& c : cases) standin.set(c.path, c.switches);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto answer = get_checked(base + c.path);
        ASSERT_EQ(answer.ok(), c.ok) << (answer.ok() ? "" : answer.error().display());
        if (c.ok) {
            // A success whose body broke off is seen only here, so code that uses a body has to
            // check text() as well as the answer.
            auto text = answer->text();
            EXPECT_EQ(text.ok(), c.display.empty());
            if (text.ok()) EXPECT_EQ(*text, c.body);
            else EXPECT_EQ(text.error().display(), c.display);
        } else {
            EXPECT_EQ(answer.error().display(), c.display);
            // The error keeps the body for the program's own use although display() leaves it out.
            EXPECT_EQ(answer.error().body, c.body);
        }
    }
    for (const auto& request : standin.log()) {
        EXPECT_EQ(request["headers"]["user-agent"], "zuvra-markdown/0.1.7") << request["path"];
    }
}

// Ten redirects are followed and the eleventh is refused. "/ten" ends at hop=10 after eleven
// requests, the first one plus ten hops. "/eleven" also makes eleven requests, up to hop=10, and
// is then told to go to hop=11, which fails and is named in the error.
TEST(HttpAgainstStandin, RedirectChains) {
    Standin standin(2);
    const std::string base = standin.origin();
    standin.set("/ten", {{"redirects", 10}, {"body", "arrived"}});
    standin.set("/eleven", {{"redirects", 11}, {"body", "never"}});
    // Resolved against "/a/relative", this goes up from "/a/" and arrives at "/landing?x=1". The
    // server picks its answer by path, so the query does not get in the way.
    standin.set("/a/relative", {{"status", 302}, {"headers", {{"Location", "../landing?x=1"}}}});
    standin.set("/landing", {{"body", "landed"}});
    // The scheme and host rules hold for each redirect target too, not just for the first address.
    // Otherwise a permitted server could lead the client to clear-text HTTP elsewhere.
    standin.set("/to-clear-text", {{"status", 302}, {"headers", {{"Location", "http://example.com/x"}}}});
    standin.set("/to-other-scheme", {{"status", 301}, {"headers", {{"Location", "ftp://127.0.0.1/x"}}}});

    auto ten = get_checked(base + "/ten");
    ASSERT_TRUE(ten.ok()) << ten.error().display();
    EXPECT_EQ(ten->body, "arrived");
    // The answer's url is the address that finally answered, not the one that was asked for.
    EXPECT_EQ(ten->url, base + "/ten?hop=10");

    auto eleven = get_checked(base + "/eleven");
    ASSERT_FALSE(eleven.ok());
    EXPECT_EQ(eleven.error().display(), "网络请求失败：error following redirect for url (" + base + "/eleven?hop=11)");
    EXPECT_EQ(standin.requests_to("/eleven").size(), 11u) << "the eleventh hop is not requested";

    auto relative = get_checked(base + "/a/relative");
    ASSERT_TRUE(relative.ok()) << relative.error().display();
    EXPECT_EQ(relative->body, "landed");

    for (const char* path : {"/to-clear-text", "/to-other-scheme"}) {
        auto refused = get_checked(base + path);
        ASSERT_FALSE(refused.ok()) << path;
        EXPECT_TRUE(refused.error().display().starts_with("网络请求失败：error following redirect for url (")) << path;
    }
}

TEST(HttpAgainstStandin, AuthorizationStaysWithItsOrigin) {
    // Two ports on one host count as two origins, which lets a single server play both the home
    // and the foreign side.
    Standin standin(2);
    const std::string home = standin.origin(0), other = standin.origin(1);
    standin.set("/same", {{"status", 307}, {"headers", {{"Location", home + "/echo"}}}});
    standin.set("/away", {{"status", 302}, {"headers", {{"Location", other + "/echo"}}}});
    // This chain leaves home and returns. Credentials dropped at the first foreign hop must not
    // come back when the chain reaches home again.
    standin.set("/away-and-back", {{"status", 302}, {"headers", {{"Location", other + "/bounce"}}}});
    standin.set("/bounce", {{"status", 302}, {"headers", {{"Location", home + "/echo"}}}});
    standin.set("/echo", {{"body", "ok"}});

    for (const char* path : {"/same", "/away", "/away-and-back"}) {
        auto client = cloud::build_http_client();
        ASSERT_TRUE(client.ok());
        auto request = cloud::HttpRequest::get(home + path);
        request.bearer("secret-token").header("Cookie", "zuvra_sid=secret-session");
        auto answer = cloud::send_checked(*client, request);
        ASSERT_TRUE(answer.ok()) << path << ": " << answer.error().display();
    }
    // The sends ran one after another, so the log follows the loop: index 0 is "/same", 1 is
    // "/away" and 2 is "/away-and-back".
    auto echoes = standin.requests_to("/echo");
    ASSERT_EQ(echoes.size(), 3u);
    EXPECT_EQ(echoes[0]["headers"]["authorization"], "Bearer secret-token") << "a same-origin redirect keeps it";
    for (int i : {1, 2}) {
        EXPECT_FALSE(echoes[i]["headers"].contains("authorization")) << echoes[i];
        EXPECT_FALSE(echoes[i]["headers"].contains("cookie")) << echoes[i];
    }
    // This confirms that the second chain really ended on the foreign port; without it, the
    // missing headers would prove little.
    EXPECT_EQ(echoes[1]["port"], standin.port(1));
}

// After a 302 the POST is repeated as a GET with an empty body, while a 307 keeps both method and
// body. Both targets are on the same origin, so the form may be sent again.
TEST(HttpAgainstStandin, RedirectedPostsBecomeGetsExceptFor307And308) {
    Standin standin;
    const std::string base = standin.origin();
    standin.set("/found", {{"status", 302}, {"headers", {{"Location", "/target"}}}});
    standin.set("/temporary", {{"status", 307}, {"headers", {{"Location", "/target"}}}});
    standin.set("/target", {{"body", "ok"}});
    for (const char* path : {"/found", "/temporary"}) {
        auto client = cloud::build_http_client();
        auto answer = cloud::send_checked(*client, cloud::HttpRequest::post_form(base + path, {{"k", "v"}}));
        ASSERT_TRUE(answer.ok()) << answer.error().display();
    }
    auto targets = standin.requests_to("/target");
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0]["method"], "GET");
    EXPECT_EQ(targets[0]["body"], "");
    EXPECT_EQ(targets[1]["method"], "POST");
    EXPECT_EQ(targets[1]["body"], "k=v");
}

TEST(HttpAgainstStandin, BodiesThatAreNotTheRecord) {
    Standin standin;
    const std::string base = standin.origin();
    // These answers all have status 200, so get_checked accepts them and only decoding fails. A
    // repeated key, a fractional number and plain text give the same error text, with no hint of
    // the cause or the content. The good record shows that unknown fields are ignored, even when
    // they hold a fraction.
    standin.set("/twice", {{"body", {{"n", 1}}}, {"duplicate_keys", true}});
    standin.set("/fraction", {{"body", R"({"n": 600.0})"}});
    standin.set("/text", {{"body", "plain words"}, {"content_type", "text/plain"}});
    standin.set("/good", {{"body", R"({"n": 600, "other": [1.5]})"}});
    auto read_n = [](const cloud::json& v) { return cloud::required_int64(v, "n"); };
    for (const char* path : {"/twice", "/fraction", "/text"}) {
        auto answer = get_checked(base + path);
        ASSERT_TRUE(answer.ok());
        auto decoded = cloud::decode_body(*answer, read_n);
        ASSERT_FALSE(decoded.ok()) << path;
        EXPECT_EQ(decoded.error().display(), "网络请求失败：error decoding response body") << path;
    }
    auto good = get_checked(base + "/good");
    ASSERT_TRUE(good.ok());
    auto decoded = cloud::decode_body(*good, read_n);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(*decoded, 600);
}

// A body past the client's limit ends the transfer and fails as the network failure of a body;
// an error answer's body past it is dropped. The stand-in streams the bodies, a MiB at a time.
TEST(HttpAgainstStandin, BodiesPastTheLimitEndTheTransfer) {
    Standin standin;
    const std::string base = standin.origin();
    const std::size_t limit = 1u << 20;
    struct Case {
        const char* path;
        nlohmann::json switches;
        bool ok;
        std::size_t body_size;  // of a success whose body was read to its end
    };
    // The limit is inclusive: exactly 1,048,576 bytes pass and a single "!" more fails. The two 64
    // MiB rows differ in whether a length is declared. Without one, the client can find the excess
    // only by counting bytes as they arrive.
    const Case cases[] = {
        {"/at-limit", {{"huge_body", {{"mib", 1}}}}, true, limit},
        {"/one-more", {{"huge_body", {{"mib", 1}, {"suffix", "!"}}}}, false, 0},
        {"/announced", {{"huge_body", {{"mib", 64}}}}, false, 0},
        {"/unannounced", {{"huge_body", {{"mib", 64}, {"length", false}}}}, false, 0},
    };
    for (const auto& c : cases) standin.set(c.path, c.switches);
    standin.set("/error-page", {{"status", 500}, {"body", std::string(limit + 1, 'e')}});
    cloud::ClientOptions options;
    options.max_body_bytes = limit;
    auto client = cloud::HttpClient::build(options);
    ASSERT_TRUE(client.ok());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto answer = cloud::send_checked(*client, cloud::HttpRequest::get(base + c.path));
        // Going over the limit does not fail the send. The head was good, so the error is kept
        // with the answer and comes out of text().
        ASSERT_TRUE(answer.ok()) << answer.error().display();
        auto text = answer->text();
        ASSERT_EQ(text.ok(), c.ok);
        if (c.ok) {
            EXPECT_EQ(text->size(), c.body_size);
        } else {
            EXPECT_EQ(text.error().display(),
                      "网络请求失败：response body larger than 1048576 bytes for url (" + base + c.path + ")");
            EXPECT_TRUE(answer->body.empty()) << "nothing of it is kept";
        }
    }
    // The page is one byte over the limit. The status is still what gets reported, and the error
    // carries an empty body instead of a cut one.
    auto refused = cloud::send_checked(*client, cloud::HttpRequest::get(base + "/error-page"));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().display(), "服务端返回 500");
    EXPECT_EQ(refused.error().body, "");

    // The program's own client reads records of up to 4 MiB.
    auto records = cloud::build_http_client();
    standin.set("/record", {{"huge_body", {{"mib", 5}}}});
    EXPECT_FALSE(cloud::send_checked(*records, cloud::HttpRequest::get(base + "/record"))->text().ok());
}

// A header value from outside (a token, a session id) holding CR, LF or NUL would start a header of
// its own or be cut short: such a request is not sent at all.
TEST(HttpAgainstStandin, AHeaderThatWouldSplitTheRequestIsNeverSent) {
    Standin standin;
    const std::string url = standin.origin() + "/echo";
    // The last value needs its explicit length of 5. Built from the literal alone, the string
    // would stop at the NUL and become "t", which is a valid token.
    for (const std::string& value : {std::string("t\r\nX-Injected: 1"), std::string("t\nX: 1"), std::string("t\0cut", 5)}) {
        auto client = cloud::build_http_client();
        auto request = cloud::HttpRequest::get(url);
        request.bearer(value);
        auto answer = client->send(request);
        ASSERT_FALSE(answer.ok());
        EXPECT_EQ(answer.error().display(), "网络请求失败：error sending request for url (" + url + ")");
    }
    // The empty log shows that the refusal happened in the client, before any request reached the
    // server.
    EXPECT_TRUE(standin.log().empty());
}

// A body (a refresh token, a password, a document) stays with its origin: a 307 or 308 that would
// carry it away is not followed; a redirect that turns the request into a GET drops the body and
// is followed.
TEST(HttpAgainstStandin, ABodyIsNeverRedirectedToAnotherOrigin) {
    Standin standin(2);
    const std::string home = standin.origin(0), away = standin.origin(1);
    // Statuses 307 and 308 would repeat the POST with its body and are refused across origins. 302
    // and 303 turn it into a GET without a body, which may go on.
    const struct {
        int status;
        bool followed;
    } cases[] = {{307, false}, {308, false}, {302, true}, {303, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // The same path is set again for each row, so the new status replaces the one before it.
        standin.set("/token", {{"status", c.status}, {"headers", {{"Location", away + "/landing"}}}});
        auto client = cloud::build_http_client();
        auto answer = client->send(cloud::HttpRequest::post_form(home + "/token", {{"refresh_token", "rt-secret"}}));
        EXPECT_EQ(answer.ok(), c.followed);
        if (!c.followed) {
            // The error names the target that was refused, not the address first asked for.
            EXPECT_EQ(answer.error().display(), "网络请求失败：error following redirect for url (" + away + "/landing)");
        }
    }
    for (const auto& entry : standin.log()) {
        if (entry["port"] == standin.port(1)) {
            EXPECT_EQ(entry["method"], "GET");
            EXPECT_EQ(entry["body"], "") << "the refresh token never reaches the other origin";
        }
    }
    // Two arrivals match the two followed rows, 302 and 303, so the loop above did have foreign
    // requests to check.
    EXPECT_EQ(standin.requests_to("/landing").size(), 2u);
}

// The three time limits wait for real: they run side by side, so the test takes one 15 s limit.
TEST(HttpAgainstStandin, TimeLimits) {
    Standin standin;
    testing_support::FullListener full;
    const std::string base = standin.origin();
    standin.set("/silent", {{"delay_ms", 20000}, {"body", "late"}});
    standin.set("/stalled", {{"body", "0123456789"}, {"stall_body_ms", 20000}});
    const std::string unanswered = "http://127.0.0.1:" + std::to_string(full.port()) + "/x";

    // The launch policy is needed: the default may put the work off until get(), and the waits
    // would then run one after another. The lambdas capture locals by reference. That holds even
    // if an ASSERT returns early, because a future from std::async waits for its thread when
    // destroyed, and these are destroyed before the strings and the server they use.
    auto connect = std::async(std::launch::async, [&] { return get_checked(unanswered); });
    auto silent = std::async(std::launch::async, [&] { return get_checked(base + "/silent"); });
    auto stalled = std::async(std::launch::async, [&] { return get_checked(base + "/stalled"); });

    auto c = connect.get();
    ASSERT_FALSE(c.ok());
    EXPECT_EQ(c.error().display(), "网络请求失败：error sending request for url (" + unanswered + ")");
    auto s = silent.get();
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().display(), "网络请求失败：error sending request for url (" + base + "/silent)");
    auto t = stalled.get();
    // The head came at once and only the body stalls, so the send succeeds and the time limit
    // shows up as a body error. The silent path never delivers a head in time and fails in the
    // send.
    ASSERT_TRUE(t.ok()) << "the head arrived in time";
    auto body = t->text();
    ASSERT_FALSE(body.ok());
    EXPECT_EQ(body.error().display(), "网络请求失败：error reading response body for url (" + base + "/stalled)");
}

}  // namespace

#include "cloud/commands/command_answer.hpp"

#include <stdexcept>

namespace {

// A value passes through unchanged, and a JSON null is a proper answer, not a failure. An error
// result is thrown as app::CommandError carrying the display text. An exception from the work
// itself is reported as a network error with its what() text, so callers have one type to catch.
TEST(CloudCommandAnswer, ValueFailureAndAbnormalEnd) {
    EXPECT_EQ(cloud::answer_cloud_command([]() -> cloud::Result<app::json> { return app::json{{"sub", "u"}}; }),
              (app::json{{"sub", "u"}}));
    EXPECT_EQ(cloud::answer_cloud_command([]() -> cloud::Result<app::json> { return app::json(nullptr); }), nullptr);
    auto text_of = [](auto work) {
        try {
            cloud::answer_cloud_command(work);
        } catch (const app::CommandError& error) {
            return error.text;
        }
        // This marker makes a missing throw fail as a readable mismatch. Both returns of the
        // lambda must have the same type, hence the explicit std::string.
        return std::string("<answered>");
    };
    EXPECT_EQ(text_of([]() -> cloud::Result<app::json> { return CloudError::session_expired(); }),
              "登录已失效，请重新登录");
    EXPECT_EQ(text_of([]() -> cloud::Result<app::json> { return CloudError::http(502, "<html>gateway</html>"); }),
              "服务端返回 502");
    EXPECT_EQ(text_of([]() -> cloud::Result<app::json> { throw std::runtime_error("worker lost"); }),
              "网络请求失败：worker lost");
}

}  // namespace
