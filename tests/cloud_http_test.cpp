#include "cloud/commands/http_client.hpp"
#include "cloud/commands/strict_json.hpp"

#include <gtest/gtest.h>

namespace {

using cloud::CloudError;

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
    const std::string& id = cloud::settings_from_environment().oauth_client_id;
    if (std::getenv("ZUVRA_OAUTH_CLIENT_ID")) GTEST_SKIP() << "replaced by the environment";
    ASSERT_EQ(id.size(), 25u);
    EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(id[0])) && std::isalpha(static_cast<unsigned char>(id[1])));
    EXPECT_EQ(id[2], '_');
    for (std::size_t i = 3; i < id.size(); ++i) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(id[i]))) << id;
}

TEST(FormEncode, ByteByByte) {
    EXPECT_EQ(cloud::form_encode({{"grant_type", "refresh_token"}, {"scope", "openid profile"}}),
              "grant_type=refresh_token&scope=openid+profile");
    EXPECT_EQ(cloud::form_encode({{"k", "a-b.c_d~e+f/g=h&i%j"}}), "k=a-b.c_d~e%2Bf%2Fg%3Dh%26i%25j");
    EXPECT_EQ(cloud::form_encode({{"名", "你"}}), "%E5%90%8D=%E4%BD%A0");
    EXPECT_EQ(cloud::form_encode({}), "");
}

TEST(LoopbackHost, Table) {
    const std::pair<const char*, bool> cases[] = {
        {"127.0.0.1", true},  {"127.8.9.10", true},   {"localhost", true},  {"[::1]", true},
        {"::1", true},        {"128.0.0.1", false},   {"10.0.0.1", false},  {"example.com", false},
        {"127.0.0.1.example.com", false}, {"localhost.example", false}, {"[::2]", false}, {"", false},
    };
    for (const auto& [host, loopback] : cases) EXPECT_EQ(cloud::is_loopback_host(host), loopback) << host;
}

TEST(HttpClient, RefusesPlainHttpToAnythingButLoopback) {
    auto client = cloud::build_http_client();
    ASSERT_TRUE(client.ok());
    for (const char* url : {"http://example.com/api", "http://10.1.2.3/x", "ftp://127.0.0.1/x", "not a url"}) {
        auto answer = client->send(cloud::HttpRequest::get(url));
        ASSERT_FALSE(answer.ok()) << url;
        EXPECT_EQ(answer.error().display(), std::string("网络请求失败：error sending request for url (") + url + ")");
    }
}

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

    auto int_of = [](const char* text) {
        return cloud::decode_strict(text, [](const cloud::json& v) { return cloud::required_int64(v, "n"); });
    };
    EXPECT_EQ(int_of(R"({"n":-5})"), -5);
    EXPECT_EQ(int_of(R"({"n":9223372036854775807})"), INT64_MAX);
    EXPECT_FALSE(int_of(R"({"n":9223372036854775808})"));
    EXPECT_FALSE(int_of(R"({"n":1.5e9})"));
    EXPECT_FALSE(int_of(R"({"n":3600.0})"));
    EXPECT_FALSE(int_of(R"({"n":"3600"})"));
    EXPECT_FALSE(int_of(R"({"m":1})"));
    EXPECT_FALSE(int_of(R"([1])"));
}

}  // namespace
